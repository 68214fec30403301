// The choice of a session's host: the host selection of the profile dialogs
// (a list or icons), the profile list behind the password, and the
// attachment of the chosen profile.
#include "client/shell/host_choice.h"

#include "client/config/host_profile_dialog.h"
#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "shared/sip/sip.h"
#include "client/net/monitor_messages.h"
#include "client/net/monitor_server.h"
#include "client/net/password_prompt.h"
#include "client/shell/startup.h"

namespace {
constexpr DWORD kMonitorChooseHost = 87;

int HostListIcons() { return g_pSettings ? g_pSettings->HostListIcons : 0; }
}  // namespace

int Connect_with_profile_choice(int session) {
  if (Monitor_control_mode()) {
    Monitor_send_message(kMonitorChooseHost, static_cast<DWORD>(session), nullptr, 0);
    return 0;
  }
  const int chosen = Show_host_type_dialog();
  return chosen >= 0 ? Host_profile_exists(session, chosen) : 0;
}

int Show_host_type_dialog() {
  return Run_host_profile_dialog(Get_main_window(), kHostDialogChoose, -1, HostListIcons());
}

int Show_host_settings_choice() { return Choose_host_for_settings(Get_main_window(), HostListIcons()); }

void Edit_host_profiles_with_password() {
  if (!Prompt_for_password(Get_main_window(), kPasswordAdvancedConfig, nullptr, nullptr)) return;
  ShowSIP(1);
  Run_host_profile_dialog(Get_main_window(), kHostDialogManage, -1, HostListIcons());
  ShowSIP(0);
}

int Host_profile_exists(int session, int profileIndex) {
  return profileIndex >= 0 && Attach_host_profile(session, profileIndex) ? 1 : 0;
}
