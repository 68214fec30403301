#include "client/net/telnet_session.h"

#include <cstring>

#include "client/shell/session.h"

namespace {

TelnetSession g_telnetSessions[kMaxSessions];
bool g_telnetSessionsReady = false;

void Prepare_records() {
  if (g_telnetSessionsReady) return;
  g_telnetSessionsReady = true;
  for (TelnetSession& record : g_telnetSessions) {
    memset(&record, 0, sizeof(record));
    record.terminal_type_index = kNoTerminalType;
  }
}

}  // namespace

TelnetSession* Get_telnet_session(int session) {
  if (session < 0 || session >= kMaxSessions) return nullptr;
  Prepare_records();
  return &g_telnetSessions[session];
}

void Reset_telnet_sessions() {
  g_telnetSessionsReady = false;
  Prepare_records();
}
