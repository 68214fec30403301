/*
 * Builds the window from the inside out: CFrameWnd::OnCreate calls OnCreateClient, so the split
 * panes exist before the toolbar and status bar are added around them. A failure at any of these
 * steps ends creation. The first text of the status bar is kept so that ShowItemName can put it
 * back later.
 */
#include "desktop/cfgmanager/main_frame.h"

#include "desktop/cfgmanager/drovel_ids.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCTW cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
      !m_wndToolBar.LoadToolBar(drovel::kMainResource))
    return -1;
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 4)) return -1;
  // Read after SetIndicators, which makes the panes; pane 0 still holds its first text here.
  m_idleText = m_wndStatusBar.GetPaneText(0);
  RecalcLayout();
  return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
  if (!m_wndSplitter.CreateStatic(this, 1, 2)) return FALSE;
  if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CDrovelView), SIZE{250, 0}, context) ||
      !m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CRichHelpView), SIZE{250, 0}, context))
    return FALSE;
  m_wndSplitter.RecalcLayout();
  SetActiveView(static_cast<CView*>(m_wndSplitter.GetPane(0, 0)), FALSE);
  return TRUE;
}

void CMainFrame::ShowItemName(const CString& name) {
  // Nothing named: the idle text, as at the start, not the name of a
  // setting no longer chosen nor a blank.
  m_wndStatusBar.SetPaneText(0, name.IsEmpty() ? m_idleText : name);
}
