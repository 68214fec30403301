// The key value name table and the emulation table of the property form.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/windows.h"

// Rows with this flag in their mask are offered by name.
constexpr WORD kKbListedName = 0x8000;

struct KbKeyName {
  WORD code;
  const char* name;
  WORD mask;  // emulation bits 0-8, and the listed flag
};

struct KbEmulation {
  uint32_t mask;
  const char* name;
};

// All 293 rows in table order: 199 named ones, then "!" to "~".
const std::vector<KbKeyName>& Kb_key_names();
// The seven emulations in order: None, 5250, 3270, VT100, VT220/XTERM, HP, WEB.
const std::vector<KbEmulation>& Kb_emulations();
// The listed rows that share a bit with `emulation`, in table order.
std::vector<const KbKeyName*> Kb_listed_key_names(uint32_t emulation);
// The first of those whose code is `code`; null when none is.
const KbKeyName* Kb_find_listed_key_name(uint32_t emulation, WORD code);
