// Stand-ins for the settings tree, the help pane, the value dialog and the
// find dialog, which are built with the settings tree: the panes stay
// empty, no value is changed and no find dialog is shown.
#include "desktop/cfgmanager/drovel_doc.h"
#include "desktop/cfgmanager/main_frame.h"
#include "shared/log/standin_notice.h"

namespace {
bool g_treeWarned = false;
bool g_helpWarned = false;
bool g_editWarned = false;
bool g_findWarned = false;
}  // namespace

IMPLEMENT_DYNCREATE(CDrovelView, CView)

void CDrovelView::OnInitialUpdate() {
  Warn_not_available_once(&g_treeWarned, 0, "CDrovelView");
  CView::OnInitialUpdate();
}
void CDrovelView::OnDraw(CDC*) {}

IMPLEMENT_DYNCREATE(CRichHelpView, CView)

void CRichHelpView::OnInitialUpdate() {
  Warn_not_available_once(&g_helpWarned, 0, "CRichHelpView");
  CView::OnInitialUpdate();
}
void CRichHelpView::OnDraw(CDC*) {}

BOOL EditValue(drovel::CItemType*, drovel::CRawType*) {
  Warn_not_available_once(&g_editWarned, 0, "EditValue");
  return FALSE;
}

BOOL Find_dialog_search(CString*, bool*) { return FALSE; }

void Show_find_dialog(CWnd*) { Warn_not_available_once(&g_findWarned, 0, "The find dialog"); }
