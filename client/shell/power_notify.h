// The device's power time-outs and its power and battery notifications.
#pragma once

struct TerminalConfig;

// The configured AC and battery time-outs (minutes: 0 one second, 255
// never) to the device extension.
void Apply_power_timeouts(const TerminalConfig* settings);
// Seconds for a configured number of minutes.
unsigned Power_timeout_seconds(unsigned minutes);
// 1 when the device resumed since the last check (the throttled form checks
// at most every 5000 ms).
int Power_resumed_throttled();
int Power_resumed();
// 1 when the battery information changed (at most every 5000 ms).
int Battery_info_changed();
void Power_notify_init();
void Power_notify_release();
