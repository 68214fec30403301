// One host as the editor keeps it: the host profile's fields with the
// texts a person types in UTF-16 and the others narrow, the SSH, proxy
// and web settings together as one connection group. A host whose type
// passes through another kind keeps what was typed for the first: the
// files get only what the host's kind uses. profiles.dat and s24cfg.dat
// are written from it through the shared host profile record (code page
// 1252).
#pragma once

#include <string>

#include "platform/windows.h"
#include "shared/hostprofile/host_profile.h"

namespace yarrowby {

struct ServerEntry {
  BYTE Ferrogate_nType = 0;  // 0: unused
  BYTE Ferrogate_nDisconnect = 0;
  BYTE Ferrogate_nSslSupport = 0;
  WCHAR Ferrogate_szAddr[51] = {};
  WORD Ferrogate_nPort = 0;
  WORD reconnectLength = 0;
  BYTE Ferrogate_nReconnectString[kReconnectStringSize] = {};
  BYTE Ferrogate_nEncryptionType = 0;
  BYTE Ferrogate_nEncryptionKey[kFerrogateKeySize] = {};
  BYTE Ferrogate_nEncryptionKeyLength = 0;
  BYTE Ferrogate_nNoClientAutoReconnect = 0;
};

// What a host of one kind uses of the connection settings: SSH and proxy
// for terminal hosts, the web settings for "WEB" hosts.
struct HostConnection {
  // Terminal hosts.
  BYTE bSshHostListOnly = 0;
  BYTE bSshNoSavePasswords = 0;
  WORD nSshPrivateKeyID = 0;
  BYTE bSsh2PrivateKey = 0;
  WORD nSshTunnelPort = 0;
  char szSshLoginName[31] = {};
  char szSshPassword[101] = {};
  BYTE nProxyType = 0;
  char szProxyHost[51] = {};
  WORD nProxyPort = 0;
  char szProxyUsername[31] = {};
  char szProxyPassword[101] = {};
  BYTE nProxyDNS = 0;
  char szProxyTelnetCommand[129] = {};
  WORD bSshTunnel = 0;
  WCHAR szSshTunnelAddress[51] = {};
  // "WEB" hosts.
  char szWebAddress[501] = {};
  BYTE nHttpAccessType = 0;
  char szHttpProxyServer[51] = {};
  WORD nHttpProxyPort = 0;
  BYTE bHttpProxyLocalBypass = 0;
  BYTE nHttpsAccessType = 0;
  char szHttpsProxyServer[51] = {};
  WORD nHttpsProxyPort = 0;
  BYTE bHttpsProxyLocalBypass = 0;
  BYTE bWebAllowLocal = 0;
  char szWebFilters[kWebFiltersSize] = {};  // names ended by NUL, then an empty name
  char szHttpProxyUsername[31] = {};
  char szHttpProxyPassword[101] = {};
  char szHttpsProxyUsername[31] = {};
  char szHttpsProxyPassword[101] = {};
};

struct HostBody {
  WCHAR server_ip_address[51] = {};
  WCHAR server_alias_name[51] = {};
  WORD port_number = 0;
  WCHAR telnet_terminal_type[21] = {};
  WCHAR LU_ID[101] = {};
  BYTE nSslSupport = 0;
  WORD nCodePage = 0;
  WORD nConversionType = 0;
  BYTE bUseFerrogateOnly = 0;
  BYTE nAutoLaunchSession = 0;  // 0 none, 1 to 4
  char szKeyboardType[4] = {};
  WCHAR login_name_prompt[61] = {};
  WCHAR name_to_use[31] = {};
  WCHAR password_prompt[61] = {};
  WCHAR password_to_use[31] = {};
  WCHAR telnet_negotiation_string[21] = {};
  WCHAR command_prompt[61] = {};
  WCHAR command_to_use[31] = {};
  BYTE bSshEnable = 0;  // kept, but off, while the host is a "WEB" host
  HostConnection connection;
  char szAutologinProgram[11] = {};
  char szAutologinMenu[11] = {};
  char szAutologinCurrentLibrary[11] = {};
  char szWanConnectionName[21] = {};
  WORD nWanConnectionType = 0;
  char szWanConnectionDetails[151] = {};
  char szWanUserName[31] = {};
  char szWanPassword[101] = {};
  char szWanDomain[151] = {};
  BYTE bWanAutoDisconnect = 0;
  BYTE bWanOverwriteConnection = 0;
  BYTE bWanUseWlanIfAvailable = 0;
  BYTE bWanSpecificIpAddr = 0;
  BYTE bWanSwCompression = 0;
  BYTE bWanIpHeaderCompression = 0;
  BYTE bWanSpecificNameServers = 0;
  char szWanIpAddr[151] = {};
  char szWanDnsAddr[51] = {};
  char szWanAltDnsAddr[51] = {};
  char szWanWinsAddr[51] = {};
  char szWanAltWinsAddr[51] = {};
  BYTE bUseLoadBalancing = 0;
  BYTE serverCount = 0;  // "[Ferrogate]" sections read
  ServerEntry servers[kFerrogateServerCount];

  // The SSH and proxy settings of a terminal host, or the web settings.
  void ClearTerminalConnection();
  void ClearWebConnection();
};

// One host of the list. A list read from a file may hold a hundred
// thousand hosts, of which a person opens a few, and a body is some 5.8 KB
// where a host typically sets a hundred bytes: so a host whose body reads
// back from its profile unchanged is kept as that profile, packed (the
// bytes in which it differs from a new one), and its body is made when
// Host_body first asks for it. Once made it stays until the node is freed,
// so its address stays good and edits go to it alone. Exactly one of the
// two is held.
struct HostNode {
  HostNode* next = nullptr;
  HostBody* body = nullptr;
  HostProfileNode* packed = nullptr;
};

// The host's terminal type is "WEB" (any case).
bool Is_web_host(const HostBody& body);
// SSH is on for a terminal host; a web host keeps the switch, unused.
bool Ssh_on(const HostBody& body);

// Field by field through code page 1252: a character 1252 has not becomes
// "?". Only the kind's connection settings are carried.
void Host_body_to_profile(const HostBody& body, HostProfile* profile);
void Host_body_from_profile(const HostProfile& profile, HostBody* body);

// A node holding the host: packed when its body reads back from its
// profile field for field, else the body itself; null without memory.
HostNode* New_host_node(const HostBody& body);
// The host's body, made from its packed profile the first time; null
// without memory.
HostBody* Host_body(HostNode* node);
const HostBody* Host_body(const HostNode* node);
// The body into `out` without making it: for reading every host of a long
// list once.
void Copy_host_body(const HostNode* node, HostBody* out);
// The profile written for the host, without making its body.
void Copy_host_profile_of(const HostNode* node, HostProfile* out);
// The host's alias, terminated, without making its body.
void Copy_host_alias(const HostNode* node, WCHAR (&alias)[51]);
// True when the two hold the same in every field.
bool Same_host_body(const HostBody& a, const HostBody& b);

// Host list operations. Every index is checked; a wrong one changes
// nothing.
int Host_count(const HostNode* head);
HostNode* Host_at(HostNode* head, int index);
int Host_index_of(const HostNode* head, const HostBody* body);
// Appends a host with the shared store's defaults of a new host for that
// terminal type; null without memory.
HostBody* Append_host(HostNode** head, const WCHAR* terminalType);
// Unlinks and frees the host with that body; false when it is not listed
// (a host never made into a body is reached by its node alone).
bool Remove_host(HostNode** head, const HostBody* body);
// Relinks host `from` so that it becomes host `to`; the node and its body
// stay where they are in memory. False for an index outside the list.
bool Move_host(HostNode** head, int from, int to);
void Free_host_list(HostNode** head);

// profiles.dat through the shared store; the number of hosts read, 0 when
// the file cannot be read.
// `problem`, when given, says what of the file was not taken (sections
// without an alias or terminal type, lines too long, lines the reader
// passes over); empty when all was. `foreign`, when given, tells a file
// that holds text but no "[profile]" section at all: no host profile file
// (random bytes, another program's file), whose problem says so.
int Read_host_list(const char* path, HostNode** head, std::string* problem = nullptr, bool* foreign = nullptr);
// 0, or -1 when a value cannot be written or the file cannot be put in
// place; the old file then stays.
int Write_host_list(const char* path, const HostNode* head);

}  // namespace yarrowby
