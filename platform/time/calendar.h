// Calendar arithmetic shared by the time module's files: proleptic
// Gregorian dates, milliseconds since 1970 and the device's 100-ns ticks
// since 1601.
#pragma once

#include <cstdint>

#include "platform/time/time.h"

namespace qx::time {

constexpr int64_t kMsFrom1601To1970 = 11644473600000;
constexpr uint64_t kTicksPerMs = 10000;
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;  // the last year SystemTimeToFileTime accepts

bool IsLeapYear(int year);
unsigned DaysInMonth(int year, unsigned month);
// Days since 1970-01-01 and back.
int64_t DaysFromCivil(int year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day);

// Milliseconds since 1970 of a valid SYSTEMTIME (day of week ignored);
// false when a field is out of range.
bool SystemTimeToUnixMs(const SYSTEMTIME& time, int64_t& ms);
// Fills every field, the day of week included.
void UnixMsToSystemTime(int64_t ms, SYSTEMTIME& time);

inline uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME MakeFileTime(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Local offset (minutes, local = UTC + offset) in force at `utcMs`.
int32_t LocalOffsetMinutesAt(int64_t utcMs);

}  // namespace qx::time
