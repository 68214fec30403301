/*
 * Takes one Telnet session down and then decides whether the program goes on running. The monitor
 * is told first, then web connection, scripts and screen buttons are cleaned up, the disconnect
 * signal is given, and the socket is closed before the state is reset. Whether the session had
 * been connected is remembered at the start, because the signal and the exit checks need it after
 * the state is gone. The exit checks look at all sessions, so they must follow the reset of this
 * one.
 */
#include "client/net/disconnect_bytes.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/com_port.h"
#include "client/net/monitor_messages.h"
#include "client/net/net_services.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/net/wan_disconnect.h"
#include "client/net/window_title.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr int kMaxDisconnectBytes = 995;
constexpr DWORD kMonitorClosed = 88;
constexpr DWORD kMonitorClosedByUser = 89;
constexpr int kExitOnDisconnect = 9;
constexpr char kComPrefix[] = "COM:";

// A session in any state other than kConnectStateNone counts, not just a fully connected one; a
// missing record counts as not connected.
bool Any_session_connected() {
  for (int session = 0; session < kMaxSessions; ++session) {
    const SessionRecord* record = Get_session_record(session);
    if (record && record->connect_state != kConnectStateNone) return true;
  }
  return false;
}

// DisconnectText has two forms: text starting with "COM:" (case matters) is decoded to bytes for
// the serial port, and anything else is handed over as a sound file. The caller must have checked
// g_pSettings, which is used here without a test.
void Disconnect_beep() {
  const char* text = g_pSettings->DisconnectText;
  if (strncmp(text, kComPrefix, sizeof kComPrefix - 1) != 0) {
    Play_sound_file(text);
    return;
  }
  BYTE bytes[kMaxDisconnectBytes];
  int count = Decode_disconnect_bytes(text + sizeof kComPrefix - 1, bytes, kMaxDisconnectBytes);
  if (count == 0) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_SERIAL, "Disconnect Beep has empty COM Port data.");
    return;
  }
  if (!Com_port_is_open()) {
    if (Log_enabled(LOG_INFO)) {
      Log_line(LOG_INFO, LOGMOD_SERIAL, "Disconnect Beep cannot send %d bytes to closed COM Port", count);
    }
    return;
  }
  int written = Com_port_write(bytes, count);
  if (written >= count) {
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_SERIAL, "Disconnect Beep send %u bytes to the COM Port", unsigned(count));
    }
  } else if (Log_enabled(LOG_WARNING)) {
    Log_line(LOG_WARNING, LOGMOD_SERIAL, "Disconnect Beep only send %u of %u bytes to the COM Port",
             unsigned(written), unsigned(count));
  }
}

void Post_to_main_window(UINT message) {
  // The handle is loaded once, so the window tested is the one posted to.
  HWND window = g_hMainWnd.load();
  if (window) PostMessage(window, message, 0, 0);
}

}  // namespace

void Telnet_close_session(int session, int userRequest, int keepRunning) {
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet) return;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, "Closing Telnet Session %d", session);
  Net_services().peripherals.turn_scanner_off(0);
  // Sent before the web branch below can replace the status text. The length includes the
  // terminating zero and stays within the array: "Closed" gives 7.
  Monitor_send_message(userRequest ? kMonitorClosedByUser : kMonitorClosed, DWORD(session), telnet->status_text,
                       DWORD(strnlen(telnet->status_text, sizeof telnet->status_text - 1) + 1));
  const bool wasConnected = telnet->connect_state == kTelnetConnected;

  if (Net_services().web.close_web_connection(session, userRequest)) {
    // Only the running text is replaced, so any other status, such as an error, stays readable.
    if (Compare_no_case(telnet->status_text, "Web Client running") == 0) {
      qx_snprintf(telnet->status_text, sizeof telnet->status_text, "%s", "Web connection closed");
    }
    if (session == g_nActiveSession) g_bDisplayUpdateRequested = 1;
  }
  Net_services().peripherals.statistics_session_disconnected(session);
  Update_window_title(-1);
  Net_services().scripts.abort_script_capture(session);
  Net_services().shell.remove_screen_buttons(session, 0);
  Net_services().scripts.disable_reformatting(session);

  if (wasConnected && g_pSettings && g_pSettings->DisconnectText[0] && !g_pSettings->SilentMode) Disconnect_beep();

  if (!g_bNonHostMode) Tcp_close_session_socket(session, CLOSE_ORDERLY);
  // Must come before the exit checks, or this session would itself count as connected and neither
  // exit could happen.
  if (SessionRecord* record = Get_session_record(session)) record->connect_state = kConnectStateNone;
  telnet->connect_state = kTelnetNotConnected;
  telnet->auto_enter_pending = 0;
  telnet->resume_state = kResumeNone;
  telnet->bytes_sent = 0;
  telnet->bytes_received = 0;

  Net_services().shell.close_session_emulation(session);
  WanDisconnect(session);
  Net_services().shell.refresh_active_session(session);
  Net_services().shell.resize_for_session(g_nActiveSession);
  Net_services().peripherals.clear_voice_xml_file();

  // Option 2 ends the program after any close that leaves no session connected; option 1 does so
  // only if this session had been connected. A nonzero keepRunning skips this check but not the
  // memory check below.
  if (!keepRunning && g_pSettings && !Any_session_connected()) {
    const BYTE option = g_pSettings->ShutdownOnDisconnect;
    if (option == 2 || (option == 1 && wasConnected)) {
      g_nExitCode = kExitOnDisconnect;
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_SHELL, "Shutdown on session disconnect initiated.");
      Post_to_main_window(WM_SABLIROX_TERMINATE);
      // The scanner stays off, as the program is about to end.
      return;
    }
  }
  // dwMemoryLoad is the percentage of memory in use, so a threshold of 80 asks for the exit at 80
  // or more; 0 turns the check off.
  if (wasConnected && g_pSettings && g_pSettings->DisconnectMemoryThreshold && !Any_session_connected()) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    if (status.dwMemoryLoad >= g_pSettings->DisconnectMemoryThreshold) {
      Net_services().shell.post_memory_exit();
    }
  }
  if (!g_bShuttingDown) Net_services().peripherals.turn_scanner_on(1);
}
