// The one warning a stand-in writes: the facility it stands for is not
// built yet. Written once per facility, at warning level.
#pragma once

#include "client/shell/logging.h"

inline void Warn_not_available_once(bool* warned, DWORD mask, const char* facility) {
  if (*warned) return;
  *warned = true;
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, mask, "%s is not available yet", facility);
}
