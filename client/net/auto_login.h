// The automatic login of VT/HP sessions: up to three prompt and reply pairs
// that applying a host profile arms and that the VT/HP layer answers once
// each when the prompt shows left of the cursor.
#pragma once

#include "platform/windows.h"

constexpr int kLoginPairCount = 3;
constexpr int kLoginTextSize = 64;

struct LoginPair {
  char prompt[kLoginTextSize];
  char reply[kLoginTextSize];
  BYTE armed;
};

// The session's three pairs; none for a number outside 0-3.
LoginPair* Get_login_pairs(int session);
// Test control: every pair disarmed and emptied.
void Reset_login_pairs();
