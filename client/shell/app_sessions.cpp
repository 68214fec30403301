// The active session, the options menu built for it, and the on-screen
// keyboard toggle.
#include <cstdio>

#include "client/display/etn_emulator.h"
#include "client/display/full_screen_modes.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/screen_view.h"
#include "shared/sip/sip.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/net/window_title.h"
#include "client/peripherals/scanner_control.h"
#include "client/peripherals/speech_engines.h"
#include "client/reformat/reformat_runtime.h"
#include "client/script/script_menu.h"
#include "client/script/script_runtime.h"
#include "client/shell/app.h"
#include "client/runtime/global_folders.h"
#include "client/shell/idle.h"
#include "shared/log/logging.h"
#include "client/runtime/modifier_keys.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "client/web/web_connections.h"

// Moves the display from one session to another and rebuilds the options menu to fit the active
// one. SetActiveEmulator switches the emulators and globals, and ActivateSession also shows the
// terminal window. BuildSessionMenu edits one kept menu in place and relies on positions: the
// connect entry at 0, then pop-ups, a separator and the session entries. Pop-ups must therefore
// come off before the session entries are cleared and go back after they are rebuilt.
// g_nSessionMenuItems remembers how many entries the next build has to delete.
int g_nSessionMenuItems = 0;

namespace {

constexpr int kPopupTextSize = 64;
constexpr int kMenuTextSize = 160;
// Session index n has command 41000 + n, so the entry shown as Session 2 is 41001; building and
// clearing both count on this.
constexpr WORD kSessionEntryBase = 41000;
constexpr WORD kCmdLocalTool = 40159;
constexpr int kTerminalTypeWeb = 26;
constexpr LONG kSmallWorkArea = 200;

// A session still connecting counts as connected, so the menu offers Disconnect while the attempt
// runs.
bool Session_connected_for_menu(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  return telnet && (telnet->connect_state == kTelnetConnecting || telnet->connect_state == kTelnetConnected);
}

void Enable_command(HMENU menu, WORD command, bool enabled) {
  EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

bool Has_command(HMENU menu, WORD command) { return GetMenuState(menu, command, MF_BYCOMMAND) != 0xFFFFFFFFu; }

// The Scripting pop-up's entries for the session.
void Set_script_menu_entries(HMENU popup, int session) {
  const bool monitor = Monitor_control_mode() != 0;
  const bool capturing = Script_capture_active(session) != 0;
  const bool web = Session_emulation_type(session) == EMULATION_WEB;
  Enable_command(popup, kCmdMenuScript, Count_menu_scripts(session) != 0 && !capturing);
  Enable_command(popup, kCmdRunningScripts, true);
  // A capture cannot start while scripts run in the session, while another capture is on, for a
  // WEB session or under monitor control. The commands after it need a capture that is running.
  Enable_command(popup, kCmdStartCapture,
                 !monitor && !Session_has_running_scripts(session) && !capturing && !web);
  for (WORD command : {kCmdStopCapture, kCmdCaptureVerification, kCmdCaptureCursor, kCmdCaptureFields})
    Enable_command(popup, command, capturing && !monitor);
}

// A program beside the client ("%hs\<name>" of the install folder).
bool Program_exists(const char* name) {
  char folder[MAX_PATH] = {};
  if (g_pszInstallDir) WideCharToMultiByte(CP_ACP, 0, g_pszInstallDir, -1, folder, MAX_PATH, nullptr, nullptr);
  char path[MAX_PATH];
  const int length = std::snprintf(path, sizeof path, "%s\\%s", folder, name);
  // snprintf returns the length it needed, so a path that was cut to fit is refused instead of
  // being looked up under a shortened name.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return false;
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  const DWORD attributes = GetFileAttributesW(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Inserts at position 1 the first pop-up of a menu of the resource module
// (loaded once and kept) under the text of its first item.
HMENU Insert_resource_popup(HMENU options, HMENU* kept, WORD id, const WCHAR* defaultText) {
  // A failed load leaves the kept handle null, so the next build tries again.
  if (!*kept) *kept = LoadMenuW(Get_resource_module(), MAKEINTRESOURCEW(id));
  HMENU popup = *kept ? GetSubMenu(*kept, 0) : nullptr;
  if (!popup) return nullptr;
  WCHAR text[kPopupTextSize];
  std::char_traits<char16_t>::copy(text, defaultText, std::char_traits<char16_t>::length(defaultText) + 1);
  GetMenuStringW(*kept, 0, text, kPopupTextSize, MF_BYPOSITION);
  InsertMenuW(options, 1, MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text);
  return popup;
}

// Entries deleted for what the device lacks can leave two separators
// together; one of them goes.
void Drop_doubled_separators(HMENU menu) {
  auto separator = [menu](int position) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    return GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info) && (info.fType & MF_SEPARATOR);
  };
  // Walking up from the bottom keeps the positions still to be visited valid after a deletion.
  // Separators at 3, 4 and 5 lose 5, then 4, and leave 3.
  for (int position = GetMenuItemCount(menu) - 1; position > 0; --position)
    if (separator(position) && separator(position - 1)) DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
}

}  // namespace

int Session_uses_ssl(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet || telnet->host_profile_index < 0 || telnet->terminal_type_index == kTerminalTypeWeb) return 0;
  if (!Session_connected_for_menu(session)) return 0;
  const FerrogateServerEntry* entry = Current_entry(telnet);
  return entry && entry->Ferrogate_nSslSupport ? 1 : 0;
}

// Asking also writes: for a connected WEB session bSshEnable is cleared, so later readers of the
// flag see it off too.
int Session_uses_ssh(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet || telnet->host_profile_index < 0 || !Session_connected_for_menu(session)) return 0;
  if (telnet->terminal_type_index == kTerminalTypeWeb) {
    telnet->bSshEnable = 0;
    return 0;
  }
  return telnet->bSshEnable ? 1 : 0;
}

const char* Session_security_suffix(int session) {
  if (Session_uses_ssh(session)) return " (SSH)";
  if (Session_uses_ssl(session)) return " (SSL/TLS)";
  return "";
}

// The separator is deleted by position, not by command, so RemoveSessionPopups must have run
// first. With a pop-up still at position 1, the pop-up would be destroyed and the separator would
// stay.
void Clear_session_menu_items(HMENU menu) {
  for (int i = 0; i < g_nSessionMenuItems; ++i) DeleteMenu(menu, kSessionEntryBase + i, MF_BYCOMMAND);
  if (g_nSessionMenuItems) DeleteMenu(menu, 1, MF_BYPOSITION);
  g_nSessionMenuItems = 0;
}

void Build_session_menu_items(HMENU menu) {
  const bool monitor = Monitor_control_mode() != 0;
  // Each entry goes in at position 1 and pushes earlier ones down, so counting from the highest
  // session leaves Session 1 on top. The separator, added last, ends up above them.
  for (int session = g_nHighestSession; session >= 0; --session) {
    const TelnetSession* telnet = Get_telnet_session(session);
    const char* host = telnet && telnet->connect_state != 0 ? telnet->display_name : "Unconnected";
    char narrow[kMenuTextSize];
    std::snprintf(narrow, sizeof narrow, "Session %d%s: %s", session + 1, Session_security_suffix(session), host);
    WCHAR text[kMenuTextSize];
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, text, kMenuTextSize);
    InsertMenuW(menu, 1, MF_BYPOSITION | MF_STRING | (monitor ? MF_GRAYED : MF_ENABLED),
                kSessionEntryBase + session, text);
  }
  g_nSessionMenuItems = g_nHighestSession + 1;
  InsertMenuW(menu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

// An index outside the range leaves the active session as it was. The old emulator goes inactive
// before the new one goes active, and is not switched off when both are the same.
void CSablirox::SetActiveEmulator(int session) {
  if (session < 0 || session > g_nHighestSession || session >= g_nSessionCount) return;
  Exit_diagnostics();
  if (m_pView) m_pView->ClearScreen();
  CETNEmulator* next = Emulator(session);
  if (g_pActiveEmulator && g_pActiveEmulator != next) g_pActiveEmulator->SetActive(0);
  if (next) next->SetActive(1);
  if (m_hTerminalWnd && m_hMainWnd) {
    RECT client{};
    GetClientRect(m_hMainWnd, &client);
    if (!SetWindowPos(m_hTerminalWnd, nullptr, 0, 0, client.right, client.bottom,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED) &&
        Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "CSablirox::SetActiveEmulator Failed to SetWindowPos rc=%ld",
               static_cast<long>(GetLastError()));
  }
  // The globals move before the refresh and layout calls, so code reached from those reads the new
  // session. g_pActiveEmulator becomes null if the session has no emulator.
  g_nActiveSession = session;
  g_bNewScreen = 1;
  g_bDisplayUpdateRequested = 1;
  g_pActiveEmulator = next;
  Refresh_session_display(session);
  WebConnectionActivate(session);
  if (!ResizeScreen(session, 0)) LayoutWindows(0);
  if (m_hMenuBar) DrawMenuBar(m_hMenuBar);
  ResizeScreen(session, 0);
  UpdateOptionsCheckMark();
  Update_window_title(session);
  Monitor_notify_active_session();
  // The held bits go, so a modifier released around the switch is not left down in the new
  // session. Sticky bits stay.
  ClearModifierBits(kAltHeldBit | kCtrlHeldBit | kShiftHeldBit);
  Turn_scanner_on(0);
}

void CSablirox::ActivateSession(int session) {
  // The switch comes before the window is shown, so a hidden terminal does not appear with the
  // previous session.
  SetActiveEmulator(session);
  m_bSplashShown = FALSE;
  if (m_hTerminalWnd) {
    SetWindowPos(m_hTerminalWnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    // UpdateWindow paints at once, so the icons are drawn after the terminal's pending paint and
    // not before it.
    UpdateWindow(m_hTerminalWnd);
    // The status icons, not drawn while the terminal was hidden, show now.
    if (m_pView) m_pView->StatusIcons().RedrawOnScreen();
  }
  if (m_bKeyboardShown) ToggleOnScreenKeyboard(1);
}

// Runs repeatedly on one menu, so each insertion is matched by a removal or a test for presence.
// Entries deleted for a missing program or a small work area are not put back here; at the next
// build DeleteMenu finds nothing and fails without effect.
void CSablirox::BuildSessionMenu() {
  HMENU menu = m_hOptionsMenu;
  if (!menu) return;
  const int session = g_nActiveSession;
  const bool monitor = Monitor_control_mode() != 0;
  const bool connected = Session_connected_for_menu(session);

  // The connect or disconnect entry.
  const TelnetSession* telnet = Get_telnet_session(session);
  const char* verb = connected ? "Disconnect" : "Connect";
  char narrow[kMenuTextSize];
  // With a single connected session the text carries the host, as in "Disconnect Session &1 (SSH):
  // host", where the ampersand makes the digit the shortcut. With more sessions, index 1 gives
  // "Connect Session 2" and the host names are left to the session entries.
  if (g_nHighestSession < 1) {
    if (connected)
      std::snprintf(narrow, sizeof narrow, "%s Session &%d%s: %s", verb, session + 1,
                    Session_security_suffix(session), telnet ? telnet->display_name : "");
    else
      std::snprintf(narrow, sizeof narrow, "%s Session &%d", verb, session + 1);
  } else {
    std::snprintf(narrow, sizeof narrow, "%s Session %d%s", verb, session + 1, Session_security_suffix(session));
  }
  WCHAR text[kMenuTextSize];
  MultiByteToWideChar(CP_ACP, 0, narrow, -1, text, kMenuTextSize);
  DeleteMenu(menu, 0, MF_BYPOSITION);
  // Started with "/nohost", nothing connects: the entry is not offered.
  const bool offered = !monitor && (connected || !Telnet_non_host_mode());
  InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING | (offered ? MF_ENABLED : MF_GRAYED),
              connected ? kCmdDisconnect : kCmdConnect, text);

  // The keyboards.
  if (!m_pOnScreenKeyboard || monitor) {
    Enable_command(menu, kCmdEmulationKeyboard, false);
    Enable_command(menu, kCmdNumericKeyboard, false);
    ToggleOnScreenKeyboard(0);
  } else {
    Enable_command(menu, kCmdEmulationKeyboard, true);
    Enable_command(menu, kCmdNumericKeyboard, Program_exists("EmNum.KBB"));
  }
  Enable_command(menu, kCmdCurrentConfig, connected);
  // A WEB session's host has no pages of host settings (its settings are
  // under Current Config): the entry would open nothing.
  Enable_command(menu, kCmdHostSettings, connected && Session_emulation_type(session) != EMULATION_WEB);

  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (work.bottom - work.top < kSmallWorkArea)
    for (WORD command : {kCmdHostProfiles, kCmdSettings, kCmdEmulation, kCmdScripting})
      DeleteMenu(menu, command, MF_BYCOMMAND);

  RemoveSessionPopups();
  if (!Program_exists("KRUpdate.exe")) DeleteMenu(menu, kCmdUpdate, MF_BYCOMMAND);
  if (!Stt_engine_has_microphone_calibration()) DeleteMenu(menu, kCmdMicrophone, MF_BYCOMMAND);
  if (!Tts_engine_has_speaker_calibration()) DeleteMenu(menu, kCmdSpeaker, MF_BYCOMMAND);
  if (!Program_exists("LOCAL\\qlocal.exe")) DeleteMenu(menu, kCmdLocalTool, MF_BYCOMMAND);
  Drop_doubled_separators(menu);

  Clear_session_menu_items(menu);
  Build_session_menu_items(menu);

  if (connected) {
    if (HMENU popup = Insert_resource_popup(menu, &m_hScriptMenu, IDR_SCRIPT_MENU, u"&Scripting"))
      Set_script_menu_entries(popup, session);
  }
  // The menu outlives the state it shows, so the entry is inserted or deleted only when its
  // presence disagrees with verify. Without that test each build would add another.
  const bool verify = connected && Reformatted_screen_active();
  if (verify && !Has_command(menu, kCmdScreenVerify))
    InsertMenuW(menu, kCmdCurrentConfig, MF_BYCOMMAND | MF_STRING, kCmdScreenVerify, u"&Screen Verify Criteria");
  else if (!verify && Has_command(menu, kCmdScreenVerify))
    DeleteMenu(menu, kCmdScreenVerify, MF_BYCOMMAND);

  // Inserted after Scripting but at the same position, so Web stands above it when both are
  // present.
  if (Session_emulation_type(session) == EMULATION_WEB)
    if (HMENU popup = Insert_resource_popup(menu, &m_hWebMenu, IDR_WEB_MENU, u"&Web"))
      WebConnectionUpdateMenu(session, popup);
}

// A script loaded, started or ended and a capture begun or ended since the
// menu was last built change what the pop-up may offer. The Web pop-up
// offers what the page shown allows when it opens: the menu is built
// again only at an idle pass, and a page answered just before the menu
// key would still have Back off.
void CSablirox::OnInitMenuPopup(HMENU popup) {
  if (popup && m_hScriptMenu && popup == GetSubMenu(m_hScriptMenu, 0))
    Set_script_menu_entries(popup, g_nActiveSession);
  // The loaded Web menu is kept when another session becomes active, so the handle alone does not
  // prove that the active session is a WEB one.
  if (popup && m_hWebMenu && popup == GetSubMenu(m_hWebMenu, 0) &&
      Session_emulation_type(g_nActiveSession) == EMULATION_WEB)
    WebConnectionUpdateMenu(g_nActiveSession, popup);
}

// The pop-ups stay with the menus they were loaded from, which are kept.
void CSablirox::RemoveSessionPopups() {
  if (!m_hOptionsMenu) return;
  // BuildSessionMenu inserts at most two pop-ups. When the first goes, the second slides to
  // position 1; GetSubMenu gives null for a separator or plain entry, which ends the loop early.
  // RemoveMenu only detaches, where DeleteMenu would destroy a pop-up that is to be inserted
  // again.
  for (int popups = 0; popups < 2 && GetSubMenu(m_hOptionsMenu, 1); ++popups)
    RemoveMenu(m_hOptionsMenu, 1, MF_BYPOSITION);
}

void CSablirox::ToggleOnScreenKeyboard(int how) {
  if (!m_pOnScreenKeyboard) return;
  // What Show returns, not what was asked for, decides m_bKeyboardShown, and the layout below is
  // redone in either case.
  m_bKeyboardShown = m_pOnScreenKeyboard->Show(how) ? TRUE : FALSE;
  LayoutWindows(0);
  if (m_hOptionsMenu) {
    CheckMenuItem(m_hOptionsMenu, kCmdEmulationKeyboard, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(m_hOptionsMenu, kCmdNumericKeyboard, MF_BYCOMMAND | MF_UNCHECKED);
  }
  if (!m_bKeyboardShown) return;
  ShowSIP(0);
  // The keyboard is raised to the top without being activated, so the focus stays with the window
  // that has it.
  if (HWND keyboard = m_pOnScreenKeyboard->Window())
    SetWindowPos(keyboard, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (m_hOptionsMenu)
    CheckMenuItem(m_hOptionsMenu, m_nKeyboardKind == 1 ? kCmdNumericKeyboard : kCmdEmulationKeyboard,
                  MF_BYCOMMAND | MF_CHECKED);
}
