// Keys put into the active session's input.
#pragma once

#include "platform/windows.h"

// Key sources of PutKey.
constexpr int kKeySourceUser = 2;
constexpr int kKeySourceScript = 6;

// One key for the active session; 1.
int PutKey(WORD key, int source);
// One KeyCode of keyboard input for the active session.
void AddKey(WORD key);
