// Whether the client is in the foreground, and what changes on the device
// when it enters or leaves it: Caps Lock, key repeat, the scanner, the
// smoothed-text contrast, the device key map and the taskbar. Also the key
// combination that sends the client to the background and back, the idle
// suspend, the menu bar and the input panel button.
#include "client/display/onscreen_keyboard.h"
#include "client/display/screen_view.h"
#include "shared/sip/sip.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/scanner_interface.h"
#include "client/runtime/activity.h"
#include "client/shell/app.h"
#include "client/shell/app_hooks.h"
#include "client/shell/app_settings.h"
#include "client/runtime/coredll_calls.h"
#include "client/shell/device_power.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/shell/app_modifiers.h"
#include "client/shell/power_notify.h"
#include "client/runtime/registry_values.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "client/shell/timeouts.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "platform/window/shell_fullscreen.h"

BackgroundSwitchState g_BackgroundSwitch = {};

namespace {

constexpr DWORD kForegroundLog = 0x100040;
// The shell's Start menu, closed again while the client keeps the taskbar
// to itself.
constexpr WCHAR kStartMenuClass[] = u"MNU";

HWND g_hLastTaskbarForeground = nullptr;

bool Is_web_session(int session) { return Session_emulation_type(session) == EMULATION_WEB; }

HWND Active_browser_window() {
  return Is_web_session(g_nActiveSession) ? WebConnectionGetControlWindow(g_nActiveSession) : nullptr;
}

// Key repeat off while the client is in front, as configured.
void Turn_key_repeat_off() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  DWORD rate = 0;
  if (Read_dword_value(key, u"RepeatRate", &rate) && rate != 0) {
    Write_dword_value(key, u"RepeatRate.old", rate);
    Write_dword_value(key, u"RepeatRate", 0);
    Notify_win_user_system(NWUS_KEYBD_REPEAT_CHANGED);
  }
  RegCloseKey(key);
}

void Restore_key_repeat() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  DWORD rate = 1, old = 0;
  if (Read_dword_value(key, u"RepeatRate", &rate) && rate == 0 && Read_dword_value(key, u"RepeatRate.old", &old) &&
      old != 0) {
    Write_dword_value(key, u"RepeatRate", old);
    RegDeleteValueW(key, u"RepeatRate.old");
    Notify_win_user_system(NWUS_KEYBD_REPEAT_CHANGED);
  }
  RegCloseKey(key);
}

bool Key_down(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Whether a key outside the background switch's combination went down since
// the last look; every key's pressed-since mark is taken so that only new
// presses count next time.
bool Other_key_pressed(BYTE mask) {
  bool pressed = false;
  for (int key = 0x08; key < 0xFF; ++key) {
    const SHORT state = GetAsyncKeyState(key);
    switch (key) {
      case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL:
      case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
        continue;
      case VK_TAB: if (mask & 0x10) continue; break;
      case VK_ESCAPE: if (mask & 0x20) continue; break;
      case VK_RETURN: if (mask & 0x40) continue; break;
      default: break;
    }
    if (state & 0x8001) pressed = true;
  }
  return pressed;
}

// The input panel as the system reports it; off when it cannot say.
bool Input_panel_on() {
  SIPINFO info{};
  info.cbSize = sizeof info;
  return SystemParametersInfoW(SPI_GETSIPINFO, sizeof info, &info, 0) && (info.fdwFlags & SIPF_ON);
}

}  // namespace

void AppBecomesForeground(CSablirox& app) {
  Log_line(LOG_INFO, LOGMOD_SHELL, "AppBecomesForeground()");
  Note_activity(3);
  if (Caps_lock_mode() != 3) app.SetDesiredCapsLock(app.DesiredCapsLock(), TRUE);
  if (Key_repeat_off_in_foreground()) Turn_key_repeat_off();
  if (g_pScannerExtension) {
    if (g_bScannerPaused) {
      g_bScannerPaused = 0;
      g_pScannerExtension->Resume(0);
    }
  } else if (Unload_scanner_in_background() && ReloadScanner()) {
    g_bScannerPaused = 0;
    ReapplyScannerSettings();
  }
  app.ApplyFontSmoothing(TRUE);
  if (g_pDeviceExtension) g_pDeviceExtension->LoadOsKeyMap(g_pszInstallDir);
  app.UpdateCursorType();
  Hook_becomes_foreground(0);
  app.LayoutWindows(0);
  if (HWND browser = Active_browser_window()) SetFocus(browser);
}

void AppNoLongerForeground(CSablirox& app) {
  Log_line(LOG_INFO, LOGMOD_SHELL, "AppNoLongerForeground()");
  if (Caps_lock_mode() != 3 && app.IsFirstInstance() && g_nVirtCaps == 0) {
    const BOOL deviceCaps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (deviceCaps != app.InitialCapsLock()) {
      keybd_event(VK_CAPITAL, 0, KEYEVENTF_SILENT, 0);
      keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    }
  }
  if (Key_repeat_off_in_foreground()) Restore_key_repeat();
  if (g_pScannerExtension) {
    if (Unload_scanner_in_background()) {
      g_bScannerPaused = 1;
      UnloadScanner();
    } else if (Keep_scanning_in_background()) {
      g_bScannerPaused = 0;
      g_pScannerExtension->Resume(0);
    } else {
      g_bScannerPaused = 1;
      g_pScannerExtension->Pause(0);
    }
  }
  app.ApplyFontSmoothing(FALSE);
  if (g_pDeviceExtension) g_pDeviceExtension->UnloadOsKeyMap();
  app.UpdateCursorType();
  MoveSipToDefaultPosition(0);
  Hook_no_longer_foreground(0);
  const int taskbar = Taskbar_mode();
  if (taskbar == 4 || taskbar == 5) Show_taskbar(0);
}

void AppSubWindowGetsFocus(CSablirox& app) {
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "AppSubWindowGetsFocus()");
  Note_activity(3);
  if (Is_web_session(g_nActiveSession)) WebConnectionEnableDialogScanner(g_nActiveSession, 1);
  Hook_subwindow_gets_focus(0);
  // A sub-window (a menu, a dialog) runs a loop of its own: no nested pump
  // may take its messages.
  if (Caps_lock_mode() != 3) app.SetDesiredCapsLock(app.InitialCapsLock(), FALSE, FALSE);
}

void AppSubWindowLosesFocus(CSablirox& app) {
  Log_line(LOG_VERBOSE, LOGMOD_SHELL, "AppSubWindowLosesFocus()");
  Note_activity(3);
  if (Is_web_session(g_nActiveSession)) WebConnectionEnableDialogScanner(g_nActiveSession, 0);
  Hook_subwindow_loses_focus(0);
  if (Caps_lock_mode() != 3) app.SetDesiredCapsLock(app.DesiredCapsLock(), FALSE, FALSE);
}

// The configured contrast while in front; the device's own put back
// behind. A contrast that cannot be set is not restored later.
void CSablirox::ApplyFontSmoothing(BOOL foreground) {
  if (foreground) {
    const UINT wanted = Font_smoothing_contrast();
    UINT current = 0;
    if (!wanted || !SystemParametersInfoW(SPI_GETFONTSMOOTHINGCONTRAST, 0, &current, 0) || current == wanted)
      return;
    m_nSavedFontSmoothing = static_cast<int>(current);
    if (!SystemParametersInfoW(SPI_SETFONTSMOOTHINGCONTRAST, wanted, nullptr, 0)) m_nSavedFontSmoothing = 0;
    return;
  }
  if (!m_nSavedFontSmoothing) return;
  SystemParametersInfoW(SPI_SETFONTSMOOTHINGCONTRAST, static_cast<UINT>(m_nSavedFontSmoothing), nullptr, 0);
  m_nSavedFontSmoothing = 0;
}

// Whose window has the foreground: 0 another program's, 1 the client's,
// 2 a sub-window of the client's.
int CSablirox::ForegroundOwner(HWND foreground) const {
  if (Is_shutting_down()) return 1;
  const HWND keyboard = m_pOnScreenKeyboard ? m_pOnScreenKeyboard->Window() : nullptr;
  const HWND browser = Active_browser_window();
  int depth = 0;
  for (HWND window = foreground; window; window = GetParent(window), ++depth) {
    if (window == m_hMainWnd || window == m_hTerminalWnd || (keyboard && window == keyboard))
      return depth > 0 ? 2 : 1;
    if (browser && window == browser) return 1;
  }
  return 0;
}

void CSablirox::EnterForeground(BOOL subWindow) {
  m_bForeground = TRUE;
  AppBecomesForeground(*this);
  if (subWindow) {
    m_bSubWindowFocus = TRUE;
    AppSubWindowGetsFocus(*this);
  }
}

void CSablirox::LeaveForeground() {
  if (m_bSubWindowFocus) {
    m_bSubWindowFocus = FALSE;
    AppSubWindowLosesFocus(*this);
  }
  m_bForeground = FALSE;
  AppNoLongerForeground(*this);
}

void CSablirox::SetForegroundState(int force) {
  if (!force && !m_bStarted) return;
  m_bStarted = TRUE;
  const HWND foreground = GetForegroundWindow();
  int owner = ForegroundOwner(foreground);
  if (owner == 0 && foreground) {
    WCHAR className[32] = {};
    if (m_bForeground && Is_aku5_platform() && (m_bHidTaskbar || m_bLockedTaskbar) && !m_bLeaveTaskbarAlone &&
        GetClassNameW(foreground, className, 32) > 0 && _wcsicmp(className, kStartMenuClass) == 0) {
      ShowWindow(foreground, SW_HIDE);
      return;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    if (process == GetCurrentProcessId())
      owner = 2;
    else if (g_pScannerExtension && g_pScannerExtension->DisplayingWindow(&process, GetCurrentProcessId()))
      owner = 2;
  }

  if (owner != 0 && !m_bForeground) {
    EnterForeground(owner == 2);
  } else if (owner == 0 && m_bForeground) {
    LeaveForeground();
  } else if (owner != 0 && (owner == 2) != (m_bSubWindowFocus != FALSE)) {
    m_bSubWindowFocus = owner == 2;
    if (m_bSubWindowFocus) AppSubWindowGetsFocus(*this);
    else AppSubWindowLosesFocus(*this);
  }

  HWND powerKey = FindWindowW(u"Dialog", u"PowerKey Action");
  if (powerKey && powerKey != GetForegroundWindow()) SetForegroundWindow(powerKey);

  if (!m_bForeground && g_pDeviceExtension && (m_bHidTaskbar || m_bLockedTaskbar) && !m_bLeaveTaskbarAlone &&
      !Is_shutting_down()) {
    if (g_pDeviceExtension->RegisterWithTaskbarService(m_hMainWnd)) {
      const HWND now = GetForegroundWindow();
      if (now != g_hLastTaskbarForeground) {
        g_hLastTaskbarForeground = now;
        g_pDeviceExtension->RegisterWithTaskbarService(now);
      }
      Show_taskbar(1);
    } else if (g_pDeviceExtension->IsTaskbarHidden()) {
      Show_taskbar(1);
    }
  }

  if (m_bForeground) CheckIdleSuspend();
  CheckBackgroundSwitch();
}

// The device suspends after the configured time without user activity,
// unless a scanner extension keeps it awake.
void CSablirox::CheckIdleSuspend() {
  const int minutes = m_bOnBattery ? g_pSettings->PowerTimeoutBattery : g_pSettings->PowerTimeoutExternal;
  if (minutes < 1 || minutes > 254) return;
  int64_t now = 0;
  Get_unix_time(&now);
  const int64_t limit = static_cast<int64_t>(minutes) * 60;
  if (now - g_ActivityStamps.lastActivity < limit) return;
  if (Power_resumed()) {
    WebConnectionPowerOn(g_nActiveSession);
    Note_activity(3);
  }
  Get_unix_time(&now);
  if (now - g_ActivityStamps.lastActivity < limit || g_pScannerExtension) return;
  LeaveForeground();
  Suspend_device(0, 0, 0);
  Note_activity(3);
}

// The configured key combination toggles between foreground and background.
// Shift, Ctrl and Alt latch when seen down, so they may be pressed one
// after another; a latch that another key has used (value 2) no longer
// counts, or a later lone Tab would switch.
void CSablirox::CheckBackgroundSwitch() {
  const BYTE mask = Background_switch_keys();
  if (!mask) return;
  BackgroundSwitchState& state = g_BackgroundSwitch;
  struct Modifier {
    BYTE bit;
    int key;
    BYTE* latch;
  } modifiers[] = {{0x01, VK_SHIFT, &state.shiftLatch}, {0x02, VK_CONTROL, &state.ctrlLatch},
                   {0x04, VK_MENU, &state.altLatch}};
  const bool otherKey = Other_key_pressed(mask);
  bool pressed = true;
  for (const Modifier& modifier : modifiers) {
    if (!(mask & modifier.bit)) continue;
    const bool down = Key_down(modifier.key);
    if (down && !*modifier.latch) *modifier.latch = 1;
    if (otherKey && *modifier.latch) *modifier.latch = 2;
    if (!down && *modifier.latch != 1) pressed = false;
  }
  const struct {
    BYTE bit;
    int key;
  } others[] = {{0x10, VK_TAB}, {0x20, VK_ESCAPE}, {0x40, VK_RETURN}};
  for (const auto& other : others)
    if ((mask & other.bit) && !Key_down(other.key)) pressed = false;

  if (!pressed) {
    // With sticky keys a latched modifier waits for the rest of the
    // combination; otherwise the keys must be down together.
    for (const Modifier& modifier : modifiers)
      if (!Key_down(modifier.key) && (!g_bStickyKeys || *modifier.latch == 2)) *modifier.latch = 0;
    state.fired = 0;
    return;
  }
  if (state.fired) return;
  state.shiftLatch = state.ctrlLatch = state.altLatch = 0;
  state.fired = 1;
  if (m_bForeground) {
    Log_line(LOG_INFO, kForegroundLog, "Switching to background state.");
    SetWindowPos(m_hMainWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(m_hMainWnd, SW_HIDE);
  } else {
    Log_line(LOG_INFO, kForegroundLog, "Switching to foreground state.");
    ShowWindow(m_hMainWnd, SW_SHOW);
    SetWindowPos(m_hMainWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(m_hMainWnd);
  }
  if (g_bStickyKeys) {
    ClearModifierBits(kAltDown | kCtrlDown | kShiftDown);
    m_bModifierLock = TRUE;
    UpdateCursorType();
  }
}

void CSablirox::LoseForeground() {
  m_bStarted = FALSE;
  if (m_bForeground) LeaveForeground();
}

void CSablirox::UpdateSipButton() {
  if (!m_hMainWnd) return;
  const int mode = Sip_button_mode();
  bool show;
  if (mode == 1) show = false;
  else if (MenuBarVisible()) show = true;
  else if (m_bKeyboardShown) show = false;
  else if (mode == 2) show = true;
  else show = Is_web_session(g_nActiveSession) && Input_panel_on();
  SHFullScreen(m_hMainWnd, show ? SHFS_SHOWSIPBUTTON : SHFS_HIDESIPBUTTON);
}

void CSablirox::ShowMenu(int how) {
  if (!m_hMenuBar) return;
  const bool visible = MenuBarVisible();
  if (visible && how != 1) {
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Hiding Menu");
    ShowWindow(m_hMenuBar, SW_HIDE);
  } else if (!visible && how != 0) {
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Showing Menu");
    ShowWindow(m_hMenuBar, SW_SHOW);
    DrawMenuBar(m_hMenuBar);
    if (how == 2) PostMessageW(m_hMainWnd, kMsgOptionsPopup, 0, 0);
  }
  LayoutWindows(0);
  if (m_pView) {
    InvalidateRect(m_hMainWnd, nullptr, FALSE);
    // The indicators move between the command bar and their other places.
    m_pView->StatusIcons().Update(nullptr, 1);
  }
}

void CSablirox::ApplyMenuVisibility() { ShowMenu(Menu_bar_hidden_by_configuration() ? 0 : 1); }

BOOL CSablirox::MenuBarVisible() const { return m_hMenuBar && IsWindowVisible(m_hMenuBar); }
