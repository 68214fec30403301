// The screen view's planes and cells, its lifecycle and the reformatted
// plane bracket.
#include "shared/screenview/screen_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/log/shared_log.h"
#include "shared/reformat/screen_modifications.h"
#include "shared/screenview/blank_planes.h"
#include "shared/screenview/session_graphic_info.h"
#include "shared/screenview/terminal_config.h"
#include "shared/screenview/view_settings.h"

// Keeps a terminal screen as parallel planes of characters, scripting characters and attributes,
// each paired with a drawn plane that a redraw compares against. All planes come from one heap
// block list and share one index, so they are made and freed together. Writers get pointers into
// the live planes and a mark on the row they touch; the marks tell the next redraw and the host
// update what to go over. A second set for a reformatted layout becomes live by swapping pointers
// and geometry inside a counted select and restore bracket, so the same cell methods serve both
// sets.
const COLORREF g_aDefaultPalette[kPaletteSize] = {
    0x000000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0,
    0x808080, 0x8080FF, 0x80FF80, 0x80FFFF, 0xFF8080, 0xFF80FF, 0xFFFF80, 0xFFFFFF,
};

namespace {

// Room for 50 characters and the terminator.
WCHAR g_szDefaultFace[51] = {};
int g_nAllocationsBeforeFailure = -1;

}  // namespace

// All planes of both sets: freed together when the heap goes.
struct PlaneHeap {
  std::vector<void*> blocks;

  ~PlaneHeap() {
    for (void* block : blocks) free(block);
  }
  // The countdown is shared by every heap. With a count of 2 the next two requests succeed and
  // bring it to 0, and from then on each request fails until the count is set again.
  static bool Allowed() {
    if (g_nAllocationsBeforeFailure < 0) return true;
    if (g_nAllocationsBeforeFailure == 0) return false;
    --g_nAllocationsBeforeFailure;
    return true;
  }
  // A zero-filled block, or null.
  void* Allocate(size_t bytes) {
    if (!Allowed()) return nullptr;
    // A request for no bytes still takes one, so that null means failure and nothing else.
    void* block = calloc(bytes ? bytes : 1, 1);
    if (block) blocks.push_back(block);
    return block;
  }
  // Grows a block of this heap (or makes one), zero-filled; null on failure
  // (the old block is then freed).
  void* Reallocate(void* block, size_t bytes) {
    // The contents are never carried over: the whole block is zeroed after it grows, so a caller
    // has to fill its cells again.
    if (!block) return Allocate(bytes);
    auto found = std::find(blocks.begin(), blocks.end(), block);
    // The old address leaves the list before realloc, which may free it; if it stayed listed, the
    // destructor would free it a second time.
    if (found != blocks.end()) blocks.erase(found);
    void* grown = Allowed() ? realloc(block, bytes ? bytes : 1) : nullptr;
    if (!grown) {
      // A failed realloc leaves the old block allocated, and it is no longer listed, so it has to
      // be freed here.
      free(block);
      return nullptr;
    }
    memset(grown, 0, bytes);
    blocks.push_back(grown);
    return grown;
  }
};

void Fail_plane_allocations_after(int count) { g_nAllocationsBeforeFailure = count; }

void Set_default_screen_font_face(const WCHAR* face) {
  // A null face gives length 0 and so an empty name; a name of 60 characters keeps its first 50.
  size_t length = face ? std::min<size_t>(wcslen(face), 50) : 0;
  std::copy(face, face + length, g_szDefaultFace);
  g_szDefaultFace[length] = 0;
}

const WCHAR* Get_default_screen_font_face() { return g_szDefaultFace; }

namespace qx::screenview {

// The order matters: the palette and font description come before the planes, because InitPlanes
// also computes the font. ClearScreen is virtual, but a call from a constructor runs this class's
// own version, not a derived one.
CScreenView::CScreenView(HINSTANCE* instance, HWND window, const TerminalConfig* settings)
    : m_pSettings(settings ? settings : Screen_default_settings()), m_hWnd(window), m_phInstance(instance) {
  m_pPalette = static_cast<COLORREF*>(calloc(kPaletteSize, sizeof(COLORREF)));
  ResetPalette();
  const WCHAR* face = Get_default_screen_font_face();
  SetFontFaceName(face && *face ? face : nullptr);
  LoadCursorBitmaps();
  InitLogFont();
  // The glyph surfaces exist before the first font computation sizes them.
  m_renderer.CreateSurfaces(m_hWnd);
  InitPlanes();
  ClearScreen();
}

// Closes an open bracket first, so that the live members are the host set's again and
// m_reformatted holds the layout's latest DC and bitmap. Each set's GDI objects can then be found
// and released once.
CScreenView::~CScreenView() {
  for (HFONT font : m_ahVariantFonts) {
    if (font) DeleteObject(font);
  }
  if (m_hLineBrush) DeleteObject(m_hLineBrush);
  if (m_nNestingCount > 0 && m_bHostSetSaved) {
    SaveLiveSet(m_reformatted);
    LoadLiveSet(m_savedHost);
  }
  m_nNestingCount = 0;
  FreePlaneHeap();
  free(m_pPalette);
  free(m_pszFaceName);
  // The display resources own the font they were handed.
  if (m_hFont && !(m_pDisplayResources && m_pDisplayResources->GetFont() == m_hFont))
    DeleteObject(m_hFont);
  if (m_hCursorDC) {
    // GDI does not delete a bitmap that is selected into a DC, so the original one goes back in
    // before the cursor bitmaps are deleted.
    SelectObject(m_hCursorDC, m_hCursorOldBitmap);
    DeleteDC(m_hCursorDC);
  }
  for (HBITMAP bitmap : m_ahCursorBitmaps)
    if (bitmap) DeleteObject(bitmap);
  if (m_hColoredCursor) DeleteObject(m_hColoredCursor);
  for (ScreenPlaneSet* set : {&m_savedHost, &m_reformatted}) {
    // A saved copy that names the live DC shares its objects with the live members, which are
    // released after this loop; deleting them here too would release them twice.
    if (set->memoryDC == m_hMemoryDC) continue;
    if (set->memoryDC) DeleteDC(set->memoryDC);
    if (set->bitmap) DeleteObject(set->bitmap);
  }
  // The DC goes before its bitmap, which cannot be deleted while still selected there.
  if (m_hMemoryDC) DeleteDC(m_hMemoryDC);
  if (m_hBitmap) DeleteObject(m_hBitmap);
}

// Both sets take their planes from this heap, so the pointers of both are cleared with it. The
// zero capacity makes the next SelectReformattedPlanes allocate again.
void CScreenView::FreePlaneHeap() {
  delete m_pPlaneHeap;
  m_pPlaneHeap = nullptr;
  m_pChars = m_pDrawnChars = nullptr;
  m_pScriptingChars = m_pDrawnScriptingChars = nullptr;
  m_pAttributes = m_pDrawnAttributes = nullptr;
  m_reformatted.chars = m_reformatted.drawnChars = nullptr;
  m_reformatted.scriptingChars = m_reformatted.drawnScriptingChars = nullptr;
  m_reformatted.attributes = m_reformatted.drawnAttributes = nullptr;
  m_dwReformattedCapacity = 0;
}

// Homes the cursor and origin on each call, but makes planes only when there are none; existing
// planes keep their size and cells.
int CScreenView::InitPlanes() {
  m_wOriginRow = m_wOriginColumn = 0;
  m_wCursorRow = m_wCursorColumn = 0;
  m_nPendingLead = 0;
  if (!m_pChars) {
    if (!ResizePlanes(25, 80)) return 0;
    if (!SetFontSize(m_nFontSize)) return 0;
  }
  return 1;
}

// Clamps the size, then allocates only when the planes are missing or too small. The visible part
// is cut to fit even when the size itself is unchanged.
int CScreenView::ResizePlanes(WORD rows, WORD columns) {
  // Rows are drawn through buffers of 142 cells, and a screen needs a cell.
  columns = std::clamp<WORD>(columns, 1, kMaxScreenColumns);
  rows = std::max<WORD>(rows, 1);
  // Zero means that no visible size has been set yet, so the whole screen counts as visible.
  if (m_wVisibleRows == 0 || m_wVisibleRows > rows) m_wVisibleRows = rows;
  if (m_wVisibleColumns == 0 || m_wVisibleColumns > columns) m_wVisibleColumns = columns;
  if (rows == m_wRows && columns == m_wColumns && m_pChars) return 1;
  m_wRows = rows;
  m_wColumns = columns;
  ForgetHostRows();
  // Inside a bracket the heap must stay: freeing it would leave m_savedHost pointing at freed
  // planes.
  if (m_nNestingCount != 0) return 1;
  // Each row has one cell more than its columns, the same stride as CellIndex. 25 x 80 takes 25 *
  // 81 = 2025 cells, and row 1 starts at index 81. A later 24 x 80 needs 1944 and reuses the
  // blocks.
  const DWORD cells = static_cast<DWORD>(rows) * (columns + 1u);
  if (!m_pPlaneHeap || cells > m_dwPlaneCapacity || !m_pChars) {
    m_dwPlaneCapacity = cells;
    FreePlaneHeap();
    m_pPlaneHeap = new (std::nothrow) PlaneHeap;
    bool made = m_pPlaneHeap != nullptr;
    // Deduces the pointer type from the plane passed in, and does nothing more once one allocation
    // has failed.
    auto take = [&](auto*& plane, size_t bytesPerCell) {
      if (!made) return;
      plane = static_cast<std::remove_reference_t<decltype(plane)>>(m_pPlaneHeap->Allocate(bytesPerCell * cells));
      made = plane != nullptr;
    };
    take(m_pChars, sizeof(WORD));
    take(m_pScriptingChars, sizeof(ScriptingChars));
    take(m_pAttributes, sizeof(DisplayAttribute));
    take(m_pDrawnChars, sizeof(WORD));
    take(m_pDrawnScriptingChars, sizeof(ScriptingChars));
    take(m_pDrawnAttributes, sizeof(DisplayAttribute));
    if (!made) {
      // Without every plane there is no screen: a later resize tries again.
      if (Shared_log_enabled(LOG_WARNING))
        Shared_log().logLine(LOG_WARNING, LOGMOD_DISPLAY, "Cannot allocate the screen planes for %u x %u cells",
                 rows, columns);
      // With no rows or columns IsValidCell refuses every position, so callers get scratch cells
      // even where some planes were made. The zero capacity forces a new allocation next time.
      m_wRows = m_wColumns = 0;
      m_dwPlaneCapacity = 0;
      return 0;
    }
  }
  ViewSettings settings = Read_view_settings(m_pSettings);
  // A fitted font depends on the number of rows and columns, so the cell size is computed again
  // before the redraw.
  if (settings.fitRows || settings.fitColumns || m_bFitToWindow) SetFontSize(m_nFontSize);
  RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
  InvalidateWindow(FALSE);
  return 1;
}

void CScreenView::ClearScreen() {
  m_nPendingLead = 0;
  if (m_pChars)
    Blank_planes(m_pChars, m_pScriptingChars, m_pAttributes, m_wRows, m_wColumns, GetDefaultAttribute());
  ForgetHostRows();
  m_wOriginRow = m_wOriginColumn = 0;
  m_wCursorRow = m_wCursorColumn = 0;
  RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  InvalidateWindow(FALSE);
  m_bBlinkingCells = FALSE;
}

void CScreenView::ResetPalette() {
  if (!m_pPalette) return;
  // COLORREF keeps red in its low byte, so entry 1, 0x0000FF, is red and entry 4, 0xFF0000, is
  // blue.
  std::copy(g_aDefaultPalette, g_aDefaultPalette + kPaletteSize, m_pPalette);
  RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
  InvalidateWindow(FALSE);
}

// The settings store a colour as its palette index plus one, with 0 for unset: 3 gives index 2,
// and unset gives 15 (white) on 0 (black). A layout's own background uses the same coding and wins
// over the setting.
DisplayAttribute CScreenView::GetDefaultAttribute() {
  ViewSettings settings = Read_view_settings(m_pSettings);
  unsigned foreground = settings.defaultForeground ? settings.defaultForeground - 1u : 15u;
  unsigned background = settings.defaultBackground ? settings.defaultBackground - 1u : 0u;
  if (m_pLayout && m_pLayout->m_bBackground) background = m_pLayout->m_bBackground - 1u;
  return Make_display_attribute(Palette_index(foreground), Palette_index(background));
}

// Also drops a pending lead character, which the scripting and attribute versions leave alone.
WORD* CScreenView::GetCharCell(int row, int column) {
  m_nPendingLead = 0;
  if (!m_pChars || !IsValidCell(row, column)) {
    // Cleared on each use, so a value written through an earlier invalid position is not read
    // back.
    m_wScratchChar = 0;
    return &m_wScratchChar;
  }
  MarkRowWritten(row);
  return &m_pChars[CellIndex(row, column)];
}

ScriptingChars* CScreenView::GetScriptingCharCell(int row, int column) {
  if (!m_pScriptingChars || !IsValidCell(row, column)) {
    m_scratchScripting = {0, 0};
    return &m_scratchScripting;
  }
  MarkRowWritten(row);
  return &m_pScriptingChars[CellIndex(row, column)];
}

DisplayAttribute* CScreenView::GetAttributeCell(int row, int column) {
  if (!m_pAttributes || !IsValidCell(row, column)) {
    m_scratchAttribute = 0;
    return &m_scratchAttribute;
  }
  MarkRowWritten(row);
  return &m_pAttributes[CellIndex(row, column)];
}

WORD CScreenView::CharAt(int row, int column) const {
  return m_pChars && IsValidCell(row, column) ? m_pChars[CellIndex(row, column)] : 0;
}

ScriptingChars CScreenView::ScriptingAt(int row, int column) const {
  return m_pScriptingChars && IsValidCell(row, column) ? m_pScriptingChars[CellIndex(row, column)] : ScriptingChars{0, 0};
}

DisplayAttribute CScreenView::AttributeAt(int row, int column) const {
  return m_pAttributes && IsValidCell(row, column) ? m_pAttributes[CellIndex(row, column)] : 0;
}

// Only one owner's rows are tracked at a time. When the owner changes, every host mark goes but
// the changed marks stay. The row then counts as the owner's until GetCharCell or a similar writer
// replaces its mark.
CScreenView::HostRowCells CScreenView::HostRow(int row, int owner) {
  if (owner != m_nHostOwner) {
    // Another screen's rows: none holds this owner's cells yet.
    for (BYTE& mark : m_rowMarks) mark &= static_cast<BYTE>(~kRowHost);
    m_nHostOwner = owner;
  }
  m_nPendingLead = 0;
  if (!m_pChars || !IsValidCell(row, 0)) {
    m_wScratchChar = 0;
    m_scratchScripting = {0, 0};
    m_scratchAttribute = 0;
    return {&m_wScratchChar, &m_scratchScripting, &m_scratchAttribute};
  }
  if (static_cast<size_t>(row) < m_rowMarks.size()) m_rowMarks[row] = kRowChanged | kRowHost;
  const size_t at = CellIndex(row, 0);
  return {m_pChars + at, m_pScriptingChars + at, m_pAttributes + at};
}

// Also fits the marks to the current number of rows, so it has to run after m_wRows changes.
void CScreenView::ForgetHostRows() { m_rowMarks.assign(m_wRows, kRowChanged); }

// Unlike ForgetHostRows it adds the changed bit and leaves the host bit, so the host update may
// still skip rows whose bytes did not change.
void CScreenView::RedrawEveryRow() {
  if (m_rowMarks.size() != m_wRows) m_rowMarks.resize(m_wRows, kRowChanged);
  for (BYTE& mark : m_rowMarks) mark |= kRowChanged;
}

// The extra cell at the end of each row is outside: with 80 columns, column 79 is valid and 80 is
// not.
int CScreenView::IsValidCell(int row, int column) const {
  return row >= 0 && row < m_wRows && column >= 0 && column < m_wColumns;
}

int CScreenView::IsCellVisible(int row, int column) const {
  return row >= m_wOriginRow && row < m_wOriginRow + m_wVisibleRows && column >= m_wOriginColumn &&
         column < m_wOriginColumn + m_wVisibleColumns;
}

// With null resources the font is detached and stays with the view, whose destructor then deletes
// it.
void CScreenView::SetDisplayResources(CSessionGraphicInfo* resources) {
  if (resources == m_pDisplayResources) return;
  // One object owns the screen font at a time: it moves with the view.
  if (m_pDisplayResources && m_hFont && m_pDisplayResources->GetFont() == m_hFont)
    m_pDisplayResources->DetachFont();
  m_pDisplayResources = resources;
  if (resources && m_hFont) resources->SetFont(m_hFont);
}

// --- The reformatted plane bracket ---------------------------------------

void CScreenView::SaveLiveSet(ScreenPlaneSet& set) const {
  // Only pointers and geometry are copied, never cells. LoadLiveSet has to read the same fields,
  // or a value of one set would stay live with the other.
  set.chars = m_pChars;
  set.scriptingChars = m_pScriptingChars;
  set.attributes = m_pAttributes;
  set.drawnChars = m_pDrawnChars;
  set.drawnScriptingChars = m_pDrawnScriptingChars;
  set.drawnAttributes = m_pDrawnAttributes;
  set.rows = m_wRows;
  set.columns = m_wColumns;
  set.cursorRow = m_wCursorRow;
  set.cursorColumn = m_wCursorColumn;
  set.originRow = m_wOriginRow;
  set.originColumn = m_wOriginColumn;
  set.topOffset = m_nTopOffset;
  set.leftOffset = m_nLeftOffset;
  set.textArea = m_rcTextArea;
  set.textAreaSize = m_rcTextAreaSize;
  set.bitmapReady = m_bBitmapReady;
  set.memoryDC = m_hMemoryDC;
  set.bitmap = m_hBitmap;
  set.bitmapHeight = m_nBitmapHeight;
  set.bitmapWidth = m_nBitmapWidth;
}

void CScreenView::LoadLiveSet(const ScreenPlaneSet& set) {
  m_pChars = set.chars;
  m_pScriptingChars = set.scriptingChars;
  m_pAttributes = set.attributes;
  m_pDrawnChars = set.drawnChars;
  m_pDrawnScriptingChars = set.drawnScriptingChars;
  m_pDrawnAttributes = set.drawnAttributes;
  m_wRows = set.rows;
  m_wColumns = set.columns;
  m_wCursorRow = set.cursorRow;
  m_wCursorColumn = set.cursorColumn;
  m_wOriginRow = set.originRow;
  m_wOriginColumn = set.originColumn;
  m_nTopOffset = set.topOffset;
  m_nLeftOffset = set.leftOffset;
  m_rcTextArea = set.textArea;
  m_rcTextAreaSize = set.textAreaSize;
  m_bBitmapReady = set.bitmapReady;
  m_hMemoryDC = set.memoryDC;
  m_hBitmap = set.bitmap;
  m_nBitmapHeight = set.bitmapHeight;
  m_nBitmapWidth = set.bitmapWidth;
  // The marks were the other set's.
  ForgetHostRows();
}

// Gives the layout set six zeroed planes of the given size, growing the blocks it already has.
BOOL CScreenView::AllocateReformattedPlanes(DWORD cells) {
  if (!m_pPlaneHeap) return FALSE;
  ScreenPlaneSet& set = m_reformatted;
  bool made = true;
  auto grow = [&](auto*& plane, size_t bytesPerCell) {
    if (!made) return;
    plane = static_cast<std::remove_reference_t<decltype(plane)>>(
        m_pPlaneHeap->Reallocate(plane, bytesPerCell * cells));
    made = plane != nullptr;
  };
  grow(set.chars, sizeof(WORD));
  grow(set.scriptingChars, sizeof(ScriptingChars));
  grow(set.attributes, sizeof(DisplayAttribute));
  grow(set.drawnChars, sizeof(WORD));
  grow(set.drawnScriptingChars, sizeof(ScriptingChars));
  grow(set.drawnAttributes, sizeof(DisplayAttribute));
  if (!made) {
    // Reallocate has freed the plane that failed, while planes already made remain in the heap's
    // list until the heap goes. Clearing all six pointers keeps a partly made set from being used.
    set.chars = set.drawnChars = nullptr;
    set.scriptingChars = set.drawnScriptingChars = nullptr;
    set.attributes = set.drawnAttributes = nullptr;
    m_dwReformattedCapacity = 0;
  }
  return made;
}

// Calls nest, and only the outermost one swaps the sets. Each call made with a layout needs its
// own RestoreHostPlanes.
void CScreenView::SelectReformattedPlanes() {
  if (!m_pLayout) return;
  if (m_nNestingCount++ != 0) return;
  WORD rows = std::max<WORD>(m_pLayout->m_wRows, 1);
  WORD columns = std::clamp<WORD>(m_pLayout->m_wColumns, 1, kMaxScreenColumns);
  m_reformatted.rows = rows;
  m_reformatted.columns = columns;
  // Never smaller than the host planes: beside a 25 x 80 host, a 24 x 80 layout gets 2025 cells,
  // not 1944.
  const DWORD needed = std::max<DWORD>(static_cast<DWORD>(rows) * (columns + 1u), m_dwPlaneCapacity);
  if (!m_reformatted.chars || m_dwReformattedCapacity < needed) {
    m_dwReformattedCapacity = needed;
    // On failure the host set stays live with the count at 1; the matching restore sees that
    // nothing was saved and only lowers the count.
    if (!AllocateReformattedPlanes(needed)) return;
  }
  SaveLiveSet(m_savedHost);
  m_bHostSetSaved = TRUE;
  LoadLiveSet(m_reformatted);
  // The loaded set already has this size, so the call only cuts the visible rows and columns to
  // fit.
  ResizePlanes(rows, columns);
}

void CScreenView::RestoreHostPlanes() {
  if (!m_pLayout || m_nNestingCount == 0) return;
  if (--m_nNestingCount != 0) return;
  if (!m_bHostSetSaved) return;
  // The layout's cursor, origin and bitmap may have changed while live, so they are stored before
  // the host set replaces them.
  SaveLiveSet(m_reformatted);
  LoadLiveSet(m_savedHost);
  m_bHostSetSaved = FALSE;
}

// A layout without items counts as none. The bracket is closed before m_pLayout changes, because
// RestoreHostPlanes does nothing once the layout is null.
void CScreenView::SetReformattedLayout(CScreenModifications* layout) {
  if (layout && !layout->HasItems()) layout = nullptr;
  if (layout == m_pLayout) return;
  // The rows owed belong to the host set's bitmap, which the layout hides.
  if (!m_pLayout) BringBitmapUpToDate(0, m_wRows - 1);
  // An open bracket belongs to the old layout: close it before the switch.
  if (m_nNestingCount > 0) {
    if (m_bHostSetSaved) {
      SaveLiveSet(m_reformatted);
      LoadLiveSet(m_savedHost);
      m_bHostSetSaved = FALSE;
    }
    m_nNestingCount = 0;
  }
  m_pLayout = layout;
  SetFontSize(m_nFontSize);
  RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
  SetOrigin(m_wOriginRow, m_wOriginColumn);
  InvalidateWindow(FALSE);
}

// Works on whichever set is live, so the layout's planes must be selected first for the result to
// land there. The builder gets bare plane pointers, past the cell methods that mark rows, so all
// rows are marked here.
void CScreenView::BuildReformattedScreen(CScreenModifications* layout, DisplayAttribute attribute) {
  m_nPendingLead = 0;
  ForgetHostRows();
  Build_reformatted_screen(layout, m_pChars, m_pScriptingChars, m_pAttributes, m_wCursorRow,
                           m_wCursorColumn, m_wRows, m_wColumns, attribute);
}

void CScreenView::CopyReformattedScreen(CScreenModifications* layout) {
  m_nPendingLead = 0;
  ForgetHostRows();
  Copy_reformatted_screen(layout, m_pChars, m_pScriptingChars, m_pAttributes, m_wRows, m_wColumns);
}

}  // namespace qx::screenview
