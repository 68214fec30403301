// The session-monitor server as the shell reaches it.
#pragma once

void Monitor_server_start();
void Monitor_server_stop();
// Nonzero while the monitor console holds the device.
int Monitor_control_mode();
// Test control: the console's hold on the device.
void Set_monitor_control_mode(int mode);
void Monitor_notify_cursor(int session, int row, int column);
// Mirrors message lines (each `width` characters) to the console.
void Monitor_notify_message_lines(const char* const* lines, int count, int width);
