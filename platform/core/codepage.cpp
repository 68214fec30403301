/*
 * Converts text between UTF-16 and code pages, with hand-written paths for UTF-8 and 1252 and ICU
 * converters for other pages. The Win32 calls check their arguments, pick a path through ToWide or
 * ToNarrow, and let Finish turn the outcome into a count or a last error. The string helpers take
 * the same paths through Collect, which sizes the result. All paths write through Out, which goes
 * on counting when the buffer is full, so one routine serves both measuring and converting. ICU
 * converters are opened once per page, cached for the life of the process and used under the
 * page's lock.
 */
#include "platform/core/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <unordered_map>

namespace qx {
namespace {

// Stands for undecodable input in both directions between UTF-8 and UTF-16, and for failed ICU
// decoding.
constexpr WCHAR kReplacement = 0xFFFD;

bool IsLead(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsTrail(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

// ---------------------------------------------------------------- 1252

// 0x80-0x9F; the rest of the page is Latin-1. The five bytes the page
// leaves undefined keep their C1 control value so that bytes round-trip.
constexpr WCHAR kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte 0x80 gives U+20AC from the small table, while 0xE9 is outside its range and gives U+00E9.
constexpr std::array<WCHAR, 256> MakeCp1252ToWide() {
  std::array<WCHAR, 256> table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<WCHAR>(b);
  }
  return table;
}

// Every UTF-16 unit to its byte; 0 stands for "not in the page" except
// for U+0000 itself.
constexpr std::array<unsigned char, 65536> MakeWideToCp1252() {
  std::array<unsigned char, 65536> table{};
  constexpr std::array<WCHAR, 256> forward = MakeCp1252ToWide();
  // Starts at 1 because entry 0 is already right. Byte 0x80 maps forward to U+20AC, so entry
  // 0x20AC becomes 0x80; no two bytes share a unit, so none overwrites another.
  for (int b = 1; b < 256; ++b) table[forward[b]] = static_cast<unsigned char>(b);
  return table;
}

constexpr std::array<WCHAR, 256> kToWide1252 = MakeCp1252ToWide();
// One entry for each possible WCHAR, so lookups need no range check.
constexpr std::array<unsigned char, 65536> kFromWide1252 = MakeWideToCp1252();

// ---------------------------------------------------------------- output

// Output that counts everything and stores what fits; a null destination
// only counts.
template <class T>
struct Out {
  T* dst = nullptr;
  size_t cap = 0;
  // The length the whole output needs, which may exceed what was stored; only the first `cap`
  // items are in `dst`.
  size_t len = 0;
  void Put(T c) {
    if (len < cap) dst[len] = c;
    ++len;
  }
  bool Overflowed() const { return len > cap; }
};

// Finish maps kInvalidInput to ERROR_NO_UNICODE_TRANSLATION and kUnknownPage to
// ERROR_INVALID_PARAMETER.
enum class Status { kOk, kInvalidInput, kUnknownPage };

enum class Page { kCp1252, kUtf8, kIcu };

// Turns the symbolic pages into numbers. The values must agree with GetACP and GetOEMCP.
UINT ResolveCodePage(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return 1252;
    case CP_OEMCP:
      return 437;
    default:
      return codePage;
  }
}

// ---------------------------------------------------------------- UTF-8

// Decodes with one U+FFFD per maximal invalid subsequence, as Unicode
// recommends; `strict` stops at the first invalid byte instead.
Status Utf8ToWide(const unsigned char* s, size_t n, bool strict, Out<WCHAR>& out) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.Put(b);
      ++i;
      continue;
    }
    // Bytes that cannot start a sequence: continuation bytes, 0xC0 and 0xC1 (which could only
    // encode ASCII the long way), and those that would begin values above U+10FFFF.
    if (b < 0xC2 || b > 0xF4) {
      if (strict) return Status::kInvalidInput;
      out.Put(kReplacement);
      ++i;
      continue;
    }
    int need = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The allowed range for the next byte. Only the first continuation byte can be narrower than
    // 0x80 to 0xBF, so the loop widens the range again after it.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. E2 82
    // AC starts with 0x2, becomes 0x82, then 0x20AC.
    uint32_t cp = b & (0x3F >> need);
    size_t j = i + 1;
    int got = 0;
    for (; got < need; ++got, ++j) {
      if (j >= n || s[j] < lo || s[j] > hi) break;
      cp = (cp << 6) | (s[j] & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    if (got < need) {
      if (strict) return Status::kInvalidInput;
      out.Put(kReplacement);
      // Resumes at the byte that did not fit, without consuming it: E2 82 41 gives one U+FFFD and
      // then "A". In E0 80 the second byte is already out of range, so it is examined again as a
      // lead and gives a second U+FFFD.
      i = j;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits the 20 bits left into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      cp -= 0x10000;
      out.Put(static_cast<WCHAR>(0xD800 + (cp >> 10)));
      out.Put(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.Put(static_cast<WCHAR>(cp));
    }
    i = j;
  }
  return Status::kOk;
}

// Writes at most three bytes per UTF-16 unit, since a surrogate pair takes four bytes for two
// units. Unpaired surrogates become U+FFFD, or stop the conversion when `strict` is set.
Status WideToUtf8(const WCHAR* s, size_t n, bool strict, Out<char>& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = s[i];
    if (cp < 0x80) {
      out.Put(static_cast<char>(cp));
      continue;
    }
    if (cp < 0x800) {
      out.Put(static_cast<char>(0xC0 | (cp >> 6)));
      out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
      continue;
    }
    if (IsLead(s[i]) && i + 1 < n && IsTrail(s[i + 1])) {
      // Joins the pair, so D83D DE00 becomes 0x1F600 and is written as F0 9F 98 80. The extra
      // increment skips the trail unit, which would otherwise be taken for an unpaired one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      out.Put(static_cast<char>(0xF0 | (cp >> 18)));
      out.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
      continue;
    }
    if (IsLead(s[i]) || IsTrail(s[i])) {
      if (strict) return Status::kInvalidInput;
      // Falls through to the three-byte form below, which writes EF BF BD.
      cp = kReplacement;
    }
    out.Put(static_cast<char>(0xE0 | (cp >> 12)));
    out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return Status::kOk;
}

// ---------------------------------------------------------------- ICU

// One converter per code page, shared by all threads under its own lock
// (an ICU converter carries state and is not thread-safe).
struct IcuPage {
  std::mutex lock;
  UConverter* converter = nullptr;
  char defaultChar[4] = {'?'};  // the page's own '?'
  // Bytes of defaultChar in use, from 1 to 4; the array has no terminator to rely on.
  int32_t defaultLength = 1;
};

// Pages whose ICU name does not follow from the number; the rest are tried as "windows-N" and then
// "ibm-N".
const char* KnownIcuName(UINT codePage) {
  switch (codePage) {
    case 28591:
      return "ISO-8859-1";
    case 50220:
    case 50221:
    case 50222:
      return "ISO-2022-JP";
    case 50225:
      return "ISO-2022-KR";
    case 51932:
      return "EUC-JP";
    case 52936:
      return "HZ";
    case 65000:
      return "UTF-7";
    default:
      return nullptr;
  }
}

// Unicode encodings are not code pages for these calls (as on the device).
bool IsUnicodeConverter(UConverter* converter) {
  switch (ucnv_getType(converter)) {
    case UCNV_UTF8:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
    case UCNV_UTF16:
    case UCNV_UTF32:
    case UCNV_CESU8:
    case UCNV_SCSU:
    case UCNV_BOCU1:
    case UCNV_IMAP_MAILBOX:
      return true;
    default:
      return false;
  }
}

// Returns a new converter that the caller must close or keep, or null. The "windows-" name is
// tried first, so it wins when ICU knows both.
UConverter* OpenConverter(UINT codePage) {
  std::string candidates[3];
  if (const char* known = KnownIcuName(codePage)) {
    candidates[0] = known;
  } else {
    candidates[0] = "windows-" + std::to_string(codePage);
    candidates[1] = "ibm-" + std::to_string(codePage);
  }
  for (const std::string& name : candidates) {
    if (name.empty()) continue;
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &error);
    if (U_FAILURE(error) || !converter) continue;
    // The number may name a Unicode encoding in ICU; it is closed here and the next name is tried.
    if (IsUnicodeConverter(converter) && codePage != CP_UTF7) {
      ucnv_close(converter);
      continue;
    }
    return converter;
  }
  return nullptr;
}

// The returned pointer stays good after the lock is released, because pages are held by unique_ptr
// and no entry is erased. Failures are cached as null too, so an unknown page is looked up in ICU
// only once.
IcuPage* FindIcuPage(UINT codePage) {
  struct Cache {
    std::mutex lock;
    std::unordered_map<UINT, std::unique_ptr<IcuPage>> pages;  // null: unknown page
  };
  static Cache* cache = new Cache;  // outlives static destructors
  std::lock_guard<std::mutex> hold(cache->lock);
  auto found = cache->pages.find(codePage);
  if (found != cache->pages.end()) return found->second.get();
  std::unique_ptr<IcuPage> page;
  if (UConverter* converter = OpenConverter(codePage)) {
    page = std::make_unique<IcuPage>();
    page->converter = converter;
    // The question mark is converted by the page itself because its byte can differ: in an EBCDIC
    // page it is 0x6F, not 0x3F.
    const UChar question = u'?';
    UErrorCode error = U_ZERO_ERROR;
    int32_t length =
        ucnv_fromUChars(converter, page->defaultChar, sizeof page->defaultChar, &question, 1, &error);
    // A result that fills all four bytes is only a "not terminated" warning in ICU, which
    // U_SUCCESS accepts.
    if (U_SUCCESS(error) && length > 0 && length <= 4) page->defaultLength = length;
    else page->defaultChar[0] = '?';
    ucnv_reset(converter);
  }
  IcuPage* result = page.get();
  cache->pages.emplace(codePage, std::move(page));
  return result;
}

// ICU also calls the callbacks when a converter is reset or closed. Those calls must be ignored,
// as the context they carry may belong to a call that has already returned.
bool IsConversionFailure(UConverterCallbackReason reason) {
  return reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR;
}

struct ToWideContext {
  bool strict = false;
  bool failed = false;
};

// Called by ICU for each sequence it cannot decode. Clearing the error and writing U+FFFD lets the
// conversion go on.
void ToWideCallback(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                    UConverterCallbackReason reason, UErrorCode* error) {
  if (!IsConversionFailure(reason)) return;
  auto* state = static_cast<ToWideContext*>(const_cast<void*>(context));
  if (state->strict) {
    state->failed = true;
    return;  // leaving the error set stops the conversion
  }
  *error = U_ZERO_ERROR;
  const UChar replacement = kReplacement;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

struct ToNarrowContext {
  const char* defaultChar = nullptr;
  int32_t defaultLength = 0;
  bool usedDefault = false;
};

// Writes the default bytes for each character the page lacks and records that it did; this flag is
// what the caller finally sees as `usedDefault`.
void ToNarrowCallback(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                      UChar32, UConverterCallbackReason reason, UErrorCode* error) {
  if (!IsConversionFailure(reason)) return;
  auto* state = static_cast<ToNarrowContext*>(const_cast<void*>(context));
  state->usedDefault = true;
  *error = U_ZERO_ERROR;
  // Written as raw bytes in the target page, not converted again, so the default must already be
  // in that encoding.
  ucnv_cbFromUWriteBytes(args, state->defaultChar, state->defaultLength, 0, error);
}

// Runs one conversion step after another into a local chunk, passing the
// chunk on, until the converter has no more output.
template <class Unit, class Step>
UErrorCode Pump(Out<Unit>& out, Step step) {
  Unit chunk[1024];
  UErrorCode error;
  do {
    error = U_ZERO_ERROR;
    Unit* target = chunk;
    step(&target, chunk + 1024, &error);
    for (Unit* p = chunk; p < target; ++p) out.Put(*p);
  } while (error == U_BUFFER_OVERFLOW_ERROR);
  return error;
}

// The callbacks' contexts live on the stack of one call: each call sets
// its own before converting, and the callbacks look at the context only
// for a real conversion failure (not for the reset that starts a call).
Status IcuToWide(IcuPage& page, const char* src, size_t n, bool strict, Out<WCHAR>& out) {
  if (n > INT32_MAX) return Status::kInvalidInput;
  // Held for the whole conversion: the reset, the callback with its context and the shift state
  // all belong to the shared converter.
  std::lock_guard<std::mutex> hold(page.lock);
  UConverter* converter = page.converter;
  ucnv_reset(converter);
  ToWideContext context;
  context.strict = strict;
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter, ToWideCallback, &context, nullptr, nullptr, &error);
  const char* source = src;
  error = Pump(out, [&](UChar** target, UChar* limit, UErrorCode* status) {
    // Flushing is on for each pass, so a sequence cut off at the end of the input is reported to
    // the callback instead of being held for a later call.
    ucnv_toUnicode(converter, target, limit, &source, src + n, nullptr, true, status);
  });
  // Both tests lead to the same result: the callback's flag marks a strict stop, the error code
  // anything else ICU refused.
  return context.failed || U_FAILURE(error) ? Status::kInvalidInput : Status::kOk;
}

Status IcuToNarrow(IcuPage& page, const WCHAR* src, size_t n, const char* defaultChar,
                   bool* usedDefault, Out<char>& out) {
  if (n > INT32_MAX) return Status::kInvalidInput;
  std::lock_guard<std::mutex> hold(page.lock);
  UConverter* converter = page.converter;
  ucnv_reset(converter);
  ToNarrowContext context;
  if (defaultChar) {
    // A double-byte default is a lead byte followed by its trail byte.
    bool twoBytes = ucnv_getMaxCharSize(converter) > 1 &&
                    (static_cast<unsigned char>(defaultChar[0]) & 0x80) && defaultChar[1] != 0;
    // The caller's default is taken as one byte unless the page is multibyte, the first byte has
    // its high bit set and a second one follows. So 81 45 counts as two bytes and "?" as one.
    context.defaultChar = defaultChar;
    context.defaultLength = twoBytes ? 2 : 1;
  } else {
    context.defaultChar = page.defaultChar;
    context.defaultLength = page.defaultLength;
  }
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter, ToNarrowCallback, &context, nullptr, nullptr, &error);
  const UChar* source = src;
  error = Pump(out, [&](char** target, char* limit, UErrorCode* status) {
    ucnv_fromUnicode(converter, target, limit, &source, src + n, nullptr, true, status);
  });
  *usedDefault = context.usedDefault;
  return U_FAILURE(error) ? Status::kInvalidInput : Status::kOk;
}

// ---------------------------------------------------------------- dispatch

Status ToWide(UINT codePage, bool strict, const char* src, size_t n, Out<WCHAR>& out) {
  codePage = ResolveCodePage(codePage);
  if (codePage == CP_UTF8) {
    return Utf8ToWide(reinterpret_cast<const unsigned char*>(src), n, strict, out);
  }
  if (codePage == 1252) {
    for (size_t i = 0; i < n; ++i) out.Put(kToWide1252[static_cast<unsigned char>(src[i])]);
    return Status::kOk;
  }
  IcuPage* page = FindIcuPage(codePage);
  if (!page) return Status::kUnknownPage;
  return IcuToWide(*page, src, n, strict, out);
}

// `strict` affects only UTF-8; 1252 and ICU pages replace what they cannot represent and report it
// through `usedDefault`.
Status ToNarrow(UINT codePage, bool strict, const WCHAR* src, size_t n, const char* defaultChar,
                bool* usedDefault, Out<char>& out) {
  *usedDefault = false;
  codePage = ResolveCodePage(codePage);
  if (codePage == CP_UTF8) return WideToUtf8(src, n, strict, out);
  if (codePage == 1252) {
    // Only the first byte of the caller's default is used, as the page is single-byte.
    char fallback = defaultChar ? defaultChar[0] : '?';
    for (size_t i = 0; i < n; ++i) {
      char byte;
      if (WideToCp1252(src[i], &byte)) {
        out.Put(byte);
        continue;
      }
      // A surrogate pair gives one default character, not two; an unpaired surrogate also gives
      // one.
      if (IsLead(src[i]) && i + 1 < n && IsTrail(src[i + 1])) ++i;  // one character
      out.Put(fallback);
      *usedDefault = true;
    }
    return Status::kOk;
  }
  IcuPage* page = FindIcuPage(codePage);
  if (!page) return Status::kUnknownPage;
  return IcuToNarrow(*page, src, n, defaultChar, usedDefault, out);
}

// Runs a conversion into a string: first into a guessed size, again with
// the exact size when the guess was short.
template <class T, class Convert>
std::basic_string<T> Collect(size_t guess, Convert convert) {
  std::basic_string<T> text(guess, T{});
  Out<T> out{text.data(), text.size()};
  if (convert(out) != Status::kOk) return {};
  if (out.Overflowed()) {
    text.assign(out.len, T{});
    out = Out<T>{text.data(), text.size()};
    if (convert(out) != Status::kOk) return {};
  }
  text.resize(out.len);
  return text;
}

// A source count of -1 means zero-terminated text; zero and other negatives are refused. A
// destination size of zero asks for the length only, so the pointer may then be null.
bool BadArguments(const void* src, int srcCount, const void* dst, int dstSize) {
  return !src || srcCount == 0 || srcCount < -1 || dstSize < 0 || (dstSize > 0 && !dst) ||
         (dstSize > 0 && src == dst);
}

// The common tail of both calls: Win32 results and last errors.
template <class T>
int Finish(Status status, const Out<T>& out) {
  if (status == Status::kUnknownPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (status == Status::kInvalidInput) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // The count is returned as an int, so a longer result cannot be reported.
  if (out.len > INT_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With a null destination the capacity is zero and the output counts as overflowed, but that is
  // the measuring call and returns the length. With a real one, the part that fitted has already
  // been written when this fails.
  if (out.dst && out.Overflowed()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(out.len);
}

}  // namespace

WCHAR Cp1252ToWide(unsigned char byte) { return kToWide1252[byte]; }

// Returns false and leaves `out` alone when the page lacks the unit. A table value of zero is a
// real result only for U+0000.
bool WideToCp1252(WCHAR unit, char* out) {
  unsigned char byte = kFromWide1252[unit];
  if (byte == 0 && unit != 0) return false;
  *out = static_cast<char>(byte);
  return true;
}

// Stops at the first zero byte, and null gives an empty string. The guess of one unit per byte is
// enough for UTF-8 and 1252.
std::u16string Widen(const char* text, UINT codePage) {
  if (!text) return {};
  size_t n = strlen(text);
  return Collect<WCHAR>(n, [&](Out<WCHAR>& out) { return ToWide(codePage, false, text, n, out); });
}

std::string Narrow(const WCHAR* text, UINT codePage) {
  if (!text) return {};
  size_t n = std::char_traits<WCHAR>::length(text);
  // Three bytes per unit cover UTF-8 fully; a page that needs more, for instance because of escape
  // sequences, goes through Collect's second run.
  return Collect<char>(n * 3, [&](Out<char>& out) {
    bool used;
    return ToNarrow(codePage, false, text, n, nullptr, &used, out);
  });
}

// Uses the string's own size, so zeros inside it are converted, which Widen cannot do.
std::u16string WidenUtf8(const std::string& text) {
  return Collect<WCHAR>(text.size(), [&](Out<WCHAR>& out) {
    return Utf8ToWide(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false,
                      out);
  });
}

std::string NarrowUtf8(const std::u16string& text) {
  return Collect<char>(text.size() * 3, [&](Out<char>& out) {
    return WideToUtf8(text.data(), text.size(), false, out);
  });
}

}  // namespace qx

using qx::Out;

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcCount, WCHAR* dst,
                        int dstSize) {
  if (qx::BadArguments(src, srcCount, dst, dstSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is part of the input, so it is converted and counted: "abc" gives 4.
  // With an explicit count no terminator is added.
  size_t n = srcCount == -1 ? strlen(src) + 1 : static_cast<size_t>(srcCount);
  // The size was checked to be non-negative above, so the cast keeps its value. The destination is
  // set to null for size zero, which is how Finish recognises a measuring call.
  Out<WCHAR> out{dstSize > 0 ? dst : nullptr, static_cast<size_t>(dstSize)};
  qx::Status status = qx::ToWide(codePage, (flags & MB_ERR_INVALID_CHARS) != 0, src, n, out);
  return qx::Finish(status, out);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcCount, char* dst,
                        int dstSize, const char* defaultChar, BOOL* usedDefault) {
  // Resolved before the checks so that they see the real page number.
  UINT page = qx::ResolveCodePage(codePage);
  bool unicodePage = page == CP_UTF8 || page == CP_UTF7;
  // UTF-8 and UTF-7 can express every character, so asking for a default character or for its use
  // is an error.
  if (qx::BadArguments(src, srcCount, dst, dstSize) ||
      (unicodePage && (defaultChar || usedDefault))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcCount == -1 ? std::char_traits<WCHAR>::length(src) + 1
                            : static_cast<size_t>(srcCount);
  Out<char> out{dstSize > 0 ? dst : nullptr, static_cast<size_t>(dstSize)};
  bool used = false;
  qx::Status status = qx::ToNarrow(page, (flags & WC_ERR_INVALID_CHARS) != 0, src, n, defaultChar,
                                   &used, out);
  // Set even when Finish goes on to report a failure such as a short buffer.
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  return qx::Finish(status, out);
}

UINT GetACP() { return 1252; }
UINT GetOEMCP() { return 437; }

// The symbolic values are not page numbers and give FALSE, though the conversion calls accept
// them. For other pages the test opens the converter, which then stays cached for later
// conversions.
BOOL IsValidCodePage(UINT codePage) {
  if (codePage == CP_UTF8 || codePage == 1252) return TRUE;
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP) return FALSE;
  return qx::FindIcuPage(codePage) ? TRUE : FALSE;
}

// Passes the numbers in ascending order, without duplicates, and gives the same list for both
// flags. The list is built on the first valid call and kept.
BOOL EnumSystemCodePagesW(CODEPAGE_ENUMPROCW proc, DWORD flags) {
  if (!proc || (flags != CP_INSTALLED && flags != CP_SUPPORTED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The numbers ICU knows the pages by ("windows-1250", "ibm-37", "cp936"),
  // kept when the platform opens them as it opens a page to convert.
  static const std::vector<UINT>* pages = [] {
    std::set<UINT> numbers = {CP_UTF8, 1252, 28591, 50220, 50221, 50222, 50225, 51932, 52936, 65000};
    const int32_t converters = ucnv_countAvailable();
    for (int32_t k = 0; k < converters; ++k) {
      const char* name = ucnv_getAvailableName(k);
      UErrorCode error = U_ZERO_ERROR;
      const uint16_t aliases = ucnv_countAliases(name, &error);
      for (uint16_t a = 0; U_SUCCESS(error) && a < aliases; ++a) {
        const char* alias = ucnv_getAlias(name, a, &error);
        if (U_FAILURE(error) || !alias) break;
        for (const char* prefix : {"windows-", "ibm-", "cp"}) {
          const size_t length = strlen(prefix);
          if (strncmp(alias, prefix, length) != 0) continue;
          const char* digits = alias + length;
          unsigned long number = 0;
          size_t count = 0;
          // Stopping once the number passes 65535 keeps long digit runs from overflowing.
          while (digits[count] >= '0' && digits[count] <= '9' && number <= 65535)
            number = number * 10 + unsigned(digits[count++] - '0');
          // The digits must run to the end of the alias: "ibm-37" gives 37, while a name with a
          // suffix after the number is skipped.
          if (count > 0 && digits[count] == 0 && number > 0 && number <= 65535) numbers.insert(UINT(number));
        }
      }
    }
    auto* valid = new std::vector<UINT>;
    // An alias only shows that ICU has such a number; it is kept if OpenConverter can also reach
    // it by the names it tries.
    for (UINT number : numbers)
      if (IsValidCodePage(number)) valid->push_back(number);
    return valid;
  }();
  for (UINT number : *pages) {
    std::u16string text;
    for (char c : std::to_string(number)) text += char16_t(c);
    // The text lives only for this one call, so the callback must copy what it wants to keep.
    // Returning FALSE ends the listing early, and the function still returns TRUE.
    if (!proc(text.data())) break;
  }
  return TRUE;
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
  if (codePage == CP_UTF8 || codePage == 1252 || !IsValidCodePage(codePage)) return FALSE;
  // A private converter rather than the cached one: this test changes the callback and leaves a
  // half-read character behind, and it needs no page lock this way.
  UConverter* converter = qx::OpenConverter(codePage);
  if (!converter) return FALSE;
  BOOL lead = FALSE;
  if (ucnv_getMaxCharSize(converter) > 1) {
    UErrorCode error = U_ZERO_ERROR;
    // With the stop callback an invalid byte raises an error; the default callback would write a
    // replacement character instead.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    UChar out[4];
    UChar* target = out;
    const char* source = reinterpret_cast<const char*>(&testChar);
    // Not flushed: a byte that waits for the next one is a lead byte.
    ucnv_toUnicode(converter, &target, out + 4, &source, source + 1, nullptr, FALSE, &error);
    // In page 932 byte 0x81 gives no output and stays pending, so it is a lead byte; 0x41 gives
    // "A" at once and is not.
    lead = U_SUCCESS(error) && target == out && ucnv_toUCountPending(converter, &error) > 0;
  }
  ucnv_close(converter);
  return lead;
}
