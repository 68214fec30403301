/*
 * Gathers conversions and lookups used across the client: text search, hex escaping, Unix time,
 * registry strings, a platform test and voice scan data. Access to the product's registry key goes
 * through Open_product_registry_key, which takes its path from Product_registry_key and so works
 * before start-up has built the key. Duplicate_to_wide and Read_registry_string hand out heap
 * strings that the caller frees, while the search functions return pointers into the text they
 * were given. The platform answer is the only state kept here between calls.
 */
#include "client/runtime/helpers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "client/runtime/global_folders.h"
#include "client/runtime/runtime_services.h"

namespace {

// Characters outside a to z pass unchanged whatever the locale, so bytes of multi-byte text stay
// intact.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters copied as they are by the hex escaping: letters, digits,
// punctuation and the blank.
bool IsPlainText(BYTE c) { return c == ' ' || (c > ' ' && c < 127); }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

char* Upper_case_ascii(char* text) {
  for (char* p = text; p && *p; ++p) *p = FoldAscii(*p);
  return text;
}

char* Find_last_char(const char* text, int character) {
  // strrchr would return the terminator's position for character 0; here that counts as not found.
  if (!text || character == 0) return nullptr;
  return const_cast<char*>(std::strrchr(text, character));
}

char* Find_substring(const char* text, const char* pattern) {
  if (!text) return nullptr;
  // An empty or null pattern matches at the start, even in an empty text.
  if (!pattern || !*pattern) return const_cast<char*>(text);
  for (const char* start = text; *start; ++start) {
    const char* t = start;
    const char* p = pattern;
    while (*t && *p && FoldAscii(*t) == FoldAscii(*p)) ++t, ++p;
    if (!*p) return const_cast<char*>(start);
  }
  return nullptr;
}

WCHAR* Find_wide_substring(const WCHAR* text, const WCHAR* pattern) {
  if (!text) return nullptr;
  if (!pattern || !*pattern) return const_cast<WCHAR*>(text);
  size_t length = wcslen(pattern);
  // The comparison stops at a terminator, so a pattern longer than the remaining text does not
  // read past its end.
  for (const WCHAR* start = text; *start; ++start)
    if (_wcsnicmp(start, pattern, length) == 0) return const_cast<WCHAR*>(start);
  return nullptr;
}

WCHAR* Duplicate_to_wide(const char* text) {
  if (!text) return nullptr;
  std::u16string wide = qx::Widen(text);
  // Room for eleven characters more: callers append short suffixes.
  auto* copy = static_cast<WCHAR*>(std::calloc(wide.size() + 12, sizeof(WCHAR)));
  if (copy) std::memcpy(copy, wide.c_str(), wide.size() * sizeof(WCHAR));
  return copy;
}

int Wide_to_narrow(char* destination, const WCHAR* text, int size) {
  if (!destination || size <= 0) return 0;
  destination[0] = 0;
  if (!text) return 0;
  std::string narrow = qx::Narrow(text);
  // When the text is too long, the copy keeps what fits and the length is measured from that:
  // "abcdef" with size 4 leaves "abc" and returns 3.
  return SUCCEEDED(StringCchCopyA(destination, static_cast<size_t>(size), narrow.c_str()))
             ? static_cast<int>(narrow.size())
             : static_cast<int>(std::strlen(destination));
}

int Hex_digit_value(int character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  // An invalid character gives the same result as '0', so callers that must tell them apart have
  // to test the character first.
  return 0;
}

WORD Hex_digit_value16(int character) { return static_cast<WORD>(Hex_digit_value(character)); }
BYTE Hex_digit_byte(int character) { return static_cast<BYTE>(Hex_digit_value(character)); }

// Room for the terminator is always kept, so the text is never left
// unterminated in a full buffer.
int Format_escaped_hex(char* destination, int size, const BYTE* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  if (!destination || size <= 0) return 0;
  int written = 0;
  for (int i = 0; bytes && i < count; ++i) {
    BYTE c = bytes[i];
    if (IsPlainText(c)) {
      if (written + 1 > size - 1) break;
      destination[written++] = static_cast<char>(c);
    } else {
      // An escape is written whole or not at all: bytes 41 0A with size 5 give just "A", because
      // "<0A>" would leave no room for the terminator.
      if (written + 4 > size - 1) break;
      destination[written++] = '<';
      destination[written++] = kDigits[c >> 4];
      destination[written++] = kDigits[c & 15];
      destination[written++] = '>';
    }
  }
  // The returned count includes the terminator: bytes 41 0A with enough room give "A<0A>" and 6,
  // and no bytes give 1.
  destination[written++] = 0;
  return written;
}

int Escape_to_hex_text(WCHAR* destination, int size, const BYTE* bytes, int count) {
  if (!destination || size <= 0) return 0;
  destination[0] = 0;
  char* narrow = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
  if (!narrow) return 0;
  int written = Format_escaped_hex(narrow, size, bytes, count);
  // A count of 1 is the terminator alone, and the destination is already empty. The narrow text is
  // pure ASCII, so widening keeps its length and the same size fits.
  if (written > 1) StringCchCopyW(destination, static_cast<size_t>(size), qx::Widen(narrow).c_str());
  std::free(narrow);
  return written;
}

int Unescape_hex_text(BYTE* destination, const char* text, int size) {
  if (!destination || !text) return 0;
  // The result is raw bytes without a terminator, so the caller needs the returned count.
  // "<41>(42)C" gives the three bytes 41 42 43.
  int written = 0;
  for (const char* p = text; *p && written < size;) {
    if (*p == '<' || *p == '(') {
      char closer = *p == '<' ? '>' : ')';
      // The second digit is read only after the first has proved to be one, so an opener at the
      // end of the text reads no further than the terminator. The closer is optional.
      if (IsHexDigit(p[1]) && IsHexDigit(p[2])) {
        destination[written++] = static_cast<BYTE>(Hex_digit_value(p[1]) << 4 | Hex_digit_value(p[2]));
        p += 3;
        if (*p == closer) ++p;
      } else {
        ++p;  // a lone opener is dropped
      }
      continue;
    }
    destination[written++] = static_cast<BYTE>(*p++);
  }
  return written;
}

namespace {

int64_t Unix_seconds_of(const FILETIME& fileTime) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(fileTime.dwHighDateTime) << 32 |
                                       fileTime.dwLowDateTime);
  // File times count 100-nanosecond ticks from 1601; the subtracted constant is the ticks from
  // then to 1970. One second after 1970 began is 116444736010000000, which gives 1.
  return (ticks - 116444736000000000LL) / 10000000LL;
}

}  // namespace

// The input is a calendar time, taken as UTC; its milliseconds are lost in the division to
// seconds.
void Filetime_to_unix(const SYSTEMTIME* time, int64_t* out) {
  FILETIME fileTime = {};
  SystemTimeToFileTime(time, &fileTime);
  if (out) *out = Unix_seconds_of(fileTime);
}

int64_t Get_unix_time(int64_t* out) {
  // The device's time as ticks, not through its calendar and back (every
  // beep and keystroke asks): the same seconds for every time from 1601
  // to 30827, which is all the calendar holds.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const int64_t seconds = Unix_seconds_of(now);
  if (out) *out = seconds;
  return seconds;
}

const WCHAR* Product_registry_key() {
  // Start-up builds the key from the resource module's prefix (string 124);
  // before that, or without the module, it is the fixed
  // "Software\Quorvane\%s" formed with the product name.
  return g_pszProductKey ? g_pszProductKey : u"Software\\Quorvane\\Sablirox";
}

int Open_product_registry_key(const WCHAR* subkey, HKEY* key, DWORD access) {
  if (!key) return 0;
  std::u16string path = Product_registry_key();
  if (subkey && *subkey) path += u"\\" + std::u16string(subkey);
  LONG result;
  // `access` picks the mode, not the exact rights: KEY_READ opens an existing key, and any other
  // value creates a missing key and asks for full access. On success the caller must close the
  // key.
  if (access == KEY_READ) {
    result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key);
  } else {
    DWORD disposition = 0;
    result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, key, &disposition);
  }
  return result == ERROR_SUCCESS ? 1 : 0;
}

int Read_registry_string(const WCHAR* subkey, const WCHAR* valueName, WCHAR** value) {
  if (!value) return 0;
  // The old string is freed before the read, so `*value` must be null or a heap string on entry
  // and is null after a failure.
  std::free(*value);
  *value = nullptr;
  HKEY key;
  if (!Open_product_registry_key(subkey, &key, KEY_READ)) return 0;
  DWORD type = 0, size = 0;
  int ok = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // One character more than asked, zero-filled: the value may lack its
    // terminator.
    auto* text = static_cast<WCHAR*>(std::calloc(size / sizeof(WCHAR) + 2, sizeof(WCHAR)));
    // If the value grew after its size was asked, this second query fails and the buffer is freed
    // instead of returning partial text.
    if (text && RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(text),
                                 &size) == ERROR_SUCCESS) {
      *value = text;
      ok = 1;
    } else {
      std::free(text);
    }
  }
  RegCloseKey(key);
  return ok;
}

namespace {

bool AskAku5Platform() {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExW(&version) || version.dwMajorVersion != 5 || version.dwMinorVersion < 2)
    return false;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\Versions", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  WCHAR aku[64] = {};
  // The last element is withheld from the query, so its zero ends the text even if the stored
  // value lacks a terminator.
  DWORD size = sizeof(aku) - sizeof(WCHAR), type = 0;
  bool yes = false;
  if (RegQueryValueExW(key, u"Aku", nullptr, &type, reinterpret_cast<BYTE*>(aku), &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // One leading dot is skipped and then a single character decides: ".5.2" passes, ".4.5" does
    // not.
    const WCHAR* text = aku[0] == u'.' ? aku + 1 : aku;
    yes = text[0] == u'5';
  }
  RegCloseKey(key);
  return yes;
}

int g_aku5Platform = -1;  // not asked yet

}  // namespace

bool Is_aku5_platform() {
  // Both answers are cached, so a negative one does not read the registry again until the cache is
  // reset.
  if (g_aku5Platform < 0) g_aku5Platform = AskAku5Platform() ? 1 : 0;
  return g_aku5Platform == 1;
}

void Reset_aku5_platform_cache() { g_aku5Platform = -1; }

int Get_voice_scan_data(CVoiceEngineClient* client, char* buffer, int size, int* length, int* symbology) {
  // Both outputs are cleared before the client is tested, so a null client still leaves them at 0.
  if (length) *length = 0;
  if (symbology) *symbology = 0;
  if (!client) return 0;
  int pending = 0;
  const WCHAR* text = Runtime_services().pending_voice_scan(client, &pending, symbology);
  if (!text || pending <= 0 || !buffer || size <= 0) return 0;
  const int n = WideCharToMultiByte(CP_ACP, 0, text, pending, buffer, size - 1, nullptr, nullptr);
  buffer[n > 0 ? n : 0] = 0;
  // The length counts bytes in the ANSI code page, which can exceed the number of wide characters
  // pending.
  if (length) *length = n > 0 ? n : 0;
  return n > 0 ? n : 0;
}

namespace {

// isxdigit is undefined for most values outside the unsigned char range, so the range is tested
// first.
bool Is_hex_digit(int character) { return character >= 0 && character < 256 && isxdigit(character); }

}  // namespace

bool Parse_hex_byte(const char* text, BYTE* value) {
  // One or two digits are accepted: "7" gives 7, "1F" gives 1 * 16 + 15 = 31, and "1F0" is
  // refused. On failure `value` stays untouched.
  if (!text || !text[0] || (text[1] && text[2])) return false;
  int result = 0;
  for (const char* digit = text; *digit; ++digit) {
    if (!Is_hex_digit(static_cast<unsigned char>(*digit))) return false;
    result = result * 16 + Hex_digit_value(*digit);
  }
  if (value) *value = static_cast<BYTE>(result);
  return true;
}

int Hex_pair_value(int high, int low) {
  // Either character being invalid makes the whole pair 0, the same as "00".
  if (!Is_hex_digit(high) || !Is_hex_digit(low)) return 0;
  return Hex_digit_value(high) * 16 + Hex_digit_value(low);
}

bool Has_non_blank(const char* text) {
  if (!text) return false;
  for (; *text; ++text) {
    // Only the space counts as blank; a tab or line break makes the result true.
    if (*text != ' ') return true;
  }
  return false;
}
