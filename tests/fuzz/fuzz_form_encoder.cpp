// Fuzz target of the form encoder: the bytes as UTF-16 names and values
// (split at every '&'), encoded in the code page the first byte picks. The
// result may only hold the characters of urlencoded text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/html/forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  static const unsigned kCodePages[] = {65001, 1252, 1251, 932};
  std::u16string text;
  for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  std::vector<qx::html::FormEntry> entries;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'&', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string part = text.substr(start, end - start);
    size_t half = part.size() / 2;
    entries.push_back({part.substr(0, half), part.substr(half)});
    start = end + 1;
  }
  std::string encoded = qx::html::UrlEncodeForm(entries, kCodePages[data[0] % 4]);
  for (unsigned char c : encoded) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
              c == '-' || c == '.' || c == '_' || c == '+' || c == '%' || c == '&' || c == '=';
    if (!ok) abort();
  }
  return 0;
}
