// The application object's handling of its modifier word: Caps Lock driving
// and the three multi-tap modes.
#pragma once

#include "client/runtime/modifier_keys.h"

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
