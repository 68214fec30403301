// The running-scripts window of the Scripting menu (command 40211).
#pragma once

#include "platform/windows.h"

// Shows the scripts running in the sessions, refreshed every second, and
// lets the user cancel them.
void Show_running_scripts(HWND owner, int session);
