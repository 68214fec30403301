// The order without load balancing: the shuffle of the proxy entries comes
// with the failover itself.
#include "client/net/failover.h"

#include "client/net/telnet_session.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {

int g_order[kMaxSessions][kMaxServerEntries];

int Entry_count(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet ? telnet->server_entry_count : 0;
}

int Position_of(int session, int entry) {
  for (int position = 0; position < kMaxServerEntries; ++position) {
    if (g_order[session][position] == entry) return position;
  }
  return -1;
}

}  // namespace

void Build_failover_order(int session, int preferred, int loadBalancing) {
  if (session < 0 || session >= kMaxSessions) return;
  if (loadBalancing) {
    static bool warned = false;
    Warn_not_available_once(&warned, LOGMOD_TELNET, "Load balancing of server entries");
  }
  int count = Entry_count(session);
  int first = preferred >= 0 && preferred < count ? preferred : 0;
  int position = 0;
  g_order[session][position++] = first;
  for (int entry = 0; entry < count && position < kMaxServerEntries; ++entry) {
    if (entry != first) g_order[session][position++] = entry;
  }
  while (position < kMaxServerEntries) g_order[session][position++] = count > 0 ? count : 1;
}

int First_server_entry(int session) {
  return session >= 0 && session < kMaxSessions ? g_order[session][0] : 0;
}

int Next_server_entry(int session, int entry) {
  int count = Entry_count(session);
  if (session < 0 || session >= kMaxSessions) return count;
  int position = Position_of(session, entry);
  if (position < 0 || position >= kMaxServerEntries - 1) return count;
  return g_order[session][position + 1];
}

int Previous_server_entry(int session, int entry) {
  int count = Entry_count(session);
  if (session < 0 || session >= kMaxSessions) return count;
  int position = Position_of(session, entry);
  if (position <= 0) return count;
  return g_order[session][position - 1];
}
