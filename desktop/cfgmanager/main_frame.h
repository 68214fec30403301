// Drovel's frame: menu and toolbar 128 of the language bundle, a status
// bar of four panes and a splitter of one row and two columns, the
// settings tree beside the help pane.
#pragma once

#include "desktop/cfgmanager/drovel_view.h"
#include "platform/mfc/afx.h"

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  DECLARE_MESSAGE_MAP()
 public:
  int OnCreate(LPCREATESTRUCTW cs);
  BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;
  // Pane 0 shows the name of the item the tree selected.
  void ShowItemName(const CString& name);

  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  CString m_idleText;  // what the status bar shows when nothing is named
  CSplitterWnd m_wndSplitter;
};
