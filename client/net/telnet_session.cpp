/*
 * Keeps the session records in a static array and sets them up on first use, since
 * Get_telnet_session prepares them before it returns a pointer. A record owns its handshake_reply,
 * so clearing one means freeing that text first.
 */
#include "client/net/telnet_session.h"

#include <cstdlib>
#include <cstring>

#include "client/runtime/session.h"

namespace {

TelnetSession g_telnetSessions[kMaxSessions];
bool g_telnetSessionsReady = false;

void Prepare_records() {
  if (g_telnetSessionsReady) return;
  g_telnetSessionsReady = true;
  const BYTE noMac[6] = {};
  for (TelnetSession& record : g_telnetSessions) {
    // Must be null before Init_telnet_session, which frees it. Reset_telnet_sessions frees the
    // replies beforehand, as they would leak here.
    record.handshake_reply = nullptr;
    Init_telnet_session(&record, noMac, 0);
  }
}

}  // namespace

void Init_telnet_session(TelnetSession* record, const BYTE mac[6], DWORD ipAddress) {
  free(record->handshake_reply);
  memset(record, 0, sizeof *record);
  record->terminal_type_index = kNoTerminalType;
  record->connect_state = kTelnetNotConnected;
  record->auto_enter_pending = 1;
  record->host_profile_index = -1;
  record->current_server_entry = -1;
  memcpy(record->mac_address, mac, sizeof record->mac_address);
  record->ip_address = ipAddress;
}

TelnetSession* Get_telnet_session(int session) {
  if (session < 0 || session >= kMaxSessions) return nullptr;
  Prepare_records();
  return &g_telnetSessions[session];
}

void Reset_telnet_sessions() {
  if (g_telnetSessionsReady) {
    for (TelnetSession& record : g_telnetSessions) {
      free(record.handshake_reply);
      record.handshake_reply = nullptr;
    }
  }
  g_telnetSessionsReady = false;
  Prepare_records();
}
