#include "client/net/monitor_notify.h"

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "The session monitor"); }

}  // namespace

void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag,
                                 const char* caption, int row, int column, int width) {
  Warn_once();
}

void Monitor_notify_button_removed(int identifier) { Warn_once(); }

void Monitor_notify_browser_state(int session, int action, const char16_t* argument) { Warn_once(); }

void Monitor_send_web_file(int session, const char* frame, const char16_t* url, const void* data, int length) {
  Warn_once();
}

void Monitor_notify_active_session() { Warn_once(); }
