// Fuzz target of URL cracking and combining: the bytes are two URLs (split
// at the first zero byte) and a flag byte. Cracking into buffers of every
// size must never write past them; combining must answer a text that
// fits the length it reports.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/inet/wininet.h"

namespace {

void CrackInto(const std::u16string& url, DWORD size, DWORD flags) {
  // Each buffer has a guard unit after the size the call is told.
  std::vector<WCHAR> buffers[6];
  for (auto& b : buffers) b.assign(size + 1, u'\xFFFF');
  URL_COMPONENTSW c{};
  c.dwStructSize = sizeof c;
  LPWSTR* pointers[] = {&c.lpszScheme, &c.lpszHostName, &c.lpszUserName, &c.lpszPassword, &c.lpszUrlPath, &c.lpszExtraInfo};
  DWORD* lengths[] = {&c.dwSchemeLength, &c.dwHostNameLength, &c.dwUserNameLength, &c.dwPasswordLength,
                      &c.dwUrlPathLength, &c.dwExtraInfoLength};
  for (int i = 0; i < 6; ++i) {
    *pointers[i] = buffers[i].data();
    *lengths[i] = size;
  }
  InternetCrackUrlW(url.c_str(), 0, flags, &c);
  for (auto& b : buffers)
    if (b[size] != u'\xFFFF') abort();
  // Pointers into the URL stay inside it.
  URL_COMPONENTSW p{};
  p.dwStructSize = sizeof p;
  p.dwHostNameLength = p.dwUrlPathLength = p.dwExtraInfoLength = p.dwUserNameLength = 1;
  if (InternetCrackUrlW(url.c_str(), 0, 0, &p)) {
    for (auto [text, length] : {std::pair{p.lpszHostName, p.dwHostNameLength}, std::pair{p.lpszUrlPath, p.dwUrlPathLength},
                                std::pair{p.lpszExtraInfo, p.dwExtraInfoLength}})
      if (text && (text < url.c_str() || text + length > url.c_str() + url.size())) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const DWORD flagChoices[] = {0, ICU_DECODE, ICU_NO_ENCODE, ICU_NO_META, ICU_ENCODE_SPACES_ONLY, ICU_BROWSER_MODE,
                               ICU_ENCODE_PERCENT | ICU_DECODE};
  DWORD flags = flagChoices[data[0] % 7];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t zero = text.find('\0');
  std::u16string base = qx::WidenUtf8(text.substr(0, zero));
  std::u16string relative = zero == std::string::npos ? u"" : qx::WidenUtf8(text.substr(zero + 1));
  if (relative.find(u'\0') != std::u16string::npos) relative.resize(relative.find(u'\0'));
  for (DWORD bufferSize : {0u, 1u, 5u, 300u}) CrackInto(base, bufferSize, flags & ICU_DECODE);
  WCHAR small[16];
  DWORD length = 16;
  if (InternetCombineUrlW(base.c_str(), relative.c_str(), small, &length, flags) && length >= 16) abort();
  // Exactly the size it asked for, and a guard unit after it.
  std::vector<WCHAR> big(length + 1, u'\xFFFF');
  DWORD bigLength = length;
  if (InternetCombineUrlW(base.c_str(), relative.c_str(), big.data(), &bigLength, flags)) {
    if (big[bigLength] != 0 || big[length] != u'\xFFFF') abort();
  }
  return 0;
}
