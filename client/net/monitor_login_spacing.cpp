#include "client/net/monitor_login_spacing.h"

#include <cstring>

namespace {

// Enough addresses for a site's consoles; when full, the entry whose last
// failure lies furthest back is reused.
constexpr int kEntries = 32;
// An address that stayed quiet this long after its wait starts afresh.
constexpr DWORD kForgetAfterMs = 10 * 60 * 1000;

struct Entry {
  DWORD address;
  DWORD failures;  // 0: unused
  DWORD waitFrom;
  DWORD waitLength;
};

Entry g_entries[kEntries];

Entry* Find(DWORD address) {
  for (Entry& entry : g_entries) {
    if (entry.failures && entry.address == address) return &entry;
  }
  return nullptr;
}

bool Forgotten(const Entry& entry, DWORD now) { return now - entry.waitFrom >= entry.waitLength + kForgetAfterMs; }

}  // namespace

DWORD Monitor_login_wait(DWORD address, DWORD now) {
  const Entry* entry = Find(address);
  if (!entry) return 0;
  const DWORD passed = now - entry->waitFrom;
  return passed < entry->waitLength ? entry->waitLength - passed : 0;
}

DWORD Monitor_login_failed(DWORD address, DWORD now) {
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
  ++entry->failures;
  DWORD wait = kMonitorLoginSpacingFirstMs;
  for (DWORD i = 1; i < entry->failures && wait < kMonitorLoginSpacingMaxMs; ++i) wait *= 2;
  if (wait > kMonitorLoginSpacingMaxMs) wait = kMonitorLoginSpacingMaxMs;
  entry->waitFrom = now;
  entry->waitLength = wait;
  return wait;
}

void Monitor_login_succeeded(DWORD address) {
  if (Entry* entry = Find(address)) entry->failures = 0;
}

void Monitor_login_spacing_reset() { memset(g_entries, 0, sizeof g_entries); }
