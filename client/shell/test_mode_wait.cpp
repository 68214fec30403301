/*
 * Ends one cycle of host test mode for a session: typed keys are drained, the cycle is counted,
 * and the test either shows its statistics or waits before the next string. Unlinked sessions
 * sleep here and then send; linked ones only record a due time in their slot, so that one
 * session's pause does not hold up the others.
 */
#include "client/shell/test_mode_wait.h"

#include <cstdio>

#include "client/display/full_screen_modes.h"
#include "client/runtime/activity.h"
#include "client/shell/idle.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/runtime/session_links.h"
#include "client/shell/session_runtime.h"
#include "client/runtime/sounds.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"

namespace {

constexpr int kDelayRow = 23;
// What the pause itself takes away from the delay before the next string.
constexpr DWORD kDelayAllowance = 25;

DWORD Random_number() {
  DWORD value = 0;
  CeGenRandom(sizeof value, reinterpret_cast<BYTE*>(&value));
  return value;
}

// The keys typed meanwhile are dropped; the test mode key or the
// diagnostics key among them stops the test.
void Drop_typed_keys() {
  while (Key_queue_not_empty()) {
    const int kind = Get_queued_key_kind();
    const WORD key = Peek_queued_key();
    // The loop goes on after a stop key, so the queue is empty when the test ends.
    if (kind == kKeyKindKey && (key == kTestStopKey || key == kDiagnosticsKey)) g_HostTestMode.stop = 1;
    Discard_current_key();
  }
}

}  // namespace

void Wait_display_delay(int session) {
  if (session < 0 || session >= kMaxSessions) return;
  HostTestMode& mode = g_HostTestMode;
  TestModeSlot& slot = g_TestModeSlots[session];
  Drop_typed_keys();
  Note_activity(3);
  ++slot.cycles;
  // With a limit of 5 the fifth call shows the statistics and sends nothing more; a limit of 0
  // means none.
  if (mode.stop || (mode.cycleLimit && static_cast<DWORD>(slot.cycles) >= mode.cycleLimit)) {
    Show_test_mode_statistics();
    return;
  }
  if (mode.delayOn) {
    const DWORD steps = mode.randomRangeMs / 10;
    // Base 1000 and range 500 give 50 steps, hence 1000 to 1490 ms. A range below 10 gives no
    // steps and must skip the modulo.
    const DWORD delay = steps ? mode.baseDelayMs + 10 * (Random_number() % steps) : mode.baseDelayMs;
    if (session == g_nActiveSession) {
      char text[32];
      snprintf(text, sizeof text, "Delaying: %2d.%02d sec.", static_cast<int>(delay / 1000),
               static_cast<int>(delay % 1000 / 10));
      Write_text_at(0, kDelayRow, static_cast<int>(sizeof text), text, 0);
    }
    Hide_cursor();
    slot.accumulatedDelay += delay;
    if (g_bSessionsLinked) {
      slot.pending = 1;
      // `pending` also holds back the send at the end.
      slot.dueTick = GetTickCount() + delay;
    } else if (delay > kDelayAllowance) {
      // The test above keeps this unsigned subtraction from wrapping.
      Sleep_ms(delay - kDelayAllowance);
    }
    Show_cursor();
  }
  if (!slot.pending) Send_test_string(session);
}
