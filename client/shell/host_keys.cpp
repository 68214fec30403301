// Connecting on the first key waits for the connection choice; until then
// it is only counted.
#include "client/shell/host_keys.h"

#include "client/emulation/keys5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/vt_keys.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warnedConnect = false;
WORD g_lastKey = 0;
int g_connectRequests = 0;
}  // namespace

void Send_host_key(int session, WORD key) {
  const SessionRecord* record = Get_session_record(session);
  if (!record) return;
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
  (void)session;
  ++g_connectRequests;
  Warn_not_available_once(&g_warnedConnect, LOGMOD_SHELL, "Connecting on the first key");
}

WORD Last_host_key() { return g_lastKey; }
int Connect_on_first_key_count() { return g_connectRequests; }
void Reset_host_keys() {
  g_lastKey = 0;
  g_connectRequests = 0;
}
