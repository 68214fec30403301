// Until the serial COM data input is built, no message waits.
#include "client/net/com_read.h"

#include "client/shell/standin_notice.h"

void Com_read_data(WORD key) {
  static bool warned = false;
  (void)key;
  Warn_not_available_once(&warned, LOGMOD_SERIAL, "Serial COM data input");
}
