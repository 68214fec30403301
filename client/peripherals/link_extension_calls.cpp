/*
 * Forwards the connection layer's requests to the network, SSL and SSH interface objects through
 * three global pointers. A null pointer means the extension is absent, and the call then gives a
 * fixed answer instead of reaching the object. Arguments and results otherwise pass through as
 * they are, and no state is kept here.
 */
#include "client/peripherals/link_extension_calls.h"

#include "client/peripherals/extension_interfaces.h"

namespace {
// Nonzero, because 0 from the send and receive calls means done.
constexpr int kSslMissing = 1;
}  // namespace

bool Network_extension_loaded() { return g_pNetworkExtension != nullptr; }

int Network_get_mac_address(BYTE* buffer, WORD length) {
  return g_pNetworkExtension ? g_pNetworkExtension->GetMACAddr(buffer, length) : -1;
}

DWORD Network_get_ip_address() { return g_pNetworkExtension ? g_pNetworkExtension->GetIPAddr() : 0; }

DWORD Network_get_subnet_mask(BYTE* work, DWORD length) {
  return g_pNetworkExtension ? g_pNetworkExtension->GetSubnetMask(work, length) : 0;
}

int Network_ping_address(DWORD address, DWORD timeoutMs) {
  if (!g_pNetworkExtension) return -1;
  // Filled by the extension but not passed on; callers get only the return value.
  DWORD result = 0;
  return g_pNetworkExtension->PingAddress(address, timeoutMs, &result, nullptr, 0);
}

// The answer is 0 without an extension too; Network_extension_loaded tells the cases apart.
int Network_adapter_status() { return g_pNetworkExtension ? g_pNetworkExtension->GetAdapterStatus(0) : 0; }

DWORD Network_adapter_signal_quality() {
  // All bits set lies outside any percentage, so an unknown quality cannot be taken for a quality
  // of 0.
  return g_pNetworkExtension ? g_pNetworkExtension->GetAdapterSignalQuality(0) : 0xFFFFFFFFu;
}

const char* Get_adapter_essid() { return g_pNetworkExtension ? g_pNetworkExtension->GetAdapterEssid() : nullptr; }

void* Ssl_open_connection(SOCKET s, int verify, int accept, const char* sessionText) {
  return g_pSslExtension ? g_pSslExtension->OpenConnection(s, verify, accept, sessionText) : nullptr;
}

int Ssl_test_connection(void* connection) {
  // Without the extension, -1 falls under the failed results and not under 0, 4 or 5, so no caller
  // waits for a handshake.
  return g_pSslExtension ? g_pSslExtension->TestConnection(connection) : -1;
}

int Ssl_send_data(void* connection, const BYTE* data, DWORD length) {
  return g_pSslExtension ? g_pSslExtension->SendData(connection, data, length) : kSslMissing;
}

int Ssl_receive_data(void* connection, BYTE* buffer, DWORD length, DWORD* received) {
  return g_pSslExtension ? g_pSslExtension->ReceiveData(connection, buffer, length, received) : kSslMissing;
}

bool Ssl_close_connection(void* connection, SOCKET s) {
  // The pointer test short-circuits, so a missing extension reads the same as a library without a
  // close.
  return g_pSslExtension && g_pSslExtension->CloseConnection(connection, s);
}

int Ssh_test_connection(void* connection) {
  return g_pSshExtension ? g_pSshExtension->TestConnection(connection) : kSshMissingExport;
}

int Ssh_send_data(void* connection, const BYTE* data, DWORD length) {
  return g_pSshExtension ? g_pSshExtension->SendData(connection, data, length) : kSshMissingExport;
}

int Ssh_receive_data(void* connection, BYTE* buffer, DWORD length, DWORD* received) {
  return g_pSshExtension ? g_pSshExtension->ReceiveData(connection, buffer, length, received)
                         : kSshMissingExport;
}

void Ssh_close_connection(void* connection) {
  // Without the extension there is nothing to call, and the caller is not told.
  if (g_pSshExtension) g_pSshExtension->CloseConnection(connection);
}
