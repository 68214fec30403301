// Until the status screens are built there is nothing to step or show.
#include "client/display/status_messages.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The status screens"); }
}  // namespace

void Status_message_idle() { Warn_once(); }
void Show_about_screen(int, int, int, int) { Warn_once(); }
