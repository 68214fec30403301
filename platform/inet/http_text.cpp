/*
 * Turns HTTP header text into values and back by scanning string views, keeping no state between
 * calls. Response and request header blocks are cut into lines and then split at the first colon
 * into name and value pairs, which the field lookups search without regard to ASCII case. Dates
 * become seconds since 1970, and Set-Cookie parsing uses that same date reader for its expiry. The
 * path and domain functions work on plain strings and decide where a cookie applies. Results
 * handed out as views point into the caller's text or list, so that storage must outlive them.
 */
#include "platform/inet/http_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace qx::inet {
namespace {

// Only ASCII letters change, whatever the locale; other bytes pass through.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Lines of a block without their CR LF or LF ends.
std::vector<std::string_view> Lines(std::string_view text) {
  // A final line end adds no empty line: "a\r\n" gives one line, while "a\n\nb" gives three, the
  // middle one empty. The pieces are views into `text`.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // falls in era -1, which keeps `yoe` within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // From March, each five months hold 153 days, which gives the month's start without a table. For
  // 6 November 1994: (153 * 8 + 2) / 5 + 6 - 1 = 250.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 counted from 1
  // March of year 0. 6 November 1994 gives 4 * 146097 + 144155 - 719468 = 9075.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Compares just the first three letters; 0 means no month.
int MonthNumber(std::string_view name) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (EqualNoCase(name.substr(0, 3), kMonths[i])) return i + 1;
  return 0;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks neither digits nor overflow: callers test with AllDigits first and pass at most four
// characters.
int Number(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Pieces are not trimmed, and neighbouring separators give empty ones: "a,,b" yields "a", "" and
// "b".
std::vector<std::string_view> SplitFields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  while (true) {
    size_t at = line.find(separator);
    fields.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

bool ParseResponseHead(std::string_view block, ResponseHead& head) {
  // Clears what an earlier parse left. A false return further down can still leave `version`
  // filled, so the result counts only on true.
  head = ResponseHead{};
  std::vector<std::string_view> lines = Lines(block);
  if (lines.empty() || !lines[0].starts_with("HTTP/")) return false;
  std::string_view status = lines[0];
  size_t space = status.find(' ');
  if (space == std::string_view::npos) return false;
  head.version = std::string(status.substr(0, space));
  std::string_view rest = Trim(status.substr(space + 1));
  size_t codeEnd = rest.find(' ');
  std::string_view code = rest.substr(0, codeEnd);
  if (code.size() != 3 || !AllDigits(code)) return false;
  head.status = Number(code);
  // The reason may be absent, as in "HTTP/1.1 204". Without the npos test, codeEnd + 1 would wrap
  // to 0 and the code itself would become the reason.
  head.reason = codeEnd == std::string_view::npos ? std::string() : std::string(Trim(rest.substr(codeEnd + 1)));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // The first blank line ends the head; whatever follows it in the block is ignored.
    if (line.empty()) break;
    head.raw.append(line).append("\r\n");
    if (i == 0) continue;
    if ((line.front() == ' ' || line.front() == '\t') && !head.fields.empty()) {
      // An obsolete folded line continues the field before it.
      head.fields.back().second.append(" ").append(Trim(line));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;  // not a field: kept in raw only
    head.fields.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  head.raw.append("\r\n");
  return true;
}

// Appends to `out` without clearing it, and on false the lines before the bad one remain there.
// Folded lines are not joined here, unlike in ParseResponseHead.
bool ParseHeaderLines(std::string_view text, HeaderList& out) {
  for (std::string_view line : Lines(text)) {
    if (Trim(line).empty()) continue;
    size_t colon = line.find(':');
    std::string_view name = colon == std::string_view::npos ? std::string_view() : Trim(line.substr(0, colon));
    if (name.empty()) return false;
    // Refuses blanks, control characters and DEL inside a name. Bytes from 0x80 up fail too: they
    // are negative where char is signed, and above 0x7F where it is not.
    for (char c : name)
      if (c <= ' ' || c >= 0x7F) return false;
    out.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
  }
  return true;
}

// The views point into `fields` and go stale when the list changes.
std::vector<std::string_view> FieldValues(const HeaderList& fields, std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [fieldName, value] : fields)
    if (EqualNoCase(fieldName, name)) values.push_back(value);
  return values;
}

// The first match wins; nullopt means the field is absent, whereas a field with no text gives an
// empty view.
std::optional<std::string_view> FieldValue(const HeaderList& fields, std::string_view name) {
  for (const auto& [fieldName, value] : fields)
    if (EqualNoCase(fieldName, name)) return std::string_view(value);
  return std::nullopt;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
  // Tokens split at blanks, commas, dashes and colons; the forms differ
  // only in their order: "Sun, 06 Nov 1994 08:49:37 GMT",
  // "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994".
  std::vector<std::string_view> tokens;
  size_t start = std::string_view::npos;
  // Runs one step past the end so that the last token is also closed; the size test comes first
  // and keeps text[i] in range.
  for (size_t i = 0; i <= text.size(); ++i) {
    bool separator = i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '-' ||
                     text[i] == ':' || text[i] == '\t';
    if (separator) {
      if (start != std::string_view::npos) tokens.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    if (tokens.size() > 12) return std::nullopt;
  }
  int day = -1, month = 0, year = -1, hour = -1, minute = -1, second = -1;
  bool dayAfterMonth = false;  // asctime: the time follows the day, the year comes last
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view t = tokens[i];
    if (AllDigits(t)) {
      // A number starts the time only once day and month are known and two more two-digit numbers
      // follow. The year test matters for "06-Nov-94 08:49:37": without it, 94, 08 and 49 would be
      // taken as the time.
      bool timeHere = t.size() <= 2 && hour < 0 && day >= 0 && month > 0 && (year >= 0 || dayAfterMonth) &&
                      i + 2 < tokens.size() && tokens[i + 1].size() == 2 && AllDigits(tokens[i + 1]) &&
                      tokens[i + 2].size() == 2 && AllDigits(tokens[i + 2]);
      if (timeHere) {
        hour = Number(t);
        minute = Number(tokens[i + 1]);
        second = Number(tokens[i + 2]);
        i += 2;
      } else if (t.size() <= 2 && day < 0) {
        day = Number(t);
        dayAfterMonth = month > 0;
      } else if (t.size() <= 4 && year < 0 && t.size() != 3) {
        year = Number(t);
        // Two-digit years turn at 70: 69 is 2069 and 94 is 1994.
        if (t.size() == 2) year += year < 70 ? 2000 : 1900;
      } else {
        return std::nullopt;
      }
    } else if (month == 0 && t.size() == 3 && MonthNumber(t)) {
      month = MonthNumber(t);
    }
  }
  // `minute` and `second` need no lower test, since they are set together with `hour`. Second 60
  // admits a leap second.
  if (day < 1 || day > 31 || month == 0 || year < 1601 || year > 9999 || hour < 0 || hour > 23 || minute > 59 ||
      second > 60)
    return std::nullopt;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second;
}

std::string FormatHttpDate(int64_t seconds) {
  time_t value = static_cast<time_t>(seconds);
  struct tm utc;
  gmtime_r(&value, &utc);
  // Own name tables keep the English names under any locale.
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// FILETIME counts 100 ns from 1601-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

FILETIME UnixToFileTime(int64_t seconds) {
  // Second 1 becomes 116444736010000000 ticks, which are then split into two 32-bit halves.
  uint64_t ticks = static_cast<uint64_t>(seconds * 10000000LL + kUnixEpochAsFileTime);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

int64_t FileTimeToUnix(const FILETIME& time) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - kUnixEpochAsFileTime) / 10000000LL;
}

bool ParseSetCookie(std::string_view text, int64_t now, SetCookie& cookie) {
  cookie = SetCookie{};
  size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  size_t semicolon = text.find(';');
  std::string_view pair = text.substr(0, semicolon);
  // Looks for '=' only before the first ';', so "a; b=c" is refused. The first one divides:
  // "a=b=c" has the name "a" and the value "b=c".
  size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return false;
  cookie.name = std::string(Trim(pair.substr(0, equals)));
  cookie.value = std::string(Trim(pair.substr(equals + 1)));
  if (cookie.name.empty()) return false;
  for (char c : cookie.name)
    if (c <= ' ' || c >= 0x7F || c == '\t') return false;
  std::optional<int64_t> maxAge;
  std::string_view attributes = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
  while (!attributes.empty()) {
    size_t next = attributes.find(';');
    std::string_view attribute = Trim(attributes.substr(0, next));
    // Moves past this attribute before it is examined, so every branch below, unknown names
    // included, makes progress.
    attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
    size_t eq = attribute.find('=');
    std::string_view name = Trim(attribute.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(attribute.substr(eq + 1));
    if (EqualNoCase(name, "expires")) {
      // A date at or before 1970 (the usual way to delete a cookie) would
      // read as 0, a session cookie's mark: it is expired now instead.
      if (auto when = ParseHttpDate(value)) cookie.expires = *when > 0 ? *when : 1;
    } else if (EqualNoCase(name, "max-age")) {
      bool negative = value.starts_with('-');
      std::string_view digits = negative ? value.substr(1) : value;
      // A malformed Max-Age, a lone "-" included, is ignored and leaves Expires in force.
      if (AllDigits(digits)) {
        // Longer digit strings are capped before std::stoll, which throws when a number does not
        // fit.
        int64_t seconds = digits.size() > 12 ? 999999999999LL : std::stoll(std::string(digits));
        maxAge = negative ? 0 : seconds;
      }
    } else if (EqualNoCase(name, "domain")) {
      if (value.starts_with('.')) value.remove_prefix(1);
      if (!value.empty()) {
        std::string lower(value);
        for (char& c : lower) c = Lower(c);
        cookie.domain = lower;
      }
    } else if (EqualNoCase(name, "path")) {
      if (value.starts_with('/')) cookie.path = std::string(value);
    } else if (EqualNoCase(name, "secure")) {
      // The name alone decides; even "secure=false" sets the flag.
      cookie.secure = true;
    } else if (EqualNoCase(name, "httponly")) {
      cookie.httpOnly = true;
    }
  }
  // Max-Age 0 or less means "expired now"; the earliest representable
  // moment keeps it distinct from a session cookie.
  if (maxAge) cookie.expires = *maxAge == 0 ? 1 : now + *maxAge;
  return true;
}

std::string DefaultCookiePath(std::string_view requestPath) {
  // The query goes first, or a slash in it would count as a directory: "/a/b?x=/c" gives "/a".
  size_t query = requestPath.find_first_of("?#");
  if (query != std::string_view::npos) requestPath = requestPath.substr(0, query);
  if (!requestPath.starts_with('/')) return "/";
  size_t last = requestPath.rfind('/');
  if (last == 0) return "/";
  return std::string(requestPath.substr(0, last));
}

bool DomainMatches(std::string_view host, std::string_view domain) {
  if (EqualNoCase(host, domain)) return true;
  // Also keeps the subtractions below from wrapping around.
  if (host.size() <= domain.size()) return false;
  // An address matches only itself.
  bool address = !host.empty() && (host.back() >= '0' && host.back() <= '9');
  if (address || host.find(':') != std::string_view::npos) return false;
  return host[host.size() - domain.size() - 1] == '.' && EqualNoCase(host.substr(host.size() - domain.size()), domain);
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath.empty()) requestPath = "/";
  if (requestPath == cookiePath) return true;
  if (!requestPath.starts_with(cookiePath)) return false;
  // The prefix must end at a segment border: "/doc" covers "/doc/x" but not "/docs". The index is
  // in range because a path that starts with `cookiePath` and differs from it is longer.
  return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

}  // namespace qx::inet
