// The short date and time formats of the process's locale. The SYSTEMTIME
// given is already local: it is formatted as a UTC instant by a formatter
// set to UTC, so no time zone moves it.
#include "platform/time/date_format.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/uvernum.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/wintypes.h"
#include "platform/loader/lazy_library.h"
#include "platform/time/calendar.h"

// ICU's date formatter, the only calls of its i18n library (3 MB, some
// 6,000 relocations at every start): bound by name at the first date or
// time formatted. The names are ICU's versioned ones, as its header renames
// them.
#define QX_DATE_CALLS(X) X(udat_open) X(udat_format) X(udat_close)

namespace {

std::string g_testLocale;

struct DateCalls {
  QX_DATE_CALLS(QX_LAZY_CALL)
};

DateCalls g_calls{};

// False when the library cannot be loaded (the reason on standard error
// once, as for libcurl).
bool Calls_bound() {
  static const bool bound = [] {
    std::string reason;
#define QX_DATE_SLOT(name) QX_LAZY_SLOT(g_calls, name)
    const bool ok =
        Bind_library_calls(std::string("libicui18n.so.") + U_ICU_VERSION_SHORT, {QX_DATE_CALLS(QX_DATE_SLOT)}, reason);
#undef QX_DATE_SLOT
    if (!ok) std::fprintf(stderr, "%s\n", reason.c_str());
    return ok;
  }();
  return bound;
}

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
  if (!Calls_bound()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  UErrorCode status = U_ZERO_ERROR;
  static const UChar kUtc[] = u"UTC";
  UDateFormat* formatter = g_calls.udat_open(timeStyle, dateStyle, g_testLocale.empty() ? uloc_getDefault() : g_testLocale.c_str(), kUtc, 3, nullptr, 0, &status);
  if (U_FAILURE(status) || !formatter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UChar text[128];
  status = U_ZERO_ERROR;
  const int32_t length = g_calls.udat_format(formatter, static_cast<UDate>(ms), text, 128, nullptr, &status);
  g_calls.udat_close(formatter);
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
