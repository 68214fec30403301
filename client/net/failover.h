// The order in which a session tries its server entries.
#pragma once

// Position 0 holds the preferred entry (or entry 0), then the others in
// ascending order; with fewer than four entries the entry count follows the
// last.
void Build_failover_order(int session, int preferred, int loadBalancing);
// The entry at position 0.
int First_server_entry(int session);
// The entry after / before `entry` in the order, or the entry count.
int Next_server_entry(int session, int entry);
int Previous_server_entry(int session, int entry);
