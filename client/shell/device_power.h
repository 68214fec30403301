// Device power commands, the scanner reload and voice screen updates.
#pragma once

// Tells the voice engine that the screen changed (flag 1: only when the
// screen is settled).
void Update_voice_engine_screen(int flag);
void Warm_boot_device();
// 1 when the scanner was reloaded.
int Restart_scanner();
void Reapply_scanner_settings();
