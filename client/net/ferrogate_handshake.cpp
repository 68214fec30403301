// Until the proxy handshake is built no handshake can be made, so a proxy
// server entry cannot be used (the connect fails over to the next entry).
#include "client/net/ferrogate_handshake.h"

#include "client/shell/standin_notice.h"

char* Ferrogate_build_handshake(int) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_TELNET, "The Ferrogate handshake");
  return nullptr;
}

int Ferrogate_parse_handshake_reply(int, const BYTE*, int, int* outstanding, char* errorText,
                                    int errorSize) {
  if (outstanding) *outstanding = 0;
  if (errorText && errorSize > 0) errorText[0] = '\0';
  return 0;
}
