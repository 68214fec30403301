// A string value of the registry as a test reads it back.
#pragma once

#include <string>

#include "platform/windows.h"

namespace qx::test {

// The string `value` (the default value when null) of `key` under `root`;
// "<missing>" when the key or the value is not there or holds no string.
inline std::u16string Registry_string(HKEY root, const char16_t* key, const char16_t* value = nullptr) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return u"<missing>";
  WCHAR text[1024] = {};
  DWORD type = 0;
  DWORD size = sizeof text - sizeof(WCHAR);
  const LONG read = RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(opened);
  if (read != ERROR_SUCCESS || type != REG_SZ) return u"<missing>";
  return std::u16string(text);
}

}  // namespace qx::test
