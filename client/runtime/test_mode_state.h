// Host test mode: what the test-mode screens set, the sending side reads
// and the idle pass releases per session. Every layer may ask whether it
// runs.
#pragma once

#include <cstdint>

#include "platform/windows.h"

constexpr int kTestStringCount = 2;
constexpr int kTestStringSize = 16;
constexpr WORD kTestStopKey = 0x1600;
constexpr WORD kDiagnosticsKey = 0x2000;
constexpr WORD kTestPauseAidKey = 0x1400;
struct HostTestMode {
  BYTE running;
  char strings[kTestStringCount][kTestStringSize];
  WORD aidKeys[kTestStringCount];
  BYTE stringCount;
  BYTE withoutHost;  // block send: digits, Enter and the end key
  BYTE scanTest;     // each cycle triggers the scanner instead
  WORD echoLength;
  WORD echoEndKey;
  BYTE stop;
  BYTE delayOn;
  DWORD baseDelayMs;
  DWORD randomRangeMs;
  DWORD cycleLimit;  // 0: none
};
extern HostTestMode g_HostTestMode;
// Nonzero while host test mode runs, and while it runs with the sessions
// linked (the idle pass then sends the pending test strings).
int Test_mode_running();
int Test_mode_linked();

// What the idle pass releases per session.
struct TestModeSlot {
  int32_t nextString;
  int32_t cycles;
  int64_t startTime;  // Unix seconds
  DWORD accumulatedDelay;
  DWORD dueTick;
  BYTE pending;
};
extern TestModeSlot g_TestModeSlots[4];
