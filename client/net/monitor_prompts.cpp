// Until the console's remote prompts are built nothing is sent: callers
// show their prompts on the device.
#include "client/net/monitor_prompts.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "Remote prompts on the session monitor"); }
}  // namespace

int Monitor_remote_message_box(const WCHAR*, const WCHAR*, UINT, AsyncDialogResult*) {
  Warn_once();
  return 0;
}

int Monitor_remote_input_box(const WCHAR*, const WCHAR*, const WCHAR*, UINT, UINT, UINT, INT, INT,
                             AsyncDialogResult*) {
  Warn_once();
  return 0;
}
