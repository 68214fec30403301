#include "client/peripherals/usage_counters.h"

#include <cstring>

#include "client/peripherals/usage_statistics.h"

namespace {
constexpr int kCountedSessions = 4;
DWORD g_transactions[kCountedSessions];
}  // namespace

void Count_transaction(int session) {
  if (session >= 0 && session < kCountedSessions) ++g_transactions[session];
  Count_rate(session, "Transactions");
}

void Count_barcode_scan(int session) { Count_rate(session, "Barcode Scans"); }
void Count_msr_scan(int session) { Count_rate(session, "MSR Scans"); }
void Count_rfid_scan(int session) { Count_rate(session, "RFID Scans"); }

DWORD Get_transaction_count(int session) {
  return session >= 0 && session < kCountedSessions ? g_transactions[session] : 0;
}

void Reset_usage_counters() { memset(g_transactions, 0, sizeof g_transactions); }
