// Until script capture is built, no key is recorded.
#include "client/script/key_capture.h"

#include "client/shell/standin_notice.h"

void Capture_key_input(int session, WORD key) {
  static bool warned = false;
  (void)session;
  (void)key;
  Warn_not_available_once(&warned, LOGMOD_SCRIPT, "Script capture of keys");
}
