// The key picker (dialog 185): captures one key with at most one modifier
// for a setting of the host-profile pages.
#pragma once

#include "platform/windows.h"

// A key of -1 is unassigned; the modifier is 0, 16 (Shift), 17 (Ctrl) or
// 18 (Alt).
constexpr int kKeyUnassigned = -1;

// Runs the picker modally with `key` and `modifier` shown first (the title,
// when given, becomes the dialog's text) and writes back what it showed
// last. 1.
int Pick_key_assignment(HWND owner, HMODULE module, const WCHAR* title, int* key, BYTE* modifier);
// "<Shift><F5>", "<Ctrl><F5>", "<Alt><F5>", "F5", or "Unassigned" for -1;
// a new heap text (free()), null without memory.
WCHAR* Format_key_assignment(int key, BYTE modifier);
