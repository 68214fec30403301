// The scanner's state when the display ends. The card and tag readers'
// periodic work waits for their interfaces.
#include "client/peripherals/reader_work.h"

#include "client/config/terminal_config.h"
#include "client/peripherals/scanner_interface.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SCANNER, "The card and tag readers"); }
}  // namespace

void Msr_do_work() { Warn_once(); }
void Rfid_do_work(int) { Warn_once(); }

void Set_scanner_exit_state() {
  if (!g_pScannerExtension) return;
  const BYTE enabled = g_pSettings ? g_pSettings->ScannerEnabledOnExit : 0;
  g_pScannerExtension->SetGlobalParameter(kScannerParamEnabledAtExit, &enabled);
  g_pScannerExtension->SetScannerState(enabled ? SCNS_READY_TO_SCAN : SCNS_READY_FOR_REQUESTS,
                                       FALSE);
}
