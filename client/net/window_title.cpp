#include "client/net/window_title.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Update_window_title(int session) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "Window titles");
}
