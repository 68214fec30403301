#include "client/net/monitor_login_spacing.h"

#include <cstring>

namespace {

// Enough addresses for a site's consoles; when full, the entry whose last
// failure lies furthest back is reused. The budget of all addresses
// together does not depend on this table, so rotating addresses gains
// nothing.
constexpr int kEntries = 32;
// An address (or all of them) quiet this long after its wait starts afresh.
constexpr DWORD kForgetAfterMs = 10 * 60 * 1000;

struct Entry {
  DWORD address;
  DWORD failures;  // 0: unused
  DWORD waitFrom;
  DWORD waitLength;
};

Entry g_entries[kEntries];

// All addresses together: the times of the latest failures, and once the
// budget is spent the growing wait every login meets (an entry of its own,
// whose failures count from the one that spent the budget).
struct Budget {
  DWORD recent[kMonitorLoginBudgetFailures];
  DWORD count;
  DWORD next;
  Entry spent;
};
Budget g_budget;

// Addresses that logged in lately; when full, the oldest success is
// reused.
struct Success {
  DWORD address;
  DWORD at;
  bool used;
};
constexpr int kSuccesses = 8;
Success g_successes[kSuccesses];

bool Trusted(DWORD address, DWORD now) {
  for (const Success& success : g_successes) {
    if (success.used && success.address == address && now - success.at < kMonitorLoginTrustedMs) return true;
  }
  return false;
}

Entry* Find(DWORD address) {
  for (Entry& entry : g_entries) {
    if (entry.failures && entry.address == address) return &entry;
  }
  return nullptr;
}

bool Forgotten(const Entry& entry, DWORD now) { return now - entry.waitFrom >= entry.waitLength + kForgetAfterMs; }

DWORD Remaining(const Entry* entry, DWORD now) {
  if (!entry || !entry->failures) return 0;
  const DWORD passed = now - entry->waitFrom;
  return passed < entry->waitLength ? entry->waitLength - passed : 0;
}

// One more failure of the entry: its wait from now doubles.
DWORD Step(Entry& entry, DWORD now) {
  ++entry.failures;
  DWORD wait = kMonitorLoginSpacingFirstMs;
  for (DWORD i = 1; i < entry.failures && wait < kMonitorLoginSpacingMaxMs; ++i) wait *= 2;
  if (wait > kMonitorLoginSpacingMaxMs) wait = kMonitorLoginSpacingMaxMs;
  entry.waitFrom = now;
  entry.waitLength = wait;
  return wait;
}

// Counts the failure against all addresses; the wait every login meets
// from now (0 while the budget lasts).
DWORD Budget_failed(DWORD now, bool* spentNow) {
  Budget& budget = g_budget;
  if (budget.spent.failures && Forgotten(budget.spent, now)) budget.spent.failures = 0;
  budget.recent[budget.next] = now;
  budget.next = (budget.next + 1) % kMonitorLoginBudgetFailures;
  if (budget.count < kMonitorLoginBudgetFailures) ++budget.count;
  if (budget.spent.failures) return Step(budget.spent, now);
  // The oldest of the last ones lies where the next one goes.
  const DWORD oldest = budget.recent[budget.next];
  if (budget.count < kMonitorLoginBudgetFailures || now - oldest >= kMonitorLoginBudgetWindowMs) return 0;
  if (spentNow) *spentNow = true;
  return Step(budget.spent, now);
}

}  // namespace

DWORD Monitor_login_global_wait(DWORD address, DWORD now) {
  return Trusted(address, now) ? 0 : Remaining(&g_budget.spent, now);
}

DWORD Monitor_login_wait(DWORD address, DWORD now) {
  const DWORD own = Remaining(Find(address), now);
  const DWORD all = Monitor_login_global_wait(address, now);
  return own > all ? own : all;
}

DWORD Monitor_login_failed(DWORD address, DWORD now, bool* budgetSpent) {
  if (budgetSpent) *budgetSpent = false;
  Entry* entry = Find(address);
  if (entry && Forgotten(*entry, now)) entry->failures = 0;
  if (!entry || !entry->failures) {
    Entry* reuse = nullptr;
    for (Entry& candidate : g_entries) {
      if (!candidate.failures) {
        reuse = &candidate;
        break;
      }
      if (!reuse || now - candidate.waitFrom > now - reuse->waitFrom) reuse = &candidate;
    }
    entry = reuse;
    *entry = Entry{address, 0, now, 0};
  }
  const DWORD own = Step(*entry, now);
  const DWORD all = Budget_failed(now, budgetSpent);
  return own > all || Trusted(address, now) ? own : all;
}

void Monitor_login_succeeded(DWORD address, DWORD now) {
  if (Entry* entry = Find(address)) entry->failures = 0;
  Success* slot = nullptr;
  for (Success& success : g_successes) {
    if (success.used && success.address == address) slot = &success;
  }
  for (Success& success : g_successes) {
    if (slot && (slot->address == address || !slot->used)) break;
    if (!slot || !success.used || now - success.at > now - slot->at) slot = &success;
  }
  *slot = Success{address, now, true};
}

void Monitor_login_spacing_reset() {
  memset(g_entries, 0, sizeof g_entries);
  memset(&g_budget, 0, sizeof g_budget);
  memset(g_successes, 0, sizeof g_successes);
}
