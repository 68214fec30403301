// URL text work of the inet module: splitting a URL into its parts,
// resolving a reference against a base (RFC 3986, section 5), and percent
// escaping. Pure functions on text; InternetCrackUrl and
// InternetCombineUrl are thin layers over them.
#pragma once

#include <string>
#include <string_view>

#include "platform/inet/wininet.h"

namespace qx::inet {

// The parts of a URL as they stand in its text (views into it).
struct UrlParts {
  std::u16string_view scheme;  // without ':'
  bool hasAuthority = false;   // "//" followed the scheme
  std::u16string_view user, password, host, port;
  bool hasUser = false, hasPassword = false;
  std::u16string_view path;   // from the first '/' after the authority, up to '?' or '#'
  std::u16string_view extra;  // from '?' or '#' to the end
};

// Splits `url`. False with ERROR_INTERNET_UNRECOGNIZED_SCHEME when there is
// no scheme, ERROR_INTERNET_INVALID_URL when the port is not a number up to
// 65535.
bool SplitUrl(std::u16string_view url, UrlParts& parts, DWORD& error);
INTERNET_SCHEME SchemeNumber(std::u16string_view scheme);
INTERNET_PORT DefaultPort(INTERNET_SCHEME scheme);
// The port a split URL names, or the scheme's default.
INTERNET_PORT PortOf(const UrlParts& parts);

// `relative` resolved against `base` with the ICU_ flags of
// InternetCombineUrl (dot segments removed unless ICU_NO_META; unsafe
// characters escaped unless ICU_NO_ENCODE...). False with an error number
// when neither is an absolute URL.
bool CombineUrl(std::u16string_view base, std::u16string_view relative, DWORD flags,
                std::u16string& result, DWORD& error);

// %XX sequences back to characters (their bytes read as UTF-8 when they
// form it, else one character per byte); a '%' not followed by two
// hexadecimal digits stays.
std::u16string PercentDecode(std::u16string_view text);
// Spaces, controls, characters above 0x7E (as UTF-8 bytes) and the
// characters RFC 3986 never allows in a URL, as %XX.
std::u16string PercentEncode(std::u16string_view text, bool spacesOnly, bool percentToo);

}  // namespace qx::inet
