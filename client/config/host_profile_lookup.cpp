#include "client/config/host_profile_lookup.h"

#include <cstring>

#include "client/config/host_profile_list.h"

bool Script_host_profile_exists(const char* name) {
  if (!name) return false;
  Load_host_profiles();
  for (int index = 0; index < g_nHostProfileCount; ++index) {
    const HostProfile* profile = Get_host_profile(index);
    if (!profile) break;
    const char* shown = profile->server_alias_name[0] ? profile->server_alias_name : profile->server_ip_address;
    if (std::strcmp(shown, name) == 0) return true;
  }
  return false;
}
