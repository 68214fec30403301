// Without a scanner or RFID extension every request answers 0.
#include "client/peripherals/scanner_control.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warnedScanner = false;
bool g_warnedRfid = false;
}  // namespace

int Turn_scanner_on(int explicitRequest) {
  Warn_not_available_once(&g_warnedScanner, LOGMOD_SCANNER, "the scanner extension");
  return 0;
}

int Turn_scanner_off(int explicitRequest) {
  Warn_not_available_once(&g_warnedScanner, LOGMOD_SCANNER, "the scanner extension");
  return 0;
}

int Turn_scanner_off_forward_trigger(int explicitRequest) {
  Warn_not_available_once(&g_warnedScanner, LOGMOD_SCANNER, "the scanner extension");
  return 0;
}

void Rfid_field_entered(int length, int column, int row) {
  Warn_not_available_once(&g_warnedRfid, LOGMOD_SCANNER, "the RFID extension");
}
