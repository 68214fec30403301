/*
 * Turns mouse positions and drags over a layout grid into edges, sizes and cells, and carries a
 * moved item over to other screens of its collection. The geometry functions keep no state and
 * work from the PaneGrid passed in. Both propagate functions take their screens from
 * Collection_screens, find equal text items there, ask the person once and only then set
 * positions. One matches typed texts and the other texts that are not typed, so neither moves the
 * other's items.
 */
#include "desktop/reformatdesign/modified_layout.h"

#include <algorithm>
#include <cstring>

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/pane_common.h"
#include "desktop/reformatdesign/screen_names.h"
#include "shared/reformat/reformat_internal.h"

namespace gridmorph {

// The corner is tested first because its zone overlaps both edges. With the grid ending at x 100
// and y 80, the corner covers 98 to 105 by 78 to 85; at y 50 the right edge answers from x 101 to
// 105, and x 100 is still the arrow.
PaneCursor Edge_at(const PaneGrid& grid, int x, int y) {
  const int left = grid.XOfColumn(0);
  const int top = grid.YOfRow(0);
  const int right = grid.XOfColumn(grid.columns);
  const int bottom = grid.YOfRow(grid.rows);
  if (x >= right - 2 && x <= right + 5 && y >= bottom - 2 && y <= bottom + 5) return PaneCursor::kCorner;
  if (x >= right + 1 && x <= right + 5 && y >= top + 1 && y <= bottom + 5) return PaneCursor::kRightEdge;
  if (y >= bottom + 1 && y <= bottom + 5 && x >= left + 1 && x <= right + 5) return PaneCursor::kBottomEdge;
  return PaneCursor::kArrow;
}

// Rounds to the nearest cell, halves away from zero. With cells of 10 pixels, 4 gives 0, 5 gives 1
// and -5 gives -1. The sign is handled separately because integer division cuts towards zero. A
// size of 0 or less gives 0 rather than a division by zero.
int Cells_of(int delta, int size) {
  if (size <= 0) return 0;
  return delta >= 0 ? (delta + size / 2) / size : (delta - size / 2) / size;
}

// The flags say which dimensions the drag changes. The result has columns in cx and rows in cy,
// each at least 1 and at most the pane's maximum.
SIZE Resized(const PaneGrid& grid, int dx, int dy, bool rows, bool columns) {
  const int r = rows ? grid.rows + Cells_of(dy, grid.cellHeight) : grid.rows;
  const int c = columns ? grid.columns + Cells_of(dx, grid.cellWidth) : grid.columns;
  return SIZE{std::clamp(c, 1, kPaneMaxColumns), std::clamp(r, 1, kPaneMaxRows)};
}

// Counts only whole cells crossed, where Resized rounds: with cells of 10 pixels, a drag of 7 adds
// nothing here and one column there.
SIZE Label_size(const PaneGrid& grid, int dx, int dy, bool rows, bool columns) {
  const int r = rows ? grid.rows + dy / std::max(1, grid.cellHeight) : grid.rows;
  const int c = columns ? grid.columns + dx / std::max(1, grid.cellWidth) : grid.columns;
  return SIZE{std::clamp(c, 1, kPaneMaxColumns), std::clamp(r, 1, kPaneMaxRows)};
}

// The inner std::max keeps the upper limit from falling below the lower one in a grid without
// columns or rows, which std::clamp does not allow.
RECT Moving_frame(const PaneGrid& grid, const RECT& target, int dx, int dy) {
  // The first column and row stay at 0 or more: the file keeps them
  // unsigned.
  const int x = std::clamp(grid.XOfColumn(target.left) + dx, grid.XOfColumn(0),
                           std::max(grid.XOfColumn(0), grid.XOfColumn(grid.columns - 1)));
  const int y = std::clamp(grid.YOfRow(target.top) + dy, grid.YOfRow(0),
                           std::max(grid.YOfRow(0), grid.YOfRow(grid.rows - 1)));
  // The target's right and bottom cells are included, hence the 1: columns 2 to 4 of 10 pixels
  // make a frame 30 wide. Only the top left corner is limited, so the frame may reach past the
  // grid's far edges.
  return RECT{x, y, x + (target.right - target.left + 1) * grid.cellWidth,
              y + (target.bottom - target.top + 1) * grid.cellHeight};
}

// The cell version of Moving_frame, with the same limits. From column 3, a drag of 27 pixels over
// cells of 10 rounds to 3 cells and lands on column 6, if the grid has it.
POINT Dropped_at(const PaneGrid& grid, const RECT& target, int dx, int dy) {
  const int column = std::clamp<int>(target.left + Cells_of(dx, grid.cellWidth), 0, std::max(0, grid.columns - 1));
  const int row = std::clamp<int>(target.top + Cells_of(dy, grid.cellHeight), 0, std::max(0, grid.rows - 1));
  return POINT{column, row};
}

// Field values never match. Where regions overlap, `first` picks the earliest item in list order,
// otherwise the last one wins.
CReformatActionBase* Item_at_cell(const CScreenModifications* layout, int row, int column, bool first) {
  if (!layout) return nullptr;
  CReformatActionBase* found = nullptr;
  for (CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    if (item->GetType() == kActionFieldValue) continue;
    const ReformatRect r = item->GetRegion();
    if (column < r.left || column > r.right || row < r.top || row > r.bottom) continue;
    found = item;
    if (first) break;
  }
  return found;
}

// Leaves out the current screen and those without a capture or modifications. The propagate
// functions rely on that and use both pointers untested. The list is empty when the current screen
// has no capture, and the document's screens are only pointed to.
std::vector<CScreenGroup*> Collection_screens(const CGridmorphDoc& doc) {
  std::vector<CScreenGroup*> screens;
  const CScreenGroup* current = doc.m_pCurrentScreen;
  if (!current || !current->m_pCaptured) return screens;
  const std::string collection = Split_screen_path(*current->m_pCaptured).collection;
  for (CScreenGroup* screen = doc.m_pFirstScreen; screen; screen = screen->m_pNext) {
    if (screen == current || !screen->m_pCaptured || !screen->m_pModifications) continue;
    if (Split_screen_path(*screen->m_pCaptured).collection == collection) screens.push_back(screen);
  }
  return screens;
}

namespace {

// Counts code points by skipping UTF-8 continuation bytes, so a two-byte letter counts as one
// character.
int Characters(const char* utf8) {
  int count = 0;
  for (const char* at = utf8; *at; ++at)
    if ((static_cast<unsigned char>(*at) & 0xC0) != 0x80) ++count;
  return count;
}

CReformatActionText* As_text(CReformatActionBase* item) {
  return item && item->GetType() == kActionText ? static_cast<CReformatActionText*>(item) : nullptr;
}

// Only `b` has to be typed; `a` is taken as given. The cursor flags are compared as true or false,
// so different nonzero values are equal.
bool Same_typed_text(const CReformatActionText& a, const CReformatActionText& b) {
  return b.m_bTyped && std::strcmp(a.m_szText, b.m_szText) == 0 && a.m_dwAttribute == b.m_dwAttribute &&
         (a.m_bCursorOnly != 0) == (b.m_bCursorOnly != 0);
}

std::u16string Quoted(const std::string& utf8) { return u"\"" + Wide_of(utf8) + u"\""; }

std::u16string Load_text(UINT id) {
  CString text;
  text.LoadString(id);
  return text.GetString();
}

}  // namespace

std::string Captured_row_text(const CapturedScreen& screen, int row, int column, int width) {
  if (row < 0 || row >= screen.rows || column < 0 || column >= screen.columns || width <= 0) return std::string();
  // A stretch past the row's end is cut: column 70 of 80 with width 20 reads 10 cells.
  const int count = std::min(width, screen.columns - column);
  const size_t start = static_cast<size_t>(row) * screen.columns + static_cast<size_t>(column);
  if (start + static_cast<size_t>(count) > screen.characters.size() ||
      start + static_cast<size_t>(count) > screen.combining.size())
    return std::string();
  std::vector<WCHAR> wide(static_cast<size_t>(count) * 8 + 1);
  Screen_text(&screen.characters[start], &screen.combining[start], count, wide.data(), static_cast<int>(wide.size()));
  // The text passes through this buffer, so a result has at most 399 bytes.
  char cut[400] = {};
  Copy_narrow(cut, sizeof cut, Utf8_of(wide.data()).c_str());
  return cut;
}

// Returns true only when an item on another screen was moved. The note about copy regions appears
// whatever the person answers to the question.
bool Propagate_text_move(CGridmorphDoc& doc, const CReformatActionText& text, int row, int column, HWND owner) {
  CWaitCursor wait;
  const std::vector<CScreenGroup*> screens = Collection_screens(doc);
  const int length = Characters(text.m_szText);
  bool repeated = false;
  int holders = 0;
  std::u16string names;
  for (CScreenGroup* screen : screens) {
    for (CReformatActionBase* item = screen->m_pModifications->m_items.m_pHead; item; item = item->m_pNext) {
      // The region is matched by its width alone, which is why the message only says the text may
      // be in it. The loop stops at the first hit, so a screen is named once at most.
      if (item->GetType() == kActionCopyRegion && static_cast<CReformatActionCopyRegion*>(item)->m_nWidth == length) {
        ++holders;
        names += u"\n    " + Wide_of(Split_screen_path(*screen->m_pCaptured).name);
        break;
      }
      const CReformatActionText* other = As_text(item);
      if (other && Same_typed_text(text, *other)) {
        repeated = true;
        break;
      }
    }
  }
  bool moved = false;
  if (repeated &&
      MessageBoxW(owner, Load_text(IDS_MOVE_EVERYWHERE).c_str(), Quoted(text.m_szText).c_str(),
                  MB_YESNO | MB_ICONWARNING) == IDYES) {
    // Moves all equal items on these screens, not just the first, and all to the same cell.
    for (CScreenGroup* screen : screens)
      for (CReformatActionBase* item = screen->m_pModifications->m_items.m_pHead; item; item = item->m_pNext) {
        const CReformatActionText* other = As_text(item);
        if (other && Same_typed_text(text, *other)) {
          item->SetPosition(row, column);
          moved = true;
        }
      }
  }
  if (holders > 0) {
    const std::u16string message =
        u"This text may be in a copy-region on another screen.\nIf so, please move the copy-region manually in " +
        std::u16string(holders == 1 ? u"in the screen:\n" : u"one of the screens:\n") + names;
    CString caption;
    if (CWinApp* app = AfxGetApp()) caption = app->m_pszAppName;
    MessageBoxW(owner, message.c_str(), caption.GetString(), MB_OK | MB_ICONINFORMATION);
  }
  return moved;
}

// Reads the region's source rows from the current capture and looks on the other screens for the
// same rows as separate text items, one below the other. Returns false, with nothing moved, when
// no screen has them all or the person declines.
bool Propagate_copy_region_move(CGridmorphDoc& doc, const CReformatActionCopyRegion& region, int row, int column,
                                HWND owner) {
  CWaitCursor wait;
  const CScreenGroup* current = doc.m_pCurrentScreen;
  if (!current || !current->m_pCaptured || region.m_nHeight <= 0) return false;
  std::vector<std::string> texts;
  for (int i = 0; i < region.m_nHeight; ++i)
    texts.push_back(Captured_row_text(*current->m_pCaptured, region.m_nSourceRow + i, region.m_nSourceColumn, region.m_nWidth));
  auto copied = [&](const CReformatActionText* item, int i) {
    return item && !item->m_bTyped && texts[static_cast<size_t>(i)] == item->m_szText &&
           item->m_dwAttribute == region.m_dwRestyleAttribute &&
           (item->m_bCursorOnly != 0) == (region.m_bCursorOnly != 0);
  };
  // For each qualifying screen, the matching item of every row.
  std::vector<std::vector<CReformatActionText*>> matches;
  for (CScreenGroup* screen : Collection_screens(doc)) {
    const ReformatActionList& items = screen->m_pModifications->m_items;
    // Each item equal to the first row is tried as the top. With a height of 3 and a top at row 5,
    // the other texts must be at rows 6 and 7; columns are not compared. If one is absent the
    // search goes on with the next candidate, and the first complete set ends it for that screen.
    for (CReformatActionBase* at = items.m_pHead; at; at = at->m_pNext) {
      CReformatActionText* top = As_text(at);
      if (!copied(top, 0)) continue;
      std::vector<CReformatActionText*> rows{top};
      for (int i = 1; i < region.m_nHeight; ++i) {
        CReformatActionText* found = nullptr;
        for (CReformatActionBase* other = items.m_pHead; other && !found; other = other->m_pNext) {
          CReformatActionText* text = As_text(other);
          if (copied(text, i) && text->m_nRow == top->m_nRow + i) found = text;
        }
        if (!found) break;
        rows.push_back(found);
      }
      if (static_cast<int>(rows.size()) == region.m_nHeight) {
        matches.push_back(rows);
        break;
      }
    }
  }
  if (matches.empty()) return false;
  const std::u16string caption = Quoted(texts[0]) + u"...";
  if (MessageBoxW(owner, Load_text(IDS_MOVE_EVERYWHERE).c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING) != IDYES)
    return false;
  // The rows stay stacked at the new place: three rows dropped at row 10 go to 10, 11 and 12, all
  // in one column.
  for (const auto& rows : matches)
    for (size_t i = 0; i < rows.size(); ++i) rows[i]->SetPosition(row + static_cast<int>(i), column);
  return true;
}

}  // namespace gridmorph
