// The script triggers that other subsystems fire.
#pragma once

// Starts the screen-update scripts of a session after its screen changed.
void Start_screen_update_scripts(int session);
