// Dates and the SYSTEMTIME / FILETIME conversions.
#include "platform/time/calendar.h"

#include <cstdint>

namespace qx::time {
namespace {

constexpr int64_t kMsPerDay = 86400000;

// C++ division truncates toward zero, so -1 / 86400000 is 0; this gives -1 instead, which puts a
// moment before 1970 on the preceding day. The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// The largest tick value FileTimeToSystemTime accepts: the sign bit stays
// clear, as the device's own conversion demands.
constexpr uint64_t kMaxTicks = 0x7FFFFFFFFFFFFFFFull;

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(int year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no other month.
  int64_t y = static_cast<int64_t>(year) - (month <= 2);
  int64_t era = FloorDiv(y, 400);
  int64_t yearOfEra = y - era * 400;
  // The 153 / 5 term yields the days before each month counted from March: 1 March gives 0, and 29
  // February gives 337 + 28 = 365.
  int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 400 years hold 146097 days, and 719468 moves day zero to 1970-01-01: that date gives era 4 and
  // dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day) {
  days += 719468;
  int64_t era = FloorDiv(days, 146097);
  int64_t dayOfEra = days - era * 146097;
  // Leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; undivided by these corrections it would give 400.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t shifted = (5 * dayOfYear + 2) / 153;
  day = static_cast<unsigned>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  month = static_cast<unsigned>(shifted < 10 ? shifted + 3 : shifted - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// On false, ms is left unset. wDayOfWeek is neither checked nor used.
bool SystemTimeToUnixMs(const SYSTEMTIME& time, int64_t& ms) {
  if (time.wYear < kFirstYear || time.wYear > kLastYear || time.wMonth < 1 || time.wMonth > 12 ||
      time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 ||
      time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999)
    return false;
  int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
  ms = days * kMsPerDay + ((time.wHour * 60 + time.wMinute) * 60 + time.wSecond) * 1000 +
       time.wMilliseconds;
  return true;
}

void UnixMsToSystemTime(int64_t ms, SYSTEMTIME& time) {
  int64_t days = FloorDiv(ms, kMsPerDay);
  // Never negative, because days was rounded down: -1 ms is day -1 with 86399999 left, which is
  // 23:59:59.999 on 1969-12-31.
  int64_t inDay = ms - days * kMsPerDay;
  int year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  // Sunday is 0. The floored remainder keeps earlier dates in 0 to 6: day -5 gives 6, a Saturday.
  time.wDayOfWeek = static_cast<WORD>(FloorMod(days + 4, 7));  // 1970-01-01 was a Thursday
  time.wHour = static_cast<WORD>(inDay / 3600000);
  time.wMinute = static_cast<WORD>(inDay / 60000 % 60);
  time.wSecond = static_cast<WORD>(inDay / 1000 % 60);
  time.wMilliseconds = static_cast<WORD>(inDay % 1000);
}

}  // namespace qx::time

using namespace qx::time;

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME fileTime) {
  int64_t ms;
  // The null tests must come first, since the conversion dereferences time.
  if (!time || !fileTime || !SystemTimeToUnixMs(*time, ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *fileTime = MakeFileTime(static_cast<uint64_t>(ms + kMsFrom1601To1970) * kTicksPerMs);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME time) {
  if (!fileTime || !time || FileTimeValue(*fileTime) > kMaxTicks) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Ticks below a millisecond are dropped. The subtraction is signed because dates before 1970
  // come out negative.
  int64_t ms = static_cast<int64_t>(FileTimeValue(*fileTime) / kTicksPerMs) - kMsFrom1601To1970;
  UnixMsToSystemTime(ms, *time);
  return TRUE;
}

// Both directions use the offset in force now, as the device does, not the
// one in force at the converted time.
static BOOL ShiftFileTime(const FILETIME* from, LPFILETIME to, int64_t offsetMinutes) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t value = FileTimeValue(*from);
  uint64_t shift = static_cast<uint64_t>(offsetMinutes < 0 ? -offsetMinutes : offsetMinutes) *
                   60000 * kTicksPerMs;
  // Tested before the arithmetic, since unsigned values would wrap: with an offset of -60, a time
  // less than one hour after zero is refused.
  bool fits = offsetMinutes < 0 ? value >= shift : value <= UINT64_MAX - shift;
  if (!fits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *to = MakeFileTime(offsetMinutes < 0 ? value - shift : value + shift);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME local) {
  return ShiftFileTime(fileTime, local, LocalOffsetMinutes());
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME fileTime) {
  return ShiftFileTime(local, fileTime, -static_cast<int64_t>(LocalOffsetMinutes()));
}

// A null argument also returns 0, the answer for equal times; only the last error tells them
// apart.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  if (!a || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  uint64_t left = FileTimeValue(*a), right = FileTimeValue(*b);
  return left < right ? -1 : left > right ? 1 : 0;
}
