// Fuzz target of the texts an HTTP response brings: the bytes as a raw
// response header block and as request header lines, each of its lines as
// a Set-Cookie value and as an HTTP date.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/inet/http_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  qx::inet::ResponseHead head;
  if (qx::inet::ParseResponseHead(text, head)) {
    if (head.status < 0 || head.status > 999) abort();
    if (head.raw.size() < 4 || head.raw.compare(head.raw.size() - 4, 4, "\r\n\r\n") != 0) abort();
    qx::inet::ResponseHead again;
    if (!qx::inet::ParseResponseHead(head.raw, again) || again.raw != head.raw) abort();
  }
  qx::inet::HeaderList lines;
  qx::inet::ParseHeaderLines(text, lines);
  for (std::string_view line : qx::inet::SplitFields(text, '\n')) {
    qx::inet::SetCookie cookie;
    if (qx::inet::ParseSetCookie(line, 1000000, cookie) && cookie.name.empty()) abort();
    if (auto when = qx::inet::ParseHttpDate(line)) qx::inet::FormatHttpDate(*when);
    qx::inet::DefaultCookiePath(line);
    qx::inet::DomainMatches(line, "example.com");
  }
  return 0;
}
