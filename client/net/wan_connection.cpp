// Until cellular connections are built, a profile's WAN connection is not
// dialled and the connect goes on over the network in place.
#include "client/net/wan_connection.h"

#include "client/config/host_profile_list.h"
#include "client/shell/standin_notice.h"

int WanConnect(int hostIndex, int session) {
  static bool warned = false;
  const HostProfile* profile = Get_host_profile(hostIndex);
  if (profile && profile->szWanConnectionName[0]) {
    Warn_not_available_once(&warned, LOGMOD_NETWORK, "Cellular connections");
  }
  return 1;
}
