/*
 * Switches the scanner's beep through the extension object and remembers whether it is held;
 * without that object both calls leave the flag as it was.
 */
#include "client/peripherals/scan_beep.h"

#include "client/config/terminal_config.h"
#include "client/peripherals/scanner_interface.h"

namespace {

BYTE g_bScanBeepHeld = 0;

bool Scanner_beeps_itself() { return g_pSettings && g_pSettings->Scanner.bScannerBeeps; }

}  // namespace

void Hold_scan_beep() {
  if (!g_pScannerExtension) return;
  g_bScanBeepHeld = 1;
  if (Scanner_beeps_itself()) {
    g_pScannerExtension->SetScanBeep(TRUE);
    // A scanner that beeps by itself therefore does not count as held.
    g_bScanBeepHeld = 0;
  } else {
    g_pScannerExtension->SetScanBeep(FALSE);
  }
}

void Release_scan_beep() {
  if (!g_pScannerExtension) return;
  g_bScanBeepHeld = 0;
  g_pScannerExtension->SetScanBeep(Scanner_beeps_itself() ? TRUE : FALSE);
}

bool Scan_beep_held() { return g_bScanBeepHeld != 0; }
