// Device power commands, the scanner reload and voice screen updates.
#pragma once

// Tells the voice engine that the screen changed (flag 1: only when the
// screen is settled).
void Update_voice_engine_screen(int flag);
void Warm_boot_device();
// Asks, then reboots cold; returns only when the device did not reboot.
void Cold_boot_device();
// Asks, then suspends (the two values go to the device extension); 1 when
// the user declined or the device was suspended, 0 when that failed.
int Suspend_device(int ask, int preferHibernation, int force);
// 1 when the scanner was reloaded.
int Restart_scanner();
void Reapply_scanner_settings();
