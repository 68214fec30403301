/*
 * Builds the main window, with the resource tree in the left pane of a splitter and the item form
 * in the right. Closing runs the tree's close step while the views still exist, and destruction
 * empties the tree again.
 */
#include "desktop/resedit/main_frame.h"

#include "desktop/resedit/item_form.h"
#include "desktop/resedit/lumquist_ids.h"
#include "desktop/resedit/lumquist_view.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // Cleared after the base call, which can itself add FWS_PREFIXTITLE; with these styles MFC would
  // put the document's name into the title.
  cs.style &= ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTW cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  SetWindowText(u"Lumquist");
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
    return -1;
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  if (!m_wndSplitter.CreateStatic(this, 1, 2)) return FALSE;
  if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CLumquistView), SIZE{250, 0}, context) ||
      !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CItemFormView), SIZE{250, 0}, context))
    return FALSE;
  m_wndSplitter.RecalcLayout();
  SetActiveView(static_cast<CView*>(m_wndSplitter.GetPane(0, 0)), FALSE);
  return TRUE;
}

CLumquistView* CMainFrame::TreeView() const {
  // Without a splitter window there are no panes to ask for.
  if (m_wndSplitter.GetSafeHwnd() == nullptr) return nullptr;
  return dynamic_cast<CLumquistView*>(m_wndSplitter.GetPane(0, 0));
}

void CMainFrame::OnClose() {
  if (CLumquistView* tree = TreeView()) tree->CloseStep();
  CFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
  // Covers a destruction that did not come through OnClose; after CloseStep the tree is already
  // empty.
  if (CLumquistView* tree = TreeView()) tree->EmptyTree();
  CFrameWnd::OnDestroy();
}
