/*
 * Holds the redisplay flag, which is clear until a close sets it.
 */
#include "client/runtime/session_redisplay.h"

BYTE g_bSessionRedisplayAfterClose = 0;
