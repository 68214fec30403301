// What the client's screen view files share about the active session.
#pragma once

#include "client/display/display_types.h"
#include "client/runtime/session.h"
#include "shared/screenview/blank_planes.h"

// Whether the active session runs that emulation (EmulationType).
inline bool Active_session_is(DWORD type) {
  const SessionRecord* session = Get_session_record(g_nActiveSession);
  return session && session->type == type;
}
