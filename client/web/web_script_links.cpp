// Script requests of pages, action links and the session monitor. While the
// web script mutex exists a request waits in the queue for the idle pass;
// without it (or asked to run now) the script starts at once. Every wait on
// the mutex gives up after 10000 ms, and the queue is touched only while the
// mutex is held.
#include "client/runtime/startup_state.h"
#include "client/web/web_script_links.h"

#include <cstring>
#include <iterator>
#include <new>

#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/web/web_connections.h"
#include "client/web/web_services.h"

namespace {

constexpr int kRequestSize = 3000;
constexpr int kArgumentsSize = kScriptLinkArgumentsMax + 1;

constexpr DWORD kMutexWaitMs = 10000;

struct ScriptLinkRequest {
  int session;
  QX_Macro* script;
  char arguments[kArgumentsSize];
  ScriptLinkRequest* next;
};

HANDLE g_hScriptMutex = nullptr;
ScriptLinkRequest* g_pFirstRequest = nullptr;
ScriptLinkRequest* g_pLastRequest = nullptr;

bool Lock_queue() { return g_hScriptMutex && WaitForSingleObject(g_hScriptMutex, kMutexWaitMs) == WAIT_OBJECT_0; }
void Unlock_queue() { ReleaseMutex(g_hScriptMutex); }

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

bool RunScriptLink(int session, const char* request, int runNow, char* scriptName) {
  char decoded[kRequestSize];
  Decode_request(request ? request : "", decoded);
  QX_Macro* script = Web_services().find_script_by_name(decoded);
  if (!script) {
    Show_script_error(session, u"The script \"%hs\" is not available.", decoded);
    return false;
  }
  if (!Web_services().script_can_run_from_link(script)) {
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
  if (!runNow && g_hScriptMutex) {
    auto* queued = new (std::nothrow) ScriptLinkRequest{session, script, {}, nullptr};
    if (!queued) {
      if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_WEB, "No memory for the script request");
      return false;
    }
    std::memcpy(queued->arguments, arguments, sizeof(arguments));
    if (Lock_queue()) {
      (g_pLastRequest ? g_pLastRequest->next : g_pFirstRequest) = queued;
      g_pLastRequest = queued;
      Unlock_queue();
      return true;
    }
    delete queued;  // the queue could not be had: the script starts now
  }
  Web_services().activate_script(script, arguments, session, 0);
  return true;
}

bool IsScriptLinkPending(const QX_Macro* script) {
  if (!Lock_queue()) return false;
  bool pending = false;
  for (const ScriptLinkRequest* at = g_pFirstRequest; at && !pending; at = at->next) {
    pending = !script || at->script == script;
  }
  Unlock_queue();
  return pending;
}

void Create_web_script_mutex() {
  if (!g_hScriptMutex) g_hScriptMutex = CreateMutexW(nullptr, FALSE, nullptr);
}

bool Start_next_script_request() {
  if (!Lock_queue()) return false;
  ScriptLinkRequest* request = g_pFirstRequest;
  if (request) {
    g_pFirstRequest = request->next;
    if (!g_pFirstRequest) g_pLastRequest = nullptr;
  }
  Unlock_queue();
  if (!request) return false;
  Web_services().activate_script(request->script, request->arguments, request->session, 0);
  delete request;
  return true;
}

void Close_web_script_queue() {
  if (!g_hScriptMutex) return;
  if (!Lock_queue()) {
    // Someone holds the queue: it is left to them rather than freed under
    // their hands.
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_WEB, "The script request queue stayed locked");
    return;
  }
  while (g_pFirstRequest) {
    ScriptLinkRequest* next = g_pFirstRequest->next;
    delete g_pFirstRequest;
    g_pFirstRequest = next;
  }
  g_pLastRequest = nullptr;
  HANDLE mutex = g_hScriptMutex;
  g_hScriptMutex = nullptr;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}
