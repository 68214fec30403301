// Until the sound output comes, a beep is only counted.
#include "client/shell/beeps.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/shell/standin_notice.h"

namespace {
// One flag serves the four beep functions, so the missing-sound notice is shared between them.
bool g_warned = false;
int g_errorBeeps = 0;
int g_messageBeeps = 0;
// One byte longer than the setting: the copy fills the setting's size and the last byte stays
// zero, so the text is ended even when the setting is full.
char g_lastMessageSound[sizeof TerminalConfig::MessageBeepBytes + 1] = {};
char g_lastErrorSound[sizeof TerminalConfig::ErrorBeepBytes + 1] = {};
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

void Sound_message_beep_or_com() {
  if (g_pSettings->SilentMode) return;
  ++g_messageBeeps;
  std::memcpy(g_lastMessageSound, g_pSettings->MessageBeepBytes, sizeof g_pSettings->MessageBeepBytes);
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "sound output");
}

// Counts as an error beep and keeps the error sound, unlike the function above.
void Sound_message_beep() {
  if (g_pSettings->SilentMode) return;
  ++g_errorBeeps;
  std::memcpy(g_lastErrorSound, g_pSettings->ErrorBeepBytes, sizeof g_pSettings->ErrorBeepBytes);
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "sound output");
}

const char* Last_message_beep_sound() { return g_lastMessageSound; }
const char* Last_error_beep_sound() { return g_lastErrorSound; }

int Error_beep_count() { return g_errorBeeps; }
int Message_beep_count() { return g_messageBeeps; }

void Reset_beep_counts() {
  g_errorBeeps = 0;
  g_messageBeeps = 0;
  // Clearing the first byte is enough, since the sounds are handed out as zero-ended text.
  g_lastMessageSound[0] = 0;
  g_lastErrorSound[0] = 0;
}
