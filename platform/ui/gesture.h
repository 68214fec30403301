// SHRecognizeGesture: whether the stylus, put down at a point of a window,
// is held there for the hold time. The shell exports it from aygshell.so
// beside the programs, which bind it by name.
#pragma once

#include "platform/windows.h"

struct SHRGINFO {
  DWORD cbSize;
  HWND hwndClient;
  POINT ptDown;  // client coordinates of hwndClient
  DWORD dwFlags;
};
using PSHRGINFO = SHRGINFO*;

// Answer the gesture's command instead of sending WM_CONTEXTMENU.
#define SHRG_RETURNCMD 0x00000001
// Send WM_CONTEXTMENU to the window's parent instead of the window.
#define SHRG_NOTIFYPARENT 0x00000002
// The long hold time.
#define SHRG_LONGDELAY 0x00000008
// The tap-and-hold gesture's command.
#define GN_CONTEXTMENU 1000

// The hold times (ms) and how far the stylus may wander meanwhile (pixels).
inline constexpr DWORD kGestureHoldMs = 500;
inline constexpr DWORD kGestureLongHoldMs = 1000;
inline constexpr int kGestureTolerance = 10;

// Waits, serving the thread's sent messages, until the stylus is lifted or
// moves more than the tolerance (0), or the hold time passes: then
// GN_CONTEXTMENU with SHRG_RETURNCMD, else WM_CONTEXTMENU is sent (to the
// window or its parent) and the answer is 1. 0 for a bad record or when
// the stylus is not down.
DWORD SHRecognizeGesture(SHRGINFO* info);
