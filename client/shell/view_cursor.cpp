// Until the screen view comes there is no view cursor to move.
#include "client/shell/view_cursor.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Sync_view_cursor(int session) {
  Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "the screen view cursor");
}
