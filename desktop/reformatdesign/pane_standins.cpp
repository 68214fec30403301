// Stand-ins for the screen panes, which are not built yet: each stays
// blank and logs once that it is not available.
#include "desktop/reformatdesign/panes.h"

#include "shared/log/standin_notice.h"

IMPLEMENT_DYNCREATE(CModifiedScreenView, CView)
IMPLEMENT_DYNCREATE(CGridmorphView, CView)

void CModifiedScreenView::OnInitialUpdate() {
  static bool warned = false;
  Warn_not_available_once(&warned, 0, "CModifiedScreenView");
}
void CModifiedScreenView::OnDraw(CDC*) {}

void CGridmorphView::OnInitialUpdate() {
  static bool warned = false;
  Warn_not_available_once(&warned, 0, "CGridmorphView");
}
void CGridmorphView::OnDraw(CDC*) {}
