/*
 * Gives the shared idle-pass state its starting values, with the network available.
 */
#include "client/runtime/idle_state.h"

BYTE g_bWindowOriginColumn = 0;
BYTE g_bWindowOriginRow = 0;
DWORD g_dwNetworkLost = 0;
WORD g_wNetworkGoodCount = 0;
DWORD g_dwNetworkAvailable = 1;
int32_t g_nFullScreenMode = kFullScreenNone;
