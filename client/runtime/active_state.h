// What the application object publishes for every layer to read: the
// active session's view and emulator, and the key and scanner flags the
// main window keeps. Set by the shell (client/shell/app.h).
#pragma once

#include "platform/windows.h"

class CScreenView;
class CETNEmulator;

extern CScreenView* g_pActiveView;
extern CETNEmulator* g_pActiveEmulator;
extern BYTE g_bStickyKeys;     // modifier keys latch
extern BYTE g_bScannerPaused;  // scanning paused while the client is in the background
