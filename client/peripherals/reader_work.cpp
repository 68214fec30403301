// The scanner's state when the display ends.
#include "client/peripherals/reader_work.h"

#include "client/config/terminal_config.h"
#include "client/peripherals/scanner_interface.h"

void Set_scanner_exit_state() {
  if (!g_pScannerExtension) return;
  // Without settings the value is 0 and the scanner ends in SCNS_READY_FOR_REQUESTS; any nonzero
  // setting leaves it in SCNS_READY_TO_SCAN.
  const BYTE enabled = g_pSettings ? g_pSettings->ScannerEnabledOnExit : 0;
  g_pScannerExtension->SetGlobalParameter(kScannerParamEnabledAtExit, &enabled);
  g_pScannerExtension->SetScannerState(enabled ? SCNS_READY_TO_SCAN : SCNS_READY_FOR_REQUESTS,
                                       FALSE);
}
