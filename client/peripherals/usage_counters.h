// The usage statistics counters of each session.
#pragma once

#include "platform/windows.h"

// One more complete 5250, 3270 or VT/HP screen of the session.
void Count_transaction(int session);
DWORD Get_transaction_count(int session);
// Test control: every counter back to 0.
void Reset_usage_counters();
