/*
 * Hands LED and state requests to the scanner extension through g_pScannerExtension; while that
 * pointer is null, both functions do nothing and report nothing.
 */
#include "client/peripherals/scanner_requests.h"

#include "client/peripherals/scanner_interface.h"

void Flash_scan_led(int value, int on, int off, int count) {
  if (g_pScannerExtension) {
    g_pScannerExtension->FlashScanLED(static_cast<DWORD>(value), static_cast<DWORD>(on),
                                      static_cast<DWORD>(off), static_cast<DWORD>(count));
  }
}

void Set_scanner_extension_state(int state, int flag) {
  if (g_pScannerExtension) g_pScannerExtension->SetScannerState(state, flag);
}
