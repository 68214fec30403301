// Stand-ins for the frame calls and the editor check of the program, which
// are not built yet. Each logs once that it is not available.
#include "desktop/reformatdesign/main_frame.h"

#include "shared/log/standin_notice.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

void CMainFrame::RefreshTreePane() {
  static bool warned = false;
  Warn_not_available_once(&warned, 0, "CMainFrame::RefreshTreePane");
}

void CMainFrame::ClearTree() {
  static bool warned = false;
  Warn_not_available_once(&warned, 0, "CMainFrame::ClearTree");
}

void CMainFrame::DetachScreenFromTree(CScreenGroup*) {
  static bool warned = false;
  Warn_not_available_once(&warned, 0, "CMainFrame::DetachScreenFromTree");
}

int CGridmorphApp::ActivateRunningEditor(EditorProcess*) {
  static bool warned = false;
  Warn_not_available_once(&warned, 0, "CGridmorphApp::ActivateRunningEditor");
  return 0;
}
