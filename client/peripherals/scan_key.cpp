/*
 * Passes questions about the trigger key to the scanner extension object and answers 0 while there
 * is none.
 */
#include "client/peripherals/scan_key.h"

#include "client/peripherals/scanner_interface.h"

int Scanner_is_scan_key(WORD key) { return g_pScannerExtension ? g_pScannerExtension->IsScanKey(key) : 0; }
int Scanner_scan_key_pressed() { return g_pScannerExtension ? g_pScannerExtension->ScanKeyPressed() : 0; }
int Scanner_scan_key_released() { return g_pScannerExtension ? g_pScannerExtension->ScanKeyReleased() : 0; }
