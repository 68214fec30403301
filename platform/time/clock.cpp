// The one clock behind every reading and time-out: the host's clocks, or
// the manual clock that tests move by hand.
#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/kernel/kernel.h"
#include "platform/time/calendar.h"

namespace qx::time {
namespace {

// Answers tick, UTC, local-time and sleep calls from one process-wide state, which is either the
// host's clocks or a set of manual fields. Readers copy what they need under the mutex. The
// functions that switch or advance the clock change it under the mutex, release it and then call
// the listener, which may therefore read the clock itself. Setting the system or local time moves
// UTC alone: ticks and epoch stay as they were and the listener is not called, so deadlines built
// on ticks keep their meaning.
struct Clock {
  std::mutex lock;
  bool manual = false;
  uint64_t manualMs = 0;  // the manual clock's tick source
  int64_t manualUtcMs = 0;
  int32_t manualOffset = 0;
  // SetSystemTime on the real clock: what is added to the host's UTC, so
  // that the host's own clock is never touched.
  int64_t utcAdjustMs = 0;
  // Raised by both switches but not by AdvanceManualClock, because readings taken before and after
  // an advance can still be compared.
  uint64_t epoch = 0;
};

Clock& State() {
  static Clock* clock = new Clock;  // outlives threads still waiting at exit
  return *clock;
}

std::atomic<ClockListener> g_listener{nullptr};

int64_t HostMs(clockid_t id) {
  timespec now;
  clock_gettime(id, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void ClockMoved() {
  if (ClockListener listener = g_listener.load()) listener();
}

// The caller must hold the lock. Calling UtcMs from here instead would take the same non-recursive
// mutex twice.
int64_t UtcMsLocked(const Clock& clock) {
  return clock.manual ? clock.manualUtcMs : HostMs(CLOCK_REALTIME) + clock.utcAdjustMs;
}

}  // namespace

uint64_t NowMs() { return ReadClock().ms; }

ClockReading ReadClock() {
  Clock& clock = State();
  std::lock_guard<std::mutex> hold(clock.lock);
  uint64_t ms = clock.manual ? clock.manualMs : static_cast<uint64_t>(HostMs(CLOCK_MONOTONIC));
  return ClockReading{ms, clock.epoch, clock.manual};
}

int64_t UtcMs() {
  Clock& clock = State();
  std::lock_guard<std::mutex> hold(clock.lock);
  return UtcMsLocked(clock);
}

int32_t LocalOffsetMinutesAt(int64_t utcMs) {
  {
    Clock& clock = State();
    std::lock_guard<std::mutex> hold(clock.lock);
    if (clock.manual) return clock.manualOffset;
  }
  // tzset each time so a changed TZ is seen; localtime_r alone may not.
  tzset();
  // Rounds down rather than towards zero: -1 ms gives (-1 - 999) / 1000 = -1, the last second
  // before 1970, where plain division would give 0.
  time_t seconds = static_cast<time_t>(utcMs >= 0 ? utcMs / 1000 : (utcMs - 999) / 1000);
  tm local{};
  if (!localtime_r(&seconds, &local)) return 0;
  return static_cast<int32_t>(local.tm_gmtoff / 60);
}

int32_t LocalOffsetMinutes() { return LocalOffsetMinutesAt(UtcMs()); }

void UseManualClock(int64_t utcMs, uint32_t tick, int32_t localOffsetMinutes) {
  {
    Clock& clock = State();
    std::lock_guard<std::mutex> hold(clock.lock);
    clock.manual = true;
    clock.manualMs = tick;
    clock.manualUtcMs = utcMs;
    clock.manualOffset = localOffsetMinutes;
    ++clock.epoch;
  }
  ClockMoved();
}

void AdvanceManualClock(uint64_t ms) {
  {
    Clock& clock = State();
    std::lock_guard<std::mutex> hold(clock.lock);
    if (!clock.manual) return;
    clock.manualMs += ms;
    clock.manualUtcMs += static_cast<int64_t>(ms);
  }
  ClockMoved();
}

void UseRealClock() {
  {
    Clock& clock = State();
    std::lock_guard<std::mutex> hold(clock.lock);
    clock.manual = false;
    clock.utcAdjustMs = 0;
    ++clock.epoch;
  }
  ClockMoved();
}

bool IsManualClock() { return ReadClock().manual; }

void SetClockListener(ClockListener listener) { g_listener.store(listener); }

// Moves the device's UTC to `utcMs`.
static void SetUtcMs(int64_t utcMs) {
  Clock& clock = State();
  std::lock_guard<std::mutex> hold(clock.lock);
  if (clock.manual)
    clock.manualUtcMs = utcMs;
  else
    clock.utcAdjustMs = utcMs - HostMs(CLOCK_REALTIME);
}

}  // namespace qx::time

using namespace qx::time;

// Keeps the low 32 bits, so a 64-bit count of 4294967296 reads as 0.
DWORD GetTickCount() { return static_cast<DWORD>(NowMs()); }

void GetSystemTime(LPSYSTEMTIME time) {
  if (time) UnixMsToSystemTime(UtcMs(), *time);
}

void GetLocalTime(LPSYSTEMTIME time) {
  if (!time) return;
  // One reading serves both the offset and the sum, so the offset belongs to the very instant that
  // is shown.
  int64_t utc = UtcMs();
  UnixMsToSystemTime(utc + static_cast<int64_t>(LocalOffsetMinutesAt(utc)) * 60000, *time);
}

void GetSystemTimeAsFileTime(LPFILETIME fileTime) {
  if (!fileTime) return;
  // An instant before 1601 is negative here and becomes zero ticks, as the unsigned cast would
  // turn it into a huge value. 1970 itself gives 116444736000000000.
  int64_t sinceFirstYear = UtcMs() + kMsFrom1601To1970;
  *fileTime = MakeFileTime(sinceFirstYear < 0 ? 0 : static_cast<uint64_t>(sinceFirstYear) * kTicksPerMs);
}

BOOL SetSystemTime(const SYSTEMTIME* time) {
  int64_t ms;
  if (!time || !SystemTimeToUnixMs(*time, ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SetUtcMs(ms);
  return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* time) {
  int64_t ms;
  if (!time || !SystemTimeToUnixMs(*time, ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Local time is UTC plus the offset, so the offset is taken away: with an offset of 60, 13:00
  // local sets 12:00 UTC.
  SetUtcMs(ms - static_cast<int64_t>(LocalOffsetMinutes()) * 60000);
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (IsManualClock()) {
    // Only AdvanceManualClock ends this sleep.
    qx::kernel::WaitUntil(milliseconds, [] { return false; });
    return;
  }
  // pause returns after a handled signal, hence the loop around it.
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  // 1500 ms becomes 1 s and 500000000 ns. When a signal interrupts it, nanosleep stores the
  // remaining time in the same variable, so the loop sleeps just the rest.
  timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&rest, &rest) == -1 && errno == EINTR) {
  }
}
