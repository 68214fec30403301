// Fuzz target of action contents with placeholders: the first byte gives
// the number of arguments and the bounds, the rest is split at NUL bytes
// into the content and up to five arguments. Script contents go to the
// page's scripts, others to navigations; each keeps every argument byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/web_page_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 14) return 0;
  qx::test::TestBrowser* browser = qx::fuzz::Web_page_session();
  std::vector<std::string> parts(1);
  for (size_t at = 1; at < size; ++at) {
    if (data[at] == 0 && parts.size() < 6) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[at]);
    }
  }
  const char* arguments[5] = {};
  const size_t given = data[0] % 6;
  for (size_t at = 0; at < 5 && at < given && at + 1 < parts.size(); ++at) arguments[at] = parts[at + 1].c_str();
  const int minimum = (data[0] >> 3) % 3;
  const int maximum = minimum + (data[0] >> 5);
  browser->Page()->SetUrl((data[0] & 0x80) ? u"http://h" : u"http://h/a/b.asp?x=1/2");
  browser->Page()->PerformActionContent("OnKey13", parts[0].c_str(), minimum, maximum, "OnKey13", arguments[0],
                                        arguments[1], arguments[2], arguments[3], arguments[4]);
  if (browser->calls.size() > 1 || browser->Page()->scripts.size() > 1) abort();
  qx::fuzz::Forget_web_input(browser);
  return 0;
}
