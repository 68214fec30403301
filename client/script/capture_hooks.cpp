// Until script capture and the capture file writer are built nothing is
// recorded.
#include "client/script/capture_hooks.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Script and screen capture"); }
}  // namespace

void Capture_cursor_move(int, int) {}
void Write_captured_screen(void*) { Warn_once(); }
