// The device's power time-outs and its power and battery notifications:
// two message queues into which the power manager reports power-on
// (PBT_RESUME) and changes of the battery and AC line (PBT_POWERINFOCHANGE),
// looked at by timer 2 of the main window.
#pragma once

#include "platform/windows.h"

struct TerminalConfig;

// The power notification record, one process-wide object (static_objects.cpp).
struct PowerNotifyRecord {
  PowerNotifyRecord();   // both check times now, the kept values cleared
  ~PowerNotifyRecord();  // Power_notify_release

  BYTE initialised = 0;
  BYTE batteryPercent = 0;
  BYTE backupPercent = 0;
  BYTE acLineStatus = 0;
  BYTE batteryType = 255;  // 1-6 as the device extension reports it, else 255
  DWORD lastPowerOnCheck = 0;
  DWORD lastBatteryCheck = 0;
  HANDLE powerOnQueue = nullptr;
  HANDLE powerOnNotification = nullptr;
  HANDLE powerInfoQueue = nullptr;
  HANDLE powerInfoNotification = nullptr;
};
extern PowerNotifyRecord g_PowerNotify;

// The configured AC and battery time-outs (minutes: 0 one second, 255
// never) to the device extension.
void Apply_power_timeouts(const TerminalConfig* settings);
// Seconds for a configured number of minutes.
unsigned Power_timeout_seconds(unsigned minutes);
// 1 when the device resumed since the last look (the throttled form looks
// at most every 5000 ms).
int Power_resumed_throttled();
int Power_resumed();
// 1 when the battery percent, backup battery percent or AC line status
// changed (looks at most every 5000 ms).
int Battery_info_changed();
// Creates the queues and asks for the notifications (once); called on
// first use.
void Power_notify_init();
// Stops the notifications and closes the queues.
void Power_notify_release();

// Test control: released, and the record as at start (both check times
// now).
void Reset_power_notify();
