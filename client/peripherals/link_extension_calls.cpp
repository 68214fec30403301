#include "client/peripherals/link_extension_calls.h"

#include <cstdlib>

#include "client/peripherals/extension_interfaces.h"
#include "client/shell/standin_notice.h"

namespace {

constexpr int kSslMissing = 1;
constexpr int kSshMissing = 1001;
constexpr int kEssidMax = 32;

template <class Function>
Function Bound(const CTelnetExtensionInterface* extension, const char* name) {
  if (!extension || !extension->m_hModule) return nullptr;
  return reinterpret_cast<Function>(GetProcAddress(extension->m_hModule, name));
}

}  // namespace

bool Network_extension_loaded() { return g_pNetworkExtension != nullptr; }

int Network_get_mac_address(BYTE* buffer, WORD length) {
  auto function = Bound<int (*)(BYTE*, DWORD)>(g_pNetworkExtension, "GetMACAddr");
  return function ? function(buffer, length) : -1;
}

DWORD Network_get_ip_address() {
  auto function = Bound<DWORD (*)()>(g_pNetworkExtension, "GetIPAddr");
  return function ? function() : 0;
}

DWORD Network_get_subnet_mask(BYTE* work, DWORD length) {
  auto function = Bound<DWORD (*)(BYTE*, DWORD)>(g_pNetworkExtension, "GetSubnetMask");
  return function ? function(work, length) : 0;
}

int Network_ping_address(DWORD address, DWORD timeoutMs) {
  auto function =
      Bound<int (*)(DWORD, DWORD, DWORD*, const BYTE*, WORD)>(g_pNetworkExtension, "PingAddress");
  if (!function) return -1;
  DWORD result = 0;
  return function(address, timeoutMs, &result, nullptr, 0);
}

int Network_adapter_status() {
  return g_pNetworkExtension ? g_pNetworkExtension->GetAdapterStatus(0) : 0;
}

DWORD Network_adapter_signal_quality() {
  return g_pNetworkExtension ? g_pNetworkExtension->GetAdapterSignalQuality(0) : 0xFFFFFFFFu;
}

const char* Get_adapter_essid() {
  static char essid[kEssidMax + 1];
  auto function = Bound<int (*)(DWORD, WCHAR**)>(g_pNetworkExtension, "GetAdapterESSID");
  if (!function) return nullptr;
  WCHAR* text = nullptr;
  if (!function(0, &text) || !text) return nullptr;
  int length = 0;
  while (length < kEssidMax && text[length]) {
    essid[length] = text[length] < 0x100 ? char(text[length]) : '?';
    ++length;
  }
  essid[length] = '\0';
  free(text);
  return essid;
}

int Is_ssl_extension_loaded() { return g_pSslExtension ? 1 : 0; }
int Is_ssh_extension_loaded() { return g_pSshExtension ? 1 : 0; }

// Until the SSL extension is asked about its certificate list, no list is
// taken as valid: certificate checking is not offered.
int Is_ssl_cert_list_valid() {
  static bool warned = false;
  if (!g_pSslExtension) return 0;
  Warn_not_available_once(&warned, LOGMOD_EXTENSION, "The SSL certificate list check");
  return 0;
}

void* Ssl_open_connection(SOCKET s, int verify, int accept, const char* sessionText) {
  auto function =
      Bound<void* (*)(SOCKET, int, int, const char*)>(g_pSslExtension, "SSL_OpenConnection");
  return function ? function(s, verify, accept, sessionText) : nullptr;
}

int Ssl_test_connection(void* connection) {
  auto function = Bound<int (*)(void*)>(g_pSslExtension, "SSL_TestConnection");
  return function ? function(connection) : -1;
}

int Ssl_send_data(void* connection, const BYTE* data, DWORD length) {
  auto function = Bound<int (*)(void*, const BYTE*, DWORD)>(g_pSslExtension, "SSL_SendData");
  return function ? function(connection, data, length) : kSslMissing;
}

int Ssl_receive_data(void* connection, BYTE* buffer, DWORD length, DWORD* received) {
  auto function =
      Bound<int (*)(void*, BYTE*, DWORD, DWORD*)>(g_pSslExtension, "SSL_ReceiveData");
  return function ? function(connection, buffer, length, received) : kSslMissing;
}

bool Ssl_close_connection(void* connection, SOCKET s) {
  auto function = Bound<void (*)(void*, SOCKET)>(g_pSslExtension, "SSL_CloseConnection");
  if (!function) return false;
  function(connection, s);
  return true;
}

int Ssh_test_connection(void* connection) {
  auto function = Bound<int (*)(void*)>(g_pSshExtension, "SSH_TestConnection");
  return function ? function(connection) : kSshMissing;
}

int Ssh_send_data(void* connection, const BYTE* data, DWORD length) {
  auto function = Bound<int (*)(void*, const BYTE*, DWORD)>(g_pSshExtension, "SSH_SendData");
  return function ? function(connection, data, length) : kSshMissing;
}

int Ssh_receive_data(void* connection, BYTE* buffer, DWORD length, DWORD* received) {
  auto function =
      Bound<int (*)(void*, BYTE*, DWORD, DWORD*)>(g_pSshExtension, "SSH_ReceiveData");
  return function ? function(connection, buffer, length, received) : kSshMissing;
}

void Ssh_close_connection(void* connection) {
  if (auto function = Bound<void (*)(void*)>(g_pSshExtension, "SSH_CloseConnection")) {
    function(connection);
  }
}

// The settings block and the SSH library's prompts come with the SSH
// extension's own work; until then no SSH link is made.
TunnelLink* Build_ssh_connection_settings(int session, const TelnetSession* telnet,
                                          const TerminalConfig* config, WORD* localPort) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_EXTENSION, "The SSH connection settings");
  if (localPort) *localPort = 0;
  return nullptr;
}
