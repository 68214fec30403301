// Code-page conversion between 8-bit text and UTF-16, through ICU.
// CP_ACP and CP_OEMCP are the device's system code pages (1252 and 437).
#pragma once

#include <string>

#include "platform/core/wintypes.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF7 65000
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// Win32 contracts: a count of -1 means "up to and including the
// terminator"; a destination size of 0 asks for the size needed. Results
// count units written (or needed); 0 with GetLastError
// ERROR_INSUFFICIENT_BUFFER when the output does not fit,
// ERROR_INVALID_PARAMETER for an unknown code page,
// ERROR_NO_UNICODE_TRANSLATION (1113) for invalid input with
// MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcCount, WCHAR* dst,
                        int dstSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcCount, char* dst,
                        int dstSize, const char* defaultChar, BOOL* usedDefault);
#define ERROR_NO_UNICODE_TRANSLATION 1113L

UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT codePage);

namespace qx {
// Convenience for platform code: whole-string conversions that never fail
// (unconvertible characters become '?').
std::u16string Widen(const char* text, UINT codePage = CP_ACP);
std::string Narrow(const WCHAR* text, UINT codePage = CP_ACP);
std::u16string WidenUtf8(const std::string& text);
std::string NarrowUtf8(const std::u16string& text);
}  // namespace qx
