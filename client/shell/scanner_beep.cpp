// Until the scanner extension's event sounds are reached, the good-read
// sound is the message beep, as it is on a device without that extension.
#include "client/shell/scanner_beep.h"

#include "client/shell/beeps.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Play_scanner_beep(int value) {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The scanner's good-read sound");
  Message_beep();
}
