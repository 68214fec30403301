/*
 * Holds one program-wide byte flag, which starts at zero.
 */
#include "client/shell/session_redisplay.h"

BYTE g_bSessionRedisplayAfterClose = 0;
