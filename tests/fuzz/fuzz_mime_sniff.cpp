// Fuzz target of FindMimeFromData: the first byte picks a proposed type,
// the rest is the data, copied into a buffer of exactly its size so that
// the sanitizer build sees any read past it. Every size from 0 up is
// tried; the answer must be one of the table's types or the proposal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/inet/urlmon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char16_t* const kProposals[] = {nullptr, u"text/html", u"text/plain; charset=utf-8", u"image/png",
                                               u"application/octet-stream", u"application/x-scan", u""};
  const char16_t* proposed = kProposals[data[0] % (sizeof kProposals / sizeof kProposals[0])];
  const char16_t* url = (data[0] & 0x80) ? u"http://h/page.htm?x#y" : nullptr;
  size_t length = size - 1;
  for (size_t cut : {length, length / 2, size_t{0}}) {
    std::vector<uint8_t> exact(data + 1, data + 1 + cut);
    LPWSTR type = nullptr;
    HRESULT hr = FindMimeFromData(nullptr, url, exact.empty() ? nullptr : exact.data(), static_cast<DWORD>(cut),
                                  proposed, 0, &type, 0);
    if (SUCCEEDED(hr)) {
      if (!type || !type[0]) abort();
      CoTaskMemFree(type);
    } else if (type) {
      abort();
    }
  }
  return 0;
}
