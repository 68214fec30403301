// Lumquist's frame: the fixed title "Lumquist", toolbar 128, the status bar
// and a splitter of one row and two columns, the tree beside the form.
#pragma once

#include "platform/mfc/afx.h"

class CLumquistView;

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  int OnCreate(LPCREATESTRUCTW cs);
  BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;
  CLumquistView* TreeView() const;

  CToolBar m_wndToolBar;
  CStatusBar m_wndStatusBar;
  CSplitterWnd m_wndSplitter;

 protected:
  void OnClose();
  void OnDestroy();
};
