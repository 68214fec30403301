/*
 * Turns the numbered connection events of a telnet session into its state, its status text and
 * what the person is told. Tcp_event is the way in: it first tries to resume a lost proxy session,
 * then to fail over to the next server entry, and only when neither applies does Handle_event act
 * on the event itself. Handlers write the status text before they close the session, and Tcp_event
 * redraws and reports that text afterwards. Choose_session_emulation starts the emulation that
 * fits the terminal type, whether a connect, a change of type or the first host data asks for it.
 * Tcp_event can be entered again from within itself, as a resume reports its own connecting event
 * through it.
 */
#include "client/net/tcp_events.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "client/config/terminal_config.h"
#include "client/net/failover.h"
#include "client/net/ferrogate_handshake.h"
#include "client/net/ferrogate_resume.h"
#include "client/net/monitor_messages.h"
#include "client/net/net_services.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_log.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "client/net/window_title.h"
#include "client/runtime/activity.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/message_file.h"
#include "client/runtime/problems.h"
#include "client/runtime/session.h"

namespace {

constexpr DWORD kMonitorTcpEvent = 102;
constexpr int kNotConnectedMessage = 37;
constexpr int kConnectedMessage = 38;
constexpr int kRefusedMessage = 39;
constexpr int kTimedOutMessage = 40;
constexpr int kUnsupportedMessage = 41;
constexpr int kClosedMessage = 42;
constexpr int kConnectingMessage = 43;
constexpr int kInUseMessage = 44;
constexpr int kBadAddressMessage = 45;
constexpr int kNoSocketMessage = 46;
constexpr int kMessageLimit = 199;
constexpr int kConnectTestColumn = 10;
constexpr const WCHAR kResumeKey[] = u"Software\\Quorvane\\Telnet\\Resume";
// Tell_problem_once keys of the sessions' connection problems.
constexpr int kTellSessionKey = 100;

// Emulation names by EmulationType.
constexpr const char* kEmulationNames[] = {"NONE", "5250", "3270", "BLOCK", "VTHP", "WEB"};

TcpEventObserver g_observer = nullptr;
// The terminal type, other than the profile's, a session was last told to
// run as (-1 none); told once per connection and type.
int g_toldTypeOf[kMaxSessions] = {-1, -1, -1, -1};
// True only during the resume's own call to Open_connection. A failure reported from inside that
// call finds it set, and Tcp_event then does not start another resume.
bool g_resuming[kMaxSessions] = {};
void* g_observerContext = nullptr;


void Set_status(TelnetSession* telnet, const char* text) {
  // The text passes through "%s", so a '%' within it is printed as it stands.
  qx_snprintf(telnet->status_text, sizeof telnet->status_text, "%s", text);
}

// Line 0 of an emulator message with its marker replaced by `name`. The
// name goes in as text, never as a format: a message file or a host name
// holding '%' cannot upset the formatting.
void Set_status_message(TelnetSession* telnet, int message, const char* name) {
  char line[kEmulatorMessageBufferSize];
  Get_emulator_message(message, 0, line, sizeof line, 0, kMessageTrimBlanks);
  Insert_message_number(line, sizeof line, 1, name, kMessageLimit);
  Set_status(telnet, line);
}

// A status text of this Part with the display name for its "%s".
void Set_status_named(TelnetSession* telnet, const char* format, const char* name) {
  qx_snprintf(telnet->status_text, sizeof telnet->status_text, format, name);
}

// A second line naming the host and port the failed attempt went to.
void Add_host_and_port(int session, TelnetSession* telnet) {
  const TcpSocketRecord* record = Get_socket_record(session);
  if (!record || !record->host_name_text[0]) return;
  // Appends to the text already there, so the message has to be set first.
  const size_t used = strlen(telnet->status_text);
  qx_snprintf(telnet->status_text + used, sizeof telnet->status_text - used, "\n(%s port %u)",
              record->host_name_text, unsigned(record->port));
}

// Why an address was not taken: a name that did not resolve, or a text
// that is no host name or address at all.
void Add_address_problem(int session, TelnetSession* telnet) {
  const TcpSocketRecord* record = Get_socket_record(session);
  if (!record || telnet->terminal_type_index == kWebTerminalType) return;
  const size_t used = strlen(telnet->status_text);
  qx_snprintf(telnet->status_text + used, sizeof telnet->status_text - used, "\n%s",
              record->name_unresolved ? "The name did not resolve." : "It is no host name or address.");
}

// A failure that ends the attempt is told to the person (once per change:
// an automatic retry fails the same way again and again).
void Tell_connection_problem(int session, const TelnetSession* telnet) {
  // Each session has its own key: session index 2 uses key 102 and is announced as "Session 3".
  // Connected forgets the same key, so a failure after a good connection is told again even when
  // its text is unchanged.
  Tell_problem_once(kTellSessionKey + session,
                    "Session " + std::to_string(session + 1) + ": " + std::string(telnet->status_text));
}

FerrogateServerEntry* Entry(TelnetSession* telnet, int entry) {
  // An index out of range falls back to entry 0, so callers get a usable pointer without checking.
  if (entry < 0 || entry >= kMaxServerEntries) entry = 0;
  return &telnet->server_entries[entry];
}

bool Is_one_of(int event, std::initializer_list<int> events) {
  for (int e : events) {
    if (e == event) return true;
  }
  return false;
}

void Close(int session) { Telnet_close_session(session, 0, 0); }

// Closing an emulation forgets the session's host; a switch of emulation
// and a failover keep it.
struct Host_choice {
  int32_t profile;
  int32_t terminalType;
};

// Taken before a close and handed to Restore_host after it. Without the pair, a failover or a
// switch of emulation would go on with no profile or terminal type.
Host_choice Keep_host(const TelnetSession* telnet) {
  return {telnet->host_profile_index, telnet->terminal_type_index};
}

void Restore_host(TelnetSession* telnet, const Host_choice& kept) {
  telnet->host_profile_index = kept.profile;
  telnet->terminal_type_index = kept.terminalType;
}

void Request_status_redisplay(int session) {
  // Another session's status text is not on display, so it needs no redraw.
  if (session == g_nActiveSession) g_bDisplayUpdateRequested = 1;
}

// Events 3, 4 and the error events: the session is down and an Enter will
// connect it again.
void Lost(int session, TelnetSession* telnet) {
  if (SessionRecord* record = Get_session_record(session)) record->connect_state = kConnectStateDown;
  Close(session);
  // Set after the close, so it holds whatever the close does to the session. Connecting and
  // Connected clear it again.
  telnet->auto_enter_pending = 1;
}

void Open_connection(int session, TelnetSession* telnet, const char* host, WORD port, const char* handshake) {
  // Host and port are passed in separately because a tunnelled connection goes to a local port,
  // while the SSL setting still comes from the server entry.
  const FerrogateServerEntry* entry = Current_entry(telnet);
  const TerminalConfig* config = g_pSettings;
  Tcp_open_connection(session, host, port, entry->Ferrogate_nSslSupport, handshake, telnet->terminal_type_index,
                      config ? config->TcpKeepAlives : 0, telnet->auto_signon[SIGNON_USER],
                      telnet->auto_signon[SIGNON_PASSWORD], telnet->auto_signon[SIGNON_PROGRAM],
                      telnet->auto_signon[SIGNON_MENU], telnet->auto_signon[SIGNON_LIBRARY], telnet->device_name,
                      config && config->DeviceNameSequence ? 1 : 0, telnet->keyboard_type);
}

// The resume connect of a lost proxy session; false when it cannot run
// (the event is then handled as it stands). A session closed while its
// tunnel was waited for has nothing left to handle: true.
bool Resume_proxy_session(int session, TelnetSession* telnet) {
  // Reported while the resume is still pending, which makes Connecting choose the "Trying to
  // reconnect" text. It also puts connect_state at kTelnetConnecting, and the test for a closed
  // session below relies on that.
  Tcp_event(session, TCP_EVENT_CONNECTING, nullptr, 0);
  Net_services().shell.process_idle_routines();
  Process_pending_messages();
  // The reply of the lost connection must go before the new connect: Check_resume would otherwise
  // judge the resumed session by an old answer.
  free(telnet->handshake_reply);
  telnet->handshake_reply = nullptr;
  FerrogateServerEntry* entry = Current_entry(telnet);
  const bool proxy = entry->Ferrogate_nType >= kServerEntryFirstProxy;
  char* handshake = proxy ? Ferrogate_build_handshake(session) : nullptr;
  // Without its handshake the proxy would take the session's bytes for one.
  if (proxy && !handshake) return false;
  TunnelLink* link = nullptr;
  WORD localPort = 0;
  const bool tunnel = telnet->bSshEnable && telnet->bSshTunnel;
  if (tunnel) {
    link = Open_session_ssh_link(session, telnet, &localPort);
    // Closed while its tunnel was waited for: nothing is left to resume.
    const bool closed = telnet->connect_state != kTelnetConnecting;
    // A missing link and a local port of 0 both mean that there is no tunnel. The handshake and
    // any link are released here, and the result tells Tcp_event whether to stop (closed) or to
    // handle the original event.
    if (!link || localPort == 0 || closed) {
      if (link) Close_session_socket(link, INVALID_SOCKET, -1, CLOSE_ERROR, 0);
      free(handshake);
      return closed;
    }
  }
  // A failure of the resume connect itself is an ordinary failure, not a
  // reason to resume again.
  g_resuming[session] = true;
  if (tunnel) {
    Open_connection(session, telnet, "127.0.0.1", localPort, handshake);
  } else {
    Open_connection(session, telnet, entry->Ferrogate_szAddr, entry->Ferrogate_nPort, handshake);
  }
  g_resuming[session] = false;
  free(handshake);
  TcpSocketRecord* record = Get_socket_record(session);
  // The outcome is read from the socket record, as Open_connection returns nothing. A socket that
  // is not closed takes over the tunnel link; otherwise the link is closed here, so that it does
  // not outlive the failed attempt.
  if (record && record->state != SOCKET_CLOSED) {
    if (link) {
      record->link = link;
      Name_tunnel_client(link, SOCKET(record->socket));
    }
    // Makes Tcp_event pass the coming connected event through Check_resume.
    telnet->resume_state = kResumeConnecting;
    record->host_data_seen = 1;
  } else if (link) {
    Close_session_socket(link, INVALID_SOCKET, -1, CLOSE_ERROR, 0);
  }
  return true;
}

// After a resume connect: what the proxy missed is sent again. The event
// to handle (3 when the resend failed).
int Check_resume(int session, TelnetSession* telnet, int event) {
  char status[16];
  char received[16];
  const char* reply = telnet->handshake_reply;
  // The session counts as resumed only when the proxy reports an error status beginning with '0'
  // and a received count that does not begin with '0'. Any other reply, or none, means a fresh
  // session, and both byte counts start again from 0.
  if (reply && Ferrogate_reply_value(reply, "errorstatus", status, sizeof status) && status[0] == '0' &&
      Ferrogate_reply_value(reply, "datareceived", received, sizeof received) && received[0] != '0') {
    // With 1200 bytes sent and "datareceived" at 1150, the last 50 are sent again. A difference of
    // 0 or less needs no resend.
    const long missed = long(telnet->bytes_sent) - atol(received);
    if (missed > 0 && !Ferrogate_resend_data(session, int(missed))) {
      telnet->current_server_entry = telnet->server_entry_count;
      // Tcp_event carries on with this event in place of the connected one, so a failed resend is
      // treated as a lost connection.
      event = TCP_EVENT_LOST;
    }
  } else {
    telnet->bytes_sent = 0;
    telnet->bytes_received = 0;
  }
  // Cleared on both paths, so the check runs once for each resume.
  telnet->resume_state = kResumeNone;
  return event;
}

void Remember_resume_name(int session, const TelnetSession* telnet) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kResumeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  WCHAR name[16];
  // Stored under a name counted from 1: session index 0 becomes "Session 1". If the key cannot be
  // opened, nothing is stored and the connection goes on.
  qx_snwprintf(name, 16, u"Session %d", session + 1);
  // One unit for each byte of the source is enough, since a multibyte text never yields more
  // UTF-16 units than it has bytes.
  WCHAR value[sizeof telnet->display_name];
  int units = MultiByteToWideChar(CP_ACP, 0, telnet->display_name, -1, value, int(sizeof telnet->display_name));
  if (units <= 0) value[0] = 0;
  value[sizeof telnet->display_name - 1] = 0;
  // The size is in bytes and includes the terminator: a name of 5 units is written as (5 + 1) * 2
  // = 12 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 DWORD((lstrlenW(value) + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
}

// The profile's own terminal type for this connection, -1 without one.
int Configured_type(int session) {
  const TcpSocketRecord* record = Get_socket_record(session);
  return record ? record->configured_terminal_type : -1;
}

const char* Type_name(int type) {
  // An index outside the table gives an empty text, so callers may pass -1 or a computed index.
  return type >= 0 && type < kTerminalTypeCount ? g_TerminalTypes[size_t(type)].name : "";
}

// A session that runs as another terminal type than its profile's says
// so in its status text.
void Add_type_reached(TelnetSession* telnet, int configured) {
  const int type = telnet->terminal_type_index;
  // Nothing is added without a profile type, when the session runs as that very type, or when the
  // type is not in the table.
  if (configured < 0 || type == configured || type < 0 || type >= kTerminalTypeCount) return;
  const size_t used = strlen(telnet->status_text);
  qx_snprintf(telnet->status_text + used, sizeof telnet->status_text - used, "\nas %s, not %s", Type_name(type),
              Type_name(configured));
}

void Connected(int session, TelnetSession* telnet) {
  // Both memories of what was told are cleared, so that a later failure, or another fallback of
  // the terminal type, is announced afresh for this connection.
  Forget_problem(kTellSessionKey + session);
  g_toldTypeOf[session] = -1;
  Set_status_message(telnet, kConnectedMessage, telnet->display_name);
  Choose_session_emulation(session);
  Remember_resume_name(session, telnet);
  Net_services().peripherals.turn_scanner_on(1);
  SessionRecord* record = Get_session_record(session);
  if (record) {
    record->connect_state = kConnectStateConnected;
    record->record_mode = 1;
  }
  telnet->connect_state = kTelnetConnected;
  Get_unix_time(&telnet->connect_time);
  // Comes after the emulation has been chosen, because record->type is not settled before that.
  if (record && record->type == EMULATION_VTHP) Net_services().emulation.report_vthp_screen_size(session);
  telnet->auto_enter_pending = 0;
  g_bDisplayUpdateRequested = 1;
  const FerrogateServerEntry* entry = Current_entry(telnet);
  Net_services().peripherals.statistics_session_connected(session, entry->Ferrogate_nSslSupport,
                                                          telnet->bSshEnable, telnet->nSshPrivateKeyID != 0,
                                                          telnet->bSshTunnel);
  Update_window_title(session);
  Net_services().scripts.start_connect_scripts(session);
  Net_services().shell.refresh_active_session(session);
  Net_services().shell.show_speech_indicator(session);
}

void Host_data(int session, TelnetSession* telnet, const HostRecord* host) {
  SessionRecord* record = Get_session_record(session);
  if (!host || !record) return;
  // Host data can arrive before an emulation runs. It is then started here and the session marked
  // connected, as the data below needs something to process it. Web sessions are left out.
  if (record->type == EMULATION_NONE && telnet->terminal_type_index != kWebTerminalType) {
    if (!Choose_session_emulation(session)) return;
    record->connect_state = kConnectStateConnected;
    telnet->connect_state = kTelnetConnected;
  }
  if (host->eor) Log_telnet(LOG_VERBOSE, "      EOR FOUND");
  const int configured = Configured_type(session);
  if (configured >= 0 && telnet->terminal_type_index != configured &&
      g_toldTypeOf[session] != telnet->terminal_type_index) {
    g_toldTypeOf[session] = telnet->terminal_type_index;
    // The type now running is the one after the last refused, hence the minus 1: with a profile
    // type of 3 and a running type of 5, the message names types 3 to 4 as not taken and 5 as the
    // one in use.
    Tell_problem("Session " + std::to_string(session + 1) + ": the host took none of the terminal types from " +
                 Type_name(configured) + " to " + Type_name(telnet->terminal_type_index - 1) +
                 "; the session runs as " + Type_name(telnet->terminal_type_index) + ".");
    // On the screen too: the status text saying so is gone once the host's
    // screen shows.
    Net_services().shell.show_session_notice(
        session, (std::string("Runs as ") + Type_name(telnet->terminal_type_index)).c_str(),
        (std::string("not ") + Type_name(configured)).c_str());
  }
  // Read before the data is processed, because processing can take the session down. Only a change
  // from up to down in this very call counts as the host ending the session.
  const bool wasUp = record->connect_state > kConnectStateDown;
  Net_services().shell.process_host_data(session, host->data, host->length, host->eor, host->more);
  g_bDisplayUpdateRequested = 1;
  // A host record that ends the session (a 5250 interface termination)
  // leaves it down: close it and say so, never shown as connected while it
  // refuses every key.
  if (wasUp && record->connect_state <= kConnectStateDown && telnet->connect_state == kTelnetConnected) {
    Log_telnet(LOG_WARNING, "The host ended the session");
    Set_status_named(telnet, "%s ended the session", telnet->display_name);
    Lost(session, telnet);
    return;
  }
  Note_activity(1);
  Net_services().shell.mark_session_new_connection(session);
  if (g_bConnectTest) {
    TelnetSession* active = Get_telnet_session(g_nActiveSession);
    Close(g_nActiveSession);
    if (active) {
      Get_emulator_message(kNotConnectedMessage, 0, active->status_text, sizeof active->status_text, 0, 0);
      // The count overwrites the message from column 10 on. It is padded to seven places, so 7
      // appears as " (      7)" and the text keeps its width.
      qx_snprintf(active->status_text + kConnectTestColumn, sizeof active->status_text - kConnectTestColumn,
                  " (%7ld)", long(g_nConnectTestCount));
    }
    ++g_nConnectTestCount;
  }
}

void Connecting(int session, TelnetSession* telnet) {
  const char* address = Current_entry(telnet)->Ferrogate_szAddr;
  // The cases go from special to general: a resume, a move to another entry, the only entry, the
  // first of several. Testing for a resume first keeps its text even when the session had already
  // moved past its first entry.
  if (telnet->resume_state == kResumePending) {
    qx_snprintf(telnet->status_text, sizeof telnet->status_text, "Trying to reconnect to %s (%s)",
                telnet->display_name, address);
  } else if (telnet->current_server_entry != First_server_entry(session)) {
    // The text names both the entry just tried and the new one. After a move from entry 0 to entry
    // 1 it shows the address of 0 as attempted and that of 1 as being tried.
    const int previous = Previous_server_entry(session, telnet->current_server_entry);
    qx_snprintf(telnet->status_text, sizeof telnet->status_text, "Connection to %s attempted.\nTrying %s...",
                Entry(telnet, previous)->Ferrogate_szAddr, address);
  } else if (telnet->server_entry_count < 2) {
    Set_status_message(telnet, kConnectingMessage, telnet->display_name);
  } else {
    qx_snprintf(telnet->status_text, sizeof telnet->status_text, "Trying to connect to %s (%s)",
                telnet->display_name, address);
  }
  telnet->connect_state = kTelnetConnecting;
  telnet->auto_enter_pending = 0;
}

// Event 11: the text comes with its length and need not end with a zero.
void Log_error_event(const BYTE* data, int length) {
  // The first four bytes are a header: the error number in byte 0 and the text length in bytes 2
  // and 3, low byte first. Anything shorter is ignored.
  if (!data || length < 4) return;
  const int number = data[0];
  int textLength = data[2] | data[3] << 8;
  // The stated length is limited to what arrived: 2C 01 states 300, but an event of 20 bytes
  // leaves 16 for the text. strnlen then cuts at an earlier zero, and the precision in the format
  // keeps the log call within that.
  if (textLength > length - 4) textLength = length - 4;
  const char* text = reinterpret_cast<const char*>(data + 4);
  textLength = int(strnlen(text, size_t(textLength)));
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_TELNET, "%.*s", textLength, text);
  if (number == 0) {
    Log_telnet(LOG_WARNING, "Int. error: TCP est. without init!?");
  } else {
    Log_telnet(LOG_WARNING, "TCP EVENT ERROR:  Error number %d", number);
  }
}

void Handle_event(int session, TelnetSession* telnet, int event, const void* data, int length) {
  const auto* bytes = static_cast<const BYTE*>(data);
  // Failures handled with Close leave the session closed, while those handled with Lost also arm
  // the automatic Enter. The caller has checked the event's range, so the default case takes the
  // loss and close events rather than arbitrary numbers.
  switch (event) {
    case TCP_EVENT_CONNECTED:
      Connected(session, telnet);
      return;
    case TCP_EVENT_REFUSED:
      Set_status_message(telnet, kRefusedMessage, telnet->display_name);
      Add_host_and_port(session, telnet);
      Close(session);
      return;
    case TCP_EVENT_TIMED_OUT:
      Set_status_message(telnet, kTimedOutMessage, telnet->display_name);
      Add_host_and_port(session, telnet);
      telnet->connect_state = kTelnetNotConnected;
      Close(session);
      return;
    case TCP_EVENT_HOST_DATA:
      Host_data(session, telnet, static_cast<const HostRecord*>(data));
      return;
    case TCP_EVENT_CONNECTING:
      Connecting(session, telnet);
      return;
    case TCP_EVENT_IN_USE:
      Set_status_message(telnet, kInUseMessage, telnet->display_name);
      Close(session);
      return;
    case TCP_EVENT_BAD_ADDRESS:
      // Shows the address text instead of the display name, because the address is what was not
      // accepted.
      Set_status_message(telnet, kBadAddressMessage, telnet->host_address);
      Add_address_problem(session, telnet);
      Close(session);
      return;
    case TCP_EVENT_NO_SOCKET:
      Set_status_message(telnet, kNoSocketMessage, telnet->display_name);
      Close(session);
      return;
    case TCP_EVENT_TERMINAL_TYPE:
      if (bytes && length > 0) {
        telnet->terminal_type_index = bytes[0];
        // The text changes only on a session already connected; before that it would announce a
        // connection too early. It is written anew before the type is added, so repeated changes
        // do not pile up lines.
        if (Choose_session_emulation(session) && telnet->connect_state == kTelnetConnected) {
          Set_status_message(telnet, kConnectedMessage, telnet->display_name);
          Add_type_reached(telnet, Configured_type(session));
        }
      }
      return;
    case TCP_EVENT_ERROR:
      Log_error_event(bytes, length);
      return;
    case TCP_EVENT_ADDRESSES:
      // The IP address starts at byte 8, after the MAC address, so fewer than 12 bytes cannot hold
      // both and neither is taken.
      if (bytes && length >= 12) {
        memcpy(telnet->mac_address, bytes, sizeof telnet->mac_address);
        memcpy(&telnet->ip_address, bytes + 8, sizeof telnet->ip_address);
      }
      return;
    case TCP_EVENT_SSL_NEEDED:
      Set_status_named(telnet,
                       "The profile %s requires SSL/TLS support.\nPlease contact your administrator for assistance.",
                       telnet->display_name);
      Close(session);
      return;
    case TCP_EVENT_SSL_ERROR:
      Set_status_named(telnet, "Connection to %s SSL/TLS error", telnet->display_name);
      Lost(session, telnet);
      return;
    case TCP_EVENT_SSL_VERIFY:
      Set_status_named(telnet, "Connection to %s SSL/TLS verification failed", telnet->display_name);
      Lost(session, telnet);
      return;
    case TCP_EVENT_SSH_NEEDED:
      Set_status_named(telnet,
                       "The profile %s requires SSH support.\nPlease contact your administrator for assistance.",
                       telnet->display_name);
      Close(session);
      return;
    case TCP_EVENT_SSH_FAILED:
      Set_status_named(telnet, "Unable to connect to %s\nA proxy or SSH error occurred", telnet->display_name);
      Lost(session, telnet);
      return;
    default:
      Set_status_message(telnet, kClosedMessage, telnet->display_name);
      Lost(session, telnet);
      return;
  }
}

}  // namespace

TcpEventObserver Set_tcp_event_observer(TcpEventObserver observer, void* context) {
  // Only one observer is held at a time. The previous one is returned so that the caller can put
  // it back, but its context is not returned and has to be supplied again.
  TcpEventObserver previous = g_observer;
  g_observer = observer;
  g_observerContext = context;
  return previous;
}

void Tcp_event(int session, int event, const void* data, int length) {
  // The observer comes before the session lookup, so it also sees events whose session number has
  // no telnet session.
  if (g_observer) g_observer(g_observerContext, session, event, data, length);
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet) return;
  if (event != TCP_EVENT_HOST_DATA) {
    Monitor_send_value(kMonitorTcpEvent, DWORD(session), DWORD(event), data, data && length > 0 ? DWORD(length) : 0);
  }
  Log_telnet(LOG_VERBOSE, "Received TCP EVENT: %d", event);
  Net_services().shell.resize_for_session(g_nActiveSession);

  const TcpSocketRecord* record = Get_socket_record(session);
  // A resume needs a pending state, no resume already under way, a session that is not a web one
  // and an entry that allows reconnecting. It is also ruled out once a disconnect has been
  // received over the proxy protocol. If it cannot run, the original event continues below.
  if (telnet->resume_state == kResumePending && !g_resuming[session] &&
      telnet->terminal_type_index != kWebTerminalType &&
      !Current_entry(telnet)->Ferrogate_nNoClientAutoReconnect &&
      (!record || !record->proxy_protocol || !record->disconnect_received) &&
      Is_one_of(event, {1, 2, 3, 8, 14, 15, 17}) && Resume_proxy_session(session, telnet)) {
    return;
  }
  if (telnet->resume_state == kResumeConnecting && event == TCP_EVENT_CONNECTED) {
    // This must come before the failover test: the event can turn into a loss here, and a loss may
    // move the session to the next entry.
    event = Check_resume(session, telnet, event);
  }
  const int next = Next_server_entry(session, telnet->current_server_entry);
  // An index equal to the count means that no entry is left. With three entries, a next index of 1
  // is tried, while 3 lets the event be handled as a failure. Events 13 and 16 cause a failover
  // although they do not start a resume.
  if (next < telnet->server_entry_count && Is_one_of(event, {1, 2, 3, 8, 13, 14, 15, 16, 17})) {
    const Host_choice kept = Keep_host(telnet);
    Telnet_close_session(session, 0, 1);
    // Put back between the close, which forgets the host, and Telnet_connect, which needs it.
    Restore_host(telnet, kept);
    Net_services().shell.host_profile_exists(session, Net_services().shell.session_host_index(session));
    telnet->current_server_entry = next;
    Telnet_connect(session);
    return;
  }
  // Stops unknown codes here; in Handle_event they would reach the default case and close a
  // working session.
  if (event > TCP_EVENT_SSH_FAILED || event < 0) {
    Log_telnet(LOG_WARNING, "Received unknown TCP event code, session: %d, code %d, length %d", session, event, length);
    return;
  }
  Handle_event(session, telnet, event, data, length);
  if (Is_one_of(event, {1, 2, 3, 4, 6, 7, 8, 9, 13, 14, 15, 16, 17})) Request_status_redisplay(session);
  // Comes after Handle_event, which writes the text that is told. Event 6 is redrawn above but is
  // missing here, as it is not reported as a problem.
  if (Is_one_of(event, {1, 2, 3, 4, 7, 8, 9, 13, 14, 15, 16, 17})) Tell_connection_problem(session, telnet);
}

void Refused_every_terminal_type(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet) return;
  // Fetched before the close, which can reset the terminal type. The name lies in the type table,
  // so the pointer stays good afterwards.
  const char* last = Type_name(telnet->terminal_type_index);
  Log_telnet(LOG_WARNING, "The host refused every terminal type (the last was %s); session %d closes", last,
             session);
  qx_snprintf(telnet->status_text, sizeof telnet->status_text,
              "%s refused every terminal type\n(the last offered: %s)", telnet->display_name, last);
  Close(session);
  Request_status_redisplay(session);
  Tell_connection_problem(session, telnet);
}

// Returns 0 when there is no session, the type is unsupported or the emulation cannot start. In
// the last two cases the status text is set and the session closed by then, so the caller has only
// to stop.
int Choose_session_emulation(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  SessionRecord* record = Get_session_record(session);
  if (!telnet || !record) return 0;
  const int type = telnet->terminal_type_index;
  DWORD emulation = EMULATION_VTHP;
  // Types 0 to 9 run as 5250 and 10 to 17 as 3270. The web type has its own emulation, and what
  // remains in the table runs as VTHP; type 12, for example, gives 3270.
  if (type >= 0 && type <= 9) {
    emulation = EMULATION_5250;
    Log_telnet(LOG_VERBOSE, "Assigned to 5250, session %d", session);
  } else if (type >= 10 && type <= 17) {
    emulation = EMULATION_3270;
    Log_telnet(LOG_VERBOSE, "Assigned to 3270, session %d", session);
  } else if (type == kWebTerminalType) {
    emulation = EMULATION_WEB;
  } else if (type < 0 || type >= kTerminalTypeCount) {
    Log_telnet(LOG_WARNING, "Refused unsupported term type!--session %d", session);
    // The message names the emulation running so far. The names are indexed by record->type, so
    // their order has to follow EmulationType; a value beyond them shows as "NONE".
    const DWORD running = record->type < std::size(kEmulationNames) ? record->type : EMULATION_NONE;
    Set_status_message(telnet, kUnsupportedMessage, kEmulationNames[running]);
    Close(session);
    Request_status_redisplay(session);
    return 0;
  } else {
    Log_telnet(LOG_VERBOSE, "Assigned to VTHP, session %d", session);
  }
  // A change within one family, such as type 2 to type 7, keeps the running 5250 emulation and its
  // screen.
  if (record->type == emulation) return 1;
  if (record->type != EMULATION_NONE) {
    // The old emulation has to end before the new one starts, and ending it forgets the host,
    // which is therefore kept across the call.
    const Host_choice kept = Keep_host(telnet);
    Net_services().shell.close_session_emulation(session);
    Restore_host(telnet, kept);
  }
  const int started = Net_services().shell.start_session_emulation(session, emulation);
  if (started) {
    Log_telnet(LOG_VERBOSE, "New emulation type: %d, session %u", int(emulation), unsigned(session));
    return started;
  }
  Log_telnet(LOG_WARNING, "Unable to allocate resources for session!");
  Set_status(telnet, "Connection failed -- out of memory");
  Close(session);
  Request_status_redisplay(session);
  return 0;
}

// Does nothing with its argument and returns 1 for every value.
int Empty_scan_command_hook(int) { return 1; }
