// Until the TCP event handling is built, events keep the connection state
// of the session records and hand host data to a running emulation; no
// emulation is started, no status text is formatted from the message file
// and no failover or resume happens.
#include "client/net/tcp_events.h"

#include <cstring>

#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/shell/helpers.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

namespace {

TcpEventObserver g_observer = nullptr;
void* g_observerContext = nullptr;

void Set_status(TelnetSession* telnet, const char* text) {
  qx_snprintf(telnet->status_text, sizeof telnet->status_text, "%s", text);
}

}  // namespace

TcpEventObserver Set_tcp_event_observer(TcpEventObserver observer, void* context) {
  TcpEventObserver previous = g_observer;
  g_observer = observer;
  g_observerContext = context;
  return previous;
}

void Tcp_event(int session, int event, const void* data, int length) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_TELNET, "The TCP event handling");
  if (g_observer) g_observer(g_observerContext, session, event, data, length);
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, "Received TCP EVENT: %d", event);
  TelnetSession* telnet = Get_telnet_session(session);
  SessionRecord* record = Get_session_record(session);
  if (!telnet) return;
  switch (event) {
    case TCP_EVENT_CONNECTED:
      telnet->connect_state = kTelnetConnected;
      Get_unix_time(&telnet->connect_time);
      telnet->auto_enter_pending = 0;
      if (record) {
        record->connect_state = kConnectStateConnected;
        record->record_mode = 1;
      }
      Set_status(telnet, "Connected");
      break;
    case TCP_EVENT_HOST_DATA: {
      const auto* host = static_cast<const HostRecord*>(data);
      if (record && record->type != EMULATION_NONE && host) {
        Process_host_data(session, host->data, host->length, host->eor, host->more);
      }
      break;
    }
    case TCP_EVENT_CONNECTING:
      telnet->connect_state = kTelnetConnecting;
      telnet->auto_enter_pending = 0;
      break;
    case TCP_EVENT_TERMINAL_TYPE:
      if (data && length > 0) telnet->terminal_type_index = *static_cast<const BYTE*>(data);
      break;
    case TCP_EVENT_ERROR:
    case TCP_EVENT_ADDRESSES:
      break;
    default:
      if (event > TCP_EVENT_SSH_FAILED) break;
      Set_status(telnet, "Connection failed");
      Telnet_close_session(session, 0, 0);
      break;
  }
}
