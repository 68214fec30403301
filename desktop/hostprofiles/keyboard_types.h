// The keyboard types of IBM hosts: a three-letter code, the host CCSID
// they type for and the name a person chooses by, ordered by name.
#pragma once

#include "platform/windows.h"

namespace yarrowby {

struct KeyboardTypeEntry {
  char code[4];
  WORD ccsid;
  const WCHAR* displayName;
};

constexpr int kKeyboardTypeCount = 137;
extern const KeyboardTypeEntry g_KeyboardTypes[kKeyboardTypeCount];

}  // namespace yarrowby
