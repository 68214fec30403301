// Without WEB sessions there is no web script mutex, so every request takes
// the path of a client without it: found, checked and started at once;
// nothing ever waits. No session has a page to navigate.
#include "client/web/web_script_links.h"

#include <cstring>
#include <iterator>

#include "client/script/script_activation.h"
#include "client/script/script_triggers.h"
#include "client/shell/message_box.h"
#include "client/shell/standin_notice.h"
#include "client/shell/startup.h"
#include "client/web/web_connections.h"

namespace {

constexpr int kRequestSize = 3000;
constexpr int kArgumentsSize = kScriptLinkArgumentsMax + 1;

bool g_warnedQueue = false;
bool g_warnedPages = false;

int Hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
  return 0;
}

// %XX escapes decoded; a digit that is missing or no hexadecimal digit
// counts as 0.
void Decode_request(const char* request, char* out) {
  int used = 0;
  for (const char* at = request; *at && used < kRequestSize - 1; ++at) {
    if (*at != '%') {
      out[used++] = *at;
      continue;
    }
    int value = 0;
    for (int digit = 0; digit < 2; ++digit) {
      value = value * 16;
      if (at[1]) value += Hex_value(*++at);
    }
    out[used++] = static_cast<char>(value);
  }
  out[used] = 0;
}

void Show_script_error(int session, const WCHAR* format, const char* name) {
  WCHAR text[kRequestSize + 64];
  StringCchPrintfW(text, std::size(text), format, name);
  HWND owner = WebConnectionGetDocumentWindow(session);
  Message_box(owner ? owner : Get_main_window(), text, u"Script Error", MB_OK | MB_ICONSTOP);
}

}  // namespace

bool RunScriptLink(int session, const char* request, int, char* scriptName) {
  Warn_not_available_once(&g_warnedQueue, LOGMOD_WEB, "The WEB script request queue");
  char decoded[kRequestSize];
  Decode_request(request ? request : "", decoded);
  QX_Macro* script = Find_script_by_name(decoded);
  if (!script) {
    Show_script_error(session, u"The script \"%hs\" is not available.", decoded);
    return false;
  }
  if (!Script_can_run_from_link(script)) {
    Show_script_error(session, u"Executing the script \"%hs\" is not allowed.", script->name);
    return false;
  }
  if (scriptName) Copy_script_name(scriptName, script->name);
  char arguments[kArgumentsSize] = {};
  if (const char* open = std::strchr(decoded, '(')) {
    const char* close = std::strrchr(open, ')');
    const size_t length = (close ? close : open + std::strlen(open)) - (open + 1);
    std::memcpy(arguments, open + 1, length < kArgumentsSize - 1 ? length : kArgumentsSize - 1);
  }
  Activate_script(script, arguments, session, 0);
  return true;
}

bool IsScriptLinkPending(const QX_Macro*) { return false; }

int WebConnectionNavigateWide(int, const WCHAR*) {
  Warn_not_available_once(&g_warnedPages, LOGMOD_WEB, "WEB pages for local actions");
  return 0;
}

int WebConnectionIdaLink(int, const WCHAR*) {
  Warn_not_available_once(&g_warnedPages, LOGMOD_WEB, "WEB pages for local actions");
  return 0;
}
