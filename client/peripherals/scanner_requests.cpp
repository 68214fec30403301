#include "client/peripherals/scanner_requests.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "The scanner extension"); }

}  // namespace

void Flash_scan_led(int value, int on, int off, int count) { Warn_once(); }

void Save_symbology_info() { Warn_once(); }

void Set_scanner_extension_state(int state, int flag) { Warn_once(); }
