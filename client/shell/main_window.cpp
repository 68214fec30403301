// The main window: its timers drive the emulators' idle work, the blink
// phase, battery and signal, the network extension retry and the memory
// log; its private messages bring requests of other parts and threads onto
// the main thread; its menu commands; and message 2023, the one road to
// shutdown.
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>

#include "client/config/host_profile_dialog.h"
#include "client/config/host_profile_list.h"
#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/screen_view.h"
#include "shared/sip/sip.h"
#include "client/display/terminal_display.h"
#include "client/net/host_data_watch.h"
#include "client/net/monitor_server.h"
#include "client/net/password_prompt.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/scan_beep.h"
#include "client/peripherals/speech_engines.h"
#include "client/peripherals/voice_engine.h"
#include "client/script/script_capture.h"
#include "client/script/script_menu.h"
#include "client/script/script_runtime.h"
#include "client/runtime/activity.h"
#include "client/shell/app.h"
#include "client/shell/app_hooks.h"
#include "client/shell/app_settings.h"
#include "client/shell/connect_notices.h"
#include "client/runtime/beeps.h"
#include "client/shell/device_power.h"
#include "client/runtime/global_folders.h"
#include "client/shell/host_choice.h"
#include "client/shell/idle.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/keyboard_mode.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/shell/power_notify.h"
#include "client/runtime/runtime_folders.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/running_scripts.h"
#include "client/shell/session_emulation.h"
#include "client/shell/session_runtime.h"
#include "client/shell/shell_commands.h"
#include "client/shell/startup.h"
#include "client/web/web_connections.h"
#include "platform/core/sysinfo.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/ui/commdlg.h"

namespace {

// The browser commands of the menu, in the order of their command numbers.
void Web_menu_command(int session, int command) {
  switch (command) {
    case 0:
      WebConnectionGoBack(session);
      break;
    case 1:
      WebConnectionGoForward(session);
      break;
    case 2:
      WebConnectionStop(session);
      break;
    case 3:
      WebConnectionRefresh(session);
      break;
    case 4:
      WebConnectionGoHome(session);
      break;
    // OnCommand passes the distance from kCmdWebBack for commands below the zoom range, so
    // distances of 5 and more end here. The number itself is not handed on, only the session.
    default:
      WebConnectionExtraCommand(session);
      break;
  }
}

constexpr DWORD kTimerLogEvery = 1000;
constexpr DWORD kLowBatteryRepeatMs = 60000;
constexpr int kNetworkRetries = 4;
// A popup that closes sooner than this is taken as not really opened, and ShowOptionsPopup tries
// once more.
constexpr DWORD kPopupReopenMs = 200;
// Lies above 100 on purpose: OnPowerTimer then skips the percentage and picks the bars from the
// power state.
constexpr int kBatteryUnknown = 255;
constexpr DWORD kTimerMask = 0x100004;
constexpr DWORD kMemoryMask = 0x100008;
constexpr DWORD kTimingMask = 0x100010;
constexpr DWORD kGeometryMask = 0x100040;
constexpr DWORD kNetworkExtensionMask = 0x500000;

// Quarters of a percentage: 4 when full, else p / 25 + 1.
int Bars_of(int percent) { return percent == 100 ? 4 : percent / 25 + 1; }

// "Speech is available" in an English voice, after a blank to wake the
// engine. Where no device could play it nothing is asked of the engine,
// which then starts when something is first spoken.
void Announce_speech() {
  if (!Tts_engine_available(0) || waveOutGetNumDevs() == 0) return;
  Tts_engine_speak(0, u"\" \"", 0, 0);
  const int language = Tts_engine_get_setting(0, "language");
  std::string description = Tts_engine_get_setting_value_desc(0, "language", language);
  // Lower case lets "English" match the search below. The cast to unsigned char is needed because
  // tolower is undefined for negative values, which a plain char may hold.
  for (char& c : description) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The short form "en" counts only at the very start, as in "en-us". Searched for anywhere, it
  // would also be found inside "french".
  if (description.find("english") != std::string::npos || description.rfind("en", 0) == 0)
    Tts_engine_speak(0, u"Speech is available", 0, 0);
}

}  // namespace

// Accepts null, which OnShutdown passes when no view was created.
void Remove_status_notify_icons(CStatusIcons* icons) {
  if (!icons) return;
  for (int i = 0; i < CStatusIcons::kIndicatorCount; ++i) icons->RemoveNotifyIcon(i);
}

void CSablirox::UpdateOptionsCheckMark() {
  if (!m_hOptionsMenu) return;
  // The mark needs an active emulator as well as the option, so an option that is set still shows
  // unchecked without one. The settings are read only once an emulator is known to exist.
  const bool checked = g_pActiveEmulator && g_pSettings->FixedOriginOption != 0;
  CheckMenuItem(m_hOptionsMenu, kCmdFixedOrigin, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// Runs when the countdown of kMsgStartTimers reaches zero. The timers have no callback, so their
// ticks arrive as WM_TIMER and go through OnTimer. The idle period is remembered beside the timer
// because OnIdleTimer switches between two periods and compares against it.
void CSablirox::StartTimers() {
  m_uIdleTimer = SetTimer(m_hMainWnd, kTimerIdle, kTimerIdleMs, nullptr);
  m_uIdleTimerMs = kTimerIdleMs;
  m_uBlinkTimer = SetTimer(m_hMainWnd, kTimerBlink, kTimerBlinkMs, nullptr);
  if (Network_extension_enabled()) SetTimer(m_hMainWnd, kTimerNetworkRetry, kTimerNetworkRetryMs, nullptr);
  SetTimer(m_hMainWnd, kTimerPower, kTimerPowerMs, nullptr);
  // Runs for every level but off, although OnMemoryTimer writes only at level 0: if the level
  // drops to 0 later, the lines start without a new timer.
  if (g_logConfig.level != kLogOff) SetTimer(m_hMainWnd, kTimerMemory, kTimerMemoryMs, nullptr);
  Host_data_watch_start(m_hMainWnd, kMsgHostData);
}

// Takes 1 in wParam for an exit that must pass the exit password and 0 for one that need not. Up
// to the call of Set_shutting_down nothing has been torn down, so a deferred or refused request
// leaves the client running as before.
LRESULT CSablirox::OnShutdown(WPARAM wParam) {
  // The teardown runs once: requests that arrive while it is under way, or after it, end here.
  if (Is_shutting_down()) return 0;
  // While messages are pumped from inside other work, that work may still use the sessions and
  // windows destroyed below. The request and its parameter are therefore only recorded.
  if (m_nPumpDepth > 0) {
    m_bShutdownDeferred = TRUE;
    m_deferredShutdownParam = wParam;
    return 0;
  }
  // The exit password is asked of a person leaving the client; a program
  // asked to end with nobody left (a hang-up, SIGTERM) ends without it.
  if (wParam == 1 && !qx::display::EndingUnattended() &&
      !Prompt_for_password(m_hMainWnd, kPasswordExit, nullptr, nullptr))
    return 0;
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Beginning shutdown process.");
  if (g_pVoiceEngineClient && g_pVoiceEngineClient->IsReady()) g_pVoiceEngineClient->SetXmlFile(nullptr);
  // Set before the first window or session goes, since the steps below can bring further messages.
  // WM_SIZE, RunDueIdlePass and a repeated terminate message test this state and return without
  // touching half-dismantled parts.
  Set_shutting_down();
  // The person sees nothing more of the client: the window goes and the
  // terminal is given back now, not after the connections have closed
  // (each may wait seconds for its host).
  ShowWindow(m_hMainWnd, SW_HIDE);
  qx::display::Finish();
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Shutdown: the display is given back.");
  Monitor_server_stop();
  Host_data_watch_stop();
  if (m_uIdleTimer) KillTimer(m_hMainWnd, kTimerIdle);
  if (m_uBlinkTimer) KillTimer(m_hMainWnd, kTimerBlink);
  m_uIdleTimer = m_uBlinkTimer = 0;
  KillTimer(m_hMainWnd, kTimerPower);
  Remove_status_notify_icons(m_pView ? &m_pView->StatusIcons() : nullptr);
  delete m_pOnScreenKeyboard;
  // Cleared so that a late kMsgKeyboardTitle or kMsgKeyboardReload finds null and leaves the
  // deleted keyboard alone.
  m_pOnScreenKeyboard = nullptr;
  for (int session = 0; session < g_nSessionCount; ++session) {
    if (CETNEmulator* emulator = Emulator(session)) emulator->Disconnect(1);
  }
  CloseAllWebConnections();
  if (m_hMenuBar) DestroyWindow(m_hMenuBar);
  m_hMenuBar = m_hCommandBar = nullptr;
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Destroying main window.");
  // Comes last because the steps above still use the main window. The call delivers WM_DESTROY to
  // WndProc before it returns, and that handler clears m_bRunning and posts the quit message.
  DestroyWindow(m_hMainWnd);
  return 0;
}

namespace {

// Bytes read from every session's host so far.
DWORD Host_bytes_read() {
  // The sum may wrap around. OnIdleTimer only asks whether it differs before and after a pass, so
  // a wrap does no harm.
  DWORD total = 0;
  for (int session = 0; session < g_nSessionCount; ++session)
    if (const TelnetSession* telnet = Get_telnet_session(session)) total += telnet->bytes_received;
  return total;
}

// Moves on when a key is queued (and when one is taken or dropped).
unsigned long Key_queue_count() { return Key_queue_progress() + Queued_key_units(); }

}  // namespace

// Runs an idle pass ahead of the next tick when keys, host data or an unshown screen are waiting.
// It acts only while the main loop itself waits, and hands OnIdleTimer the reason, which decides
// what may trigger the pass after it.
void CSablirox::RunDueIdlePass() {
  if (!m_bMainLoopWaiting || Is_shutting_down()) return;
  // A queued key alone is not enough; the count must have moved since the last pass. Otherwise a
  // key that no emulator takes would start pass after pass without end.
  const bool keys = Any_key_queued() && Key_queue_count() != m_nKeysAtLastPass;
  if (!keys && !m_bHostDataArrived && !m_bScreenOwed) return;
  m_bMainLoopWaiting = FALSE;  // loops inside the pass are not the main loop
  OnIdleTimer(keys ? kPassForKeys : m_bHostDataArrived ? kPassForHostData : kPassForScreen);
  m_bMainLoopWaiting = TRUE;
}

// Gives the active session its idle work each time and at most one background session after it, so
// many open sessions do not slow the one on show. Afterwards it decides how soon the next pass
// comes: by a faster timer, by the watch on host data, or by an owed screen.
void CSablirox::OnIdleTimer(IdlePassReason reason) {
  const DWORD readBefore = Host_bytes_read();
  // Cleared before the work, not after it, so that data announced while the pass runs sets the
  // flag again and is not lost.
  m_bHostDataArrived = m_bScreenOwed = FALSE;
  if (g_pActiveEmulator) g_pActiveEmulator->OnIdle();
  [this] {
    const int highest = g_nHighestSession;
    if (highest <= 0) return;
    // The highest session may have dropped since the last pass, leaving the index beyond it.
    if (m_nBackgroundSession > highest) m_nBackgroundSession = 0;
    // With sessions 0 to 3, session 1 active and the index at 0, the first pass serves 0 and
    // stores 1. The second skips 1, serves 2 and stores 3. The third serves 3 and goes back to 0.
    for (int session = m_nBackgroundSession; session <= highest; ++session) {
      CETNEmulator* emulator = Emulator(session);
      if (session == g_nActiveSession || !emulator) continue;
      emulator->OnIdle();
      m_nBackgroundSession = session + 1 > highest ? 0 : session + 1;
      return;
    }
    // Nothing was left up to the highest session: start from the first
    // again so that the sessions before the index get their turn.
    m_nBackgroundSession = 0;
  }();
  // Taken after the emulators ran, so keys they took, queued or left are all counted as seen; only
  // later changes ask for another pass.
  m_nKeysAtLastPass = Key_queue_count();
  // A host's flood goes on in the next pass without waiting for the tick.
  const bool waiting = Tcp_take_host_data_waiting() != 0;
  const UINT period = waiting ? kTimerIdleFloodMs : kTimerIdleMs;
  // Setting a timer again under the same number replaces it and starts its period anew, so this is
  // done only when the period really changes. A timer that was never started, or was stopped by
  // the shutdown, stays off.
  if (m_uIdleTimer && period != m_uIdleTimerMs) {
    m_uIdleTimer = SetTimer(m_hMainWnd, kTimerIdle, period, nullptr);
    m_uIdleTimerMs = period;
  }
  // Data that comes from now on is read at once. A pass the watch asked
  // for that read nothing leaves the watch to the next tick's pass: a
  // socket that stays readable unread would bring pass after pass.
  if (!waiting && (reason != kPassForHostData || Host_bytes_read() != readBefore)) Host_data_watch_arm();
  // A screen the pass read but did not show (its session's data went on
  // coming while it was shown) is shown by one more pass at once.
  m_bScreenOwed = !waiting && reason != kPassForScreen && Screen_update_owed();
}

void CSablirox::OnBlinkTimer() {
  if (m_pView) m_pView->OnBlinkTimer();
  if (Power_resumed_throttled()) {
    WebConnectionPowerOn(g_nActiveSession);
    Note_activity(3);
  }
  if (Battery_info_changed()) WebConnectionBatteryEvent(g_nActiveSession);
  // Zero means not set yet, so the first tick's time is kept and later ticks leave it alone.
  if (!m_dwFirstBlinkTick) m_dwFirstBlinkTick = GetTickCount();
  if (m_bForeground) {
    if (m_bHidTaskbar) UpdateSipButton();
    // A hidden menu bar counts as height 0. The windows are laid out again only when the input
    // panel was really moved.
    if (MoveSipToDefaultPosition(MenuBarVisible() ? m_nMenuBarHeight : 0)) LayoutWindows(0);
  }
}

void CSablirox::OnNetworkRetryTimer() {
  // The extension may have been loaded by other means since the last tick; the timer then has
  // nothing left to do.
  if (g_pNetworkExtension) {
    KillTimer(m_hMainWnd, kTimerNetworkRetry);
    return;
  }
  if (Network_extension_enabled()) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kNetworkExtensionMask, "Trying to load network extension again.");
    LoadNetworkExtension();
    if (g_pNetworkExtension) {
      KillTimer(m_hMainWnd, kTimerNetworkRetry);
      return;
    }
  }
  // Ticks count even when the extension is disabled and no loading is tried. With a limit of 4,
  // the first three leave the timer running and the fourth stops it.
  if (++m_nNetworkRetries >= kNetworkRetries) {
    if (Log_enabled(LOG_INFO))
      Log_line(LOG_INFO, kNetworkExtensionMask, "Network extension could not be loaded.");
    KillTimer(m_hMainWnd, kTimerNetworkRetry);
  }
}

// Turns the extensions' power and signal readings into indicator values for the status icons. -1
// stands for no usable reading, 0 for state 1 of the power or status 1 of the adapter, and 1 to 4
// for bars. A missing extension leaves its icon as it was.
void CSablirox::OnPowerTimer() {
  if (!m_pView) return;
  CStatusIcons& icons = m_pView->StatusIcons();
  if (g_pDeviceExtension) {
    const int state = g_pDeviceExtension->GetPowerState();
    int indicator = -1;
    int percent = kBatteryUnknown;
    if (state == 1) {
      indicator = 0;
      // Counted as activity only on the change between the two supplies, so the flag must be
      // tested before it is set. Noting it at every tick would keep the client active for good.
      if (m_bOnBattery) Note_activity(3);
      m_bOnBattery = FALSE;
    } else if (state >= 2 && state <= 4) {
      percent = g_pDeviceExtension->GetPowerStatePercent();
      // Without a usable percentage the state stands in for it: 2 shows 4 bars, 3 shows 2, and 4
      // shows 1.
      if (percent <= 100) indicator = Bars_of(percent);
      else indicator = state == 2 ? 4 : state == 3 ? 2 : 1;
      if (!m_bOnBattery) Note_activity(3);
      m_bOnBattery = TRUE;
      const int level = Low_battery_warning_level();
      // With a warning level of 10, a reading of 10 percent or less is low. If the percentage is
      // unknown, state 4 is low at any level and state 3 only for levels of 10 and more. Level 0
      // switches the warning off in the test below.
      const bool low = percent <= level ||
                       (percent == kBatteryUnknown && (state == 4 || (state == 3 && level > 9)));
      const DWORD now = GetTickCount();
      // The flag lets the first warning through whatever the clock says; after that 60000 ms must
      // lie between two. The unsigned difference stays right when the tick count wraps to 0.
      if (level != 0 && low &&
          (!m_bLowBatteryWarned || now - m_dwLastLowBatteryWarning >= kLowBatteryRepeatMs)) {
        m_bLowBatteryWarned = TRUE;
        m_dwLastLowBatteryWarning = now;
        Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
        Display_kov_message("WARNING: Low Battery", nullptr, nullptr, nullptr, 0);
        Message_beep();
      }
    }
    icons.SetBatteryState(indicator);
    m_nLastBatteryIndicator = indicator;
  }
  if (g_pNetworkExtension) {
    const int status = g_pNetworkExtension->GetAdapterStatus(0);
    int indicator = -1;
    if (status == 0) {
      const DWORD quality = g_pNetworkExtension->GetAdapterSignalQuality(0);
      // A quality above 100 is no percentage and would give too many bars, so it is shown as no
      // reading.
      indicator = quality > 100 ? -1 : Bars_of(static_cast<int>(quality));
    } else if (status == 1) {
      indicator = 0;
    }
    icons.SetSignalState(indicator);
    m_nLastSignalIndicator = indicator;
  }
  // A WEB page's window may cover the taskbar's icons: they are shown again.
  const CStatusIcons::IndicatorRecord& signal = icons.Record(CStatusIcons::kSignalIndicator);
  const CStatusIcons::IndicatorRecord& battery = icons.Record(CStatusIcons::kBatteryIndicator);
  if ((signal.notifyIconAdded || battery.notifyIconAdded) && WebConnectionGetDocumentWindow(g_nActiveSession))
    icons.Update(nullptr, 1);
}

void CSablirox::OnMemoryTimer() {
  // Only returns and does not stop the timer, so a log level lowered later is noticed at the next
  // tick.
  if (g_logConfig.level != 0) return;
  Log_line(LOG_VERBOSE, kTimingMask, "TickCount = %08X", GetTickCount());
  MEMORYSTATUS memory{};
  GlobalMemoryStatus(&memory);
  Log_line(LOG_VERBOSE, kMemoryMask, "GlobalMemoryStatus:");
  Log_line(LOG_VERBOSE, kMemoryMask, "  Memory Load     = %lu", memory.dwMemoryLoad);
  Log_line(LOG_VERBOSE, kMemoryMask, "  Physical Memory = %10lu/%10lu", memory.dwAvailPhys,
           memory.dwTotalPhys);
  Log_line(LOG_VERBOSE, kMemoryMask, "  Page File       = %10lu/%10lu", memory.dwAvailPageFile,
           memory.dwTotalPageFile);
  Log_line(LOG_VERBOSE, kMemoryMask, "  Virtual Memory  = %10lu/%10lu", memory.dwAvailVirtual,
           memory.dwTotalVirtual);
}

// Each timer message passes the hook and the foreground check before the work of its own timer,
// since OnBlinkTimer goes by the foreground state. Numbers without a case still get those two
// steps and the hiding of the input panels.
LRESULT CSablirox::OnTimer(UINT_PTR timer) {
  // The count rises only at log level 0, because the second test is not evaluated otherwise. The
  // line appears at message 1000, 2000 and so on.
  if (g_logConfig.level == 0 && ++m_dwTimerMessages % kTimerLogEvery == 0)
    Log_line(LOG_VERBOSE, kTimerMask, "WM_TIMER called %lu times", m_dwTimerMessages);
  Hook_timer(timer);
  SetForegroundState(0);
  switch (timer) {
    case kTimerIdle:
      OnIdleTimer();
      break;
    case kTimerBlink:
      OnBlinkTimer();
      break;
    case kTimerNetworkRetry:
      OnNetworkRetryTimer();
      break;
    case kTimerPower:
      OnPowerTimer();
      break;
    case kTimerMemory:
      OnMemoryTimer();
      break;
    default:
      break;
  }
  // Checked at every timer message, whichever timer it is, so a panel that comes up again while
  // the flag is set is soon hidden.
  if (m_bHideInputPanelOnTimer) {
    if (IsSIPVisible()) ShowSIP(0);
    if (m_bKeyboardShown) ToggleOnScreenKeyboard(0);
  }
  return 0;
}

void CSablirox::OnPaint(HWND window) {
  PAINTSTRUCT paint;
  // Must be paired with EndPaint on each path: BeginPaint marks the area as painted, and without
  // it Windows would go on sending WM_PAINT.
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  if (m_bSplashShown && m_hSplashBitmap) {
    // A stock brush belongs to the system and is not deleted after use.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(g_nBackgroundBrush)));
    DrawSplash(dc, client);
  } else {
    const bool terminal = m_hTerminalWnd && IsWindowVisible(m_hTerminalWnd);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(terminal ? 1 : g_nBackgroundBrush)));
    // The status icons' band beside the terminal.
    if (m_pView) m_pView->StatusIcons().Draw(dc, window);
  }
  EndPaint(window, &paint);
}

// The splash bitmap doubled on a large screen, halved on a small one, and
// the optional image at the same scale below it.
void CSablirox::DrawSplash(HDC dc, const RECT& client) {
  BITMAP splash{};
  GetObjectW(m_hSplashBitmap, sizeof splash, &splash);
  const int width = splash.bmWidth;
  const int height = splash.bmHeight;
  const int right = client.right;
  const int bottom = client.bottom;
  HDC memory = CreateCompatibleDC(dc);
  // The bitmap first held by the memory context is kept and selected back at the end, so that
  // neither splash bitmap is still in use when the context is deleted.
  HGDIOBJ previous = SelectObject(memory, m_hSplashBitmap);
  // A strip of 26 pixels at the bottom is left out of the reckoning. A bitmap of 200 by 100 is
  // doubled from 400 pixels of width and 226 of height upwards.
  if (right >= 2 * width && bottom - 26 >= 2 * height) {
    m_nSplashScale = 1;
    // Half the screen less the full width centres a doubled picture: at 480 across and a width of
    // 200, it starts at 40 and ends at 440.
    StretchBlt(dc, right / 2 - width, (bottom - 52 - 2 * height) / 2, 2 * width, 2 * height, memory,
               0, 0, width, height, SRCCOPY);
  } else if (right < width || bottom - 26 < height) {
    m_nSplashScale = -1;
    // Here the drawn width is half the bitmap's, so a quarter of it is taken off the middle: at
    // 150 across and a width of 200, it runs from 25 to 125.
    StretchBlt(dc, right / 2 - width / 4, (bottom - 26 - height / 2) / 2, width / 2, height / 2,
               memory, 0, 0, width, height, SRCCOPY);
  } else {
    m_nSplashScale = 0;
    BitBlt(dc, (right - width) / 2, (bottom - 26 - height) / 2, width, height, memory, 0, 0, SRCCOPY);
  }
  if (m_hSplashImage) {
    BITMAP image{};
    GetObjectW(m_hSplashImage, sizeof image, &image);
    const int w2 = image.bmWidth;
    const int h2 = image.bmHeight;
    SelectObject(memory, m_hSplashImage);
    // The scale chosen for the first bitmap applies here too, whatever this image measures, so
    // both keep their proportions to each other. The image rests on the bottom strip, which is
    // doubled along with it to 52 pixels.
    if (m_nSplashScale > 0) {
      StretchBlt(dc, right / 2 - w2, bottom - 52 - 2 * h2, 2 * w2, 2 * h2, memory, 0, 0, w2, h2, SRCCOPY);
    } else if (m_nSplashScale < 0) {
      StretchBlt(dc, right / 2 - w2 / 4, bottom - 26 - h2 / 2, w2 / 2, h2 / 2, memory, 0, 0, w2, h2,
                 SRCCOPY);
    } else {
      BitBlt(dc, (right - w2) / 2, bottom - 26 - h2, w2, h2, memory, 0, 0, SRCCOPY);
    }
  }
  SelectObject(memory, previous);
  DeleteDC(memory);
}

// Only ever acts on a window that is too large; a smaller one is left as it is. With the taskbar
// hidden the whole screen is the limit, otherwise the work area.
void CSablirox::FitToScreen() {
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  if (!m_bHidTaskbar) {
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    width = area.right - area.left;
    height = area.bottom - area.top;
  }
  RECT window;
  GetWindowRect(m_hMainWnd, &window);
  const int currentWidth = window.right - window.left;
  const int currentHeight = window.bottom - window.top;
  // This return also ends a recursion: the SetWindowPos below brings WM_WINDOWPOSCHANGED, whose
  // handler calls this method again, and by then the window fits.
  if (currentWidth <= width && currentHeight <= height) return;
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, kGeometryMask,
             "Changing application from Width %d, Height %d to Width %d, Height %d", currentWidth,
             currentHeight, width, height);
  }
  // Both measures are set even if just one was too large: a window of 300 by 400 on a screen of
  // 480 by 320 becomes 480 by 320.
  SetWindowPos(m_hMainWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  if (m_hMenuBar) {
    RECT bar;
    GetWindowRect(m_hMenuBar, &bar);
    // The menu bar is a window of its own and does not follow the main window, so its width is
    // matched here while its height stays.
    if (bar.right - bar.left != width)
      SetWindowPos(m_hMenuBar, nullptr, 0, 0, width, bar.bottom - bar.top, SWP_NOMOVE | SWP_NOZORDER);
  }
  LayoutWindows(0);
}

// With wParam 0 it steps to the next session, otherwise it goes to the session in lParam.
void CSablirox::SwitchSession(WPARAM wParam, LPARAM lParam) {
  int target;
  if (wParam == 0) {
    if (!Emulator(g_nActiveSession)) return;
    const int next = g_nActiveSession + 1;
    // Of three sessions in use, 0 leads to 1, 1 to 2, and 2 back to 0. A gap also leads to 0: if
    // session 1 has no emulator, a later one is not looked for.
    target = next < g_nSessionCount && Emulator(next) ? next : 0;
    if (target == g_nActiveSession) return;
    Log_line(LOG_INFO, LOGMOD_SHELL, "Setting session to %d", target);
  } else {
    target = static_cast<int>(lParam);
    // The number comes from a message, so it is checked against the session count before it is
    // used.
    if (target < 0 || target >= g_nSessionCount) return;
    Log_line(LOG_INFO, LOGMOD_SHELL, "Setting session to %ld", static_cast<long>(target));
  }
  SetActiveEmulator(target);
}

void CSablirox::ShowOptionsPopup() {
  if (Menu_bar_hidden_by_configuration() && !MenuBarVisible()) return;
  // Waiting messages are handled first and the menu state is tested only afterwards, because one
  // of them may open a menu or remove the bar.
  PumpMessages(0);
  if (m_bMenuLoop || !m_hOptionsMenu || !m_hMenuBar) return;
  RECT bar;
  GetWindowRect(m_hMenuBar, &bar);
  RECT terminal;
  GetWindowRect(m_hTerminalWnd, &terminal);
  // A bar above the terminal's lower edge opens the popup downwards from its top; a bar at the
  // bottom opens it upwards, so that it stays on the screen.
  const bool barAbove = bar.top < terminal.bottom;
  const UINT flags = barAbove ? TPM_LEFTALIGN | TPM_TOPALIGN : TPM_LEFTALIGN | TPM_BOTTOMALIGN;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD opened = GetTickCount();
    TrackPopupMenu(m_hOptionsMenu, flags, bar.left, bar.top, 0, m_hMainWnd, nullptr);
    // TrackPopupMenu returns when the menu closes, so the time since opening is how long it was
    // up. A popup gone after 50 ms is opened a second time; one that lasted 200 ms or more is not.
    if (GetTickCount() - opened >= kPopupReopenMs) break;
  }
}

// The command names the kind of keyboard and lParam the wish: 1 puts the keyboard away, and 2
// loads and shows the kind even if it is the current one. Any other value loads only on a change
// of kind.
void CSablirox::KeyboardCommand(WORD command, LPARAM lParam) {
  const int kind = command == kCmdNumericKeyboard ? 1 : 0;
  if (lParam == 1) {
    ToggleOnScreenKeyboard(0);
    return;
  }
  if (lParam == 2 || m_nKeyboardKind != kind) {
    // The member and the shared mode are set together, and before LoadKeyboardFile, so that the
    // loading already finds the new kind.
    m_nKeyboardKind = kind;
    g_nKeyboardMode = kind;
    if (g_pActiveEmulator) g_pActiveEmulator->LoadKeyboardFile(0);
    ToggleOnScreenKeyboard(1);
  } else {
    ToggleOnScreenKeyboard(2);
  }
}

void CSablirox::DisconnectActiveSession(BOOL ask) {
  if (Monitor_control_mode()) return;
  // Read once, so that the question, the saved resume data and the disconnect all concern the same
  // session, even if another becomes active while the box is open.
  const int session = g_nActiveSession;
  if (ask) {
    WCHAR text[80];
    // Sessions count from 0 inside and from 1 for the person, so session 0 is asked about as
    // session 1.
    StringCchPrintfW(text, std::size(text), u"Are you sure you want to disconnect session %d?", session + 1);
    if (Message_box(m_hMainWnd, text, u"Confirm Disconnect", MB_YESNO) == IDNO) return;
  }
  // Saved while the session is still connected; after the disconnect its state may be gone.
  Save_session_resume_at_disconnect(session);
  if (CETNEmulator* emulator = Emulator(session)) emulator->Disconnect(1);
}

// The message lines say what a capture took and where it went: the menu's
// check mark alone tells nothing of it.
void CSablirox::TellCapturedCursor(int session) {
  // Twenty characters and the closing zero. "row 24, column 80" takes 17 of them, and the bounded
  // print cuts off anything longer.
  char line2[21];
  const CScreenView* view = g_pActiveView;
  if (!Script_capture_active(session) || !view) {
    Show_session_notice(session, "No script capture", "runs: nothing taken");
    return;
  }
  // The view counts rows and columns from 0, the message from 1.
  qx_snprintf(line2, sizeof line2, "row %d, column %d", view->GetCursorRow() + 1, view->GetCursorColumn() + 1);
  Show_session_notice(session, "Cursor captured at", line2);
}

namespace {
// The file's name without its folder; the notice sets it on its lines.
std::string Capture_file_name(const WCHAR* path) {
  std::u16string name(path);
  // Both kinds of slash separate folders here. A path without either is kept whole.
  const size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  return qx::NarrowUtf8(name.c_str());
}
}  // namespace

// Stops a running capture after a question, or asks for a file and starts one. The pointer
// m_pScreenCapture is both the state and the owner of the record: null means that no capture runs.
void CSablirox::ToggleScreenCapture() {
  ::ScreenCapture* capture = m_pScreenCapture;
  if (capture) {
    if (Message_box(m_hMainWnd, u"Do you want to stop screen capturing?", u"Screen Capture",
                    MB_YESNO | MB_ICONQUESTION) == IDYES) {
      // The name and the count are copied out now because the record is freed before the notice is
      // shown.
      const std::string name = Capture_file_name(capture->path);
      char count[32];
      qx_snprintf(count, sizeof count, "%lu screen%s saved in", static_cast<unsigned long>(capture->screensWritten),
                  capture->screensWritten == 1 ? "" : "s");
      Log_line(LOG_INFO, LOGMOD_SHELL, "Screen capture ended: %s", count);
      Close_screen_capture_file(capture);
      free(capture);
      m_pScreenCapture = nullptr;
      Show_session_notice(g_nActiveSession, count, name.c_str());
    }
  } else {
    // One buffer serves both ways: it offers this name in the dialog and receives the chosen path.
    WCHAR path[MAX_PATH] = u"ScreenCapture.qxtsc";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hTerminalWnd;
    // The filter list must end with two zeros: one is written out here and the string literal adds
    // the other.
    dialog.lpstrFilter = u"Screen Capture Files (*.qxtsc)\0*.qxtsc\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = u"Screen Capture File";
    dialog.lpstrDefExt = u"qxtsc";
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (GetSaveFileNameW(&dialog)) {
      capture = static_cast<::ScreenCapture*>(calloc(1, sizeof(::ScreenCapture)));
      // The record is zeroed, but 0 is not the mark of an unopened file, so the handle is set
      // explicitly.
      if (capture) capture->file = INVALID_HANDLE_VALUE;
      // Clears an older ERROR_CANCELLED, which would otherwise pass for the user's Cancel and
      // suppress the error box.
      SetLastError(0);
      if (capture && Open_screen_capture_file(capture, path, m_hTerminalWnd)) {
        // Ownership passes to the member only once the file is open; on failure the record is
        // freed below and the member stays null.
        m_pScreenCapture = capture;
        Show_session_notice(g_nActiveSession, "Saving screens in", Capture_file_name(path).c_str());
      } else {
        free(capture);
        // The user's Cancel of the overwrite question is no failure.
        if (GetLastError() != ERROR_CANCELLED)
          Message_box(m_hMainWnd, u"Unable to create/open the screen capture file.",
                      u"Screen Capture Error", MB_OK | MB_ICONERROR);
      }
    }
  }
  // Set from the pointer on every path, so the mark is right even after a question answered with
  // No or a dialog that was cancelled.
  if (m_hOptionsMenu) {
    CheckMenuItem(m_hOptionsMenu, kCmdScreenCapture,
                  MF_BYCOMMAND | (m_pScreenCapture ? MF_CHECKED : MF_UNCHECKED));
  }
}

void CSablirox::ShowConfidence(WPARAM force, LPARAM session) {
  const int confidence = Stt_engine_get_last_confidence_value(static_cast<int>(session));
  // The value is shown only if it is above zero and the setting allows it. A repeat of the last
  // value is dropped unless the sender forces it: 80, 80, 75 shows two lines.
  if (confidence <= 0 || (!force && confidence == m_nLastConfidence) || !Show_speech_confidence()) return;
  // Remembered only when shown; a value held back by the setting does not count as the last one.
  m_nLastConfidence = confidence;
  char line[21];
  qx_snprintf(line, sizeof line, "Confidence: %d", confidence);
  WCHAR wide[21];
  StringCchPrintfW(wide, std::size(wide), u"%hs", line);
  Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  Show_message_lines_wide(wide);
  Monitor_notify_message_lines(1, 20, 0, wide);
  PumpMessages(0);
}

// Carries out menu commands, which also arrive as posted WM_COMMAND messages. The active session
// is read once at the top and used throughout, although many commands open a box during which it
// could change. Session choices are a range of numbers and are settled before the switch.
LRESULT CSablirox::OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  const WORD command = LOWORD(wParam);
  const int session = g_nActiveSession;
  const int host = Session_host_index(session);
  if (command >= kCmdSessionFirst && command <= kCmdSessionLast) {
    SetActiveEmulator(Session_of_command(command));
    return 0;
  }
  switch (command) {
    case kCmdConnect:
      // The plain Enter key: a latched modifier would make it another key.
      if (!Monitor_control_mode() && g_pActiveEmulator) AddVirtualKey(g_pActiveEmulator, VK_RETURN, 0);
      break;
    case kCmdDisconnect:
      DisconnectActiveSession(TRUE);
      break;
    case kCmdDisconnectNow:
      DisconnectActiveSession(FALSE);
      break;
    case kCmdAbout:
      ShowAboutDialog(m_hMainWnd);
      break;
    case kCmdExit:
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "ID_TERM_EXIT -> WM_SABLIROX_TERMINATE");
      // The 1 makes OnShutdown ask for the exit password, while the forced exit below passes 0 and
      // is not asked. Being sent, not posted, the message is worked off before this command
      // returns.
      SendMessageW(m_hMainWnd, WM_SABLIROX_TERMINATE, 1, 0);
      break;
    case kCmdForcedExit:
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "ID_FORCED_EXIT -> WM_SABLIROX_TERMINATE");
      SendMessageW(m_hMainWnd, WM_SABLIROX_TERMINATE, 0, 0);
      break;
    case kCmdEmulation:
      if (Prompt_for_password(m_hMainWnd, kPasswordTerminalConfig, nullptr, nullptr))
        EditHostSettings(m_hMainWnd, 0xBFFF0103, -1, nullptr);
      break;
    case kCmdFixedOrigin:
      // The option can be switched only with an active emulator, the same condition under which
      // UpdateOptionsCheckMark shows it.
      if (g_pActiveEmulator && m_pView) {
        g_pSettings->FixedOriginOption = g_pSettings->FixedOriginOption ? 0 : 1;
        UpdateOptionsCheckMark();
      }
      break;
    case kCmdCurrentConfig: {
      const SessionRecord* record = Get_session_record(session);
      // Without a connected type there is nothing to edit. The emulator is looked up after the
      // password prompt, since the session may have ended while the prompt was open.
      if (!record || record->type == EMULATION_NONE) {
        Message_box(m_hMainWnd, u"Cannot modify settings - Please connect to a host first",
                    u"No Connection", MB_OK);
      } else if (Prompt_for_password(m_hMainWnd, kPasswordCurrentConfig, nullptr, nullptr) &&
                 Emulator(session)) {
        EditHostSettings(m_hMainWnd, record->type == EMULATION_WEB ? 0x90000 : 0x190000, host, nullptr);
      }
      UpdateOptionsCheckMark();
      break;
    }
    case kCmdHostSettings:
      EditHostSettings(m_hMainWnd, 0x100000, host, nullptr);
      break;
    case kCmdTerminalSettings:
    case kCmdSettings:
      if (Prompt_for_password(m_hMainWnd, kPasswordTerminalConfig, nullptr, nullptr))
        EditHostSettings(m_hMainWnd, 0x80000000, host, nullptr);
      break;
    case kCmdHostProfiles:
      if (Prompt_for_password(m_hMainWnd, kPasswordAdvancedConfig, nullptr, nullptr)) {
        // The keyboard is put away while the dialog runs and brought back only if it was up
        // before.
        const BOOL shown = m_bKeyboardShown;
        ToggleOnScreenKeyboard(0);
        Run_host_profile_dialog(m_hMainWnd, kHostDialogManage, -1, g_pSettings ? g_pSettings->HostListIcons : 0);
        if (shown) ToggleOnScreenKeyboard(1);
        // The dialog may have changed the stored profiles, so the list in memory is dropped and
        // loaded afresh.
        Free_host_profiles();
        Load_host_profiles();
      }
      break;
    case kCmdEmulationKeyboard:
    case kCmdNumericKeyboard:
      KeyboardCommand(command, lParam);
      break;
    case kCmdScripting:
      if (Prompt_for_password(m_hMainWnd, kPasswordAdvancedConfig, nullptr, nullptr)) {
        const BOOL shown = m_bKeyboardShown;
        ToggleOnScreenKeyboard(0);
        Run_script_editor(m_hMainWnd);
        if (shown) ToggleOnScreenKeyboard(1);
      }
      return 1;
    case kCmdMenuScript:
      Choose_menu_script(session);
      break;
    case kCmdStartCapture:
      if (Prompt_for_password(m_hMainWnd, kPasswordAdvancedConfig, nullptr, nullptr))
        Start_script_capture(session);
      break;
    case kCmdStopCapture: {
      const BOOL shown = m_bKeyboardShown;
      ToggleOnScreenKeyboard(0);
      Stop_script_capture(session);
      if (shown) ToggleOnScreenKeyboard(1);
      break;
    }
    case kCmdCaptureVerification:
      Capture_screen_verification(session, m_hMainWnd);
      break;
    case kCmdCaptureCursor:
      Capture_current_cursor_position(session, m_hMainWnd);
      TellCapturedCursor(session);
      break;
    case kCmdCaptureFields:
      Capture_field_settings(session);
      break;
    case kCmdBrowserClosed:
      // The session in lParam need not be the active one. A number without a telnet session gives
      // null and is ignored.
      if (TelnetSession* telnet = Get_telnet_session(static_cast<int>(lParam))) {
        qx_snprintf(telnet->status_text, sizeof telnet->status_text, "%s", "Browser window closed");
        Telnet_close_session(static_cast<int>(lParam), 0, 0);
        // A new drawing is asked for only when the closed session is the one on show.
        if (lParam == session) g_bDisplayUpdateRequested = 1;
      }
      break;
    case kCmdScreenCapture:
      ToggleScreenCapture();
      break;
    case kCmdMicrophone:
      if (!Stt_engine_do_microphone_calibration(m_hMainWnd)) {
        Message_box(m_hMainWnd, u"The microphone volume cannot be set.", u"Error",
                    MB_OK | MB_ICONEXCLAMATION);
      }
      break;
    case kCmdUpdate:
      if (Prompt_for_password(m_hMainWnd, kPasswordAdvancedConfig, nullptr, nullptr)) {
        WCHAR agent[MAX_PATH];
        StringCchPrintfW(agent, MAX_PATH, u"%hs\\KRUpdate.exe", g_pszInstallFolder ? g_pszInstallFolder : "");
        // The client leaves only if the updater is present and really started; otherwise it keeps
        // running.
        if (GetFileAttributesW(agent) != INVALID_FILE_ATTRIBUTES && Start_program(agent)) {
          Log_line(LOG_VERBOSE, LOGMOD_SHELL,
                   "Starting shutdown so KRUpdate.exe or MRUpdate.exe can reload the application.");
          // Posted, so this command finishes before the shutdown begins. The 0 spares the person a
          // second password after the one just given.
          PostMessageW(m_hMainWnd, WM_SABLIROX_TERMINATE, 0, 0);
        }
      }
      break;
    case kCmdSpeaker:
      if (!Tts_engine_do_speaker_calibration(m_hMainWnd)) {
        Message_box(m_hMainWnd, u"The headset speaker volume cannot be set.", u"Error",
                    MB_OK | MB_ICONEXCLAMATION);
      }
      break;
    case kCmdModifyKeymaps:
      Open_keymap_editor(-1, 0);
      break;
    case kCmdTestKeymaps:
      Open_key_test();
      break;
    case kCmdScreenVerify:
      if (WCHAR* text = Log_screen_name_and_comment()) {
        Message_box(m_hTerminalWnd, text, u"Screen Verify Criteria", MB_OK);
        // The text was allocated for the caller, so it is freed once the box has closed.
        free(text);
      } else {
        Message_box(m_hMainWnd, u"None", u"Screen Verify Criteria", MB_OK);
      }
      break;
    case kCmdRunningScripts:
      Show_running_scripts(m_hMainWnd, session);
      break;
    default:
      // The numbers from kCmdWebBack up to, but not including, kCmdWebZoomFirst are browser
      // commands, and those from there to kCmdWebZoomLast are zoom levels counted from 0. What
      // fits neither range goes to the default handling.
      if (command >= kCmdWebBack && command < kCmdWebZoomFirst) {
        Web_menu_command(session, command - kCmdWebBack);
      } else if (command >= kCmdWebZoomFirst && command <= kCmdWebZoomLast) {
        WebConnectionSetZoomLevel(session, command - kCmdWebZoomFirst, 0);
      } else {
        return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
      }
      break;
  }
  return 0;
}

// WndProc asks this method first. The message counts as handled from the start and only the
// default branch takes that back, so a new case needs no code for it.
LRESULT CSablirox::OnPrivateMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) {
  *handled = TRUE;
  switch (message) {
    case kMsgIdentify:
      return kClientIdentification;
    case kMsgMemoryExit: {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Special memory exit handling activated.");
      // A registered message has the same number in every program that registers the same text, so
      // the broadcast can be understood outside this process.
      PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"Quorvane Field Browser Timeout"), 0, 0);
      PostMessageW(m_hMainWnd, WM_SABLIROX_TERMINATE, 0, 0);
      return 0;
    }
    case WM_SABLIROX_TERMINATE:
      return OnShutdown(wParam);
    case kMsgCreateRegistryFile:
      if (g_pDeviceExtension) g_pDeviceExtension->CreateRegistryFile();
      return 0;
    case kMsgDataIn:
      if (g_pActiveEmulator) g_pActiveEmulator->OnDataIn(reinterpret_cast<void*>(lParam));
      // The block travels with the message and belongs to the receiver, so it is freed even when
      // no emulator is there to read it.
      free(reinterpret_cast<void*>(lParam));
      return 0;
    case kMsgShowMessageBox:
      // The button pressed is the result, which another thread gets back if it sends the message
      // instead of posting it.
      return Message_box(m_hMainWnd, reinterpret_cast<const WCHAR*>(lParam), g_pszMainTitle,
                         static_cast<UINT>(wParam));
    case kMsgNothing:
      return 0;
    case kMsgHostData:
      // Only sets a flag. The reading is done by the pass that RunDueIdlePass starts once the main
      // loop waits, not in the middle of whatever pumped this message.
      m_bHostDataArrived = TRUE;
      return 0;
    case kMsgRepaint:
      InvalidateRect(m_hMainWnd, nullptr, TRUE);
      UpdateWindow(m_hMainWnd);
      return 0;
    case kMsgSwitchSession:
      SwitchSession(wParam, lParam);
      return 0;
    case kMsgKeyboardTitle:
    case kMsgKeyboardReload:
      // The session's choice as it is now: a later choice may have
      // replaced the one this message was posted for.
      if (CETNEmulator* emulator = Emulator(static_cast<int>(wParam)); emulator && m_pOnScreenKeyboard) {
        m_pOnScreenKeyboard->SetTitle(emulator->KeyboardDescription());
        m_pOnScreenKeyboard->LoadKeyboard(emulator->KeyboardPath(), message == kMsgKeyboardReload);
      }
      return 0;
    case kMsgRestartScanner:
      if (Restart_scanner()) {
        Message_beep();
        // A restarted scanner needs its settings again, so they are applied before the message
        // ends; a failed restart has only the error tone.
        ReapplyScannerSettings();
      } else {
        Error_beep();
      }
      return 0;
    case kMsgStartTimers:
      // Counts down through the message queue: 2 is posted again as 1, then as 0, and only then do
      // the timers start. Each round lets the messages already posted go first.
      if (wParam > 0) PostMessageW(m_hMainWnd, kMsgStartTimers, wParam - 1, 0);
      else StartTimers();
      return 0;
    case kMsgConnectSession:
      if (Host_profile_exists(static_cast<int>(wParam), Session_host_index(static_cast<int>(wParam))))
        Telnet_connect(static_cast<int>(wParam));
      return 0;
    case kMsgOptionsPopup:
      ShowOptionsPopup();
      return 0;
    case kMsgSpeechAvailable:
      Announce_speech();
      return 0;
    case kMsgSpeechRequest:
      return Perform_speech_request(reinterpret_cast<const SpeechRequest*>(lParam));
    case kMsgSpeechConfidence:
      ShowConfidence(wParam, lParam);
      return 0;
    case kMsgSpeechIndicator:
      Show_speech_indicator_state(static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case kMsgWirelessReady:
      // The result is 0 when the network is ready and 1 when it is not. The tests stop at the
      // first failure, so a disabled extension is neither waited for nor polled.
      return Network_extension_enabled() && Wait_for_wireless_association() &&
                     !Poll_wireless_association(g_pSettings->NetworkCheckEnabled)
                 ? 0
                 : 1;
    case kMsgRestartBlinkTimer:
      // Stopped and set again, so that the next blink comes a full period from now.
      KillTimer(m_hMainWnd, kTimerBlink);
      m_uBlinkTimer = SetTimer(m_hMainWnd, kTimerBlink, kTimerBlinkMs, nullptr);
      return 0;
    default:
      *handled = FALSE;
      return 0;
  }
}

LRESULT CSablirox::OnRegisteredMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       BOOL* handled) {
  *handled = TRUE;
  // The second test matters: a message that could not be registered has the number 0, which would
  // otherwise match WM_NULL.
  if (message == g_uMsgAgentShutdown && g_uMsgAgentShutdown) {
    // Goes by way of the forced exit command and so reaches OnShutdown with 0, without a password
    // prompt.
    PostMessageW(m_hMainWnd, WM_COMMAND, kCmdForcedExit, 0);
    return 0;
  }
  if (message == g_uMsgDisplayMessage && g_uMsgDisplayMessage) {
    // Another process can hand over only numbers, never the address of its
    // texts: such a request is refused rather than read through.
    if (qx::window::MessageCameFromAnotherProcess()) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Display message from another process ignored");
      return 0;
    }
    // The sender passes an array of four text pointers. With null instead, only the call without
    // texts above is made.
    const char* const* lines = reinterpret_cast<const char* const*>(lParam);
    Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
    if (lines) Display_kov_message(lines[0], lines[1], lines[2], lines[3], static_cast<int>(wParam));
    // The session notices that come this way report an action done.
    Mark_message_lines_go_with_key();
    return 0;
  }
  // Without the scanner's helper window its messages come here.
  return Scanner_window_message(window, message, wParam, lParam, handled);
}

// Asks for private messages first, then the standard ones, then the registered ones, and leaves
// the rest to Windows. Cases that break from the switch still reach the last two stages.
LRESULT CSablirox::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL handled = FALSE;
  LRESULT result = OnPrivateMessage(window, message, wParam, lParam, &handled);
  if (handled) return result;
  switch (message) {
    // 0 lets the creation go on. No background is erased here because OnPaint fills the whole
    // client area itself, which avoids flicker.
    case WM_CREATE:
    case WM_KILLFOCUS:
    case WM_ERASEBKGND:
      return 0;
    // Windows uses the low four bits of this wParam for itself, so they are masked off before the
    // comparison.
    case WM_SYSCOMMAND:
      // The display's menu key: the options menu, even while the menu bar
      // is hidden, so that a person without a stylus can always reach Exit.
      if ((wParam & 0xFFF0) != SC_KEYMENU) break;
      // A modal box disables its owner while it waits for its answer: the
      // menu would stack a second box over it, or act under it.
      if (!IsWindowEnabled(window) || (m_hTerminalWnd && !IsWindowEnabled(m_hTerminalWnd))) {
        Log_line(LOG_INFO, LOGMOD_SHELL, "Menu key: a box waits for its answer, no menu");
        return 0;
      }
      Log_line(LOG_INFO, LOGMOD_SHELL, "Menu key: options menu");
      if (!m_bMenuLoop && m_hOptionsMenu)
        TrackPopupMenu(m_hOptionsMenu, TPM_LEFTALIGN | TPM_BOTTOMALIGN, 0, 0, 0, m_hMainWnd, nullptr);
      return 0;
    case WM_CLOSE:
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "WM_CLOSE -> WM_SABLIROX_TERMINATE");
      // Returning without the default handling keeps the window alive: DefWindowProc would destroy
      // it at once, with no password and no orderly shutdown.
      PostMessageW(window, WM_SABLIROX_TERMINATE, 1, 0);
      return 0;
    case WM_DESTROY:
      // Only the end of the main window ends the program; another window served by this procedure
      // must not stop the message loop.
      if (window != m_hMainWnd) break;
      m_bRunning = FALSE;
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Main Window destroyed.  Sending Quit message.");
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (Is_shutting_down()) return 0;
      if (m_pView) m_pView->ClearSelection();
      LayoutWindows(0);
      return 0;
    case WM_ACTIVATE:
      SetForegroundState(0);
      return 0;
    case WM_ENABLE:
      if (m_pView) m_pView->OnDialogWaitChanged();
      return 0;
    case WM_SETFOCUS:
      ShowSipOnFocus();
      // The main window does not keep the focus but hands it to the terminal, where keys are dealt
      // with.
      if (m_hTerminalWnd) SetFocus(m_hTerminalWnd);
      return 0;
    case WM_PAINT:
      OnPaint(window);
      return 0;
    case WM_SETTINGCHANGE:
      if (g_pActiveEmulator && g_pActiveEmulator->NeedsLayout()) LayoutWindows(static_cast<UINT>(wParam));
      // Other setting changes are finished after the layout; only a new work area can leave the
      // window too large.
      if (wParam != SPI_SETWORKAREA) return 0;
      FitToScreen();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
      FitToScreen();
      // Must reach the default handling, which is what produces WM_SIZE from this message; without
      // it the layout would no longer follow a change of size.
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // Keys that still arrive here are passed on unchanged, and the focus moves to the terminal
      // so that the following ones go there directly.
      if (m_hTerminalWnd) {
        PostMessageW(m_hTerminalWnd, message, wParam, lParam);
        SetFocus(m_hTerminalWnd);
      }
      return 0;
    case WM_ENTERMENULOOP:
      // While this is set, ShowOptionsPopup and the menu key do not open a second popup over the
      // open menu.
      m_bMenuLoop = TRUE;
      if (g_bStickyKeys) g_bMenuOpened = 1;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_INITMENUPOPUP:
      OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
      return 0;
    case WM_EXITMENULOOP:
      m_bMenuLoop = FALSE;
      Log_line(LOG_INFO, LOGMOD_SHELL, "Menu closed");
      DropReleasedModifiers();
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_TIMER:
      return OnTimer(wParam);
    case WM_COMMAND:
      return OnCommand(window, wParam, lParam);
    default:
      break;
  }
  // Registered numbers are known only at run time and so cannot be case labels; they are compared
  // one by one after the switch.
  result = OnRegisteredMessage(window, message, wParam, lParam, &handled);
  if (handled) return result;
  return DefWindowProcW(window, message, wParam, lParam);
}
