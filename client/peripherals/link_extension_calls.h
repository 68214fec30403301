// What the connection layer asks of the network, SSL and SSH extension
// libraries, through their interface objects (g_pNetworkExtension,
// g_pSslExtension, g_pSshExtension); each answers its export's fixed
// "missing" value when the library or the export is not there.
#pragma once

#include "platform/windows.h"

struct TelnetSession;
struct TerminalConfig;
struct TunnelLink;

// Network extension.
bool Network_extension_loaded();
// 0 with the MAC address in `buffer` (`length` bytes), -1 without it.
int Network_get_mac_address(BYTE* buffer, WORD length);
// IPv4 address in network order, 0 without it.
DWORD Network_get_ip_address();
// The subnet mask for a zeroed work buffer, 0 without it.
DWORD Network_get_subnet_mask(BYTE* work, DWORD length);
// 1 answered, 0 not answered, -1 without the export.
int Network_ping_address(DWORD address, DWORD timeoutMs);
// Adapter status (0 associated and usable) and signal quality in percent
// (0xFFFFFFFF unknown), cached by the interface object.
int Network_adapter_status();
DWORD Network_adapter_signal_quality();
// The network name (at most 32 characters) in a static buffer, or null.
const char* Get_adapter_essid();

// SSL and SSH extensions: 1 when loaded; the certificate list's answer
// (asked once) while the SSL library is loaded.
int Is_ssl_extension_loaded();
int Is_ssh_extension_loaded();
int Is_ssl_cert_list_valid();

// SSL connections. Open: the connection, or null. Test: 0 established, 4
// handshake in progress, 5 certificate not verified, else failed. Send and
// receive: 0 done (`received` set), 2 closed (receive), else failed; 1 when
// the export is missing. Close: false when the library has no close.
void* Ssl_open_connection(SOCKET s, int verify, int accept, const char* sessionText);
int Ssl_test_connection(void* connection);
int Ssl_send_data(void* connection, const BYTE* data, DWORD length);
int Ssl_receive_data(void* connection, BYTE* buffer, DWORD length, DWORD* received);
bool Ssl_close_connection(void* connection, SOCKET s);

// SSH connections: 0 done; 1002 closed (receive); 1001 when the export is
// missing.
int Ssh_test_connection(void* connection);
int Ssh_send_data(void* connection, const BYTE* data, DWORD length);
int Ssh_receive_data(void* connection, BYTE* buffer, DWORD length, DWORD* received);
void Ssh_close_connection(void* connection);

// The SSH link of a session (a new TunnelLink holding the SSH connection),
// with `localPort` set when the extension runs a local tunnel to the host
// (0 for a direct SSH session); null on failure or without the extension.
TunnelLink* Build_ssh_connection_settings(int session, const TelnetSession* telnet,
                                          const TerminalConfig* config, WORD* localPort);
