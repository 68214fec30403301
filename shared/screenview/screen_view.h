// The screen renderer. It draws a screen of cells into a window it does not
// own (the client's terminal window, a designer pane) from cell planes that
// its user writes. It keeps an off-screen bitmap of the whole screen,
// brings it up to date cell run by cell run where the planes differ from what was drawn, and
// copies it to the window when the window paints.
//
// While the reformatting runtime shows a reformatted layout for a recognised
// host screen, the view keeps a second plane set for the layout; operations
// for the user interface bracket themselves with SelectReformattedPlanes and
// RestoreHostPlanes so that they act on the layout's planes, while the
// display updates write the host planes.
#pragma once

#include <vector>

#include "platform/windows.h"
#include "shared/screenview/display_properties.h"
#include "shared/screenview/display_types.h"
#include "shared/screenview/screen_text_renderer.h"
#include "shared/screenview/screen_view_host.h"

class CScreenModifications;
class CSessionGraphicInfo;
struct PlaneHeap;
struct TerminalConfig;
struct ViewSettings;

// Private message the view posts to the main window when it shows its cursor.
constexpr UINT kMsgViewCursorShown = 9468;
// Cursor types 0-11 and their shapes.
constexpr int kCursorShapeCount = 11;
constexpr BYTE kCursorTypeBar = 10;
// One set of planes with the geometry that goes with it: the host screen's
// or the reformatted layout's.
struct ScreenPlaneSet {
  WORD* chars = nullptr;
  ScriptingChars* scriptingChars = nullptr;
  DisplayAttribute* attributes = nullptr;
  WORD* drawnChars = nullptr;
  ScriptingChars* drawnScriptingChars = nullptr;
  DisplayAttribute* drawnAttributes = nullptr;
  WORD rows = 0;
  WORD columns = 0;
  WORD cursorRow = 0;
  WORD cursorColumn = 0;
  WORD originRow = 0;
  WORD originColumn = 0;
  int32_t topOffset = 0;
  int32_t leftOffset = 0;
  RECT textArea{};
  RECT textAreaSize{};
  BOOL bitmapReady = FALSE;
  HDC memoryDC = nullptr;
  HBITMAP bitmap = nullptr;
  int32_t bitmapHeight = 0;
  int32_t bitmapWidth = 0;
};

// The face the main window chose among the device fonts (at most 50
// characters); the view starts with it and falls back to it when the
// configuration names none. Empty until the main window sets it.
void Set_default_screen_font_face(const WCHAR* face);
const WCHAR* Get_default_screen_font_face();

// Test control: plane allocations fail after `count` more succeed (-1: never).
void Fail_plane_allocations_after(int count);

namespace qx::screenview {

// The client's terminal view derives from this one and adds what only a
// running client has (client/display/screen_view.h); a desktop tool uses it
// as it is.
class CScreenView {
 public:
  // settings: the configuration read until ApplySettings (none: the
  // client's record in force, or the defaults without a client).
  CScreenView(HINSTANCE* instance, HWND window, const TerminalConfig* settings = nullptr);
  virtual ~CScreenView();
  CScreenView(const CScreenView&) = delete;
  CScreenView& operator=(const CScreenView&) = delete;

  // --- Planes and cells -------------------------------------------------
  // 1, or 0 when the first planes cannot be made.
  int InitPlanes();
  // 1, or 0 when a plane cannot be allocated (the remaining planes stay null).
  int ResizePlanes(WORD rows, WORD columns);
  virtual void ClearScreen();
  void ResetPalette();
  DisplayAttribute GetDefaultAttribute();
  // Cells of the live planes, to write: the row counts as changed for the
  // next redraw and as no longer the host update's. A position outside
  // rows x columns (or a view without planes) gives a scratch cell that
  // nothing draws, so a caller's slip never writes outside the planes;
  // never null. What a pointer reaches is that row's cells from the column on.
  WORD* GetCharCell(int row, int column);
  ScriptingChars* GetScriptingCharCell(int row, int column);
  DisplayAttribute* GetAttributeCell(int row, int column);
  // A cell's values, to read (0 outside the planes): marks nothing.
  WORD CharAt(int row, int column) const;
  ScriptingChars ScriptingAt(int row, int column) const;
  DisplayAttribute AttributeAt(int row, int column) const;
  // A row's cells, to read (null outside the planes): marks nothing.
  const WORD* RowChars(int row) const { return m_pChars && IsValidCell(row, 0) ? m_pChars + CellIndex(row, 0) : nullptr; }
  const ScriptingChars* RowScripting(int row) const {
    return m_pScriptingChars && IsValidCell(row, 0) ? m_pScriptingChars + CellIndex(row, 0) : nullptr;
  }
  const DisplayAttribute* RowAttributes(int row) const {
    return m_pAttributes && IsValidCell(row, 0) ? m_pAttributes + CellIndex(row, 0) : nullptr;
  }
  // The host display update writes a row through HostRow, which marks it
  // changed and holding `owner`'s cells (an owner is a session's screen);
  // RowHoldsHostCells says whether the row still holds what that owner
  // wrote last, nothing else having written it since. An update may leave
  // such a row as it is when its host bytes did not change.
  struct HostRowCells {
    WORD* chars;
    ScriptingChars* scripting;
    DisplayAttribute* attributes;
  };
  HostRowCells HostRow(int row, int owner);
  bool RowHoldsHostCells(int row, int owner) const {
    return owner == m_nHostOwner && row >= 0 && static_cast<size_t>(row) < m_rowMarks.size() &&
           (m_rowMarks[row] & kRowHost);
  }
  // Every row is to be written again by the host update and drawn again
  // (what its cells are made from changed: settings, code pages).
  void ForgetHostRows();
  int IsValidCell(int row, int column) const;
  int IsCellVisible(int row, int column) const;
  int16_t GetCursorRow() const { return static_cast<int16_t>(m_wCursorRow); }
  int16_t GetCursorColumn() const { return static_cast<int16_t>(m_wCursorColumn); }
  void SetDisplayResources(CSessionGraphicInfo* resources);
  CSessionGraphicInfo* GetDisplayResources() const { return m_pDisplayResources; }

  // --- Reformatted layout -----------------------------------------------
  void SelectReformattedPlanes();
  void RestoreHostPlanes();
  void SetReformattedLayout(CScreenModifications* layout);
  CScreenModifications* GetReformattedLayout() const { return m_pLayout; }
  void BuildReformattedScreen(CScreenModifications* layout, DisplayAttribute attribute);
  void CopyReformattedScreen(CScreenModifications* layout);


  // --- Drawing ----------------------------------------------------------
  // Brings the off-screen bitmap up to date for the cells starting at (row,
  // column); 0, 0, 1000, 1000 is the whole screen. rebuild clears the bitmap
  // and the drawn planes first; invalidate invalidates the window after.
  int RedrawCells(int rebuild, int column, int row, int width, int height, int invalidate);
  void DrawCellRun(HDC dc, int x, int y, DisplayAttribute attribute, const WCHAR* characters,
                   int count, const ScriptingChars* scripting);
  // The bold, light or italic form of the cell font for an attribute; none
  // for the plain font.
  HFONT VariantFont(DisplayAttribute attribute);
  // Paints `update` of the window; with `parts` (the invalid area's
  // rectangles in it) copies only those from the bitmap.
  void OnPaint(HDC dc, const RECT& update, const RECT* parts = nullptr, int partCount = 0);
  void OnBlinkTimer();
  BOOL InvalidateCell(int row, int column);
  void InvertRect(const RECT& rect);

  // --- Fonts and geometry -----------------------------------------------
  int ApplySettings(const TerminalConfig* configuration);
  int SetFontSize(int size);
  // Fit-to-window: the font is stretched so that the screen's rows and
  // columns fill the window, whatever the configuration says.
  void SetFitToWindow(BOOL fit);
  BOOL GetFitToWindow() const { return m_bFitToWindow; }
  // The display code page this view draws with, instead of the running
  // client's (a designer pane draws the code page of its record).
  void SetCodePage(const ScreenCodePage& page);
  ScreenCodePage CodePage() const;
  // The column separator style (the grid); repaints when it changes.
  void SetGridSetting(int style);
  int GetGridSetting() const { return m_nColumnSeparatorStyle; }
  // A copy of the off-screen bitmap (columns x cell width by rows x cell
  // height) whose bottom `whiteRows` pixel rows are white; null without one.
  // The caller owns it.
  HBITMAP SnapshotBackBuffer(int whiteRows);
  void InitLogFont();
  const WCHAR* SetFontFaceNameA(const char* face);
  const WCHAR* SetFontFaceName(const WCHAR* face);
  const WCHAR* GetFontFaceName() const { return m_pszFaceName; }
  int GetFontSize() const { return m_nFontSize; }
  void SetScrollingAllowed(BOOL allowed) { m_bScrollingAllowed = allowed; }
  BOOL GetScrollingAllowed() const { return m_bScrollingAllowed; }

  // --- Cursor, origin and scrolling ---------------------------------------
  void LoadCursorBitmaps();
  void SetCursorType(int type, BOOL keepDrawn);
  void DrawCursor();
  void HideCursor();
  // HideCursor around a display update: the cursor stays on the window
  // while the planes change, and the next drawing of the cursor keeps it
  // when it is the one to draw (the same cell, the same look) instead of
  // erasing it and drawing it again; otherwise that drawing, a paint over
  // it or HideCursor erases it first.
  void HideCursorForUpdate();
  void ShowCursor();
  void EnableCursor();
  void SetCursorPosition(int row, int column);
  void SetCursorColumn(int column) { SetCursorPosition(m_wCursorRow, column); }
  void NewLine();
  void PutChar(WCHAR character, DisplayAttribute attribute);
  void SetOrigin(int row, int column);
  void ScrollRows(int delta);
  void ScrollColumns(int delta);
  int MoveOriginRows(int delta);
  int MoveOriginColumns(int delta);
  void UpdateVerticalScrollBar();
  void UpdateHorizontalScrollBar();
  void RefreshCursorAndButtons();
  // The designer's names of the conversions: ColumnAtX and RowAtY give the
  // cell under a window point; XOfColumn and YOfRow its left or top edge,
  // anchored: columns (rows) from 500 up count back from the right (bottom).
  int ColumnAtX(int x) { return PixelToColumn(x); }
  int RowAtY(int y) { return PixelToRow(y); }
  int XOfColumn(int column, BOOL anchored = FALSE) { return ColumnToPixel(column, anchored); }
  int YOfRow(int row, BOOL anchored = FALSE) { return RowToPixel(row, anchored); }
  int PixelToColumn(int x);
  int PixelToRow(int y);
  int ColumnToPixel(int column, BOOL edgeRelative);
  int RowToPixel(int row, BOOL edgeRelative);
  void GetCellRect(RECT* rect, int row, int column, int count);
  BYTE GetCursorType() const { return m_bCursorType; }
  BOOL CursorShown() const { return m_bCursorShown; }
  BOOL CursorDrawn() const { return m_bCursorDrawn; }
  BOOL CursorEnabled() const { return m_bCursorEnabled; }


  // --- What the runtime, the status icons and tests read ------------------
  HWND GetWindow() const { return m_hWnd; }
  WORD GetRows() const { return m_wRows; }
  WORD GetColumns() const { return m_wColumns; }
  WORD GetVisibleRows() const { return m_wVisibleRows; }
  WORD GetVisibleColumns() const { return m_wVisibleColumns; }
  WORD GetOriginRow() const { return m_wOriginRow; }
  WORD GetOriginColumn() const { return m_wOriginColumn; }
  WORD GetCellWidth() const { return m_wCellWidth; }
  WORD GetCellHeight() const { return m_wCellHeight; }
  WORD GetWideCellWidth() const { return m_wWideCellWidth; }
  int32_t GetTopOffset() const { return m_nTopOffset; }
  int32_t GetLeftOffset() const { return m_nLeftOffset; }
  const RECT& GetTextArea() const { return m_rcTextArea; }
  const RECT& GetTextAreaSize() const { return m_rcTextAreaSize; }
  int32_t GetColorDepth() const { return m_nColorDepth; }
  const COLORREF* GetPalette() const { return m_pPalette; }
  const LOGFONTW& GetLogFont() const { return m_logFont; }
  HFONT GetFont() const { return m_hFont; }
  BOOL IsVariablePitch() const { return m_bVariablePitch; }
  const BYTE* GetCharacterWidths() const { return m_abCharWidths; }
  BOOL GetBlinkPhase() const { return m_bBlinkPhase; }
  BOOL BlinkingCellsPresent() const { return m_bBlinkingCells; }
  void SetBlinkEnabled(BOOL enabled) { m_bBlinkEnabled = enabled; }
  BOOL HorizontalScrollBarAllowed() const { return m_bHorizontalScrollBar; }
  BOOL VerticalScrollBarAllowed() const { return m_bVerticalScrollBar; }
  int32_t GetColumnSeparatorStyle() const { return m_nColumnSeparatorStyle; }
  CScreenTextRenderer& Renderer() { return m_renderer; }
  // The off-screen bitmap of the live plane set (null before the first
  // redraw), holding what the window shows.
  HBITMAP GetOffscreenBitmap() {
    BringBitmapUpToDate(0, m_wRows - 1);
    return m_hBitmap;
  }
  DWORD GetPlaneCapacity() const { return m_dwPlaneCapacity; }
  int GetNestingCount() const { return m_nNestingCount; }
  // The drawn planes (what the bitmap shows), for the redraw bookkeeping.
  const WORD* DrawnChars() const { return m_pDrawnChars; }
  const DisplayAttribute* DrawnAttributes() const { return m_pDrawnAttributes; }
  // Cells the redraws drew since the counter was last cleared (each cell of
  // each DrawCellRun call once).
  DWORD DrawnCellCount() const { return m_dwDrawnCells; }
  void ClearDrawnCellCount() { m_dwDrawnCells = 0; }
  WCHAR PendingLeadCharacter() const { return static_cast<WCHAR>(m_nPendingLead); }
  // The configuration the view reads (the one given, until ApplySettings).
  const TerminalConfig* Settings() const { return m_pSettings; }

 protected:
  // What a derived view adds at fixed steps; nothing here.
  // The cells under buttons or the like are no longer where they were.
  virtual void ClearSelection() {}
  // Drawn over the screen at the end of each paint.
  virtual void PaintOverlays(HDC dc) {}
  // Where PaintOverlays draws, in window coordinates.
  virtual void AddOverlayAreas(std::vector<RECT>& areas) const {}
  // Whether something drawn over the screen covers this cell rectangle.
  virtual bool CellCovered(const RECT& cell) const { return false; }
  virtual void OnSettingsApplied() {}
  virtual void OnCursorTypeChanged(int type, const ViewSettings& settings) {}
  // After a font computation, with the window's client size.
  virtual void OnFontComputed(int clientWidth, int clientHeight) {}

  void InvalidateWindow(BOOL erase);
  // The cells each row of the redraws since the window was last asked for
  // drew, with a cell beside each end for what a run draws past its cells:
  // only they need a paint.
  void InvalidateDrawnCells(bool rightToLeft);
  HINSTANCE* Instance() const { return m_phInstance; }
  size_t CellIndex(int row, int column) const {
    return static_cast<size_t>(row) * (m_wColumns + 1u) + static_cast<size_t>(column);
  }
  WORD* m_pChars = nullptr;
  ScriptingChars* m_pScriptingChars = nullptr;
  DisplayAttribute* m_pAttributes = nullptr;
  WORD m_wRows = 0;
  WORD m_wColumns = 0;
  WORD m_wVisibleRows = 0;
  WORD m_wVisibleColumns = 0;
  WORD m_wOriginRow = 0;
  WORD m_wOriginColumn = 0;
  WORD m_wCursorRow = 0;
  WORD m_wCursorColumn = 0;
  WORD m_wCellHeight = 0;
  WORD m_wCellWidth = 0;
  int32_t m_nTopOffset = 0;
  int32_t m_nLeftOffset = 0;
  int32_t m_nPendingLead = 0;
  const TerminalConfig* m_pSettings = nullptr;
  CScreenModifications* m_pLayout = nullptr;
  HWND m_hWnd = nullptr;

 private:
  void FreePlaneHeap();
  BOOL AllocateReformattedPlanes(DWORD cells);
  void SaveLiveSet(ScreenPlaneSet& set) const;
  void LoadLiveSet(const ScreenPlaneSet& set);
  void ResetDrawnPlanes(DisplayAttribute attribute);
  // What every cell run of one redraw shares, found at its start.
  struct RunSettings {
    bool rightToLeft;
    ScreenCodePage page;
  };
  // The variant fonts are dropped when the cell font changed since they
  // were made; the kept (or new) one for an attribute, none for plain.
  void RefreshVariantFonts();
  HFONT KeptVariantFont(DisplayAttribute attribute);
  void RedrawRow(HDC dc, int row, int first, int last, bool rightToLeft);
  void FlushRun(HDC dc, int row, int start, int count, DisplayAttribute attribute,
                const WCHAR* characters, const ScriptingChars* scripting, bool rightToLeft);
  void RedrawReformattedScreen();
  bool BrowserShown() const;
  void ComputeScrollAxis(bool vertical, int clientExtent, int clientStart);
  void DropFont();
  void UpdateDisplayResources(const TEXTMETRICW& metrics);
  COLORREF TextColorOf(DisplayAttribute attribute) const;
  COLORREF BackgroundColorOf(DisplayAttribute attribute) const;
  void DrawCursorShape(HDC windowDC, const RECT& cell);
  // Nothing of the cursor is drawn: a web page shows, or no window.
  bool CursorDrawingSkipped() const;
  // What the cursor drawn at its cell looks like (type, shape, colours,
  // how it stands against the cell), to compare with a left cursor.
  int CursorLook() const;
  void EraseLeftCursor();
  void SelectCursorShape(int type);
  void ScrollScreenUp();
  void ReapplyLayoutAfterChange();
  int MoveOrigin(bool vertical, int delta);
  void UpdateScrollPosition(int bar, BOOL option, int position);

  // Per row of the live planes: kRowChanged, written (or to be drawn
  // again) since a redraw last went over the whole row; kRowHost, holding
  // what the host update of m_nHostOwner last wrote there.
  // kRowBlinks, drawn with blinking cells, which every redraw draws.
  static constexpr BYTE kRowChanged = 1;
  static constexpr BYTE kRowHost = 2;
  static constexpr BYTE kRowBlinks = 4;
  void MarkRowWritten(int row) {
    if (static_cast<unsigned>(row) < m_rowMarks.size()) m_rowMarks[row] = kRowChanged;
  }
  // Every row drawn again at the next redraw, host rows kept as such.
  void RedrawEveryRow();
  // The columns a redraw drew on each row it drew, for the invalid area.
  struct DrawnSpan {
    int row, first, last;
  };
  // A redraw that the window is asked for at once draws straight onto the
  // window, where nothing lies over the screen's cells that the paint would
  // draw again; the bitmap then owes those rows (m_bitmapOwedRows) until
  // something reads it. Copying a whole screen from the bitmap to the
  // window cost as much as drawing it.
  bool DrawsOnWindow(bool rightToLeft) const;
  HDC OpenWindowCells();
  // The cells of a run that the window shows, drawn there: a run reaching
  // past the window's edge would be drawn pixel by pixel. Elsewhere the run
  // whole.
  void DrawShownCells(HDC dc, int row, int column, DisplayAttribute attribute, const WCHAR* characters,
                      int count, const ScriptingChars* scripting);
  void AfterWindowCellsDrawn(const std::vector<DrawnSpan>& drawn);
  // The owed rows of [first, last] drawn into the bitmap from the drawn
  // planes, which hold what the window shows.
  void BringBitmapUpToDate(int first, int last);

  // Members in the order of the view's record.
  PlaneHeap* m_pPlaneHeap = nullptr;  // holds every plane
  DWORD m_dwPlaneCapacity = 0;
  CScreenTextRenderer m_renderer;
  CProperty_DWORD m_fontWeight;
  HBITMAP m_ahCursorBitmaps[kCursorShapeCount]{};
  HBITMAP m_hColoredCursor = nullptr;
  int32_t m_nCursorColorsUsed[2]{};
  HDC m_hCursorDC = nullptr;
  HGDIOBJ m_hCursorOldBitmap = nullptr;
  int32_t m_nCursorBitmapWidth = 0;
  int32_t m_nCursorBitmapHeight = 0;
  BYTE m_bCursorType = 0;
  BOOL m_bCursorShown = FALSE;
  BOOL m_bCursorDrawn = FALSE;
  BOOL m_bCursorEnabled = FALSE;
  HINSTANCE* m_phInstance = nullptr;
  RECT m_rcTextArea{};
  RECT m_rcTextAreaSize{};
  COLORREF* m_pPalette = nullptr;
  WORD m_wWideCellWidth = 0;
  BOOL m_bHorizontalScrollBar = TRUE;
  BOOL m_bVerticalScrollBar = TRUE;
  BOOL m_bScrollingAllowed = FALSE;
  int32_t m_nFontSize = 12;
  int32_t m_nColorDepth = 0;
  WORD* m_pDrawnChars = nullptr;
  ScriptingChars* m_pDrawnScriptingChars = nullptr;
  DisplayAttribute* m_pDrawnAttributes = nullptr;
  LOGFONTW m_logFont{};
  HFONT m_hFont = nullptr;
  // Variant fonts made when first drawn and kept while m_logFont stays as
  // it was then: a screen of coloured text has many bold runs.
  LOGFONTW m_variantBase{};
  HFONT m_ahVariantFonts[6]{};
  WCHAR* m_pszFaceName = nullptr;
  BOOL m_bVariablePitch = FALSE;
  BYTE m_abCharWidths[256]{};
  int32_t m_anAdvances[kRunBufferCells]{};
  BOOL m_bBlinkPhase = TRUE;
  BOOL m_bBlinkingCells = FALSE;
  BOOL m_bBlinkEnabled = TRUE;
  int32_t m_nColumnSeparatorStyle = 0;
  BOOL m_bBitmapReady = FALSE;
  HDC m_hMemoryDC = nullptr;
  HBITMAP m_hBitmap = nullptr;
  int32_t m_nBitmapHeight = 0;
  int32_t m_nBitmapWidth = 0;
  CSessionGraphicInfo* m_pDisplayResources = nullptr;
  DWORD m_dwReformattedCapacity = 0;
  ScreenPlaneSet m_reformatted;
  int32_t m_nNestingCount = 0;
  ScreenPlaneSet m_savedHost;

  // Beyond the record: the configuration in force, whether the host set was
  // really saved by the open bracket, and the redraw counter.
  BOOL m_bHostSetSaved = FALSE;
  DWORD m_dwDrawnCells = 0;
  // Kept until a redraw asks for the window: a redraw that does not leaves
  // its spans to the next one that does.
  std::vector<DrawnSpan> m_drawnSpans;
  // The bitmap changed beyond any span (a new bitmap, a layout) since the
  // window was last asked for whole.
  bool m_bBitmapAheadOfWindow = false;
  int m_nRowDrawnFirst = 0, m_nRowDrawnLast = -1;
  // The colours the last cell run set on m_hColoursDC: runs of the same
  // colours do not ask the DC again. Only the runs set colours there.
  HDC m_hColoursDC = nullptr;
  COLORREF m_crRunText = 0;
  COLORREF m_crRunBackground = 0;
  // During a redraw, the font the cell runs left selected in m_hMemoryDC:
  // runs of the same weight select nothing, and the redraw puts the screen
  // font back at its end.
  HDC m_hRunFontDC = nullptr;
  HGDIOBJ m_hRunFont = nullptr;
  // During a redraw, what its runs share.
  const RunSettings* m_pRunSettings = nullptr;
  // A cursor HideCursorForUpdate left on the window: its window cell, the
  // cell's place in the bitmap, and its look.
  BOOL m_bCursorLeft = FALSE;
  RECT m_rcCursorLeft{};
  POINT m_ptCursorLeftSource{};
  int m_nCursorLeftLook = 0;
  // The brush of the last run's lines (underline, middle line, column
  // separators) and its colour.
  HBRUSH m_hLineBrush = nullptr;
  COLORREF m_crLineBrush = 0;
  WORD m_wScratchChar = 0;
  ScriptingChars m_scratchScripting{};
  DisplayAttribute m_scratchAttribute = 0;
  std::vector<BYTE> m_rowMarks;
  std::vector<BYTE> m_bitmapOwedRows;  // 1: drawn on the window, not in the bitmap
  // While a redraw draws on the window: the rows it shows, the columns it
  // shows whole and the last it shows at all.
  struct ShownCells {
    int lastRow, firstColumn, lastWholeColumn, lastColumn;
  };
  bool m_bDrawingOnWindow = false;
  ShownCells m_shown{};
  int m_nHostOwner = -1;
  bool m_bLastRightToLeft = false;
  bool m_bRowBlinks = false;  // the row being drawn drew a blinking cell
  BOOL m_bFitToWindow = FALSE;
  BOOL m_bOwnCodePage = FALSE;
  ScreenCodePage m_codePage;
};

}  // namespace qx::screenview
