// Fuzz target of the request worker's header texts: the bytes (as UTF-16
// pairs) as a header block searched for the names the worker reads, and
// as a P3P header.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/web/http_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
  for (const char16_t* name : {u"Content-Type", u"Location", u"P3P", u"Set-Cookie", u"", u"C"}) {
    WCHAR out[16];
    const int found = GetHeaderValue(text.c_str(), name, out, 16);
    std::u16string whole;
    if (found != int(Header_value(text.c_str(), name, &whole))) abort();
    if (found && whole.compare(0, 15, out) != 0) abort();
  }
  std::u16string policy;
  if (Find_policy_ref(text.c_str(), &policy) && policy.size() > text.size()) abort();
  return 0;
}
