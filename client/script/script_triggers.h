// The script triggers that other subsystems fire.
#pragma once

#include "platform/windows.h"

// Starts the screen-update scripts of a session after its screen changed
// (or a persistent value changed).
void Start_screen_update_scripts(int session);
// How often the screen-update trigger ran, per session: what fires it can
// be checked without a running script.
extern DWORD g_adwScreenUpdateTriggers[4];
