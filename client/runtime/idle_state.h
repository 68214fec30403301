// What the idle pass and the full-screen modes keep that every layer may
// read: the visible window's origin, the radio network's state and the
// running full-screen mode. The shell's idle pass (client/shell/idle.h) and
// status screens (client/shell/status_screens.h) set them.
#pragma once

#include <cstdint>

#include "platform/windows.h"

// The window origin the display update applies (cells).
extern BYTE g_bWindowOriginColumn;
extern BYTE g_bWindowOriginRow;
extern DWORD g_dwNetworkLost;
extern WORD g_wNetworkGoodCount;
extern DWORD g_dwNetworkAvailable;

// 0 none, 1 diagnostics, 3 waiting for the radio network, 4 test-mode
// access code, 5 login options.
extern int32_t g_nFullScreenMode;
constexpr int32_t kFullScreenNone = 0;
constexpr int32_t kFullScreenDiagnostics = 1;
constexpr int32_t kFullScreenRadioWait = 3;
constexpr int32_t kFullScreenTestAccessCode = 4;
constexpr int32_t kFullScreenLoginOptions = 5;
