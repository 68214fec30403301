// Until the message lines come, nothing is ever shown.
#include "client/shell/incoming_message.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Display_incoming_message(int session, int show) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "the incoming-message line");
  return 0;
}
