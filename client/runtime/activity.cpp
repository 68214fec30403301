/*
 * Records activity in one shared struct: each note overwrites the time and kind, and a key also
 * updates its own time and count.
 */
#include "client/runtime/activity.h"

#include "client/runtime/helpers.h"

ActivityStamps g_ActivityStamps = {};
HANDLE g_hWakeEvent = nullptr;

void Note_activity(int kind) {
  int64_t now = 0;
  Get_unix_time(&now);
  g_ActivityStamps.lastActivity = now;
  g_ActivityStamps.lastActivityKind = static_cast<DWORD>(kind);
  if (kind == 3) {
    g_ActivityStamps.lastKey = now;
    ++g_ActivityStamps.keyCount;
  }
}
