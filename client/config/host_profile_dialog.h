// The host profile dialog of the menu.
#pragma once

#include "platform/windows.h"

// Mode 1: the list of profiles to edit. The dialog's result.
int Run_host_profile_dialog(HWND owner, int mode);
