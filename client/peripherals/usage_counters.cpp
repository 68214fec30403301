// The counters are kept; sending them to the management agent comes with
// the usage statistics.
#include "client/peripherals/usage_counters.h"

#include <cstring>

namespace {
constexpr int kCountedSessions = 4;
DWORD g_transactions[kCountedSessions];
}  // namespace

void Count_transaction(int session) {
  if (session >= 0 && session < kCountedSessions) ++g_transactions[session];
}

DWORD Get_transaction_count(int session) {
  return session >= 0 && session < kCountedSessions ? g_transactions[session] : 0;
}

void Reset_usage_counters() { memset(g_transactions, 0, sizeof g_transactions); }
