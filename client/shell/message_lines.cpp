// Until the message file and the message box come, the number asked for
// is only remembered.
#include "client/shell/message_lines.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
int g_lastMessage = -1;
}  // namespace

void Display_message_number(int message, int lines, int width, int holdLevel) {
  g_lastMessage = message;
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "the emulator message lines");
}

int Last_message_number() { return g_lastMessage; }
void Reset_message_lines() { g_lastMessage = -1; }
