/*
 * Keeps four running totals for each of sessions 0 to 3 and forwards each event by name to the
 * matching rate item of the usage statistics. A counting call first raises its own total and then
 * calls Count_rate, so the total grows even when no rate item takes the event. The names passed to
 * Count_rate must match the item names that CUsageStatistics creates.
 */
#include "client/peripherals/usage_counters.h"

#include <cstring>

#include "client/peripherals/usage_statistics.h"

namespace {
constexpr int kCountedSessions = 4;
DWORD g_transactions[kCountedSessions];
DWORD g_barcodeScans[kCountedSessions];
DWORD g_msrScans[kCountedSessions];
DWORD g_rfidScans[kCountedSessions];

// A session outside 0 to 3, such as -1 or 4, is ignored.
void Count(DWORD* counters, int session) {
  if (session >= 0 && session < kCountedSessions) ++counters[session];
}
DWORD Read(const DWORD* counters, int session) {
  return session >= 0 && session < kCountedSessions ? counters[session] : 0;
}
}  // namespace

void Count_transaction(int session) {
  Count(g_transactions, session);
  Count_rate(session, "Transactions");
}
DWORD Get_transaction_count(int session) { return Read(g_transactions, session); }
void Count_barcode_scan(int session) {
  Count(g_barcodeScans, session);
  Count_rate(session, "Barcode Scans");
}
void Count_msr_scan(int session) {
  Count(g_msrScans, session);
  Count_rate(session, "MSR Scans");
}
void Count_rfid_scan(int session) {
  Count(g_rfidScans, session);
  Count_rate(session, "RFID Scans");
}
DWORD Get_barcode_scan_count(int session) { return Read(g_barcodeScans, session); }
DWORD Get_msr_scan_count(int session) { return Read(g_msrScans, session); }
DWORD Get_rfid_scan_count(int session) { return Read(g_rfidScans, session); }

void Reset_usage_counters() {
  // In the loop the arrays are plain pointers, so the size comes from g_transactions; the four
  // arrays must keep the same length.
  for (DWORD* counters : {g_transactions, g_barcodeScans, g_msrScans, g_rfidScans})
    memset(counters, 0, sizeof g_transactions);
}
