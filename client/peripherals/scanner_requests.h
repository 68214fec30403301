// Direct requests to the scanner extension: the scan LED and the scanner
// state.
#pragma once

// FlashScanLED of the scanner extension with the four values passed through.
void Flash_scan_led(int value, int on, int off, int count);
// A direct scanner state request (CScannerExtensionInterface::SetScannerState).
void Set_scanner_extension_state(int state, int flag);
