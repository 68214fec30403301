// Until the HP local screens are built they show nothing.
#include "client/emulation/hp_screens.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_VTHP, "The HP local screens"); }
}  // namespace

void Show_hp_modes_menu() { Warn_once(); }
void Show_hp_function_key_labels() { Warn_once(); }
void Display_vt_message_row() { Warn_once(); }
