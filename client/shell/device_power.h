// Device power commands, the scanner's unload and reload, and the voice
// engine's screen reports.
#pragma once

// Warm or cold boot, through the device extension when it can, then the
// system's reboot; they return only when the device did not reboot (after
// the "Reboot Error" box) or when the user declined the question (asked
// with `ask` set).
void Warm_boot_device(int ask = 0);
void Cold_boot_device(int ask = 0);
// 1 when the user declined or the device was suspended, 0 when the
// system's request failed. The two values go to the device extension.
int Suspend_device(int ask, int value, int force);

// Takes the scanner extension down (leaving the scanner ready to scan or
// ready for requests as configured); 1.
int UnloadScanner();
// Loads the scanner extension again; 1 when it is ready for requests.
int ReloadScanner();
// The scanner settings again from the configuration; 1 when the scanner
// ends up ready to scan.
int ReapplyScannerSettings();
// UnloadScanner, then ReloadScanner's result.
int Restart_scanner();

// Tells the voice engine about the active session's screen (flag 1: only
// the cursor, after a first full report); answers the flag.
int Update_voice_engine_screen(int flag);
// Test control: the next report is a first one again.
void Reset_voice_engine_report();
