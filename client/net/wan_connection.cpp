// Bringing up a host profile's WAN connection before its session connects:
// the wireless LAN when the profile prefers it and it is usable, else the
// modem configuration thread (provisioning, phone, Connection Manager),
// which the main thread waits for.
#include "client/net/wan_connection.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "client/config/host_profile_list.h"
#include "client/net/connection_libraries.h"
#include "client/net/net_services.h"
#include "client/net/wan_disconnect.h"
#include "client/net/wan_log.h"
#include "client/net/wan_provisioning.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/message_box.h"
#include "client/runtime/startup_state.h"
#include "platform/display/display.h"

// Shared by two threads: the main thread sets cancel to stop the modem thread, which clears cancel
// and threadRunning when it ends.
WanSessionState g_WanSessions[4];

namespace {

constexpr int kSessions = 4;
// Kept apart from E_FAIL so that WanConnect can tell a cancelled run from a failed one and release
// a connection that came too late.
constexpr DWORD kAborted = ERROR_OPERATION_ABORTED;  // the thread's exit code when cancelled
constexpr int kMessageSize = 256;                    // 255 characters and the terminator
constexpr int kMaxDestinations = 256;
constexpr DWORD kPhoneStatusNoSim = 0x2;
constexpr UINT kModemBoxStyle = MB_ICONEXCLAMATION;
constexpr WCHAR kModemErrorCaption[] = u"Telnet Modem Error";
constexpr WCHAR kNotificationKey[] = u"ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}";

// What the modem thread works on: a copy of the profile, so that nothing
// the main thread does meanwhile changes it under the thread.
struct ModemJob {
  int session;
  HostProfile profile;
};

// Screen lines of the modem thread, written by the main thread.
struct ModemScreen {
  std::mutex lock;
  std::vector<std::string> lines;
  // Signals that lines are waiting. One signal may stand for several lines, so the reader takes
  // the whole list.
  HANDLE event = nullptr;
};

// Made on first use and not destroyed, so the event handle stays valid for both threads.
ModemScreen& Screen() {
  static ModemScreen* screen = [] {
    auto* made = new ModemScreen;
    made->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return made;
  }();
  return *screen;
}

void Write_modem_screen_lines() {
  std::vector<std::string> lines;
  {
    ModemScreen& screen = Screen();
    std::lock_guard<std::mutex> hold(screen.lock);
    // The swap empties the list under the lock; drawing happens after it is released, so the modem
    // thread can queue more lines meanwhile.
    lines.swap(screen.lines);
  }
  if (lines.empty()) return;
  for (const std::string& line : lines) {
    Net_services().shell.reset_screen_window();
    Net_services().shell.write_line_to_screen(line.c_str());
  }
  // On show now: while the client starts, its messages are not handled
  // and nothing else would paint the lines.
  Net_services().shell.redraw_screen_view();
  qx::display::RefreshCells();
}

// The notification option kept while WAN connections are up (0: none).
std::mutex g_notificationLock;
// Guarded by g_notificationLock. As 0 means nothing saved, an option that is already 0 is neither
// saved nor restored.
DWORD g_dwSavedNotificationOption = 0;

// Succeeds for a REG_DWORD of exactly four bytes; otherwise the caller's value is left as it was.
bool Read_notification_option(DWORD* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kNotificationKey, 0, 0, &key) != ERROR_SUCCESS) return false;
  BYTE bytes[4] = {};
  DWORD size = sizeof bytes;
  DWORD type = 0;
  const bool read = RegQueryValueExW(key, u"Options", nullptr, &type, bytes, &size) == ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof bytes;
  RegCloseKey(key);
  // Lowest byte first: 04 03 00 00 gives 0x0304. Write_notification_option splits the value the
  // same way.
  if (read) *value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
  return read;
}

void Write_notification_option(DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kNotificationKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  RegSetValueExW(key, u"Options", 0, REG_DWORD, bytes, sizeof bytes);
  RegCloseKey(key);
}

// The first connection silences the connection notifications.
void Save_notification_option() {
  std::lock_guard<std::mutex> hold(g_notificationLock);
  // A second connection must stop here: it would otherwise read the silenced 0 in place of the
  // user's setting.
  if (g_dwSavedNotificationOption != 0) return;
  DWORD value = 0;
  if (Read_notification_option(&value) && value != 0) {
    g_dwSavedNotificationOption = value;
    Write_notification_option(0);
  }
}

// Null means no connection was made, INVALID_HANDLE_VALUE that it was released; both count as
// none.
bool Has_connection(const WanSessionState& state) {
  const HANDLE handle = state.connection;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// StringFromGUID2 writes 38 characters and a terminator, which fits in 40; cutting the first and
// last leaves 36.
std::string Guid_without_braces(const GUID& guid) {
  WCHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  std::string narrow = qx::Narrow(text);
  return narrow.size() >= 2 ? narrow.substr(1, narrow.size() - 2) : narrow;
}

void Modem_error_box(const WCHAR* text) {
  Message_box(Get_main_window(), text, kModemErrorCaption, kModemBoxStyle);
}

// Connects the session through the Connection Manager; false when the
// session should not go on connecting.
bool Wan_connect_session(const WCHAR* name, BYTE useWlan, int session) {
  WanSessionState& state = g_WanSessions[session];
  const bool ready = IsConnMgrReady();
  Log_wan(LOG_INFO, "IsConnMgrReady: %s, must-exit: %s", Wan_yes_no(ready), Wan_yes_no(state.cancel != 0));
  // Nothing can be connected now. The session still goes on if the profile prefers the wireless
  // LAN.
  if (!ready || state.cancel) return useWlan != 0;

  GUID destination = g_guidDestNetInternet;
  // With the wireless LAN preferred, the Internet destination is used as it is. Otherwise the
  // connection name is mapped, and if that fails the Internet destination serves as a substitute,
  // provided the Connection Manager lists it.
  if (!useWlan) {
    GUID mapped = GUID_NULL;
    const HRESULT result = ConnMgrMapConRef(ConRefType_NAP, name, &mapped);
    Log_wan(LOG_INFO, "ConnMgrMapConRef: %#x", DWORD(result));
    if (SUCCEEDED(result)) {
      destination = mapped;
    } else {
      Log_wan(LOG_INFO, "ConnMgrEnumDestinations: ");
      bool met = false;
      for (int index = 0; index < kMaxDestinations && !met; ++index) {
        CONNMGR_DESTINATION_INFO info{};
        if (ConnMgrEnumDestinations(index, &info) != S_OK) break;
        info.szDescription[127] = 0;
        Log_wan(LOG_INFO, " %s \"%S\"", Guid_without_braces(info.guid).c_str(), info.szDescription);
        if (info.guid == g_guidDestNetInternet) {
          Log_wan(LOG_INFO, " ***Use this connection");
          met = true;
        }
      }
      if (!met) {
        Log_wan(LOG_WARNING, "WanConnect - Destination not found.");
        return false;
      }
    }
  }
  // A handle from an earlier connect is reused; asking again would overwrite it and lose the first
  // one.
  if (Has_connection(state)) {
    Log_wan(LOG_INFO, "Connection already available.");
    return true;
  }
  // Silenced before the connect starts, so its own notifications are covered too.
  // Release_session_wan_connection puts the option back.
  Save_notification_option();

  Log_wan(LOG_INFO, "ExtendedNetworkConnect()...");
  WCHAR message[kMessageSize] = {};
  DWORD status = 0;
  HANDLE connection = nullptr;
  HRESULT result = ExtendedNetworkConnect(&connection, destination, &state.cancel, &status, message, kMessageSize);
  // Stored before the result is examined, so a handle returned by a failed connect can still be
  // released later.
  state.connection = connection;
  Log_wan(LOG_INFO, "Connect: %#x", DWORD(result));
  Log_wan(LOG_INFO, "  Status: %#x", status);
  Log_wan(LOG_INFO, "  Message: \"%S\"", message);
  // No error box when the wireless LAN can take over or the user cancelled; the thread turns a
  // cancel into kAborted itself.
  if (SUCCEEDED(result) || useWlan || state.cancel) return true;

  bool goOn = false;
  // These two states get a clearer text than the one returned. Only the ActiveSync conflict lets
  // the session go on, since a connection exists there.
  if (status == CONNMGR_STATUS_PHONEOFF && (Phone_status() & kPhoneStatusNoSim)) {
    StringCchCopyW(message, kMessageSize, u"Insert SIM card and try again.");
  } else if (status == CONNMGR_STATUS_EXCLUSIVECONFLICT) {
    StringCchCopyW(message, kMessageSize, u"Using ActiveSync connection instead.");
    goOn = true;
  }
  WCHAR text[kMessageSize] = u"The modem connection failed. ";
  // The opening text takes 29 of the 255 characters, so a message longer than 226 is cut.
  StringCchCatW(text, kMessageSize, message);
  Modem_error_box(text);
  return goOn;
}

DWORD Modem_configuration_thread(LPVOID parameter) {
  // The thread owns the job from here on, and it is freed on return.
  std::unique_ptr<ModemJob> job(static_cast<ModemJob*>(parameter));
  const int session = job->session;
  const HostProfile& profile = job->profile;
  WanSessionState& state = g_WanSessions[session];
  Show_modem_screen_line("Configuring Modem");
  WCHAR name[sizeof profile.szWanConnectionName] = {};
  StringCchCopyW(name, sizeof profile.szWanConnectionName,
                 qx::Widen(Wan_field_text(profile.szWanConnectionName).c_str()).c_str());

  BOOL connected = FALSE;
  const BOOL exists = WanDoesConnectionExist(name, profile.nWanConnectionType, &connected);
  DWORD result = 0;
  bool configured = true;
  // Provisions a connection that is missing or is to be overwritten. A failure leaves result at 0,
  // so WanConnect still returns 1 and the session may try the wireless LAN.
  if (!state.cancel && (!exists || profile.bWanOverwriteConnection) && !Provision_wan_connection(&profile)) {
    configured = false;
    if (!state.cancel) Modem_error_box(u"Modem configuration failed. The wireless LAN will be used if possible.");
  }
  if (configured && !state.cancel && !connected)
    result = Wan_connect_session(name, profile.bWanUseWlanIfAvailable, session) ? 0 : DWORD(E_FAIL);
  // Cancel overrides the result and must be read before it is cleared below.
  if (state.cancel) result = kAborted;
  state.cancel = 0;
  state.threadRunning = 0;
  return result;
}

// Waits until the thread has ended, writing its screen lines and keeping
// this thread's window messages flowing; its exit code.
DWORD Wait_for_modem_thread(HANDLE thread, int session) {
  // The thread comes first because a wait reports the lowest signalled index: its end wins over
  // waiting lines, which are written after the loop.
  HANDLE handles[2] = {thread, Screen().event};
  bool pump = Process_pending_messages() == 0;
  for (;;) {
    const DWORD woken = pump ? MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, 0)
                             : WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_OBJECT_0 + 1) {
      Write_modem_screen_lines();
    } else if (woken == WAIT_OBJECT_0 + 2) {
      // Without a pump that takes them (the client is leaving), messages
      // would wake every wait: wait for the thread alone from now on.
      if (Process_pending_messages() != 0) pump = false;
      // Only asks the thread to stop; the loop keeps waiting until it has really ended.
      if (Is_shutting_down()) g_WanSessions[session].cancel = 1;
    } else {
      // The wait itself failed, so wait for the thread alone and do not spin.
      WaitForSingleObject(thread, INFINITE);
      break;
    }
  }
  Write_modem_screen_lines();
  // Stays E_FAIL if the exit code cannot be read, which WanConnect treats as a failure.
  DWORD code = DWORD(E_FAIL);
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code;
}

}  // namespace

// Only queues the text and wakes the waiting main thread, which does the drawing.
void Show_modem_screen_line(const char* text) {
  ModemScreen& screen = Screen();
  {
    std::lock_guard<std::mutex> hold(screen.lock);
    screen.lines.emplace_back(text);
  }
  SetEvent(screen.event);
}

void Release_session_wan_connection(int session, bool log) {
  WanSessionState& state = g_WanSessions[session];
  // The exchange takes the handle in one step, so two callers cannot both disconnect it. Without
  // autoDisconnect the handle is forgotten and the connection left up.
  const HANDLE connection = state.connection.exchange(INVALID_HANDLE_VALUE);
  if (state.autoDisconnect && connection != nullptr && connection != INVALID_HANDLE_VALUE) {
    ExtendedNetworkDisconnect(connection);
    if (log) Log_wan(LOG_INFO, "ExtendedNetworkDisconnect");
  }
  std::lock_guard<std::mutex> hold(g_notificationLock);
  if (g_dwSavedNotificationOption == 0) return;
  // With sessions 0 and 2 connected, releasing 0 stops here; releasing 2 then finds no handle left
  // and restores the option.
  for (const WanSessionState& other : g_WanSessions)
    if (Has_connection(other)) return;
  Write_notification_option(g_dwSavedNotificationOption);
  g_dwSavedNotificationOption = 0;
}

// Returns 1 when the session may go on connecting, 0 when it should stop. It blocks until the
// modem thread has ended.
int WanConnect(int hostIndex, int session) {
  const bool validSession = session >= 0 && session < kSessions;
  // Cleared before the early returns, so a setting from the previous profile does not outlive it.
  if (validSession) g_WanSessions[session].autoDisconnect = 0;
  const HostProfile* profile = Get_host_profile(hostIndex);
  if (!profile || !profile->szWanConnectionName[0]) {
    Log_wan(LOG_INFO, "**No WanConnectionName.");
    return 1;
  }
  if (!validSession) return 1;
  const std::string name = Wan_field_text(profile->szWanConnectionName);
  Log_wan(LOG_INFO, "WanConnect(%s) overwrite: %s, use WLAN: %s", name.c_str(),
          Wan_yes_no(profile->bWanOverwriteConnection), Wan_yes_no(profile->bWanUseWlanIfAvailable));

  // The wireless LAN counts as usable with adapter status 0, a signal quality above 0 and a
  // network name. If one is missing, the modem thread runs instead.
  if (profile->bWanUseWlanIfAvailable && Net_services().link.network_extension_loaded()) {
    const int adapter = Net_services().link.network_adapter_status();
    Log_wan(LOG_INFO, "  AdapterStatus(): %d", adapter);
    if (adapter == 0) {
      const DWORD quality = Net_services().link.network_adapter_signal_quality();
      Log_wan(LOG_INFO, "  SignalQuality(): %u", quality);
      if (quality != 0) {
        const char* essid = Net_services().link.get_adapter_essid();
        Log_wan(LOG_INFO, "  ESSID(): %s", essid ? essid : "<none>");
        if (essid) return 1;
      }
    }
  }
  if (!profile->bWanUseWlanIfAvailable && !Phone_present()) {
    Modem_error_box(u"This device does not have a phone. Please use a Host Profile that does not connect via modem.");
    return 0;
  }

  WanSessionState& state = g_WanSessions[session];
  state.autoDisconnect = profile->bWanAutoDisconnect;
  ModemJob* job = new (std::nothrow) ModemJob{session, *profile};
  if (!job) return 1;
  {
    ModemScreen& screen = Screen();
    std::lock_guard<std::mutex> hold(screen.lock);
    // Lines left from an earlier run would otherwise appear with this one.
    screen.lines.clear();
  }
  // Running before the thread exists, so that a thread that ends at once
  // is never taken for one still to start.
  state.cancel = 0;
  state.threadRunning = 1;
  HANDLE thread = CreateThread(nullptr, 0, Modem_configuration_thread, job, 0, nullptr);
  if (!thread) {
    state.threadRunning = 0;
    // No thread took the job over, so it is still ours to free.
    delete job;
    Log_wan(LOG_WARNING, "WanConnect - the modem configuration thread could not start.");
    return 1;
  }
  const DWORD code = Wait_for_modem_thread(thread, session);
  Log_wan(LOG_VERBOSE, "WanConnect: modem configuration ended with %u", code);
  // A session closed while the thread worked: a connection the thread got
  // meanwhile is let go as the close would have done.
  if (code == kAborted && Has_connection(state)) Release_session_wan_connection(session, true);
  return code == 0 ? 1 : 0;
}

// Forgets the handles without disconnecting and the saved option without writing it back; call it
// when no modem thread runs.
void Reset_wan_state() {
  for (WanSessionState& state : g_WanSessions) {
    state.connection = nullptr;
    state.threadRunning = 0;
    state.cancel = 0;
    state.autoDisconnect = 0;
  }
  {
    std::lock_guard<std::mutex> hold(g_notificationLock);
    g_dwSavedNotificationOption = 0;
  }
  ModemScreen& screen = Screen();
  std::lock_guard<std::mutex> hold(screen.lock);
  screen.lines.clear();
}
