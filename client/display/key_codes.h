// The key codes live in shared/terminal (the desktop tools name keys too);
// what the client adds is the device keyboard's own sticky modifiers.
#pragma once

#include "shared/terminal/key_codes.h"

// Which modifiers the device keyboard makes sticky by itself (from the
// key map's [STICKY] section): the runtime leaves their latch to the device.
constexpr DWORD kDeviceStickyAlt = 0x01;
constexpr DWORD kDeviceStickyCtrl = 0x02;
constexpr DWORD kDeviceStickyShift = 0x04;
constexpr DWORD kDeviceStickyFunction = 0x10;
extern DWORD g_dwDeviceStickyKeys;
