// The display's backlight as the kernel's backlight class tells it
// (/sys/class/backlight/<first device>): brightness, max_brightness and
// bl_power (0 lit, anything else dark).
#pragma once

#include <string>

#include "platform/core/wintypes.h"

namespace qx::devices {

struct Backlight {
  bool present = false;
  DWORD brightness = 0;
  DWORD maximum = 0;
  bool lit = false;
};

// The first backlight device, in name order; `present` false without one.
Backlight ReadBacklight();
// Writes the brightness (kept within 0 and the maximum) or the power state;
// false when there is no device or the kernel refuses (not root).
bool SetBacklightBrightness(DWORD level);
bool SetBacklightLit(bool lit);

// Test control: the folder read as the kernel's backlight class (the test
// machines have none); empty goes back to /sys/class/backlight.
void SetBacklightRoot(const std::string& folder);

}  // namespace qx::devices
