#include "client/net/monitor_notify.h"

#include <atomic>

#include "client/shell/standin_notice.h"

namespace {

bool g_warned = false;
std::atomic<int> g_clientReady{0};
std::atomic<int> g_webContentsSent{0};

void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_NETWORK, "The session monitor"); }

}  // namespace

void Monitor_notify_button_added(int identifier, int session, int ownerKind, int viewFlag,
                                 const char* caption, int row, int column, int width) {
  Warn_once();
}

void Monitor_notify_button_removed(int identifier) { Warn_once(); }

void Monitor_notify_browser_state(int session, int action, const char16_t* argument) { Warn_once(); }

int Monitor_client_ready() { return g_clientReady.load(); }

void Monitor_send_web_content(int session, const char16_t* url, const char16_t* mimeType, const void* data,
                              int length) {
  Warn_once();
  ++g_webContentsSent;
}

void Set_monitor_client_ready(int ready) {
  g_clientReady = ready;
  g_webContentsSent = 0;
}

int Monitor_web_contents_sent() { return g_webContentsSent.load(); }

void Monitor_send_web_file(int session, const char* frame, const char16_t* url, const void* data, int length) {
  Warn_once();
}

void Monitor_notify_active_session() { Warn_once(); }
