// The usage statistics counters of each session.
#pragma once

#include "platform/windows.h"

// One more complete 5250, 3270 or VT/HP screen of the session.
void Count_transaction(int session);
DWORD Get_transaction_count(int session);
// One more bar-code, magnetic-stripe or RFID scan in the session.
void Count_barcode_scan(int session);
void Count_msr_scan(int session);
void Count_rfid_scan(int session);
DWORD Get_barcode_scan_count(int session);
DWORD Get_msr_scan_count(int session);
DWORD Get_rfid_scan_count(int session);
// Test control: every counter back to 0.
void Reset_usage_counters();
