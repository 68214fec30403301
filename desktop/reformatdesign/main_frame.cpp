/*
 * Keeps three nested splitters together and the tree pane in step with a few display flags. The
 * flags are read from the profile before OnCreateClient builds the panes; the view commands later
 * flip a flag, write it back and, for most of them, replace the tree view through RebuildTreePane.
 * The pane pointer can therefore be null or change, and handlers look it up at each use. Pictures
 * come in a second step: m_bThumbnailsBuilt is cleared, the captured pane is invalidated, and
 * FitTreeToThumbnails later takes the image list and sets the final tree width.
 */
#include "desktop/reformatdesign/main_frame.h"

#include <algorithm>

#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/panes.h"
#include "desktop/reformatdesign/screen_names.h"
#include "desktop/reformatdesign/tree_view.h"
#include "platform/core/world.h"
#include "platform/mfc/help.h"
#include "platform/ui/text_display.h"

namespace {

constexpr WCHAR kSettings[] = u"Settings";

// Any nonzero stored value counts as true. Without an application object the fallback decides
// alone.
bool Profile_flag(const WCHAR* entry, int fallback) {
  CWinApp* app = AfxGetApp();
  return (app ? app->GetProfileInt(kSettings, entry, fallback) : static_cast<UINT>(fallback)) != 0;
}

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_INITMENUPOPUP()
  ON_COMMAND(ID_VIEW_TREE, OnViewTree)
  ON_COMMAND(ID_VIEW_TREE_THUMBNAILS, OnViewTreeThumbnails)
  ON_COMMAND(ID_VIEW_TREE_BUTTONS, OnViewTreeButtons)
  ON_COMMAND(ID_VIEW_LARGE_THUMBNAILS, OnViewLargeThumbnails)
  ON_COMMAND(ID_VIEW_SMALL_THUMBNAILS, OnViewSmallThumbnails)
  ON_COMMAND(ID_ADD_COLLECTION, OnAddCollection)
  ON_COMMAND(ID_RENAME_COLLECTION, OnRenameCollection)
  ON_COMMAND(ID_DELETE_COLLECTION, OnDeleteCollection)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TREE, OnUpdateViewTree)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TREE_THUMBNAILS, OnUpdateViewTreeThumbnails)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TREE_BUTTONS, OnUpdateViewTreeButtons)
  ON_UPDATE_COMMAND_UI(ID_VIEW_LARGE_THUMBNAILS, OnUpdateViewLargeThumbnails)
  ON_UPDATE_COMMAND_UI(ID_VIEW_SMALL_THUMBNAILS, OnUpdateViewSmallThumbnails)
  ON_UPDATE_COMMAND_UI(ID_ADD_COLLECTION, OnUpdateAddCollection)
  ON_UPDATE_COMMAND_UI(ID_RENAME_COLLECTION, OnUpdateRenameCollection)
  ON_UPDATE_COMMAND_UI(ID_DELETE_COLLECTION, OnUpdateDeleteCollection)
  ON_COMMAND(ID_MARK_CELLS, OnMarkCells)
  ON_UPDATE_COMMAND_UI(ID_MARK_CELLS, OnUpdateMarkCells)
  ON_COMMAND(ID_HELP_FINDER, OnHelpFinder)
  ON_COMMAND(ID_HELP_USING, OnHelpFinder)
  ON_COMMAND(ID_HELP, OnHelp)
  ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  // The entry names and members pair up crosswise: "ShowThumbnails" says whether there are
  // pictures at all, "ShowTreeThumbnails" whether they are the small ones. The commands that write
  // the entries must keep these pairs.
  m_bShowThumbnails = Profile_flag(u"ShowThumbnails", 1);
  m_bSmallThumbnails = Profile_flag(u"ShowTreeThumbnails", 1);
  m_bShowTreeButtons = Profile_flag(u"ShowTreeButtons", 0);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // Without these styles the framework leaves the caption alone, so the text from SetScreenTitle
  // is not replaced by the document's title. They are cleared after the base call, which may
  // itself add the prefix style.
  cs.style &= ~static_cast<DWORD>(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTW cs) {
  // Both members are set before the base call because that call creates the client area:
  // OnCreateClient reads m_bShowTree and fills m_pTreePane. Clearing the pointer afterwards would
  // lose the pane just made.
  m_bShowTree = Profile_flag(u"ShowTree", 1);
  m_pTreePane = nullptr;
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                             WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                 CBRS_SIZE_DYNAMIC,
                             RECT{}, AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
    return -1;
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4)) return -1;
  // The bar and the frame must both allow docking before DockControlBar can attach one to the
  // other.
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  RecalcLayout();
  return 0;
}

// Builds from the outside in, since each inner splitter is a child of a cell in the one around it
// and takes its window ID from that cell. The outer splitter has the tree on the left; the middle
// one has the inner splitter above the captured screen; the inner one has the modified screen
// beside the details. A failure at any step returns FALSE, which fails the frame's creation.
BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  int w = client.right - client.left;
  int h = client.bottom - client.top;
  if (w <= 0 || h <= 0) {
    // Not sized yet: the program shows its frame maximised.
    w = GetSystemMetrics(SM_CXSCREEN);
    h = GetSystemMetrics(SM_CYSCREEN);
  }
  // The outermost splitter needs the first pane ID, by which the frame finds the window that fills
  // its client area.
  if (!m_wndOuter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
  if (!m_wndOuter.CreateView(0, 0, RUNTIME_CLASS(CTreeScreensView), SIZE{0, 0}, context)) return FALSE;
  m_pTreePane = dynamic_cast<CTreeScreensView*>(m_wndOuter.GetPane(0, 0));
  if (!m_wndMiddle.CreateStatic(&m_wndOuter, 2, 1, WS_CHILD | WS_VISIBLE | WS_BORDER, m_wndOuter.IdFromRowCol(0, 1)))
    return FALSE;
  if (!m_wndMiddle.CreateView(1, 0, RUNTIME_CLASS(CInitialScreenView), SIZE{0, 0}, context)) return FALSE;
  if (!m_wndInner.CreateStatic(&m_wndMiddle, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER, m_wndMiddle.IdFromRowCol(0, 0)))
    return FALSE;
  if (!m_wndInner.CreateView(0, 0, RUNTIME_CLASS(CModifiedScreenView), SIZE{w / 3, h / 2}, context)) return FALSE;
  // The document template's view class, when the context brings one, becomes the details pane.
  const CRuntimeClass* details = context && context->m_pNewViewClass ? context->m_pNewViewClass
                                                                     : RUNTIME_CLASS(CGridmorphView);
  if (!m_wndInner.CreateView(0, 1, details, SIZE{0, h / 2}, context)) return FALSE;
  // On the text display Ctrl+\ chooses among the texts the panes draw.
  for (CWnd* pane : {m_wndMiddle.GetPane(1, 0), m_wndInner.GetPane(0, 0), m_wndInner.GetPane(0, 1)})
    if (pane) qx::ui::SetChoosingName(pane->m_hWnd, u"a text");
  // With a client area of 1200 by 800 the tree gets 200 pixels, the upper row 400 and the modified
  // screen a width of 400.
  m_wndOuter.SetColumnInfo(0, w / 6, 0);
  m_wndMiddle.SetRowInfo(0, h / 2, 0);
  // A hidden tree is still created, only in a column of width 0. The width to return to is saved
  // before the column collapses, with a sixth of the window as substitute when the pane has no
  // measurable width yet.
  if (!m_bShowTree) {
    m_nSavedTreeWidth = TreePaneWidth();
    if (m_nSavedTreeWidth <= 0) m_nSavedTreeWidth = w / 6;
    m_wndOuter.SetColumnInfo(0, 0, 0);
  } else if (m_pTreePane) {
    // FALSE makes the tree the active view without a call to its OnActivateView.
    SetActiveView(m_pTreePane, FALSE);
  }
  m_wndOuter.RecalcLayout();
  return TRUE;
}

HWND CMainFrame::TreePaneWindow() const { return m_pTreePane ? m_pTreePane->m_hWnd : nullptr; }

// Gives 0 when there is no pane window to measure; otherwise the client width, without borders or
// scroll bar.
int CMainFrame::TreePaneWidth() const {
  if (!m_pTreePane || !m_pTreePane->m_hWnd) return 0;
  RECT rect{};
  ::GetClientRect(m_pTreePane->m_hWnd, &rect);
  return rect.right - rect.left;
}

// The minimum passed on is 0, so a width of 0 closes the column completely. Negative widths count
// as 0.
void CMainFrame::SetTreeColumn(int width) {
  if (!m_wndOuter.m_hWnd) return;
  m_wndOuter.SetColumnInfo(0, std::max(width, 0), 0);
  m_wndOuter.RecalcLayout();
}

void CMainFrame::WriteFlag(const WCHAR* entry, bool value) {
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSettings, entry, value ? 1 : 0);
}

void CMainFrame::ApplyTreeButtons() {
  if (m_pTreePane) m_pTreePane->ShowButtons(m_bShowTreeButtons);
}

// Replaces the tree view by a new one and carries over what the old one held: its collection
// paths, the activation and the focus. All of that must be read before DeleteView. With thumbnails
// on, the column takes m_nSavedTreeWidth as it stands, so callers save a usable width first.
void CMainFrame::RebuildTreePane() {
  if (!m_wndOuter.m_hWnd) return;
  std::vector<std::string> paths;
  if (m_pTreePane) paths = m_pTreePane->ListCollectionPaths();
  // The context ties the new view to the active document, as the framework would do while creating
  // the frame.
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CGridmorphView);
  context.m_pCurrentDoc = GetActiveDocument();
  context.m_pNewDocTemplate = context.m_pCurrentDoc ? context.m_pCurrentDoc->GetDocTemplate() : nullptr;
  context.m_pCurrentFrame = this;
  const bool wasActive = m_pTreePane && GetActiveView() == m_pTreePane;
  // The keys go on to the new tree when the old one had them.
  const bool hadFocus = m_pTreePane && m_pTreePane->m_hWnd && ::GetFocus() == m_pTreePane->m_hWnd;
  // The member and the frame's active view are both let go before DeleteView destroys the window;
  // otherwise they would point at a deleted view.
  m_pTreePane = nullptr;
  if (wasActive) SetActiveView(nullptr, FALSE);
  m_wndOuter.DeleteView(0, 0);
  // On failure m_pTreePane stays null, a state the other methods test for.
  if (!m_wndOuter.CreateView(0, 0, RUNTIME_CLASS(CTreeScreensView), SIZE{0, 0}, &context)) return;
  m_pTreePane = dynamic_cast<CTreeScreensView*>(m_wndOuter.GetPane(0, 0));
  if (!m_pTreePane) return;
  m_pTreePane->SetShowThumbnails(m_bShowThumbnails);
  // CreateView with a context leaves the initial update to its caller.
  m_pTreePane->OnInitialUpdate();
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  const int w = client.right - client.left;
  // Without pictures the column fits the tree's own width plus 8 pixels, but at most three
  // quarters of the window. In a window 1000 wide, 300 gives 308 and 900 gives 750.
  if (!m_bShowThumbnails) m_nSavedTreeWidth = std::min(m_pTreePane->WidthWithoutThumbnails() + 8, w * 3 / 4);
  SetTreeColumn(m_nSavedTreeWidth);
  m_pTreePane->EnsureCollectionPaths(paths);
  ApplyTreeButtons();
  m_pTreePane->SelectCurrentScreenItem(false);
  if (wasActive) SetActiveView(m_pTreePane, FALSE);
  if (hadFocus) ::SetFocus(m_pTreePane->m_hWnd);
}

// Measures a visible tree first, because RebuildTreePane sets the column from the saved width. A
// hidden one would measure as 0, so its saved width stays. The rebuild opens the column in either
// case, hence the second collapse for a hidden tree.
void CMainFrame::RefreshTreePane() {
  if (!m_pTreePane) return;
  if (m_bShowThumbnails) m_bThumbnailsBuilt = false;
  if (m_bShowTree) m_nSavedTreeWidth = TreePaneWidth();
  RebuildTreePane();
  if (!m_bShowTree) SetTreeColumn(0);
  ApplyTreeButtons();
  AskForThumbnails();
}

// The captured-screen pane makes the pictures when it next paints: it is
// told to paint now, so that they come with the screens they show and not
// with the person's next click in the tree.
void CMainFrame::AskForThumbnails() {
  // A hidden tree asks for nothing; OnViewTree asks again when it is shown.
  if (m_bThumbnailsBuilt || !m_bShowTree || !m_wndMiddle.m_hWnd) return;
  if (CWnd* initial = m_wndMiddle.GetPane(1, 0); initial && initial->m_hWnd) ::InvalidateRect(initial->m_hWnd, nullptr, FALSE);
}

void CMainFrame::ClearTree() {
  if (!m_pTreePane) return;
  m_pTreePane->GetTreeCtrl().DeleteAllItems();
  // The handles named items that DeleteAllItems has just destroyed, so they must be cleared with
  // it.
  m_pTreePane->m_hCurrent = m_pTreePane->m_hAnchor = m_pTreePane->m_hDefaultCollection = nullptr;
}

void CMainFrame::DetachScreenFromTree(CScreenGroup* screen) {
  if (m_pTreePane) m_pTreePane->DetachScreen(screen);
}

void CMainFrame::DeleteCollectionByPath(const std::string& path) {
  if (m_pTreePane) m_pTreePane->DeleteCollectionByPath(path);
}

// Empty while the tree is hidden, even though the pane still exists and has a current item.
std::string CMainFrame::GetCurrentCollectionPath() const {
  return m_pTreePane && m_bShowTree ? m_pTreePane->CurrentCollectionPath() : std::string();
}

void CMainFrame::SetScreenTitle(const CString& name) {
  CString format;
  // The format must take exactly one string, the screen's name. With the fallback, a screen
  // "Login" without a project file gives "Screen - Login".
  if (!format.LoadString(IDS_SCREEN_TITLE)) format = u"Screen - %s";
  CString title;
  title.Format(format.GetString(), name.GetString());
  // The project file the screen belongs to, as the person types its path.
  auto* doc = dynamic_cast<CGridmorphDoc*>(GetActiveDocument());
  if (doc && !doc->m_projectPath.empty()) {
    title += u" - ";
    title += qx::platform::PathsAsTyped(doc->m_projectPath).c_str();
  }
  SetWindowText(title);
}

void CMainFrame::FitTreeToThumbnails(HIMAGELIST list) {
  if (!m_pTreePane) return;
  const int width = m_pTreePane->SetThumbnails(list);
  // Set before the width is looked at, so that a result of 0, which leaves the column alone, still
  // counts as built and AskForThumbnails does not repeat the request.
  m_bThumbnailsBuilt = true;
  if (width == 0) return;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // The same limit of three quarters as in RebuildTreePane. While the tree is hidden the width is
  // only kept for later.
  m_nSavedTreeWidth = std::min(width, (client.right - client.left) * 3 / 4);
  if (m_bShowTree) SetTreeColumn(m_nSavedTreeWidth);
  KeepDetailsPaneShown();
}

// The modified screen was given a third of the window at the start; a tree
// grown for its thumbnails would leave the details pane beside it no more
// than a scroll bar, so the two share what the tree leaves.
void CMainFrame::KeepDetailsPaneShown() {
  if (!m_wndInner.m_hWnd) return;
  RECT inner{};
  ::GetClientRect(m_wndInner.m_hWnd, &inner);
  const int room = inner.right - inner.left;
  int modified = 0, minimum = 0;
  m_wndInner.GetColumnInfo(0, modified, minimum);
  // Only ever narrows the modified screen. If it is 400 wide and the tree leaves 1000, 400 is
  // within half and stays; if the tree leaves 450, it shrinks to 225.
  if (room <= 0 || modified <= room / 2) return;
  m_wndInner.SetColumnInfo(0, room / 2, 0);
  m_wndInner.RecalcLayout();
}

// ---- commands

void CMainFrame::OnViewTree() {
  // Showing builds a new pane at the saved width. Hiding must measure the pane before closing the
  // column, since afterwards there is no width left to save.
  m_bShowTree = !m_bShowTree;
  WriteFlag(u"ShowTree", m_bShowTree);
  if (m_bShowTree) {
    if (m_bShowThumbnails) m_bThumbnailsBuilt = false;
    RebuildTreePane();
    AskForThumbnails();
  } else {
    m_nSavedTreeWidth = TreePaneWidth();
    SetTreeColumn(0);
  }
}

void CMainFrame::OnViewTreeThumbnails() {
  m_bShowThumbnails = !m_bShowThumbnails;
  WriteFlag(u"ShowThumbnails", m_bShowThumbnails);
  if (m_pTreePane) m_pTreePane->SetShowThumbnails(m_bShowThumbnails);
  // Switching pictures on or off also sets the buttons to the opposite, overriding an earlier
  // choice; OnViewTreeButtons can change them again on its own. The flag is set before the
  // refresh, which applies it to the new pane.
  m_bShowTreeButtons = !m_bShowThumbnails;
  WriteFlag(u"ShowTreeButtons", m_bShowTreeButtons);
  RefreshTreePane();
}

// Works on the existing view, so no rebuild is needed.
void CMainFrame::OnViewTreeButtons() {
  m_bShowTreeButtons = !m_bShowTreeButtons;
  WriteFlag(u"ShowTreeButtons", m_bShowTreeButtons);
  ApplyTreeButtons();
}

// This and the small-thumbnail command act as a pair of radio items over one flag: choosing the
// size already in use returns early and saves a rebuild.
void CMainFrame::OnViewLargeThumbnails() {
  if (!m_bSmallThumbnails) return;
  m_bSmallThumbnails = false;
  WriteFlag(u"ShowTreeThumbnails", false);
  RefreshTreePane();
}

void CMainFrame::OnViewSmallThumbnails() {
  if (m_bSmallThumbnails) return;
  m_bSmallThumbnails = true;
  WriteFlag(u"ShowTreeThumbnails", true);
  RefreshTreePane();
}

void CMainFrame::OnAddCollection() {
  if (!m_pTreePane) return;
  CAddCollection dialog(this);
  dialog.m_bOfferTopLevel = m_pTreePane->IsTopCollectionCurrent();
  dialog.m_nTopLevel = 0;
  if (dialog.DoModal() != IDOK || dialog.m_name.IsEmpty()) return;
  // The top-level answer counts only when the dialog offered that choice.
  m_pTreePane->InsertCollection(dialog.m_name, dialog.m_bOfferTopLevel && dialog.m_nTopLevel != 0);
}

void CMainFrame::OnRenameCollection() {
  if (m_pTreePane) m_pTreePane->RenameCollection();
}

void CMainFrame::OnDeleteCollection() {
  if (m_pTreePane) m_pTreePane->DeleteCollection();
}

void CMainFrame::OnUpdateViewTree(CCmdUI* ui) { ui->SetCheck(m_bShowTree ? 1 : 0); }

void CMainFrame::OnUpdateViewTreeThumbnails(CCmdUI* ui) {
  ui->Enable(m_bShowTree);
  ui->SetCheck(m_bShowThumbnails ? 1 : 0);
}

void CMainFrame::OnUpdateViewTreeButtons(CCmdUI* ui) {
  ui->Enable(m_bShowTree);
  ui->SetCheck(m_bShowTreeButtons ? 1 : 0);
}

// The size items need both the tree and its pictures. Their check marks come from one flag, so
// exactly one of the two is checked.
void CMainFrame::OnUpdateViewLargeThumbnails(CCmdUI* ui) {
  ui->Enable(m_bShowTree && m_bShowThumbnails);
  ui->SetCheck(m_bSmallThumbnails ? 0 : 1);
}

void CMainFrame::OnUpdateViewSmallThumbnails(CCmdUI* ui) {
  ui->Enable(m_bShowTree && m_bShowThumbnails);
  ui->SetCheck(m_bSmallThumbnails ? 1 : 0);
}

void CMainFrame::OnUpdateAddCollection(CCmdUI* ui) { ui->Enable(m_bShowTree); }

// The pane test comes first because the later terms call through the pointer.
void CMainFrame::OnUpdateRenameCollection(CCmdUI* ui) {
  ui->Enable(m_pTreePane && m_bShowTree && m_pTreePane->IsCollection(m_pTreePane->CurrentItem()));
}

void CMainFrame::OnUpdateDeleteCollection(CCmdUI* ui) {
  ui->Enable(m_pTreePane && m_bShowTree && m_pTreePane->IsCollection(m_pTreePane->CurrentItem()) &&
             m_pTreePane->HasOtherCollection(CString()));
}

CInitialScreenView* CMainFrame::CapturedPane() const {
  // The splitter is asked for a pane only once it has a window of its own.
  return m_wndMiddle.m_hWnd ? dynamic_cast<CInitialScreenView*>(m_wndMiddle.GetPane(1, 0)) : nullptr;
}

void CMainFrame::OnMarkCells() {
  if (CInitialScreenView* pane = CapturedPane()) pane->StartMarking();
}

void CMainFrame::OnUpdateMarkCells(CCmdUI* ui) {
  auto* doc = dynamic_cast<CGridmorphDoc*>(GetActiveDocument());
  ui->Enable(CapturedPane() && doc && doc->m_pCurrentScreen && doc->m_pCurrentScreen->m_pCaptured);
}

// ---- menus and help

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
  // Menus are recognised by content, as popups carry no name: Undo as the first item means submenu
  // 1 of the main menu, Large Thumbnails as the last means submenu 2. Items taken out at an
  // earlier opening are put back from a fresh copy of the resource, then the base class updates
  // the states and the document removes what is disabled now.
  HMENU menu = popup ? popup->GetSafeHmenu() : nullptr;
  const int count = menu ? ::GetMenuItemCount(menu) : 0;
  int position = -1;
  if (count > 0 && ::GetMenuItemID(menu, 0) == ID_EDIT_UNDO) position = 1;
  if (count > 0 && ::GetMenuItemID(menu, count - 1) == ID_VIEW_LARGE_THUMBNAILS) position = 2;
  if (position >= 0 && !sysMenu) {
    CMenu fresh;
    if (fresh.LoadMenu(IDR_MAINFRAME)) {
      HMENU source = ::GetSubMenu(fresh, position);
      const int freshCount = source ? ::GetMenuItemCount(source) : 0;
      // Walks the full menu and inserts what is absent at the same position. If the popup holds A,
      // C and the resource A, B, C, position 1 finds C instead of B and inserts B; C then matches
      // at position 2. Separators have ID 0.
      for (int at = 0; at < freshCount; ++at) {
        const UINT id = ::GetMenuItemID(source, at);
        const int have = ::GetMenuItemCount(menu);
        if (at < have && ::GetMenuItemID(menu, at) == id) continue;
        WCHAR text[256] = {};
        if (id != 0) ::GetMenuStringW(source, at, text, 255, MF_BYPOSITION);
        const UINT flags = id == 0 ? MF_SEPARATOR : MF_STRING;
        if (have < at) {
          ::AppendMenuW(menu, flags, id, id == 0 ? nullptr : text);
        } else {
          ::InsertMenuW(menu, static_cast<UINT>(at), MF_BYPOSITION | flags, id, id == 0 ? nullptr : text);
        }
      }
    }
  }
  // The base call runs the update handlers that enable or grey each item, so the removal of
  // disabled items has to follow it.
  CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
  if (!sysMenu && menu) {
    if (auto* doc = dynamic_cast<CGridmorphDoc*>(GetActiveDocument())) doc->RemoveDisabledMenuItems(menu);
  }
}

void CMainFrame::HtmlHelp(DWORD_PTR data, UINT command) {
  if (command != HH_HELP_CONTEXT) {
    CFrameWnd::HtmlHelp(data, command);
    return;
  }
  // Marks the one retry with the main topic. If that fails too, the inner call goes on to the
  // message box instead of calling itself again.
  static bool fallingBack = false;
  const DWORD_PTR topic = CGridmorphApp::HelpTopicFor(data);
  CWaitCursor wait;
  CWinApp* app = AfxGetApp();
  HWND top = m_hWnd;
  // Climbs to the outermost window, which is handed to the help viewer as its caller.
  for (HWND parent = ::GetParent(top); parent; parent = ::GetParent(parent)) top = parent;
  if (::HtmlHelpW(top, app ? app->m_pszHelpFilePath : nullptr, command, topic) != nullptr) return;
  if (!fallingBack && topic != HELP_MAIN_TOPIC) {
    fallingBack = true;
    HtmlHelp(HELP_MAIN_TOPIC, command);
    fallingBack = false;
    return;
  }
  AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
}
