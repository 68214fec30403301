// Until the runtime set-up and test mode are built, the set-up only shows
// the start-up version screen (which reads REFORMAT.BIN) and test mode never
// runs. The verify criteria of the recognised screen.
#include "client/shell/session_runtime.h"

#include <cstdlib>

#include "client/display/terminal_display.h"
#include "client/reformat/reformat_runtime.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int Init_session_runtime() {
  Warn_not_available_once(&g_warned, LOGMOD_SHELL, "The session runtime set-up");
  Show_version_screen();
  return 0;
}

void Free_session_runtime() { End_terminal_display(); }

int Test_mode_linked() { return 0; }

void Send_test_string(int session) { (void)session; }

HBITMAP Load_bmp_file(const WCHAR*) { return nullptr; }

WCHAR* Log_screen_name_and_comment() {
  const CReformatScreen* screen = Current_reformat_screen();
  const VerificationList* items = screen ? screen->m_pVerification : nullptr;
  if (!items || items->Empty()) return nullptr;
  const size_t size = static_cast<size_t>(items->Count()) * 128 + 2000;
  auto* text = static_cast<WCHAR*>(calloc(size, sizeof(WCHAR)));
  if (!text) return nullptr;
  size_t length = 0;
  auto append = [&](const WCHAR* format, const WCHAR* value) {
    StringCchPrintfW(text + length, size - length, format, value);
    while (length < size - 1 && text[length]) ++length;
  };
  if (screen->m_szName[0]) append(u"Screen Name:  %s\r\n", screen->m_szName);
  if (screen->m_szComment[0]) append(u"Screen Comment:  %s\r\n", screen->m_szComment);
  if (screen->m_szName[0] || screen->m_szComment[0]) append(u"%s", u"\r\n");
  for (const CVerifyScreenTestBase* item = items->m_pHead; item && length < size - 1; item = item->m_pNext) {
    item->Describe(text + length, static_cast<int>(size - length));
    while (length < size - 1 && text[length]) ++length;
    if (length + 2 < size - 1) append(u"%s", u"\r\n");
  }
  return text;
}
