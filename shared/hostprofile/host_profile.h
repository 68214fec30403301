// The host profile record: one host the client can connect to, as
// profiles.dat and the older s24cfg.dat describe it, with its three
// Ferrogate proxy server entries. Texts are 8-bit in the system code page
// and zero-terminated inside their fields; numbers are plain integers.
//
// The record also has a fixed 4546-byte image (little-endian numbers,
// texts in their fields) in which the SSH/proxy fields and the WEB fields
// share bytes 535 to 1041; the session monitor sends that image and the
// s24cfg.dat conversion is defined on it.
#pragma once

#include <cstddef>

#include "platform/windows.h"

constexpr DWORD kHostProfileImageSize = 4546;
constexpr BYTE kHostProfileVersion = 14;
constexpr int kFerrogateServerCount = 3;
constexpr int kFerrogateEntryImageSize = 593;
constexpr int kReconnectStringSize = 512;
constexpr int kFerrogateKeySize = 20;
constexpr int kWebFiltersSize = 501;

struct FerrogateServerEntry {
  BYTE Ferrogate_nType;  // 0: the entry is unused
  BYTE Ferrogate_nDisconnect;
  BYTE Ferrogate_nSslSupport;
  char Ferrogate_szAddr[51];
  WORD Ferrogate_nPort;
  WORD reconnectLength;  // bytes used of the reconnect string, 0 to 512
  BYTE Ferrogate_nReconnectString[kReconnectStringSize];
  BYTE Ferrogate_nEncryptionType;  // above 0: a key is present
  BYTE Ferrogate_nEncryptionKey[kFerrogateKeySize];
  BYTE Ferrogate_nEncryptionKeyLength;
  BYTE Ferrogate_nNoClientAutoReconnect;
};

struct HostProfile {
  char server_ip_address[51];
  char server_alias_name[51];  // also the source of the secret values' cipher key
  WORD port_number;
  char telnet_terminal_type[21];
  char LU_ID[101];
  BYTE nSslSupport;
  WORD nCodePage;
  WORD nConversionType;
  BYTE bUseFerrogateOnly;
  BYTE nAutoLaunchSession;  // session number + 1 that starts with this host, 0 none
  char szKeyboardType[4];
  char login_name_prompt[61];
  char name_to_use[31];
  char password_prompt[61];
  char password_to_use[31];
  char telnet_negotiation_string[21];
  char command_prompt[61];
  char command_to_use[31];
  BYTE bSshEnable;  // not 0: the SSH/proxy fields are the ones in use, not the WEB ones

  // SSH and proxy.
  BYTE bSshHostListOnly;
  BYTE bSshNoSavePasswords;
  WORD nSshPrivateKeyID;
  BYTE bSsh2PrivateKey;
  BYTE bSshTunnel;
  char szSshTunnelAddress[51];
  WORD nSshTunnelPort;
  char szSshLoginName[31];
  char szSshPassword[101];
  BYTE nProxyType;
  char szProxyHost[51];
  WORD nProxyPort;
  char szProxyUsername[31];
  char szProxyPassword[101];
  BYTE nProxyDNS;
  char szProxyTelnetCommand[129];

  // WEB.
  char szWebAddress[501];
  BYTE nHttpAccessType;
  char szHttpProxyServer[51];
  WORD nHttpProxyPort;
  BYTE bHttpProxyLocalBypass;
  BYTE nHttpsAccessType;
  char szHttpsProxyServer[51];
  WORD nHttpsProxyPort;
  BYTE bHttpsProxyLocalBypass;
  BYTE bWebAllowLocal;
  char szWebFilters[kWebFiltersSize];  // zero-terminated names, ended by an empty name
  char szHttpProxyUsername[31];
  char szHttpProxyPassword[101];
  char szHttpsProxyUsername[31];
  char szHttpsProxyPassword[101];

  char szAutologinProgram[11];
  char szAutologinMenu[11];
  char szAutologinCurrentLibrary[11];

  // Cellular connection; an empty name means none.
  char szWanConnectionName[21];
  WORD nWanConnectionType;
  char szWanConnectionDetails[151];
  char szWanUserName[31];
  char szWanPassword[101];
  char szWanDomain[151];
  BYTE bWanAutoDisconnect;
  BYTE bWanOverwriteConnection;
  BYTE bWanUseWlanIfAvailable;
  BYTE bWanSpecificIpAddr;
  BYTE bWanSwCompression;
  BYTE bWanIpHeaderCompression;
  BYTE bWanSpecificNameServers;
  char szWanIpAddr[151];
  char szWanDnsAddr[51];
  char szWanAltDnsAddr[51];
  char szWanWinsAddr[51];
  char szWanAltWinsAddr[51];

  BYTE bUseLoadBalancing;
  // Used server entries; while profiles.dat is read, the entry that the
  // Ferrogate_ keys fill (1 to 3).
  BYTE serverCount;
  FerrogateServerEntry servers[kFerrogateServerCount];
};

// One node of a host profile list. A list read from a file may hold a
// hundred thousand profiles of which a person uses a few, and a whole
// record is some 4.5 KB where a profile typically sets a hundred bytes: so
// a node read from a file keeps only the bytes in which its record differs
// from a new one (packed, after the node), and the record is made when
// Host_profile_record first asks for it. Once made it stays until the node
// is freed, so a record's address stays good and edits go to it alone.
struct HostProfileNode {
  DWORD bodySize;  // always kHostProfileImageSize
  BYTE version;    // always kHostProfileVersion
  HostProfileNode* next;
  HostProfile* record;  // null while the profile is packed
  DWORD packedSize;     // bytes packed after the node
};

// A zeroed profile with the default prompts "login:" and "password:".
void Init_host_profile(HostProfile* profile);
// A new node holding a new record (Init_host_profile's); null without
// memory.
HostProfileNode* New_host_profile_node();
// A node holding the profile packed (no record made yet); null without
// memory.
HostProfileNode* New_packed_host_profile_node(const HostProfile& profile);
// The node's record, made from the packed bytes the first time; null
// without memory.
HostProfile* Host_profile_record(HostProfileNode* node);
const HostProfile* Host_profile_record(const HostProfileNode* node);
// The profile into `out`, from its record or its packed bytes, without
// making a record: for reading every profile of a long list once.
void Copy_host_profile(const HostProfileNode* node, HostProfile* out);
// `size` bytes of the profile's record from `offset` (offsetof a field)
// into `out`, from its record or its packed bytes: one field of every
// profile of a long list without unpacking the rest. Nothing for a range
// outside the record.
void Copy_host_profile_part(const HostProfileNode* node, size_t offset, size_t size, void* out);
// Frees every node and empties the head.
void Free_profile_list(HostProfileNode** head);
// Appends a profile with the defaults of a new host; null without memory.
// The caller raises the count.
HostProfile* Append_host_profile(HostProfileNode** head, const char* terminalType);
// Unlinks and frees the node with that record; nothing when it is not in
// the list.
void Remove_host_profile(HostProfileNode** head, const HostProfile* profile);

// A profile is kept only with an alias and a terminal type.
bool Host_profile_is_valid(const HostProfile* profile);
// True when the profile's bytes 535 to 1041 hold the WEB fields: no SSH and
// the terminal type "WEB" (any case).
bool Host_profile_uses_web_fields(const HostProfile* profile);
bool Terminal_type_is_web(const char* terminalType);

// One server entry's 593-byte image.
void Ferrogate_entry_to_image(const FerrogateServerEntry* server, BYTE image[kFerrogateEntryImageSize]);
// The 4546-byte image, field by field.
void Host_profile_to_image(const HostProfile* profile, BYTE image[kHostProfileImageSize]);
// Text fields are terminated inside their fields whatever the image holds.
void Host_profile_from_image(const BYTE image[kHostProfileImageSize], HostProfile* profile);
