// Fixed-width Windows types, handles and the constants shared by every module.
// Sizes follow the device: LONG and DWORD are 32 bits even where the host's
// long is 64; pointers and handles are native.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using UCHAR = uint8_t;
using WCHAR = char16_t;
using TCHAR = WCHAR;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = int32_t;
using ATOM = WORD;
using COLORREF = DWORD;

using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPTSTR = WCHAR*;
using LPCTSTR = const WCHAR*;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;

#ifndef TRUE
// A host header may have defined TRUE or FALSE already; the guards keep that definition instead of
// redefining it.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Pasting the u prefix makes a char16_t literal, which is what WCHAR is. The argument must be the
// literal itself: ## stops macro expansion, so a macro that names a string would become u joined
// to the macro's name.
#define TEXT(s) u##s
#define _T(s) u##s
#define L_(s) u##s

#define MAX_PATH 260
// The largest DWORD, so a finite time-out has to stay below it.
#define INFINITE 0xFFFFFFFFu

// Both parts are cut to a byte before they are joined: MAKEWORD(0x134, 0x12) is 0x1234.
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | (((WORD)((BYTE)(hi))) << 8)))
// The high half is widened to an unsigned DWORD before the shift, so a set top bit does not
// overflow an int. MAKELONG(1, 0x8000) has the bits 0x80000001 and is a negative LONG.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
// The cast to DWORD_PTR lets these four take pointers and message parameters as well as numbers;
// bits above the part asked for are dropped. The result is unsigned, so a signed coordinate needs
// a further cast to SHORT.
#define LOWORD(v) ((WORD)(((DWORD_PTR)(v)) & 0xFFFF))
#define HIWORD(v) ((WORD)((((DWORD_PTR)(v)) >> 16) & 0xFFFF))
#define LOBYTE(v) ((BYTE)(((DWORD_PTR)(v)) & 0xFF))
#define HIBYTE(v) ((BYTE)((((DWORD_PTR)(v)) >> 8) & 0xFF))
// Red is in the lowest byte and the top byte stays 0: RGB(0x11, 0x22, 0x33) is 0x00332211.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | (((WORD)((BYTE)(g))) << 8) | (((DWORD)((BYTE)(b))) << 16)))
#define GetRValue(c) ((BYTE)(c))
// The cast to WORD removes blue before the shift: 0x00332211 becomes 0x2211 and then 0x22.
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// Handles. Kernel objects (files, threads, events, mutexes, find handles)
// are HANDLEs; the distinct handle kinds are distinct pointer types so a
// window cannot be passed where a module is meant.
using HANDLE = void*;
using LPHANDLE = HANDLE*;
// The struct is there to give each kind its own pointer type. Such a pointer still converts to
// HANDLE without a cast, because HANDLE is void*, but the way back needs one.
#define QX_DECLARE_HANDLE(name) struct name##__ { int unused; }; using name = name##__*
QX_DECLARE_HANDLE(HWND);
QX_DECLARE_HANDLE(HINSTANCE);
QX_DECLARE_HANDLE(HKEY);
QX_DECLARE_HANDLE(HDC);
QX_DECLARE_HANDLE(HMENU);
QX_DECLARE_HANDLE(HICON);
QX_DECLARE_HANDLE(HCURSOR_);
QX_DECLARE_HANDLE(HRSRC);
QX_DECLARE_HANDLE(HGDIOBJ_);
QX_DECLARE_HANDLE(HBITMAP);
QX_DECLARE_HANDLE(HBRUSH);
QX_DECLARE_HANDLE(HPEN);
QX_DECLARE_HANDLE(HFONT);
QX_DECLARE_HANDLE(HRGN);
QX_DECLARE_HANDLE(HPALETTE);
QX_DECLARE_HANDLE(HGLOBAL_);
#undef QX_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using PHKEY = HKEY*;

// Has every bit set and is not null, so a null test does not notice a failed CreateFileW; compare
// with this value.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Error codes reported through GetLastError.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_READY 21L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BUSY 170L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define WAIT_TIMEOUT_ERROR 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_OWNER 288L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_MAPPED_ALIGNMENT 1132L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_TIMEOUT 1460L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L

DWORD GetLastError();
void SetLastError(DWORD error);

// A system error number as a failure HRESULT (0 stays success).
inline constexpr HRESULT Hresult_from_win32(DWORD error) {
  // Keeps the low 16 bits under 0x8007: ERROR_FILE_NOT_FOUND (2) becomes 0x80070002, negative as
  // an HRESULT and so a failure to FAILED. A value that already has the form 0x8007xxxx comes out
  // unchanged.
  return error == 0 ? 0 : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

// Process-wide rectangle and point records used by several modules.
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
