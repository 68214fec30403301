// The session-monitor server as the rest of the client reaches it: start
// and stop, the console's hold on the device and the notices that the
// shell, the display and the scripts send.
#pragma once

#include "platform/windows.h"

// 1 listening, 0 not started (no monitor password, or the socket failed).
int Monitor_server_start();
void Monitor_server_stop();
// The remote-control mode while a console is connected and logged in,
// else 0. Nonzero while the monitor console holds the device.
int Monitor_control_mode();
// Test control: the console's hold on the device.
void Set_monitor_control_mode(int mode);
// Message 41: the cursor of a session moved.
void Monitor_notify_cursor(int session, int row, int column);
// The same, not sent while the console controls the device (then the mode
// is returned; else 0).
int Monitor_notify_cursor_position(int session, int row, int column);
// Message 120: `count` lines (0 to 6, 0 clears the console's lines) of
// `width` characters each, and the caller's flag.
void Monitor_notify_message_lines(int count, int width, DWORD flag, const WCHAR* line1,
                                  const WCHAR* line2 = nullptr, const WCHAR* line3 = nullptr,
                                  const WCHAR* line4 = nullptr, const WCHAR* line5 = nullptr,
                                  const WCHAR* line6 = nullptr);
// Message 54: the active session changed (not while the console controls).
void Monitor_notify_active_session();
// Messages 140 and 141: the signal and battery indicators.
void Monitor_notify_signal_state(int value);
void Monitor_notify_battery_state(int value);
