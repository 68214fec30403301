// Until the reformatting runtime is built no screen is loaded and no action
// is performed.
#include "client/reformat/screen_actions.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_REFORMAT, "Reformatting"); }
}  // namespace

int Load_reformat_file(const WCHAR*) {
  Warn_once();
  return 0;
}
void Set_screen_actions(void*) {}
void Continue_screen_actions() {}
void Free_supporting_actions() {}
void Free_reformat_screens() {}
int Perform_local_action(void*, const WCHAR*, int) {
  Warn_once();
  return 0;
}
