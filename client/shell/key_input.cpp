// Until the key queue is built a key goes straight to the active session.
#include "client/shell/key_input.h"

#include "client/shell/key_dispatch.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int PutKey(WORD key, int) {
  Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The key queue");
  Process_session_key(g_nActiveSession, key);
  return 1;
}

void AddKey(WORD key) { PutKey(key, kKeySourceUser); }
