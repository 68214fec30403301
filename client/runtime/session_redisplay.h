// The session runtime's redisplay flag: set while a session is redisplayed
// after its emulation was closed, when some configuration steps are left
// out.
#pragma once

#include "platform/windows.h"

extern BYTE g_bSessionRedisplayAfterClose;
