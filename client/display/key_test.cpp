// Until the diagnostics screens are built, no key test runs.
#include "client/display/key_test.h"

#include "client/shell/standin_notice.h"

int Key_test_key(WORD key, int kind) {
  static bool warned = false;
  (void)key;
  (void)kind;
  Warn_not_available_once(&warned, LOGMOD_KEYBOARD, "The key test");
  return 0;
}
