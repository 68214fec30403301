// Until the page META commands are built, a page has no commands: no event
// finds a META tag, no content is performed, no key is a page key, and
// text is taken as it is, without escapes.
#include "client/web/page_commands.h"

#include <cstring>

#include "client/shell/standin_notice.h"
#include "client/web/browser.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_WEB, "WEB page META commands"); }
}  // namespace

int Unescape_text(const char* text, int length, char* output, int) {
  Warn_once();
  if (!text || length <= 0) {
    if (output) output[0] = 0;
    return 0;
  }
  std::memcpy(output, text, static_cast<size_t>(length));
  output[length] = 0;
  return length;
}

int CBrowserPage::PerformActionIfMetaExists(const char*, int, int, int, int, const char*, const char*, const char*,
                                            const char*, const char*) {
  Warn_once();
  return 0;
}

int CBrowserPage::PerformActionContent(const char*, int) {
  Warn_once();
  return 0;
}

int CBrowserPage::ProcessActiveTag(const char*) { return 0; }

int CBrowserPage::HandlePageKey(DWORD) { return 0; }

void CBrowserPage::GetInitialFrameInfo(int) {
  Warn_once();
  ResetPageState();
}
