// Until scripts run no script has a hot key; the keyboard-disabled bytes
// are the scripts' to set.
#include "client/script/hot_key_scripts.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Start_hot_key_scripts(int, WORD, BYTE) {
  Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Script hot keys");
  return 0;
}

BYTE g_abKeyboardDisabledByScripts[4] = {};

int Keyboard_disabled_by_scripts(int session) {
  return session >= 0 && session < 4 ? g_abKeyboardDisabledByScripts[session] : 0;
}
