/*
 * Stops sending while the link is down by putting up a wait screen and polling for the network.
 * The begin step blanks the display and notes the start time. The end step, repeated while
 * g_nFullScreenMode is 3, restores the display once both loss flags are clear or 7 seconds have
 * passed.
 */
#include "client/net/rf_wait.h"

#include "client/net/net_services.h"
#include "client/runtime/activity.h"
#include "client/runtime/helpers.h"
#include "client/runtime/idle_state.h"
#include "client/runtime/message_file.h"
#include "client/runtime/session.h"

namespace {

constexpr int32_t kFullScreenRfWait = 3;
constexpr int64_t kWaitSeconds = 7;
constexpr int kNetworkBackMessage = 80;
constexpr int kMessageHoldLevel = 3;

int g_simulatedOutOfRange = 0;
int64_t g_waitStart = 0;

bool Network_lost() { return g_dwNetworkLost || g_dwWakeFlag; }

}  // namespace

void Simulate_rf_out_of_range(int outOfRange) { g_simulatedOutOfRange = outOfRange; }

int Begin_rf_out_of_range_wait() {
  if (g_simulatedOutOfRange) return 0;
  // A wait already running keeps its start time, so repeated send attempts cannot prolong it.
  if (g_nFullScreenMode == kFullScreenRfWait) return 0;
  Note_activity(0);
  if (!Network_lost()) return 1;
  // Checks the network again before touching the screen, since the flags are tested anew below.
  Net_services().shell.network_available();
  if (!Network_lost()) return 1;
  g_bDisplayOn = 0;
  Net_services().display.clear_screen_region(0, 0, 0, 0);
  Net_services().shell.set_view_origin(0, 0);
  Net_services().shell.set_view_cursor(0, 0);
  Net_services().shell.write_text_to_screen(
      g_dwWakeFlag ? "Waiting for RF\nassociation..."
                   : "      Network\n   Out of Range.\n     Trying to\n  reassociate....");
  Get_unix_time(&g_waitStart);
  g_nFullScreenMode = kFullScreenRfWait;
  return 0;
}

int End_rf_out_of_range_wait() {
  Net_services().shell.network_available();
  // Started at 100 and still lost, the wait goes on at 106 and ends at 107.
  if (Network_lost() && Get_unix_time(nullptr) - g_waitStart < kWaitSeconds) return 1;
  Net_services().shell.move_screen_to_cursor();
  g_bDisplayOn = 1;
  if (Network_lost()) Show_out_of_range_message();
  g_nFullScreenMode = 0;
  return 0;
}

void Show_out_of_range_message() {
  char line[kEmulatorMessageBufferSize];
  Get_emulator_message(kNetworkBackMessage, 0, line, sizeof line, 0, 0);
  Net_services().shell.display_kov_message(line, nullptr, nullptr, nullptr, kMessageHoldLevel);
}
