// Until WEB sessions have a browser, no session is a WEB session to close
// and no page has a title.
#include "client/web/web_session_close.h"

#include "client/shell/standin_notice.h"

int CloseWebConnection(int, int) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_WEB, "Closing WEB connections");
  return 0;
}

const WCHAR* WebConnectionGetTitle(int) { return nullptr; }
