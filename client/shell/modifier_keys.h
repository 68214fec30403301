// The application object's modifier word (CSablirox::m_wModifierKeys) and
// the keyboard state around it: which modifiers are held or latched, Caps
// Lock, and the three multi-tap modes.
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

// The modifier code configured special keys are compared with: 18 (Alt),
// else 17 (Ctrl), else 16 (Shift), else 0.
BYTE Modifier_code(WORD modifiers);

// 0: the device's Caps Lock is driven with synthesized presses; 1: Caps
// Lock lives only in the modifier word (after the device failed to follow).
extern int g_nVirtCaps;
// Corrective Caps Lock presses since the device last followed.
extern int g_nCapsCorrections;
constexpr int kMaxCapsCorrections = 10;

// The multi-tap modes of the running application object; non-zero forces
// the mode off. Each updates the cursor type.
void Toggle_function_mode(int forceOff);
void Toggle_alpha_mode(int forceOff);
void Toggle_custom_mode(int forceOff);

// Test control: Caps Lock driven on the device again, no corrections.
void Reset_caps_lock_driving();
