/*
 * Checks conversions between calendar fields and 100 ns file times, then the clock readings,
 * sleeps and time zone data that programs see through the Windows calls. Expected values come from
 * the host's timegm or from literals, so the conversions are not judged by their own results. The
 * clock is state shared by the whole process: each test that reads it first picks the manual or
 * the real one. Manual-clock tests move time by exact steps, while the zone tests run on the real
 * clock and change TZ, which their fixture restores.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/support/device_test.h"

namespace {

// File time of 1970-01-01 UTC: 11,644,473,600 seconds after 1601-01-01, at ten million ticks a
// second.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

uint64_t Value(const FILETIME& time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The low half comes first in FILETIME, and the cast to DWORD cuts off the upper bits: 0x100000000
// becomes low 0, high 1.
FILETIME Make(uint64_t value) { return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

// The host's own calendar as a second opinion.
uint64_t HostTicks(const SYSTEMTIME& time) {
  tm fields{};
  fields.tm_year = time.wYear - 1900;
  fields.tm_mon = time.wMonth - 1;
  fields.tm_mday = time.wDay;
  fields.tm_hour = time.wHour;
  fields.tm_min = time.wMinute;
  fields.tm_sec = time.wSecond;
  // timegm reads the fields as UTC whatever TZ says, and does not use the day of the week.
  int64_t seconds = timegm(&fields);
  // The sum is signed because dates before 1970 give negative seconds: for 1601-01-01 the two
  // terms cancel to 0.
  return static_cast<uint64_t>((seconds * 1000 + time.wMilliseconds) * 10000 + static_cast<int64_t>(kUnixEpochTicks));
}

// Milliseconds since 1970 in UTC, the unit UseManualClock is given; callers add any fraction
// themselves.
int64_t UnixMs(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return static_cast<int64_t>(timegm(&fields)) * 1000;
}

void ExpectFields(const SYSTEMTIME& time, int year, int month, int day, int dayOfWeek, int hour,
                  int minute, int second, int ms) {
  EXPECT_EQ(time.wYear, year);
  EXPECT_EQ(time.wMonth, month);
  EXPECT_EQ(time.wDay, day);
  EXPECT_EQ(time.wDayOfWeek, dayOfWeek);
  EXPECT_EQ(time.wHour, hour);
  EXPECT_EQ(time.wMinute, minute);
  EXPECT_EQ(time.wSecond, second);
  EXPECT_EQ(time.wMilliseconds, ms);
}

struct DateCase {
  SYSTEMTIME time;  // wDayOfWeek holds the expected day of the week
};

TEST(FileTimeConversion, RoundTripsKnownDates) {
  // The rows sit at calendar edges: 1900 has no leap day but 2000 does, 2038-01-19 03:14:08 is the
  // first second past a signed 32-bit time_t, and 30827 is the last full year whose ticks fit in
  // 63 bits.
  const DateCase cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}},
      {{1970, 1, 4, 1, 0, 0, 0, 0}},
      {{1900, 2, 3, 28, 23, 59, 59, 999}},
      {{2000, 2, 2, 29, 12, 34, 56, 789}},
      {{2024, 2, 4, 29, 0, 0, 0, 1}},
      {{2100, 3, 1, 1, 6, 7, 8, 9}},
      {{2038, 1, 2, 19, 3, 14, 8, 0}},
      {{30827, 12, 5, 31, 23, 59, 59, 999}},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay);
    SYSTEMTIME in = c.time;
    in.wDayOfWeek = 6;  // ignored on the way in
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&in, &file));
    EXPECT_EQ(Value(file), HostTicks(c.time));
    SYSTEMTIME out{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &out));
    ExpectFields(out, c.time.wYear, c.time.wMonth, c.time.wDay, c.time.wDayOfWeek, c.time.wHour,
                 c.time.wMinute, c.time.wSecond, c.time.wMilliseconds);
  }
}

TEST(FileTimeConversion, FixedPoints) {
  SYSTEMTIME first{1601, 1, 0, 1, 0, 0, 0, 0};
  FILETIME file{};
  ASSERT_TRUE(SystemTimeToFileTime(&first, &file));
  EXPECT_EQ(Value(file), 0u);
  SYSTEMTIME unix{1970, 1, 0, 1, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&unix, &file));
  EXPECT_EQ(Value(file), kUnixEpochTicks);

  // Sub-millisecond ticks are dropped, not rounded.
  FILETIME almost = Make(kUnixEpochTicks + 9999);
  SYSTEMTIME out{};
  ASSERT_TRUE(FileTimeToSystemTime(&almost, &out));
  // 9999 ticks are 0.9999 ms, so the millisecond stays 0; one more tick would make it 1.
  ExpectFields(out, 1970, 1, 1, 4, 0, 0, 0, 0);
}

TEST(FileTimeConversion, RejectsBadFields) {
  // Each row breaks a single rule and is otherwise valid, so a failure points at one check. The
  // third field, the day of the week, plays no part.
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0},   // before the first year
      {30828, 1, 0, 1, 0, 0, 0, 0},    // after the last
      {2000, 0, 0, 1, 0, 0, 0, 0},     {2000, 13, 0, 1, 0, 0, 0, 0},
      {2000, 1, 0, 0, 0, 0, 0, 0},     {2000, 1, 0, 32, 0, 0, 0, 0},
      {2000, 4, 0, 31, 0, 0, 0, 0},    {2000, 2, 0, 30, 0, 0, 0, 0},
      {1900, 2, 0, 29, 0, 0, 0, 0},    // not a leap year
      {2023, 2, 0, 29, 0, 0, 0, 0},    {2000, 1, 0, 1, 24, 0, 0, 0},
      {2000, 1, 0, 1, 0, 60, 0, 0},    {2000, 1, 0, 1, 0, 0, 60, 0},
      {2000, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& time : bad) {
    SCOPED_TRACE(testing::Message() << time.wYear << "-" << time.wMonth << "-" << time.wDay << " "
                                    << time.wHour << ":" << time.wMinute << ":" << time.wSecond
                                    << "." << time.wMilliseconds);
    FILETIME file{0x1234, 0x5678};
    // Cleared on every pass, because the previous row leaves the same error code behind.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&time, &file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Must refuse the same fields; accepting one would also move the device clock under later
    // tests.
    EXPECT_FALSE(SetSystemTime(&time));
  }
  // The top bit makes this negative as a signed number, and the conversion refuses it, although
  // CompareFileTime orders such values as unsigned.
  FILETIME negative = Make(0x8000000000000000ull);
  SYSTEMTIME out{};
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &out));
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, &negative));
}

TEST(FileTimeConversion, Compare) {
  struct Case {
    uint64_t a, b;
    LONG expected;
  } const cases[] = {
      {0, 0, 0},
      {1, 2, -1},
      {0x100000000ull, 0xFFFFFFFFull, 1},  // the high half decides
      {0xFFFFFFFFFFFFFFFFull, 0, 1},       // unsigned throughout
  };
  for (const Case& c : cases) {
    FILETIME a = Make(c.a), b = Make(c.b);
    EXPECT_EQ(CompareFileTime(&a, &b), c.expected) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign, which also covers the smaller-first order of the
    // last two rows.
    EXPECT_EQ(CompareFileTime(&b, &a), -c.expected) << c.b << " vs " << c.a;
  }
}

class ManualClockTest : public qx::test::DeviceTest {};

TEST_F(ManualClockTest, ReadingsFollowTheClock) {
  // 2024-02-29 23:59:59.500 UTC, two hours east, the tick count just below its wrap.
  qx::time::UseManualClock(UnixMs(2024, 2, 29, 23, 59, 59) + 500, 0xFFFFFF00u, 120);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  ExpectFields(now, 2024, 2, 29, 4, 23, 59, 59, 500);
  // Two hours east turns 23:59:59.500 on Thursday the 29th into 01:59:59.500 on Friday, 1 March.
  GetLocalTime(&now);
  ExpectFields(now, 2024, 3, 1, 5, 1, 59, 59, 500);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);

  // 0x100 brings the 32-bit count to exactly 2^32, which reads as 0, and the other 5 ms remain.
  // The calendar moves by the same 261 ms, from .500 to .761.
  qx::time::AdvanceManualClock(0x100 + 5);
  EXPECT_EQ(GetTickCount(), 5u);  // wrapped
  EXPECT_EQ(qx::time::NowMs(), 0x100000005ull);  // the deadline source does not wrap
  GetSystemTime(&now);
  ExpectFields(now, 2024, 2, 29, 4, 23, 59, 59, 761);
  // 761 + 239 completes the second, so seconds, minutes, hours, day and month all roll over
  // together.
  qx::time::AdvanceManualClock(239);
  GetSystemTime(&now);
  ExpectFields(now, 2024, 3, 1, 5, 0, 0, 0, 0);

  FILETIME utc{}, local{}, back{};
  GetSystemTimeAsFileTime(&utc);
  EXPECT_EQ(Value(utc), kUnixEpochTicks + static_cast<uint64_t>(qx::time::UtcMs()) * 10000);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(Value(local) - Value(utc), 120ull * 60 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Value(back), Value(utc));

  TIME_ZONE_INFORMATION zone{};
  EXPECT_EQ(GetTimeZoneInformation(&zone), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
  // Bias is what must be added to local time to get UTC, so zones east of Greenwich have a
  // negative one.
  EXPECT_EQ(zone.Bias, -120);
}

TEST_F(ManualClockTest, LocalFileTimeRefusesToLeaveTheRange) {
  // One hour west: local time for tick 0 would fall below zero, and UTC for the highest value
  // would pass 2^64. Both must fail, not wrap around.
  qx::time::UseManualClock(0, 0, -60);
  FILETIME zero = Make(0), out{};
  EXPECT_FALSE(FileTimeToLocalFileTime(&zero, &out));
  FILETIME top = Make(0xFFFFFFFFFFFFFFFFull);
  EXPECT_FALSE(LocalFileTimeToFileTime(&top, &out));
}

TEST_F(ManualClockTest, SetTimeMovesOnlyTheDevice) {
  qx::time::UseManualClock(UnixMs(2020, 6, 1), 1000, 60);
  SYSTEMTIME set{2001, 9, 0, 9, 1, 2, 3, 4};
  ASSERT_TRUE(SetSystemTime(&set));
  SYSTEMTIME now{};
  GetSystemTime(&now);
  ExpectFields(now, 2001, 9, 9, 0, 1, 2, 3, 4);
  EXPECT_EQ(GetTickCount(), 1000u);  // ticks are not the calendar

  // The same fields are now read as local time one hour east, so UTC becomes 00:02:03.004.
  ASSERT_TRUE(SetLocalTime(&set));
  GetSystemTime(&now);
  ExpectFields(now, 2001, 9, 9, 0, 0, 2, 3, 4);
}

TEST_F(ManualClockTest, SleepEndsOnlyWhenTheClockPassesItsEnd) {
  qx::time::UseManualClock(0, 0);
  // Atomic because the sleeper writes it while this thread reads it.
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    Sleep(5000);
    woke = true;
  });
  // The sleep must have begun before the clock moves. If it began at 4999 its end would be 9999,
  // and the join below would never return.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::AdvanceManualClock(4999);
  // One millisecond short of the end, the sleeper must still be blocked.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  EXPECT_FALSE(woke);
  qx::time::AdvanceManualClock(1);
  sleeper.join();
  EXPECT_TRUE(woke);

  Sleep(0);  // yields without waiting for the clock
}

TEST_F(ManualClockTest, SwitchingBackToTheRealClockKeepsWaitsGoing) {
  qx::time::UseManualClock(0, 0);
  // The manual clock stands at 0 and is never advanced, so only the switch can end this sleep; the
  // test passes by getting through the join.
  std::thread sleeper([] { Sleep(20); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  qx::time::UseRealClock();  // the rest of the sleep runs on real time
  sleeper.join();
}

TEST(RealClock, FollowsTheHostAndKeepsItsOwnAdjustment) {
  qx::time::UseRealClock();
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  int64_t hostMs = static_cast<int64_t>(::time(nullptr)) * 1000;
  int64_t deviceMs = static_cast<int64_t>((Value(now) - kUnixEpochTicks) / 10000);
  // time() drops the fraction of a second and the two clocks are read one after the other, so an
  // exact match cannot be expected.
  EXPECT_LT(std::llabs(deviceMs - hostMs), 5000);

  SYSTEMTIME set{2001, 9, 0, 9, 1, 2, 3, 4};
  ASSERT_TRUE(SetSystemTime(&set));
  SYSTEMTIME read{};
  GetSystemTime(&read);
  EXPECT_EQ(read.wYear, 2001);
  EXPECT_EQ(read.wMonth, 9);
  EXPECT_GT(::time(nullptr), UnixMs(2020, 1, 1) / 1000);  // the host kept its time
  // Choosing the real clock again drops the adjustment, so the year 2001 does not carry over into
  // later tests.
  qx::time::UseRealClock();
  GetSystemTime(&read);
  EXPECT_GE(read.wYear, 2020);
}

// The host zone through TZ rules, so no zone files are needed.
class HostZoneTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("TZ");
    hadTz_ = old != nullptr;
    // Copied, because the pointer from getenv may not survive the setenv in Use.
    if (old) oldTz_ = old;
    qx::time::UseRealClock();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library keeps the zone it has parsed; tzset makes it read the restored TZ.
    tzset();
  }
  void Use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  // Kept apart from the text so that a TZ that was not set is removed again, not set to an empty
  // string.
  bool hadTz_ = false;
  std::string oldTz_;
};

// Year 0 marks a rule that recurs yearly. wDay is then the occurrence of the weekday in the month,
// with 5 meaning the last: month 3, day 0, week 5 is the last Sunday in March.
void ExpectRule(const SYSTEMTIME& rule, int month, int dayOfWeek, int week, int hour) {
  EXPECT_EQ(rule.wYear, 0);
  EXPECT_EQ(rule.wMonth, month);
  EXPECT_EQ(rule.wDayOfWeek, dayOfWeek);
  EXPECT_EQ(rule.wDay, week);
  EXPECT_EQ(rule.wHour, hour);
  EXPECT_EQ(rule.wMinute, 0);
}

TEST_F(HostZoneTest, ZoneWithoutDaylightTime) {
  // TZ counts hours west as positive, so -9 is nine hours east: Bias -540, offset +540.
  Use("JST-9");
  TIME_ZONE_INFORMATION zone{};
  EXPECT_EQ(GetTimeZoneInformation(&zone), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
  EXPECT_EQ(zone.Bias, -540);
  EXPECT_EQ(zone.StandardName[0], u'J');
  EXPECT_EQ(qx::time::LocalOffsetMinutes(), 540);
}

TEST_F(HostZoneTest, ZonesWithDaylightTime) {
  // M3.5.0 in a TZ rule means month 3, week 5, Sunday, at 02:00 unless a slash gives another hour.
  // In the AEST row daylight time starts in October and ends in April, so the start month is the
  // larger one.
  struct Case {
    const char* tz;
    LONG bias;
    int dstMonth, dstWeek, dstHour, stdMonth, stdWeek, stdHour;
  } const cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", -60, 3, 5, 2, 10, 5, 3},
      {"EST5EDT,M3.2.0,M11.1.0", 300, 3, 2, 2, 11, 1, 2},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, 10, 1, 2, 4, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    Use(c.tz);
    TIME_ZONE_INFORMATION zone{};
    DWORD id = GetTimeZoneInformation(&zone);
    // Which of the two applies depends on the day the test runs, but a zone with daylight rules
    // must not report UNKNOWN.
    EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(zone.Bias, c.bias);
    EXPECT_EQ(zone.StandardBias, 0);
    EXPECT_EQ(zone.DaylightBias, -60);
    ExpectRule(zone.DaylightDate, c.dstMonth, 0, c.dstWeek, c.dstHour);
    ExpectRule(zone.StandardDate, c.stdMonth, 0, c.stdWeek, c.stdHour);
    // Local time is the host's local time.
    int32_t offset = qx::time::LocalOffsetMinutes();
    // For CET, with bias -60, this is 60 minutes in winter and 120 in summer.
    EXPECT_EQ(offset, id == TIME_ZONE_ID_DAYLIGHT ? -c.bias + 60 : -c.bias);
  }
}

}  // namespace
