// Until the telnet negotiation is built, host data passes as it came and
// no option is answered.
#include "client/net/telnet_filter.h"

#include "client/shell/standin_notice.h"

void Telnet_end_of_record(TcpSocketRecord*, unsigned char*, int*) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_TELNET, "The telnet negotiation");
}
