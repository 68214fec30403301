// The host profile dialog of the menu.
#pragma once

#include "platform/windows.h"

// Modes: 1 the list of profiles to edit, 2 edit the selected profile, 3 add
// a profile from the list, 4 choose a host for the session, 5 add a profile
// when none exists. A host index of 0 or more becomes the active session's
// host (-1 keeps it); the list-view flag (HostListIcons) picks the icon
// list for mode 4. The session's host index afterwards, -1 for none or
// cancel.
int Run_host_profile_dialog(HWND owner, int mode, int hostIndex, int listView);
