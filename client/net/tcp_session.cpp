/*
 * Opens and closes the telnet, SSH and web connections of the client's sessions and owns the table
 * of socket records behind them. Tcp_init allocates the table, and until then Get_socket_record
 * returns null. Copy_host_profile_to_session fills a session's settings and server entries;
 * Telnet_connect then picks an entry, checks what it needs and takes the web, SSH or plain TCP
 * path. The TCP path ends in Tcp_open_connection, which prepares a nonblocking socket and leaves
 * the record marked as waiting to connect. Failures are mostly reported through Tcp_event, and
 * Tcp_close_connection undoes the connection's state.
 */
#include "client/net/tcp_session.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/config/terminal_config.h"
#include "client/net/failover.h"
#include "client/net/ferrogate_frames.h"
#include "client/net/ferrogate_handshake.h"
#include "client/net/net_services.h"
#include "client/net/network_log.h"
#include "client/net/network_status.h"
#include "client/net/session_resume.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_send.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_log.h"
#include "client/net/telnet_negotiation.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "client/net/wan_connection.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/helpers.h"
#include "client/runtime/idle_state.h"
#include "shared/log/logging.h"
#include "client/runtime/message_file.h"
#include "client/runtime/session.h"

BYTE g_bTcpLayerUp = 0;
// Upper bound for the session numbers Get_socket_record accepts. The table itself has kMaxSessions
// records, so the loops that free memory run to kMaxSessions instead.
int32_t g_nTcpSessionCount = 0;
BYTE g_bNonHostMode = 0;
BYTE g_bConnectTest = 0;
// Set only by a positive count after "/tcpconnecttest:"; the switch without a count leaves it as
// it was.
int16_t g_nConnectTestCount = 0;
BYTE g_abDeviceMac[6] = {};
DWORD g_dwDeviceIp = 0;
char g_szCustomVtTerminalType[kCustomTerminalTypeSize] = {};

// A custom name, once set, wins for every index, even one outside the table. Without it an index
// out of range gives an empty text rather than null.
const char* Named_terminal_type(int typeIndex) {
  if (g_szCustomVtTerminalType[0]) return g_szCustomVtTerminalType;
  return typeIndex >= 0 && typeIndex < kTerminalTypeCount ? g_TerminalTypes[size_t(typeIndex)].name : "";
}

// One ring per session, allocated when a connection opens with a handshake text. A close leaves it
// in place, so it lasts across reconnects; opening without a handshake, Tcp_shutdown or
// Reset_tcp_layer frees it.
ResendRing* g_pResendRings[4] = {};
int32_t g_nTcpLastError = 0;

namespace {

// The one level Tcp_init accepts; a caller that passes another gets 0 and no layer.
constexpr int kApiLevel = 0;
constexpr int kNotConnectedMessage = 37;
// Choose_local_port cycles through this range, both ends included: 5024 - 1025 + 1 = 4000 ports.
constexpr WORD kFirstLocalPort = 1025;
constexpr WORD kLastLocalPort = 5024;
constexpr int kLocalPortAttempts = 64;
constexpr int kSocketAttempts = 11;
// Characters kept of each sign-on value. The copies pass this plus one as the size, since
// Copy_text spends one byte on the terminator.
constexpr int kSignonCopy = 10;
constexpr const char kDhcpServerMarker[] = "%DHCPServer%";
constexpr const char kLastPortFile[] = "lastport.inf";
constexpr int kSshNeedsProtection = 21;  // the proxy's error status of the same refusal
// The same refusal over SSL that checks no certificate ("%.*s": the name).
constexpr char kSshNeedsCheckedSsl[] = "%.*s Ferrogate Error: SSH requires encryption or checked SSL";

// Null while the layer is down. Pointers into the table die with Tcp_shutdown, so callers fetch a
// record by session number instead of keeping it.
TcpSocketRecord* g_pSocketRecords = nullptr;

// Copies at most size - 1 bytes and terminates.
void Copy_text(char* field, size_t size, const char* text) {
  // A null text counts as empty. strnlen stops at size - 1, so a source field without a terminator
  // is not read past the room of the target; size must be at least 1.
  size_t length = text ? strnlen(text, size - 1) : 0;
  memcpy(field, text, length);
  field[length] = '\0';
}

// Takes the size from the array itself. A field reached through a pointer needs the form with an
// explicit size.
template <size_t N>
void Copy_text(char (&field)[N], const char* text) {
  Copy_text(field, N, text);
}


void Set_status_text(TelnetSession* telnet, const char* text) {
  Copy_text(telnet->status_text, text);
}

// A redisplay of the active session's status screen: the next display
// update shows it.
void Request_status_redisplay(int session) {
  if (session == g_nActiveSession) g_bDisplayUpdateRequested = 1;
}

void Log_opened_connection(int session) {
  if (!Network_logging_enabled()) return;
  char line[64];
  qx_snprintf(line, sizeof line, "Session %d - Opened Connection\r\n", session + 1);
  Network_log_write(line, 1);
}

// The pointers are cleared after the free because both a close and the next reset come through
// here, and free accepts null.
void Free_ciphers(TcpSocketRecord* record) {
  free(record->send_cipher);
  free(record->receive_cipher);
  record->send_cipher = nullptr;
  record->receive_cipher = nullptr;
}

// Releases what one connection allocated and zeroes the matching fill and capacity counts, so no
// count outlives its buffer. Dropping handshake_text also makes Session_uses_proxy answer 0 from
// here on.
void Free_connection_buffers(TcpSocketRecord* record) {
  Free_ciphers(record);
  free(record->handshake_text);
  record->handshake_text = nullptr;
  free(record->frame_input);
  free(record->frame_data);
  free(record->held_wire);
  record->frame_input = nullptr;
  record->frame_data = nullptr;
  record->held_wire = nullptr;
  record->frame_input_capacity = record->frame_input_fill = 0;
  record->frame_data_capacity = record->frame_data_fill = 0;
  record->held_wire_capacity = record->held_wire_fill = 0;
}

// The install folder's lastport.inf, opened for update or created.
HANDLE Open_last_port_file() {
  WCHAR path[MAX_PATH];
  const WCHAR* folder = g_pszInstallDir ? g_pszInstallDir : u"";
  int used = qx_snwprintf(path, MAX_PATH, u"%s\\%hs", folder, kLastPortFile);
  // A path that did not fit is treated like a file that cannot be opened; Choose_local_port then
  // goes on from the port it remembers in memory.
  if (used <= 0 || used >= MAX_PATH) return INVALID_HANDLE_VALUE;
  // Share mode 0 keeps the file to one opener at a time, so two processes cannot read the same
  // last port and both step on from it. The one that comes second gets an invalid handle.
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The C library's generator of the device: 0 to 32767, seeded once a run.
int Device_random() {
  static bool seeded = false;
  if (!seeded) {
    srand(unsigned(Get_unix_time(nullptr)));
    seeded = true;
  }
  // The mask keeps the result within 15 bits even where RAND_MAX is larger; Choose_local_port
  // relies on that range.
  return rand() & 0x7FFF;
}

// Replaces a text equal to "%DHCPServer%" by the dotted address.
void Replace_dhcp_marker(char* text, size_t size, const char* dotted) {
  // The whole text must equal the marker, ignoring case; a marker inside a longer text stays as it
  // is.
  if (_stricmp(text, kDhcpServerMarker) == 0) Copy_text(text, size, dotted);
}

bool Is_dhcp_marker(const char* text) { return _stricmp(text, kDhcpServerMarker) == 0; }

// Host part and prefix of a "host/prefix" text.
bool Split_host_text(const char* text, char* host, size_t size, int* prefix, bool* prefixGiven) {
  const char* separator = strchr(text, '/');
  if (!separator) separator = strchr(text, '|');
  size_t length = separator ? size_t(separator - text) : strlen(text);
  // Refused rather than cut, since a shortened name could resolve to another host. The prefix
  // outputs are not written in this case.
  if (length >= size) return false;
  memcpy(host, text, length);
  host[length] = '\0';
  *prefixGiven = separator != nullptr;
  *prefix = separator ? atoi(separator + 1) : 0;
  return true;
}

// A host text relative to the device's network: the host bits of the
// given address over the device's own network bits.
DWORD Relative_address(DWORD given, int prefix, bool prefixGiven) {
  // The byte and mask arithmetic needs host order; the result goes back to network order at the
  // end.
  DWORD host = ntohl(given);
  BYTE first = BYTE(host >> 24), second = BYTE(host >> 16), third = BYTE(host >> 8);
  // With an explicit prefix any positive value makes the address relative, while "/0" leaves it as
  // given. Without one, only an address whose first byte is 0 is relative.
  bool relative = prefixGiven ? prefix > 0 : first == 0;
  if (!relative) return given;
  if (!prefixGiven) prefix = second ? 8 : third ? 16 : 24;
  // Shifting a 32-bit value by 32 or more is undefined in C++, hence the separate case. A prefix
  // of 32 leaves no host bits, and the result is the device's own address.
  DWORD hostMask = prefix >= 32 ? 0 : (0xFFFFFFFFu >> prefix);
  DWORD device = ntohl(g_dwDeviceIp);
  return htonl((host & hostMask) | (device & ~hostMask));
}

// Expects the error code read straight after the failed lookup; codes other than the three named
// ones share the last message.
void Log_resolve_failure(const char* text, int error) {
  Log_telnet(LOG_WARNING, "Unable to resolve host name: %s.", text);
  switch (error) {
    case WSAHOST_NOT_FOUND:
      Log_telnet(LOG_INFO, " No entry for that name/address found in \\NET\\TCP\\HOSTS file.");
      break;
    case WSATRY_AGAIN:
      Log_telnet(LOG_INFO, " The name/address could NOT be resolved at request time.  Try again...");
      break;
    case WSANO_RECOVERY:
      Log_telnet(LOG_INFO, " The \\NET\\TCP\\HOSTS file could NOT be accessed.");
      break;
    default:
      Log_telnet(LOG_INFO, " Unknown H_ERRNO message.");
      break;
  }
}

// The server code page key of a terminal type.
DWORD Server_page_key(int terminalType) {
  // The tests run upward, so each one covers only what the earlier ones left: type 8 gives 3, type
  // 12 gives 1, type 16 gives 0. Types above 18 fall through to 4.
  if (terminalType <= 7) return 2;
  if (terminalType <= 9) return 3;
  if (terminalType <= 13) return 1;
  if (terminalType <= 17) return 0;
  if (terminalType == 18) return 5;
  return 4;
}

// The network check of Telnet_connect: with the wireless association check
// on, a lost network ends the attempt before anything else.
bool Network_lost_for(int session, TelnetSession* telnet) {
  const TerminalConfig* config = g_pSettings;
  // Both settings must be on for the check to count; without a configuration the connect goes
  // ahead.
  if (!config || !config->WirelessCheckSetting || !config->NetworkCheckSetting) return false;
  if (g_dwNetworkAvailable) return false;
  bool web = telnet->terminal_type_index == kWebTerminalType;
  // A web session is stopped by a lost network only when WebConnectSetting is on too.
  if (web && !config->WebConnectSetting) return false;
  const char* reason = config->UnableToConnectText && config->UnableToConnectText[0]
                           ? config->UnableToConnectText
                           : "Network Out of Range";
  // The reason comes from the configuration when it has one. The text is cut to the status field
  // if it is too long.
  qx_snprintf(telnet->status_text, sizeof telnet->status_text, "Unable to Connect\n%s", reason);
  Telnet_close_session(session, 0, 0);
  Request_status_redisplay(session);
  return true;
}

// A web session has no socket of its own, but its record takes the connected state so that the
// rest of the client sees a live session. The record is claimed only after the web connection
// exists and the record was found closed.
void Connect_web_session(int session, TelnetSession* telnet, TcpSocketRecord* record) {
  Net_services().shell.load_host_configuration(session, telnet->host_profile_index, 1, 1);
  if (!Net_services().web.create_web_connection(session, telnet)) {
    Set_status_text(telnet, "WEB Emulation Not Available");
    Telnet_close_session(session, 0, 0);
    return;
  }
  if (record->state != SOCKET_CLOSED) {
    Tcp_event(session, TCP_EVENT_IN_USE, nullptr, 0);
    return;
  }
  // -1 marks the absence of a socket; 0 would pass the "socket >= 0" tests used when closing.
  record->socket = -1;
  record->port = 0;
  record->configured_terminal_type = kWebTerminalType;
  record->state = SOCKET_CONNECTED;
  Get_unix_time(&record->connect_start);
  record->web_session = 1;
  record->host_data_seen = 1;
  Tcp_event(session, TCP_EVENT_CONNECTING, nullptr, 0);
  Tcp_event(session, TCP_EVENT_CONNECTED, nullptr, 0);
  // Handling the two events may have closed the session, and Tcp_close_connection clears
  // web_session when it does. Navigating then would act on a connection that has already ended.
  if (!record->web_session) {
    Telnet_close_session(session, 0, 0);
    return;
  }
  if (Net_services().web.web_connection_navigate(session, telnet->host_address, nullptr, 1)) {
    Net_services().shell.reset_screen_window();
    Net_services().shell.write_line_to_screen("Web Client running");
  } else {
    Tcp_event(session, TCP_EVENT_BAD_ADDRESS, nullptr, 0);
  }
}

// "%DHCPServer%" as the entry's, the tunnel's or the proxy's address: the
// DHCP server's address. False when there is none.
bool Fill_dhcp_server(int session, TelnetSession* telnet, FerrogateServerEntry* entry) {
  // With no marker in these three fields the DHCP server is not asked, so ordinary sessions do not
  // depend on it having an address.
  if (!Is_dhcp_marker(entry->Ferrogate_szAddr) && !Is_dhcp_marker(telnet->szSshTunnelAddress) &&
      !Is_dhcp_marker(telnet->szProxyHost)) {
    return true;
  }
  DWORD server = Get_dhcp_server_address();
  if (server == INADDR_NONE) {
    Set_status_text(telnet, "DHCP Server Not Available");
    Telnet_close_session(session, 0, 0);
    return false;
  }
  in_addr address{server};
  char dotted[16];
  Copy_text(dotted, inet_ntoa(address));
  // The marker is overwritten in the session's own fields, so a later connect finds the plain
  // address there until the profile is copied again.
  Replace_dhcp_marker(entry->Ferrogate_szAddr, sizeof entry->Ferrogate_szAddr, dotted);
  Replace_dhcp_marker(telnet->host_address, sizeof telnet->host_address, dotted);
  Replace_dhcp_marker(telnet->szSshTunnelAddress, sizeof telnet->szSshTunnelAddress, dotted);
  Replace_dhcp_marker(telnet->szProxyHost, sizeof telnet->szProxyHost, dotted);
  return true;
}

// Hands the session's settings to Tcp_open_connection. Host and port are separate arguments
// because a tunnel connects to a local port while SSL and the rest still come from the server
// entry.
void Open_telnet_connection(int session, TelnetSession* telnet, const FerrogateServerEntry* entry,
                            const char* hostText, WORD port, const char* handshake) {
  const TerminalConfig* config = g_pSettings;
  Tcp_open_connection(session, hostText, port, entry->Ferrogate_nSslSupport, handshake,
                      telnet->terminal_type_index, config ? config->TcpKeepAlives : 0,
                      telnet->auto_signon[SIGNON_USER], telnet->auto_signon[SIGNON_PASSWORD],
                      telnet->auto_signon[SIGNON_PROGRAM], telnet->auto_signon[SIGNON_MENU],
                      telnet->auto_signon[SIGNON_LIBRARY], telnet->device_name,
                      config && config->DeviceNameSequence ? 1 : 0, telnet->keyboard_type);
}

// The SSH variants: a local tunnel to the host (a telnet connection to
// 127.0.0.1) or a direct SSH session. Returns true when the handshake text
// passed to the socket record.
bool Connect_ssh_session(int session, TelnetSession* telnet, TcpSocketRecord* record,
                         const FerrogateServerEntry* entry, char* handshake) {
  Net_services().shell.load_host_configuration(session, telnet->host_profile_index, 1, 1);
  Tcp_event(session, TCP_EVENT_CONNECTING, nullptr, 0);
  // The client gets a turn before the link is opened, since opening it can take a while and the
  // connecting state should be seen first.
  Net_services().shell.process_idle_routines();
  Process_pending_messages();
  WORD localPort = 0;
  TunnelLink* link = Open_session_ssh_link(session, telnet, &localPort);
  // Closed while its tunnel was waited for: that close said everything.
  if (telnet->connect_state != kTelnetConnecting) {
    // The session no longer wants the link and the record does not hold it yet, so it has to be
    // closed here or it would leak.
    if (link) Close_session_socket(link, INVALID_SOCKET, -1, CLOSE_ERROR, 0);
    return false;
  }
  if (!link) {
    Tcp_event(session, TCP_EVENT_SSH_FAILED, nullptr, 0);
    return false;
  }
  // A local port means a tunnel is listening on this device, and telnet goes through it. Port 0
  // means the link itself carries the session.
  if (localPort != 0) {
    Open_telnet_connection(session, telnet, entry, "127.0.0.1", localPort, handshake);
    if (record->state != SOCKET_CLOSED) {
      // Set only after the open, because Tcp_open_connection resets the record and that clears the
      // link field. From here on Tcp_close_connection hands the link on when the session closes.
      record->link = link;
      Name_tunnel_client(link, SOCKET(record->socket));
    } else {
      // The connect did not start: nothing owns the link.
      Close_session_socket(link, INVALID_SOCKET, -1, CLOSE_ERROR, 0);
    }
    Net_services().shell.check_timeouts(1);
    // False even though the connect may have started: Tcp_open_connection made its own copy of the
    // handshake, so the caller still has to free this one.
    return false;
  }
  Log_opened_connection(session);
  // The record still belongs to another connection, so the new link is closed instead of
  // overwriting the one in use.
  if (record->state != SOCKET_CLOSED) {
    Close_session_socket(link, INVALID_SOCKET, -1, CLOSE_ERROR, 0);
    Tcp_event(session, TCP_EVENT_IN_USE, nullptr, 0);
    return false;
  }
  record->socket = -1;
  record->port = entry->Ferrogate_nPort;
  // Must precede the reset, which copies it into offered_terminal_type.
  record->configured_terminal_type = telnet->terminal_type_index;
  Zero_memory(&record->peer_address, sizeof record->peer_address);
  record->peer_address.sin_family = AF_INET;
  record->peer_address.sin_port = htons(entry->Ferrogate_nPort);
  record->peer_address.sin_addr.s_addr = inet_addr(entry->Ferrogate_szAddr);
  record->state = SOCKET_SSH;
  Get_unix_time(&record->connect_start);
  Tcp_reset_socket_record(record);
  // Both fields are filled after the reset, which frees the old handshake text and clears the
  // link. The record now owns the handshake pointer, and Free_connection_buffers releases it.
  record->handshake_text = handshake;
  record->link = link;
  Tcp_event(session, TCP_EVENT_CONNECTING, nullptr, 0);
  Net_services().shell.check_timeouts(1);
  // Without a handshake nothing passed to the record, and the caller's free of a null pointer does
  // nothing.
  return handshake != nullptr;
}

}  // namespace

namespace {

// The sessions whose SSH link is being opened: a tunnel's wait lets the
// client run, and nothing it does meanwhile connects the session again.
bool g_abOpeningSshLink[kMaxSessions] = {};

}  // namespace

// Opens the link while showing a waiting text for a tunnel. Null means a bad session number, an
// opening already under way for this session, or a failed link; localPort stays as the caller set
// it in the first two cases.
TunnelLink* Open_session_ssh_link(int session, TelnetSession* telnet, WORD* localPort) {
  if (session < 0 || session >= kMaxSessions || g_abOpeningSshLink[session]) return nullptr;
  const bool tunnel = telnet->bSshEnable && telnet->bSshTunnel;
  char before[sizeof telnet->status_text] = {};
  if (tunnel) {
    // Kept so that the text shown before the wait can return once the wait is over.
    memcpy(before, telnet->status_text, sizeof before);
    char text[sizeof telnet->status_text];
    qx_snprintf(text, sizeof text, "Waiting for the SSH tunnel through %.*s",
                static_cast<int>(strnlen(telnet->szSshTunnelAddress, sizeof telnet->szSshTunnelAddress)),
                telnet->szSshTunnelAddress);
    Set_status_text(telnet, text);
    Request_status_redisplay(session);
  }
  // Holds for the length of the call below, in which the client may run other work. Telnet_connect
  // tests the same flag and turns a second connect away.
  g_abOpeningSshLink[session] = true;
  TunnelLink* link = Net_services().link.build_ssh_connection_settings(session, telnet, g_pSettings, localPort);
  g_abOpeningSshLink[session] = false;
  // The old text returns only if the session is still connecting. If it was closed during the
  // wait, the status now belongs to that close and must not be overwritten.
  if (tunnel && telnet->connect_state == kTelnetConnecting) {
    memcpy(telnet->status_text, before, sizeof before);
    Request_status_redisplay(session);
  }
  return link;
}

TcpSocketRecord* Get_socket_record(int session) {
  // Null covers a layer that is down as well as a number out of range, so callers need one test
  // for both. The limit is the configured session count, not the table size.
  if (!g_pSocketRecords || session < 0 || session >= g_nTcpSessionCount) return nullptr;
  return &g_pSocketRecords[session];
}

// Reads the command line, brings the TCP layer up and prepares the sessions. Returns 0 only when
// TCP is needed and cannot start; with "/nohost" the sessions are still prepared but the layer
// stays down.
int Telnet_init(int argumentCount, const char* const* arguments) {
  g_bNonHostMode = 0;
  g_bConnectTest = 0;
  for (int i = 1; i < argumentCount && arguments; ++i) {
    const char* argument = arguments[i];
    if (!argument) continue;
    if (Compare_no_case(argument, "/nohost") == 0) {
      g_bNonHostMode = 1;
      Log_telnet(LOG_INFO, " ** Will run without any telnet connection to a host **");
    } else if (strncmp(argument, "/tcpconnecttest", 15) == 0) {
      g_bConnectTest = 1;
      if (argument[15] == ':') {
        long count = strtol(argument + 16, nullptr, 10);
        if (count > 0) g_nConnectTestCount = int16_t(count > 32767 ? 32767 : count);
      }
    }
  }
  if (!g_bNonHostMode && !Tcp_init(g_nSessionCount, kApiLevel)) {
    Net_services().shell.reset_screen_window();
    Net_services().shell.write_line_to_screen("    TCP is down!    ");
    Log_telnet(LOG_WARNING, "Fatal Error: TCP is down!");
    return 0;
  }
  for (int session = 0; session < g_nSessionCount && session < kMaxSessions; ++session) {
    TelnetSession* telnet = Get_telnet_session(session);
    // Comes after Tcp_init, which reads the device's MAC and IP addresses passed here.
    Init_telnet_session(telnet, g_abDeviceMac, g_dwDeviceIp);
    // Trimmed, as every other status: the line's blanks up to its width
    // would keep the connect screen from centring it.
    Get_emulator_message(kNotConnectedMessage, 0, telnet->status_text, sizeof telnet->status_text, 0,
                         kMessageTrimBlanks);
    if (SessionRecord* record = Get_session_record(session)) {
      record->record_mode = 1;
      record->send_block_size = 1024;
    }
  }
  Read_sessions_file();
  return 1;
}

void Telnet_shutdown() {
  // Connections close first, while the session data their closing may use is still in place; the
  // sessions file is written after that.
  Tcp_shutdown();
  for (int session = 0; session < kMaxSessions; ++session) {
    TelnetSession* telnet = Get_telnet_session(session);
    free(telnet->handshake_reply);
    telnet->handshake_reply = nullptr;
  }
  Write_sessions_file(1);
  Free_resume_list();
}

int Tcp_init(int sessionCount, int apiLevel) {
  // A second call keeps the existing table and its connections, and its arguments are not looked
  // at.
  if (g_bTcpLayerUp) return 1;
  if (apiLevel != kApiLevel) {
    Log_telnet(LOG_WARNING, "Attempted to use an older TCPLIB API level!");
    return 0;
  }
  if (!Winsock_is_up()) {
    Log_telnet(LOG_WARNING, "The TCP/IP protocol stack is not loaded.");
    return 0;
  }
  if (sessionCount > kMaxSessions) {
    Log_telnet(LOG_WARNING, "Attempted to set up more sessions than %d", kMaxSessions);
    sessionCount = kMaxSessions;
  }
  if (sessionCount < 0) sessionCount = 0;
  // Room for the full number of sessions whatever the count asked for. The zero fill matters: the
  // reset below frees the buffer pointers, and they must be null the first time.
  g_pSocketRecords = static_cast<TcpSocketRecord*>(calloc(kMaxSessions, sizeof(TcpSocketRecord)));
  if (!g_pSocketRecords) {
    Log_telnet(LOG_WARNING, "Insufficent memory to allocate TCP sessions!");
    return 0;
  }
  g_nTcpSessionCount = sessionCount;
  for (int session = 0; session < kMaxSessions; ++session) {
    TcpSocketRecord* record = &g_pSocketRecords[session];
    // The reset logs and resets negotiation by this number, so it is set before that call.
    record->session = session;
    record->socket = -1;
    record->state = SOCKET_CLOSED;
    Tcp_reset_socket_record(record);
  }
  Read_mac_address(g_abDeviceMac, 6);
  g_dwDeviceIp = Read_ip_address();
  Log_telnet(LOG_INFO, "TCP Initialized, session count: %d", sessionCount);
  g_bTcpLayerUp = 1;
  return 1;
}

void Tcp_shutdown() {
  if (!g_bTcpLayerUp) return;
  // The layer flag must still be up here, because Tcp_close_connection returns at once when it is
  // down. Only after the closes are the remaining buffers, the rings and the table freed.
  for (int session = 0; session < g_nTcpSessionCount; ++session) {
    Tcp_close_connection(session, CLOSE_CLIENT_EXITING, 0);
  }
  for (int session = 0; session < kMaxSessions; ++session) {
    Free_connection_buffers(&g_pSocketRecords[session]);
    free(g_pResendRings[session]);
    g_pResendRings[session] = nullptr;
  }
  free(g_pSocketRecords);
  g_pSocketRecords = nullptr;
  g_nTcpSessionCount = 0;
  g_bTcpLayerUp = 0;
}

// Returns a record to the state of a fresh connection but leaves socket, port, state and peer
// address alone. Callers set configured_terminal_type before it, and ssl_mode, link and
// handshake_text after it, since it clears those three.
void Tcp_reset_socket_record(TcpSocketRecord* record) {
  Log_telnet(LOG_VERBOSE, "Initialized variables for session %d", record->session);
  record->offered_terminal_type = record->configured_terminal_type;
  record->terminal_type_asked = 0;
  record->last_type_repeated = 0;
  Get_unix_time(&record->last_send);
  record->host_data_seen = 0;
  record->held_count = 0;
  Telnet_reset_negotiation(record->session);
  record->ssl_mode = 0;
  // Only forgotten, not closed: whoever held a link must have closed it or handed it on before the
  // reset.
  record->link = nullptr;
  record->handshake_phase = 0;
  record->handshake_outstanding = 0;
  record->proxy_protocol = 0;
  record->disconnect_received = 0;
  // A connection is always closed first, which frees these; freeing again
  // keeps a record that was not from leaking.
  Free_connection_buffers(record);
}

// Ends whatever connection the session has. The order is: gathered bytes out, disconnect sent,
// record marked closed, then buffers and waiting data dropped. The resend ring is left for a later
// connection.
void Tcp_close_connection(int session, int reason, int value) {
  if (!g_bTcpLayerUp) return;
  TcpSocketRecord* record = Get_socket_record(session);
  if (!record) return;
  // A web session has no socket, so it is marked closed here and the disconnect step below is
  // passed over.
  if (record->web_session) {
    record->state = SOCKET_CLOSED;
    record->web_session = 0;
  }
  // What a pass gathered goes out before its socket closes.
  if (record->state == SOCKET_CONNECTED) Flush_gathered_sends();
  if (record->state != SOCKET_CLOSED) {
    Log_telnet(LOG_VERBOSE, "Socket 0x%08X closed", unsigned(record->socket));
    SOCKET s = record->socket >= 0 ? SOCKET(record->socket) : INVALID_SOCKET;
    // Gets both the link and the socket, after which the record forgets them; a second close finds
    // the state closed and sends no second disconnect.
    Ferrogate_send_disconnect(record->link, s, session, reason, value);
    record->socket = -1;
    record->link = nullptr;
    record->state = SOCKET_CLOSED;
  }
  // Runs for a record that was already closed too, so data left from an attempt that never
  // connected is dropped as well.
  Free_connection_buffers(record);
  // Nothing of the ended connection reaches the next one.
  Drop_send_list(session);
  Tcp_forget_read(session);
}

void Tcp_close_session_socket(int session, int reason) { Tcp_close_connection(session, reason, 0); }

void Copy_host_profile_to_session(int session, const HostProfile* profile) {
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet || !profile) return;
  int type = Terminal_type_index(profile->telnet_terminal_type);
  // A type name the table does not know keeps the session's earlier type, and everything below
  // follows that one.
  if (type >= 0) telnet->terminal_type_index = type;
  type = telnet->terminal_type_index;
  if (type == kWebTerminalType) {
    Copy_text(telnet->host_address, profile->szWebAddress);
    telnet->nHttpAccessType = profile->nHttpAccessType;
    Copy_text(telnet->szHttpProxyServer, profile->szHttpProxyServer);
    telnet->nHttpProxyPort = profile->nHttpProxyPort;
    telnet->bHttpProxyLocalBypass = profile->bHttpProxyLocalBypass;
    Copy_text(telnet->szHttpProxyUsername, profile->szHttpProxyUsername);
    Copy_text(telnet->szHttpProxyPassword, profile->szHttpProxyPassword);
    telnet->nHttpsAccessType = profile->nHttpsAccessType;
    Copy_text(telnet->szHttpsProxyServer, profile->szHttpsProxyServer);
    telnet->nHttpsProxyPort = profile->nHttpsProxyPort;
    telnet->bHttpsProxyLocalBypass = profile->bHttpsProxyLocalBypass;
    Copy_text(telnet->szHttpsProxyUsername, profile->szHttpsProxyUsername);
    Copy_text(telnet->szHttpsProxyPassword, profile->szHttpsProxyPassword);
    telnet->bWebAllowLocal = profile->bWebAllowLocal;
    // Copied as raw bytes with the size of the session's field, so both fields must keep the same
    // layout.
    memcpy(telnet->szWebFilters, profile->szWebFilters, sizeof telnet->szWebFilters);
  } else {
    Copy_text(telnet->host_address, profile->server_ip_address);
  }
  // The alias is shown when there is one, otherwise the address.
  Copy_text(telnet->display_name,
            profile->server_alias_name[0] ? profile->server_alias_name : profile->server_ip_address);
  if (type >= kFirstVtHpTerminalType && type <= kFirstVtHpTerminalType + 3) {
    Net_services().emulation.set_vthp_terminal_class(type);
  }
  telnet->host_port = profile->port_number;
  telnet->load_balancing = profile->bUseLoadBalancing;

  if (type != kWebTerminalType) {
    telnet->bSshEnable = profile->bSshEnable;
    telnet->bSshHostListOnly = profile->bSshHostListOnly;
    // The profile stores the opposite sense, "do not save", so the value is inverted here.
    telnet->bSshSavePasswords = profile->bSshNoSavePasswords ? 0 : 1;
    telnet->nSshPrivateKeyID = profile->nSshPrivateKeyID;
    telnet->bSsh2PrivateKey = profile->bSsh2PrivateKey;
    telnet->bSshTunnel = profile->bSshTunnel;
    Copy_text(telnet->szSshTunnelAddress, profile->szSshTunnelAddress);
    telnet->nSshTunnelPort = profile->nSshTunnelPort;
    Copy_text(telnet->szSshLoginName, profile->szSshLoginName);
    Copy_text(telnet->szSshPassword, profile->szSshPassword);
    telnet->nProxyType = profile->nProxyType;
    Copy_text(telnet->szProxyHost, profile->szProxyHost);
    telnet->nProxyPort = profile->nProxyPort;
    Copy_text(telnet->szProxyUsername, profile->szProxyUsername);
    Copy_text(telnet->szProxyPassword, profile->szProxyPassword);
    telnet->nProxyDNS = profile->nProxyDNS;
    Copy_text(telnet->szProxyTelnetCommand, profile->szProxyTelnetCommand);
  }
  const char* signon[kSignonValueCount] = {profile->name_to_use, profile->password_to_use,
                                           profile->szAutologinProgram, profile->szAutologinMenu,
                                           profile->szAutologinCurrentLibrary};
  for (int i = 0; i < kSignonValueCount; ++i) {
    // Sign-on values go only to terminal types up to 17; for higher types they are blanked, which
    // also clears what an earlier profile left. Values longer than 10 characters are cut.
    Copy_text(telnet->auto_signon[i], kSignonCopy + 1, type <= 17 ? signon[i] : "");
  }
  Net_services().shell.expand_terminal_id(telnet->device_name, sizeof telnet->device_name, profile->LU_ID,
                                         session);
  Copy_text(telnet->keyboard_type, profile->szKeyboardType);

  // -1 means no entry chosen yet; Telnet_connect replaces it with the first of the failover order.
  telnet->current_server_entry = -1;
  int count = 0;
  // The profile's list ends at the first entry of type 0; entries after such a gap are not used.
  for (int i = 0; i < kFerrogateServerCount && profile->servers[i].Ferrogate_nType != 0; ++i) {
    telnet->server_entries[count++] = profile->servers[i];
  }
  // The host itself comes last as a direct entry, unless only proxies may be used. With no proxy
  // listed it is added anyway, so there is always at least one entry. Two proxies without that
  // restriction give three entries, the host at index 2. kMaxServerEntries must therefore exceed
  // kFerrogateServerCount by at least one.
  if (count == 0 || !profile->bUseFerrogateOnly) {
    FerrogateServerEntry& host = telnet->server_entries[count++];
    memset(&host, 0, sizeof host);
    host.Ferrogate_nType = kServerEntryHost;
    host.Ferrogate_nSslSupport = profile->nSslSupport;
    Copy_text(host.Ferrogate_szAddr, profile->server_ip_address);
    host.Ferrogate_nPort = profile->port_number;
  }
  // Clears the entries a longer earlier list may have left behind.
  for (int i = count; i < kMaxServerEntries; ++i) memset(&telnet->server_entries[i], 0, sizeof(FerrogateServerEntry));
  telnet->server_entry_count = count;
  telnet->code_page = profile->nCodePage;
  telnet->conversion_type = profile->nConversionType;
}

// Chooses the display page first and the server page second. An explicit conversion type beats the
// page derived from the terminal type, and with a conversion type but no code page that one value
// goes through a single call for the session.
void Set_session_code_pages(int session, int codePage, int conversionType, int terminalType) {
  if (codePage == 0 && conversionType != 0) {
    Net_services().code_pages.session_set_display_code_page_for_server(session, DWORD(conversionType));
    return;
  }
  const NetServices::CodePages& codePages = Net_services().code_pages;
  // A page the display refuses is replaced by the default one instead of failing the connect.
  if (!codePages.session_set_display_code_page(session, DWORD(codePage))) {
    codePages.session_set_default_display_code_page(session);
  }
  if (conversionType != 0) {
    Net_services().code_pages.session_set_server_code_page(session, DWORD(conversionType));
    return;
  }
  Net_services().code_pages.session_set_server_code_page_by_key(session, Server_page_key(terminalType));
  // For these terminal types, when the display did not end up on the configured page, the server
  // side is still set to it. The host's bytes are then read in the page the profile names,
  // whatever page shows them.
  if (terminalType >= kFirstVtHpTerminalType && codePage != 0 &&
      DWORD(codePage) != Net_services().code_pages.get_display_code_page(session)) {
    Net_services().code_pages.session_set_server_code_page(session, DWORD(codePage));
  }
}

// Runs the checks from cheap to costly, then hands over to the web, TCP or SSH path. Each early
// return leaves without a socket opened. The handshake text built here belongs to this method
// unless Connect_ssh_session reports that the record took it.
void Telnet_connect(int session) {
  if (g_bNonHostMode) return;
  if (session >= 0 && session < kMaxSessions && g_abOpeningSshLink[session]) {
    Log_telnet(LOG_INFO, "Session %d waits for its SSH tunnel: no second connect", session);
    return;
  }
  Log_telnet(LOG_VERBOSE, "Attempt telnet connect for session %d", session);
  Net_services().peripherals.turn_scanner_off(0);
  TelnetSession* telnet = Get_telnet_session(session);
  TcpSocketRecord* record = Get_socket_record(session);
  if (!telnet) return;
  if (!record) {
    Tcp_event(session, TCP_EVENT_NO_SOCKET, nullptr, 0);
    return;
  }
  int type = telnet->terminal_type_index;
  int preferred = -1;
  // The entry a resumable session used is preferred when one is found; the reset to -1 discards
  // whatever a failed search left in the variable.
  if (!Find_session_resume_entry(session, type, nullptr, &preferred)) preferred = -1;
  Build_failover_order(session, preferred, telnet->load_balancing);
  if (telnet->current_server_entry < 0) telnet->current_server_entry = First_server_entry(session);
  if (telnet->current_server_entry >= kMaxServerEntries) telnet->current_server_entry = 0;
  if (!WanConnect(telnet->host_profile_index, session)) return;

  if (type != kWebTerminalType) {
    // Every entry is looked at, not just the current one, because the failover may move on to an
    // entry that needs SSL. With the extension loaded the loop ends before its first step.
    for (int i = 0; i < telnet->server_entry_count && !Net_services().link.is_ssl_extension_loaded(); ++i) {
      if (telnet->server_entries[i].Ferrogate_nSslSupport) {
        Tcp_event(session, TCP_EVENT_SSL_NEEDED, nullptr, 0);
        return;
      }
    }
    for (int i = 0;
         i < telnet->server_entry_count && telnet->bSshEnable && !Net_services().link.is_ssh_extension_loaded();
         ++i) {
      // Only entries below the proxy types need SSH on the device; for a proxy entry this check
      // does not ask for the extension.
      if (telnet->server_entries[i].Ferrogate_nType < kServerEntryFirstProxy) {
        Tcp_event(session, TCP_EVENT_SSH_NEEDED, nullptr, 0);
        return;
      }
    }
  }
  if (Network_lost_for(session, telnet)) return;
  const SessionRecord* runtime = Get_session_record(session);
  if (runtime && runtime->connect_state >= kConnectStateConnected) {
    Log_telnet(LOG_WARNING, "Attempt aborted - emulation already active");
    return;
  }
  // A text left from an earlier attempt would make Session_uses_proxy report a proxy for this one.
  free(record->handshake_text);
  record->handshake_text = nullptr;
  // Direct SSH only; through a tunnel the session still speaks telnet.
  record->raw_mode = telnet->bSshEnable && !telnet->bSshTunnel;
  record->web_session = 0;
  if (type == kWebTerminalType) {
    Connect_web_session(session, telnet, record);
    return;
  }
  Log_telnet(LOG_VERBOSE, "Socket not attempting connect - Initialize socket");
  Set_session_code_pages(session, telnet->code_page, telnet->conversion_type, type);

  FerrogateServerEntry* entry = Current_entry(telnet);
  if (!Fill_dhcp_server(session, telnet, entry)) return;
  const SessionRecord* shown = Get_session_record(session);
  // The lookup line is for names, judged by a first character that is no digit. It is written only
  // when this session is on screen and no emulation is running, because the screen window is reset
  // for it.
  if (!isdigit(static_cast<unsigned char>(entry->Ferrogate_szAddr[0])) && session == g_nActiveSession &&
      (!shown || shown->type == EMULATION_NONE)) {
    char line[80];
    qx_snprintf(line, sizeof line, "Looking up host %s", entry->Ferrogate_szAddr);
    Net_services().shell.reset_screen_window();
    Net_services().shell.write_line_to_screen(line);
  }
  // Must be set before the SSH path, where both Connect_ssh_session and Open_session_ssh_link read
  // any other value as a close that happened during the wait.
  telnet->connect_state = kTelnetConnecting;
  Net_services().shell.refresh_active_session(session);
  telnet->auto_enter_pending = 0;
  free(telnet->handshake_reply);
  telnet->handshake_reply = nullptr;
  char* handshake = nullptr;
  if (entry->Ferrogate_nType >= kServerEntryFirstProxy) {
    // SSH user names, passwords and keys go to the proxy only over an
    // enciphered or SSL link, never as plain hex.
    if (Ferrogate_credentials_exposed(telnet, entry)) {
      if (entry->Ferrogate_nSslSupport) {
        // SSL that checks no certificate: the text says which SSL serves,
        // and the name gives way so that the whole of it fits.
        const int room = int(sizeof telnet->status_text) - 1 - int(strlen(kSshNeedsCheckedSsl) - 4);
        // The 4 taken off the length is the "%.*s" itself, which leaves 56 fixed characters. A
        // status field of 100 bytes, for example, would give the name 100 - 1 - 56 = 43
        // characters.
        qx_snprintf(telnet->status_text, sizeof telnet->status_text, kSshNeedsCheckedSsl, room, telnet->display_name);
      } else {
        qx_snprintf(telnet->status_text, sizeof telnet->status_text, Ferrogate_error_text(kSshNeedsProtection),
                    telnet->display_name);
      }
      Telnet_close_session(session, 0, 0);
      Request_status_redisplay(session);
      return;
    }
    handshake = Ferrogate_build_handshake(session);
    if (!handshake) {
      // Talking telnet to a proxy that waits for its handshake would only
      // hang: this entry fails, and the failover may take the next one.
      Log_telnet(LOG_WARNING, "No Ferrogate handshake for session %d", session);
      Tcp_event(session, TCP_EVENT_LOST, nullptr, 0);
      return;
    }
  }
  bool passed = false;
  // With SSH on and no tunnel, a proxy entry is reached over plain TCP, with the SSH details
  // inside the handshake. A tunnel, or SSH to an entry that is no proxy, needs a link opened on
  // this device.
  bool throughProxy = entry->Ferrogate_nType >= kServerEntryFirstProxy && !telnet->bSshTunnel;
  if (!telnet->bSshEnable || throughProxy) {
    Open_telnet_connection(session, telnet, entry, entry->Ferrogate_szAddr, entry->Ferrogate_nPort,
                           handshake);
    Net_services().shell.check_timeouts(1);
  } else {
    passed = Connect_ssh_session(session, telnet, record, entry, handshake);
  }
  // Tcp_open_connection keeps a copy of its own, so the text is freed on that path too; freeing it
  // after the record took it would leave the record with a dead pointer.
  if (!passed) free(handshake);
}

// Prepares the record and a bound socket but makes no connect call: it ends with the state
// SOCKET_TO_CONNECT and the connecting event. On failure it sends an event and leaves the state as
// it was, which is how Connect_ssh_session sees that nothing started.
void Tcp_open_connection(int session, const char* hostText, WORD port, int sslMode,
                         const char* handshakeText, int terminalType, int keepAlive,
                         const char* user, const char* password, const char* program,
                         const char* menu, const char* library, const char* deviceName,
                         int deviceNameCounterStart, const char* keyboardType) {
  TcpSocketRecord* record = Get_socket_record(session);
  if (!g_bTcpLayerUp || !record) {
    Tcp_event(session, TCP_EVENT_NO_SOCKET, nullptr, 0);
    return;
  }
  if (sslMode && !Net_services().link.is_ssl_extension_loaded()) {
    Tcp_event(session, TCP_EVENT_SSL_NEEDED, nullptr, 0);
    return;
  }
  Copy_text(record->keyboard_type, keyboardType ? keyboardType : "");
  record->device_name[0] = '\0';
  record->iac_pending = 0;
  record->tn3270e_on = 0;
  record->lu_name_dropped = 0;
  if (deviceName && deviceName[0]) {
    Copy_text(record->device_name, deviceName);
    record->device_name_counter = deviceNameCounterStart;
    // A device name is sent by way of this option, so having one switches it on. Without a name,
    // only a nonzero host character set does.
    record->new_environ_on = 1;
  } else {
    record->device_name_counter = 0;
    record->new_environ_on = Net_services().code_pages.get_host_character_set_id(session) != 0;
  }
  const char* signon[kSignonValueCount] = {user, password, program, menu, library};
  for (int i = 0; i < kSignonValueCount; ++i) {
    Copy_text(record->auto_signon[i], kSignonCopy + 1, signon[i] ? signon[i] : "");
  }
  // A user or a password alone is enough to switch the option on; program, menu and library by
  // themselves are not.
  if (record->auto_signon[SIGNON_USER][0] || record->auto_signon[SIGNON_PASSWORD][0]) {
    record->new_environ_on = 1;
  }
  Log_telnet(LOG_VERBOSE, "INIT CONNECT: host '%s', port %u, term %u", hostText ? hostText : "", port,
      unsigned(terminalType));
  if (record->state != SOCKET_CLOSED) {
    Log_telnet(LOG_WARNING, "Connection is currently in use.");
    Tcp_event(session, TCP_EVENT_IN_USE, nullptr, 0);
    return;
  }
  if (!hostText || !Resolve_host_name(record, hostText)) {
    Log_telnet(LOG_WARNING, "Bad server address.");
    Tcp_event(session, TCP_EVENT_BAD_ADDRESS, nullptr, 0);
    return;
  }
  SOCKET s = INVALID_SOCKET;
  // Up to 11 tries, giving up the rest of the time slice between them so that others can release
  // sockets or ports.
  for (int attempt = 0; attempt < kSocketAttempts && s == INVALID_SOCKET; ++attempt) {
    if (attempt > 0) Sleep(0);
    s = Tcp_open_socket(keepAlive);
  }
  if (s == INVALID_SOCKET) {
    Log_telnet(LOG_WARNING, "No socket resources.");
    Tcp_event(session, TCP_EVENT_NO_SOCKET, nullptr, 0);
    return;
  }
  Log_opened_connection(session);
  record->socket = int32_t(s);
  record->port = port;
  record->configured_terminal_type = terminalType;
  // Set after the name is resolved, because Resolve_host_name clears the whole address structure.
  record->peer_address.sin_port = htons(port);
  record->state = SOCKET_TO_CONNECT;
  Get_unix_time(&record->connect_start);
  // Stands between the terminal type, which it copies, and ssl_mode and the handshake, which it
  // would wipe.
  Tcp_reset_socket_record(record);
  record->ssl_mode = sslMode;
  if (handshakeText && handshakeText[0]) {
    size_t size = strlen(handshakeText) + 1;
    // A private copy, terminator included, since the caller frees its own text right after this
    // returns.
    record->handshake_text = static_cast<char*>(malloc(size));
    if (record->handshake_text) memcpy(record->handshake_text, handshakeText, size);
    // An existing ring is kept with its contents, so a reconnect through the proxy finds what the
    // earlier connection left in it.
    if (!g_pResendRings[session]) {
      g_pResendRings[session] = static_cast<ResendRing*>(calloc(1, sizeof(ResendRing)));
    }
  } else {
    free(g_pResendRings[session]);
    g_pResendRings[session] = nullptr;
  }
  Tcp_event(session, TCP_EVENT_CONNECTING, nullptr, 0);
}

// Returns a bound, nonblocking socket that is not connected, or INVALID_SOCKET with nothing left
// open. Keep-alive and nonblocking mode are required when asked for; urgent data in line is only
// logged when it cannot be set.
SOCKET Tcp_open_socket(int keepAlive) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    g_nTcpLastError = WSAGetLastError();
    Log_telnet(LOG_WARNING, "Unable to allocate a socket: %d", g_nTcpLastError);
    return INVALID_SOCKET;
  }
  auto fail = [&](const char* format) {
    // Read before closesocket, which may replace the thread's last error.
    g_nTcpLastError = WSAGetLastError();
    if (format) Log_telnet(LOG_WARNING, format, g_nTcpLastError);
    closesocket(s);
    return INVALID_SOCKET;
  };
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = INADDR_ANY;
  // A port another program (or a connection still closing) holds is passed
  // over for the next one of the sequence, a bounded number of times,
  // rather than failing the connection.
  WORD port = 0;
  int bound = -1;
  for (int attempt = 0; attempt < kLocalPortAttempts && bound != 0; ++attempt) {
    port = Choose_local_port();
    local.sin_port = htons(port);
    bound = bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // Only a port in use is worth another try; other errors would come back for the next port as
    // well.
    if (bound != 0 && WSAGetLastError() != WSAEADDRINUSE) break;
  }
  if (bound != 0) {
    Log_telnet(LOG_WARNING, "TCP - unable to bind to port");
    return fail(nullptr);
  }
  if (keepAlive) {
    BOOL on = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
      return fail("Unable to enable SO_KEEPALIVE for socket: %d");
    }
  }
  // A telnet server marks the data mark of its Synch urgent; read out of
  // band, the byte before it would be lost and the mark itself shown as a
  // character. In line, the filter sees IAC DM as the command it is.
  BOOL inLine = TRUE;
  if (setsockopt(s, SOL_SOCKET, SO_OOBINLINE, reinterpret_cast<const char*>(&inLine), sizeof inLine) != 0) {
    Log_telnet(LOG_WARNING, "Unable to keep urgent data in line for socket: %d", WSAGetLastError());
  }
  // The client serves all its sessions from a poll, so a blocking socket would let one slow host
  // hold up the others.
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    return fail("Unable set socket for synchronous nonblocking I/O: %d");
  }
  Log_telnet(LOG_VERBOSE, "Socket 0x%08X opened on port %d for session %d", unsigned(s), port, g_nActiveSession);
  return s;
}

// Steps one port on from the last one used, across runs by way of the file, so that a port whose
// old connection may still be closing is not taken again soon. A last port of 2000 gives 2001, and
// 5024 wraps to 1025.
WORD Choose_local_port() {
  static DWORD kept = 0;  // when the file cannot be opened
  HANDLE file = Open_last_port_file();
  DWORD last = kept;
  if (file != INVALID_HANDLE_VALUE) {
    BYTE bytes[4] = {};
    DWORD read = 0;
    if (ReadFile(file, bytes, sizeof bytes, &read, nullptr) && read == sizeof bytes) {
      // Stored low byte first, whatever the processor's own order.
      last = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
    } else {
      last = 0;
    }
  }
  // An empty or damaged file leads here. 0 to 32767 divided by 8 is 0 to 4095, so the start lies
  // between 1025 and 5120; values from 5024 up wrap to 1025 below.
  if (last < kFirstLocalPort || last > kLastLocalPort) last = DWORD(Device_random() / 8 + kFirstLocalPort);
  DWORD port = last + 1;
  if (port > kLastLocalPort) port = kFirstLocalPort;
  // Remembered even when the file works, so that the sequence goes on if a later open fails.
  kept = port;
  if (file != INVALID_HANDLE_VALUE) {
    BYTE bytes[4] = {BYTE(port), BYTE(port >> 8), 0, 0};
    DWORD written = 0;
    // The read moved the file position; without the rewind the new value would land behind the old
    // one.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    WriteFile(file, bytes, sizeof bytes, &written, nullptr);
    CloseHandle(file);
  }
  return WORD(port);
}

// Fills the record's name and address from "host" or "host/prefix" and returns 1, or 0 with the
// peer address untouched. name_unresolved tells a failed lookup apart from a malformed text, for
// which it stays 0.
int Resolve_host_name(TcpSocketRecord* record, const char* text) {
  record->name_unresolved = 0;
  // The first character must be a letter or digit, which also turns away an empty text. The cast
  // matters because isalnum is undefined for negative char values.
  if (!text || !isalnum(static_cast<unsigned char>(text[0]))) {
    Log_telnet(LOG_WARNING, "Invalid server name/address specified: %s.", text ? text : "");
    return 0;
  }
  int prefix = 0;
  bool prefixGiven = false;
  if (!Split_host_text(text, record->host_name_text, sizeof record->host_name_text, &prefix,
                       &prefixGiven)) {
    Log_telnet(LOG_WARNING, "Invalid server name/address specified: %s.", text);
    return 0;
  }
  record->host_name = record->host_name_text;
  DWORD address = Resolve_host_address(record->host_name_text);
  if (address == INADDR_NONE) {
    Log_resolve_failure(record->host_name_text, WSAGetLastError());
    record->name_unresolved = 1;
    return 0;
  }
  address = Relative_address(address, prefix, prefixGiven);
  record->host_address = address;
  Zero_memory(&record->peer_address, sizeof record->peer_address);
  record->peer_address.sin_family = AF_INET;
  record->peer_address.sin_addr.s_addr = address;
  return 1;
}

int Tcp_host_data_seen(int session) {
  const TcpSocketRecord* record = Get_socket_record(session);
  return record && record->host_data_seen ? 1 : 0;
}

int Session_uses_proxy(int session) {
  const TcpSocketRecord* record = Get_socket_record(session);
  // The handshake text serves as the mark of a proxy connection, so the answer falls back to 0
  // once the connection's buffers are freed.
  return record && record->handshake_text ? 1 : 0;
}

int Telnet_auto_enter_pending(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet && telnet->auto_enter_pending ? 1 : 0;
}

int64_t Telnet_connect_time(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet ? telnet->connect_time : 0;
}

int Telnet_non_host_mode() { return g_bNonHostMode; }

// Puts the layer's globals back to their starting values. Unlike Tcp_shutdown it closes the
// sockets directly, without Tcp_close_connection, so no disconnect is sent, and it works whether
// or not the layer is up.
void Reset_tcp_layer() {
  if (g_pSocketRecords) {
    for (int session = 0; session < kMaxSessions; ++session) {
      TcpSocketRecord* record = &g_pSocketRecords[session];
      if (record->socket >= 0) closesocket(SOCKET(record->socket));
      if (record->link) free(record->link);
      Free_connection_buffers(record);
    }
  }
  for (ResendRing*& ring : g_pResendRings) {
    free(ring);
    ring = nullptr;
  }
  free(g_pSocketRecords);
  g_pSocketRecords = nullptr;
  g_bTcpLayerUp = 0;
  g_nTcpSessionCount = 0;
  g_bNonHostMode = 0;
  g_bConnectTest = 0;
  g_nConnectTestCount = 0;
  memset(g_abDeviceMac, 0, sizeof g_abDeviceMac);
  g_dwDeviceIp = 0;
  g_szCustomVtTerminalType[0] = '\0';
  g_nTcpLastError = 0;
}
