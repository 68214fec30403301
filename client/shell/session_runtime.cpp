// Until the runtime set-up and test mode are built: nothing to set up and
// test mode never runs.
#include "client/shell/session_runtime.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Init_session_runtime() {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The session runtime set-up");
  return 0;
}

void Free_session_runtime() {}

int Test_mode_linked() { return 0; }

void Send_test_string(int session) { (void)session; }

HBITMAP Load_bmp_file(const WCHAR*) { return nullptr; }
char* Log_screen_name_and_comment() { return nullptr; }
