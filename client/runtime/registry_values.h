// DWORD values of an open registry key, as the device settings the client
// changes and puts back keep them.
#pragma once
#include "platform/windows.h"
// False when missing or of another type (a value of the wrong type counts
// as not read).
bool Read_dword_value(HKEY key, LPCWSTR name, DWORD* value);
LONG Write_dword_value(HKEY key, LPCWSTR name, DWORD value);
