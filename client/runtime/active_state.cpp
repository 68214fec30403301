/*
 * Defines the shared active-session state: both pointers start null and both flags start at zero.
 */
#include "client/runtime/active_state.h"

CScreenView* g_pActiveView = nullptr;
CETNEmulator* g_pActiveEmulator = nullptr;
BYTE g_bStickyKeys = 0;
BYTE g_bScannerPaused = 0;
