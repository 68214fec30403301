// Re-entrant critical sections and the interlocked operations.
#include <atomic>

#include "platform/kernel/kernel.h"

namespace {

// The mutex itself is not recursive: locking it twice from one thread is undefined. owner and
// depth add the re-entrancy, so that only a thread's outermost enter and its matching leave touch
// the mutex.
struct Section {
  std::mutex lock;
  // 0 means free, which works because thread ids are non-zero. It is atomic because threads that
  // do not hold the lock read it too; a thread can find its own id here only if it stored it.
  std::atomic<DWORD> owner{0};
  DWORD depth = 0;  // touched only by the owner
};

// A section that was never initialised (a zeroed global) gets its lock on
// first use instead of crashing.
Section* SectionOf(LPCRITICAL_SECTION section) {
  void* impl = __atomic_load_n(&section->impl, __ATOMIC_ACQUIRE);
  if (impl) return static_cast<Section*>(impl);
  auto* made = new Section;
  // Two threads may both get here. The loser's exchange fails and writes the winner's pointer into
  // impl, so it deletes its own Section and both use the same one.
  if (__atomic_compare_exchange_n(&section->impl, &impl, made, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return made;
  delete made;
  return static_cast<Section*>(impl);
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  if (section) section->impl = new Section;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  // No thread may hold or be waiting for the section now, since destroying a locked mutex is
  // undefined. Deleting null does nothing.
  delete static_cast<Section*>(section->impl);
  section->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return;
  Section* lock = SectionOf(section);
  const DWORD self = GetCurrentThreadId();
  if (lock->owner.load() == self) {
    ++lock->depth;
    return;
  }
  lock->lock.lock();
  lock->owner.store(self);
  lock->depth = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return FALSE;
  Section* lock = SectionOf(section);
  const DWORD self = GetCurrentThreadId();
  if (lock->owner.load() == self) {
    ++lock->depth;
    return TRUE;
  }
  if (!lock->lock.try_lock()) return FALSE;
  lock->owner.store(self);
  lock->depth = 1;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  // Testing impl first keeps SectionOf from allocating a lock just to leave it.
  if (!section || !section->impl) return;
  Section* lock = SectionOf(section);
  // Leaving a section this thread does not hold would unlock another
  // thread's lock; it is ignored.
  if (lock->owner.load() != GetCurrentThreadId()) return;
  // After two enters depth is 2: the first leave makes it 1 and keeps the lock, the second makes
  // it 0 and releases it.
  if (--lock->depth > 0) return;
  // Cleared before the unlock; afterwards, this store could wipe out the id of the next owner.
  lock->owner.store(0);
  lock->lock.unlock();
}

LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  // Gives the value before the addition, unlike InterlockedIncrement: adding 3 to 5 stores 8 and
  // returns 5.
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the value it found into comparand; on a match comparand
  // already equals it.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;  // the value found, whether or not it was replaced
}

PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
