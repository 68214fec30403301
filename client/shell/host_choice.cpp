// The host choice that the settings editor asks for when no host is given:
// the host selection of the profile dialogs, as a list or as icons.
#include "client/shell/host_choice.h"

#include "client/config/host_profile_dialog.h"
#include "client/config/terminal_config.h"
#include "client/shell/startup.h"

int Show_host_type_dialog() {
  return Run_host_profile_dialog(Get_main_window(), kHostDialogChoose, -1, g_pSettings ? g_pSettings->HostListIcons : 0);
}
