// Until the foreground state machine, the taskbar handling and the menu-bar
// visibility rule are built: the client counts as in the foreground once it
// started, and the menu bar shows when asked.
#include "client/shell/app.h"
#include "client/shell/standin_notice.h"

BYTE g_bScannerPaused = 0;

namespace {
bool g_warned = false;
}  // namespace

void CSablirox::SetForegroundState(int starting) {
  if (starting) {
    Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The foreground state");
    m_bStarted = TRUE;
    m_bForeground = TRUE;
  }
}

void CSablirox::LoseForeground() { m_bForeground = FALSE; }

void CSablirox::UpdateSipButton() {}

void CSablirox::ShowMenu(int show) {
  if (!m_hMenuBar) return;
  ShowWindow(m_hMenuBar, show ? SW_SHOW : SW_HIDE);
  LayoutWindows(0);
}

BOOL CSablirox::MenuBarVisible() const { return m_hMenuBar && IsWindowVisible(m_hMenuBar); }
