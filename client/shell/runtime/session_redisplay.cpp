/*
 * Defines the shared session-redisplay flag, which starts out as zero.
 */
#include "client/shell/runtime/session_redisplay.h"

BYTE g_bSessionRedisplayAfterClose = 0;
