// The TCP session layer: the per-session socket records, the start and end
// of the layer, the copy of a host profile into a session and the connect
// operation (server entry, checks, WEB and SSH variants, name resolution,
// socket creation, the start of a non-blocking connect). What follows the
// start of a connect is tcp_poll.h; every outcome reaches the session
// runtime as a TCP event (tcp_events.h).
//
// Main thread only.
#pragma once

#include "client/config/host_profile.h"
#include "client/net/link_io.h"
#include "client/net/record_image.h"
#include "client/net/stream_cipher.h"
#include "platform/windows.h"

// Socket record states.
enum SocketState : int32_t {
  SOCKET_CLOSED = 0,
  SOCKET_TO_CONNECT = 1,   // connect to be attempted
  SOCKET_CONNECTED = 2,    // data flows; also a WEB session
  SOCKET_CONNECTING = 3,   // non-blocking connect in progress
  SOCKET_SSL = 4,          // SSL negotiation on the link
  SOCKET_HANDSHAKE = 5,    // proxy handshake
  SOCKET_SSH = 6,          // SSH link negotiation
};

constexpr int kHeldSubnegotiationSize = 50;
constexpr int kHostNameTextSize = 52;
constexpr int kResendRingSize = 1000;
constexpr int kCustomTerminalTypeSize = 21;

// One session's socket and its connection values.
struct TcpSocketRecord {
  int32_t session;
  BYTE iac_pending;                  // the last block ended with a lone 255
  int32_t offered_terminal_type;     // sent in TERMINAL-TYPE; may fall back
  int32_t configured_terminal_type;
  BYTE terminal_type_asked;
  int32_t socket;                    // -1 none
  int32_t state;                     // SocketState
  char* host_name;                   // host_name_text
  DWORD host_address;                // network order
  sockaddr_in peer_address;
  int64_t connect_start;             // Unix seconds
  char host_name_text[kHostNameTextSize];
  WORD port;
  int32_t ssl_mode;                  // 0 none; 2 asks to verify the certificate
  TunnelLink* link;                  // SSL or SSH link; null for a plain socket
  BYTE handshake_phase;              // 0 not sent, 1 first 10 bytes, 2 the rest
  int32_t handshake_outstanding;
  char* handshake_text;              // non-null: the connection goes through a proxy
  int32_t proxy_protocol;            // non-zero: proxy framing on
  BYTE* frame_input;
  DWORD frame_input_capacity;
  DWORD frame_input_fill;
  BYTE* frame_data;
  DWORD frame_data_capacity;
  DWORD frame_data_fill;
  int32_t disconnect_received;       // the proxy sent its disconnect frame
  Rc4State* send_cipher;
  Rc4State* receive_cipher;
  BYTE host_data_seen;
  int64_t last_send;                 // Unix seconds of the last send attempt
  BYTE new_environ_on;
  char device_name[11];
  int32_t device_name_counter;
  char keyboard_type[4];
  BYTE held_subnegotiation[kHeldSubnegotiationSize];
  int32_t held_count;
  BYTE raw_mode;                     // no telnet processing (SSH without a tunnel)
  BYTE web_session;
  char auto_signon[5][11];           // user, password, program, menu, current library
  BYTE tn3270e_on;
  BYTE lu_name_dropped;
  BYTE name_unresolved;              // the host name of the last attempt did not resolve
  BYTE last_type_repeated;           // the last terminal type was offered again: the list has ended

  // Bytes already enciphered or framed that the socket has not taken yet;
  // they leave before anything else.
  BYTE* held_wire;
  DWORD held_wire_fill;
  DWORD held_wire_capacity;
};

// The session monitor sends the record as a 344-byte image (message 43):
// each field at its natural place on the device, pointers as 4 bytes, the
// tail zero.
constexpr int kTcpSocketRecordImageSize = 344;
inline constexpr auto kTcpSocketRecordImage = Place_image_fields(std::to_array<ImageField>({
    {"session", 4, 4, 0}, {"iac_pending", 1, 1, 0}, {"offered_terminal_type", 4, 4, 0},
    {"configured_terminal_type", 4, 4, 0}, {"terminal_type_asked", 1, 1, 0}, {"socket", 4, 4, 0},
    {"state", 4, 4, 0}, {"host_name", 4, 4, 0}, {"host_address", 4, 4, 0}, {"peer_address", 16, 4, 0},
    {"connect_start", 8, 8, 0}, {"host_name_text", kHostNameTextSize, 1, 0}, {"port", 2, 2, 0},
    {"ssl_mode", 4, 4, 0}, {"link", 4, 4, 0}, {"handshake_phase", 1, 1, 0},
    {"handshake_outstanding", 4, 4, 0}, {"handshake_text", 4, 4, 0}, {"proxy_protocol", 4, 4, 0},
    {"frame_input", 4, 4, 0}, {"frame_input_capacity", 4, 4, 0}, {"frame_input_fill", 4, 4, 0},
    {"frame_data", 4, 4, 0}, {"frame_data_capacity", 4, 4, 0}, {"frame_data_fill", 4, 4, 0},
    {"disconnect_received", 4, 4, 0}, {"send_cipher", 4, 4, 0}, {"receive_cipher", 4, 4, 0},
    {"host_data_seen", 1, 1, 0}, {"last_send", 8, 8, 0}, {"new_environ_on", 1, 1, 0},
    {"device_name", 11, 1, 0}, {"device_name_counter", 4, 4, 0}, {"keyboard_type", 4, 1, 0},
    {"held_subnegotiation", kHeldSubnegotiationSize, 1, 0}, {"held_count", 4, 4, 0}, {"raw_mode", 1, 1, 0},
    {"web_session", 1, 1, 0}, {"auto_signon", 55, 1, 0}, {"tn3270e_on", 1, 1, 0},
    {"lu_name_dropped", 1, 1, 0}, {"name_unresolved", 1, 1, 0}, {"last_type_repeated", 1, 1, 0},
    {"held_wire", 4, 4, 0}, {"held_wire_fill", 4, 4, 0}, {"held_wire_capacity", 4, 4, 0},
}));
static_assert(Image_fields_end(kTcpSocketRecordImage) == kTcpSocketRecordImageSize);

// The resend ring of a proxy session: every byte sent, for a resume.
struct ResendRing {
  BYTE data[kResendRingSize];
  DWORD position;
  BYTE wrapped;
};

// Layer-wide state.
extern BYTE g_bTcpLayerUp;
extern int32_t g_nTcpSessionCount;
extern BYTE g_bNonHostMode;
extern BYTE g_bConnectTest;
extern int16_t g_nConnectTestCount;
extern BYTE g_abDeviceMac[6];
extern DWORD g_dwDeviceIp;
extern char g_szCustomVtTerminalType[kCustomTerminalTypeSize];
// The terminal type a session names to an SSH server or the proxy: the
// custom VT terminal type text when set, else the table's name of the type
// ("" for an index outside the table).
const char* Named_terminal_type(int typeIndex);
extern ResendRing* g_pResendRings[4];
// The Winsock or framing error of the last failed socket operation.
extern int32_t g_nTcpLastError;

// The session's socket record, or none (layer down, session out of range).
TcpSocketRecord* Get_socket_record(int session);

// Reads the command line ("/nohost", "/tcpconnecttest[:count]"), starts the
// TCP layer and prepares the session records; 0 when TCP is down.
int Telnet_init(int argumentCount, const char* const* arguments);
void Telnet_shutdown();
int Tcp_init(int sessionCount, int apiLevel);
void Tcp_shutdown();

void Copy_host_profile_to_session(int session, const HostProfile* profile);
void Set_session_code_pages(int session, int codePage, int conversionType, int terminalType);

// Starts a connection of the session to its current server entry.
void Telnet_connect(int session);
// The session's SSH link (link_extension_calls.h); for a tunnel its local
// port in *localPort. While a tunnel's SSH server is waited for (the client
// runs on meanwhile) the session's status says so; after it the status is
// what it was, unless the wait's messages changed it.
struct TelnetSession;
TunnelLink* Open_session_ssh_link(int session, TelnetSession* telnet, WORD* localPort);
void Tcp_open_connection(int session, const char* hostText, WORD port, int sslMode,
                         const char* handshakeText, int terminalType, int keepAlive,
                         const char* user, const char* password, const char* program,
                         const char* menu, const char* library, const char* deviceName,
                         int deviceNameCounterStart, const char* keyboardType);
// A non-blocking stream socket bound to the next local port, or
// INVALID_SOCKET (the Winsock error kept in g_nTcpLastError).
SOCKET Tcp_open_socket(int keepAlive);
// The next local port (1025-5024), kept in lastport.inf.
WORD Choose_local_port();
// 1 with the record's host name text, address and peer address set.
int Resolve_host_name(TcpSocketRecord* record, const char* text);

void Tcp_reset_socket_record(TcpSocketRecord* record);
// `value` is the Winsock error of the close, 0 none.
void Tcp_close_connection(int session, int reason, int value);
void Tcp_close_session_socket(int session, int reason);

// Accessors the session runtime reads.
int Tcp_host_data_seen(int session);
int Session_uses_proxy(int session);
int Telnet_auto_enter_pending(int session);
int64_t Telnet_connect_time(int session);
int Telnet_non_host_mode();

// Test control: the layer down, every record and flag back to its start.
void Reset_tcp_layer();
