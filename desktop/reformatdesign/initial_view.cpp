/*
 * Shows the current captured screen in a scrolling pane, frames the regions its tests, layout
 * items and speech copies refer to, and turns marked cells into new ones. A renderer is created by
 * the first OnDraw, and handlers that need it return early until then. A mouse band or the marking
 * keys fill m_selection, the context menu sends a command, and OnRegionCommand passes it to the
 * method that builds the items. Those methods end in Commit, which raises the document's change
 * counter; the next OnDraw compares it with m_nSeenCounter and loads the screen again, dropping
 * the marks.
 */
#include "desktop/reformatdesign/initial_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/modified_layout.h"
#include "desktop/reformatdesign/pane_common.h"
#include "desktop/reformatdesign/rule_commands.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "desktop/reformatdesign/screen_names.h"
#include "shared/codepage/codepage_list.h"
#include "shared/screenview/screen_view_host.h"
#include "shared/screenview/session_graphic_info.h"
#include "shared/screenview/terminal_config.h"
#include "shared/screenview/view_settings.h"

IMPLEMENT_DYNCREATE(CInitialScreenView, CScrollView)

BEGIN_MESSAGE_MAP(CInitialScreenView, CScrollView)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kBlinkTimer = 1;
constexpr UINT kBlinkMilliseconds = 750;
constexpr int kPreviewFontSize = 12;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRegionColour = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kSelectedColour = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kBandColour = RGB(0xFF, 0x00, 0xFF);
constexpr int kFieldValueBytes = 499;
constexpr int kSettingsBytes = 1999;
// The copy attributes dialog's "only while the cursor is in the copied area".
constexpr DWORD kRestyleUnderCursor = 3;

// One settings record for the whole module, built on first use by Preview_settings() and released
// by Free_preview_settings().
TerminalConfig* g_pPreview = nullptr;
// Keeps the import question in Reload from being put again until Reset_import_question() is
// called.
bool g_bImportAsked = false;

CMainFrame* Designer_frame() { return Gridmorph_main_frame(); }

// A frame through the corner pixels (right and bottom inclusive).
void Draw_frame(HDC dc, const RECT& frame, COLORREF colour, COLORREF gaps) {
  // The frame's right and bottom are pixels that belong to it, while a RECT ends one past its last
  // pixel, hence the two additions.
  Draw_dashed_rect(dc, RECT{frame.left, frame.top, frame.right + 1, frame.bottom + 1}, colour, gaps);
}

// Drawing and hit tests ask this before they call GetRegion on a test, so a new kind of test with
// an area on the screen has to be added here to be framed and found.
bool Is_region_test(int type) {
  return type == kTestTextMatches || type == kTestField || type == kTestCursor || type == kTestTextDifferent ||
         type == kTestTextNoChange;
}

// Guards the calls of GetSourceRegion in the same way; layout items of other types are neither
// framed nor hit in this pane.
bool Has_source_region(const CReformatActionBase* item) {
  return item->GetType() == kActionCopyRegion || item->GetType() == kActionFieldValue;
}

// The cast is unchecked, so callers first make sure that the type is kSupportTtsCopy. The region
// is one row high with an inclusive right edge: column 10 and length 5 give columns 10 to 14.
ReformatRect Speech_copy_region(const CSupportActionBase* action) {
  const auto* copy = static_cast<const CSupportActionTextToSpeech_Copy*>(action);
  return {copy->GetColumn(), copy->GetRow(), copy->GetColumn() + copy->GetLength() - 1, copy->GetRow()};
}

}  // namespace

// Creates the record on the first call and hands out the same pointer afterwards. The allocation
// does not throw, so the result is null when memory runs out, and the next call tries again.
TerminalConfig* Preview_settings() {
  if (!g_pPreview) {
    g_pPreview = new (std::nothrow) TerminalConfig{};
    if (g_pPreview) {
      // The client's view defaults where a zeroed record would differ.
      g_pPreview->ViewSetting178 = kPreviewFontSize;
      g_pPreview->view_vertical_scroll_bar = 1;
      g_pPreview->view_horizontal_scroll_bar = 1;
    }
  }
  return g_pPreview;
}

// The pointer is cleared as well, so that a later Preview_settings() builds a new record instead
// of returning freed memory. Calling this twice does no harm, as deleting null does nothing.
void Free_preview_settings() {
  delete g_pPreview;
  g_pPreview = nullptr;
}

// Byte width and direction follow from codePage alone, while Thai is also recognised by the
// conversion. Reload passes zeros for both when there is no captured screen.
void Set_designer_code_pages(qx::screenview::CScreenView* view, DWORD codePage, DWORD conversion) {
  ScreenCodePage page;
  page.codePage = codePage;
  page.doubleByte = Is_double_byte_code_page(codePage) != 0;
  page.rightToLeft = Is_right_to_left_code_page(codePage) != 0;
  // Thai: the Windows page and the Thai EBCDIC host page.
  page.thai = codePage == 874 || conversion == 874 || conversion == 838;
  view->SetCodePage(page);
}

void Reset_import_question() { g_bImportAsked = false; }

// Draws the image that BuildThumbnails adds to the list ahead of the screens: black bars on white
// in the shape of a T. At 21 by 21 the middle is 10, so the crossbar fills rows 9 to 11 and the
// stem fills columns 9 to 11 from row 10 down. The caller owns the bitmap; null means a bad size
// or a failed allocation.
HBITMAP Make_collection_image(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's DC and not from the new memory DC, which still holds its default
  // monochrome bitmap and would give a monochrome result.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (!dc || !bitmap) {
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT whole{0, 0, width, height};
  FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const int middleRow = height / 2, middleColumn = width / 2;
  RECT across{0, middleRow - 1, width, middleRow + 2};
  RECT down{middleColumn - 1, middleRow, middleColumn + 2, height};
  FillRect(dc, &across, black);
  FillRect(dc, &down, black);
  // The bitmap has to be out of the DC before the DC goes and before the caller uses it, since a
  // bitmap can be selected into one DC at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// Returns a new bitmap of exactly the given size, which the caller must delete; the source stays
// with its owner. The source must not be selected into another DC during the call, or it cannot be
// selected here.
HBITMAP Copy_thumbnail_bitmap(HBITMAP source, int width, int height) {
  if (!source || width <= 0 || height <= 0) return nullptr;
  // The display's own colour bitmap: the image lists take its pixels.
  HDC screen = GetDC(nullptr);
  HBITMAP copy = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  if (!copy) return nullptr;
  HDC target = CreateCompatibleDC(nullptr);
  HDC from = CreateCompatibleDC(nullptr);
  HGDIOBJ oldTarget = SelectObject(target, copy);
  HGDIOBJ oldFrom = SelectObject(from, source);
  // Screens of other sizes than the first are cut off or padded with white.
  RECT whole{0, 0, width, height};
  FillRect(target, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  BITMAP shape{};
  GetObject(source, sizeof shape, &shape);
  // The smaller of both sizes is copied. With a 640 by 400 target and a 528 by 432 source, 528 by
  // 400 pixels are taken, and the 112 columns to the right keep the white fill.
  BitBlt(target, 0, 0, std::min<int>(width, shape.bmWidth), std::min<int>(height, shape.bmHeight), from, 0, 0,
         SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(target, oldTarget);
  DeleteDC(from);
  DeleteDC(target);
  return copy;
}

CInitialScreenView::CInitialScreenView() = default;

// The renderer goes first because CreateRenderer gave it a pointer to the resources. Both pointers
// may be null if nothing was ever drawn.
CInitialScreenView::~CInitialScreenView() {
  delete m_pRenderer;
  delete m_pResources;
}

// Gives null for a view without a document as well as for a document of another class, so callers
// test the result before using it.
CGridmorphDoc* CInitialScreenView::GetDocument() const { return dynamic_cast<CGridmorphDoc*>(m_pDocument); }

void CInitialScreenView::OnInitialUpdate() { CScrollView::OnInitialUpdate(); }

CScreenGroup* CInitialScreenView::CurrentScreen() const {
  CGridmorphDoc* doc = GetDocument();
  return doc ? doc->m_pCurrentScreen : nullptr;
}

// The record stays owned by its screen group; the pointer is good only as long as that group keeps
// it. Null stands for no document, no current screen or a screen without a capture.
const CapturedScreen* CInitialScreenView::CurrentRecord() const {
  CScreenGroup* screen = CurrentScreen();
  return screen ? screen->m_pCaptured.get() : nullptr;
}

// Puts the two corners in order, since a band may be drawn in any direction: from (90, 40) to (30,
// 70) gives left 30, top 40, right 90, bottom 70. It depends on the two points alone, so it can
// still be read after m_bBandShown is cleared.
RECT CInitialScreenView::Band() const {
  return {std::min(m_bandStart.x, m_bandEnd.x), std::min(m_bandStart.y, m_bandEnd.y),
          std::max(m_bandStart.x, m_bandEnd.x), std::max(m_bandStart.y, m_bandEnd.y)};
}

// ---- the renderer

bool CInitialScreenView::CreateRenderer() {
  if (m_pRenderer) return true;
  if (!m_hWnd) return false;
  // The renderer is given the address of this handle, not its value; being static, the variable
  // outlives the call.
  static HINSTANCE instance = nullptr;
  instance = AfxGetInstanceHandle();
  m_pRenderer = new (std::nothrow) qx::screenview::CScreenView(&instance, m_hWnd, Preview_settings());
  m_pResources = new (std::nothrow) CSessionGraphicInfo;
  if (!m_pRenderer || !m_pResources) {
    // Either both objects exist or neither does. Other methods test m_pRenderer alone, and the
    // next OnDraw starts over from here.
    delete m_pRenderer;
    delete m_pResources;
    m_pRenderer = nullptr;
    m_pResources = nullptr;
    return false;
  }
  // m_bTimer records whether the timer really started, and OnDestroy kills it only in that case.
  m_bTimer = ::SetTimer(m_hWnd, kBlinkTimer, kBlinkMilliseconds, nullptr) != 0;
  m_pRenderer->SetDisplayResources(m_pResources);
  m_pRenderer->SetScrollingAllowed(TRUE);
  m_pRenderer->ApplySettings(Preview_settings());
  // A size to start with, the same one Reload uses when there is no capture. LoadRecord replaces
  // it with the size of the record.
  m_pRenderer->ResizePlanes(25, 80);
  m_pRenderer->SetFitToWindow(1);
  return true;
}

// Copies a capture into the renderer's planes and redraws them. Both Reload and BuildThumbnails
// come through here, so whichever ran last decides what the renderer holds. The renderer must
// exist. The planes are resized before the cells are fetched, because the pointers below are
// wanted for the new size.
void CInitialScreenView::LoadRecord(const CapturedScreen& record, int fontSize) {
  Set_designer_code_pages(m_pRenderer, record.codePage, record.conversion);
  m_pRenderer->ResizePlanes(record.rows, record.columns);
  m_pRenderer->SetCursorPosition(record.cursorRow, record.cursorColumn);
  const std::u16string face = gridmorph::Wide_of(record.fontName);
  // A record without a font name passes null in place of an empty name.
  m_pRenderer->SetFontFaceName(face.empty() ? nullptr : face.c_str());
  m_pRenderer->SetFontSize(fontSize);
  const size_t cells = static_cast<size_t>(record.rows) * record.columns;
  // The three planes are used together or not at all. If one is shorter than rows times columns,
  // the screen is filled with zero cells, and no read goes past the end of a vector.
  const bool planes = record.characters.size() >= cells && record.combining.size() >= cells &&
                      record.attributes.size() >= cells;
  // The renderer may have fewer columns than the record, so both limits apply here, and the row
  // loop does the same for rows.
  const int columns = std::min<int>(record.columns, m_pRenderer->GetColumns());
  for (int row = 0; row < record.rows && row < m_pRenderer->GetRows(); ++row) {
    // Counted in the record's own width, whatever the renderer's width is: in a record of 132
    // columns, row 2 starts at index 264.
    const size_t start = static_cast<size_t>(row) * record.columns;
    WORD* chars = m_pRenderer->GetCharCell(row, 0);
    ScriptingChars* scripting = m_pRenderer->GetScriptingCharCell(row, 0);
    DisplayAttribute* attributes = m_pRenderer->GetAttributeCell(row, 0);
    for (int column = 0; column < columns; ++column) {
      chars[column] = planes ? record.characters[start + column] : 0;
      scripting[column] = planes ? record.combining[start + column] : ScriptingChars{0, 0};
      attributes[column] = planes ? record.attributes[start + column] : 0;
    }
  }
  m_pRenderer->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
}

// Brings the current screen into the renderer, or a blank one of 25 by 80 if there is no capture,
// in which case the user may be asked to import a file. OnDraw calls it after CreateRenderer has
// succeeded, which it relies on.
void CInitialScreenView::Reload() {
  const CapturedScreen* record = CurrentRecord();
  const int fontSize = Read_view_settings(Preview_settings()).fontSize;
  if (record) {
    LoadRecord(*record, fontSize);
    return;
  }
  Set_designer_code_pages(m_pRenderer, 0, 0);
  m_pRenderer->ResizePlanes(25, 80);
  m_pRenderer->SetCursorPosition(0, 0);
  m_pRenderer->SetFontSize(fontSize);
  // The three planes are cleared by hand, as they may still hold the cells of the screen shown
  // before.
  for (int row = 0; row < 25; ++row) {
    memset(m_pRenderer->GetCharCell(row, 0), 0, 80 * sizeof(WORD));
    memset(m_pRenderer->GetScriptingCharCell(row, 0), 0, 80 * sizeof(ScriptingChars));
    memset(m_pRenderer->GetAttributeCell(row, 0), 0, 80 * sizeof(DisplayAttribute));
  }
  m_pRenderer->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  CWnd* main = AfxGetMainWnd();
  // While the main window is missing, hidden or disabled, as it is under a modal dialog, the
  // question is put off. The flag stays false then, so a later reload can still ask.
  if (g_bImportAsked || !main || !main->m_hWnd || !::IsWindowEnabled(main->m_hWnd) ||
      !::IsWindowVisible(main->m_hWnd))
    return;
  // Set before the message box opens: the box runs its own message loop, in which this pane can be
  // painted and come here again.
  g_bImportAsked = true;
  if (AfxMessageBox(u"No captured screens are available.\nWould you like to import a screen capture file?",
                    MB_ICONQUESTION | MB_YESNO) == IDYES)
    ::PostMessage(main->m_hWnd, WM_COMMAND, ID_IMPORT_CAPTURE, 0);
}

// Creates the renderer, builds the thumbnails, loads the screen if needed, paints it and then lays
// the frames over it. The thumbnails come before the reload because both use the one renderer. If
// the renderer cannot be created, nothing is drawn.
void CInitialScreenView::OnDraw(CDC* dc) {
  if (!CreateRenderer()) return;
  CGridmorphDoc* doc = GetDocument();
  // The thumbnail pass leaves another screen in the renderer: the current
  // one is loaded again even when the counter did not move.
  const bool thumbnails = BuildThumbnails();
  if (doc && (doc->m_bShowGrid != 0) != (m_pRenderer->GetGridSetting() != 0))
    m_pRenderer->SetGridSetting(doc->m_bShowGrid ? 1 : 0);
  if (doc && (m_nSeenCounter < doc->m_nChangeCounter || thumbnails)) {
    // The counter is taken over before Reload, which can open a message box: a paint during that
    // box then finds nothing new to load.
    m_nSeenCounter = doc->m_nChangeCounter;
    // Marks and bands refer to cells of the screen as it was before the change, so they end here
    // with the reload.
    m_bBandShown = m_bDragging = m_bMarking = false;
    m_selection = CellSelection{};
    Reload();
  }
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  Paint_renderer(*m_pRenderer, dc->GetSafeHdc(), client);
  DrawOverlays(dc->GetSafeHdc());
  // WindowFromDC gives this window only for its own DC. For a DC that belongs to no window, such
  // as a printer's or a memory DC, the scroll bars are left alone.
  if (::WindowFromDC(dc->GetSafeHdc()) == m_hWnd) Show_renderer_bars(m_hWnd, *m_pRenderer);
}

// Draws the captured screens of the document one after another into the renderer and collects
// their pictures in an image list for the frame. It returns true if a screen was loaded, which
// tells OnDraw that the renderer no longer holds the current one.
bool CInitialScreenView::BuildThumbnails() {
  CMainFrame* frame = Designer_frame();
  CGridmorphDoc* doc = GetDocument();
  if (!frame || frame != AfxGetMainWnd() || frame->m_bThumbnailsBuilt || !doc || !m_pRenderer) return false;
  // Set before the work starts, so a failure below is not tried again at each paint; it takes a
  // reset of this flag to build them again.
  frame->m_bThumbnailsBuilt = true;
  // Thumbnails take their font size as it is, not fitted to the pane.
  m_pRenderer->SetFitToWindow(0);
  HIMAGELIST list = nullptr;
  bool drew = false;
  int width = 0, height = 0;
  for (CScreenGroup* screen = doc->m_pFirstScreen; screen; screen = screen->m_pNext) {
    // Screens without a capture get no picture, and their m_nThumbnail is left as it was.
    if (!screen->m_pCaptured) continue;
    LoadRecord(*screen->m_pCaptured, frame->GetThumbnailFontSize());
    drew = true;
    HBITMAP snapshot = m_pRenderer->SnapshotBackBuffer(2);
    if (!list) {
      // The first captured screen sets the size of the list's images, and later ones are fitted to
      // it by Copy_thumbnail_bitmap. It can be measured only now, after LoadRecord has set font
      // and planes.
      width = m_pRenderer->GetCellWidth() * m_pRenderer->GetColumns();
      height = m_pRenderer->GetRows() * m_pRenderer->GetCellHeight();
      list = ImageList_Create(width, height, ILC_COLOR24, 0, 1);
      if (!list) {
        if (snapshot) DeleteObject(snapshot);
        break;
      }
      HBITMAP collection = Make_collection_image(width, height);
      // The collection's image goes in first and takes index 0, so the pictures of the screens
      // follow from index 1.
      ImageList_Add(list, collection, nullptr);
      if (collection) DeleteObject(collection);
    }
    HBITMAP copy = Copy_thumbnail_bitmap(snapshot, width, height);
    // ImageList_Add copies the pixels, which is why the bitmaps are deleted right after it. On
    // failure it returns -1, which becomes 0xFFFFFFFF in the DWORD.
    screen->m_nThumbnail = static_cast<DWORD>(ImageList_Add(list, copy, nullptr));
    if (copy) DeleteObject(copy);
    if (snapshot) DeleteObject(snapshot);
  }
  // Back to fitting the pane before the current screen is loaded again; the break above ends up
  // here too.
  m_pRenderer->SetFitToWindow(1);
  // The list is null if no screen has a capture or if the list could not be created.
  frame->FitTreeToThumbnails(list);
  return drew;
}

// ---- overlays

RECT CInitialScreenView::FrameOf(const ReformatRect& region) {
  // Turns inclusive cells into inclusive pixels: the right edge is the pixel before the next
  // column starts. With cells 8 wide and column 0 at x = 0, columns 2 to 4 give left 16 and right
  // 39. The result follows the scroll position, so it has to be computed anew after scrolling.
  return {m_pRenderer->XOfColumn(region.left), m_pRenderer->YOfRow(region.top),
          m_pRenderer->XOfColumn(region.right + 1) - 1, m_pRenderer->YOfRow(region.bottom + 1) - 1};
}

// Draws into the given DC or, when that is null, into a DC of the window that is released at the
// end. Later drawing covers earlier drawing: grey frames for the regions, then white for the
// chosen item and the marked cells, then the band on top.
void CInitialScreenView::DrawOverlays(HDC given) {
  if (!m_pRenderer || !m_hWnd) return;
  HDC dc = given ? given : ::GetDC(m_hWnd);
  if (!dc) return;
  CScreenGroup* screen = CurrentScreen();
  CGridmorphDoc* doc = GetDocument();
  const int columns = m_pRenderer->GetColumns();
  // The marked cells in reverse, over the cells as the renderer drew them
  // (drawn again first, so that drawing the overlays twice changes
  // nothing): a person sees what is marked on every display, where a thin
  // frame alone is lost among the cells of a terminal.
  if (!m_selection.Empty()) {
    const RECT frame = FrameOf({m_selection.left, m_selection.top, m_selection.right, m_selection.bottom});
    // OnPaint and PatBlt want edges that lie one past the last pixel, unlike the frame from
    // FrameOf.
    const RECT cells{frame.left, frame.top, frame.right + 1, frame.bottom + 1};
    m_pRenderer->OnPaint(dc, cells);
    ::PatBlt(dc, cells.left, cells.top, cells.right - cells.left, cells.bottom - cells.top, DSTINVERT);
  }
  if (screen) {
    for (CVerifyScreenTestBase* test = screen->m_pTests ? screen->m_pTests->m_pHead : nullptr; test;
         test = test->m_pNext)
      if (Is_region_test(test->GetType()))
        Draw_frame(dc, FrameOf(test->GetRegion(columns)), kRegionColour, kBlack);
    // Layout items are framed where they read from on the captured screen, not where they put the
    // text on the modified one.
    if (screen->m_pModifications)
      for (CReformatActionBase* item = screen->m_pModifications->m_items.m_pHead; item; item = item->m_pNext)
        if (Has_source_region(item)) Draw_frame(dc, FrameOf(item->GetSourceRegion()), kRegionColour, kBlack);
    for (CSupportActionBase* action = screen->m_pSupport ? screen->m_pSupport->m_pHead : nullptr; action;
         action = action->m_pNext)
      if (action->GetType() == kSupportTtsCopy)
        Draw_frame(dc, FrameOf(Speech_copy_region(action)), kRegionColour, kBlack);
  }
  if (doc) {
    // At most one chosen item gets the white frame. Its grey frame was drawn above, so the white
    // one replaces it on the same pixels.
    if (doc->m_pSelectedTest && Is_region_test(doc->m_pSelectedTest->GetType()))
      Draw_frame(dc, FrameOf(doc->m_pSelectedTest->GetRegion(columns)), kSelectedColour, kBlack);
    else if (doc->m_pSelectedLayoutItem && Has_source_region(doc->m_pSelectedLayoutItem))
      Draw_frame(dc, FrameOf(doc->m_pSelectedLayoutItem->GetSourceRegion()), kSelectedColour, kBlack);
    else if (doc->m_pSelectedSupport && doc->m_pSelectedSupport->GetType() == kSupportTtsCopy)
      Draw_frame(dc, FrameOf(Speech_copy_region(doc->m_pSelectedSupport)), kSelectedColour, kBlack);
  }
  if (!m_selection.Empty())
    Draw_frame(dc, FrameOf({m_selection.left, m_selection.top, m_selection.right, m_selection.bottom}),
                      kSelectedColour, kBlack);
  // The band is kept in pixels and not in cells, so it goes to Draw_frame without FrameOf.
  if (m_bBandShown) Draw_frame(dc, Band(), kBandColour, kBlack);
  if (!given) ::ReleaseDC(m_hWnd, dc);
}

// Takes a frame with inclusive edges, as FrameOf and Band give them. The background is not erased,
// since the paint covers the area again.
void CInitialScreenView::InvalidateFrame(const RECT& frame) {
  if (!m_hWnd) return;
  RECT area{frame.left, frame.top, frame.right + 1, frame.bottom + 1};
  ::InvalidateRect(m_hWnd, &area, FALSE);
}

// Works from the present m_selection, so a change needs it twice: before, to wipe the old mark,
// and after, to show the new one.
void CInitialScreenView::InvalidateSelection() {
  if (m_selection.Empty() || !m_pRenderer) return;
  InvalidateFrame(FrameOf({m_selection.left, m_selection.top, m_selection.right, m_selection.bottom}));
}

// Unmarks the cells and leaves the key marking mode. The area is invalidated first, while
// m_selection still tells where it is.
void CInitialScreenView::ClearCellSelection() {
  InvalidateSelection();
  m_selection = CellSelection{};
  if (!m_bMarking) return;
  m_bMarking = false;
  // The status bar's panes come back in place of the marking's hint.
  CFrameWnd* frame = GetParentFrame();
  if (auto* bar = frame ? dynamic_cast<CStatusBar*>(frame->GetControlBar(AFX_IDW_STATUS_BAR)) : nullptr)
    bar->GetStatusBarCtrl().SetSimple(FALSE);
}

// ---- hit tests

void CInitialScreenView::CellAt(int x, int y, int* column, int* row) {
  *column = x < m_pRenderer->XOfColumn(0) ? -1 : m_pRenderer->ColumnAtX(x);
  *row = y < m_pRenderer->YOfRow(0) ? -1 : m_pRenderer->RowAtY(y);
}

// All four edges belong to the region. CellAt gives -1 for a point left of or above the screen,
// which no region starting at 0 or later holds.
bool CInitialScreenView::RegionHolds(const ReformatRect& region, int column, int row) const {
  return column >= region.left && column <= region.right && row >= region.top && row <= region.bottom;
}

namespace {

// The last item of a list (the first with `first`) whose region holds the
// cell; items without a region give kNoRegion.
template <class Item, class RegionOf>
Item* Item_at(Item* head, int column, int row, bool first, RegionOf regionOf) {
  // Without first, the search runs to the end and keeps the last hit. Items further down the list
  // are drawn later, so this is the one whose frame lies on top.
  Item* found = nullptr;
  for (Item* item = head; item; item = item->m_pNext) {
    const ReformatRect region = regionOf(item);
    // A negative left edge is how kNoRegion is recognised.
    if (region.left < 0) continue;
    if (column < region.left || column > region.right || row < region.top || row > region.bottom) continue;
    found = item;
    if (first) break;
  }
  return found;
}

}  // namespace

// Null covers a missing screen, list or renderer as well as a point that hits nothing. The lambda
// gets the width of the screen because tests are asked for their region with it.
CVerifyScreenTestBase* CInitialScreenView::FindVerificationAt(int x, int y, bool first) {
  CScreenGroup* screen = CurrentScreen();
  if (!screen || !screen->m_pTests || !m_pRenderer) return nullptr;
  int column, row;
  CellAt(x, y, &column, &row);
  const int columns = m_pRenderer->GetColumns();
  return Item_at(screen->m_pTests->m_pHead, column, row, first, [columns](CVerifyScreenTestBase* test) {
    return Is_region_test(test->GetType()) ? test->GetRegion(columns) : kNoRegion;
  });
}

CReformatActionBase* CInitialScreenView::FindModificationAt(int x, int y, bool first) {
  CScreenGroup* screen = CurrentScreen();
  if (!screen || !screen->m_pModifications || !m_pRenderer) return nullptr;
  int column, row;
  CellAt(x, y, &column, &row);
  return Item_at(screen->m_pModifications->m_items.m_pHead, column, row, first, [](CReformatActionBase* item) {
    return Has_source_region(item) ? item->GetSourceRegion() : kNoRegion;
  });
}

CSupportActionBase* CInitialScreenView::FindSpeechCopyAt(int x, int y, bool first) {
  CScreenGroup* screen = CurrentScreen();
  if (!screen || !screen->m_pSupport || !m_pRenderer) return nullptr;
  int column, row;
  CellAt(x, y, &column, &row);
  return Item_at(screen->m_pSupport->m_pHead, column, row, first, [](CSupportActionBase* action) {
    return action->GetType() == kSupportTtsCopy ? Speech_copy_region(action) : kNoRegion;
  });
}

// Compares positions counted through the whole screen, so a field that wraps is found on its later
// rows too. At 80 columns, a field at row 2, column 75 with length 10 covers cells 235 to 244; row
// 3, column 4 is cell 244 and belongs to it, column 5 does not. The pointer leads into the
// captured record and must not outlive it.
const CapturedField* CInitialScreenView::FindHostFieldAt(int x, int y) {
  const CapturedScreen* record = CurrentRecord();
  if (!record || record->fields.empty() || !m_pRenderer) return nullptr;
  int column, row;
  CellAt(x, y, &column, &row);
  const int rows = record->rows, columns = record->columns;
  // Without this test, a column past the right edge would be counted as a cell of the next row.
  if (column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
  const long cell = static_cast<long>(row) * columns + column;
  for (const CapturedField& field : record->fields) {
    // A field runs on at column 0 of the next row; cells past the screen's
    // last one belong to nothing.
    const long start = static_cast<long>(field.row) * columns + field.column;
    const long end = std::min<long>(start + field.length, static_cast<long>(rows) * columns);
    // A field that starts outside the screen is passed over. Its column could otherwise be counted
    // into a later row.
    if (field.row >= rows || field.column >= columns) continue;
    if (cell >= start && cell < end) return &field;
  }
  return nullptr;
}

// ---- mouse

POINT CInitialScreenView::ClampToScreen(POINT point) {
  const int rows = m_pRenderer->GetRows(), columns = m_pRenderer->GetColumns();
  const int cellHeight = m_pRenderer->GetCellHeight(), cellWidth = m_pRenderer->GetCellWidth();
  if (m_pRenderer->RowAtY(point.y - cellHeight) < 0) point.y = m_pRenderer->YOfRow(0);
  else if (m_pRenderer->RowAtY(point.y) >= rows) point.y = m_pRenderer->YOfRow(rows) - 1;
  if (m_pRenderer->ColumnAtX(point.x - cellWidth) < 0) point.x = m_pRenderer->XOfColumn(0);
  else if (m_pRenderer->ColumnAtX(point.x) >= columns) point.x = m_pRenderer->XOfColumn(columns) - 1;
  return point;
}

// Starts a band at the pressed point. The marked cells stay as they are for now; EndBand decides
// whether they are replaced or cleared.
void CInitialScreenView::OnLButtonDown(UINT flags, POINT point) {
  if (!m_pRenderer) return;
  m_bMarking = false;
  if (m_bBandShown) {
    m_bBandShown = m_bDragging = false;
    // The old band is invalidated while its two points still hold; they are overwritten below.
    InvalidateFrame(Band());
  }
  // With no current screen there is nothing to mark, so neither the drag nor the mouse capture
  // begins.
  if (!CurrentScreen()) return;
  point = ClampToScreen(point);
  m_bandStart = m_bandEnd = point;
  m_bBandShown = m_bDragging = true;
  InvalidateFrame(Band());
  ::SetCapture(m_hWnd);
}

// Stretches the band. The area is invalidated both before and after the point moves, since a
// shrinking band would otherwise leave its old frame behind.
void CInitialScreenView::OnMouseMove(UINT flags, POINT point) {
  if (!m_pRenderer) return;
  if (!m_bDragging) return;
  // The button is already up, so its release did not reach this pane. The band ends at the last
  // point known.
  if (!(flags & MK_LBUTTON)) {
    EndBand(m_bandEnd);
    return;
  }
  InvalidateFrame(Band());
  m_bandEnd = ClampToScreen(point);
  InvalidateFrame(Band());
}

void CInitialScreenView::OnLButtonUp(UINT flags, POINT point) {
  if (!m_pRenderer) return;
  if (m_bDragging) EndBand(point);
}

// Ends a drag in one of two ways. A band of some size becomes a cell selection and opens its menu;
// anything smaller is taken as a click and chooses an item under the point. The point serves the
// click alone, as the band ends where the last mouse move left it.
void CInitialScreenView::EndBand(POINT point) {
  // Released only if this window still holds the capture, so that another window's capture is not
  // taken away.
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  InvalidateFrame(Band());
  m_bBandShown = m_bDragging = false;
  CGridmorphDoc* doc = GetDocument();
  if (!doc) return;
  const RECT band = Band();
  // The corners must lie at least two pixels apart on one axis. From x = 10 to 11 is still a
  // click, from 10 to 12 is a band.
  if (band.left < band.right - 1 || band.top < band.bottom - 1) {
    InvalidateSelection();
    // Each edge is moved in by half a cell, so a cell at the rim counts if about half of it is
    // covered. With cells 8 wide from x = 0, a band from 5 to 30 reads columns at 9 and 26 and
    // marks columns 1 to 3.
    const int halfWidth = m_pRenderer->GetCellWidth() / 2, halfHeight = m_pRenderer->GetCellHeight() / 2;
    CellSelection selection;
    selection.left = std::max(0, m_pRenderer->ColumnAtX(band.left + halfWidth));
    selection.top = std::max(0, m_pRenderer->RowAtY(band.top + halfHeight));
    selection.right = std::min(m_pRenderer->GetColumns() - 1, m_pRenderer->ColumnAtX(band.right - halfWidth));
    selection.bottom = std::min(m_pRenderer->GetRows() - 1, m_pRenderer->RowAtY(band.bottom - halfHeight));
    // A narrow band across a cell border can end with its edges crossed: from 5 to 10 gives left
    // column 1 and right column 0. It then marks the one cell in which it begins, here column 0.
    if (selection.right < selection.left)
      selection.left = selection.right = std::max(0, m_pRenderer->ColumnAtX(band.left));
    if (selection.bottom < selection.top)
      selection.top = selection.bottom = std::max(0, m_pRenderer->RowAtY(band.top));
    m_selection = selection;
    const RECT frame = FrameOf({selection.left, selection.top, selection.right, selection.bottom});
    // The band's points move to the edges of the marked cells, so Band() and the mark now describe
    // the same area.
    m_bandStart = {frame.left, frame.top};
    m_bandEnd = {frame.right, frame.bottom};
    InvalidateFrame(frame);
    if (doc->m_pSelectedTest || doc->m_pSelectedLayoutItem) {
      doc->ClearSelection();
      doc->UpdateAllViews(nullptr);
    }
    // One pixel right of the left edge and on the bottom pixel line, which is still inside the
    // marked cells. ContextMenuAt therefore picks their menu.
    ContextMenuAt({frame.left + 1, frame.bottom});
    return;
  }
  ClearCellSelection();
  // Layout items come first, then tests, then speech copies. An item that is already chosen fails
  // the second condition and lets the next kind have its turn: where a layout item lies over a
  // test, the first click takes the layout item and the second one the test. A click that finds
  // nothing new leaves the choice as it is.
  if (CReformatActionBase* item = FindModificationAt(point.x, point.y, false);
      item && item != doc->m_pSelectedLayoutItem) {
    SelectOnly(nullptr, item, nullptr);
  } else if (CVerifyScreenTestBase* test = FindVerificationAt(point.x, point.y, false);
             test && test != doc->m_pSelectedTest) {
    SelectOnly(test, nullptr, nullptr);
  } else if (CSupportActionBase* action = FindSpeechCopyAt(point.x, point.y, false);
             action && action != doc->m_pSelectedSupport) {
    SelectOnly(nullptr, nullptr, action);
  }
  doc->UpdateAllViews(nullptr);
}

// Makes one item the document's choice; callers pass null for the other two. It needs a document
// and does not tell the views, so the caller has to follow with UpdateAllViews or Commit.
void CInitialScreenView::SelectOnly(CVerifyScreenTestBase* test, CReformatActionBase* item,
                                    CSupportActionBase* action) {
  CGridmorphDoc* doc = GetDocument();
  doc->ClearSelection();
  doc->m_pSelectedTest = test;
  doc->m_pSelectedLayoutItem = item;
  doc->m_pSelectedSupport = action;
}

void CInitialScreenView::OnRButtonDown(UINT flags, POINT point) {
  if (!m_pRenderer) return;
  ContextMenuAt(point);
}

void CInitialScreenView::OnLButtonDblClk(UINT flags, POINT point) {
  if (!m_pRenderer) return;
  ContextMenuAt(point);
}

// Picks the menu by what lies under the point, in a fixed order: the marked cells, then the item
// already chosen, then a host field, then any other item. What is chosen thus keeps its menu even
// if a field lies beneath it. If nothing is found, the blank menu is shown.
void CInitialScreenView::ContextMenuAt(POINT point) {
  // A field remembered from an earlier menu must not serve a command of this one.
  m_pField = nullptr;
  CGridmorphDoc* doc = GetDocument();
  if (!doc || !m_pRenderer) return;
  int column, row;
  CellAt(point.x, point.y, &column, &row);
  const int columns = m_pRenderer->GetColumns();
  // Skips the update of the views when the very same item is chosen already and no closing is
  // selected beside it.
  auto selectIfNew = [&](CVerifyScreenTestBase* test, CReformatActionBase* item, CSupportActionBase* action) {
    if (test == doc->m_pSelectedTest && item == doc->m_pSelectedLayoutItem && action == doc->m_pSelectedSupport &&
        !doc->m_pSelectedClosing)
      return;
    SelectOnly(test, item, action);
    doc->UpdateAllViews(nullptr);
  };
  UINT menu = IDR_INITIAL_BLANK;
  if (!m_selection.Empty() &&
      RegionHolds({m_selection.left, m_selection.top, m_selection.right, m_selection.bottom}, column, row)) {
    menu = IDR_INITIAL_RECT;
  } else if (doc->m_pSelectedTest && Is_region_test(doc->m_pSelectedTest->GetType()) &&
             RegionHolds(doc->m_pSelectedTest->GetRegion(columns), column, row)) {
    menu = IDR_INITIAL_VERIFY;
  } else if (doc->m_pSelectedLayoutItem && Has_source_region(doc->m_pSelectedLayoutItem) &&
             RegionHolds(doc->m_pSelectedLayoutItem->GetSourceRegion(), column, row)) {
    menu = doc->m_pSelectedLayoutItem->GetType() == kActionFieldValue ? IDR_FIELD_VALUE_ACTION : IDR_MODIFIED_COPY_ACTION;
  } else if (doc->m_pSelectedSupport && doc->m_pSelectedSupport->GetType() == kSupportTtsCopy &&
             RegionHolds(Speech_copy_region(doc->m_pSelectedSupport), column, row)) {
    menu = IDR_SUPPORT_TTS_COPY;
  } else if ((m_pField = FindHostFieldAt(point.x, point.y)) != nullptr) {
    menu = IDR_INITIAL_FIELD;
  } else if (CVerifyScreenTestBase* test = FindVerificationAt(point.x, point.y, false)) {
    selectIfNew(test, nullptr, nullptr);
    menu = IDR_INITIAL_VERIFY;
  } else if (CReformatActionBase* item = FindModificationAt(point.x, point.y, false)) {
    selectIfNew(nullptr, item, nullptr);
    menu = IDR_MODIFIED_COPY_ACTION;
  } else if (CSupportActionBase* action = FindSpeechCopyAt(point.x, point.y, false)) {
    selectIfNew(nullptr, nullptr, action);
    menu = IDR_SUPPORT_TTS_COPY;
  }
  ShowContextMenu(menu, point.x, point.y);
}

bool CInitialScreenView::ShowContextMenu(UINT menuId, int x, int y) {
  // Kept even if the menu cannot be shown for want of a document.
  m_nLastMenu = menuId;
  if (!GetDocument()) return false;
  CScreenGroup* screen = CurrentScreen();
  const CapturedField* field = m_pField;
  // The field's commands come back to this pane, which remembers the field.
  return Show_view_context_menu(this, menuId, x, y, this, [&](HMENU popup) {
    // The popup is adjusted for the field menu alone. Both commands are greyed out when the screen
    // already has such an item for this field, so no second one is made from here.
    if (menuId != IDR_INITIAL_FIELD || !field) return;
    if (screen && Has_field_test(screen->m_pTests, *field))
      ::EnableMenuItem(popup, ID_VERIFY_FIELD, MF_BYCOMMAND | MF_GRAYED);
    // Byte 8 of the field's entry: 3 marks a field that takes no value.
    if (field->kind == 3 || (screen && Has_field_value_item(screen->m_pModifications, *field)))
      ::EnableMenuItem(popup, ID_ADD_FIELD_VALUE, MF_BYCOMMAND | MF_GRAYED);
  });
}

// ---- marking cells by keys

bool CInitialScreenView::StartMarking() {
  if (!m_pRenderer || !m_hWnd || !CurrentScreen()) return false;
  if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this);
  ::SetFocus(m_hWnd);
  m_bBandShown = m_bDragging = false;
  if (m_selection.Empty()) {
    // With nothing marked yet, the mode starts with the single cell in the top left corner.
    m_markAnchor = m_markCursor = {0, 0};
    MoveMark(0, 0, false);
  } else {
    // Cells already marked are taken over: the top left corner stays fixed and the bottom right
    // one moves with the keys.
    m_markAnchor = {m_selection.left, m_selection.top};
    m_markCursor = {m_selection.right, m_selection.bottom};
  }
  m_bMarking = true;
  TellMarking();
  return true;
}

// Moves the cursor's corner of the mark by the given number of cells. With stretch the anchor
// stays and the mark grows or shrinks between the two; without it, the mark becomes the one cell
// under the cursor.
void CInitialScreenView::MoveMark(int columns, int rows, bool stretch) {
  const int lastColumn = m_pRenderer->GetColumns() - 1, lastRow = m_pRenderer->GetRows() - 1;
  // Steps past the edge end at the edge, which OnMarkingKey relies on for the End key: at column 5
  // of 80 it asks for 85 and gets 79. The max keeps the upper bound from falling below 0, as
  // std::clamp requires.
  m_markCursor.x = std::clamp<int>(m_markCursor.x + columns, 0, std::max(lastColumn, 0));
  m_markCursor.y = std::clamp<int>(m_markCursor.y + rows, 0, std::max(lastRow, 0));
  if (!stretch) m_markAnchor = m_markCursor;
  InvalidateSelection();
  m_selection.left = std::min(m_markAnchor.x, m_markCursor.x);
  m_selection.right = std::max(m_markAnchor.x, m_markCursor.x);
  m_selection.top = std::min(m_markAnchor.y, m_markCursor.y);
  m_selection.bottom = std::max(m_markAnchor.y, m_markCursor.y);
  // The cursor's cell is kept in sight.
  const int originRow = m_pRenderer->GetOriginRow(), visibleRows = std::max<int>(m_pRenderer->GetVisibleRows(), 1);
  // Scrolls just far enough. With origin 5 and 10 visible rows, a cursor on row 15 needs 15 - 5 -
  // 10 + 1 = 1 row down, and one on row 3 needs 2 rows up.
  if (m_markCursor.y < originRow) m_pRenderer->ScrollRows(m_markCursor.y - originRow);
  else if (m_markCursor.y >= originRow + visibleRows) m_pRenderer->ScrollRows(m_markCursor.y - originRow - visibleRows + 1);
  const int originColumn = m_pRenderer->GetOriginColumn();
  const int visibleColumns = std::max<int>(m_pRenderer->GetVisibleColumns(), 1);
  if (m_markCursor.x < originColumn) m_pRenderer->ScrollColumns(m_markCursor.x - originColumn);
  else if (m_markCursor.x >= originColumn + visibleColumns)
    m_pRenderer->ScrollColumns(m_markCursor.x - originColumn - visibleColumns + 1);
  // Comes after the scrolling, because FrameOf depends on the origin and the mark may now lie
  // elsewhere in the window.
  InvalidateSelection();
  if (m_bMarking) TellMarking();
}

void CInitialScreenView::TellMarking() {
  CFrameWnd* frame = GetParentFrame();
  if (!frame || m_selection.Empty()) return;
  CString text;
  // People count from 1, the selection from 0 with inclusive ends: rows 4 to 6 are shown as row 5
  // with a height of 3.
  text.Format(u"Marked: row %d, column %d, %d x %d. Shift+arrows stretch, Return: what to make of them, Esc: unmark",
              m_selection.top + 1, m_selection.left + 1, m_selection.right - m_selection.left + 1,
              m_selection.bottom - m_selection.top + 1);
  frame->SetMessageText(text);
}

void CInitialScreenView::SelectionMenu() {
  if (m_selection.Empty()) return;
  const RECT frame = FrameOf({m_selection.left, m_selection.top, m_selection.right, m_selection.bottom});
  ContextMenuAt({frame.left + 1, frame.bottom});
  // Left without a choice: the marking goes on, and says so again.
  if (m_bMarking) TellMarking();
}

// Returns true for the keys it used up. False leaves the key to the usual handling, and the
// marking goes on.
bool CInitialScreenView::OnMarkingKey(UINT key, bool shift) {
  switch (key) {
    case VK_LEFT: MoveMark(-1, 0, shift); return true;
    case VK_RIGHT: MoveMark(1, 0, shift); return true;
    case VK_UP: MoveMark(0, -1, shift); return true;
    case VK_DOWN: MoveMark(0, 1, shift); return true;
    // Home steps back by the cursor's own column and so lands on column 0.
    case VK_HOME: MoveMark(-m_markCursor.x, 0, shift); return true;
    case VK_END: MoveMark(m_pRenderer->GetColumns(), 0, shift); return true;
    case VK_RETURN:
    case VK_SPACE:
    case VK_APPS: SelectionMenu(); return true;
    case VK_ESCAPE: ClearCellSelection(); return true;
    default: return false;
  }
}

// Sees the keys before accelerators and the frame do, which the marking needs for the arrows,
// Return and Escape. Messages for other windows go straight to the base class.
BOOL CInitialScreenView::PreTranslateMessage(MSG* message) {
  if (message->hwnd == m_hWnd && m_pRenderer && (message->message == WM_KEYDOWN || message->message == WM_KEYUP)) {
    const UINT key = static_cast<UINT>(message->wParam);
    // GetKeyState sets its highest bit while a key is down, which makes the value negative.
    const bool shift = ::GetKeyState(VK_SHIFT) < 0, control = ::GetKeyState(VK_CONTROL) < 0;
    const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
    // Shift with an arrow starts marking where the arrows alone step
    // through the screens; Shift+F10 and the menu key open the marked
    // cells' menu.
    if (!control && !m_bMarking && shift && arrow && message->message == WM_KEYDOWN) StartMarking();
    if (!control && ((shift && key == VK_F10) || key == VK_APPS) && !m_selection.Empty()) {
      if (message->message == WM_KEYDOWN) SelectionMenu();
      // The release of the key is swallowed too. For the menu key, the default handling answers
      // the release with WM_CONTEXTMENU, and the menu would open again.
      return TRUE;
    }
    // A Shift+arrow that has just started the marking is handled here in the same message. With
    // nothing marked before, Shift+Right therefore marks columns 0 and 1 at once.
    if (!control && m_bMarking) {
      if (message->message == WM_KEYUP) return key == VK_RETURN || key == VK_ESCAPE || arrow;
      if (OnMarkingKey(key, shift)) return TRUE;
    }
  }
  return CScrollView::PreTranslateMessage(message);
}

// ---- region commands

BOOL CInitialScreenView::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (OnRegionCommand(LOWORD(wParam))) return TRUE;
  return CScrollView::OnCommand(wParam, lParam);
}

// The common end of the commands that change the document. Callers change the lists and set the
// chosen item first, because the other views are updated and the undo state is pushed from what
// the document holds now. With full, the undo state covers more than the current screen.
void CInitialScreenView::Commit(bool full) {
  CGridmorphDoc* doc = GetDocument();
  doc->SetModifiedFlag(TRUE);
  // This is what makes OnDraw load the screen again at the next paint.
  ++doc->m_nChangeCounter;
  doc->UpdateAllViews(this);
  doc->PushUndoState(full);
  // This pane is not among the views told of the change: it shows it at
  // its next paint.
  Invalidate(FALSE);
}

bool CInitialScreenView::OnRegionCommand(UINT id) {
  // Sorts the commands. Those for marked cells go on to the checks below, the two field commands
  // need m_pField and no marked cells, and anything else is handed back with false.
  switch (id) {
    case ID_COPY_REGION:
    case ID_VERIFY_TEXT_MATCHES:
    case ID_UNSELECT_AREA:
    case ID_VERIFY_CURSOR:
    case ID_TTS_COPY:
    case ID_VERIFY_TEXT_DIFFERENT:
    case ID_VERIFY_NO_CHANGE:
      break;
    case ID_VERIFY_FIELD:
      OnVerifyField();
      return true;
    case ID_ADD_FIELD_VALUE:
      OnAddFieldValue();
      return true;
    default:
      return false;
  }
  m_bBandShown = m_bDragging = false;
  // The methods called below rely on this test and use the document, the screen and the renderer
  // without asking again.
  if (m_selection.Empty() || !GetDocument() || !CurrentScreen() || !m_pRenderer) return true;
  switch (id) {
    case ID_COPY_REGION: OnCopyRegion(); break;
    case ID_UNSELECT_AREA: ClearCellSelection(); break;
    case ID_VERIFY_CURSOR: OnVerifyCursor(); break;
    case ID_TTS_COPY: OnTtsCopy(); break;
    default: OnRowTests(id); break;
  }
  return true;
}

namespace {

void Rebuild_tree_labels() {
  if (CMainFrame* frame = Designer_frame()) frame->RefreshTreePane();
}

}  // namespace

// Adds a copy of the marked cells to the screen's layout, asks for its attributes and, on request,
// adds the same text to the other screens of the collection. The item exists before the dialog
// opens, so a cancel has to take it out again.
void CInitialScreenView::OnCopyRegion() {
  CGridmorphDoc* doc = GetDocument();
  CScreenGroup* screen = CurrentScreen();
  // Layout_for reports here whether it had to make the layout. The flag travels to
  // Drop_made_layout, so that giving up does not remove a layout that was there before.
  bool made = false;
  CScreenModifications* layout = Layout_for(screen, *doc, &made);
  if (!layout) return;
  const CellSelection area = m_selection;
  const int height = area.bottom - area.top + 1, width = area.right - area.left + 1;
  // The copy goes to the first free rows that hold its whole height, starting at column 0.
  const int target = First_free_row(layout, height, 0);
  CReformatActionCopyRegion* item =
      Add_copy_region(layout, area.top, area.left, target, 0, height, width, kRestyleNone, 0, 0);
  if (!item) {
    Drop_made_layout(screen, made);
    return;
  }
  CCopyAttributes dialog(AfxGetMainWnd());
  dialog.m_dwMode = kRestyleNone;
  // The dialog starts from the attribute of the top left marked cell.
  dialog.m_dwAttribute = *m_pRenderer->GetAttributeCell(area.top, area.left);
  // The layout's background is stored one higher than the colour, as 0 stands for none. A stored 3
  // becomes 2 << 8 = 0x200 and replaces the background bits of the cell's attribute.
  if (layout->m_bBackground != 0) {
    dialog.m_dwMode = kRestyleAlways;
    dialog.m_dwAttribute = (dialog.m_dwAttribute & ~kAttrBackgroundMask) |
                           (static_cast<DisplayAttribute>(layout->m_bBackground - 1) << 8);
  }
  if (dialog.DoModal() != IDOK) {
    // Nothing of the command stays, not even a layout it made.
    gridmorph::Remove(&layout->m_items, static_cast<CReformatActionBase*>(item));
    Drop_made_layout(screen, made);
    doc->UpdateAllViews(nullptr);
    return;
  }
  item->SetStyle(dialog.m_dwMode, dialog.m_dwAttribute, dialog.m_nSizeMode);
  item->m_bCursorOnly = dialog.m_dwMode == kRestyleUnderCursor ? 1 : 0;
  const CapturedScreen* record = screen->m_pCaptured.get();
  bool others = false;
  if (dialog.m_bApplyToCollection && record) {
    // The collection's name is compared below, so screens of other collections and screens without
    // a capture are left out.
    const std::string collection = gridmorph::Split_screen_path(*record).collection;
    for (CScreenGroup* other = doc->m_pFirstScreen; other; other = other->m_pNext) {
      if (other == screen || !other->m_pCaptured || gridmorph::Split_screen_path(*other->m_pCaptured).collection != collection)
        continue;
      bool otherMade = false;
      CScreenModifications* otherLayout = Layout_for(other, *doc, &otherMade);
      if (!otherLayout) continue;
      // The copied rows become separate text items. First_free_row is asked anew for each one, so
      // a line added before is taken into account and the lines do not share a row.
      for (int row = area.top; row <= area.bottom; ++row) {
        // The same text a later move of the copy region looks for.
        const std::string text = gridmorph::Captured_row_text(*record, row, area.left, width);
        CReformatActionText* line = Add_text_item(otherLayout, First_free_row(otherLayout, 1, 0), 0, false,
                                                  text.c_str(), dialog.m_dwAttribute, dialog.m_nSizeMode);
        if (!line) continue;
        line->m_bTyped = 0;
        line->m_bCursorOnly = item->m_bCursorOnly;
        others = true;
      }
    }
  }
  // Chosen before Commit, so that the views it updates and the undo state it pushes already know
  // the new item.
  SelectOnly(nullptr, item, nullptr);
  if (made) Rebuild_tree_labels();
  // Other screens changed too: only a full snapshot keeps them on redo and
  // on undoing a later step.
  Commit(others);
  ClearCellSelection();
  Tell_if_cut(layout, item->GetRegion(), u"The copy region", u"Mark fewer cells, or widen the screen with Screen Size.");
}

// Serves the three text tests. It makes one test for each marked row, and the first one made
// becomes the chosen item.
void CInitialScreenView::OnRowTests(UINT id) {
  CGridmorphDoc* doc = GetDocument();
  CScreenGroup* screen = CurrentScreen();
  const CapturedScreen* record = screen->m_pCaptured.get();
  VerificationList* list = screen->Tests();
  if (!list) return;
  const CellSelection area = m_selection;
  const int width = area.right - area.left + 1;
  CVerifyScreenTestBase* first = nullptr;
  // Stands in for the image when the screen has no capture, so the calls below always have a
  // record to refer to.
  CapturedScreen blank;
  const CapturedScreen& image = record ? *record : blank;
  for (int row = area.top; row <= area.bottom; ++row) {
    CVerifyScreenTestBase* test = nullptr;
    if (id == ID_VERIFY_TEXT_MATCHES) test = Append_text_matches(list, row, area.left, width, image);
    else if (id == ID_VERIFY_TEXT_DIFFERENT) test = Append_text_different(list, row, area.left, width, image);
    else test = Append_text_no_change(list, row, area.left, width);
    if (!first) first = test;
  }
  if (!first) return;
  // The text can be edited if a single row is marked; with several rows the tests keep the text
  // they were made with.
  if (id == ID_VERIFY_TEXT_DIFFERENT && area.top == area.bottom) {
    auto* different = static_cast<CVerifyScreenTestTextDifferent*>(first);
    CVerifyTextDifferent dialog(AfxGetMainWnd());
    // The dialog counts rows and columns from 1.
    dialog.m_nRow = area.top + 1;
    dialog.m_nColumn = area.left + 1;
    dialog.m_text = different->GetText();
    if (dialog.DoModal() != IDOK) {
      // The test was added before the dialog opened and is taken out again. Commit has not run
      // yet, so no undo state holds it.
      gridmorph::Remove(list, first);
      doc->UpdateAllViews(nullptr);
      return;
    }
    std::u16string text = dialog.m_text.GetString();
    while (!text.empty() && text.back() == u' ') text.pop_back();
    different->SetText(text.c_str());
  }
  SelectOnly(first, nullptr, nullptr);
  Commit();
  ClearCellSelection();
}

// One test covers the whole marked block, unlike the text tests, which go row by row.
void CInitialScreenView::OnVerifyCursor() {
  VerificationList* list = CurrentScreen()->Tests();
  CVerifyScreenTestCursor* test =
      list ? Append_cursor_test(list, m_selection.top, m_selection.left, m_selection.bottom, m_selection.right)
           : nullptr;
  if (!test) return;
  SelectOnly(test, nullptr, nullptr);
  Commit();
  ClearCellSelection();
}

// The field comes from the last context menu and not from the marked cells, so those are not
// cleared by hand here.
void CInitialScreenView::OnVerifyField() {
  CScreenGroup* screen = CurrentScreen();
  if (!m_pField || !screen || !GetDocument()) return;
  VerificationList* list = screen->Tests();
  CVerifyScreenTestField* test = list ? Append_field_test(list, m_pField) : nullptr;
  // Used once: a repeated command without a new menu finds no field and does nothing.
  m_pField = nullptr;
  if (!test) return;
  SelectOnly(test, nullptr, nullptr);
  Commit();
}

// The dialog is shown once, before anything is added, so a cancel has nothing to undo. Its
// settings then go into one action for each marked row, because an action covers a single row.
void CInitialScreenView::OnTtsCopy() {
  CScreenGroup* screen = CurrentScreen();
  SupportActionList* list = screen->SupportActions();
  if (!list) return;
  CTextToSpeechCopy dialog(AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return;
  // The strings are cut to the byte limit before the loop, so the rows share the same text.
  const std::string settings = Ansi_cut(dialog.m_settings, kSettingsBytes);
  const std::string temporary = Ansi_cut(dialog.m_temporarySettings, kSettingsBytes);
  CSupportActionBase* first = nullptr;
  for (int row = m_selection.top; row <= m_selection.bottom; ++row) {
    CSupportActionBase* action = Append_tts_copy_action(list, row, m_selection.left,
                                                        m_selection.right - m_selection.left + 1, settings.c_str(),
                                                        temporary.c_str());
    if (!first) first = action;
  }
  if (!first) return;
  SelectOnly(nullptr, nullptr, first);
  Commit();
  ClearCellSelection();
}

// Adds an item that shows the value of the field the context menu was opened on. The layout may be
// made just for this, and is dropped again if the user cancels or the item cannot be added.
void CInitialScreenView::OnAddFieldValue() {
  CGridmorphDoc* doc = GetDocument();
  CScreenGroup* screen = CurrentScreen();
  if (!m_pField || !screen || !doc) return;
  // Copied by value: the item is built from this copy after the dialog has closed and m_pField has
  // been cleared.
  const CapturedField field = *m_pField;
  bool made = false;
  CScreenModifications* layout = Layout_for(screen, *doc, &made);
  if (!layout) return;
  CFieldValue dialog(AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) {
    Drop_made_layout(screen, made);
    return;
  }
  m_pField = nullptr;
  const std::string value = Utf8_cut(dialog.m_value, kFieldValueBytes);
  CReformatActionFieldValue* item = Add_field_value_item(layout, field.row, field.column, field.length, value.c_str());
  if (!item) {
    Drop_made_layout(screen, made);
    return;
  }
  SelectOnly(nullptr, item, nullptr);
  if (made) Rebuild_tree_labels();
  Commit();
}

// ---- timer, size, scrolling and the wheel

void CInitialScreenView::OnTimer(UINT_PTR id) {
  if (!m_pRenderer || id != kBlinkTimer) return;
  m_pRenderer->OnBlinkTimer();
  DrawOverlays(nullptr);
}

// The timer is stopped while the window handle is still valid, before the base class handles the
// message.
void CInitialScreenView::OnDestroy() {
  if (m_bTimer && m_hWnd) ::KillTimer(m_hWnd, kBlinkTimer);
  m_bTimer = false;
  CScrollView::OnDestroy();
}

void CInitialScreenView::OnSize(UINT type, int cx, int cy) {
  if (!m_pRenderer) return;
  m_pRenderer->SetFontSize(m_pRenderer->GetFontSize());
  Invalidate(TRUE);
}

// Turns a scroll bar code into a distance from the present origin. The horizontal codes have the
// same values as the vertical ones, SB_LINELEFT being SB_LINEUP, so one switch serves both bars.
void CInitialScreenView::ScrollBy(bool vertical, int code, int thumb) {
  const int cells = vertical ? m_pRenderer->GetRows() : m_pRenderer->GetColumns();
  const int visible = vertical ? m_pRenderer->GetVisibleRows() : m_pRenderer->GetVisibleColumns();
  const int origin = vertical ? m_pRenderer->GetOriginRow() : m_pRenderer->GetOriginColumn();
  int delta = 0;
  switch (code) {
    case SB_LINEUP: delta = -1; break;
    case SB_LINEDOWN: delta = 1; break;
    // A page keeps one line of the old view in sight: with 20 visible rows it moves by 19.
    case SB_PAGEUP: delta = 1 - visible; break;
    case SB_PAGEDOWN: delta = visible - 1; break;
    case SB_THUMBPOSITION:
    // The thumb gives an absolute position: 12 with origin 5 is a move of 7.
    case SB_THUMBTRACK: delta = thumb - origin; break;
    // The whole size of the screen is asked for, which is at least as far as any origin within it.
    case SB_TOP: delta = -cells; break;
    case SB_BOTTOM: delta = cells; break;
    default: return;
  }
  if (vertical) m_pRenderer->ScrollRows(delta);
  else m_pRenderer->ScrollColumns(delta);
}

// Hand_on_wheel gets the message first, and true means it is done with. A false result makes
// WindowProc pass the message on to the base class.
bool CInitialScreenView::OnWheel(WPARAM wParam, LPARAM lParam) {
  if (Hand_on_wheel(this, wParam, lParam)) return true;
  // Inside: rows, unless a button or a modifier key is held.
  if (LOWORD(wParam) != 0) return false;
  // One notch is 120 and moves one row. Turning the wheel forward gives a positive value and has
  // to scroll up, hence the minus; less than a notch divides to 0.
  m_pRenderer->ScrollRows(-static_cast<short>(HIWORD(wParam)) / 120);
  return true;
}

// Takes care of messages that the message map does not list. Until the first paint has created the
// renderer, they go to CScrollView unchanged.
LRESULT CInitialScreenView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pRenderer) {
    switch (message) {
      case WM_ERASEBKGND:
        // Says that the background is erased without doing so, since OnDraw paints the client area
        // and an erase before it would flicker.
        return TRUE;
      case WM_SIZE: {
        const LRESULT result = CView::WindowProc(message, wParam, lParam);
        // Called by hand, as the message map has no entry for WM_SIZE. The base class has had the
        // message by then.
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return result;
      }
      case WM_VSCROLL:
      case WM_HSCROLL: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        const bool vertical = message == WM_VSCROLL;
        ::GetScrollInfo(m_hWnd, vertical ? SB_VERT : SB_HORZ, &info);
        const int code = LOWORD(wParam);
        // The message carries 16 bits of the thumb's position. While it is dragged, the full value
        // from GetScrollInfo is used instead.
        ScrollBy(vertical, code, code == SB_THUMBTRACK ? info.nTrackPos : static_cast<short>(HIWORD(wParam)));
        return 0;
      }
      case WM_CONTEXTMENU:
        // From the keyboard: the marked cells' menu.
        if (lParam == -1 && !m_selection.Empty()) {
          SelectionMenu();
          return 0;
        }
        break;
      case WM_MOUSEWHEEL:
        if (OnWheel(wParam, lParam)) return 0;
        return CView::WindowProc(message, wParam, lParam);
      default:
        break;
    }
  }
  return CScrollView::WindowProc(message, wParam, lParam);
}
