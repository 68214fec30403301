// Until the key queue and its dispatch are built, a session's keyboard is
// inhibited only by its own response-pending flag and no key is queued.
#include "client/shell/key_dispatch.h"

#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The key queue"); }

}  // namespace

int Input_is_inhibited(int session) {
  const SessionRecord* record = Get_session_record(session);
  return record && record->response_pending ? 1 : 0;
}

int Scan_blocked_by_lock() { return 0; }

void Process_keyboard_input() { Warn_once(); }

void Process_session_key(int session, WORD key) {
  Warn_once();
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_KEYBOARD, "Key 0x%04X for session %d", key, session);
}

int Key_queue_empty() { return 1; }
