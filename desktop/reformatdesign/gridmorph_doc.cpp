/*
 * Keeps the designer's model in memory: a singly linked list of screens with a tail pointer, each
 * screen owning its capture, its layout and its four rule lists. The free functions build layout
 * items and verification tests from screen positions and cells, and the document links, deletes,
 * selects and restores what they made. Copying is deep throughout, so an undo snapshot shares no
 * object with the live screens. An edit is made first and ChangeStep called after it, because the
 * snapshot records the state that the edit led to. Undo and redo move a position through the
 * snapshots, build a fresh model from them and swap it in once the copies have succeeded.
 */
#include "desktop/reformatdesign/gridmorph_doc.h"

#include <algorithm>
#include <cstring>

#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/item_lists.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/rule_commands.h"
#include "shared/text/text.h"

using namespace gridmorph;

// Null when there is no main window or it is of another class, so callers test the result before
// using it.
CMainFrame* Gridmorph_main_frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }
CGridmorphApp* Gridmorph_app() { return dynamic_cast<CGridmorphApp*>(AfxGetApp()); }

// --- CScreenGroup ---------------------------------------------------------------------------

CScreenGroup::~CScreenGroup() {
  // The screen owns its layout and four lists, while m_pCaptured frees itself. m_pNext is not
  // followed: whoever holds the chain must read the link before deleting a screen.
  delete m_pModifications;
  Destroy(m_pTests);
  Destroy(m_pSupport);
  Destroy(m_pClosing);
  Destroy(m_pResults);
}

// All or nothing: the parts are attached to the copy as they are made, so deleting it after a
// failure also frees what was already copied. The copy's m_pNext stays null, so it can go straight
// into another list.
CScreenGroup* CScreenGroup::Clone() const {
  auto* copy = new (std::nothrow) CScreenGroup;
  if (!copy) return nullptr;
  bool ok = true;
  if (m_pCaptured) {
    copy->m_pCaptured.reset(new (std::nothrow) CapturedScreen(*m_pCaptured));
    ok = copy->m_pCaptured != nullptr;
  }
  // Copy_screen_modifications returns null both for a missing layout and for a failed copy.
  // Testing the source first keeps a screen without a layout from looking like a failure.
  if (ok && m_pModifications) {
    copy->m_pModifications = Copy_screen_modifications(m_pModifications);
    ok = copy->m_pModifications != nullptr;
  }
  ok = ok && Copy_list(m_pTests, &copy->m_pTests) && Copy_list(m_pSupport, &copy->m_pSupport) &&
       Copy_list(m_pClosing, &copy->m_pClosing) && Copy_list(m_pResults, &copy->m_pResults);
  if (!ok) {
    delete copy;
    return nullptr;
  }
  copy->m_nThumbnail = m_nThumbnail;
  return copy;
}

// The size and font count only when the layout is made here; an existing layout is returned as it
// is. A new one is stored after SetSize has succeeded, so the screen never keeps a layout without
// its size.
CScreenModifications* CScreenGroup::Layout(WORD rows, WORD columns, WORD fontSize) {
  if (m_pModifications) return m_pModifications;
  auto* layout = new (std::nothrow) CScreenModifications;
  if (!layout || !layout->SetSize(rows, columns, fontSize)) {
    delete layout;
    return nullptr;
  }
  return m_pModifications = layout;
}

namespace {

// Takes the pointer by reference, so the new list lands in the screen's own member and is freed
// with the screen. After a failed allocation the member is still null and the next call tries
// again.
template <class List>
List* Made(List*& list) {
  if (!list) list = new (std::nothrow) List;
  return list;
}

}  // namespace

VerificationList* CScreenGroup::Tests() { return Made(m_pTests); }
SupportActionList* CScreenGroup::SupportActions() { return Made(m_pSupport); }
ClosingActionList* CScreenGroup::ClosingActions() { return Made(m_pClosing); }
SpeechResultList* CScreenGroup::ResultActions() { return Made(m_pResults); }

// --- Layout operations ----------------------------------------------------------------------

namespace {

// Last step of the three builders below: records the owner, puts the item into the layout and
// hands it back in its own type, so no cast is needed.
template <class Item>
Item* Added(CScreenModifications* layout, Item* item) {
  if (item) {
    item->m_pOwner = layout;
    layout->AddItem(item);
  }
  return item;
}

}  // namespace

CReformatActionText* Add_text_item(CScreenModifications* layout, int row, int column, bool isVariable,
                                   const char* utf8, DisplayAttribute attribute, int sizeMode) {
  if (!layout) return nullptr;
  auto* item = new (std::nothrow) CReformatActionText;
  if (!item) return nullptr;
  // Owner and position are in place before the text goes in, so SetText and SetVariable can
  // already see them. Added later stores the same owner again.
  item->m_pOwner = layout;
  item->m_nRow = row;
  item->m_nColumn = column;
  item->m_bTyped = 1;
  if (isVariable) item->SetVariable(utf8, attribute, sizeMode);
  else item->SetText(utf8, attribute, sizeMode);
  return Added(layout, item);
}

CReformatActionFieldValue* Add_field_value_item(CScreenModifications* layout, int row, int column, int length,
                                                const char* utf8) {
  if (!layout) return nullptr;
  auto* item = new (std::nothrow) CReformatActionFieldValue;
  if (!item) return nullptr;
  item->m_nRow = row;
  item->m_nColumn = column;
  item->m_nLength = length;
  item->SetValue(utf8);
  return Added(layout, item);
}

CReformatActionCopyRegion* Add_copy_region(CScreenModifications* layout, int sourceRow, int sourceColumn,
                                           int targetRow, int targetColumn, int height, int width,
                                           DWORD attributeMode, DisplayAttribute attribute, int sizeMode) {
  if (!layout) return nullptr;
  auto* item = new (std::nothrow) CReformatActionCopyRegion;
  if (!item) return nullptr;
  item->m_nSourceRow = sourceRow;
  item->m_nSourceColumn = sourceColumn;
  item->m_nTargetRow = targetRow;
  item->m_nTargetColumn = targetColumn;
  item->m_nHeight = height;
  item->m_nWidth = width;
  item->SetStyle(attributeMode, attribute, sizeMode);
  return Added(layout, item);
}

// Marks the rows that items cover, then counts consecutive free rows from the top. In a 15-row
// layout with rows 0 to 2 and 5 covered, height 2 gives row 3, as the run reaches 2 at row 4 and 4
// - 2 + 1 = 3. Height 3 gives row 6.
int First_free_row(const CScreenModifications* layout, int height, int fallback) {
  constexpr int kTrackedRows = 28;
  if (!layout || height < 1) return fallback;
  bool used[kTrackedRows] = {};
  for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    // Field values are written into the screen image by Apply_field_values, so they do not take up
    // rows of the layout.
    if (item->GetType() == kActionFieldValue) continue;
    const ReformatRect rect = item->GetRegion();
    // The bottom row is part of the region. Both ends are clamped, because an item may start above
    // row 0 or reach past the table.
    for (int row = std::max(0, rect.top); row <= rect.bottom && row < kTrackedRows; ++row) used[row] = true;
  }
  int run = 0;
  for (int row = 0; row < layout->m_wRows; ++row) {
    // The bound is tested before the table is read; a row from 28 on is not tracked and counts as
    // free.
    run = row < kTrackedRows && used[row] ? 0 : run + 1;
    if (run == height) return row - height + 1;
  }
  return fallback;
}

CScreenModifications* Copy_screen_modifications(const CScreenModifications* layout) {
  if (!layout) return nullptr;
  auto* copy = new (std::nothrow) CScreenModifications(layout->m_pServices);
  if (!copy) return nullptr;
  // The size must be set before the planes are copied, since the number of cells copied below
  // depends on the capacity the copy has by then.
  if (!copy->SetSize(layout->m_wRows, layout->m_wColumns, layout->m_wFontSize)) {
    delete copy;
    return nullptr;
  }
  copy->m_bBackground = layout->m_bBackground;
  copy->m_nCursorRow = layout->m_nCursorRow;
  copy->m_nCursorColumn = layout->m_nCursorColumn;
  const size_t cells = std::min(copy->m_dwCellCapacity, layout->m_dwCellCapacity);
  if (cells) {
    std::copy_n(layout->m_pChars, cells, copy->m_pChars);
    std::copy_n(layout->m_pScriptingChars, cells, copy->m_pScriptingChars);
    std::copy_n(layout->m_pAttributes, cells, copy->m_pAttributes);
    // The colour plane is optional, unlike the three above, and is copied when both layouts have
    // one.
    if (layout->m_pColorWords && copy->m_pColorWords) std::copy_n(layout->m_pColorWords, cells, copy->m_pColorWords);
  }
  for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    // The clone is made for the new layout, not for the source. If one fails, the whole copy is
    // dropped, so a caller never gets a layout with some items missing.
    CReformatActionBase* clone = item->Clone(copy);
    if (!clone) {
      delete copy;
      return nullptr;
    }
    copy->AddItem(clone);
  }
  return copy;
}

void Apply_field_values(const CScreenModifications* layout, CapturedScreen& image) {
  if (!layout) return;
  // The planes are sized first because the loop below writes to three of them with one index,
  // bounded by the size of the characters plane alone.
  image.SizePlanes();
  for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext) {
    if (item->GetType() != kActionFieldValue) continue;
    const auto* value = static_cast<const CReformatActionFieldValue*>(item);
    if (value->m_nRow < 0 || value->m_nRow >= image.rows || value->m_nColumn < 0) continue;
    // Cells are numbered row by row: with 80 columns, row 2 and column 10 start at cell 170. A
    // start beyond the plane leaves end at or below start, so nothing is written.
    const size_t start = static_cast<size_t>(value->m_nRow) * image.columns + static_cast<size_t>(value->m_nColumn);
    const size_t end = std::min(image.characters.size(), start + static_cast<size_t>(std::max(0, value->m_nLength)));
    for (size_t at = start; at < end; ++at) {
      const size_t index = at - start;
      // A value shorter than its field is filled up with blanks: length 5 with 3 cells writes
      // three characters and two spaces. Where two field values overlap, the later one in the list
      // wins.
      const bool has = static_cast<int>(index) < value->GetCellCount();
      image.characters[at] = has ? value->GetCells()[index] : u' ';
      image.combining[at] = has ? value->GetScripting()[index] : ScriptingChars{0, 0};
      image.attributes[at] = 0;
    }
  }
}

// Returns what the list operation returns, and 0 without a layout. A value of where other than the
// first three acts as kMoveLast.
int Move_layout_item(CScreenModifications* layout, CReformatActionBase* item, int where) {
  if (!layout) return 0;
  ReformatActionList* list = &layout->m_items;
  switch (where) {
    case kMoveEarlier: return Move_earlier(list, item);
    case kMoveLater: return Move_later(list, item);
    case kMoveFirst: return Move_first(list, item);
    default: return Move_last(list, item);
  }
}

int Remove_layout_item(CScreenModifications* layout, CReformatActionBase* item) {
  return layout ? Remove(&layout->m_items, item) : 0;
}

// --- Test appends ---------------------------------------------------------------------------

namespace {

// The cells of a run, cut to the image and to what a test holds.
int Run_cells(const CapturedScreen& image, int row, int column, int length, size_t* start) {
  // With a start outside the image the result is 0 and *start is left alone, so callers must not
  // index with it unless the count is positive.
  if (row < 0 || column < 0 || row >= image.rows || column >= image.columns || length <= 0) return 0;
  *start = static_cast<size_t>(row) * image.columns + static_cast<size_t>(column);
  // The sizes are unsigned, so the comparison keeps a start beyond the plane from wrapping to a
  // huge count. In a 15 by 20 image of 300 cells, row 14, column 18 and length 10 give start 298
  // and a result of 2. The kReformatCells limit also bounds the flags array in
  // Append_text_matches.
  const size_t left = image.characters.size() > *start ? image.characters.size() - *start : 0;
  return static_cast<int>(std::min<size_t>({static_cast<size_t>(length), left, kReformatCells}));
}

}  // namespace

// Stores the cut length, not the requested one. An empty run still yields a test, with length 0
// and no characters.
CVerifyScreenTestTextMatches* Append_text_matches(VerificationList* list, int row, int column, int length,
                                                  const CapturedScreen& image) {
  auto* test = Append_new<CVerifyScreenTestTextMatches>(list);
  if (!test) return nullptr;
  size_t start = 0;
  const int cells = Run_cells(image, row, column, length, &start);
  WORD flags[kReformatCells] = {};
  // The test keeps the upper 16 bits of a cell's attribute: 0x00120007 gives 0x0012.
  for (int i = 0; i < cells; ++i) flags[i] = static_cast<WORD>(image.attributes[start + i] >> 16);
  // For an empty run null is passed, because taking the address of an element of an empty plane is
  // not allowed.
  test->Set(row, column, cells, cells ? &image.characters[start] : nullptr, cells ? &image.combining[start] : nullptr,
            flags);
  return test;
}

// Turns the run into a plain string, with each cell's combining characters after its base
// character. Unlike Append_text_matches it keeps the requested length, even when the run was cut
// at the end of the image.
CVerifyScreenTestTextDifferent* Append_text_different(VerificationList* list, int row, int column, int length,
                                                      const CapturedScreen& image) {
  auto* test = Append_new<CVerifyScreenTestTextDifferent>(list);
  if (!test) return nullptr;
  size_t start = 0;
  const int cells = Run_cells(image, row, column, length, &start);
  std::u16string text;
  for (int i = 0; i < cells; ++i) {
    const WORD character = image.characters[start + i];
    // A cell below 32 is left out together with its combining characters, and no gap marks its
    // place: the cells A, 0, B give "AB".
    if (character < 32) continue;
    text += static_cast<char16_t>(character);
    const ScriptingChars extra = image.combining[start + i];
    if (extra.first) text += static_cast<char16_t>(extra.first);
    if (extra.second) text += static_cast<char16_t>(extra.second);
  }
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  test->m_nRow = row;
  test->m_nColumn = column;
  test->m_nLength = length;
  test->SetText(text.c_str());
  return test;
}

CVerifyScreenTestTextNoChange* Append_text_no_change(VerificationList* list, int row, int column, int length) {
  auto* test = Append_new<CVerifyScreenTestTextNoChange>(list);
  if (test) {
    test->m_nRow = row;
    test->m_nColumn = column;
    test->m_nLength = length;
  }
  return test;
}

// Without a field the test is still made and returned, with its field members as the constructor
// left them.
CVerifyScreenTestField* Append_field_test(VerificationList* list, const CapturedField* field) {
  auto* test = Append_new<CVerifyScreenTestField>(list);
  if (test && field) {
    test->m_field.row = field->row;
    test->m_field.column = field->column;
    test->m_field.length = field->length;
    // The four data bytes become two words, low byte first: 0x34 followed by 0x12 gives 0x1234.
    test->m_field.attributes = static_cast<WORD>(field->data[0] | field->data[1] << 8);
    test->m_field.reserved = static_cast<WORD>(field->data[2] | field->data[3] << 8);
    test->m_field.kind = field->kind;
  }
  return test;
}

// The two points are opposite corners in either order, both included. (5, 10) and (2, 30) give row
// 2, column 10, height 4 and width 21.
CVerifyScreenTestCursor* Append_cursor_test(VerificationList* list, int row1, int column1, int row2, int column2) {
  auto* test = Append_new<CVerifyScreenTestCursor>(list);
  if (test) {
    test->m_nRow = std::min(row1, row2);
    test->m_nColumn = std::min(column1, column2);
    test->m_nHeight = std::abs(row2 - row1) + 1;
    test->m_nWidth = std::abs(column2 - column1) + 1;
  }
  return test;
}

CVerifyScreenTestHostProfile* Append_host_profile_test(VerificationList* list, const char* name) {
  auto* test = Append_new<CVerifyScreenTestHostProfile>(list);
  // A null name is stored as an empty one, so SetName always gets a string.
  if (test) test->SetName(name ? name : "");
  return test;
}

CVerifyScreenTestPersistentVariable* Append_variable_test(VerificationList* list, const char* name,
                                                          const char* value) {
  auto* test = Append_new<CVerifyScreenTestPersistentVariable>(list);
  if (test) test->Set(name ? name : "", value ? value : "");
  return test;
}

CVerifyScreenTestNoNewData* Append_no_new_data_test(VerificationList* list) {
  return Append_new<CVerifyScreenTestNoNewData>(list);
}

// --- The document's screens -----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CGridmorphDoc, CDocument)

CGridmorphDoc::CGridmorphDoc() {
  // Any nonzero setting becomes 1. Without an application object the grid stays off, as the
  // member's initial value has it.
  if (CWinApp* app = AfxGetApp()) m_bShowGrid = app->GetProfileInt(u"Settings", u"ShowGrid", 0) ? 1 : 0;
}

CGridmorphDoc::~CGridmorphDoc() {
  DeleteAllScreens();
  for (int slot = 0; slot < kUndoSlots; ++slot) DestroyUndoState(slot);
}

// Null or a screen outside the list gives -1, which the undo code reads back as no current screen.
int CGridmorphDoc::IndexOfScreen(const CScreenGroup* screen) const {
  int index = 0;
  for (const CScreenGroup* at = m_pFirstScreen; at; at = at->m_pNext, ++index)
    if (at == screen) return index;
  return -1;
}

// Null for a negative index and for one past the end. With three screens, index 3 walks off the
// list and index 5 stops early with a count left over, which the last line turns into null.
CScreenGroup* CGridmorphDoc::ScreenAt(int index) const {
  CScreenGroup* at = m_pFirstScreen;
  for (; at && index > 0; --index) at = at->m_pNext;
  return index == 0 ? at : nullptr;
}

int CGridmorphDoc::ScreenCount() const {
  int count = 0;
  for (const CScreenGroup* at = m_pFirstScreen; at; at = at->m_pNext) ++count;
  return count;
}

// The document takes ownership. The screen must not be null or already be in the list: its link is
// cleared here, which would cut off whatever followed it.
void CGridmorphDoc::AppendScreen(CScreenGroup* screen) {
  screen->m_pNext = nullptr;
  if (m_pLastScreen) m_pLastScreen->m_pNext = screen;
  else m_pFirstScreen = screen;
  m_pLastScreen = screen;
}

int CGridmorphDoc::DeleteScreen(CScreenGroup* screen) {
  if (!screen) return 0;
  if (screen == m_pGlobalRules) {
    m_pGlobalRules = nullptr;
  } else {
    CScreenGroup* before = nullptr;
    CScreenGroup* at = m_pFirstScreen;
    for (; at && at != screen; at = at->m_pNext) before = at;
    if (!at) return 0;
    // The tree lets go of the screen while it still exists and is still linked; afterwards the
    // pointer would be dead.
    if (CMainFrame* frame = Gridmorph_main_frame()) frame->DetachScreenFromTree(screen);
    if (before) before->m_pNext = screen->m_pNext;
    else m_pFirstScreen = screen->m_pNext;
    // Keeps the tail right for AppendScreen. When the only screen goes, before is null and both
    // ends become null.
    if (m_pLastScreen == screen) m_pLastScreen = before;
  }
  // The current pointer is cleared before the delete so that it never points at freed memory. The
  // selection is not touched here; RemoveScreen clears it.
  if (m_pCurrentScreen == screen) m_pCurrentScreen = nullptr;
  delete screen;
  SetModifiedFlag(TRUE);
  return 1;
}

int CGridmorphDoc::RemoveScreen(CScreenGroup* screen) {
  const bool wasCurrent = screen && screen == m_pCurrentScreen;
  // The link is read now because it goes with the screen. In A, B, C, removing the current B makes
  // C current, while removing the current C falls back to the new last screen, B.
  CScreenGroup* successor = screen ? screen->m_pNext : nullptr;
  if (!DeleteScreen(screen)) return 0;
  if (wasCurrent) m_pCurrentScreen = successor ? successor : m_pLastScreen;
  ClearSelection();
  return 1;
}

// Leaves the tree and the modified flag alone and keeps the undo snapshots, which RestoreUndoState
// needs when it calls this midway. Clearing the selection matters because the selected items
// belonged to the deleted screens.
void CGridmorphDoc::DeleteAllScreens() {
  for (CScreenGroup* at = m_pFirstScreen; at;) {
    CScreenGroup* next = at->m_pNext;
    delete at;
    at = next;
  }
  m_pFirstScreen = m_pLastScreen = m_pCurrentScreen = nullptr;
  delete m_pGlobalRules;
  m_pGlobalRules = nullptr;
  ClearSelection();
}

// Asking creates the object, and HoldsRules is true from then on even while it has no items. Code
// that only wants to look should test m_pGlobalRules instead.
CScreenGroup* CGridmorphDoc::GlobalRules() {
  if (!m_pGlobalRules) m_pGlobalRules = new (std::nothrow) CScreenGroup;
  return m_pGlobalRules;
}

// --- Change step and undo -------------------------------------------------------------------

void CGridmorphDoc::ChangeStep(bool full) {
  // The flag is set before the snapshot is taken, because the snapshot stores it and a later undo
  // or redo brings it back.
  SetModifiedFlag(TRUE);
  ++m_nChangeCounter;
  UpdateAllViews(nullptr);
  PushUndoState(full);
}

void CGridmorphDoc::CurrentChanged() {
  // No snapshot is taken here: RestoreUndoState ends with this call, and a push at that point
  // would throw away the states to redo.
  ++m_nChangeCounter;
  UpdateAllViews(nullptr);
}

UndoState::~UndoState() {
  for (CScreenGroup* at = m_pHead; at;) {
    CScreenGroup* next = at->m_pNext;
    delete at;
    at = next;
  }
  // The single screen is not part of the m_pHead chain, so it is freed on its own.
  delete m_pScreen;
  delete m_pGlobal;
}

void CGridmorphDoc::DestroyUndoState(int slot) {
  delete m_apUndo[slot];
  // Clearing the slot lets it be destroyed again without freeing the state twice.
  m_apUndo[slot] = nullptr;
}

namespace {

void Free_screens(CScreenGroup* head) {
  while (head) {
    CScreenGroup* next = head->m_pNext;
    delete head;
    head = next;
  }
}

// Clones a list of screens; false (nothing kept) without memory.
bool Clone_screens(const CScreenGroup* from, CScreenGroup** head) {
  *head = nullptr;
  // tail points at the link to fill next, first the caller's head and then the last clone's
  // m_pNext, so the order is kept and the first screen needs no special case. Clones come with a
  // null link, so a partial list can be freed at any point.
  CScreenGroup** tail = head;
  for (; from; from = from->m_pNext) {
    CScreenGroup* clone = from->Clone();
    if (!clone) {
      Free_screens(*head);
      *head = nullptr;
      return false;
    }
    *tail = clone;
    tail = &clone->m_pNext;
  }
  return true;
}

// Puts `screen` at `position` of the list (replacing what is there, or at
// the end when the list is shorter).
void Place_screen(CScreenGroup** head, CScreenGroup* screen, int position) {
  // Walks links rather than screens, so replacing the head works like any other position. In A, B,
  // C, position 1 gives A, X, C and deletes B; position 3 or more gives A, B, C, X.
  CScreenGroup** link = head;
  for (int i = 0; i < position && *link; ++i) link = &(*link)->m_pNext;
  if (*link) {
    CScreenGroup* replaced = *link;
    screen->m_pNext = replaced->m_pNext;
    delete replaced;
  } else {
    screen->m_pNext = nullptr;
  }
  *link = screen;
}

}  // namespace

// m_nUndoPosition is the slot that holds the present state, and a push moves one slot on. A
// single-screen snapshot is enough only when the change stayed within the current screen. Adding,
// deleting or moving screens needs a full one, because BuildModelAt puts single screens back by
// position.
void CGridmorphDoc::PushUndoState(bool full) {
  CWaitCursor wait;
  // With 20 slots this applies at position 19. Slot 0 is dropped, the other 19 move down one, the
  // position becomes 18 and the new state goes into slot 19.
  if (m_nUndoPosition >= kUndoSlots - 1) {
    // Slot 0 must stay a full snapshot: slot 1 becomes one before slot 0 goes.
    if (m_apUndo[1] && m_apUndo[1]->m_nPosition >= 0) {
      CScreenGroup* head = nullptr;
      int current = -1;
      // Slot 1 may hold just one screen that builds on slot 0, so its full list has to be worked
      // out while slot 0 is still there.
      if (BuildModelAt(1, &head, &current)) {
        UndoState* state = m_apUndo[1];
        delete state->m_pScreen;
        state->m_pScreen = nullptr;
        state->m_pHead = head;
        state->m_nCurrent = current;
        // A negative position is what marks a snapshot as full, so it has to change together with
        // m_pHead.
        state->m_nPosition = -1;
      }
    }
    DestroyUndoState(0);
    std::move(m_apUndo + 1, m_apUndo + kUndoSlots, m_apUndo);
    // Moving raw pointers copies them, so the last slot still repeats the one below. Without this
    // line DestroyUndoState(slot) would free a state that slot 18 still uses.
    m_apUndo[kUndoSlots - 1] = nullptr;
    m_nUndoPosition = kUndoSlots - 2;
  }
  const int slot = ++m_nUndoPosition;
  DestroyUndoState(slot);
  auto* state = new (std::nothrow) UndoState;
  if (state) {
    bool ok = true;
    if (full) {
      ok = Clone_screens(m_pFirstScreen, &state->m_pHead);
      // The current screen is kept as an index, since the cloned screens have other addresses.
      state->m_nCurrent = IndexOfScreen(m_pCurrentScreen);
    } else if (m_pCurrentScreen) {
      state->m_pScreen = m_pCurrentScreen->Clone();
      ok = state->m_pScreen != nullptr;
      state->m_nPosition = IndexOfScreen(m_pCurrentScreen);
    }
    // Both kinds of snapshot carry the global rules and the defaults, because a restore takes
    // these from the one slot and does not gather them from earlier ones.
    if (ok && m_pGlobalRules) {
      state->m_pGlobal = m_pGlobalRules->Clone();
      ok = state->m_pGlobal != nullptr;
    }
    state->m_dwDefaultRows = m_dwDefaultRows;
    state->m_dwDefaultColumns = m_dwDefaultColumns;
    state->m_dwDefaultFontSize = m_dwDefaultFontSize;
    state->m_dwDefaultAttribute = m_dwDefaultAttribute;
    state->m_bModified = m_bModified;
    if (!ok) {
      delete state;
      state = nullptr;
    }
  }
  // Without memory the slot stays null: the position has still moved on, CanRedo does not lead to
  // such a slot, and BuildModelAt passes over it.
  m_apUndo[slot] = state;
  // States above the new one were waiting to be redone and no longer follow from the present
  // state.
  for (int above = slot + 1; above < kUndoSlots; ++above) DestroyUndoState(above);
}

bool CGridmorphDoc::CanRedo() const {
  return m_nUndoPosition < kUndoSlots - 1 && m_nUndoPosition + 1 >= 0 && m_apUndo[m_nUndoPosition + 1];
}

// If slots 0 and 2 are full and 1, 3 and 4 are single, slot 4 starts from a clone of slot 2 and
// then places the screens of 3 and 4. The document itself is not touched, and the finished list
// belongs to the caller.
bool CGridmorphDoc::BuildModelAt(int slot, CScreenGroup** head, int* current) const {
  int base = slot;
  while (base >= 0 && !(m_apUndo[base] && m_apUndo[base]->m_nPosition < 0)) --base;
  if (base < 0) return false;
  if (!Clone_screens(m_apUndo[base]->m_pHead, head)) return false;
  *current = m_apUndo[base]->m_nCurrent;
  for (int later = base + 1; later <= slot; ++later) {
    const UndoState* state = m_apUndo[later];
    if (!state || !state->m_pScreen) continue;
    CScreenGroup* clone = state->m_pScreen->Clone();
    if (!clone) {
      Free_screens(*head);
      *head = nullptr;
      return false;
    }
    Place_screen(head, clone, state->m_nPosition);
    // The index is counted, not taken from m_nPosition, because Place_screen puts the screen at
    // the end when the list is shorter than that.
    int index = 0;
    for (CScreenGroup* at = *head; at && at != clone; at = at->m_pNext) ++index;
    *current = index;
  }
  return true;
}

void CGridmorphDoc::RestoreUndoState(int slot) {
  const UndoState* state = m_apUndo[slot];
  if (!state) return;
  CScreenGroup* head = nullptr;
  int current = -1;
  if (!BuildModelAt(slot, &head, &current)) return;  // nothing changes without memory
  CScreenGroup* global = nullptr;
  // The clone is assigned inside the condition, so a null counts as a failure only when the
  // snapshot had global rules.
  if (state->m_pGlobal && !(global = state->m_pGlobal->Clone())) {
    Free_screens(head);
    return;
  }
  // Every copy exists by now, so the old model can go. This also drops the selection, whose items
  // are about to be freed.
  DeleteAllScreens();
  m_pFirstScreen = head;
  // The built list comes with its head only, so the tail is found again here. For an empty list it
  // stays null, as DeleteAllScreens left it.
  for (CScreenGroup* at = head; at; at = at->m_pNext) m_pLastScreen = at;
  m_pCurrentScreen = current >= 0 ? ScreenAt(current) : nullptr;
  m_pGlobalRules = global;
  m_dwDefaultRows = state->m_dwDefaultRows;
  m_dwDefaultColumns = state->m_dwDefaultColumns;
  m_dwDefaultFontSize = state->m_dwDefaultFontSize;
  m_dwDefaultAttribute = state->m_dwDefaultAttribute;
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->RefreshTreePane();
  // The flag comes from the snapshot, so undoing back to the saved state can make the document
  // unmodified again.
  SetModifiedFlag(state->m_bModified);
  CurrentChanged();
}

void CGridmorphDoc::Undo() {
  // Slot 0 holds the oldest state kept, so there is nothing before it to go back to.
  if (m_nUndoPosition <= 0) return;
  RestoreUndoState(--m_nUndoPosition);
}

void CGridmorphDoc::Redo() {
  if (!CanRedo()) return;
  RestoreUndoState(++m_nUndoPosition);
}

// After a save only the present state matches the file. Saved at position 5, going back to slot 4
// shows the document as modified and redoing to 5 shows it as saved. m_bModified must already have
// its value from the save when this is called.
void CGridmorphDoc::MarkUndoStatesSaved() {
  for (UndoState* state : m_apUndo)
    if (state) state->m_bModified = TRUE;
  if (m_nUndoPosition >= 0 && m_apUndo[m_nUndoPosition]) m_apUndo[m_nUndoPosition]->m_bModified = m_bModified;
}

// --- Selection --------------------------------------------------------------------------------

void CGridmorphDoc::ClearSelection() {
  // The selection is one item, held in whichever of the four typed pointers fits. The pointers do
  // not own it, so nothing is freed.
  m_pSelectedLayoutItem = nullptr;
  m_pSelectedTest = nullptr;
  m_pSelectedSupport = nullptr;
  m_pSelectedClosing = nullptr;
}

namespace {

// Treats a list that was never made like an empty one.
template <class Item>
Item* First_of(const ReformatItemList<Item>* list) {
  return list ? list->m_pHead : nullptr;
}
template <class Item>
Item* Last_of(const ReformatItemList<Item>* list) {
  return list ? list->m_pTail : nullptr;
}

}  // namespace

// After the last test comes the first layout item, or the first support action when there is none.
// With two tests, one layout item and nothing else, repeated calls give test 1, test 2, the layout
// item and test 1 again.
void CGridmorphDoc::SelectNextItem() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  const ReformatActionList* layout = screen->m_pModifications ? &screen->m_pModifications->m_items : nullptr;
  if (m_pSelectedTest) {
    m_pSelectedTest = m_pSelectedTest->m_pNext;
    if (!m_pSelectedTest) {
      m_pSelectedLayoutItem = First_of(layout);
      if (!m_pSelectedLayoutItem) m_pSelectedSupport = First_of(screen->m_pSupport);
    }
  } else if (m_pSelectedLayoutItem) {
    m_pSelectedLayoutItem = m_pSelectedLayoutItem->m_pNext;
    if (!m_pSelectedLayoutItem) m_pSelectedSupport = First_of(screen->m_pSupport);
  } else if (m_pSelectedSupport) {
    m_pSelectedSupport = m_pSelectedSupport->m_pNext;
  } else if (m_pSelectedClosing) {
    m_pSelectedClosing = m_pSelectedClosing->m_pNext;
  }
  // Reached with nothing selected or after a step off the end of a list, so the same search serves
  // as the start and the wrap. The conditions make the selection themselves, hence the empty
  // branches; with no items everything stays null.
  if (!m_pSelectedTest && !m_pSelectedLayoutItem && !m_pSelectedSupport && !m_pSelectedClosing) {
    if ((m_pSelectedTest = First_of(screen->m_pTests))) {
    } else if ((m_pSelectedLayoutItem = First_of(layout))) {
    } else if ((m_pSelectedSupport = First_of(screen->m_pSupport))) {
    } else {
      m_pSelectedClosing = First_of(screen->m_pClosing);
    }
  }
  UpdateAllViews(nullptr);
}

// Walks backwards through closing actions, support actions, layout items and tests, passing over
// empty lists. With two tests, no layout items and one support action, it goes from the support
// action to test 2. From the first test it wraps to the end of the last list that has items.
void CGridmorphDoc::SelectPreviousItem() {
  CScreenGroup* screen = m_pCurrentScreen;
  if (!screen) return;
  const ReformatActionList* layout = screen->m_pModifications ? &screen->m_pModifications->m_items : nullptr;
  if (m_pSelectedTest) {
    m_pSelectedTest = Predecessor(*m_pSelectedTest->m_pOwner, m_pSelectedTest);
  } else if (m_pSelectedLayoutItem) {
    // A layout item's m_pOwner is the layout, not a list, so the list is passed from the layout
    // here, while the other kinds find theirs through m_pOwner.
    m_pSelectedLayoutItem = layout ? Predecessor(*layout, m_pSelectedLayoutItem) : nullptr;
    if (!m_pSelectedLayoutItem) m_pSelectedTest = Last_of(screen->m_pTests);
  } else if (m_pSelectedSupport) {
    m_pSelectedSupport = Predecessor(*m_pSelectedSupport->m_pOwner, m_pSelectedSupport);
    if (!m_pSelectedSupport && !(m_pSelectedLayoutItem = Last_of(layout))) m_pSelectedTest = Last_of(screen->m_pTests);
  } else if (m_pSelectedClosing) {
    m_pSelectedClosing = Predecessor(*m_pSelectedClosing->m_pOwner, m_pSelectedClosing);
    if (!m_pSelectedClosing && !(m_pSelectedSupport = Last_of(screen->m_pSupport)) &&
        !(m_pSelectedLayoutItem = Last_of(layout)))
      m_pSelectedTest = Last_of(screen->m_pTests);
  }
  if (!m_pSelectedTest && !m_pSelectedLayoutItem && !m_pSelectedSupport && !m_pSelectedClosing) {
    if ((m_pSelectedClosing = Last_of(screen->m_pClosing))) {
    } else if ((m_pSelectedSupport = Last_of(screen->m_pSupport))) {
    } else if ((m_pSelectedLayoutItem = Last_of(layout))) {
    } else {
      m_pSelectedTest = Last_of(screen->m_pTests);
    }
  }
  UpdateAllViews(nullptr);
}

// --- Menus ------------------------------------------------------------------------------------

namespace {

// Only ever turns an entry off. PrepareItemMenu therefore relies on getting a menu whose entries
// start out enabled.
void Gray(HMENU menu, UINT id) { EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED); }

// The four move commands of one list: earlier, first, later, last.
template <class Item>
void Gray_moves(HMENU menu, const ReformatItemList<Item>* list, const Item* selected, UINT earlier, UINT first,
                UINT later, UINT last) {
  // Indexed by ItemMove, so the order here must follow that enumeration and not the parameters,
  // which have first before later.
  const UINT ids[] = {earlier, later, first, last};
  for (int where = kMoveEarlier; where <= kMoveLast; ++where)
    if (!Can_move(list, selected, where)) Gray(menu, ids[where]);
}

}  // namespace

void CGridmorphDoc::PrepareItemMenu(HMENU menu) {
  CScreenGroup* screen = m_pCurrentScreen;
  const ReformatActionList* layout =
      screen && screen->m_pModifications ? &screen->m_pModifications->m_items : nullptr;
  Gray_moves(menu, layout, static_cast<const CReformatActionBase*>(m_pSelectedLayoutItem), ID_MAKE_PREVIOUS_ACTION,
             ID_MAKE_FIRST_ACTION, ID_MAKE_NEXT_ACTION, ID_MAKE_LAST_ACTION);
  Gray_moves(menu, screen ? screen->m_pTests : nullptr, static_cast<const CVerifyScreenTestBase*>(m_pSelectedTest),
             ID_MAKE_PREVIOUS_ITEM, ID_MAKE_FIRST_ITEM, ID_MAKE_NEXT_ITEM, ID_MAKE_LAST_ITEM);
  Gray_moves(menu, screen ? screen->m_pSupport : nullptr, static_cast<const CSupportActionBase*>(m_pSelectedSupport),
             ID_MAKE_PREVIOUS_SUPPORT, ID_MAKE_FIRST_SUPPORT, ID_MAKE_NEXT_SUPPORT, ID_MAKE_LAST_SUPPORT);
  Gray_moves(menu, screen ? screen->m_pClosing : nullptr, static_cast<const CClosingActionBase*>(m_pSelectedClosing),
             ID_MAKE_PREVIOUS_CLOSING, ID_MAKE_FIRST_CLOSING, ID_MAKE_NEXT_CLOSING, ID_MAKE_LAST_CLOSING);
  // A screen that is alone in the list meets this test and the next one, so all eight commands for
  // moving it or changing screens go gray.
  if (!screen || screen == m_pFirstScreen) {
    for (UINT id : {ID_MAKE_PREVIOUS_SCREEN, ID_MAKE_FIRST_SCREEN, ID_PREVIOUS_SCREEN, ID_FIRST_SCREEN}) Gray(menu, id);
  }
  if (!screen || !screen->m_pNext) {
    for (UINT id : {ID_MAKE_NEXT_SCREEN, ID_MAKE_LAST_SCREEN, ID_NEXT_SCREEN, ID_LAST_SCREEN}) Gray(menu, id);
  }
  // A screen that already has a speech-to-text action or a no-new-data test is not offered a
  // second one.
  bool hasSpeech = false;
  bool hasNoNewData = false;
  if (screen) {
    hasSpeech = Has_speech_to_text_action(screen->m_pSupport);
    for (const CVerifyScreenTestBase* test = First_of(screen->m_pTests); test; test = test->m_pNext)
      hasNoNewData |= test->GetType() == kTestNoNewData;
  }
  if (!screen || hasSpeech) Gray(menu, ID_ADD_SPEECH_TO_TEXT);
  if (!screen) {
    for (UINT id : {ID_ADD_VERIFY_HOST_PROFILE, ID_ADD_VERIFY_VARIABLE, ID_ADD_VERIFY_NO_UPDATES, ID_ADD_TEXT,
                    ID_DUPLICATE_SCREEN, ID_DELETE_SCREENS, ID_SCREEN_SIZE, ID_FONT_SIZE, ID_ADD_TTS_TEXT, ID_ADD_SCRIPT,
                    ID_ADD_CLOSING_TTS, ID_ADD_CLOSING_SCRIPT})
      Gray(menu, id);
  }
  if (hasNoNewData) Gray(menu, ID_ADD_VERIFY_NO_UPDATES);
}

void CGridmorphDoc::RemoveDisabledMenuItems(HMENU menu) {
  // Runs from the end so that a deletion does not shift entries still to be looked at. Grayed
  // entries that are not document commands stay in the menu.
  for (int index = GetMenuItemCount(menu) - 1; index >= 0; --index) {
    const UINT id = GetMenuItemID(menu, index);
    if (!Is_document_command(id)) continue;
    const UINT state = GetMenuState(menu, index, MF_BYPOSITION);
    // GetMenuState answers -1 when there is no such entry; with all bits set that would pass for
    // grayed, so it is ruled out first.
    if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)))
      DeleteMenu(menu, index, MF_BYPOSITION);
  }
  // Separators first, last or next to another go.
  auto separator = [menu](int index) {
    // For an entry that opens a submenu, GetMenuState puts the number of its items in the high
    // byte. Eight items give 0x800, the same bit as MF_SEPARATOR, so submenus are excluded
    // explicitly.
    return (GetMenuState(menu, index, MF_BYPOSITION) & MF_SEPARATOR) != 0 && GetSubMenu(menu, index) == nullptr;
  };
  for (int index = GetMenuItemCount(menu) - 1; index >= 0; --index) {
    // Counted anew each time because deletions shorten the menu and change which entry is last.
    // Separator, A, separator, separator, B, separator ends up as A, separator, B.
    const int count = GetMenuItemCount(menu);
    if (index >= count || !separator(index)) continue;
    if (index == 0 || index == count - 1 || separator(index - 1)) DeleteMenu(menu, index, MF_BYPOSITION);
  }
  while (GetMenuItemCount(menu) > 0 && separator(0)) DeleteMenu(menu, 0, MF_BYPOSITION);
}
