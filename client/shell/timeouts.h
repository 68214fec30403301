// The runtime's time-outs: no connection, exit on inactivity, sleep and
// session inactivity, measured on the activity stamps; and the notice of a
// sleep of the device.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// Activity stamps, 64-bit Unix seconds (0: none yet).
struct ActivityStamps {
  int64_t lastActivity;
  DWORD lastActivityKind;  // 0 other, 3 a key, 5 a wake-up
  int64_t lastKey;
  DWORD keyCount;  // keys noted so far: tells "a key since" within a second
  int64_t lastCheck;
  int64_t noConnectionStart;
  int64_t wakeUp;
};
extern ActivityStamps g_ActivityStamps;

// The wake-up event that the start-up screen creates (null until then).
extern HANDLE g_hWakeEvent;

// With `activity` set, notes activity first; then looks for a sleep and
// enforces the configured time-outs.
void Check_timeouts(int activity);
// 1 (and the event reset) when the wake-up event was signalled.
int Wake_event_signalled();
// Test control: every stamp back to none.
void Reset_timeouts();
