// Fuzz target of the proxy's handshake reply: the bytes after the first two
// fed to the reply parser in parts of the sizes those two pick, for an entry
// with or without encryption. The parser must never read past what it
// holds, hold more than the reply's announced length, or accept a reply
// whose session id does not fit the session's record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/net/ferrogate_handshake.h"
#include "client/net/telnet_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 15) return 0;
  TelnetSession* telnet = Get_telnet_session(0);
  free(telnet->handshake_reply);
  telnet->handshake_reply = nullptr;
  telnet->current_server_entry = 0;
  telnet->server_entries[0].Ferrogate_nEncryptionType = data[0] & 1;
  memset(telnet->client_nonce, 0xA5, sizeof telnet->client_nonce);
  size_t at = 2;
  int step = 0;
  while (at < size) {
    size_t part = 1 + data[(1 + step++) % size] % 48;
    if (part > size - at) part = size - at;
    int outstanding = -1;
    char error[200];
    const int result = Ferrogate_parse_handshake_reply(0, data + at, int(part), &outstanding, error, sizeof error);
    at += part;
    if (!result) {
      if (telnet->handshake_reply || strnlen(error, sizeof error) == sizeof error) abort();
      break;
    }
    if (outstanding < 0 || outstanding > 1000000) abort();
    if (strnlen(telnet->proxy_session_id, sizeof telnet->proxy_session_id) == sizeof telnet->proxy_session_id) abort();
    if (outstanding == 0) break;
  }
  free(telnet->handshake_reply);
  telnet->handshake_reply = nullptr;
  telnet->proxy_session_id[0] = '\0';
  return 0;
}
