// The support actions of a recognised screen and the local actions that
// scans and speech results carry.
#pragma once

#include "platform/windows.h"
#include "shared/reformat/reformat_actions.h"

// Starts (or with null stops) the support actions of the recognised screen
// for the active session.
void Set_screen_actions(SupportActionList* actions);
// The idle step of the active session's support actions.
void Continue_screen_actions();
// Performs a local action text ("action:", "script:", "key:" ...); nonzero
// when performed.
int Perform_local_action(void* context, const WCHAR* action, int flags);
