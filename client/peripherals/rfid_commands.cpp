#include "client/peripherals/rfid_commands.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Rfid_handle_host_command(ScreenVthp* record, const BYTE* data, int from, int final) {
  Warn_not_available_once(&g_warned, LOGMOD_EXTENSION, "The RFID reader");
}
