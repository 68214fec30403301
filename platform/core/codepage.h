// Code-page conversion between 8-bit text and UTF-16.
// CP_ACP and CP_OEMCP are the device's system code pages (1252 and 437).
// UTF-8 and 1252 are converted by hand (they are on every hot path); every
// other Windows code page number goes through an ICU converter.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// Win32 contracts: a count of -1 means "up to and including the
// terminator"; a destination size of 0 asks for the size needed. Results
// count units written (or needed); 0 with GetLastError
// ERROR_INSUFFICIENT_BUFFER when the output does not fit,
// ERROR_INVALID_PARAMETER for an unknown code page or bad arguments,
// ERROR_NO_UNICODE_TRANSLATION (1113) for invalid input with
// MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS.
//
// Invalid UTF-8 becomes U+FFFD (one per maximal invalid subsequence); a
// lone surrogate becomes the UTF-8 of U+FFFD. Bytes a code page does not
// define become U+FFFD; characters it cannot represent become the default
// character ('?' unless `defaultChar` says otherwise), and `usedDefault`
// reports it. There is no best-fit mapping: a character is either the
// page's own or the default character. For UTF-8 and UTF-7 `defaultChar`
// and `usedDefault` must be null. 1252's five undefined bytes (0x81 0x8D
// 0x8F 0x90 0x9D) map to the C1 controls of the same value and back, so
// any byte string survives a round trip.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcCount, WCHAR* dst,
                        int dstSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcCount, char* dst,
                        int dstSize, const char* defaultChar, BOOL* usedDefault);
#define ERROR_NO_UNICODE_TRANSLATION 1113L

UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT codePage);

// The code pages the platform's ICU converts (CP_INSTALLED and
// CP_SUPPORTED give the same list), in ascending order, each handed to
// `proc` as its decimal number; the enumeration stops when `proc` answers
// FALSE. FALSE with ERROR_INVALID_PARAMETER without `proc` or with other
// flags.
#define CP_INSTALLED 0x00000001
#define CP_SUPPORTED 0x00000002
using CODEPAGE_ENUMPROCW = BOOL (*)(LPWSTR codePageString);
BOOL EnumSystemCodePagesW(CODEPAGE_ENUMPROCW proc, DWORD flags);
// A byte is a lead byte when ICU finds it, alone, an incomplete sequence of
// the page: never in single-byte pages nor in UTF-8.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

namespace qx {
// Convenience for platform code: whole-string conversions that never fail
// (unconvertible characters become '?', invalid input U+FFFD; a null text
// or an unknown code page gives an empty string).
std::u16string Widen(const char* text, UINT codePage = CP_ACP);
std::string Narrow(const WCHAR* text, UINT codePage = CP_ACP);
std::u16string WidenUtf8(const std::string& text);
std::string NarrowUtf8(const std::u16string& text);

// Single characters of the system code page, for code that converts as it
// goes (the formatter). WideToCp1252 answers false, leaving `out` alone,
// for a unit 1252 cannot represent (surrogates included).
WCHAR Cp1252ToWide(unsigned char byte);
bool WideToCp1252(WCHAR unit, char* out);
}  // namespace qx
