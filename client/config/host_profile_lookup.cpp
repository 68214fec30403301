#include "client/config/host_profile_lookup.h"

#include <algorithm>
#include <cstring>

#include "client/config/host_profile_dialog.h"
#include "client/config/host_profile_list.h"
#include "client/runtime/session.h"

int Script_host_profile_count() {
  Load_host_profiles();
  return g_nHostProfileCount;
}

int Script_host_profile_name(int index, char* name, int size) {
  if (!name || size < 1) return 0;
  name[0] = 0;
  const HostProfile* profile = index >= 0 && index < Script_host_profile_count() ? Get_host_profile(index) : nullptr;
  if (!profile) return 0;
  const char* shown = profile->server_alias_name[0] ? profile->server_alias_name : profile->server_ip_address;
  const size_t length = std::min(strnlen(shown, sizeof profile->server_alias_name), static_cast<size_t>(size - 1));
  std::memcpy(name, shown, length);
  name[length] = 0;
  return 1;
}

bool Script_host_profile_exists(const char* name) {
  if (!name) return false;
  char shown[64];
  for (int index = 0; Script_host_profile_name(index, shown, sizeof shown); ++index)
    if (std::strcmp(shown, name) == 0) return true;
  return false;
}

int Choose_script_host_profile(HWND owner, char* name, int size) {
  // With no profile there is nothing to choose (the dialog would offer to
  // add one).
  if (Script_host_profile_count() == 0) return 0;
  int& host = g_anSessionHostIndex[std::clamp(g_nActiveSession, 0, 3)];
  const int kept = host;
  // The list is asked for a name, not to change the session's host: it
  // starts without one, so that a cancel leaves none chosen.
  host = -1;
  const int chosen = Run_host_profile_dialog(owner, kHostDialogChoose, -1, 0);
  host = kept;
  return chosen >= 0 && Script_host_profile_name(chosen, name, size);
}
