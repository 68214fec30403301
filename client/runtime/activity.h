// User and host activity as the time-outs count it.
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

// Stamps the last activity time and kind (0 host data and other activity,
// 3 a key, which also stamps the last key time, 5 a wake-up).
void Note_activity(int kind);
