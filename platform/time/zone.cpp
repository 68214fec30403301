// The device's time zone record, read from the host's zone (or the fixed
// offset of the manual clock).
#include <time.h>

#include <cstring>

#include "platform/time/calendar.h"

namespace qx::time {
namespace {

constexpr int64_t kDaySeconds = 86400;

bool LocalAt(int64_t seconds, tm& local) {
  time_t when = static_cast<time_t>(seconds);
  return localtime_r(&when, &local) != nullptr;
}

void CopyZoneName(WCHAR (&to)[32], const char* name) {
  size_t i = 0;
  for (; name && name[i] && i + 1 < 32; ++i) to[i] = static_cast<unsigned char>(name[i]);
  to[i] = 0;
}

// The first second at or after `from` (and before `to`) whose daylight flag
// differs from that of `from`; the caller knows there is one.
int64_t FindChange(int64_t from, int64_t to) {
  tm start{};
  LocalAt(from, start);
  while (to - from > 1) {
    int64_t middle = from + (to - from) / 2;
    tm probe{};
    LocalAt(middle, probe);
    if ((probe.tm_isdst > 0) == (start.tm_isdst > 0))
      from = middle;
    else
      to = middle;
  }
  return to;
}

// The change as the zone records it: month, weekday and week of the month
// (5 = the last one), with the wall-clock time just before the change.
SYSTEMTIME DescribeChange(int64_t change) {
  tm before{};
  LocalAt(change - 1, before);
  SYSTEMTIME wall{};
  UnixMsToSystemTime((change + before.tm_gmtoff) * 1000, wall);
  SYSTEMTIME rule{};
  rule.wMonth = wall.wMonth;
  rule.wDayOfWeek = wall.wDayOfWeek;
  rule.wDay = wall.wDay + 7u > DaysInMonth(wall.wYear, wall.wMonth) ? 5 : (wall.wDay - 1) / 7 + 1;
  rule.wHour = wall.wHour;
  rule.wMinute = wall.wMinute;
  rule.wSecond = wall.wSecond;
  return rule;
}

DWORD DescribeHostZone(int64_t nowSeconds, TIME_ZONE_INFORMATION& info) {
  tzset();
  tm now{};
  if (!LocalAt(nowSeconds, now)) return TIME_ZONE_ID_UNKNOWN;
  int year;
  unsigned month, day;
  CivilFromDays(nowSeconds / kDaySeconds, year, month, day);
  int64_t yearStart = DaysFromCivil(year, 1, 1) * kDaySeconds;
  int64_t yearEnd = DaysFromCivil(year + 1, 1, 1) * kDaySeconds;

  tm previous{};
  LocalAt(yearStart, previous);
  bool sawStandard = false, sawDaylight = false;
  long standardOffset = now.tm_gmtoff, daylightOffset = now.tm_gmtoff;
  for (int64_t at = yearStart; at <= yearEnd; at += kDaySeconds) {
    tm local{};
    LocalAt(at, local);
    if (local.tm_isdst > 0) {
      sawDaylight = true;
      daylightOffset = local.tm_gmtoff;
      CopyZoneName(info.DaylightName, local.tm_zone);
    } else {
      sawStandard = true;
      standardOffset = local.tm_gmtoff;
      CopyZoneName(info.StandardName, local.tm_zone);
    }
    if ((local.tm_isdst > 0) != (previous.tm_isdst > 0)) {
      int64_t change = FindChange(at - kDaySeconds, at);
      (local.tm_isdst > 0 ? info.DaylightDate : info.StandardDate) = DescribeChange(change);
    }
    previous = local;
  }
  info.Bias = static_cast<LONG>(-standardOffset / 60);
  if (!sawDaylight || !sawStandard) {
    // No changes this year: the zone's offset is all there is.
    info.Bias = static_cast<LONG>(-now.tm_gmtoff / 60);
    info.StandardDate = info.DaylightDate = SYSTEMTIME{};
    return TIME_ZONE_ID_UNKNOWN;
  }
  info.DaylightBias = static_cast<LONG>(-(daylightOffset - standardOffset) / 60);
  return now.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

}  // namespace
}  // namespace qx::time

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::memset(info, 0, sizeof *info);
  if (qx::time::IsManualClock()) {
    info->Bias = -qx::time::LocalOffsetMinutes();
    return TIME_ZONE_ID_UNKNOWN;
  }
  int64_t utc = qx::time::UtcMs();
  return qx::time::DescribeHostZone(utc >= 0 ? utc / 1000 : (utc - 999) / 1000, *info);
}
