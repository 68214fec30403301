/*
 * Ties windows to documents and draws the same content on the screen and on paper. A view joins
 * its document while it is created, and WM_PAINT and the print job both pass through OnPrepareDC
 * before any drawing. Commands try the view first and its document second. The scrolling view
 * keeps one position that the bars, the wheel and the viewport origin follow. Form, tree and rich
 * edit views take over windows of system classes, so they join their document after creation
 * instead of in OnCreate.
 */
#include "platform/mfc/view.h"

#include <algorithm>

#include "platform/mfc/app.h"
#include "platform/mfc/message.h"

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CFormView, CView)
IMPLEMENT_DYNAMIC(CTreeView, CView)
IMPLEMENT_DYNAMIC(CRichEditView, CView)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_PAINT()
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CView::~CView() {
  // The document is left at deletion, not at WM_DESTROY, so m_pDocument can still be used during
  // the window's last messages.
  if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCTW& cs) {
  // CWnd::CreateEx has already turned a null class into QX_FRAMEWORK_WND_CLASS, so both tests mean
  // that the caller named none. A class the caller did name is kept.
  if (cs.lpszClass == nullptr || CString(cs.lpszClass) == QX_FRAMEWORK_WND_CLASS) cs.lpszClass = QX_FRAMEWORK_VIEW_CLASS;
  return TRUE;
}

BOOL CView::CreateEx(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect,
                     CWnd* parent, UINT id, void* param) {
  if (!CWnd::CreateEx(exStyle, className, title, style, rect, parent, id, param)) return FALSE;
  // A control's view was subclassed after its WM_CREATE.
  auto* context = static_cast<CCreateContext*>(param);
  // The null test keeps a view that joined in OnCreate, during the call above, from being added a
  // second time.
  if (m_pDocument == nullptr && context != nullptr && context->m_pCurrentDoc != nullptr)
    context->m_pCurrentDoc->AddView(this);
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCTW cs) {
  // The cast is unchecked: whoever creates a view must pass a CCreateContext or null as the
  // creation parameter.
  auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
  if (context != nullptr && context->m_pCurrentDoc != nullptr) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  CFrameWnd* frame = GetParentFrame();
  // The frame must drop its pointer now, because PostNcDestroy deletes the view when the window's
  // last message has passed.
  if (frame != nullptr && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
}

void CView::OnPaint() {
  CPaintDC dc(this);
  // The origin has to be set before OnDraw, which draws in document coordinates and does not know
  // the scroll position.
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

// `info` is null for the screen. RunPrintJob sets m_bContinuePrinting before each page, so with an
// unknown count (0xFFFF) page 1 leaves it TRUE and page 2 turns it FALSE, which ends the job.
void CView::OnPrepareDC(CDC*, CPrintInfo* info) {
  // A job that does not know its page count prints one page.
  if (info != nullptr && info->GetMaxPage() == 0xFFFF) info->m_bContinuePrinting = info->m_nCurPage == 1;
}

void CView::OnActivateView(BOOL activate, CView* activated, CView*) {
  if (activate && activated == this && m_hWnd != nullptr && ::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
}

BOOL CView::OnCmdMsg(UINT id, int code, CCmdUI* update) {
  if (CWnd::OnCmdMsg(id, code, update)) return TRUE;
  // Reached only when the view's own map has no handler, so a view's handler hides the document's
  // for the same command.
  return m_pDocument != nullptr && m_pDocument->OnCmdMsg(id, code, update);
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITIALUPDATE:
      OnInitialUpdate();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_SETFOCUS: {
      // The pane a person clicks (or reaches) becomes the active view.
      CFrameWnd* frame = GetParentFrame();
      // The test for the active view ends the circle between activation and focus: SetFocus sends
      // WM_SETFOCUS back here, and by then this view is the active one.
      if (frame != nullptr && frame->GetActiveView() != this) frame->SetActiveView(this, message != WM_SETFOCUS);
      if (message != WM_SETFOCUS && ::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
      // The message goes on to the map and the default procedure, so a control still acts on the
      // click that activated it.
      break;
    }
    // m_pfnSuper is set only by subclassing, so it tells a system control from a framework window.
    // Without this case the map's paint entry would catch the control's WM_PAINT and OnDraw would
    // replace its picture.
    case WM_PAINT:
      // A control's own view (a tree) paints itself.
      if (m_pfnSuper != nullptr) return DefWindowProc(message, wParam, lParam);
      break;
    default:
      break;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// ---- printing

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
  if (info == nullptr) return FALSE;
  // These two ways show no dialog, so the printer DC is made here. On either path TRUE means that
  // hDC is not null.
  if (info->m_bPreview || info->m_bDirect) {
    if (!qx::mfc::PrinterInstalledOrTold()) return FALSE;
    info->m_pPD->m_pd.hDC = info->m_pPD->CreatePrinterDC();
    return info->m_pPD->m_pd.hDC != nullptr;
  }
  return info->m_pPD->DoModal() == IDOK && info->m_pPD->m_pd.hDC != nullptr;
}

void CView::OnFilePrint() { RunPrintJob(false, qx::mfc::CurrentCommandId() == ID_FILE_PRINT_DIRECT); }

void CView::OnFilePrintPreview() { RunPrintJob(true, false); }

void CView::RunPrintJob(bool preview, bool direct) {
  CPrintInfo info;
  info.m_bPreview = preview;
  info.m_bDirect = direct;
  if (!OnPreparePrinting(&info)) return;
  HDC printer = info.m_pPD->m_pd.hDC;
  // Checked again because an override of OnPreparePrinting may answer TRUE without having made a
  // DC.
  if (printer == nullptr) return;
  CString name = m_pDocument != nullptr ? m_pDocument->GetTitle() : CString();
  CDC dc;
  // The wrapper holds the printer's handle only during the job; both ways out below detach it.
  dc.Attach(printer);
  // A job that does not start returns before OnBeginPrinting, so OnEndPrinting is not called for
  // it either.
  if (qx::mfc::StartDoc(printer, name, preview) <= 0) {
    dc.Detach();
    CString text;
    text.FormatMessage(CString(qx::mfc::FrameworkText(qx::mfc::kTextPrintFailed)), name.GetString());
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return;
  }
  OnBeginPrinting(&dc, &info);
  // Read after OnBeginPrinting, where an override can set the page count. With pages up to 5 asked
  // for and 3 in the document, the loop stops after 3.
  const UINT last = std::min(info.GetToPage(), info.GetMaxPage());
  for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= last; ++info.m_nCurPage) {
    info.m_bContinuePrinting = TRUE;
    OnPrepareDC(&dc, &info);
    // Leaving before StartPage keeps an empty page from coming out.
    if (!info.m_bContinuePrinting) break;
    qx::mfc::StartPage(printer);
    const SIZE size = qx::mfc::PrinterPageSize();
    // Set afresh for each page, since OnPrint may shrink it for margins or headers.
    info.m_rectDraw = RECT{0, 0, size.cx, size.cy};
    // Fonts, colours and origins that OnPrint selects are undone after the page, so each page
    // starts from the same state.
    const int saved = dc.SaveDC();
    OnPrint(&dc, &info);
    dc.RestoreDC(saved);
    qx::mfc::EndPage(printer);
  }
  OnEndPrinting(&dc, &info);
  qx::mfc::EndDoc(printer);
  dc.Detach();
}

// ---- scrolling

void CScrollView::SetScrollSizes(int mapMode, SIZE total, SIZE page, SIZE line) {
  mapMode_ = mapMode;
  total_ = SIZE{std::max<LONG>(0, total.cx), std::max<LONG>(0, total.cy)};
  page_ = SIZE{page.cx > 0 ? page.cx : total_.cx / 10, page.cy > 0 ? page.cy : total_.cy / 10};
  // A total of 2000 by 50 with no steps given makes page steps of 200 and 5 and line steps of 20
  // and 1: 50 / 100 is 0 and is raised to 1 so that a line still moves.
  line_ = SIZE{line.cx > 0 ? line.cx : std::max<LONG>(1, total_.cx / 100),
               line.cy > 0 ? line.cy : std::max<LONG>(1, total_.cy / 100)};
  if (m_hWnd != nullptr) {
    UpdateBars();
    Invalidate(TRUE);
  }
}

void CScrollView::UpdateBars() {
  RECT area{};
  GetClientRect(&area);
  // The position stays where the whole of the view can still be filled.
  position_.x = std::clamp<LONG>(position_.x, 0, std::max<LONG>(0, total_.cx - area.right));
  // With a total of 1000 and a client height of 300 the last position is 700, so 750 is pulled
  // back to 700. A total smaller than the client area leaves only 0.
  position_.y = std::clamp<LONG>(position_.y, 0, std::max<LONG>(0, total_.cy - area.bottom));
  const SIZE room{area.right, area.bottom};
  const int bars[2] = {SB_HORZ, SB_VERT};
  for (int bar : bars) {
    const bool horizontal = bar == SB_HORZ;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    info.nMin = 0;
    // The range includes its end, so 1000 pixels are 0 to 999. With a page of 300 the bar's own
    // last position is 999 - 300 + 1 = 700, the same limit as the clamp above.
    info.nMax = (horizontal ? total_.cx : total_.cy) - 1;
    info.nPage = static_cast<UINT>(std::max<LONG>(0, horizontal ? room.cx : room.cy));
    info.nPos = horizontal ? position_.x : position_.y;
    ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
  }
}

void CScrollView::ScrollToPosition(POINT position) {
  RECT area{};
  GetClientRect(&area);
  position.x = std::clamp<LONG>(position.x, 0, std::max<LONG>(0, total_.cx - area.right));
  position.y = std::clamp<LONG>(position.y, 0, std::max<LONG>(0, total_.cy - area.bottom));
  // Scrolling on at either end lands on the same position and causes no redraw.
  if (position.x == position_.x && position.y == position_.y) return;
  position_ = position;
  UpdateBars();
  Invalidate(TRUE);
}

// Targets may lie outside the document, as SB_BOTTOM's does; ScrollToPosition clamps them. Codes
// without a case, such as SB_ENDSCROLL, move nothing.
void CScrollView::ScrollBy(int bar, int code, int thumb) {
  const bool horizontal = bar == SB_HORZ;
  const LONG now = horizontal ? position_.x : position_.y;
  const LONG page = horizontal ? page_.cx : page_.cy;
  const LONG line = horizontal ? line_.cx : line_.cy;
  LONG next = now;
  switch (code) {
    case SB_LINEUP: next = now - line; break;
    case SB_LINEDOWN: next = now + line; break;
    case SB_PAGEUP: next = now - page; break;
    case SB_PAGEDOWN: next = now + page; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = horizontal ? total_.cx : total_.cy; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = thumb; break;
    default: return;
  }
  ScrollToPosition(horizontal ? POINT{next, position_.y} : POINT{position_.x, next});
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  CView::OnPrepareDC(dc, info);
  // Printed pages start at the document's top; the screen at the position.
  if (info == nullptr && dc != nullptr) ::SetViewportOrgEx(dc->GetSafeHdc(), -position_.x, -position_.y, nullptr);
}

LRESULT CScrollView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL: {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_TRACKPOS;
      const int bar = message == WM_VSCROLL ? SB_VERT : SB_HORZ;
      ::GetScrollInfo(m_hWnd, bar, &info);
      // The message carries only 16 bits of the thumb's position, so the 32-bit track position is
      // preferred: 40000 would not fit. The other scroll codes ignore this value.
      ScrollBy(bar, LOWORD(wParam), info.nTrackPos != 0 ? info.nTrackPos : static_cast<short>(HIWORD(wParam)));
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Only the sign of the wheel's delta counts: each message moves one line step, up when it is
      // positive.
      ScrollBy(SB_VERT, static_cast<short>(HIWORD(wParam)) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      return 0;
    case WM_SIZE:
      UpdateBars();
      break;
    default:
      break;
  }
  return CView::WindowProc(message, wParam, lParam);
}

// ---- forms

namespace {

// WM_INITDIALOG arrives before the view has subclassed the window, so the view does not see it;
// OnInitialUpdate fills the fields instead.
INT_PTR CALLBACK FormDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

}  // namespace

BOOL CFormView::CreateEx(DWORD, const WCHAR*, const WCHAR*, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                         void* param) {
  if (m_hWnd != nullptr || parent == nullptr) return FALSE;
  // m_nIDHelp serves as the template's number too, so changing it before creation changes which
  // form is made.
  HWND window = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDHelp), parent->m_hWnd,
                                     &FormDialogProc, 0);
  if (window == nullptr) return FALSE;
  // A form lives in a pane: its template must make a child.
  if ((::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0 || !SubclassWindow(window)) {
    ::DestroyWindow(window);
    // The window was not tied to this object, so destroying it does not reach PostNcDestroy and
    // the object still exists for the caller.
    return FALSE;
  }
  ::SetWindowLongW(window, GWL_ID, static_cast<LONG>(id));
  MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
  if ((style & WS_VISIBLE) != 0) ShowWindow(SW_SHOWNOACTIVATE);
  auto* context = static_cast<CCreateContext*>(param);
  // Joined here because CView::CreateEx is not called and the dialog's WM_CREATE came before the
  // subclassing.
  if (context != nullptr && context->m_pCurrentDoc != nullptr) context->m_pCurrentDoc->AddView(this);
  return TRUE;
}

void CFormView::OnInitialUpdate() {
  // The controls get the members' values before OnUpdate runs, so an override of OnUpdate finds
  // them filled.
  UpdateData(FALSE);
  CView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* message) {
  // The form's keys (Tab, arrows, mnemonics) work as in a dialog, except
  // what the frame's accelerators take.
  if (message->message < WM_KEYFIRST || message->message > WM_KEYLAST) return FALSE;
  CFrameWnd* frame = GetParentFrame();
  if (frame != nullptr && frame->PreTranslateMessage(message)) return TRUE;
  // TRUE means the dialog manager has already dispatched the key, so the caller must not dispatch
  // it again.
  return ::IsDialogMessageW(m_hWnd, message);
}

// ---- trees

CTreeView::~CTreeView() { control_.m_hWnd = nullptr; }

BOOL CTreeView::PreCreateWindow(CREATESTRUCTW& cs) {
  InitCommonControls();
  // A class that is not the framework's makes CWnd::CreateEx subclass the finished window, which
  // sets m_pfnSuper.
  cs.lpszClass = WC_TREEVIEWW;
  cs.style |= WS_TABSTOP;
  return TRUE;
}

CTreeCtrl& CTreeView::GetTreeCtrl() const {
  // The handle is lent without Attach, because the map allows one object for each window and that
  // is the view. It is refreshed on each call, and the destructor clears it before control_ is
  // destroyed.
  control_.m_hWnd = m_hWnd;
  return control_;
}

// ---- rich edit

CRichEditView::~CRichEditView() { control_.m_hWnd = nullptr; }

BOOL CRichEditView::PreCreateWindow(CREATESTRUCTW& cs) {
  // The library registers the window class, so without it creation is refused before a window
  // exists.
  if (!AfxInitRichEdit2()) return FALSE;
  cs.lpszClass = RICHEDIT_CLASSW;
  cs.style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;
  return TRUE;
}

CRichEditCtrl& CRichEditView::GetRichEditCtrl() const {
  control_.m_hWnd = m_hWnd;
  return control_;
}

void CRichEditView::OnPrint(CDC* dc, CPrintInfo* info) {
  // The page inside the margins, twips turned into the printer's dots.
  auto dots = [](LONG twips) {
    // An inch has 1440 twips. At 600 dots per inch, a margin of 1800 twips would be 1800 * 600 /
    // 1440 = 750 dots. The product is made in 64 bits so that it cannot overflow.
    return static_cast<LONG>(static_cast<long long>(twips) * qx::mfc::kPrinterDotsPerInch / 1440);
  };
  RECT area = info->m_rectDraw;
  area.left += dots(m_rectMargin.left);
  area.top += dots(m_rectMargin.top);
  area.right -= dots(m_rectMargin.right);
  area.bottom -= dots(m_rectMargin.bottom);
  // Margins that meet or cross leave no room, and the page stays empty.
  if (area.right <= area.left || area.bottom <= area.top) return;
  CString text = QxWindowText(m_hWnd);
  // Pairs go first; replacing single returns first would turn each pair into two line breaks.
  text.Replace(u"\r\n", u"\n");
  text.Replace(u'\r', u'\n');
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(text, &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
}
