/*
 * Closes a session's connection and leaves the disconnected message in its telnet status text. The
 * path for the active session goes on if either its session record or its telnet record has a
 * connect state, and saves the resume data before the close, while the session is still as it was.
 */
#include "client/shell/session_disconnect.h"

#include "client/net/session_resume.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/runtime/message_file.h"
#include "client/runtime/session.h"

namespace {
constexpr int kDisconnectedMessage = 37;
}  // namespace

void Close_session_as_disconnected(int session, int userRequest) {
  if (TelnetSession* telnet = Get_telnet_session(session)) {
    Get_emulator_message(kDisconnectedMessage, 0, telnet->status_text, sizeof telnet->status_text, 0,
                         kMessageTrimBlanks);
  }
  Telnet_close_session(session, userRequest, 0);
  // A session in the background has nothing on the display to renew.
  if (session == g_nActiveSession) g_bDisplayUpdateRequested = 1;
}

void Disconnect_active_session() {
  const int session = g_nActiveSession;
  const SessionRecord* record = Get_session_record(session);
  const TelnetSession* telnet = Get_telnet_session(session);
  if (!(record && record->connect_state) && !(telnet && telnet->connect_state)) return;
  Save_session_resume_at_disconnect(session);
  Close_session_as_disconnected(session, 1);
}
