// Keys for a session's page: the page's own key commands first, then at
// the command-key stage the client's browser keys and the Client
// Information page.
#include "client/web/web_key_offer.h"

#include <cstdarg>
#include <string>

#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/session.h"
#include "client/web/browser.h"
#include "client/web/web_connections.h"

namespace {

// Set whenever a page's key handling took a key.
int g_bWebKeyHandled = 0;

// Codes that WebConnectionHandleKey offers to the page a second time, stripped of their
// command-key marks, and then reports as taken whatever the page answers.
constexpr DWORD kRetransmitKeys[] = {0x1500, 0x1600, 0x2100, 0x2600, 0x2C00, 0x2F00, 0x3100, 0x3200};

// Text from the device, a profile or the network is shown as text, never
// taken as markup.
std::string Html_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Narrow(const WCHAR* text, int maximum) {
  if (!text) return {};
  char buffer[256] = {};
  const int limit = maximum < 255 ? maximum : 255;
  int length = 0;
  while (length < limit && text[length]) ++length;
  // The count excludes a terminator, so the returned length alone sets the end of the string; a
  // failed conversion gives an empty string.
  const int made = length ? WideCharToMultiByte(CP_ACP, 0, text, length, buffer, 255, nullptr, nullptr) : 0;
  return std::string(buffer, made > 0 ? static_cast<size_t>(made) : 0);
}

// Output is cut at 255 characters, so callers use this for short pieces and append text of unknown
// length, such as a host name, outside it.
std::string Printf(const char* format, ...) {
  char buffer[256];
  va_list arguments;
  va_start(arguments, format);
  StringCchVPrintfA(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  return buffer;
}

// Kind 3 shows the host and port, kind 0 the Explorer default, and any other kind is shown as
// none. The host is the only part escaped, as the labels are fixed texts.
std::string Proxy_line(const char* label, int kind, const char* host, int port) {
  if (kind == 3) return Printf("<b>%s:</b> ", label) + Html_escaped(host ? host : "") + Printf(":%d\r\n<br>\r\n", port);
  if (kind == 0) return Printf("<b>%s:</b> Explorer Default\r\n<br>\r\n", label);
  return Printf("<b>%s:</b> None\r\n<br>\r\n", label);
}

}  // namespace

// Builds the page afresh on each call from the current state, and leaves out lines whose data is
// missing. The MAC and IP lines come from session 0 whatever session is asked for, while the host
// and proxy lines belong to the given session.
std::string Client_information_page(int session) {
  std::string html = "<html>\r\n<head><title>Client Information</title></head>\r\n<body>\r\n<p><b>";
  html += "Quorvane Sablirox";
  if (g_pDeviceExtension) {
    if (const WCHAR* type = g_pDeviceExtension->GetDeviceType(); type && type[0])
      html += " " + Html_escaped(Narrow(type, 50));
  }
  html += "\r\n<br>\r\n";
  html += "Version " + Html_escaped(g_pszVersion ? Narrow(g_pszVersion, 100) : std::string(kSabliroxVersion));
  html += "\r\n<br>\r\n</b></p>\r\n<p>";
  TelnetSession* first = Get_telnet_session(0);
  if (first) {
    const BYTE* mac = first->mac_address;
    // The OR is zero only when all six bytes are zero, which is taken as no address known.
    if (mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5]) {
      html += Printf("<b>MAC:</b> %02X%02X%02X%02X%02X%02X\r\n<br>\r\n", mac[0], mac[1], mac[2], mac[3], mac[4],
                     mac[5]);
    }
    // Building the page also renews the address kept in session 0's record; a zero result is
    // stored too, but gives no line.
    first->ip_address = GetDeviceIpAddress();
    if (first->ip_address) {
      const auto* bytes = reinterpret_cast<const BYTE*>(&first->ip_address);
      html += Printf("<b>IP:</b> %d.%d.%d.%d\r\n<br>\r\n", bytes[0], bytes[1], bytes[2], bytes[3]);
    }
  }
  if (const char* essid = Get_adapter_essid(); essid && essid[0])
    html += "<b>ESSID:</b> " + Html_escaped(essid) + "\r\n<br>\r\n";
  html += "</p>\r\n<p>";
  // The number is shown only when there is more than one session, counted from 1.
  if (g_nSessionCount - 1 > 0) html += Printf("<b>Local Session:</b> %d\r\n<br>\r\n", session + 1);
  html += "<b>Type:</b> Web\r\n<br>\r\n";
  const TelnetSession* record = Get_telnet_session(session);
  html += "<b>Host:</b> " + Html_escaped(record ? record->display_name : "");
  html += "\r\n</p>\r\n<p>\r\n";
  if (CBrowser* browser = Web_browser(session)) {
    const BrowserSettings& settings = browser->m_sSettings;
    html += Proxy_line("HTTP Proxy", settings.m_nHttpProxyType, settings.m_pszHttpProxyHost,
                       settings.m_nHttpProxyPort);
    html += Proxy_line("HTTPS Proxy", settings.m_nHttpsProxyType, settings.m_pszHttpsProxyHost,
                       settings.m_nHttpsProxyPort);
  }
  html += "</p>\r\n<a href=\"ida:IDA_BACK\">Return to previous page</a>\r\n</body>\r\n</html>\r\n";
  return html;
}

// The page gets every key first, and a nonzero return means the key was used up. Only a call with
// a nonzero `first` goes on to the client's own keys; otherwise a key the page refused is returned
// as 0. A session without a browser takes no keys.
int WebConnectionHandleKey(int session, DWORD key, int first) {
  CBrowser* browser = Web_browser(session);
  if (!browser) return 0;
  if (browser->HandleKey(key, first ? 1 : 0)) {
    g_bWebKeyHandled = 1;
    return 1;
  }
  if (!first) return 0;
  // The command-key stage marks its keys above the 16-bit key code.
  const DWORD code = key & 0xFFFF;
  // Comparing the low 16 bits lets a marked key such as 0x11900 reach the 0x1900 case.
  switch (code) {
    case 0x1900:
      browser->ShowHtml(Client_information_page(session).c_str(), 1);
      return 1;
    case 0x3F00:
      // Only Pocket IE is refreshed by this key; for the other kind the key is left to the caller.
      if (browser->GetBrowserKind() != 1) return 0;
      browser->Refresh();
      return 1;
    case 0xB104: browser->Refresh(); return 1;
    // These three go through the session functions, which beep when the browser cannot move; the
    // key counts as taken even then.
    case 0xB101: WebConnectionGoBack(session); return 1;
    case 0xB102: WebConnectionGoForward(session); return 1;
    case 0xB103: WebConnectionGoHome(session); return 1;
    case 0xB105: browser->Stop(); return 1;
    default: break;
  }
  for (DWORD retransmitted : kRetransmitKeys) {
    if (code != retransmitted) continue;
    // The page saw this key above with its marks and refused it; now it gets the bare code with 0
    // as the second argument. Its answer sets the flag but does not change the return value.
    if (browser->HandleKey(code, 0)) g_bWebKeyHandled = 1;
    return 1;
  }
  return 0;
}

// Tells whether a page, of any session, took a key since the last clear. Keys the client handled
// itself, such as refresh or back, do not set it.
int Web_key_handled() { return g_bWebKeyHandled; }

// The flag is never reset by key handling, so it must be cleared before the keys whose outcome is
// to be tested.
void Clear_web_key_handled() { g_bWebKeyHandled = 0; }
