// Direct requests to the scanner extension: the scan LED, the symbology
// settings and the scanner state.
#pragma once

// FlashScanLED of the scanner extension with the four values passed through.
void Flash_scan_led(int value, int on, int off, int count);
// Pushes the symbology settings of the configuration to the scanner.
void Save_symbology_info();
// A direct scanner state request (CScannerExtensionInterface::SetScannerState).
void Set_scanner_extension_state(int state, int flag);
