/*
 * Reads and writes single DWORD values under a key already opened; the caller's variable changes
 * only on success.
 */
#include "client/runtime/registry_values.h"

bool Read_dword_value(HKEY key, LPCWSTR name, DWORD* value) {
  DWORD type = 0;
  DWORD size = sizeof *value;
  DWORD read = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS)
    return false;
  // A REG_DWORD can be stored shorter than four bytes.
  if (type != REG_DWORD || size != sizeof read) return false;
  *value = read;
  return true;
}

LONG Write_dword_value(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}
