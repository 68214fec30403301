// Dates and times as text in the user's locale, through ICU: the short
// date and time formats of the locale the process runs in (LANG).
#pragma once

#include "platform/time/time.h"

#define DATE_SHORTDATE 0x00000001u
#define TIME_NOSECONDS 0x00000002u

// The date (or time) of `time`, the current local one when null, in the
// locale's short format. Only the locale's own format is known: a picture
// `format` fails with ERROR_INVALID_PARAMETER. With `size` 0 the answer is
// the size needed; otherwise the characters written with the terminator,
// 0 with ERROR_INSUFFICIENT_BUFFER when the text does not fit.
int GetDateFormatW(DWORD locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size);
int GetTimeFormatW(DWORD locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size);

namespace qx::time {
// Test control: the formats of this ICU locale ("en_US", "de_DE"), or the
// process's own again with null.
void SetFormatLocaleForTest(const char* locale);
}  // namespace qx::time
