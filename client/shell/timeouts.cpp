// The four time-outs and the sleep notice. Every idle pass checks with 0,
// every beep and piece of activity with 1.
#include "client/shell/timeouts.h"

#include <cstdio>

#include "client/config/terminal_config.h"
#include "client/net/network_log.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/runtime/activity.h"
#include "client/runtime/helpers.h"
#include "client/shell/idle.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"


namespace {

constexpr int64_t kSleepGap = 60;
constexpr UINT WM_SABLIROX_EXIT_BROADCAST = 2022;

bool Connected(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet && telnet->connect_state == kTelnetConnected;
}

// Closes every connected session with its network-log line and status text.
void Close_connected_sessions(const char* logFormat, const char* status) {
  // `logFormat` must take exactly one int, which receives the session number counted from 1. The
  // status text is written before the close.
  for (int session = 0; session < g_nSessionCount && session < 4; ++session) {
    if (!Connected(session)) continue;
    if (Network_logging_enabled()) {
      char line[80];
      std::snprintf(line, sizeof line, logFormat, session + 1);
      Network_log_write(line, 1);
    }
    TelnetSession* telnet = Get_telnet_session(session);
    std::snprintf(telnet->status_text, sizeof telnet->status_text, "%s", status);
    Telnet_close_session(session, 0, 0);
  }
}

void Post_to_main(UINT message) {
  // The handle is loaded once, so the value tested is the value used; without a main window the
  // message is dropped.
  if (HWND main = g_hMainWnd.load()) PostMessageW(main, message, 0, 0);
}

}  // namespace

int Wake_event_signalled() {
  // A wait of 0 only polls. Resetting the event afterwards makes one signal count for one wake-up.
  if (!g_hWakeEvent || WaitForSingleObject(g_hWakeEvent, 0) != WAIT_OBJECT_0) return 0;
  ResetEvent(g_hWakeEvent);
  return 1;
}

void Check_timeouts(int activity) {
  ActivityStamps& stamps = g_ActivityStamps;
  int64_t now = 0;
  Get_unix_time(&now);
  int64_t sleepGap = 0;
  if (activity) {
    Note_activity(0);
    // Activity moves the last check to now, so the gap below is 0 and only the wake-up event can
    // still report a sleep.
    stamps.lastCheck = now;
  } else if (now < stamps.lastCheck || now < stamps.lastKey) {
    // The clock was set back: the stamps start again from now, and nothing
    // fires on the gap.
    stamps.lastKey = now;
    stamps.lastCheck = now;
  }
  // A last check of 0 means that none was made yet, which must not pass for a long sleep. The gap
  // has to be taken before `lastCheck` is moved on below: a last check at 1000 and now at 1300
  // give a gap of 300 seconds.
  if (Wake_event_signalled() || (stamps.lastCheck != 0 && now - stamps.lastCheck >= kSleepGap)) {
    Note_activity(5);
    sleepGap = now - stamps.lastCheck;
    g_dwWakeFlag = 1;
    // A request already waiting keeps its own reason.
    if (!g_bReconnectCheckRequested) {
      g_bReconnectCheckRequested = 1;
      g_bReconnectCheckReason = 2;
    }
    stamps.wakeUp = now;
  }
  stamps.lastCheck = now;
  const TerminalConfig& config = *g_pSettings;

  const int64_t noConnection = config.NoConnectionTimeout;
  if (noConnection > 0) {
    bool any = false;
    for (int session = 0; session < g_nSessionCount && session < 4; ++session) any = any || Connected(session);
    // Any connected session restarts this period, and the first pass without one only sets its
    // start. A time-out of 0 clears the start, so switching it on later begins a fresh period.
    if (any || stamps.noConnectionStart == 0) {
      stamps.noConnectionStart = now;
    } else if (now - stamps.noConnectionStart >= noConnection) {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "No Connection timeout Shutdown initiated.");
      Post_to_main(WM_SABLIROX_TERMINATE);
    }
  } else {
    stamps.noConnectionStart = 0;
  }

  // Without a key stamp the two inactivity time-outs cannot fire, since there is nothing to
  // measure from.
  const bool keyStamped = stamps.lastKey > 0;
  const int64_t exitAfter = config.ExitInactivityTimeout;
  if (exitAfter > 0 && keyStamped && now - stamps.lastKey >= exitAfter) {
    // With a threshold set, idle time alone is not enough: below that memory load nothing is
    // closed here and the later time-outs are still checked. At or above it the sessions are
    // closed, the broadcast message is posted and the pass ends.
    if (config.ExitMemoryThreshold) {
      MEMORYSTATUS memory{};
      memory.dwLength = sizeof memory;
      GlobalMemoryStatus(&memory);
      if (memory.dwMemoryLoad >= config.ExitMemoryThreshold) {
        Close_connected_sessions("Session %d - Exit Inactivity Timeout Triggered\r\n",
                                 "Connection closed: Inactivity timeout.");
        Post_to_main(WM_SABLIROX_EXIT_BROADCAST);
        return;
      }
    } else {
      Close_connected_sessions("Session %d - Exit Inactivity Timeout Triggered\r\n",
                               "Connection closed: Inactivity timeout.");
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Inactivity timeout Shutdown initiated.");
      Post_to_main(WM_SABLIROX_TERMINATE);
    }
  }

  const int64_t sleepAfter = config.SleepTimeout;
  // The gap is above 0 only in the pass that noticed the sleep. With a time-out of 30, a gap of 40
  // seconds counts only when the wake-up event was signalled, because the clock alone needs 60.
  if (sleepAfter > 0 && sleepGap > 0 && sleepGap >= sleepAfter)
    Close_connected_sessions("Session %d - Sleep Timeout Triggered\r\n", "Connection closed: Sleep timeout.");

  const int64_t inactiveAfter = config.InactivityTimeout;
  // Closes the sessions but, unlike the exit time-out, leaves the client running.
  if (inactiveAfter > 0 && keyStamped && now - stamps.lastKey >= inactiveAfter)
    Close_connected_sessions("Session %d - Inactivity Timeout Triggered\r\n",
                             "Connection closed: Inactivity timeout.");
}

void Reset_timeouts() { g_ActivityStamps = {}; }
