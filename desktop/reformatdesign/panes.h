// The three panes beside the screen tree: the modified screen (top left),
// the details (top right) and the captured screen (bottom). Blank
// stand-ins until the panes are built (pane_standins.cpp).
#pragma once

#include "desktop/reformatdesign/initial_view.h"
#include "platform/mfc/afx.h"

class CModifiedScreenView : public CView {
  DECLARE_DYNCREATE(CModifiedScreenView)
 public:
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
};

class CGridmorphView : public CView {
  DECLARE_DYNCREATE(CGridmorphView)
 public:
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
};
