// Until the browser commands' states are read from the browser, every
// browser command of a menu is greyed and nothing is checked, as for a
// session without a browser.
#include "client/shell/standin_notice.h"
#include "client/web/web_connections.h"

namespace {
bool g_warned = false;
constexpr UINT kFirstBrowserCommand = 40186;
constexpr UINT kLastBrowserCommand = 40196;
}  // namespace

void WebConnectionUpdateMenu(int session, HMENU menu) {
  Warn_not_available_once(&g_warned, LOGMOD_WEB, "The browser commands' states");
  if (!menu) return;
  for (UINT command = kFirstBrowserCommand; command <= kLastBrowserCommand; ++command) {
    EnableMenuItem(menu, command, MF_BYCOMMAND | MF_GRAYED);
    CheckMenuItem(menu, command, MF_BYCOMMAND | MF_UNCHECKED);
  }
}
