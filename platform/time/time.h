// Time as the device sees it. Every reading and every time-out in the
// platform (Sleep, waits, and later message waits and timers) goes through
// one clock, which tests replace by a manual clock that only moves when told.
#pragma once

#include "platform/core/wintypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// 100-ns intervals since 1601-01-01 UTC, as two 32-bit halves.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes, UTC = local + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

DWORD GetTickCount();  // milliseconds, 32 bits, wraps after 49.7 days
void GetSystemTime(LPSYSTEMTIME time);  // UTC
void GetLocalTime(LPSYSTEMTIME time);
// Move the device's clock only: the host's clock is never changed, the
// difference is kept for this process. FALSE for invalid fields.
BOOL SetSystemTime(const SYSTEMTIME* time);
BOOL SetLocalTime(const SYSTEMTIME* time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME time);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME fileTime);
void GetSystemTimeAsFileTime(LPFILETIME fileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info);
void Sleep(DWORD milliseconds);

namespace qx::time {

// Monotonic milliseconds, the tick count's source. 64 bits, so deadlines
// computed from it never wrap.
uint64_t NowMs();
// Milliseconds since 1970-01-01 UTC.
int64_t UtcMs();
// Offset of local time from UTC in minutes (local = UTC + offset).
int32_t LocalOffsetMinutes();

// Test control. The manual clock starts at the given UTC time (ms since
// 1970) with the tick count at `tick`, and moves only by Advance; advancing
// wakes every wait whose time-out has passed. The local offset of the
// manual clock is fixed (default 0) so local time is deterministic.
void UseManualClock(int64_t utcMs, uint32_t tick = 0, int32_t localOffsetMinutes = 0);
void AdvanceManualClock(uint64_t ms);
void UseRealClock();
bool IsManualClock();

// For the kernel's waits: called whenever the clock moves or is switched,
// so that waiters recheck their deadlines. The kernel registers one. It is
// called without the clock's lock, so the listener may read the clock.
using ClockListener = void (*)();
void SetClockListener(ClockListener listener);

// One consistent reading for deadline arithmetic. `epoch` changes whenever
// UseManualClock or UseRealClock replaces the clock, because `ms` of the
// old and the new clock cannot be compared.
struct ClockReading {
  uint64_t ms;
  uint64_t epoch;
  bool manual;
};
ClockReading ReadClock();

}  // namespace qx::time
