// The order in which a session tries its server entries.
#pragma once

// Position 0 holds the preferred entry (entry 0 when none is given), then
// the others in ascending order; with fewer than four entries the entry
// count follows the last. An order built for the same first entry, entry
// count and load-balancing flag stays as it is. With load balancing the
// proxy entries after the preferred one are shuffled; host entries at the
// end stay last.
void Build_failover_order(int session, int preferred, int loadBalancing);
// The entry at position 0.
int First_server_entry(int session);
// The entry after / before `entry` in the order, or the entry count (the
// last one, or an entry not in the first three positions, has none after
// it).
int Next_server_entry(int session, int entry);
int Previous_server_entry(int session, int entry);

// Test control: every order forgotten.
void Reset_failover_orders();
