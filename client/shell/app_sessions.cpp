// Until the session menu and the on-screen keyboard toggle are built: the
// active session changes with its emulator and view, the options menu gets
// only its Scripting pop-up, and the keyboard is shown or hidden when one
// exists.
#include "client/display/etn_emulator.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/screen_view.h"
#include "client/net/monitor_server.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/scanner_control.h"
#include "client/script/script_menu.h"
#include "client/script/script_runtime.h"
#include "client/shell/app.h"
#include "client/shell/idle.h"
#include "client/shell/resource_ids.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"
#include "client/shell/startup.h"

namespace {
bool g_warned = false;

constexpr int kPopupTextSize = 64;

bool Session_connected_for_menu(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet && (telnet->connect_state == kTelnetConnecting || telnet->connect_state == kTelnetConnected);
}

void Enable_command(HMENU menu, WORD command, bool enabled) {
  EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// The Scripting pop-up's entries for the session.
void Set_script_menu_entries(HMENU popup, int session) {
  const bool monitor = Monitor_control_mode() != 0;
  const bool capturing = Script_capture_active(session) != 0;
  const SessionRecord* record = Get_session_record(session);
  const bool web = record && record->type == EMULATION_WEB;
  Enable_command(popup, kCmdMenuScript, Count_menu_scripts(session) != 0 && !capturing);
  Enable_command(popup, kCmdRunningScripts, true);
  Enable_command(popup, kCmdStartCapture,
                 !monitor && !Session_has_running_scripts(session) && !capturing && !web);
  for (WORD command : {kCmdStopCapture, kCmdCaptureVerification, kCmdCaptureCursor, kCmdCaptureFields})
    Enable_command(popup, command, capturing && !monitor);
}
}  // namespace

void CSablirox::SetActiveEmulator(int session) {
  if (session < 0 || session > g_nHighestSession || session >= g_nSessionCount) return;
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The session menu");
  CETNEmulator* next = Emulator(session);
  if (g_pActiveEmulator && g_pActiveEmulator != next) g_pActiveEmulator->SetActive(0);
  if (m_pView) m_pView->ClearScreen();
  if (next) next->SetActive(1);
  g_nActiveSession = session;
  g_pActiveEmulator = next;
  g_bNewScreen = 1;
  g_bDisplayUpdateRequested = 1;
  Refresh_session_display(session);
  UpdateOptionsCheckMark();
  Turn_scanner_on(0);
}

void CSablirox::ActivateSession(int session) {
  SetActiveEmulator(session);
  m_bSplashShown = FALSE;
  if (m_hTerminalWnd) {
    SetWindowPos(m_hTerminalWnd, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    UpdateWindow(m_hTerminalWnd);
  }
  if (m_bKeyboardShown) ToggleOnScreenKeyboard(1);
}

void CSablirox::BuildSessionMenu() {
  if (!m_hOptionsMenu) return;
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The session menu");
  RemoveSessionPopups();
  const int session = g_nActiveSession;
  if (!Session_connected_for_menu(session)) return;
  if (!m_hScriptMenu) m_hScriptMenu = LoadMenuW(Get_resource_module(), MAKEINTRESOURCEW(IDR_SCRIPT_MENU));
  HMENU popup = m_hScriptMenu ? GetSubMenu(m_hScriptMenu, 0) : nullptr;
  if (!popup) return;
  WCHAR text[kPopupTextSize] = u"&Scripting";
  GetMenuStringW(m_hScriptMenu, 0, text, kPopupTextSize, MF_BYPOSITION);
  Set_script_menu_entries(popup, session);
  InsertMenuW(m_hOptionsMenu, 1, MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text);
}

// The pop-ups stay with the menus they were loaded from, which are kept.
void CSablirox::RemoveSessionPopups() {
  if (!m_hOptionsMenu) return;
  for (int popups = 0; popups < 2 && GetSubMenu(m_hOptionsMenu, 1); ++popups)
    RemoveMenu(m_hOptionsMenu, 1, MF_BYPOSITION);
}

void CSablirox::ToggleOnScreenKeyboard(int show) {
  if (!m_pOnScreenKeyboard) return;
  m_bKeyboardShown = m_pOnScreenKeyboard->Show(show) ? TRUE : FALSE;
  LayoutWindows(0);
}
