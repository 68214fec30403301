/*
 * Meets a request to place the cursor with a notice given once.
 */
#include "client/shell/screen_output.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Set_cursor_position(int row, int column) {
  Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "the screen view cursor");
}
