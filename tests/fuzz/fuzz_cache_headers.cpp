// Fuzz target of the kind-1 browser's scan of a cache entry's header text
// for its Content-Type line: any bytes, taken as UTF-16 text of their
// length, are read within it, and a type found is at most 499 characters
// and has no line end in it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/web/browser_pie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // An exact-size copy, so that a read past the text is caught.
  const size_t length = size / 2;
  auto* text = static_cast<WCHAR*>(std::malloc(length ? length * sizeof(WCHAR) : 1));
  if (!text) return 0;
  if (length) std::memcpy(text, data, length * sizeof(WCHAR));
  std::u16string type;
  if (Content_type_from_headers(text, length, &type)) {
    if (type.size() > 499 || type.find(u'\r') != std::u16string::npos || type.find(u'\n') != std::u16string::npos)
      std::abort();
  } else if (!type.empty()) {
    std::abort();
  }
  std::free(text);
  return 0;
}
