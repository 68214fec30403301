// The one warning a stand-in writes: the facility it stands for is not
// built yet. Written once per facility, at warning level, into the shared
// log (the client's log in the client; a desktop tool chooses its own).
#pragma once

#include "shared/log/shared_log.h"

inline void Warn_not_available_once(bool* warned, DWORD mask, const char* facility) {
  if (*warned) return;
  *warned = true;
  if (Shared_log_enabled(LOG_WARNING)) Shared_log().logLine(LOG_WARNING, mask, "%s is not available yet", facility);
}
