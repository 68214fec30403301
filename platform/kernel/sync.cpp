// Events, semaphores and mutexes, and the names they are found by.
#include <algorithm>
#include <map>

#include "platform/kernel/names.h"
#include "platform/kernel/objects.h"

namespace qx::kernel {
namespace {

bool Contains(const std::vector<DWORD>& threads, DWORD thread) {
  return std::find(threads.begin(), threads.end(), thread) != threads.end();
}

void EraseAll(std::vector<DWORD>& threads, DWORD thread) {
  threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
}

}  // namespace

Names& NameTable() {
  static Names* names = new Names;  // outlives objects destroyed at exit
  return *names;
}

// The table's entries are weak, so this object's own has expired by now. A new object may have
// taken the name in the meantime; its entry is alive, and the expired() test leaves it in place.
NamedObject::~NamedObject() {
  if (name_.empty()) return;
  Names& names = NameTable();
  std::lock_guard<std::mutex> hold(names.lock);
  auto it = names.objects.find(name_);
  if (it != names.objects.end() && it->second.expired()) names.objects.erase(it);
}

// A pulse is remembered per thread, so a thread in pulsed_ still sees the event as signaled after
// Pulse() has cleared signaled_.
bool EventObject::IsSignaledFor(DWORD thread) const { return signaled_ || Contains(pulsed_, thread); }

void EventObject::AcquireFor(DWORD thread) {
  if (!signaled_)
    EraseAll(pulsed_, thread);
  else if (!manualReset_)
    signaled_ = false;
}

// Marks threads already waiting, in the order they were added; with none waiting, nothing is kept.
// An auto-reset event marks one thread per pulse and passes over those already marked: with
// waiters 4 and 7, a first pulse marks 4 and a second, before 4 has taken its own, marks 7.
void EventObject::Pulse() {
  for (DWORD waiter : waiters_) {
    if (Contains(pulsed_, waiter)) continue;
    pulsed_.push_back(waiter);
    if (!manualReset_) break;
  }
  signaled_ = false;
}

void EventObject::AddWaiter(DWORD thread) { waiters_.push_back(thread); }

// A wait for any may name one event twice, which lists its thread twice. Each call removes one
// entry, and an unused pulse goes with the last, so it cannot satisfy a later wait.
void EventObject::RemoveWaiter(DWORD thread) {
  auto it = std::find(waiters_.begin(), waiters_.end(), thread);
  if (it != waiters_.end()) waiters_.erase(it);
  if (!Contains(waiters_, thread)) EraseAll(pulsed_, thread);
}

void EventObject::DropPulse(DWORD thread) { EraseAll(pulsed_, thread); }

bool SemaphoreObject::Release(LONG release, LONG& previous) {
  // Compared with the room left, since count_ + release could overflow. With a maximum of 5 and a
  // count of 3, a release of 3 is refused and changes nothing, while 2 gives previous 3 and count
  // 5.
  if (release > maximum_ - count_) return false;
  previous = count_;
  count_ += release;
  return true;
}

MutexObject::MutexObject(std::unique_ptr<MutexFiles> files, DWORD owner) : files_(std::move(files)) {
  if (!owner) return;
  owner_ = owner;
  depth_ = 1;
  reserved_ = files_ != nullptr;
  if (files_) files_->MarkHeld();
}

// Not a pure test: for a mutex with files, a successful TryTake() claims it for this process at
// once. reserved_ records the claim, so later checks do not take the files again;
// DropReservation() gives back a claim that no thread turned into ownership.
bool MutexObject::IsSignaledFor(DWORD thread) const {
  if (owner_ == thread) return true;
  if (owner_ != 0) return false;
  if (!files_ || reserved_) return true;
  bool abandoned = false;
  if (files_->TryTake(abandoned)) {
    reserved_ = true;
    abandoned_ = abandoned;
    return true;
  }
  PollSoon();  // held by another process, which cannot tell us when it lets go
  return false;
}

// Only the first acquisition enters the mutex in the thread's list; a repeated one just deepens
// it. The list's reference keeps the mutex alive while owned and lets EndThread() abandon it.
void MutexObject::AcquireFor(DWORD thread) {
  if (owner_ == thread) {
    ++depth_;
    return;
  }
  owner_ = thread;
  depth_ = 1;
  if (files_) files_->MarkHeld();
  NoteOwned(shared_from_this());
}

bool MutexObject::TakeAbandoned() {
  bool abandoned = abandoned_;
  abandoned_ = false;
  return abandoned;
}

MutexObject::Released MutexObject::Release(DWORD thread) {
  if (owner_ == 0 || owner_ != thread) return Released::kNotOwner;
  if (--depth_ > 0) return Released::kStillOwned;
  owner_ = 0;
  if (files_) {
    files_->Give(true);
    reserved_ = false;
  }
  return Released::kFree;
}

void MutexObject::Abandon() {
  owner_ = 0;
  depth_ = 0;
  if (files_) {
    files_->Give(false);  // the mark stays, so the next owner anywhere hears of it
    reserved_ = false;
  } else {
    abandoned_ = true;
  }
}

// Undoes the claim of IsSignaledFor() when a wait for all finds another object not ready;
// otherwise other processes would be shut out meanwhile. Give(false) leaves the abandoned mark, so
// abandoned_ can be cleared here and the next TryTake() can report it again.
void MutexObject::DropReservation() {
  if (!files_ || !reserved_ || owner_ != 0) return;
  files_->Give(false);
  reserved_ = false;
  abandoned_ = false;
}

}  // namespace qx::kernel

using namespace qx::kernel;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateObject<EventObject>(name, [&](const std::u16string&, bool&) {
    return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE);
  });
}

template <class Change>
static BOOL ChangeEvent(HANDLE event, Change change) {
  auto object = qx::LookupHandleAs<EventObject>(event);
  if (!object) return FALSE;
  ChangeState([&] { change(*object); });
  return TRUE;
}

BOOL SetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& object) { object.Set(); });
}

BOOL ResetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& object) { object.Reset(); });
}

BOOL PulseEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& object) { object.Pulse(); });
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  const DWORD self = initialOwner ? GetCurrentThreadId() : 0;
  std::shared_ptr<MutexObject> owned;
  HANDLE handle = CreateObject<MutexObject>(
      name, [&](const std::u16string& key, bool& existed) -> std::shared_ptr<MutexObject> {
        std::unique_ptr<MutexFiles> files;
        bool taken = self != 0;
        if (!key.empty()) {
          DWORD error = ERROR_SUCCESS;
          files = MutexFiles::Open(key, self != 0, existed, taken, error);
          if (!files) {
            SetLastError(error);
            return nullptr;
          }
        }
        auto mutex = std::make_shared<MutexObject>(std::move(files), taken ? self : 0);
        if (taken) owned = mutex;
        return mutex;
      });
  // Only this thread knows the new mutex yet, so no lock is needed.
  if (owned) NoteOwned(std::move(owned));
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = qx::LookupHandleAs<MutexObject>(mutex);
  if (!object) return FALSE;
  const DWORD self = GetCurrentThreadId();
  std::shared_ptr<MutexObject> held;  // the owner's reference, dropped after the lock
  auto released = ChangeState([&] {
    // The mutex and the thread's list change in one step. A mutex acquired twice goes from depth 2
    // to 1 on the first release and stays listed; the second frees it and takes it off.
    auto result = object->Release(self);
    if (result == MutexObject::Released::kFree) held = NoteReleased(object.get());
    return result;
  });
  if (released == MutexObject::Released::kNotOwner) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR name) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateObject<SemaphoreObject>(name, [&](const std::u16string&, bool&) {
    return std::make_shared<SemaphoreObject>(initial, maximum);
  });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG release, LPLONG previous) {
  auto object = qx::LookupHandleAs<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  // A negative release would pass the test for room and lower the count.
  if (release <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONG before = 0;
  if (!ChangeState([&] { return object->Release(release, before); })) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previous) *previous = before;
  return TRUE;
}
