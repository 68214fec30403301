// Until the WEB emulation is built no browser can be created, so a WEB
// profile shows "WEB Emulation Not Available".
#include "client/web/web_connect.h"

#include "client/shell/standin_notice.h"

int CreateWebConnection(int, TelnetSession*) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_WEB, "The WEB emulation");
  return 0;
}

int WebConnectionNavigate(int, const char*, const char*, int) { return 0; }
