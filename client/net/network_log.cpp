// Until the network log comes there is never a file to close.
#include "client/net/network_log.h"

#include "client/shell/standin_notice.h"

void Close_network_log(int deleteLock) {
  static bool logged = false;
  Warn_not_available_once(&logged, 0x100020, "the network log");
}
