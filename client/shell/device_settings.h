// Device settings that the configuration puts into effect: the device
// volume and the card and tag readers.
#pragma once

#include "platform/windows.h"

// Sets the device volume to a level 1 to 6 (0 does nothing); 0 or the
// registry's error code.
LONG Set_volume_level(int level);
// The device volume as a level 1 to 6; 0 when it cannot be read.
int Get_volume_level();
// Configures the magnetic stripe reader when its extension is loaded.
int Configure_msr_reader();
// Configures the RFID reader when its extension is loaded.
void Configure_rfid_reader();
// True when the key is the magnetic stripe reader's trigger (which then
// starts a read).
bool Is_msr_key(WORD key);
