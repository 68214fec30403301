// InternetCrackUrl and InternetCombineUrl over the URL text functions.
#include "platform/inet/url.h"

#include <algorithm>
#include <optional>

#include "platform/core/codepage.h"

namespace qx::inet {
namespace {

// Splits, resolves and escapes URL text, and offers the results through two Windows-style calls.
// Cracking goes through SplitUrl, which yields views into the caller's text, and PutComponent then
// hands out each view as a pointer or a copy. Combining goes through ParseReference, which makes
// owned strings, then picks the parts by the RFC 3986 rules, joins them with Recompose, and
// decodes and encodes the joined text as the flags ask. The inner functions report failure by a
// false result and an error number; the outer calls turn that into SetLastError. No state is kept
// between calls.
bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Folds only ASCII letters, so the result does not depend on the locale.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The scheme: a letter, then letters, digits, '+', '-', '.', before ':'.
size_t SchemeLength(std::u16string_view url) {
  if (url.empty() || !IsAlpha(url[0])) return 0;
  for (size_t i = 1; i < url.size(); ++i) {
    char16_t c = url[i];
    if (c == u':') return i;
    if (!IsAlpha(c) && !IsDigit(c) && c != u'+' && c != u'-' && c != u'.') return 0;
  }
  return 0;
}

// RFC 3986 reference parts; absent ones are nullopt.
struct Reference {
  // Absent and empty differ: "p?" has an empty query and "p" has none, and Recompose writes the
  // '?' only for the first.
  std::optional<std::u16string> scheme, authority, query, fragment;
  std::u16string path;
};

Reference ParseReference(std::u16string_view text) {
  Reference r;
  size_t schemeLength = SchemeLength(text);
  if (schemeLength > 0) {
    r.scheme = std::u16string(text.substr(0, schemeLength));
    text.remove_prefix(schemeLength + 1);
  }
  if (text.size() >= 2 && text[0] == u'/' && text[1] == u'/') {
    size_t end = text.find_first_of(u"/?#", 2);
    if (end == std::u16string_view::npos) end = text.size();
    r.authority = std::u16string(text.substr(2, end - 2));
    text.remove_prefix(end);
  }
  // The fragment is cut before the query because it may hold a '?' itself: "p?q#f?g" has the query
  // "q" and the fragment "f?g".
  size_t hash = text.find(u'#');
  if (hash != std::u16string_view::npos) {
    r.fragment = std::u16string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  size_t question = text.find(u'?');
  if (question != std::u16string_view::npos) {
    r.query = std::u16string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  r.path = std::u16string(text);
  return r;
}

// RFC 3986, 5.2.4.
std::u16string RemoveDotSegments(std::u16string input) {
  std::u16string output;
  std::u16string_view in = input;
  // Every pass shortens `in`, which ends the loop. For "/a/b/../c" the output grows to "/a/b", the
  // "/../" step cuts it to "/a" and leaves "/c", and the result is "/a/c".
  while (!in.empty()) {
    if (in.starts_with(u"../")) {
      in.remove_prefix(3);
    } else if (in.starts_with(u"./")) {
      in.remove_prefix(2);
    } else if (in.starts_with(u"/./")) {
      in.remove_prefix(2);
    } else if (in == u"/.") {
      in = u"/";
    } else if (in.starts_with(u"/../") || in == u"/..") {
      in = in.size() == 3 ? std::u16string_view(u"/") : in.substr(3);
      size_t last = output.rfind(u'/');
      // With nothing left to go back over, the output just stays empty, so "/../x" becomes "/x"
      // and cannot climb above the root.
      output.erase(last == std::u16string::npos ? 0 : last);
    } else if (in == u"." || in == u"..") {
      in = {};
    } else {
      // Searching from index 1 keeps a leading '/' with its segment, which is what lets the step
      // above drop a segment and its slash together.
      size_t next = in.find(u'/', 1);
      if (next == std::u16string_view::npos) next = in.size();
      output.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return output;
}

// The reference's path replaces everything after the base's last '/': "/a/b" with "c" gives
// "/a/c". A base with an authority but no path counts as having "/", so the host and the new path
// do not run together.
std::u16string Merge(const Reference& base, const std::u16string& path) {
  if (base.authority && base.path.empty()) return u"/" + path;
  size_t slash = base.path.rfind(u'/');
  if (slash == std::u16string::npos) return path;
  return base.path.substr(0, slash + 1) + path;
}

std::u16string Recompose(const Reference& r) {
  std::u16string out;
  if (r.scheme) out += *r.scheme + u":";
  if (r.authority) out += u"//" + *r.authority;
  out += r.path;
  if (r.query) out += u"?" + *r.query;
  if (r.fragment) out += u"#" + *r.fragment;
  return out;
}

}  // namespace

INTERNET_SCHEME SchemeNumber(std::u16string_view scheme) {
  static const struct {
    const char16_t* name;
    INTERNET_SCHEME number;
  } kSchemes[] = {
      {u"ftp", INTERNET_SCHEME_FTP},       {u"gopher", INTERNET_SCHEME_GOPHER},
      {u"http", INTERNET_SCHEME_HTTP},     {u"https", INTERNET_SCHEME_HTTPS},
      {u"file", INTERNET_SCHEME_FILE},     {u"news", INTERNET_SCHEME_NEWS},
      {u"mailto", INTERNET_SCHEME_MAILTO}, {u"socks", INTERNET_SCHEME_SOCKS},
      {u"javascript", INTERNET_SCHEME_JAVASCRIPT}, {u"vbscript", INTERNET_SCHEME_VBSCRIPT},
      {u"res", INTERNET_SCHEME_RES},
  };
  // Compared without regard to case, so "HTTP" finds the same number as "http".
  for (const auto& s : kSchemes)
    if (EqualNoCase(scheme, s.name)) return s.number;
  return INTERNET_SCHEME_UNKNOWN;
}

INTERNET_PORT DefaultPort(INTERNET_SCHEME scheme) {
  switch (scheme) {
    case INTERNET_SCHEME_FTP: return INTERNET_DEFAULT_FTP_PORT;
    case INTERNET_SCHEME_GOPHER: return 70;
    case INTERNET_SCHEME_HTTP: return INTERNET_DEFAULT_HTTP_PORT;
    case INTERNET_SCHEME_HTTPS: return INTERNET_DEFAULT_HTTPS_PORT;
    case INTERNET_SCHEME_SOCKS: return 1080;
    // Known schemes without a port of their own, such as file and mailto, end here along with
    // unknown ones.
    default: return INTERNET_INVALID_PORT_NUMBER;
  }
}

bool SplitUrl(std::u16string_view url, UrlParts& parts, DWORD& error) {
  // Clears what an earlier call left, so parts missing from this URL read as empty and their flags
  // as false. On failure `parts` may be filled only in part.
  parts = UrlParts{};
  size_t schemeLength = SchemeLength(url);
  if (schemeLength == 0) {
    error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    return false;
  }
  parts.scheme = url.substr(0, schemeLength);
  std::u16string_view rest = url.substr(schemeLength + 1);
  if (rest.starts_with(u"//")) {
    parts.hasAuthority = true;
    rest.remove_prefix(2);
    size_t end = rest.find_first_of(u"/?#");
    if (end == std::u16string_view::npos) end = rest.size();
    std::u16string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // The last '@' ends the user information, so in "u:p@q@host" the password is "p@q" and the
    // host is "host".
    size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) {
      std::u16string_view info = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      size_t colon = info.find(u':');
      parts.hasUser = true;
      // Without a colon the count is npos and the whole text becomes the user name.
      parts.user = info.substr(0, colon);
      if (colon != std::u16string_view::npos) {
        parts.hasPassword = true;
        parts.password = info.substr(colon + 1);
      }
    }
    // An IPv6 literal keeps its brackets; the port follows the last ']'.
    size_t hostEnd = authority.size();
    // For "[::1]:80" the search starts at the ']' at index 4, so the colon at index 5 is found and
    // not those of the address. Without a ']' the search falls back to the start.
    size_t searchFrom = authority.starts_with(u'[') ? authority.find(u']') : 0;
    if (searchFrom == std::u16string_view::npos) searchFrom = 0;
    size_t colon = authority.find(u':', searchFrom);
    if (colon != std::u16string_view::npos) {
      hostEnd = colon;
      parts.port = authority.substr(colon + 1);
      // At most five digits keeps the sum below at 99999 or less, so it cannot overflow before the
      // range test. An empty port, as in "host:", passes and later means the scheme's default.
      if (parts.port.size() > 5 || !std::all_of(parts.port.begin(), parts.port.end(), IsDigit)) {
        error = ERROR_INTERNET_INVALID_URL;
        return false;
      }
      unsigned long value = 0;
      for (char16_t c : parts.port) value = value * 10 + (c - u'0');
      if (value > 65535) {
        error = ERROR_INTERNET_INVALID_URL;
        return false;
      }
    }
    parts.host = authority.substr(0, hostEnd);
  }
  size_t extra = rest.find_first_of(u"?#");
  if (extra == std::u16string_view::npos) extra = rest.size();
  parts.path = rest.substr(0, extra);
  parts.extra = rest.substr(extra);
  return true;
}

// Relies on SplitUrl having checked the port: only digits, and a value that fits the 16-bit
// result.
INTERNET_PORT PortOf(const UrlParts& parts) {
  if (parts.port.empty()) return DefaultPort(SchemeNumber(parts.scheme));
  unsigned value = 0;
  for (char16_t c : parts.port) value = value * 10 + (c - u'0');
  return static_cast<INTERNET_PORT>(value);
}

std::u16string PercentDecode(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::string bytes;  // a run of escaped bytes
  // Escaped bytes are collected into a run because one character may span several: "%C3%A9" is a
  // single U+00E9. The run has to be flushed before a plain character is added and once more at
  // the end, or the order would change or the tail be lost.
  auto flush = [&] {
    if (bytes.empty()) return;
    std::u16string wide = WidenUtf8(bytes);
    // Converting back must give the same bytes, else the run was not UTF-8. Then "%E9" alone
    // becomes U+00E9, one character for its byte.
    bool valid = NarrowUtf8(wide) == bytes;
    if (valid) {
      out += wide;
    } else {
      for (unsigned char b : bytes) out += static_cast<char16_t>(b);
    }
    bytes.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
      continue;
    }
    flush();
    out += text[i];
  }
  flush();
  return out;
}

// Delimiters such as '/', '?' and '#' pass through, so a whole URL can be given. A '%' also stays
// unless `percentToo` is set, which keeps existing escapes: "%20" is unchanged by default and
// becomes "%2520" with it. `spacesOnly` overrides `percentToo`.
std::u16string PercentEncode(std::u16string_view text, bool spacesOnly, bool percentToo) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size());
  auto escapeByte = [&](unsigned char b) {
    out += u'%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool unsafe = spacesOnly ? c == u' '
                             : (c <= 0x20 || c >= 0x7F || c == u'"' || c == u'<' || c == u'>' ||
                                c == u'\\' || c == u'^' || c == u'`' || c == u'{' || c == u'|' ||
                                c == u'}' || (percentToo && c == u'%'));
    if (!unsafe) {
      out += c;
    } else if (c < 0x80) {
      escapeByte(static_cast<unsigned char>(c));
    } else {
      // A surrogate pair is one character.
      size_t count = (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
      for (unsigned char b : NarrowUtf8(std::u16string(text.substr(i, count)))) escapeByte(b);
      // Steps over the second unit of a pair; the loop's own increment covers the first.
      i += count - 1;
    }
  }
  return out;
}

bool CombineUrl(std::u16string_view baseText, std::u16string_view relativeText, DWORD flags,
                std::u16string& result, DWORD& error) {
  Reference base = ParseReference(baseText);
  Reference r = ParseReference(relativeText);
  const bool removeDots = !(flags & ICU_NO_META);
  auto dots = [&](std::u16string path) { return removeDots ? RemoveDotSegments(std::move(path)) : path; };
  Reference t;
  // A reference with its own scheme is complete, and the base is not used, not even to check that
  // it is absolute.
  if (r.scheme) {
    t = r;
    t.path = dots(r.path);
  } else {
    if (!base.scheme) {
      error = ERROR_INTERNET_INVALID_URL;
      return false;
    }
    if (r.authority) {
      t.authority = r.authority;
      t.path = dots(r.path);
      t.query = r.query;
    } else {
      if (r.path.empty()) {
        t.path = base.path;
        t.query = r.query ? r.query : base.query;
      } else {
        // Merging comes before dot removal, since ".." has to act on the base's directories: base
        // path "/a/b" with "../c" merges to "/a/../c" and ends as "/c".
        t.path = dots(r.path.front() == u'/' ? r.path : Merge(base, r.path));
        t.query = r.query;
      }
      t.authority = base.authority;
    }
    t.scheme = base.scheme;
    t.fragment = r.fragment;
  }
  std::u16string combined = Recompose(t);
  // Decoding goes before encoding. With both in effect, "%41" ends as "A", while "%20" turns into
  // a space and is escaped again.
  if (flags & ICU_DECODE) combined = PercentDecode(combined);
  if (!(flags & ICU_NO_ENCODE)) {
    // Browser mode leaves the query and fragment as they are.
    size_t end = combined.size();
    if (flags & ICU_BROWSER_MODE) {
      size_t mark = combined.find_first_of(u"?#");
      if (mark != std::u16string::npos) end = mark;
    }
    combined = PercentEncode(std::u16string_view(combined).substr(0, end),
                             (flags & ICU_ENCODE_SPACES_ONLY) != 0, (flags & ICU_ENCODE_PERCENT) != 0) +
               combined.substr(end);
  }
  result = std::move(combined);
  return true;
}

}  // namespace qx::inet

namespace {

// One component into the caller's structure: a pointer into the URL, or a
// copy into the caller's buffer.
bool PutComponent(std::u16string_view text, bool present, LPCWSTR url, std::u16string_view whole,
                  bool decode, LPWSTR& pointer, DWORD& length) {
  // The pair says what the caller wants: null and zero skip the component, null with a nonzero
  // length asks for a pointer, and a buffer comes with its capacity in characters, terminator
  // included.
  if (length == 0 && pointer == nullptr) return true;  // not asked for
  if (pointer == nullptr) {
    // `text` is a view into `whole`, which starts at `url`, so the offset carries over. The
    // component is not terminated at its end; the length alone marks it.
    pointer = present ? const_cast<LPWSTR>(url + (text.data() - whole.data())) : nullptr;
    length = static_cast<DWORD>(text.size());
    return true;
  }
  std::u16string value = decode ? qx::inet::PercentDecode(text) : std::u16string(text);
  // On failure the length includes the terminator, on success it does not: "/a" in a buffer of 2
  // fails and reports 3, and in a buffer of 3 it reports 2.
  if (value.size() + 1 > length) {
    length = static_cast<DWORD>(value.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::copy(value.begin(), value.end(), pointer);
  pointer[value.size()] = 0;
  length = static_cast<DWORD>(value.size());
  return true;
}

}  // namespace

BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTSW c) {
  if (!url || !c ||
      (c->dwStructSize != sizeof(URL_COMPONENTSW) && c->dwStructSize != QX_URL_COMPONENTS_DEVICE_SIZE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A length of zero means that `url` is terminated and is measured here.
  std::u16string_view whole = urlLength ? std::u16string_view(url, urlLength) : std::u16string_view(url);
  const bool decode = (flags & (ICU_DECODE | ICU_ESCAPE)) != 0;
  // Decoding needs the caller's buffers: a pointer into the URL cannot
  // hold a decoded text.
  if (decode) {
    const LPWSTR pointers[] = {c->lpszScheme, c->lpszHostName, c->lpszUserName, c->lpszPassword, c->lpszUrlPath,
                               c->lpszExtraInfo};
    const DWORD lengths[] = {c->dwSchemeLength, c->dwHostNameLength, c->dwUserNameLength, c->dwPasswordLength,
                             c->dwUrlPathLength, c->dwExtraInfoLength};
    for (int i = 0; i < 6; ++i) {
      // Checked for all six components before anything is written, so this failure leaves the
      // caller's structure untouched.
      if (!pointers[i] && lengths[i]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
    }
  }
  qx::inet::UrlParts parts;
  DWORD error = 0;
  if (!qx::inet::SplitUrl(whole, parts, error)) {
    SetLastError(error);
    return FALSE;
  }
  c->nScheme = qx::inet::SchemeNumber(parts.scheme);
  c->nPort = qx::inet::PortOf(parts);
  // Each call stands before its `&& ok`, so a component that does not fit does not stop the rest,
  // and the caller learns every needed size in one go. The scheme and host are never decoded.
  bool ok = PutComponent(parts.scheme, true, url, whole, false, c->lpszScheme, c->dwSchemeLength);
  ok = PutComponent(parts.host, parts.hasAuthority, url, whole, false, c->lpszHostName, c->dwHostNameLength) && ok;
  ok = PutComponent(parts.user, parts.hasUser, url, whole, decode, c->lpszUserName, c->dwUserNameLength) && ok;
  ok = PutComponent(parts.password, parts.hasPassword, url, whole, decode, c->lpszPassword, c->dwPasswordLength) &&
       ok;
  ok = PutComponent(parts.path, !parts.path.empty(), url, whole, decode, c->lpszUrlPath, c->dwUrlPathLength) && ok;
  ok = PutComponent(parts.extra, !parts.extra.empty(), url, whole, decode, c->lpszExtraInfo,
                    c->dwExtraInfoLength) &&
       ok;
  return ok ? TRUE : FALSE;
}

BOOL InternetCombineUrlW(LPCWSTR baseUrl, LPCWSTR relativeUrl, LPWSTR buffer, LPDWORD bufferLength, DWORD flags) {
  if (!baseUrl || !relativeUrl || !bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string combined;
  DWORD error = 0;
  if (!qx::inet::CombineUrl(baseUrl, relativeUrl, flags, combined, error)) {
    SetLastError(error);
    return FALSE;
  }
  // A null buffer is a way to ask for the size, which counts the terminator here but not on
  // success. `combined` is finished before the buffer is written, so the buffer may be the memory
  // of either input.
  if (!buffer || combined.size() + 1 > *bufferLength) {
    *bufferLength = static_cast<DWORD>(combined.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(combined.begin(), combined.end(), buffer);
  buffer[combined.size()] = 0;
  *bufferLength = static_cast<DWORD>(combined.size());
  return TRUE;
}
