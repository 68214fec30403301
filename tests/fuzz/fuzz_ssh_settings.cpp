// Fuzz target of the SSH settings block: the bytes fill the SSH and proxy
// fields of a session and the SSH settings of the configuration, texts
// without their terminators included, and the block is built into a
// buffer whose size the first bytes pick. A block must lie within its
// buffer as pairs of terminated strings ended by an empty one, and a
// failure must leave nothing half-made behind.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/ssh_connection.h"
#include "platform/windows.h"
#include "tests/support/fake_network.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  template <class T>
  void Fill(T& field) {
    BYTE* bytes = reinterpret_cast<BYTE*>(&field);
    for (size_t i = 0; i < sizeof field; ++i) bytes[i] = at < size ? data[at++] : 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 14) return 0;
  static bool started = false;
  if (!started) {
    qx::test::Use_fake_network();
    started = true;
  }
  static TelnetSession telnet;
  static TerminalConfig* config = Create_terminal_config();
  memset(&telnet, 0, sizeof telnet);
  Reader reader{data + 2, size - 2};
  reader.Fill(telnet.bSshHostListOnly);
  reader.Fill(telnet.bSshSavePasswords);
  reader.Fill(telnet.nSshPrivateKeyID);
  reader.Fill(telnet.bSsh2PrivateKey);
  reader.Fill(telnet.bSshTunnel);
  reader.Fill(telnet.szSshLoginName);
  reader.Fill(telnet.szSshPassword);
  reader.Fill(telnet.nProxyType);
  reader.Fill(telnet.nProxyDNS);
  reader.Fill(telnet.szProxyHost);
  reader.Fill(telnet.nProxyPort);
  reader.Fill(telnet.szProxyUsername);
  reader.Fill(telnet.szProxyPassword);
  reader.Fill(telnet.szProxyTelnetCommand);
  reader.Fill(telnet.szSshTunnelAddress);
  reader.Fill(telnet.nSshTunnelPort);
  reader.Fill(telnet.current_server_entry);
  reader.Fill(telnet.server_entries[0].Ferrogate_szAddr);
  reader.Fill(telnet.server_entries[0].Ferrogate_nPort);
  reader.Fill(telnet.terminal_type_index);
  reader.Fill(config->TcpKeepAlives);
  reader.Fill(config->SshProt);
  reader.Fill(config->SshRekeyBytes);
  reader.Fill(config->SshBugHmac2);
  const size_t bufferSize = 1 + (size_t(data[0]) << 4 | data[1] >> 4) % kSshSettingsSize;
  char* block = static_cast<char*>(malloc(bufferSize));
  const size_t length = Build_ssh_settings_block(data[1] & 3, &telnet, config,
                                                 data[1] & 4 ? kSshTunnelFirstPort : 0, block, bufferSize);
  if (length > bufferSize) abort();
  if (length) {
    // Pairs of terminated strings, the empty one last.
    size_t at = 0;
    int strings = 0;
    while (at < length && block[at]) {
      const void* end = memchr(block + at, 0, length - at);
      if (!end) abort();
      at = static_cast<size_t>(static_cast<const char*>(end) - block) + 1;
      ++strings;
    }
    if (at + 1 != length || strings % 2 != 0) abort();
  }
  free(block);
  char out[64];
  char address[52];
  memcpy(address, telnet.szProxyHost, sizeof telnet.szProxyHost);
  address[51] = 0;
  Format_proxy_host_address(out, sizeof out, address);
  if (!memchr(out, 0, sizeof out)) abort();
  return 0;
}
