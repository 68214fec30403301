/*
 * Passes key codes to the emulation of a session's type and starts a connection when a key arrives
 * on a session not yet connected. The last code is shared across sessions.
 */
#include "client/shell/host_keys.h"

#include "client/emulation/keys5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_keys.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/shell/host_choice.h"
#include "client/runtime/session.h"

namespace {
WORD g_lastKey = 0;
}  // namespace

void Send_host_key(int session, WORD key) {
  const SessionRecord* record = Get_session_record(session);
  if (!record) return;
  // Kept once the session is known, even if its type matches no branch below.
  g_lastKey = key;
  if (record->type == EMULATION_3270) {
    Process_3270_key(session, key, 1);
  } else if (Is_5250_emulation(record->type)) {
    Process_5250_aid_key(session, key, 1);
  } else if (record->type == EMULATION_VTHP) {
    Process_vt_key(session, key);
  }
}

void Connect_on_first_key(int session) {
  if (g_bNonHostMode) return;
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet) return;
  if (telnet->connect_state == kTelnetNotConnected) {
    // Marked as connecting while the choice is made, so that nothing else
    // starts a connection of the session meanwhile.
    telnet->connect_state = kTelnetPreparing;
    const int chosen = Connect_with_profile_choice(session);
    // Telnet_connect runs with the state back at not connected; without a chosen profile the
    // pending automatic enter is dropped too.
    telnet->connect_state = kTelnetNotConnected;
    if (chosen) Telnet_connect(session);
    else telnet->auto_enter_pending = 0;
  } else if (g_bDisplayOn && session == g_nActiveSession) {
    g_bDisplayUpdateRequested = 1;
  }
}

WORD Last_host_key() { return g_lastKey; }
void Reset_host_keys() { g_lastKey = 0; }
