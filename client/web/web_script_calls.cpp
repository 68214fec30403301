// Until the browser offers these calls, a WEB session answers as one
// without a page.
#include "client/web/web_script_calls.h"

#include "client/shell/standin_notice.h"

namespace {
// Shared by all the calls below, so the first one made gives the notice and the others stay
// silent, whichever function they use.
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The browser calls of scripts"); }
}  // namespace

int WebConnectionNavigatePostData(int session, const char* url, const char* frame, const BYTE* data, int length) {
  Warn_once();
  return 0;
}
int WebConnectionRunPageScript(int session, const WCHAR* code) {
  Warn_once();
  return 0;
}
int WebConnectionSearchSource(int session, const char* text, int ignoreCase, int searchFrames) {
  Warn_once();
  return 0;
}
int WebConnectionGetSource(int session, const char* search, char* buffer, int limit, int ignoreCase,
                           int searchFrames) {
  Warn_once();
  // Besides the length 0 the caller gets an empty string, so reading the buffer is well defined. A
  // null buffer or a limit of 0 is left alone.
  if (buffer && limit > 0) buffer[0] = 0;
  return 0;
}
int WebConnectionGetCurrentElement(int session, char* buffer, int size) {
  Warn_once();
  if (buffer && size > 0) buffer[0] = 0;
  return 0;
}
