/*
 * Shows a reformatted layout through two renderers and turns mouse actions into changes of that
 * layout. Captured cells go into the source renderer, the layout is built there, and the result is
 * copied into the modified renderer, which is the one painted. Both are created at the first
 * paint, so code reached earlier tests m_pModified. A paint that finds the document's change
 * counter above m_nSeenCounter reloads both. A drag lives in the resize flags, m_pDragged and two
 * points from button down to button up; the layout itself changes only on release.
 */
#include "desktop/reformatdesign/modified_view.h"

#include <algorithm>
#include <cstring>

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/initial_view.h"
#include "desktop/reformatdesign/pane_common.h"
#include "desktop/reformatdesign/screen_names.h"
#include "shared/screenview/screen_view.h"
#include "shared/screenview/session_graphic_info.h"
#include "shared/screenview/terminal_config.h"
#include "shared/screenview/view_settings.h"

using gridmorph::PaneCursor;
using gridmorph::PaneGrid;
using qx::screenview::CScreenView;

// The constructor is protected, so the framework creates the pane through this runtime class.
// Scrolling, wheel, cursor and erase messages are absent from the map below because WindowProc
// takes them first.
IMPLEMENT_DYNCREATE(CModifiedScreenView, CView)

BEGIN_MESSAGE_MAP(CModifiedScreenView, CView)
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kBlinkTimer = 1;
// Counted from the last size change or resize movement, in GetTickCount milliseconds.
constexpr DWORD kSizeLabelMs = 5000;
constexpr COLORREF kItemColour = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kSelectedColour = RGB(255, 255, 255);
constexpr COLORREF kGapColour = RGB(0, 0, 0);

// The background is stored one higher than the value used, so that 0 can mean none. A stored 3
// gives (3 - 1) << 8 | 7 = 0x207; a stored 0 gives plain 7.
DisplayAttribute Blank_attribute(const CScreenModifications& layout) {
  return layout.m_bBackground ? (static_cast<DisplayAttribute>(layout.m_bBackground - 1) << 8) | 7 : 7;
}

// The cells' right and bottom are inclusive, so one is added to reach the far pixel edge. With
// left 10 and cells 8 wide, columns 2 to 4 span x 26 to 50, three full cells.
RECT Cells_rect(const PaneGrid& grid, const ReformatRect& cells) {
  return RECT{grid.XOfColumn(cells.left), grid.YOfRow(cells.top), grid.XOfColumn(cells.right + 1),
              grid.YOfRow(cells.bottom + 1)};
}

// Still in cells with right and bottom inclusive, as Moving_frame and Dropped_at take their
// target; not a pixel rectangle.
RECT As_rect(const ReformatRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// Starting the label's time here shows the size for the first five seconds without any resize.
CModifiedScreenView::CModifiedScreenView() : m_dwSizeLabelTime(GetTickCount()) {}

// Defined here because the header only forward declares the renderer and resource classes, and
// unique_ptr needs their full types to delete them.
CModifiedScreenView::~CModifiedScreenView() = default;

// Null when no document is attached or it is of another class. CreateRenderers, Reload and Render
// use the result untested and depend on their callers having checked it.
CGridmorphDoc* CModifiedScreenView::GetDocument() const { return dynamic_cast<CGridmorphDoc*>(m_pDocument); }

// Stands in wherever the document or a layout has font size 0.
int CModifiedScreenView::DefaultFontSize() const { return Read_view_settings(Preview_settings()).fontSize; }

PaneGrid CModifiedScreenView::Grid() const {
  PaneGrid grid;
  // Without a renderer the caller gets the default grid: one cell of one pixel at the origin.
  if (!m_pModified) return grid;
  grid.left = m_pModified->XOfColumn(0);
  grid.top = m_pModified->YOfRow(0);
  // ColumnAtX and RowAtY divide by the cell size, so it must not be 0.
  grid.cellWidth = std::max(1, static_cast<int>(m_pModified->GetCellWidth()));
  grid.cellHeight = std::max(1, static_cast<int>(m_pModified->GetCellHeight()));
  grid.rows = m_pModified->GetRows();
  grid.columns = m_pModified->GetColumns();
  return grid;
}

void CModifiedScreenView::CreateRenderers() {
  CGridmorphDoc* doc = GetDocument();
  m_hInstance = AfxGetInstanceHandle();
  m_pSource.reset();  // before the resources they use
  m_pModified.reset();
  m_pSourceResources = std::make_unique<CSessionGraphicInfo>();
  m_pModifiedResources = std::make_unique<CSessionGraphicInfo>();
  m_pSource = std::make_unique<CScreenView>(&m_hInstance, m_hWnd, Preview_settings());
  m_pSource->SetDisplayResources(m_pSourceResources.get());
  m_pSource->ApplySettings(Preview_settings());
  // The same size LoadSource falls back to when there is no usable capture.
  m_pSource->ResizePlanes(25, 80);
  m_pSource->SetFontSize(DefaultFontSize());
  m_pSource->SetFitToWindow(TRUE);
  m_pModified = std::make_unique<CScreenView>(&m_hInstance, m_hWnd, Preview_settings());
  m_pModified->SetDisplayResources(m_pModifiedResources.get());
  m_pModified->ApplySettings(Preview_settings());
  m_pModified->ResizePlanes(static_cast<WORD>(doc->m_dwDefaultRows), static_cast<WORD>(doc->m_dwDefaultColumns));
  m_pModified->SetFontSize(doc->m_dwDefaultFontSize ? static_cast<int>(doc->m_dwDefaultFontSize) : DefaultFontSize());
  m_pModified->SetFitToWindow(TRUE);
  // SetTimer returns 0 on failure; the flag keeps OnDestroy from killing a timer that was never
  // set. Besides blinking, the tick is what ends the size label when nothing repaints.
  m_bTimer = SetTimer(m_hWnd, kBlinkTimer, 750, nullptr) != 0;
}

void CModifiedScreenView::LoadSource(const CapturedScreen* captured) {
  CScreenView& source = *m_pSource;
  // The row copies below do no bounds checks of their own, so all three arrays must hold exactly
  // rows x columns entries: 1920 each for 24 x 80. On any mismatch the capture is ignored and a
  // blank 25 x 80 screen is loaded.
  const bool have = captured && captured->rows && captured->columns &&
                    captured->characters.size() == static_cast<size_t>(captured->rows) * captured->columns &&
                    captured->combining.size() == captured->characters.size() &&
                    captured->attributes.size() == captured->characters.size();
  const WORD rows = have ? captured->rows : 25;
  const WORD columns = have ? captured->columns : 80;
  // The planes take their new size before any cell pointer is fetched, so each row has room for
  // the columns written to it.
  source.ResizePlanes(rows, columns);
  source.SetCursorPosition(have ? captured->cursorRow : 0, have ? captured->cursorColumn : 0);
  // A capture without a font name leaves the face set earlier in place.
  if (have && !captured->fontName.empty()) source.SetFontFaceName(gridmorph::Wide_of(captured->fontName).c_str());
  source.SetFontSize(DefaultFontSize());
  for (int row = 0; row < rows; ++row) {
    // The captured arrays are one run of rows: with 80 columns, row 2 starts at entry 160.
    const size_t at = static_cast<size_t>(row) * columns;
    if (have) {
      std::memcpy(source.GetCharCell(row, 0), &captured->characters[at], columns * sizeof(WORD));
      std::memcpy(source.GetScriptingCharCell(row, 0), &captured->combining[at], columns * sizeof(ScriptingChars));
      std::memcpy(source.GetAttributeCell(row, 0), &captured->attributes[at], columns * sizeof(DisplayAttribute));
    } else {
      std::memset(source.GetCharCell(row, 0), 0, columns * sizeof(WORD));
      std::memset(source.GetScriptingCharCell(row, 0), 0, columns * sizeof(ScriptingChars));
      std::memset(source.GetAttributeCell(row, 0), 0, columns * sizeof(DisplayAttribute));
    }
  }
  source.RedrawCells(0, 0, 0, 1000, 1000, 0);
}

void CModifiedScreenView::Render(CScreenModifications* layout, DisplayAttribute blank) {
  CGridmorphDoc* doc = GetDocument();
  const CScreenGroup* screen = doc->m_pCurrentScreen;
  // The field values go into a copy of the captured screen: the source
  // shows the host screen as the client would after entering them.
  if (screen && screen->m_pCaptured) {
    // Entering the values in the stored capture would leave them there for later renders, even
    // after a field value was changed or removed.
    CapturedScreen image = *screen->m_pCaptured;
    Apply_field_values(layout, image);
    LoadSource(&image);
  } else {
    LoadSource(nullptr);
  }
  // Must follow LoadSource, since it works on the cells loaded there, and must precede the copy
  // that hands its result to the painted renderer.
  m_pSource->BuildReformattedScreen(layout, blank);
  m_pModified->CopyReformattedScreen(layout);
  m_pModified->RedrawCells(1, 0, 0, 1000, 1000, 1);
}

void CModifiedScreenView::Reload() {
  CGridmorphDoc* doc = GetDocument();
  CScreenGroup* screen = doc->m_pCurrentScreen;
  const CapturedScreen* captured = screen ? screen->m_pCaptured.get() : nullptr;
  // Without a layout this load stands; with one, Render loads the source again with the field
  // values entered.
  LoadSource(captured);
  CScreenView& modified = *m_pModified;
  modified.SetCursorPosition(0, 0);
  if (captured && !captured->fontName.empty()) modified.SetFontFaceName(gridmorph::Wide_of(captured->fontName).c_str());
  modified.SetFontSize(doc->m_dwDefaultFontSize ? static_cast<int>(doc->m_dwDefaultFontSize) : DefaultFontSize());
  modified.HideCursor();
  CScreenModifications* layout = screen ? screen->m_pModifications : nullptr;
  if (layout) {
    const int fontSize = layout->m_wFontSize ? layout->m_wFontSize : DefaultFontSize();
    // The planes are resized only when the rows, columns or font size differ, so reloading after a
    // mere item change does not bring the size label back.
    if (layout->m_wRows != modified.GetRows() || layout->m_wColumns != modified.GetColumns() ||
        fontSize != modified.GetFontSize()) {
      // The document's defaults follow the layout, so a screen without a layout that is shown next
      // keeps this size.
      doc->m_dwDefaultRows = layout->m_wRows;
      doc->m_dwDefaultColumns = layout->m_wColumns;
      modified.ResizePlanes(layout->m_wRows, layout->m_wColumns);
      modified.SetCursorPosition(0, 0);
      modified.SetFontSize(fontSize);
      m_dwSizeLabelTime = GetTickCount();
    }
    Render(layout, Blank_attribute(*layout));
    // A negative row or column means the layout has no cursor; (0, 0) is a real position.
    if (layout->m_nCursorRow >= 0 && layout->m_nCursorColumn >= 0) {
      modified.SetCursorPosition(layout->m_nCursorRow, layout->m_nCursorColumn);
      modified.ShowCursor();
    } else {
      modified.HideCursor();
    }
  } else {
    // With no layout the pane is emptied but keeps its present size.
    const int columns = modified.GetColumns();
    for (int row = 0; row < modified.GetRows(); ++row) {
      std::memset(modified.GetCharCell(row, 0), 0, columns * sizeof(WORD));
      std::memset(modified.GetScriptingCharCell(row, 0), 0, columns * sizeof(ScriptingChars));
      std::memset(modified.GetAttributeCell(row, 0), 0, columns * sizeof(DisplayAttribute));
    }
    modified.RedrawCells(1, 0, 0, 1000, 1000, 1);
  }
}

void CModifiedScreenView::OnDraw(CDC* dc) {
  CGridmorphDoc* doc = GetDocument();
  if (!doc || !m_hWnd) return;
  // Deferred to the first paint because the renderers and the timer need the window handle.
  if (!m_pModified) CreateRenderers();
  // Set at each paint, so switching the grid needs a repaint but no reload.
  m_pModified->SetGridSetting(doc->m_bShowGrid ? 1 : 0);
  // Several changes between two paints cost one reload: with 4 seen and the counter at 7, Reload
  // runs once and 7 is noted.
  if (m_nSeenCounter < doc->m_nChangeCounter) {
    m_nSeenCounter = doc->m_nChangeCounter;
    Reload();
  }
  RECT client{};
  GetClientRect(&client);
  Paint_renderer(*m_pModified, dc->GetSafeHdc(), client);
  // Drawn after the renderer, which would otherwise paint over the frames.
  DrawOverlays(dc);
  // Not on a printed page. The source renderer shares the window and set
  // its bars as well.
  if (::WindowFromDC(dc->GetSafeHdc()) == m_hWnd) Show_renderer_bars(m_hWnd, *m_pModified);
}

CReformatActionBase* CModifiedScreenView::FindItemAt(int x, int y, bool first) {
  CGridmorphDoc* doc = GetDocument();
  if (!doc || !m_pModified || !doc->m_pCurrentScreen) return nullptr;
  const PaneGrid grid = Grid();
  // A point left of or above the screen is passed on as column or row -1.
  return gridmorph::Item_at_cell(doc->m_pCurrentScreen->m_pModifications, grid.RowAtY(y), grid.ColumnAtX(x), first);
}

PaneCursor CModifiedScreenView::HitTest(int x, int y) {
  if (!m_pModified) return PaneCursor::kArrow;
  // Edges are tested before items, so a press on an edge resizes even where an item touches it.
  const PaneCursor edge = gridmorph::Edge_at(Grid(), x, y);
  if (edge != PaneCursor::kArrow) return edge;
  return FindItemAt(x, y, false) ? PaneCursor::kHand : PaneCursor::kArrow;
}

// Cursors loaded with a null instance are shared system ones, so none is destroyed here.
void CModifiedScreenView::SetCursorShape(PaneCursor cursor) {
  const WCHAR* shape = IDC_ARROW;
  switch (cursor) {
    case PaneCursor::kCorner: shape = IDC_SIZENWSE; break;
    case PaneCursor::kRightEdge: shape = IDC_SIZEWE; break;
    case PaneCursor::kBottomEdge: shape = IDC_SIZENS; break;
    case PaneCursor::kHand: shape = IDC_HAND; break;
    default: break;
  }
  ::SetCursor(LoadCursorW(nullptr, shape));
}

// Computed from the two drag points; the item's own region stays as it was until the button is
// released.
RECT CModifiedScreenView::MovingFrame() const {
  if (!m_pDragged) return RECT{};
  return gridmorph::Moving_frame(Grid(), As_rect(m_pDragged->GetRegion()), m_ptDragCurrent.x - m_ptDragStart.x,
                                 m_ptDragCurrent.y - m_ptDragStart.y);
}

void CModifiedScreenView::OnLButtonDown(UINT, POINT point) {
  // Cleared before anything else, so a drag whose button-up never arrived cannot continue into
  // this press.
  m_bResizingRows = m_bResizingColumns = false;
  m_pDragged = nullptr;
  CGridmorphDoc* doc = GetDocument();
  if (!m_pModified || !doc) return;
  switch (HitTest(point.x, point.y)) {
    case PaneCursor::kBottomEdge: m_bResizingRows = true; break;
    case PaneCursor::kRightEdge: m_bResizingColumns = true; break;
    case PaneCursor::kCorner: m_bResizingRows = m_bResizingColumns = true; break;
    case PaneCursor::kHand:
      m_pDragged = FindItemAt(point.x, point.y, false);
      doc->ClearSelection();
      doc->m_pSelectedLayoutItem = m_pDragged;
      doc->UpdateAllViews(nullptr);
      break;
    // A press on empty space starts no drag, takes no capture and leaves the selection alone.
    default: return;
  }
  // Equal points give an offset of zero, so a click without movement leaves an item where it is.
  // The capture then keeps mouse messages coming while the pointer is outside the pane.
  m_ptDragStart = m_ptDragCurrent = point;
  ::SetCapture(m_hWnd);
}

void CModifiedScreenView::OnMouseMove(UINT, POINT point) {
  CWinApp* app = AfxGetApp();
  // A wait cursor in force is restored and wins over every shape of the pane.
  if (app && app->m_nWaitCursorCount > 0) app->DoWaitCursor(0);
  else if (m_bResizingRows && m_bResizingColumns) SetCursorShape(PaneCursor::kCorner);
  else if (m_bResizingRows) SetCursorShape(PaneCursor::kBottomEdge);
  else if (m_bResizingColumns) SetCursorShape(PaneCursor::kRightEdge);
  else if (m_pDragged) SetCursorShape(PaneCursor::kHand);
  else SetCursorShape(HitTest(point.x, point.y));
  if (Resizing()) {
    m_ptDragCurrent = point;
    m_dwSizeLabelTime = GetTickCount();
    Invalidate(FALSE);
  } else if (m_pDragged) {
    // MovingFrame reads m_ptDragCurrent, so the old frame must be invalidated before the point
    // changes and the new one after. The extra pixel on each side covers the frame's border.
    RECT before = MovingFrame();
    ::InflateRect(&before, 1, 1);
    ::InvalidateRect(m_hWnd, &before, FALSE);
    m_ptDragCurrent = point;
    RECT after = MovingFrame();
    ::InflateRect(&after, 1, 1);
    ::InvalidateRect(m_hWnd, &after, FALSE);
  }
}

void CModifiedScreenView::OnLButtonUp(UINT flags, POINT point) {
  CGridmorphDoc* doc = GetDocument();
  // A release that ends no drag of this pane is ignored.
  if (!doc || !m_pModified || (!Resizing() && !m_pDragged)) return;
  m_ptDragCurrent = point;
  // Taken before ResizePlanes: the offsets were dragged on this grid, and the new size is compared
  // with its rows and columns.
  const PaneGrid grid = Grid();
  const int dx = m_ptDragCurrent.x - m_ptDragStart.x;
  const int dy = m_ptDragCurrent.y - m_ptDragStart.y;
  CScreenGroup* screen = doc->m_pCurrentScreen;
  CScreenModifications* layout = screen ? screen->m_pModifications : nullptr;
  // Set only when the size or place really differs, so a plain click adds no undo step and does
  // not mark the document modified.
  bool changed = false;
  bool others = false;
  if (Resizing()) {
    const SIZE size = gridmorph::Resized(grid, dx, dy, m_bResizingRows, m_bResizingColumns);
    if (size.cy != grid.rows || size.cx != grid.columns) {
      doc->SetModifiedFlag(TRUE);
      changed = true;
    }
    doc->m_dwDefaultRows = static_cast<DWORD>(size.cy);
    doc->m_dwDefaultColumns = static_cast<DWORD>(size.cx);
    m_pModified->ResizePlanes(static_cast<WORD>(size.cy), static_cast<WORD>(size.cx));
    // Sets the unchanged font size again after the planes changed, as OnSize does when the window
    // changes.
    m_pModified->SetFontSize(m_pModified->GetFontSize());
    if (layout) {
      // The layout takes the new size before it is rendered. Without a layout only the document's
      // defaults and the renderer change.
      Resize_screen_modifications(layout, static_cast<WORD>(size.cy), static_cast<WORD>(size.cx));
      Render(layout, Blank_attribute(*layout));
    }
    m_dwSizeLabelTime = GetTickCount();
  } else if (layout && m_pDragged) {
    const RECT target = As_rect(m_pDragged->GetRegion());
    const POINT at = gridmorph::Dropped_at(grid, target, dx, dy);
    // Here x is a column and y a row, while the calls below take the row first: a drop at column
    // 14, row 3 is passed as 3, 14.
    if (at.x != target.left || at.y != target.top) {
      doc->SetModifiedFlag(TRUE);
      changed = true;
      // Other screens are asked about before SetPosition, while the item still holds the old place
      // by which its counterparts are compared.
      if (m_pDragged->GetType() == kActionText)
        others = gridmorph::Propagate_text_move(*doc, *static_cast<CReformatActionText*>(m_pDragged), at.y, at.x, m_hWnd);
      else if (m_pDragged->GetType() == kActionCopyRegion)
        others = gridmorph::Propagate_copy_region_move(*doc, *static_cast<CReformatActionCopyRegion*>(m_pDragged), at.y,
                                                       at.x, m_hWnd);
    }
    m_pDragged->SetPosition(at.y, at.x);
    Render(layout, Blank_attribute(*layout));
  }
  ::ReleaseCapture();
  // Cleared before the OnMouseMove call below, which would otherwise continue the drag instead of
  // choosing the cursor for the item or edge under the pointer.
  m_bResizingRows = m_bResizingColumns = false;
  m_pDragged = nullptr;
  OnMouseMove(flags, point);
  Invalidate(FALSE);
  // Makes this pane reload at its next paint. UpdateAllViews skips the view passed to it, hence
  // the separate Invalidate.
  ++doc->m_nChangeCounter;
  doc->UpdateAllViews(this);
  // Texts moved on other screens need the whole list in the undo step.
  if (changed) doc->PushUndoState(others);
}

// Drops the result, so the caller does not learn whether items of other screens moved.
void CModifiedScreenView::PropagateTextMove(CReformatActionText* item, int row, int column) {
  if (CGridmorphDoc* doc = GetDocument(); doc && item) gridmorph::Propagate_text_move(*doc, *item, row, column, m_hWnd);
}

void CModifiedScreenView::PropagateCopyRegionMove(CReformatActionCopyRegion* item, int row, int column) {
  if (CGridmorphDoc* doc = GetDocument(); doc && item)
    gridmorph::Propagate_copy_region_move(*doc, *item, row, column, m_hWnd);
}

void CModifiedScreenView::OnRButtonDown(UINT, POINT point) {
  CGridmorphDoc* doc = GetDocument();
  if (!doc || !m_pModified) return;
  CReformatActionBase* item = FindItemAt(point.x, point.y, false);
  // A right click on the item already selected keeps the selection and spares the other views an
  // update. On empty space the layout item becomes null, but ClearSelection is not called.
  if (item != doc->m_pSelectedLayoutItem) {
    if (item) doc->ClearSelection();
    doc->m_pSelectedLayoutItem = item;
    doc->UpdateAllViews(nullptr);
  }
  const CReformatActionBase* selected = doc->m_pSelectedLayoutItem;
  UINT menu = IDR_MODIFIED_BLANK;
  if (selected && selected->GetType() == kActionCopyRegion) menu = IDR_MODIFIED_COPY_TEXT;
  else if (selected && selected->GetType() == kActionText) menu = IDR_MODIFIED_TEXT_ACTION;
  // If the item's own menu cannot be shown, the blank one is tried; the second test avoids trying
  // the blank one twice.
  if (!Show_view_context_menu(this, menu, point.x, point.y) && menu != IDR_MODIFIED_BLANK)
    Show_view_context_menu(this, IDR_MODIFIED_BLANK, point.x, point.y);
}

void CModifiedScreenView::OnLButtonDblClk(UINT flags, POINT point) { OnRButtonDown(flags, point); }

std::u16string CModifiedScreenView::SizeLabel() {
  if (!m_pModified || !m_dwSizeLabelTime) return std::u16string();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms.
  if (GetTickCount() - m_dwSizeLabelTime >= kSizeLabelMs) return std::u16string();
  const PaneGrid grid = Grid();
  // SIZE holds columns in cx and rows in cy; the text puts rows first.
  SIZE size{grid.columns, grid.rows};
  if (Resizing())
    size = gridmorph::Label_size(grid, m_ptDragCurrent.x - m_ptDragStart.x, m_ptDragCurrent.y - m_ptDragStart.y,
                                 m_bResizingRows, m_bResizingColumns);
  // Two ints of at most 11 characters, two spaces, the x and the terminator need 26 bytes.
  char text[32];
  std::snprintf(text, sizeof text, " %dx%d ", static_cast<int>(size.cy), static_cast<int>(size.cx));
  return std::u16string(text, text + std::strlen(text));
}

void CModifiedScreenView::DrawOverlays(CDC* dc) {
  CGridmorphDoc* doc = GetDocument();
  if (!doc || !m_pModified || !m_hWnd) return;
  // Created even when a DC is passed in; it is released when the method returns.
  CClientDC own(this);
  HDC hdc = dc ? dc->GetSafeHdc() : own.GetSafeHdc();
  const PaneGrid grid = Grid();
  const CScreenGroup* screen = doc->m_pCurrentScreen;
  if (const CScreenModifications* layout = screen ? screen->m_pModifications : nullptr) {
    // Field values are skipped: they are entered in the captured screen and get no frame on the
    // layout.
    for (const CReformatActionBase* item = layout->m_items.m_pHead; item; item = item->m_pNext)
      if (item->GetType() != kActionFieldValue)
        Draw_dashed_rect(hdc, Cells_rect(grid, item->GetRegion()), kItemColour, kGapColour);
    // The owner test keeps an item selected on another screen from being framed here. Drawn after
    // the grey frames, so its white one lies on top.
    const CReformatActionBase* selected = doc->m_pSelectedLayoutItem;
    if (selected && selected->GetType() != kActionFieldValue && selected->GetOwner() == layout)
      Draw_dashed_rect(hdc, Cells_rect(grid, selected->GetRegion()), kSelectedColour, kGapColour);
  }
  if (!Resizing()) {
    if (m_pDragged) Draw_dashed_rect(hdc, MovingFrame(), kSelectedColour, kGapColour);
  } else {
    // A dragged edge follows the pointer but stops at one cell: with left 10 and cells 8 wide, a
    // pointer at x = 5 gives 18. An edge that is not dragged stays two pixels outside the screen.
    const int x2 = m_bResizingColumns ? std::max<int>(m_ptDragCurrent.x, grid.XOfColumn(1)) : grid.XOfColumn(grid.columns) + 2;
    const int y2 = m_bResizingRows ? std::max<int>(m_ptDragCurrent.y, grid.YOfRow(1)) : grid.YOfRow(grid.rows) + 2;
    Draw_dashed_rect(hdc, RECT{grid.XOfColumn(0) - 3, grid.YOfRow(0) - 3, x2, y2}, kSelectedColour, kGapColour);
  }
  // Zero marks the label as finished, so a later wrap of the tick count cannot make it appear
  // again. The empty text then restores the status bar.
  if (m_dwSizeLabelTime && GetTickCount() - m_dwSizeLabelTime >= kSizeLabelMs) m_dwSizeLabelTime = 0;
  ShowSizeLabel(SizeLabel());
}

void CModifiedScreenView::ShowSizeLabel(const std::u16string& label) {
  // The label goes to the status bar: over the pane it hid the first cells
  // of the layout being sized.
  CFrameWnd* frame = GetParentFrame();
  auto* bar = frame ? dynamic_cast<CStatusBar*>(frame->GetControlBar(AFX_IDW_STATUS_BAR)) : nullptr;
  // A frame without a status bar shows no label.
  if (!bar || !bar->m_hWnd) return;
  if (label.empty()) {
    // Restored once, so messages that others put in the bar afterwards are not overwritten.
    if (m_bLabelShown) bar->SetPaneText(0, m_statusBefore.c_str());
    m_bLabelShown = false;
    return;
  }
  // Saved only when the label first goes up; on later calls the pane already holds the label
  // itself.
  if (!m_bLabelShown) m_statusBefore = bar->GetPaneText(0).GetString();
  m_bLabelShown = true;
  // This runs at each paint and blink tick, so an unchanged text is not set again.
  if (std::u16string(bar->GetPaneText(0).GetString()) != label) bar->SetPaneText(0, label.c_str());
}

void CModifiedScreenView::OnSize(UINT, int, int) {
  if (!m_pModified) return;
  m_pModified->SetFontSize(m_pModified->GetFontSize());
  Invalidate(TRUE);
}

void CModifiedScreenView::OnTimer(UINT_PTR id) {
  if (id != kBlinkTimer || !m_pModified) return;
  m_pModified->OnBlinkTimer();
  // Redraws the frames over whatever the blink repainted, on the pane's own DC as no paint is in
  // progress.
  DrawOverlays(nullptr);
}

void CModifiedScreenView::OnDestroy() {
  // The window still exists during WM_DESTROY, so its handle is valid for KillTimer.
  if (m_bTimer) KillTimer(m_hWnd, kBlinkTimer);
  m_bTimer = false;
  CView::OnDestroy();
}

// Needs m_pModified, which WindowProc checks. The horizontal codes have the same values as the
// vertical ones, SB_LINELEFT being SB_LINEUP, so one switch serves both bars.
void CModifiedScreenView::Scroll(bool vertical, int code) {
  CScreenView& view = *m_pModified;
  const int visible = vertical ? view.GetVisibleRows() : view.GetVisibleColumns();
  const int total = vertical ? view.GetRows() : view.GetColumns();
  int delta = 0;
  switch (code) {
    case SB_LINEUP: delta = -1; break;
    case SB_LINEDOWN: delta = 1; break;
    // A page keeps one row or column of the old view: with 24 visible it moves 23.
    case SB_PAGEUP: delta = 1 - visible; break;
    case SB_PAGEDOWN: delta = visible - 1; break;
    // The full count reaches the end from any origin; holding the result within the screen is left
    // to the renderer.
    case SB_TOP: delta = -total; break;
    case SB_BOTTOM: delta = total; break;
    default: return;
  }
  if (vertical) view.ScrollRows(delta);
  else view.ScrollColumns(delta);
}

LRESULT CModifiedScreenView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Until the renderers exist, messages take the default path.
  if (m_pModified) {
    switch (message) {
      // Reports the background as erased, so it is not cleared before each paint, which would
      // flicker.
      case WM_ERASEBKGND: return TRUE;
      case WM_SETCURSOR:
        // The pane sets its own cursor as the pointer moves.
        if (LOWORD(lParam) == HTCLIENT) return TRUE;
        break;
      case WM_HSCROLL:
      case WM_VSCROLL: {
        const int code = LOWORD(wParam);
        if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) {
          // The thumb gives an absolute position, but the renderer scrolls by a difference:
          // position 10 with origin 4 moves 6.
          const int position = static_cast<short>(HIWORD(wParam));
          if (message == WM_VSCROLL) m_pModified->ScrollRows(position - m_pModified->GetOriginRow());
          else m_pModified->ScrollColumns(position - m_pModified->GetOriginColumn());
        } else {
          Scroll(message == WM_VSCROLL, code);
        }
        return 0;
      }
      case WM_MOUSEWHEEL:
        if (Hand_on_wheel(this, wParam, lParam)) return 0;
        // The low word holds the keys and buttons held down; with any of them the wheel message
        // goes to the base class.
        if (LOWORD(wParam) == 0) {
          // One notch is 120 and positive away from the user, so 120 scrolls one row up and -240
          // two rows down. Less than a notch gives 0 and is not accumulated.
          m_pModified->ScrollRows(-static_cast<short>(HIWORD(wParam)) / 120);
          return 0;
        }
        break;
      default: break;
    }
  }
  return CView::WindowProc(message, wParam, lParam);
}
