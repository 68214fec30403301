// Until the session menu and the on-screen keyboard toggle are built: the
// active session changes with its emulator and view, and the keyboard is
// shown or hidden when one exists.
#include "client/display/etn_emulator.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/screen_view.h"
#include "client/peripherals/scanner_control.h"
#include "client/shell/app.h"
#include "client/shell/idle.h"
#include "client/shell/session.h"
#include "client/shell/standin_notice.h"
#include "client/web/web_connections.h"

namespace {
bool g_warned = false;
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
  WebConnectionActivate(session);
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

void CSablirox::BuildSessionMenu() {}

void CSablirox::ToggleOnScreenKeyboard(int show) {
  if (!m_pOnScreenKeyboard) return;
  m_bKeyboardShown = m_pOnScreenKeyboard->Show(show) ? TRUE : FALSE;
  LayoutWindows(0);
}
