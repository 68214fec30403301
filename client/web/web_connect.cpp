// Opening a WEB session's browser: the configured kind first, the other
// when it cannot be made.
#include "client/runtime/startup_state.h"
#include "client/web/web_connect.h"

#include "client/config/terminal_config.h"
#include "client/net/network_log.h"
#include "client/net/telnet_session.h"
#include "shared/log/logging.h"
#include "client/runtime/standin_notice.h"
#include "client/web/browser.h"
#include "client/web/browser_ie.h"
#include "client/web/web_connections.h"
#include "client/config/host_profile_list.h"
#include "client/web/insert_items.h"
#include "client/web/web_session_close.h"

void Store_web_browser(int session, CBrowser* browser);

namespace {

BrowserBuilder g_builder = Build_browser_of_kind;

// A browser of the kind that initialised, or null; an uninitialised one is
// destroyed before the other kind is tried.
CBrowser* Build_browser(int session) {
  const int preferred = g_pSettings->WebKeySetting ? 0 : 1;
  for (int kind : {preferred, 1 - preferred}) {
    CBrowser* browser = g_builder(kind, session, g_pSettings->WebOption17, Get_terminal_window());
    if (browser && browser->IsInitialized()) return browser;
    delete browser;
  }
  return nullptr;
}

}  // namespace

void Set_browser_builder(BrowserBuilder builder) { g_builder = builder ? builder : Build_browser_of_kind; }

int CreateWebConnection(int session, TelnetSession* telnet) {
  if (session < 0 || session > 3) return 0;
  bool othersHaveBrowser = false;
  for (int other = 0; other < 4; ++other) {
    if (other != session && Web_browser(other)) othersHaveBrowser = true;
  }
  if (Web_browser(session)) CloseWebConnection(session, 1);
  if (!othersHaveBrowser) {
    if (g_pSettings->WebOption31) ClearUrlCache();
    if (g_pSettings->WebOption34) DeleteCookies();
  }
  Adjust_system_browser_settings();
  CBrowser* browser = Build_browser(session);
  if (!browser) return 0;
  Fill_browser_settings(&browser->m_sSettings, telnet);
  if (browser->m_sSettings.m_pFirstInsertItem) {
    LOG_ASSERT_FAILED(LOGMOD_WEB, "pBrowser->m_sSettings.m_pFirstInsertItem == NULL");
  }
  // The desktop editor files the items under the profile's name (its alias,
  // else its address).
  const std::string profileName =
      qx::NarrowUtf8(Host_profile_display_name(telnet ? telnet->host_profile_index : -1));
  LoadWebInsertItems(&browser->m_sSettings.m_pFirstInsertItem, profileName.c_str());
  browser->OnConnectionCreated();
  if (Network_logging_enabled()) {
    char line[64];
    qx_snprintf(line, sizeof line, "Session %d - Opened Web Connection\r\n", session + 1);
    Network_log_write(line, 1);
  }
  Store_web_browser(session, browser);
  return 1;
}
