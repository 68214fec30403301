// The counts of the usage statistics, per session (0-based): host
// transactions and scans, each one more in the session's rate item.
#pragma once

#include "platform/windows.h"

// One more complete 5250, 3270, VT/HP or WEB host transaction.
void Count_transaction(int session);
// One more bar-code, magnetic-stripe or RFID scan in the session.
void Count_barcode_scan(int session);
void Count_msr_scan(int session);
void Count_rfid_scan(int session);

// Test controls: what was counted since the last reset, whether or not a
// statistics object was there to take it, and every counter back to 0.
DWORD Get_transaction_count(int session);
DWORD Get_barcode_scan_count(int session);
DWORD Get_msr_scan_count(int session);
DWORD Get_rfid_scan_count(int session);
void Reset_usage_counters();
