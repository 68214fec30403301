// The three panes beside the screen tree: the modified screen (top left),
// the details (top right) and the captured screen (bottom). Blank
// stand-ins until the panes are built (pane_standins.cpp).
#pragma once

#include "desktop/reformatdesign/details_view.h"
#include "desktop/reformatdesign/modified_view.h"
#include "platform/mfc/afx.h"

class CInitialScreenView : public CView {
  DECLARE_DYNCREATE(CInitialScreenView)
 public:
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
};
