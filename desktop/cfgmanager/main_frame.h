// Drovel's frame: menu and toolbar 128 of the language bundle, a status
// bar of four panes and a splitter of one row and two columns, the
// settings tree beside the help pane.
#pragma once

#include "platform/mfc/afx.h"

// The settings tree and the help pane (built with the tree; empty panes
// until then).
class CDrovelView : public CView {
  DECLARE_DYNCREATE(CDrovelView)
 public:
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
};

class CRichHelpView : public CView {
  DECLARE_DYNCREATE(CRichHelpView)
 public:
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
};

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
  CSplitterWnd m_wndSplitter;
};
