// Until the sound output comes, a beep is only counted.
#include "client/shell/beeps.h"

#include "client/config/terminal_config.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
int g_errorBeeps = 0;
int g_messageBeeps = 0;
}  // namespace

void Error_beep() {
  if (g_pSettings->SilentMode) return;
  ++g_errorBeeps;
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "sound output");
}

void Message_beep() {
  if (g_pSettings->SilentMode) return;
  ++g_messageBeeps;
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "sound output");
}

int Error_beep_count() { return g_errorBeeps; }
int Message_beep_count() { return g_messageBeeps; }

void Reset_beep_counts() {
  g_errorBeeps = 0;
  g_messageBeeps = 0;
}
