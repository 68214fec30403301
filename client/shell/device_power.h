// Device power commands, the scanner reload and voice screen updates.
#pragma once

// Tells the voice engine that the screen changed (flag 1: only when the
// screen is settled).
void Update_voice_engine_screen(int flag);
// The device restarts (warm keeps the stored data, cold does not) or
// sleeps; with `ask` the user is asked first.
void Warm_boot_device(int ask = 0);
void Cold_boot_device(int ask);
void Suspend_device(int ask);
// 1 when the scanner was reloaded.
int Restart_scanner();
void Reapply_scanner_settings();
