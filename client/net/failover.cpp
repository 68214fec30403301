/*
 * Keeps, for each session, the order in which its server entries are tried. Build_failover_order
 * fills a session's table, and the first, next and previous lookups then walk it without changing
 * it. Places behind the last real entry hold the entry count, which also serves as the "no more
 * entries" answer. The build must come before any walk, because a zeroed table names entry 0 in
 * every place.
 */
#include "client/net/failover.h"

#include <cstdlib>
#include <utility>

#include "client/net/telnet_session.h"
#include "client/runtime/session.h"

namespace {

struct ServerEntryOrder {
  int entries[kMaxServerEntries];
  int count;          // the entry count it was built for
  int loadBalancing;  // and the flag
};
ServerEntryOrder g_orders[kMaxSessions];

ServerEntryOrder* Order_of(int session) {
  return session >= 0 && session < kMaxSessions ? &g_orders[session] : nullptr;
}

int Entry_count(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet ? telnet->server_entry_count : 0;
}

int Position_of(const ServerEntryOrder& order, int entry) {
  for (int position = 0; position < kMaxServerEntries; ++position) {
    if (order.entries[position] == entry) return position;
  }
  return -1;
}

// Shuffles the positions from `start` to the last one holding an entry of
// a type above 1.
void Shuffle(int session, ServerEntryOrder& order, int start) {
  const TelnetSession* telnet = Get_telnet_session(session);
  int last = -1;
  // Places between start and the last such entry take part whatever their type; those behind it
  // keep their order.
  for (int position = start; position < order.count; ++position) {
    int entry = order.entries[position];
    if (entry < kMaxServerEntries && telnet->server_entries[entry].Ferrogate_nType > 1) last = position;
  }
  const int length = last - start + 1;
  if (length < 2) return;
  srand(unsigned(GetTickCount()));
  for (int position = start; position <= last; ++position) {
    std::swap(order.entries[position], order.entries[start + rand() % length]);
  }
}

}  // namespace

void Build_failover_order(int session, int preferred, int loadBalancing) {
  ServerEntryOrder* order = Order_of(session);
  if (!order) return;
  const int count = Entry_count(session);
  // The single entry 0 is followed by 1, the end mark.
  if (count <= 1) {
    *order = {{0, 1, 1, 1}, 1, 0};
    return;
  }
  const int first = preferred >= 0 && preferred < count ? preferred : 0;
  // An unchanged request keeps the order, so a walk in progress is not reshuffled. With no
  // preferred entry, a shuffle may have moved entry 0 from the front, and the order is then built
  // again.
  if (order->entries[0] == first && order->count == count && order->loadBalancing == loadBalancing) return;
  int position = 0;
  order->entries[position++] = first;
  for (int entry = 0; entry < count && position < kMaxServerEntries; ++entry) {
    // Three entries with 1 preferred give 1, 0, 2 and then the filler 3.
    if (entry != first) order->entries[position++] = entry;
  }
  while (position < kMaxServerEntries) order->entries[position++] = count;
  order->count = count;
  order->loadBalancing = loadBalancing;
  // A preferred entry stays in front; without one the first place is shuffled too.
  if (loadBalancing) Shuffle(session, *order, preferred >= 0 ? 1 : 0);
}

int First_server_entry(int session) {
  const ServerEntryOrder* order = Order_of(session);
  return order ? order->entries[0] : 0;
}

int Next_server_entry(int session, int entry) {
  const int count = Entry_count(session);
  const ServerEntryOrder* order = Order_of(session);
  if (!order) return count;
  const int position = Position_of(*order, entry);
  // An unknown entry and the last place both answer the count.
  if (position < 0 || position >= kMaxServerEntries - 1) return count;
  return order->entries[position + 1];
}

int Previous_server_entry(int session, int entry) {
  const int count = Entry_count(session);
  const ServerEntryOrder* order = Order_of(session);
  if (!order) return count;
  const int position = Position_of(*order, entry);
  if (position <= 0) return count;
  return order->entries[position - 1];
}

void Reset_failover_orders() {
  // A zeroed count cannot match in Build_failover_order, so the next build for two or more entries
  // starts afresh.
  for (ServerEntryOrder& order : g_orders) order = {};
}
