// Session linking: while the flag is set, a key typed on a session inside
// the range goes to every session of the range.
#pragma once

#include "platform/windows.h"

extern BYTE g_bSessionsLinked;
extern int32_t g_nFirstLinkedSession;  // 0-based
extern int32_t g_nLastLinkedSession;

// Nonzero while sessions are linked and `session` lies inside the range.
int Session_in_linked_range(int session);
