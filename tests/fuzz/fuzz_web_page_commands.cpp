// Fuzz target of a page's META commands: the bytes are a page's source,
// parsed as a new source and again as a refresh, then every tag of it is
// offered as the focused element's tag, keys go to its key commands and
// its events are raised with arguments cut from the page.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/web/tag_scan.h"
#include "tests/fuzz/web_page_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  qx::test::TestBrowser* browser = qx::fuzz::Web_page_session();
  CBrowserPage* page = browser->Page();
  const std::string source(reinterpret_cast<const char*>(data), size);
  page->SetUrl(u"http://h/a/b.htm");
  page->SetSource(source.c_str(), static_cast<int>(source.size()));
  page->GetInitialFrameInfo(1);
  const char* text = page->GetSource();
  int steps = 0;
  for (const char* tag = text ? NextTag(text) : nullptr; tag && steps < 2000; tag = NextTag(tag), ++steps) {
    const char* end = SkipTag(tag);
    const std::string copy(tag, end ? static_cast<size_t>(end - tag) : std::strlen(tag));
    page->ProcessActiveTag(copy.c_str());
  }
  for (DWORD key : {13u, 9u, 0x41u, 0x61u, 0x3B00u, 0x5400u, 0x1234u}) page->HandlePageKey(key);
  const std::string piece = source.substr(0, 40);
  for (const char* event : {"ScannerRawData", "SignalNavigate", "PowerOn", "Print_Callback"}) {
    browser->RaisePageEvent(event, 1, 0, 5, 1, piece.c_str(), "", piece.c_str(), nullptr, nullptr);
  }
  qx::fuzz::Forget_web_input(browser);
  return 0;
}
