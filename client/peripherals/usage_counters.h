// The counts of the usage statistics, per session (0-based): host
// transactions and scans, each one more in the session's rate item.
#pragma once

#include "platform/windows.h"

// One more complete 5250, 3270, VT/HP or WEB host transaction.
void Count_transaction(int session);
void Count_barcode_scan(int session);
void Count_msr_scan(int session);
void Count_rfid_scan(int session);

// Test control: the transactions counted since the last reset, whether or
// not a statistics object was there to take them.
DWORD Get_transaction_count(int session);
void Reset_usage_counters();
