// The reformatting runtime's screens and their support actions, as the
// display driver reaches them.
#pragma once

#include "platform/windows.h"

// Loads REFORMAT.BIN (a device path); 1 when loaded.
int Load_reformat_file(const WCHAR* path);
// Starts (or with null stops) the support actions of a recognised screen.
void Set_screen_actions(void* actions);
void Continue_screen_actions();
void Free_supporting_actions();
// Destroys the loaded screens and the global section.
void Free_reformat_screens();
// Performs a local action text ("action:", "script:", "key:" ...); nonzero
// when performed.
int Perform_local_action(void* context, const WCHAR* action, int flags);
