// printf-style formatting with the device's semantics, for narrow and wide
// output.
//
// Conversions: %d %i %u %x %X %o %c %C %s %S %hs %ls %ws %hc %lc %p %e %f %g
// %F %E %G %a %A %%. %n is refused. Flags - + 0 blank #, widths and
// precisions (also *); the 0 flag also pads %s and %c with zeros.
// Sizes: h hh (short, char), l (32-bit, as on the device: `long` is 32 bits
// there), ll, I64 and j (64-bit), I32, I, z and t (pointer-sized), L (long
// double). %p shows the address as upper-case hex digits, zero-padded to
// the pointer's width. On strings the precision is the most characters
// written.
// Text: in a narrow format %s is narrow and %S wide; in a wide format %s is
// wide and %S narrow; %hs is always narrow and %ls / %ws always wide. Wide
// arguments are const WCHAR* (UTF-16); when a wide text goes to narrow
// output it is converted to the system code page (1252), and narrow to wide
// the same way. A null text pointer prints "(null)".
//
// Every function is bounded: it writes at most `size` units including the
// terminator, always terminates when size > 0, and cuts wide output at a
// character boundary. The result is the length the whole output would have
// had (as C99 snprintf), or -1 for a malformed format; so `result >= size`
// means the output was cut.
#pragma once

#include <cstdarg>

#include "platform/core/strings.h"
#include "platform/core/wintypes.h"

int qx_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int qx_snprintf(char* buffer, size_t size, const char* format, ...);
int qx_vsnwprintf(WCHAR* buffer, size_t size, const WCHAR* format, va_list args);
int qx_snwprintf(WCHAR* buffer, size_t size, const WCHAR* format, ...);

// Safe-string spellings: S_OK, or STRSAFE_E_INSUFFICIENT_BUFFER when the
// output was cut (it is still terminated); STRSAFE_E_INVALID_PARAMETER for
// a null buffer, a size of 0 or a malformed format.
HRESULT StringCchPrintfA(char* buffer, size_t size, const char* format, ...);
HRESULT StringCchPrintfW(WCHAR* buffer, size_t size, const WCHAR* format, ...);
HRESULT StringCchVPrintfA(char* buffer, size_t size, const char* format, va_list args);
HRESULT StringCchVPrintfW(WCHAR* buffer, size_t size, const WCHAR* format, va_list args);
#define StringCchPrintf StringCchPrintfW
#define StringCchVPrintf StringCchVPrintfW

// wsprintf as the device has it: output limited to 1024 characters
// including the terminator, so callers must give at least that much room.
// Unlike the functions above it answers the number of characters stored
// (terminator excluded, at most 1023), or -1 for a malformed format.
int wsprintfW(WCHAR* buffer, const WCHAR* format, ...);
int wvsprintfW(WCHAR* buffer, const WCHAR* format, va_list args);
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
