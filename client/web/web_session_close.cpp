// Closing WEB sessions' browsers.
#include "client/web/web_session_close.h"

#include <string>

#include "client/config/terminal_config.h"
#include "client/net/network_log.h"
#include "client/net/window_title.h"
#include "client/runtime/session.h"
#include "client/web/browser.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_items.h"
#include "client/web/web_services.h"

void Store_web_browser(int session, CBrowser* browser);

namespace {

std::u16string Trimmed(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return u"";
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// Ends a saved session cookie ("name=; path=/; Domain=h") in the platform's
// cookie jar by setting it again with an expiry in the past.
void Expire_session_cookie(const std::u16string& stored) {
  const size_t equals = stored.find(u'=');
  if (equals == std::u16string::npos) return;
  const std::u16string name = Trimmed(stored.substr(0, equals));
  std::u16string domain, path = u"/";
  size_t at = stored.find(u';', equals);
  while (at != std::u16string::npos) {
    const size_t end = stored.find(u';', at + 1);
    const std::u16string attribute = Trimmed(stored.substr(at + 1, end == std::u16string::npos ? end : end - at - 1));
    const size_t split = attribute.find(u'=');
    if (split != std::u16string::npos) {
      const std::u16string key = Trimmed(attribute.substr(0, split));
      const std::u16string value = Trimmed(attribute.substr(split + 1));
      if (_wcsicmp(key.c_str(), u"domain") == 0) domain = value;
      if (_wcsicmp(key.c_str(), u"path") == 0 && !value.empty()) path = value;
    }
    at = end;
  }
  if (name.empty() || domain.empty()) return;
  const std::u16string host = domain[0] == u'.' ? domain.substr(1) : domain;
  const std::u16string url = u"http://" + host + path;
  // The stored form cannot tell whether the cookie named its domain or was
  // kept for its host alone: both are ended. The client may end a server's
  // HttpOnly cookie, which a page's script may not.
  const std::u16string expired = u"; expires=Fri, 01 Jan 1999 00:00:00 GMT; max-age=0; path=" + path;
  InternetSetCookieExW(url.c_str(), name.c_str(), expired.c_str(), INTERNET_COOKIE_HTTPONLY, 0);
  InternetSetCookieExW(url.c_str(), name.c_str(), (expired + u"; domain=" + domain).c_str(),
                       INTERNET_COOKIE_HTTPONLY, 0);
}

}  // namespace

int CloseWebConnection(int session, int closingAll) {
  CBrowser* browser = Web_browser(session);
  if (!browser) return 0;
  if (closingAll) browser->OnConnectionClosing(0);
  browser->EndBusy(1);
  // The queued scans and actions are what must drain. A shown progress bar,
  // this one's or another session's, would keep a whole idle pass busy for
  // its five seconds: one pass, then only this browser and the queue.
  browser->HideProgress();
  if (WebConnectionIdle())
    while (browser->Idle() || Web_services().deferred_actions().PerformNext()) Sleep(0);
  InternetSetOptionW(nullptr, INTERNET_OPTION_END_BROWSER_SESSION, nullptr, 0);
  bool othersHaveBrowser = false;
  for (int other = 0; other < 4; ++other) {
    if (other != session && Web_browser(other)) othersHaveBrowser = true;
  }
  if (!g_bShuttingDown && g_pSettings->WebOption34 && !othersHaveBrowser) {
    std::u16string cookie;
    for (int index = 0; GetSessionCookie(index, &cookie); ++index) Expire_session_cookie(cookie.c_str());
    ClearSessionCookies();
  }
  Store_web_browser(session, nullptr);
  delete browser;
  WebConnectionCloseMessage();
  if (Network_logging_enabled()) {
    char line[64];
    qx_snprintf(line, sizeof line, "Session %d - Closed Web Connection\r\n", session + 1);
    Network_log_write(line, 1);
  }
  Update_window_title(session);
  return 1;
}
