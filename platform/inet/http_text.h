// The texts of HTTP the inet module reads and writes: response header
// blocks, request header lines, HTTP dates and Set-Cookie values. Pure
// functions on bytes, so recorded responses and the fuzz targets drive them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/time/time.h"

namespace qx::inet {

using HeaderList = std::vector<std::pair<std::string, std::string>>;  // name, value

// One response header block: the status line and the fields, as received.
struct ResponseHead {
  std::string raw;      // the block with every line ended by CR LF, the blank line included
  std::string version;  // "HTTP/1.1"
  int status = 0;
  std::string reason;
  HeaderList fields;  // values without surrounding blanks; folded lines joined
};

// False when the block does not begin with an HTTP status line.
bool ParseResponseHead(std::string_view block, ResponseHead& head);

// "Name: value" lines separated by CR LF or LF; false for a line without a
// name and a colon (blank lines are skipped).
bool ParseHeaderLines(std::string_view text, HeaderList& out);

bool EqualNoCase(std::string_view a, std::string_view b);
// The pieces of a line between separators (an empty line is one piece).
std::vector<std::string_view> SplitFields(std::string_view line, char separator);
// Every value of a field, in order.
std::vector<std::string_view> FieldValues(const HeaderList& fields, std::string_view name);
std::optional<std::string_view> FieldValue(const HeaderList& fields, std::string_view name);

// RFC 1123, RFC 850 and asctime dates, as seconds since 1970 (UTC).
std::optional<int64_t> ParseHttpDate(std::string_view text);
std::string FormatHttpDate(int64_t seconds);
FILETIME UnixToFileTime(int64_t seconds);
int64_t FileTimeToUnix(const FILETIME& time);

// One Set-Cookie value.
struct SetCookie {
  std::string name, value;
  std::optional<std::string> domain, path;
  std::optional<int64_t> expires;  // seconds since 1970, from Max-Age or Expires
  bool secure = false;
  bool httpOnly = false;
};
// `now` (seconds since 1970) turns Max-Age into a time; Max-Age wins over
// Expires. False for a text without "name=" (a name may be empty only when
// the text has no '=' at all, which is refused too).
bool ParseSetCookie(std::string_view text, int64_t now, SetCookie& cookie);

// RFC 6265's default path of a request path: its directory, "/" at least.
std::string DefaultCookiePath(std::string_view requestPath);
// Whether `host` lies in `domain` (equal, or a name under it; addresses
// only when equal).
bool DomainMatches(std::string_view host, std::string_view domain);
bool PathMatches(std::string_view requestPath, std::string_view cookiePath);

}  // namespace qx::inet
