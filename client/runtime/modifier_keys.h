// The bits of the application object's modifier word
// (CSablirox::m_wModifierKeys): which modifiers are held or latched, Caps
// Lock, and the three multi-tap modes. The functions that drive them are the
// application object's (client/shell/app_modifiers.h).
#pragma once

#include "platform/windows.h"

// Latched by a press and release of the modifier alone; serves one key.
constexpr WORD kAltStickyBit = 0x0001;
constexpr WORD kCtrlStickyBit = 0x0002;
constexpr WORD kShiftStickyBit = 0x0004;
constexpr WORD kCapsLockBit = 0x0008;
constexpr WORD kKeyStateCursor7 = 0x0010;
constexpr WORD kKeyStatesPerKey = 0x0060;  // cleared after every key
constexpr WORD kKeyStateCursor6 = 0x0080;
constexpr WORD kAltHeldBit = 0x0100;
constexpr WORD kCtrlHeldBit = 0x0200;
constexpr WORD kShiftHeldBit = 0x0400;
constexpr WORD kFunctionModeBit = 0x1000;
constexpr WORD kAlphaModeBit = 0x2000;
constexpr WORD kCustomModeBit = 0x4000;

// Held or latched.
constexpr WORD kAltDown = kAltHeldBit | kAltStickyBit;
constexpr WORD kCtrlDown = kCtrlHeldBit | kCtrlStickyBit;
constexpr WORD kShiftDown = kShiftHeldBit | kShiftStickyBit;
