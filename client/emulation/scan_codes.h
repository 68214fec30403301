// Numbers the scan path above and the emulations share: the bar-code types
// of data that is no bar code, the scan work buffer's size and the scanner
// states of the "CMD:" screen marker.
#pragma once

#include "platform/windows.h"

// Bar-code types beside the symbologies.
constexpr int kUnknownBarcodeType = 90;
constexpr int kMagneticStripeType = 100;
constexpr int kRfidType = 101;

// The work buffer's usable size: handlers never make scanned data longer.
constexpr int kScanWorkMax = 4299;

// The scanner state that the "CMD:" screen marker chose last
// (g_nScanMarkerState), applied after the host data of a read command.
constexpr DWORD kScanMarkerNone = 0;
constexpr DWORD kScanMarkerOff = 1;               // "SS0"
constexpr DWORD kScanMarkerOn = 2;                // "SS1"
constexpr DWORD kScanMarkerOffForwardTrigger = 3; // "SS2"
