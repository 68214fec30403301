// Until the key dispatch and the connection choice come, keys are only
// remembered and no connection is offered.
#include "client/shell/host_keys.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warnedKeys = false;
bool g_warnedConnect = false;
WORD g_lastKey = 0;
}  // namespace

void Send_host_key(int session, WORD key) {
  g_lastKey = key;
  Warn_not_available_once(&g_warnedKeys, LOGMOD_KEYBOARD, "the session key dispatch");
}

void Connect_on_first_key(int session) {
  Warn_not_available_once(&g_warnedConnect, LOGMOD_SHELL, "connecting on the first key");
}

WORD Last_host_key() { return g_lastKey; }
void Reset_host_keys() { g_lastKey = 0; }
