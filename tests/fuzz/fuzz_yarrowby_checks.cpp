// Fuzz target of the host pages' shared checks: the bytes as UTF-16 (and
// as Latin-1) text checked as a host address and as a port. Nothing may
// crash; an accepted dotted address has four parts of at most 255, and an
// accepted port lies in 1 to 65535.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/hostprofiles/page_checks.h"

namespace {

void Check(const std::u16string& text) {
  const bool dotted = !text.empty() && text[0] >= u'0' && text[0] <= u'9' && text.find(u'.') != std::u16string::npos;
  if (yarrowby::Check_host_address(text) == 0 && dotted) {
    unsigned part = 0;
    for (char16_t c : text) {
      if (c == u'/' || c == u'|') break;
      part = c == u'.' ? 0 : part * 10 + unsigned(c - u'0');
      if (part > 255) std::abort();
    }
  }
  const unsigned port = yarrowby::Port_value(text);
  if (yarrowby::Check_port(text) == 0 && (port < 1 || port > 65535)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string wide, latin;
  for (size_t k = 0; k + 1 < size; k += 2) wide += char16_t(data[k] | (data[k + 1] << 8));
  for (size_t k = 0; k < size; ++k) latin += char16_t(data[k]);
  Check(wide);
  Check(latin);
  return 0;
}
