// Text functions over narrow (8-bit) and wide (UTF-16, char16_t) strings.
// The wide ones carry the C library's names as overloads for char16_t, so
// code reads as it was designed (wcslen, _wcsicmp, wcsstr ...). Case
// mapping of wide text is Unicode simple case mapping, one UTF-16 unit at a
// time (case-insensitive comparisons use simple case folding); narrow text
// folds ASCII only. Comparisons are ordinal (by UTF-16 unit / byte).
//
// A null string is tolerated everywhere: it reads as empty for lengths and
// searches, and sorts before every non-null string.
//
// Bounded functions take the buffer size in characters, never write past
// it, and always terminate a non-empty buffer; text that does not fit is cut
// at a character boundary (never inside a surrogate pair).
#pragma once

// The C library's own declarations come first, so that std::wcstol and the
// like stay the wchar_t functions and do not pick up the overloads below.
#include <cwchar>
#include <cwctype>

#include "platform/core/wintypes.h"

// Wide text.
size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t max);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);  // unbounded: only where sizes are known
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);  // unbounded: only where sizes are known
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count);  // C semantics: pads, may not terminate
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* pattern);
WCHAR* wcsstr(WCHAR* s, const WCHAR* pattern);
WCHAR* _wcsdup(const WCHAR* s);  // malloc'd; free()
WCHAR* _wcsupr(WCHAR* s);
WCHAR* _wcslwr(WCHAR* s);
// As C, for bases 0 and 2 to 36, but with the device's 32-bit long: out of
// range gives LONG_MIN / LONG_MAX (0xFFFFFFFF for wcstoul) and errno ERANGE.
LONG wcstol(const WCHAR* s, WCHAR** end, int base);
ULONG wcstoul(const WCHAR* s, WCHAR** end, int base);
int _wtoi(const WCHAR* s);
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
int iswspace(WCHAR c);
int iswdigit(WCHAR c);
int iswalpha(WCHAR c);
int iswalnum(WCHAR c);
int iswxdigit(WCHAR c);

int lstrlenW(const WCHAR* s);
int lstrcmpW(const WCHAR* a, const WCHAR* b);
int lstrcmpiW(const WCHAR* a, const WCHAR* b);
WCHAR* lstrcpyW(WCHAR* dst, const WCHAR* src);
WCHAR* lstrcpynW(WCHAR* dst, const WCHAR* src, int size);  // bounded, terminates
WCHAR* lstrcatW(WCHAR* dst, const WCHAR* src);
// The one sort order of names: with NORM_IGNORECASE both texts are case
// folded, then compared by UTF-16 unit (as lstrcmpi and _wcsicmp); without
// it by unit alone. The locale is accepted and not used, so every list
// sorts alike on every machine. Lengths of -1 read to the terminator.
// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN; 0 with
// ERROR_INVALID_PARAMETER for a null text or a length below -1.
#define NORM_IGNORECASE 0x00000001u
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3
int CompareStringW(DWORD locale, DWORD flags, const WCHAR* a, int lengthA, const WCHAR* b,
                   int lengthB);
#define CompareString CompareStringW

#define lstrlen lstrlenW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
// As Win32, a "pointer" whose high 16 bits are zero is a single character,
// converted and returned in the same way.
WCHAR* CharUpperW(WCHAR* s);
WCHAR* CharLowerW(WCHAR* s);
#define CharUpper CharUpperW
#define CharLower CharLowerW

// Narrow text.
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
char* _strdup(const char* s);
char* _strupr(char* s);
char* _strlwr(char* s);

// Bounded copies and joins, in the safe-string style: S_OK, or
// STRSAFE_E_INSUFFICIENT_BUFFER with the text cut and terminated.
// A size of 0 or above STRSAFE_MAX_CCH, a null destination or source, or a
// destination of StringCchCat that holds no terminator within `size` give
// STRSAFE_E_INVALID_PARAMETER (the destination, when it can be, is left
// terminated).
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007A)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057)
#define STRSAFE_MAX_CCH 2147483647
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
HRESULT StringCchCopyA(char* dst, size_t size, const char* src);
HRESULT StringCchCopyW(WCHAR* dst, size_t size, const WCHAR* src);
HRESULT StringCchCopyNA(char* dst, size_t size, const char* src, size_t count);
HRESULT StringCchCopyNW(WCHAR* dst, size_t size, const WCHAR* src, size_t count);
HRESULT StringCchCatA(char* dst, size_t size, const char* src);
HRESULT StringCchCatW(WCHAR* dst, size_t size, const WCHAR* src);
HRESULT StringCchCatNA(char* dst, size_t size, const char* src, size_t count);
HRESULT StringCchCatNW(WCHAR* dst, size_t size, const WCHAR* src, size_t count);
HRESULT StringCchLengthA(const char* s, size_t max, size_t* length);
HRESULT StringCchLengthW(const WCHAR* s, size_t max, size_t* length);
#define StringCchCopy StringCchCopyW
#define StringCchCopyN StringCchCopyNW
#define StringCchCat StringCchCatW
#define StringCchCatN StringCchCatNW
#define StringCchLength StringCchLengthW

namespace qx {
// Where a wide text of `length` units must be cut to fit `room` units
// (terminator excluded) without splitting a surrogate pair: `length` when
// it fits, else `room` or one less.
size_t WideCutPoint(const WCHAR* s, size_t length, size_t room);
// One UTF-16 unit after simple case folding, as every caseless comparison
// here folds it.
WCHAR FoldUnit(WCHAR c);
}  // namespace qx
