// The short date and time formats of the process's locale. The SYSTEMTIME
// given is already local: it is formatted as a UTC instant by a formatter
// set to UTC, so no time zone moves it.
#include "platform/time/date_format.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <cstring>
#include <string>

#include "platform/core/wintypes.h"
#include "platform/time/calendar.h"

namespace {

std::string g_testLocale;

int Format(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const SYSTEMTIME* time, LPCWSTR format,
           LPWSTR buffer, int size) {
  if (format || size < 0 || (size > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME now;
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  int64_t ms = 0;
  if (!qx::time::SystemTimeToUnixMs(*time, ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UErrorCode status = U_ZERO_ERROR;
  static const UChar kUtc[] = u"UTC";
  UDateFormat* formatter = udat_open(timeStyle, dateStyle, g_testLocale.empty() ? uloc_getDefault() : g_testLocale.c_str(), kUtc, 3, nullptr, 0, &status);
  if (U_FAILURE(status) || !formatter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UChar text[128];
  status = U_ZERO_ERROR;
  const int32_t length = udat_format(formatter, static_cast<UDate>(ms), text, 128, nullptr, &status);
  udat_close(formatter);
  if (U_FAILURE(status) || length < 0 || length >= 128) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) return length + 1;
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The device's formats separate with plain blanks; ICU may use no-break
  // ones, which 8-bit code pages do not have.
  for (int32_t at = 0; at < length; ++at) {
    const UChar c = text[at];
    buffer[at] = c == 0x00A0 || c == 0x202F ? u' ' : static_cast<WCHAR>(c);
  }
  buffer[length] = 0;
  return length + 1;
}

}  // namespace

int GetDateFormatW(DWORD, DWORD, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size) {
  return Format(UDAT_NONE, UDAT_SHORT, time, format, buffer, size);
}

int GetTimeFormatW(DWORD, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buffer, int size) {
  return Format((flags & TIME_NOSECONDS) ? UDAT_SHORT : UDAT_MEDIUM, UDAT_NONE, time, format, buffer, size);
}

void qx::time::SetFormatLocaleForTest(const char* locale) { g_testLocale = locale ? locale : ""; }
