// Until WEB sessions are built, no browser takes a key.
#include "client/web/web_key_offer.h"

#include "client/shell/standin_notice.h"

int WebConnectionHandleKey(int session, DWORD key, int first) {
  static bool warned = false;
  (void)session;
  (void)key;
  (void)first;
  Warn_not_available_once(&warned, LOGMOD_WEB, "The browser's key handling");
  return 0;
}
