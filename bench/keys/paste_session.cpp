// The VT session the paste benchmark types into, set up apart from the
// emulator object: the VT screen's attribute names and the display's are
// not for one translation unit.
#include "bench/vthp_bench_session.h"
#include "client/net/telnet_session.h"

namespace qx::bench {

void Start_paste_session() {
  New_vthp_bench_session();
  Get_telnet_session(0)->connect_state = kTelnetConnected;
  Get_session_record(0)->connect_state = kConnectStateConnected;
  g_nActiveSession = 0;
}

}  // namespace qx::bench
