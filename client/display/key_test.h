// The key test (dialog 318): walks through the named keys of every
// emulation and checks that pressing the device key gives each one's code.
// Modeless, like the Keymap Editor; while a test runs, the keys of the
// dialog's buttons go to the terminal window's key path and come back as
// translated keys through Key_test_key.
#pragma once

#include <string>

#include "platform/windows.h"

// The kinds Key_test_key is given: a KeyCode, or a UTF-16 character.
constexpr int kKeyTestCode = 2;
constexpr int kKeyTestCharacter = 7;

// Opens the key test on its first item (or brings it forward).
void Open_key_test();
// The same on the item of that text (after the editor it went to).
void Open_key_test_at(const std::u16string& item);
void Close_key_test();
// The open key test's dialog, or null.
HWND Key_test_dialog();
// A test waits for a key.
bool Key_test_running();
// Non-zero when the running test took the key (it always does).
int Key_test_key(WORD key, int kind);
