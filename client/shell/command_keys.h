// The runtime's command and panning keys.
#pragma once
#include "platform/windows.h"

constexpr WORD kKeyArrowUp = 0x4800;
constexpr WORD kKeyArrowLeft = 0x4B00;
constexpr WORD kKeyArrowRight = 0x4D00;
constexpr WORD kKeyArrowDown = 0x5000;
constexpr WORD kKeyPanToggle = 0x2C00;
constexpr WORD kKeyPanUp = 0x9800;
constexpr WORD kKeyPanLeft = 0x9B00;
constexpr WORD kKeyPanRight = 0x9D00;
constexpr WORD kKeyPanDown = 0xA000;

// Turns the free cursor mode of the arrow keys on or off.
void Toggle_cursor_mode();
// Pan mode on or off (with cursor mode on, only centres the window).
void Toggle_pan_mode();
// The panning keys: 0x2C00 ends panning, the others move the window by the
// visible size (limited by the configured steps) and turn pan mode on.
void Pan_screen_key(WORD key);
// The arrows while pan or cursor mode is on; 1 when something moved.
int Pan_arrow_key(WORD key);
// What a session gives up when another becomes active.
void Leave_session_display(int session);
