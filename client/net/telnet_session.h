// The per-session connection record: the session's terminal type, its
// connection state and status line, its host and the server entries that
// reach it (the profile's proxies, then the host itself), the SSH, proxy,
// sign-on and WEB values copied from its host profile, the proxy session
// and the byte counts. One record per session (0-3).
//
// An in-memory record with a real pointer (the handshake reply). The
// session monitor sends it as a 4624-byte image; kTelnetSessionImage below
// gives each field's place in that image so that the serializer writes it
// field by field.
#pragma once

#include <array>

#include "client/config/host_profile.h"
#include "client/net/record_image.h"
#include "platform/windows.h"

// The terminal type index of a session without an applied host profile
// (an empty row of the terminal type table).
constexpr int32_t kNoTerminalType = 23;
constexpr int kMaxServerEntries = 4;
constexpr int kSignonTextSize = 11;

// TelnetSession::connect_state.
constexpr int32_t kTelnetNotConnected = 0;
constexpr int32_t kTelnetPreparing = 1;  // a profile is being chosen
constexpr int32_t kTelnetConnecting = 2;
constexpr int32_t kTelnetConnected = 3;

// TelnetSession::resume_state.
constexpr BYTE kResumeNone = 0;
constexpr BYTE kResumePending = 1;     // a lost proxy session is to be resumed
constexpr BYTE kResumeConnecting = 2;  // the resume connect runs

// The five sign-on values, in the order the record keeps them.
enum SignonValue { SIGNON_USER, SIGNON_PASSWORD, SIGNON_PROGRAM, SIGNON_MENU, SIGNON_LIBRARY };
constexpr int kSignonValueCount = 5;

// Server entry types (FerrogateServerEntry::Ferrogate_nType).
constexpr BYTE kServerEntryHost = 1;
constexpr BYTE kServerEntryFirstProxy = 3;  // and above: the proxy handshake is needed

struct TelnetSession {
  int32_t terminal_type_index;   // TerminalTypeIndex of the session's profile
  int32_t connect_state;         // kTelnet...
  char host_address[501];        // profile server address; a WEB profile's web address
  char status_text[80];          // the last connection message
  char display_name[27];         // alias, else address; cut to 26 characters
  WORD host_port;
  BYTE auto_enter_pending;       // the idle pass sends Enter once to start a connect
  BYTE mac_address[6];           // the device's
  DWORD ip_address;              // the device's, network order
  char device_name[11];          // the telnet device (LU) name
  char keyboard_type[4];
  int64_t connect_time;          // Unix seconds of the last connect
  int32_t host_profile_index;    // -1 none
  int32_t server_entry_count;    // 0-4
  int32_t current_server_entry;  // -1 none
  BYTE load_balancing;
  FerrogateServerEntry server_entries[kMaxServerEntries];
  char* handshake_reply;         // owned; the proxy's last reply
  char proxy_session_id[33];
  BYTE client_nonce[8];
  BYTE resume_state;             // kResume...
  DWORD bytes_sent;              // payload since the connect
  DWORD bytes_received;
  int32_t code_page;
  int32_t conversion_type;

  // SSH.
  BYTE bSshEnable;
  BYTE bSshHostListOnly;
  BYTE bSshSavePasswords;        // the profile's bSshNoSavePasswords inverted
  WORD nSshPrivateKeyID;
  BYTE bSsh2PrivateKey;
  BYTE bSshTunnel;
  char szSshTunnelAddress[51];
  WORD nSshTunnelPort;
  char szSshLoginName[31];
  char szSshPassword[101];

  // SOCKS and telnet proxy of the SSH connection.
  BYTE nProxyType;
  char szProxyHost[51];
  WORD nProxyPort;
  char szProxyUsername[31];
  char szProxyPassword[101];
  BYTE nProxyDNS;
  char szProxyTelnetCommand[129];

  // Sign-on values sent by NEW-ENVIRON; empty above the 3270 types.
  char auto_signon[kSignonValueCount][kSignonTextSize];

  // WEB (terminal type 26 only).
  BYTE nHttpAccessType;
  char szHttpProxyServer[51];
  WORD nHttpProxyPort;
  BYTE bHttpProxyLocalBypass;
  char szHttpProxyUsername[31];
  char szHttpProxyPassword[101];
  BYTE nHttpsAccessType;
  char szHttpsProxyServer[51];
  WORD nHttpsProxyPort;
  BYTE bHttpsProxyLocalBypass;
  char szHttpsProxyUsername[31];
  char szHttpsProxyPassword[101];
  BYTE bWebAllowLocal;
  char szWebFilters[kWebFiltersSize];

  // Kept here for the 3270 layer: TN3270E was agreed, so 3270 data carries
  // its 5-byte header. Not part of the image.
  BYTE tn3270e_mode;
};

// The session's current server entry; the first while none is chosen.
inline FerrogateServerEntry* Current_entry(TelnetSession* telnet) {
  const int entry = telnet->current_server_entry;
  return &telnet->server_entries[entry < 0 || entry >= kMaxServerEntries ? 0 : entry];
}
inline const FerrogateServerEntry* Current_entry(const TelnetSession* telnet) {
  return Current_entry(const_cast<TelnetSession*>(telnet));
}

// The session's record; none for a number outside 0-3. Records start with
// no profile (terminal type 23), not connected.
TelnetSession* Get_telnet_session(int session);

// Every field back to the start values of Telnet_init (the handshake reply
// freed): terminal type 23, not connected, auto-enter pending, no entries,
// no profile, the given device addresses.
void Init_telnet_session(TelnetSession* record, const BYTE mac[6], DWORD ipAddress);

// Test control: every record back to its start values.
void Reset_telnet_sessions();

// ---- The 4624-byte image ----
//
// Fields in record order, each at its natural place on the device (16-bit
// values on even offsets, 32-bit values and pointers on multiples of 4,
// 64-bit values on multiples of 8; texts and byte blocks anywhere); numbers
// little-endian, a pointer as 4 bytes (0 for none), the server entries as
// their 593-byte images; the bytes after the last field are zero.
constexpr int kTelnetSessionImageSize = 4624;

inline constexpr auto kTelnetSessionImage = Place_image_fields(std::to_array<ImageField>({
    {"terminal_type_index", 4, 4, 0}, {"connect_state", 4, 4, 0}, {"host_address", 501, 1, 0},
    {"status_text", 80, 1, 0}, {"display_name", 27, 1, 0}, {"host_port", 2, 2, 0},
    {"auto_enter_pending", 1, 1, 0}, {"mac_address", 6, 1, 0}, {"ip_address", 4, 4, 0},
    {"device_name", 11, 1, 0}, {"keyboard_type", 4, 1, 0}, {"connect_time", 8, 8, 0},
    {"host_profile_index", 4, 4, 0}, {"server_entry_count", 4, 4, 0},
    {"current_server_entry", 4, 4, 0}, {"load_balancing", 1, 1, 0},
    {"server_entries", kMaxServerEntries * kFerrogateEntryImageSize, 2, 0},
    {"handshake_reply", 4, 4, 0}, {"proxy_session_id", 33, 1, 0}, {"client_nonce", 8, 1, 0},
    {"resume_state", 1, 1, 0}, {"bytes_sent", 4, 4, 0}, {"bytes_received", 4, 4, 0},
    {"code_page", 4, 4, 0}, {"conversion_type", 4, 4, 0},
    {"bSshEnable", 1, 1, 0}, {"bSshHostListOnly", 1, 1, 0}, {"bSshSavePasswords", 1, 1, 0},
    {"nSshPrivateKeyID", 2, 2, 0}, {"bSsh2PrivateKey", 1, 1, 0}, {"bSshTunnel", 1, 1, 0},
    {"szSshTunnelAddress", 51, 1, 0}, {"nSshTunnelPort", 2, 2, 0}, {"szSshLoginName", 31, 1, 0},
    {"szSshPassword", 101, 1, 0},
    {"nProxyType", 1, 1, 0}, {"szProxyHost", 51, 1, 0}, {"nProxyPort", 2, 2, 0},
    {"szProxyUsername", 31, 1, 0}, {"szProxyPassword", 101, 1, 0}, {"nProxyDNS", 1, 1, 0},
    {"szProxyTelnetCommand", 129, 1, 0},
    {"auto_signon_user", 11, 1, 0}, {"auto_signon_password", 11, 1, 0},
    {"auto_signon_program", 11, 1, 0}, {"auto_signon_menu", 11, 1, 0},
    {"auto_signon_library", 11, 1, 0},
    {"nHttpAccessType", 1, 1, 0}, {"szHttpProxyServer", 51, 1, 0}, {"nHttpProxyPort", 2, 2, 0},
    {"bHttpProxyLocalBypass", 1, 1, 0}, {"szHttpProxyUsername", 31, 1, 0},
    {"szHttpProxyPassword", 101, 1, 0}, {"nHttpsAccessType", 1, 1, 0},
    {"szHttpsProxyServer", 51, 1, 0}, {"nHttpsProxyPort", 2, 2, 0},
    {"bHttpsProxyLocalBypass", 1, 1, 0}, {"szHttpsProxyUsername", 31, 1, 0},
    {"szHttpsProxyPassword", 101, 1, 0}, {"bWebAllowLocal", 1, 1, 0},
    {"szWebFilters", kWebFiltersSize, 1, 0},
}));

constexpr uint32_t kTelnetSessionImageUsed =
    kTelnetSessionImage.back().offset + kTelnetSessionImage.back().size;
static_assert(kTelnetSessionImageUsed <= kTelnetSessionImageSize,
              "the record's fields fit its 4624-byte image");
