// The wait machinery: one lock for every kernel object, a condition per
// blocked thread (so that a change one thread waits for wakes that thread
// alone), deadlines on the platform clock, and the object waits built on it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "platform/kernel/objects.h"
#include "platform/kernel/wake.h"
#include "platform/time/time.h"
#include "platform/ui/wait_scale.h"

namespace qx::kernel {
namespace {

// How often a wait looks again at state that changes without telling us.
constexpr std::chrono::milliseconds kPollInterval{5};

// A thread blocked in a wait, listed while it is.
struct Sleeper {
  std::condition_variable wake;
  DWORD thread = 0;
  // Waits for kernel objects alone: only a change of an object can end
  // them, so the other modules' changes of state leave them asleep.
  bool objectsOnly = false;
};

struct WaitState {
  std::mutex lock;
  // Taken after `lock` when both are held, so that waking needs no `lock`.
  std::mutex sleepersLock;
  std::vector<Sleeper*> sleepers;
  std::atomic<WakeObserver> observer{nullptr};
  // Test control: the generation each blocked waiter last looked at, and
  // the waiter's thread.
  std::condition_variable blockedChanged;
  uint64_t generation = 0;
  std::multiset<std::pair<uint64_t, DWORD>> blocked;
  int observers = 0;
};

WaitState& State() {
  static WaitState* state = new WaitState;  // outlives threads still waiting at exit
  return *state;
}

thread_local bool t_pollSoon = false;

template <class Pick>
void WakeSleepers(Pick pick) {
  WaitState& state = State();
  std::lock_guard<std::mutex> hold(state.sleepersLock);
  for (Sleeper* sleeper : state.sleepers) {
    if (!pick(*sleeper)) continue;
    sleeper->wake.notify_one();
    if (WakeObserver observer = state.observer.load(std::memory_order_relaxed)) observer(sleeper->thread);
  }
}

// A moved clock can end time-outs. Taking the lock once orders this after
// any waiter that read the old time and is about to block.
void OnClockMoved() {
  { std::lock_guard<std::mutex> hold(State().lock); }
  NotifyWaiters();
}

const bool g_listening = (time::SetClockListener(&OnClockMoved), true);

}  // namespace

std::mutex& WaitLock() { return State().lock; }

void NotifyWaiters() {
  WakeSleepers([](const Sleeper&) { return true; });
}

void NotifyStateWaiters() {
  WakeSleepers([](const Sleeper& sleeper) { return !sleeper.objectsOnly; });
}

void NotifyThread(DWORD thread) {
  WakeSleepers([thread](const Sleeper& sleeper) { return sleeper.thread == thread; });
}

void SetWakeObserver(WakeObserver observer) { State().observer = observer; }

void PollSoon() { t_pollSoon = true; }

bool WaitUntilLocked(std::unique_lock<std::mutex>& hold, DWORD milliseconds,
                     const std::function<bool()>& ready, bool objectsOnly) {
  (void)g_listening;
  WaitState& state = State();
  Sleeper sleeper;  // on the stack: waits may come in a thread's last destructors
  sleeper.thread = GetCurrentThreadId();
  sleeper.objectsOnly = objectsOnly;
  time::ClockReading clock = time::ReadClock();
  uint64_t last = clock.ms;
  uint64_t deadline = clock.ms + milliseconds;
  for (;;) {
    t_pollSoon = false;
    if (ready()) return true;
    if (milliseconds == 0) return false;
    bool timed = t_pollSoon;
    auto limit = timed ? kPollInterval : std::chrono::milliseconds::max();
    if (milliseconds != INFINITE) {
      time::ClockReading now = time::ReadClock();
      if (now.epoch != clock.epoch) deadline = now.ms + (deadline > last ? deadline - last : 0);
      clock = now;
      last = now.ms;
      if (now.ms >= deadline) return false;
      if (!now.manual) {
        timed = true;
        limit = std::min<std::chrono::milliseconds>(limit, std::chrono::milliseconds(deadline - now.ms));
      }
    }
    auto entry = state.blocked.insert({state.generation, sleeper.thread});
    if (state.observers) state.blockedChanged.notify_all();
    {
      std::lock_guard<std::mutex> list(state.sleepersLock);
      state.sleepers.push_back(&sleeper);
    }
    if (timed)
      sleeper.wake.wait_for(hold, limit);
    else
      sleeper.wake.wait(hold);
    {
      std::lock_guard<std::mutex> list(state.sleepersLock);
      state.sleepers.erase(std::find(state.sleepers.begin(), state.sleepers.end(), &sleeper));
    }
    state.blocked.erase(entry);
  }
}

bool WaitUntil(DWORD milliseconds, const std::function<bool()>& ready) {
  std::unique_lock<std::mutex> hold(WaitLock());
  return WaitUntilLocked(hold, milliseconds, ready);
}

namespace {

// Waits until the blocked waiters of a new generation meet `enough`.
template <class Enough>
bool WaitForBlocked(DWORD realMs, Enough enough) {
  WaitState& state = State();
  std::unique_lock<std::mutex> hold(state.lock);
  // Every waiter wakes, looks at the present state and blocks again under
  // the new generation.
  uint64_t generation = ++state.generation;
  ++state.observers;
  NotifyWaiters();
  const auto first = [&] { return state.blocked.lower_bound({generation, 0}); };
  const auto end = [&] { return state.blocked.upper_bound({generation, std::numeric_limits<DWORD>::max()}); };
  bool reached = state.blockedChanged.wait_for(hold, std::chrono::milliseconds(realMs) * qx::ui::WaitScale(),
                                               [&] { return enough(first(), end()); });
  --state.observers;
  return reached;
}

}  // namespace

bool WaitForBlockedWaiters(size_t count, DWORD realMs) {
  return WaitForBlocked(realMs, [count](auto first, auto end) {
    return static_cast<size_t>(std::distance(first, end)) >= count;
  });
}

bool WaitForBlockedThread(DWORD thread, DWORD realMs) {
  return WaitForBlocked(realMs, [thread](auto first, auto end) {
    return std::any_of(first, end, [thread](const auto& entry) { return entry.second == thread; });
  });
}

DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds,
                     const std::function<bool()>& extra) {
  if ((count == 0 && !extra) || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  std::vector<EventObject*> events;
  std::vector<MutexObject*> mutexes;
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<KernelObject> object = ResolveHandle(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);  // one object cannot be taken twice at once
      return WAIT_FAILED;
    }
    if (auto* event = dynamic_cast<EventObject*>(object.get())) events.push_back(event);
    if (auto* mutex = dynamic_cast<MutexObject*>(object.get())) mutexes.push_back(mutex);
    objects.push_back(std::move(object));
  }

  const DWORD self = GetCurrentThreadId();
  DWORD result = WAIT_TIMEOUT;
  auto takeAny = [&] {
    for (DWORD i = 0; i < count; ++i) {
      if (!objects[i]->IsSignaledFor(self)) continue;
      objects[i]->AcquireFor(self);
      result = (objects[i]->TakeAbandoned() ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      return true;
    }
    return false;
  };
  auto takeAll = [&] {
    bool all = count > 0;
    for (DWORD i = 0; all && i < count; ++i) all = objects[i]->IsSignaledFor(self);
    if (!all) {
      for (MutexObject* mutex : mutexes) mutex->DropReservation();
      for (EventObject* event : events) event->DropPulse(self);
      return false;
    }
    result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < count; ++i) {
      objects[i]->AcquireFor(self);
      if (objects[i]->TakeAbandoned() && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
    }
    return true;
  };
  auto ready = [&] {
    if (waitAll ? takeAll() : takeAny()) return true;
    if (extra && extra()) {
      result = WAIT_OBJECT_0 + count;
      return true;
    }
    return false;
  };

  {
    std::unique_lock<std::mutex> hold(WaitLock());
    for (EventObject* event : events) event->AddWaiter(self);
    WaitUntilLocked(hold, milliseconds, ready, !extra);
    for (EventObject* event : events) event->RemoveWaiter(self);
  }
  return result;
}

}  // namespace qx::kernel

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return qx::kernel::WaitForObjects(1, &handle, false, milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return qx::kernel::WaitForObjects(count, handles, waitAll != FALSE, milliseconds, nullptr);
}
