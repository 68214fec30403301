// Until the serial port is opened, it is closed.
#include "client/net/com_port.h"

#include "client/shell/standin_notice.h"

int Com_port_is_open() {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_SERIAL, "The serial port");
  return 0;
}

int Com_port_write(const BYTE*, int) { return 0; }
