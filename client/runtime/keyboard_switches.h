// The device keyboard's Caps Lock and key-click switches.
#pragma once

void Set_caps_lock_state(int state);
// 10 clicks on, 0 off.
void Set_click_sounds(int level);
