/*
 * Runs a frame window: its tool and status bars, its panes of views, its menus, title and closing.
 * Creation goes from LoadFrame through Create to OnCreate, which makes the view and lays out the
 * bars; InitialUpdateFrame then picks the active view and shows the window. Commands and state
 * queries pass through OnCmdMsg from the active view to the frame to the application, and the
 * small CCmdUI classes carry the answers back to a menu item, button or status pane. The frame may
 * delete itself when its window goes, so code that can destroy the window must not use the object
 * afterwards.
 */
#include "platform/mfc/frame.h"

#include "platform/gdi/gdi_draw.h"

#include <algorithm>

#include "platform/mfc/app.h"
#include "platform/mfc/help.h"
#include "platform/mfc/message.h"
#include "platform/mfc/splitter.h"
#include "platform/mfc/view.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_INITMENUPOPUP()
  ON_WM_MENUSELECT()
  ON_WM_DROPFILES()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateMessage)
  ON_COMMAND(ID_VIEW_TOOLBAR, OnViewToolBar)
  ON_COMMAND(ID_VIEW_STATUS_BAR, OnViewStatusBar)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateViewToolBar)
  ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateViewStatusBar)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
  ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
  ON_COMMAND(ID_NEXT_PANE, OnNextPane)
  ON_COMMAND(ID_PREV_PANE, OnPrevPane)
END_MESSAGE_MAP()

namespace {

// A menu item's state, set by position.
class MenuCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    CCmdUI::Enable(on);
    ::EnableMenuItem(m_pMenu->GetSafeHmenu(), m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  }
  void SetCheck(int check) override {
    CCmdUI::SetCheck(check);
    ::CheckMenuItem(m_pMenu->GetSafeHmenu(), m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
  }
  void SetText(const WCHAR* text) override {
    // ModifyMenuW replaces the item's state along with its text, so the grayed and checked bits
    // are read first and passed back in. Without that, a handler that sets the text after Enable
    // or SetCheck would undo them.
    const UINT state = ::GetMenuState(m_pMenu->GetSafeHmenu(), m_nIndex, MF_BYPOSITION);
    ::ModifyMenuW(m_pMenu->GetSafeHmenu(), m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)),
                  m_nID, text);
  }
};

class ToolCmdUI : public CCmdUI {
 public:
  explicit ToolCmdUI(CToolBarCtrl& bar) : bar_(bar) {}
  void Enable(BOOL on) override {
    CCmdUI::Enable(on);
    // The button is touched just when its state differs, because updates repeat at idle time and
    // needless changes would redraw it. Both sides are reduced to true or false first, since a
    // BOOL may be any nonzero value.
    if ((bar_.IsButtonEnabled(static_cast<int>(m_nID)) != 0) != (on != 0)) bar_.EnableButton(static_cast<int>(m_nID), on);
  }
  void SetCheck(int check) override {
    CCmdUI::SetCheck(check);
    if ((bar_.IsButtonChecked(static_cast<int>(m_nID)) != 0) != (check != 0))
      bar_.CheckButton(static_cast<int>(m_nID), check != 0);
  }

 private:
  CToolBarCtrl& bar_;
};

class StatusCmdUI : public CCmdUI {
 public:
  explicit StatusCmdUI(CStatusBar& bar) : bar_(bar) {}
  void Enable(BOOL on) override {
    CCmdUI::Enable(on);
    // A disabled pane shows nothing; an enabled indicator shows its word.
    if (!on) {
      bar_.SetPaneText(static_cast<int>(m_nIndex), u"");
    } else if (indicatorText_ != nullptr) {
      bar_.SetPaneText(static_cast<int>(m_nIndex), indicatorText_);
    }
  }
  void SetText(const WCHAR* text) override { bar_.SetPaneText(static_cast<int>(m_nIndex), text); }
  // Borrowed, not copied: the string behind it must outlive the DoUpdate call that may reach
  // Enable. While it is null, enabling a pane leaves its text alone.
  const WCHAR* indicatorText_ = nullptr;

 private:
  CStatusBar& bar_;
};

// The framework's word for a key indicator; empty for other ids.
CString IndicatorWord(UINT id) {
  switch (id) {
    case ID_INDICATOR_CAPS:
      return CString(qx::mfc::FrameworkText(qx::mfc::kTextIndicatorCaps));
    case ID_INDICATOR_NUM:
      return CString(qx::mfc::FrameworkText(qx::mfc::kTextIndicatorNum));
    case ID_INDICATOR_SCRL:
      return CString(qx::mfc::FrameworkText(qx::mfc::kTextIndicatorScroll));
    default:
      return {};
  }
}

// The string `id` of the resource handle, else the framework's own.
CString ProgramText(UINT id) {
  CString text;
  // An empty string counts as missing, so the framework's text stands in for both.
  if (!text.LoadString(id) || text.IsEmpty()) text = CString(qx::mfc::FrameworkText(id));
  return text;
}

// Walks nested splitters depth first, row by row and left to right within a row. That order
// decides which view counts as the first and where the next-pane command goes. A pane that is
// neither a view nor a splitter adds nothing.
void CollectViews(CWnd* pane, std::vector<CView*>& views) {
  if (pane == nullptr) return;
  if (auto* view = dynamic_cast<CView*>(pane)) {
    views.push_back(view);
    return;
  }
  if (auto* splitter = dynamic_cast<CSplitterWnd*>(pane)) {
    for (int row = 0; row < splitter->GetRowCount(); ++row)
      for (int column = 0; column < splitter->GetColumnCount(); ++column)
        CollectViews(splitter->GetPane(row, column), views);
  }
}

}  // namespace

// ---- bars

int CControlBar::CalcHeight() const {
  // A bar without a window, or a hidden one, takes no room in the layout.
  if (m_hWnd == nullptr || !IsWindowVisible()) return 0;
  RECT area{};
  GetWindowRect(&area);
  return area.bottom - area.top;
}

// Splits one style argument in two. The child and visible bits go to the window, with WS_CHILD
// added if absent; the rest stays in m_dwStyle, where CreateEx looks for CBRS_TOOLTIPS.
DWORD CControlBar::WindowStyle(DWORD style) {
  m_dwStyle = style & ~(WS_CHILD | WS_VISIBLE);
  return (style & (WS_CHILD | WS_VISIBLE)) | WS_CHILD;
}

// control_ merely borrows the bar's own handle, so it is emptied before the member is destroyed
// and does not act as a second owner of the window.
CToolBar::~CToolBar() { control_.m_hWnd = nullptr; }

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, RECT{}, id); }

BOOL CToolBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, RECT, UINT id) {
  const DWORD window = WindowStyle(style);
  DWORD tips = (m_dwStyle & CBRS_TOOLTIPS) != 0 ? TBSTYLE_TOOLTIPS : 0;
  InitCommonControls();
  // The frame lays the bar out itself.
  if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEW, nullptr, window | controlStyle | tips | CCS_NOPARENTALIGN | CCS_NORESIZE,
                      RECT{0, 0, 100, 28}, parent, id))
    return FALSE;
  // The toolbar control needs the size of TBBUTTON before buttons are added, so this comes right
  // after creation.
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id) {
  if (!GetToolBarCtrl().LoadToolBar(AfxGetResourceHandle(), id)) return FALSE;
  // Tall enough for its buttons.
  RECT button{};
  int height = 28;
  // The first button's height plus 4 is used when it exceeds 28: a button 30 high gives 34, one 22
  // high leaves 28.
  if (GetToolBarCtrl().GetButtonCount() > 0 && GetToolBarCtrl().GetItemRect(0, &button))
    height = std::max<int>(height, button.bottom - button.top + 4);
  RECT area{};
  GetWindowRect(&area);
  SetWindowPos(nullptr, 0, 0, area.right - area.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

CToolBarCtrl& CToolBar::GetToolBarCtrl() const {
  // Copied on each call, because the handle does not exist until the bar is created and a value
  // stored earlier would be stale.
  control_.m_hWnd = m_hWnd;
  return control_;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  CToolBarCtrl& bar = GetToolBarCtrl();
  ToolCmdUI state(bar);
  const int count = bar.GetButtonCount();
  for (int i = 0; i < count; ++i) {
    TBBUTTON button{};
    // Separators and buttons without a command have no handler to ask, so they are passed over
    // before the shared state object is filled in.
    if (!bar.GetButton(i, &button) || (button.fsStyle & TBSTYLE_SEP) != 0 || button.idCommand == 0) continue;
    state.m_nID = static_cast<UINT>(button.idCommand);
    state.m_nIndex = static_cast<UINT>(i);
    state.DoUpdate(target, disableIfNoHandler);
  }
}

CStatusBar::~CStatusBar() { control_.m_hWnd = nullptr; }

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  const DWORD window = WindowStyle(style);
  InitCommonControls();
  return CWnd::CreateEx(0, STATUSCLASSNAMEW, nullptr, window | CCS_NOPARENTALIGN | CCS_NORESIZE,
                        RECT{0, 0, 100, 22}, parent, id);
}

CStatusBarCtrl& CStatusBar::GetStatusBarCtrl() const {
  control_.m_hWnd = m_hWnd;
  return control_;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (count < 0 || (count > 0 && ids == nullptr) || count > 256) return FALSE;
  panes_.clear();
  CClientDC dc(this);
  for (int i = 0; i < count; ++i) {
    Pane pane{ids[i], 0, {}};
    // A separator keeps width 0 and an empty text. Other panes are measured with the text they
    // start with, plus 12 for margins, so a longer text set later does not widen the pane.
    if (ids[i] != ID_SEPARATOR) {
      pane.text = IndicatorWord(ids[i]);
      if (pane.text.IsEmpty()) pane.text = ProgramText(ids[i]);
      pane.width = dc.GetTextExtent(pane.text).cx + 12;
    }
    panes_.push_back(pane);
  }
  if (!panes_.empty() && panes_[0].id == ID_SEPARATOR) panes_[0].text = ProgramText(AFX_IDS_IDLEMESSAGE);
  if (!panes_.empty() && panes_[0].text.IsEmpty()) panes_[0].text = CString(qx::mfc::FrameworkText(qx::mfc::kTextReady));
  RECT area{};
  GetClientRect(&area);
  // The layout tells the control how many parts it has, so it must run before the loop below fills
  // them by index.
  OnLayout(area.right);
  for (int i = 0; i < GetCount(); ++i) GetStatusBarCtrl().SetText(panes_[static_cast<size_t>(i)].text, i, 0);
  return TRUE;
}

void CStatusBar::OnLayout(int width) {
  if (panes_.empty()) return;
  // The first separator pane takes what the others leave.
  int fixed = 0;
  for (size_t i = 1; i < panes_.size(); ++i) fixed += panes_[i].width;
  std::vector<int> edges;
  // The control wants right edges, not widths. At width 500 with panes of 0, 60 and 40, the fixed
  // part is 100 and the edges are 400, 460 and -1, where -1 means up to the border. In a window
  // narrower than the fixed panes the first one shrinks to 0.
  int right = std::max(0, width - fixed);
  edges.push_back(panes_.size() == 1 ? -1 : right);
  for (size_t i = 1; i < panes_.size(); ++i) {
    right += panes_[i].width;
    edges.push_back(i + 1 == panes_.size() ? -1 : right);
  }
  GetStatusBarCtrl().SetParts(static_cast<int>(edges.size()), edges.data());
}

BOOL CStatusBar::SetPaneText(int index, const WCHAR* text, BOOL update) {
  if (index < 0 || index >= GetCount()) return FALSE;
  Pane& pane = panes_[static_cast<size_t>(index)];
  CString wanted(text);
  // Both the stored text and the control's own must match before the call is skipped. This keeps
  // idle updates from redrawing the pane over and over.
  if (pane.text == wanted && GetStatusBarCtrl().GetText(index) == wanted) return TRUE;
  pane.text = wanted;
  return GetStatusBarCtrl().SetText(pane.text, index, 0);
}

CString CStatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return panes_[static_cast<size_t>(index)].text;
}

int CStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (panes_[static_cast<size_t>(i)].id == id) return i;
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? panes_[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  StatusCmdUI state(*this);
  for (int i = 0; i < GetCount(); ++i) {
    const UINT id = panes_[static_cast<size_t>(i)].id;
    if (id == ID_SEPARATOR) continue;
    const CString word = IndicatorWord(id).IsEmpty() ? ProgramText(id) : IndicatorWord(id);
    // The pointer aims into word, a local of this loop pass, so it is good for the DoUpdate below
    // and is replaced on the next pass.
    state.indicatorText_ = word;
    state.m_nID = id;
    state.m_nIndex = static_cast<UINT>(i);
    // Panes of the program's own keep their text without a handler.
    state.DoUpdate(target, FALSE);
  }
}

// ---- the frame

CFrameWnd::~CFrameWnd() {
  CWinApp* app = AfxGetApp();
  // The application keeps a plain pointer to its main window; clearing it here keeps later checks
  // of m_pMainWnd from reaching a deleted frame.
  if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  if (m_hAccelTable != nullptr) DestroyAcceleratorTable(m_hAccelTable);
}

CFrameWnd* CWnd::GetParentFrame() const {
  for (HWND window = ::GetParent(m_hWnd); window != nullptr; window = ::GetParent(window)) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(window))) return frame;
    // For a window that is not a child, GetParent returns its owner. Stopping here keeps a
    // pop-up's owner from being taken for the frame that contains it.
    if ((::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) break;
  }
  return nullptr;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  // A top-level frame puts the document's name before its own.
  if ((cs.style & WS_CHILD) == 0) cs.style |= FWS_PREFIXTITLE;
  return TRUE;
}

BOOL CFrameWnd::Create(const WCHAR* className, const WCHAR* title, DWORD style, const RECT& rect, CWnd* parent,
                       const WCHAR* menuName, DWORD exStyle, CCreateContext* context) {
  HMENU menu = nullptr;
  if (menuName != nullptr) menu = LoadMenuW(AfxGetResourceHandle(), menuName);
  m_strTitle = title;
  // OnCreate runs inside the CreateEx call below and takes its context from this member, so it
  // must be set first.
  creating_ = context;
  bool gone = false;
  // The window can be destroyed during its own creation, and PostNcDestroy may then delete this
  // object. The flag lives on the stack so that it can still be read afterwards, when members no
  // longer can.
  gone_ = &gone;
  const BOOL made = CWnd::CreateEx(exStyle, className, title, style, rect, parent, 0, context);
  if (gone) return FALSE;  // the window came and went, and took the object along
  // Must be cleared before returning, or a later PostNcDestroy would write to a local variable
  // that is gone.
  gone_ = nullptr;
  creating_ = nullptr;
  if (!made) {
    if (menu != nullptr) DestroyMenu(menu);
    // With m_bAutoDelete set, a failed Create also frees the object, so such a frame must come
    // from new and the caller must drop its pointer on FALSE.
    if (m_bAutoDelete) delete this;
    return FALSE;
  }
  if (menu != nullptr) ::SetMenu(m_hWnd, menu);
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDHelp = id;
  CString title;
  CString whole;
  if (whole.LoadString(id)) {
    // The first line of the string resource is the title. An absent or empty one falls back to the
    // application's name.
    const int end = whole.Find(u'\n');
    title = end < 0 ? whole : whole.Left(end);
  }
  if (title.IsEmpty() && AfxGetApp() != nullptr && AfxGetApp()->m_pszAppName != nullptr)
    title = AfxGetApp()->m_pszAppName;
  HACCEL accelerators = LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  const RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  // Loaded just to learn whether the menu exists, then freed. Create loads its own copy by name,
  // and a null name gives a frame without a menu.
  HMENU probe = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
  const bool hasMenu = probe != nullptr;
  if (probe != nullptr) DestroyMenu(probe);
  // The accelerators are ours from here; a failed creation frees them with
  // the object.
  m_hAccelTable = accelerators;
  // After a failure the object may already be deleted, so nothing below this return may run.
  if (!Create(nullptr, title, style, rect, parent, hasMenu ? MAKEINTRESOURCEW(id) : nullptr, 0, context))
    return FALSE;
  auto icon = static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, 0));
  if (icon != nullptr) SetIcon(icon, TRUE);
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCTW cs) {
  CCreateContext* context = creating_ != nullptr ? creating_ : static_cast<CCreateContext*>(cs->lpCreateParams);
  // Returning -1 from the create handler makes Windows give up the window, so a view that cannot
  // be made fails the whole frame.
  if (!OnCreateClient(cs, context)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  // No view class is a valid request for an empty frame, so it succeeds here, while CreateView
  // treats the same input as a failure.
  if (context == nullptr || context->m_pNewViewClass == nullptr) return TRUE;
  return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (context == nullptr || context->m_pNewViewClass == nullptr) return nullptr;
  CObject* made = context->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CWnd*>(made);
  if (view == nullptr) {
    delete made;
    return nullptr;
  }
  // The view deletes itself with its window; a view that was never made
  // is deleted here.
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, RECT{0, 0, 0, 0}, this, id, context)) {
    if (view->m_hWnd == nullptr) delete view;
    return nullptr;
  }
  return view;
}

// Takes the visible bars in child order, stacking them inwards from the top or bottom, and gives
// the first pane what is left. In a client area 600 high, a toolbar of 28 and a status bar of 22
// put the status bar at 578 and the pane at 28 with height 550.
void CFrameWnd::RecalcLayout(BOOL) {
  if (m_hWnd == nullptr) return;
  RECT area{};
  GetClientRect(&area);
  int top = area.top;
  int bottom = area.bottom;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    auto* bar = dynamic_cast<CControlBar*>(FromHandlePermanent(child));
    if (bar == nullptr || !bar->IsWindowVisible()) continue;
    const int height = bar->CalcHeight();
    if ((bar->GetBarStyle() & CBRS_ALIGN_BOTTOM) != 0) {
      bottom -= height;
      bar->SetWindowPos(nullptr, 0, bottom, area.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      bar->SetWindowPos(nullptr, 0, top, area.right, height, SWP_NOZORDER | SWP_NOACTIVATE);
      top += height;
    }
    bar->OnLayout(area.right);
  }
  if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
    ::SetWindowPos(pane, nullptr, 0, top, area.right, std::max(0, bottom - top), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* before = m_pViewActive;
  if (view == before) return;
  // Stored before the notifications, so a handler that asks the frame for its active view gets the
  // new one. The old view is told first, then the new one; either may be null.
  m_pViewActive = view;
  if (notify) {
    if (before != nullptr) before->OnActivateView(FALSE, view, before);
    if (view != nullptr) view->OnActivateView(TRUE, view, before);
  }
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* view = GetActiveView();
  return view != nullptr ? view->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  if (GetActiveView() == nullptr) {
    // The first pane's view, or the first view found.
    auto* view = dynamic_cast<CView*>(GetDescendantWindow(AFX_IDW_PANE_FIRST));
    if (view == nullptr) {
      std::vector<CView*> views = GetPaneViews();
      if (!views.empty()) view = views.front();
    }
    // Not announced yet: the view hears of its activation at the end, after WM_INITIALUPDATE has
    // reached it and the frame is shown.
    if (view != nullptr) SetActiveView(view, FALSE);
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0);
  OnUpdateFrameTitle(TRUE);
  if (makeVisible) {
    ActivateFrame();
    if (m_pViewActive != nullptr) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
  }
}

void CFrameWnd::ActivateFrame(int command) {
  if (command == -1) {
    CWinApp* app = AfxGetApp();
    // The start-up show command applies just to a main frame that is still hidden; a frame already
    // visible is not forced back to that state.
    command = IsWindowVisible() ? SW_SHOW : (app != nullptr && app->m_pMainWnd == this ? app->m_nCmdShow : SW_SHOW);
  }
  ShowWindow(command);
  ::BringWindowToTop(m_hWnd);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  if (m_hWnd == nullptr || (GetStyle() & FWS_ADDTOTITLE) == 0) return;
  CDocument* doc = GetActiveDocument();
  if (doc == nullptr) {
    std::vector<CView*> views = GetPaneViews();
    if (!views.empty()) doc = views.front()->GetDocument();
  }
  CString caption = m_strTitle;
  if (addToTitle && doc != nullptr && !doc->GetTitle().IsEmpty()) {
    // With a document Notes and a frame title Editor, the prefix style gives Notes - Editor,
    // otherwise Editor - Notes. A frame without FWS_ADDTOTITLE has already returned above and
    // keeps its caption.
    caption = (GetStyle() & FWS_PREFIXTITLE) != 0 ? doc->GetTitle() + u" - " + m_strTitle
                                                  : m_strTitle + u" - " + doc->GetTitle();
  }
  if (QxWindowText(m_hWnd) != caption) SetWindowText(caption);
}

std::vector<CView*> CFrameWnd::GetPaneViews() const {
  std::vector<CView*> views;
  CollectViews(GetDescendantWindow(AFX_IDW_PANE_FIRST), views);
  return views;
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
  // The cast gives null both for an id with no window and for a child that is not a control bar,
  // so callers need a single null check.
  return dynamic_cast<CControlBar*>(FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(id))));
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
  if (bar == nullptr || bar->m_hWnd == nullptr) return;
  // Shown without activation, so the keyboard focus stays where it is. The layout must follow, as
  // the bar's room is given or taken back there.
  bar->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
  RecalcLayout();
}

void CFrameWnd::ToggleBar(UINT id) {
  CControlBar* bar = GetControlBar(id);
  if (bar != nullptr) ShowControlBar(bar, !bar->IsWindowVisible());
}

void CFrameWnd::OnViewToolBar() { ToggleBar(AFX_IDW_TOOLBAR); }
void CFrameWnd::OnViewStatusBar() { ToggleBar(AFX_IDW_STATUS_BAR); }

void CFrameWnd::OnUpdateViewToolBar(CCmdUI* ui) {
  CControlBar* bar = GetControlBar(AFX_IDW_TOOLBAR);
  ui->Enable(bar != nullptr);
  ui->SetCheck(bar != nullptr && bar->IsWindowVisible());
}

void CFrameWnd::OnUpdateViewStatusBar(CCmdUI* ui) {
  CControlBar* bar = GetControlBar(AFX_IDW_STATUS_BAR);
  ui->Enable(bar != nullptr);
  ui->SetCheck(bar != nullptr && bar->IsWindowVisible());
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) {
  const int key = ui->m_nID == ID_INDICATOR_CAPS ? VK_CAPITAL : ui->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK : VK_SCROLL;
  // The low bit of GetKeyState is the toggle state, not whether the key is held down. Enabling
  // makes StatusCmdUI write the indicator's word, and disabling blanks the pane.
  ui->Enable((::GetKeyState(key) & 1) != 0);
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  if (m_hWnd == nullptr) return;
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    auto* bar = dynamic_cast<CControlBar*>(FromHandlePermanent(child));
    // Hidden bars are skipped, so their buttons and panes may be out of date until the first idle
    // update after they are shown.
    if (bar != nullptr && bar->IsWindowVisible()) bar->OnUpdateCmdUI(this, m_bAutoMenuEnable);
  }
}

LRESULT CFrameWnd::OnIdleUpdateMessage(WPARAM, LPARAM) {
  OnIdleUpdateCmdUI();
  return 0;
}

void CFrameWnd::GetMessageString(UINT id, CString& text) const {
  text = ProgramText(id);
  // Command strings hold a prompt and a tip split by a line feed. This keeps the part before it;
  // OnNotify takes the part after it for the tool tip.
  const int end = text.Find(u'\n');
  if (end >= 0) text.Truncate(end);
}

void CFrameWnd::SetMessageText(const WCHAR* text) {
  auto* bar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR));
  if (bar == nullptr) return;
  // SB_SIMPLEID writes to the text of simple mode, so the panes keep theirs and reappear when
  // simple mode is switched off.
  bar->GetStatusBarCtrl().SetText(text, SB_SIMPLEID, 0);
  bar->GetStatusBarCtrl().SetSimple(TRUE);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* update) {
  // The active view (and through it its document) first, then the frame,
  // then the application.
  CView* view = GetActiveView();
  if (view != nullptr && view->OnCmdMsg(id, code, update)) return TRUE;
  if (CWnd::OnCmdMsg(id, code, update)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, code, update);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* message) {
  // The range check limits the accelerator lookup to keyboard messages. TRUE means the key became
  // a command and must not be dispatched again.
  if (m_hAccelTable != nullptr && message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST)
    return ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, message) != 0;
  return FALSE;
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  if (sysMenu || popup == nullptr) return;
  MenuCmdUI state;
  state.m_pMenu = popup;
  for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
    const UINT id = popup->GetMenuItemID(i);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separators and pop-ups
    state.m_nID = id;
    state.m_nIndex = static_cast<UINT>(i);
    // Counted before the update so that the loop can step over what a handler inserts. If item 5
    // grows the menu from 10 to 13 items, i becomes 8 and the loop goes on at 9.
    const int before = popup->GetMenuItemCount();
    state.DoUpdate(this, m_bAutoMenuEnable);
    // A handler that added items (the recent files) has set them up.
    i += popup->GetMenuItemCount() - before;
  }
}

void CFrameWnd::OnMenuSelect(UINT id, UINT flags, HMENU menu) {
  if (flags == 0xFFFF && menu == nullptr) {
    // The menu closed: the panes come back.
    menuPrompt_ = false;
    if (auto* bar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
      bar->GetStatusBarCtrl().SetSimple(FALSE);
    return;
  }
  CString prompt;
  if ((flags & (MF_POPUP | MF_SEPARATOR)) == 0 && id != 0) GetMessageString(id, prompt);
  // Set while a menu is open, so that OnNotify does not replace the menu's prompt with that of a
  // toolbar button under the pointer.
  menuPrompt_ = true;
  SetMessageText(prompt);
}

BOOL CFrameWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (CWnd::OnNotify(wParam, lParam, result)) return TRUE;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header == nullptr) return FALSE;
  if (header->code == TTN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    // Only the tips of the frame's toolbars are commands.
    bool toolbars = false;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr && !toolbars;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
      WCHAR name[32] = {};
      ::GetClassNameW(child, name, 32);
      // The notification comes from a tip window, not from the toolbar, so each toolbar is asked
      // for its tip window and the handles are compared.
      toolbars = CString(name) == TOOLBARCLASSNAMEW &&
                 reinterpret_cast<HWND>(::SendMessageW(child, TB_GETTOOLTIPS, 0, 0)) == header->hwndFrom;
    }
    // With TTF_IDISHWND the idFrom field is a window handle, not a command id, and could not be
    // looked up as a string.
    if ((info->uFlags & TTF_IDISHWND) || !toolbars) return FALSE;
    const CString text = ProgramText(static_cast<UINT>(header->idFrom));
    const int feed = text.Find(u'\n');
    if (feed < 0) return FALSE;
    const CString tip = text.Mid(feed + 1);
    // Copied into the buffer inside the structure because the local string is gone once this
    // returns. A tip too long for it is cut.
    lstrcpynW(info->szText, tip, static_cast<int>(sizeof info->szText / sizeof info->szText[0]));
    info->lpszText = info->szText;
    *result = 0;
    return TRUE;
  }
  if (header->code == TBN_HOTITEMCHANGE) {
    auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(header->hwndFrom));
    if (bar == nullptr || !(bar->GetBarStyle() & CBRS_FLYBY) || menuPrompt_) return FALSE;
    const auto* change = reinterpret_cast<const NMTBHOTITEM*>(lParam);
    // An id of 0 means the pointer has left the buttons, so the normal panes come back.
    if (change->idNew != 0) {
      CString prompt;
      GetMessageString(static_cast<UINT>(change->idNew), prompt);
      SetMessageText(prompt);
    } else if (auto* status = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR))) {
      status->GetStatusBarCtrl().SetSimple(FALSE);
    }
    *result = 0;
    return TRUE;
  }
  return FALSE;
}

void CFrameWnd::OnDropFiles(HDROP drop) {
  WCHAR path[MAX_PATH] = {};
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  // Just the first dropped file is taken, however many there are. Its path is copied out before
  // DragFinish, which frees the drop data.
  const bool got = count > 0 && ::DragQueryFileW(drop, 0, path, MAX_PATH) > 0;
  ::DragFinish(drop);
  ::SetForegroundWindow(m_hWnd);
  CWinApp* app = AfxGetApp();
  if (got && app != nullptr) app->OpenDocumentFile(path);
}

void CFrameWnd::OnClose() {
  CDocument* doc = GetActiveDocument();
  if (doc == nullptr) {
    std::vector<CView*> views = GetPaneViews();
    if (!views.empty()) doc = views.front()->GetDocument();
  }
  // The document may refuse, for example to keep unsaved work, and then the window stays open.
  if (doc != nullptr && !doc->CanCloseFrame(this)) return;
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == this) {
    // The main frame ends the program: every document goes with it.
    if (doc != nullptr) {
      // This destroys the frame, possibly deleting the object, so the return must follow at once
      // without touching a member.
      doc->OnCloseDocument();  // destroys this frame too
      return;
    }
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  // A parent gets WM_DESTROY before its child windows go, so the pointer is dropped here, while
  // the view still exists.
  m_pViewActive = nullptr;
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd == this) ::PostQuitMessage(0);
}

void CFrameWnd::PostNcDestroy() {
  // Tells a Create call still running on the stack that the object is going. It has to come before
  // the delete, since gone_ is a member.
  if (gone_ != nullptr) *gone_ = true;
  if (m_bAutoDelete) delete this;
}

void CFrameWnd::OnSize(UINT type, int, int) {
  // A minimized window has no client area to share out, so the bars and the pane keep their places
  // until it is restored.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd*) {
  // The frame itself takes no typing, so the focus is handed on to the active view.
  if (m_pViewActive != nullptr && m_pViewActive->m_hWnd != nullptr) ::SetFocus(m_pViewActive->m_hWnd);
}

void CFrameWnd::ActivatePane(bool previous) {
  std::vector<CView*> views = GetPaneViews();
  if (views.empty()) return;
  auto at = std::find(views.begin(), views.end(), m_pViewActive);
  size_t index = at == views.end() ? 0 : static_cast<size_t>(at - views.begin());
  // Panes with no room (a column laid out 0 wide) are passed over.
  for (size_t step = 0; step < views.size(); ++step) {
    // Adding the size before taking 1 keeps the unsigned index from wrapping: from 0 of 3 views,
    // previous gives (0 + 3 - 1) % 3 = 2. If no pane has room, the loop ends back where it
    // started.
    index = previous ? (index + views.size() - 1) % views.size() : (index + 1) % views.size();
    RECT area{};
    views[index]->GetClientRect(&area);
    if (area.right > 0 && area.bottom > 0 && views[index]->IsWindowVisible()) break;
  }
  SetActiveView(views[index]);
}

void CFrameWnd::OnNextPane() { ActivatePane(false); }
void CFrameWnd::OnPrevPane() { ActivatePane(true); }

void CFrameWnd::OnHelp() { WinHelp(HID_BASE_RESOURCE + m_nIDHelp, HELP_CONTEXT); }
void CFrameWnd::OnHelpFinder() { WinHelp(0, HELP_FINDER); }
void CFrameWnd::OnHelpIndex() { WinHelp(0, HELP_INDEX); }

void CFrameWnd::OnContextHelp() {
  // The active pane's topic when it is a form, else the frame's.
  auto* form = dynamic_cast<CFormView*>(GetActiveView());
  // Forms use their template id and frames the id given to LoadFrame, both offset by the same
  // base, so the help topics must be numbered that way.
  WinHelp(HID_BASE_RESOURCE + (form != nullptr ? form->GetTemplateId() : m_nIDHelp), HELP_CONTEXT);
}
