/*
 * Implements the wide and narrow string calls, the number parsing and the bounded StringCch
 * family, with WCHAR as a 16-bit unit. Many public functions only choose a unit type, a case
 * mapping or a count and hand the work to shared templates in qx. Case mapping beyond ASCII goes
 * to ICU, one unit to one unit, so text keeps its length. Bounded wide copies meet in
 * WideCutPoint, which keeps surrogate pairs whole. Comparisons are ordinal, by unit value.
 */
#include "platform/core/strings.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qx {
namespace {

bool IsLead(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsTrail(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

// ICU maps code points; a BMP unit whose mapping left the BMP (none does
// today) keeps its own value so that text never changes length.
WCHAR KeepInBmp(UChar32 mapped, WCHAR original) {
  return mapped >= 0 && mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : original;
}

// ASCII is answered here without calling ICU; other units get ICU's simple case folding, which
// maps one code point to one.
WCHAR Fold(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  return KeepInBmp(u_foldCase(c, U_FOLD_CASE_DEFAULT), c);
}

unsigned char FoldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Ordinal comparison of at most `count` characters after `fold`; a null
// string sorts first.
template <class Unit, class Ch, class FoldFn>
int Compare(const Ch* a, const Ch* b, size_t count, FoldFn fold) {
  // Covers two null strings as well, so the tests below see at most one null.
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  for (size_t i = 0; i < count; ++i) {
    // Units are compared as Unit, not Ch: with a signed char, byte 0xE9 would otherwise count as
    // -23 and sort before ASCII.
    Unit ca = fold(static_cast<Unit>(a[i]));
    Unit cb = fold(static_cast<Unit>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both strings ended together. This also ends the loop when count is SIZE_MAX.
    if (ca == 0) return 0;
  }
  return 0;
}

WCHAR Same(WCHAR c) { return c; }

}  // namespace

WCHAR FoldUnit(WCHAR c) { return Fold(c); }

namespace {

int CompareWide(const WCHAR* a, const WCHAR* b, size_t count) {
  return Compare<WCHAR>(a, b, count, Same);
}

int CompareWideNoCase(const WCHAR* a, const WCHAR* b, size_t count) {
  return Compare<WCHAR>(a, b, count, Fold);
}

// Maps up to the terminator, one unit for one, so the buffer never needs to grow. Returns its
// argument, null included.
template <class Ch, class MapFn>
Ch* MapInPlace(Ch* s, MapFn map) {
  if (!s) return s;
  for (Ch* p = s; *p; ++p) *p = map(*p);
  return s;
}

// Digit value of `c` in `base`, or -1.
int DigitValue(WCHAR c, int base) {
  // 99 lies above the largest base, 36, so a character that is no digit fails the test below.
  int value = 99;
  if (c >= u'0' && c <= u'9') value = c - u'0';
  else if (c >= u'a' && c <= u'z') value = c - u'a' + 10;
  else if (c >= u'A' && c <= u'Z') value = c - u'A' + 10;
  // The letter f is 15: a digit in base 16, but -1 in base 10.
  return value < base ? value : -1;
}

// Sign and magnitude stay apart because wcstol and wcstoul apply different range rules to them.
// After an overflow the magnitude is no longer meaningful.
struct Parsed {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;
};

// The common part of wcstol and wcstoul: C's syntax, magnitude capped at
// `limit` (anything above it is an overflow).
Parsed ParseInteger(const WCHAR* s, WCHAR** end, int base, uint64_t limit) {
  Parsed result;
  // Set before any check, so a refused base or a text without digits reports that nothing was
  // consumed.
  if (end) *end = const_cast<WCHAR*>(s);
  if (!s || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return result;
  }
  const WCHAR* p = s;
  while (iswspace(*p)) ++p;
  if (*p == u'+' || *p == u'-') result.negative = *p++ == u'-';
  // The prefix counts only when a hex digit follows: "0x1F" is 31, while "0xg" reads as 0 and ends
  // at the x. The tests run left to right and stop at a mismatch, so none reads past the
  // terminator.
  bool hexPrefix = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && DigitValue(p[2], 16) >= 0;
  // A base of 0 is chosen from the text: "0x10" gives 16, "010" gives 8 and "10" gives 10.
  if (base == 0) base = hexPrefix ? 16 : p[0] == u'0' ? 8 : 10;
  if (base == 16 && hexPrefix) p += 2;
  const WCHAR* digits = p;
  for (int d; (d = DigitValue(*p, base)) >= 0; ++p) {
    // Digits after an overflow are still consumed, so that end lands behind the whole number.
    // Stopping the arithmetic also keeps the 64-bit magnitude from wrapping.
    if (result.overflow) continue;
    result.magnitude = result.magnitude * base + d;
    if (result.magnitude > limit) result.overflow = true;
  }
  // Neither a sign nor spaces alone make a number: the result is 0, and end still points at the
  // start.
  if (p == digits) {
    result.negative = false;
    return result;
  }
  if (end) *end = const_cast<WCHAR*>(p);
  if (result.overflow) errno = ERANGE;
  return result;
}

// Never reads s[max], so the text needs no terminator within the first max units. A result equal
// to max means none was found.
template <class Ch>
size_t LengthWithin(const Ch* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// The two overloads let CopyBounded serve both widths: narrow text may be cut at any byte, wide
// text not inside a surrogate pair.
size_t CutPoint(const char*, size_t length, size_t room) { return std::min(length, room); }
size_t CutPoint(const WCHAR* s, size_t length, size_t room) { return WideCutPoint(s, length, room); }

bool BadSize(const void* dst, size_t size) {
  return !dst || size == 0 || size > STRSAFE_MAX_CCH;
}

// Copies at most count units and always terminates once dst and size are valid. With size 4,
// "abcdef" stores "abc" and reports the cut, while "abc" fits. A count of 2 stores "ab" with S_OK,
// since stopping at count is no cut.
template <class Ch>
HRESULT CopyBounded(Ch* dst, size_t size, const Ch* src, size_t count) {
  if (BadSize(dst, size)) return STRSAFE_E_INVALID_PARAMETER;
  // A null source is an error, but dst is still left as an empty string.
  if (!src) {
    dst[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  // One unit beyond the room tells whether the text fits, and whether the
  // cut would split a surrogate pair.
  size_t length = LengthWithin(src, std::min(count, size));
  size_t n = CutPoint(src, length, size - 1);
  // memmove, because source and destination may overlap.
  std::memmove(dst, src, n * sizeof(Ch));
  dst[n] = 0;
  return n < length ? STRSAFE_E_INSUFFICIENT_BUFFER : S_OK;
}

template <class Ch>
HRESULT CatBounded(Ch* dst, size_t size, const Ch* src, size_t count) {
  if (BadSize(dst, size)) return STRSAFE_E_INVALID_PARAMETER;
  size_t existing = LengthWithin(dst, size);
  // No terminator within size means there is no end to append at, and dst is left as it was.
  if (existing == size || !src) return STRSAFE_E_INVALID_PARAMETER;
  // At least one unit remains here, for the terminator. With size 6 and "abc" in dst, 3 units
  // remain, room for two more characters.
  return CopyBounded(dst + existing, size - existing, src, count);
}

template <class Ch>
HRESULT LengthBounded(const Ch* s, size_t max, size_t* length) {
  // Invalid arguments are turned into n == max, the same value as a missing terminator, so one
  // test below covers both. "abc" with max 4 gives 3; with max 3 it fails and the length is 0.
  size_t n = (s && max > 0 && max <= STRSAFE_MAX_CCH) ? LengthWithin(s, max) : max;
  if (length) *length = n < max ? n : 0;
  return n < max ? S_OK : STRSAFE_E_INVALID_PARAMETER;
}

template <class Ch>
Ch* Duplicate(const Ch* s) {
  if (!s) return nullptr;
  // The count includes the terminator. The copy comes from malloc, so the caller releases it with
  // free.
  size_t bytes = (std::char_traits<Ch>::length(s) + 1) * sizeof(Ch);
  Ch* copy = static_cast<Ch*>(malloc(bytes));
  if (copy) std::memcpy(copy, s, bytes);
  return copy;
}

// Win32's single-character form of CharUpper / CharLower.
bool IsCharacterArgument(const WCHAR* s) { return (reinterpret_cast<uintptr_t>(s) >> 16) == 0; }

template <class MapFn>
WCHAR* MapCharArgument(WCHAR* s, MapFn map) {
  // A value below 0x10000 is the character itself and is never dereferenced; the mapped character
  // comes back in the pointer. Null falls in this range and returns null.
  if (!IsCharacterArgument(s)) return MapInPlace(s, map);
  WCHAR c = static_cast<WCHAR>(reinterpret_cast<uintptr_t>(s));
  return reinterpret_cast<WCHAR*>(static_cast<uintptr_t>(map(c)));
}

}  // namespace

// Room excludes the terminator. The pair D83D DE00 with room 1 gives 0, since a cut at 1 would
// leave half a character. Reading s[room] stays inside the text because length is greater than
// room at that point.
size_t WideCutPoint(const WCHAR* s, size_t length, size_t room) {
  if (length <= room) return length;
  if (room > 0 && IsLead(s[room - 1]) && IsTrail(s[room])) return room - 1;
  return room;
}

}  // namespace qx

using qx::CompareWide;
using qx::CompareWideNoCase;

// ---------------------------------------------------------------- wide

size_t wcslen(const WCHAR* s) { return s ? std::char_traits<WCHAR>::length(s) : 0; }

size_t wcsnlen(const WCHAR* s, size_t max) { return s ? qx::LengthWithin(s, max) : 0; }

// A null source copies as an empty string: n is 0 and the extra unit is the terminator. dst must
// have room for n + 1 units.
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
  if (!dst) return dst;
  size_t n = wcslen(src);
  std::memmove(dst, src ? src : u"", (n + 1) * sizeof(WCHAR));
  return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
  if (dst) wcscpy(dst + wcslen(dst), src);
  return dst;
}

// Writes exactly count units: "abc" with count 5 gets two zeros, but with count 3 no terminator at
// all.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count) {
  if (!dst) return dst;
  size_t n = src ? qx::LengthWithin(src, count) : 0;
  if (n) std::memmove(dst, src, n * sizeof(WCHAR));
  std::fill(dst + n, dst + count, WCHAR{0});
  return dst;
}

int wcscmp(const WCHAR* a, const WCHAR* b) { return CompareWide(a, b, SIZE_MAX); }
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) { return CompareWide(a, b, count); }
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareWideNoCase(a, b, SIZE_MAX); }
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  return CompareWideNoCase(a, b, count);
}

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  if (!s) return nullptr;
  for (;; ++s) {
    // Tested before the end of the string, so a search for 0 finds the terminator.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}
WCHAR* wcschr(WCHAR* s, WCHAR c) {
  return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  if (!s) return nullptr;
  const WCHAR* found = nullptr;
  for (;; ++s) {
    // Also matches the terminator when c is 0, as the loop returns only after this test.
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) {
  return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c));
}

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern) {
  if (!s) return nullptr;
  size_t n = wcslen(pattern);
  // An empty or null pattern matches at the start. Returning here also keeps pattern[0] below from
  // reading a null pointer.
  if (n == 0) return s;
  for (; *s; ++s) {
    // The first unit is compared before the call to spare most calls. wcsncmp stops at the
    // terminator of s, so a pattern longer than the rest is no match.
    if (*s == pattern[0] && wcsncmp(s, pattern, n) == 0) return s;
  }
  return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), pattern));
}

WCHAR* _wcsdup(const WCHAR* s) { return qx::Duplicate(s); }

WCHAR towupper(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
  return qx::KeepInBmp(u_toupper(c), c);
}

WCHAR towlower(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  return qx::KeepInBmp(u_tolower(c), c);
}

WCHAR* _wcsupr(WCHAR* s) { return qx::MapInPlace(s, [](WCHAR c) { return towupper(c); }); }
WCHAR* _wcslwr(WCHAR* s) { return qx::MapInPlace(s, [](WCHAR c) { return towlower(c); }); }

LONG wcstol(const WCHAR* s, WCHAR** end, int base) {
  // Parsed against the unsigned 32-bit limit; the narrower signed limit depends on the sign and is
  // applied next.
  qx::Parsed parsed = qx::ParseInteger(s, end, base, 0xFFFFFFFFull);
  // The negative side reaches one further: "-2147483648" is accepted, while "2147483648" gives
  // INT32_MAX with ERANGE.
  uint64_t limit = parsed.negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (parsed.overflow || parsed.magnitude > limit) {
    errno = ERANGE;
    return parsed.negative ? INT32_MIN : INT32_MAX;
  }
  // Negated in 64 bits, because 2147483648 has no positive 32-bit signed value.
  int64_t value = static_cast<int64_t>(parsed.magnitude);
  return static_cast<LONG>(parsed.negative ? -value : value);
}

ULONG wcstoul(const WCHAR* s, WCHAR** end, int base) {
  qx::Parsed parsed = qx::ParseInteger(s, end, base, 0xFFFFFFFFull);
  // The sign does not matter on overflow; ParseInteger has already set ERANGE.
  if (parsed.overflow) return 0xFFFFFFFFu;
  ULONG value = static_cast<ULONG>(parsed.magnitude);
  // A minus sign wraps modulo 2^32: "-1" gives 0xFFFFFFFF without an error.
  return parsed.negative ? static_cast<ULONG>(0u - value) : value;
}

int _wtoi(const WCHAR* s) { return wcstol(s, nullptr, 10); }

int iswspace(WCHAR c) { return u_isspace(c) ? 1 : 0; }
int iswdigit(WCHAR c) { return u_isdigit(c) ? 1 : 0; }
int iswalpha(WCHAR c) { return u_isalpha(c) ? 1 : 0; }
int iswalnum(WCHAR c) { return u_isalnum(c) ? 1 : 0; }
// Goes through DigitValue, so only ASCII digits and letters count, unlike the ICU tests above.
int iswxdigit(WCHAR c) { return qx::DigitValue(c, 16) >= 0 ? 1 : 0; }

int lstrlenW(const WCHAR* s) { return static_cast<int>(std::min<size_t>(wcslen(s), INT32_MAX)); }
int lstrcmpW(const WCHAR* a, const WCHAR* b) { return CompareWide(a, b, SIZE_MAX); }
int lstrcmpiW(const WCHAR* a, const WCHAR* b) { return CompareWideNoCase(a, b, SIZE_MAX); }

// Ordinal comparison in which NORM_IGNORECASE is the only flag that counts. Equal strings give
// CSTR_EQUAL, not 0: 0 means invalid arguments.
int CompareStringW(DWORD, DWORD flags, const WCHAR* a, int lengthA, const WCHAR* b, int lengthB) {
  if (!a || !b || lengthA < -1 || lengthB < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A length of -1 means terminated text. A given length is taken as it is, so zero units inside
  // it are compared like others.
  const size_t na = lengthA < 0 ? wcslen(a) : static_cast<size_t>(lengthA);
  const size_t nb = lengthB < 0 ? wcslen(b) : static_cast<size_t>(lengthB);
  const bool fold = (flags & NORM_IGNORECASE) != 0;
  for (size_t i = 0; i < na && i < nb; ++i) {
    WCHAR ca = fold ? qx::FoldUnit(a[i]) : a[i];
    WCHAR cb = fold ? qx::FoldUnit(b[i]) : b[i];
    if (ca != cb) return ca < cb ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  // One text is a prefix of the other here, and the shorter sorts first: "ab" before "abc".
  if (na == nb) return CSTR_EQUAL;
  return na < nb ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

WCHAR* lstrcpyW(WCHAR* dst, const WCHAR* src) { return wcscpy(dst, src); }

WCHAR* lstrcpynW(WCHAR* dst, const WCHAR* src, int size) {
  if (!dst || size <= 0) return dst;
  if (!src) src = u"";
  size_t room = static_cast<size_t>(size) - 1;
  // Size includes the terminator. Looking one unit past the room shows WideCutPoint whether the
  // cut would split a pair. With size 4, "abcdef" becomes "abc".
  size_t n = qx::WideCutPoint(src, qx::LengthWithin(src, room + 1), room);
  std::memmove(dst, src, n * sizeof(WCHAR));
  dst[n] = 0;
  return dst;
}

WCHAR* lstrcatW(WCHAR* dst, const WCHAR* src) { return wcscat(dst, src); }

WCHAR* CharUpperW(WCHAR* s) { return qx::MapCharArgument(s, [](WCHAR c) { return towupper(c); }); }
WCHAR* CharLowerW(WCHAR* s) { return qx::MapCharArgument(s, [](WCHAR c) { return towlower(c); }); }

// ---------------------------------------------------------------- narrow

int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, SIZE_MAX); }
// Only ASCII letters fold here; bytes from 0x80 up must match exactly.
int _strnicmp(const char* a, const char* b, size_t count) {
  return qx::Compare<unsigned char>(a, b, count, qx::FoldAscii);
}

char* _strdup(const char* s) { return qx::Duplicate(s); }
char* _strupr(char* s) {
  return qx::MapInPlace(s, [](char c) { return static_cast<char>(qx::UpperAscii(c)); });
}
char* _strlwr(char* s) {
  return qx::MapInPlace(s, [](char c) { return static_cast<char>(qx::FoldAscii(c)); });
}

// ---------------------------------------------------------------- safe strings

HRESULT StringCchCopyA(char* dst, size_t size, const char* src) {
  // SIZE_MAX leaves the destination size as the only limit.
  return qx::CopyBounded(dst, size, src, SIZE_MAX);
}
HRESULT StringCchCopyW(WCHAR* dst, size_t size, const WCHAR* src) {
  return qx::CopyBounded(dst, size, src, SIZE_MAX);
}
HRESULT StringCchCopyNA(char* dst, size_t size, const char* src, size_t count) {
  return qx::CopyBounded(dst, size, src, count);
}
HRESULT StringCchCopyNW(WCHAR* dst, size_t size, const WCHAR* src, size_t count) {
  return qx::CopyBounded(dst, size, src, count);
}
HRESULT StringCchCatA(char* dst, size_t size, const char* src) {
  // Size is that of the whole buffer, including the text already in it.
  return qx::CatBounded(dst, size, src, SIZE_MAX);
}
HRESULT StringCchCatW(WCHAR* dst, size_t size, const WCHAR* src) {
  return qx::CatBounded(dst, size, src, SIZE_MAX);
}
HRESULT StringCchCatNA(char* dst, size_t size, const char* src, size_t count) {
  return qx::CatBounded(dst, size, src, count);
}
HRESULT StringCchCatNW(WCHAR* dst, size_t size, const WCHAR* src, size_t count) {
  return qx::CatBounded(dst, size, src, count);
}
HRESULT StringCchLengthA(const char* s, size_t max, size_t* length) {
  return qx::LengthBounded(s, max, length);
}
HRESULT StringCchLengthW(const WCHAR* s, size_t max, size_t* length) {
  return qx::LengthBounded(s, max, length);
}
