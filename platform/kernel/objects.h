// The kernel's objects, shared by the kernel module's own files. Every
// field below is read and written under WaitLock() unless noted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace qx::kernel {

class MutexFiles;

// An object that may carry a name: the name is given back when it dies.
class NamedObject : public KernelObject {
 public:
  ~NamedObject() override;
  void SetName(std::u16string name) { name_ = std::move(name); }

 private:
  std::u16string name_;
};

class ThreadObject : public KernelObject {
 public:
  explicit ThreadObject(DWORD id) : id_(id) {}
  DWORD Id() const { return id_; }
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD) const override { return ended; }

  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  DWORD suspendCount = 0;
  bool ended = false;
  bool terminated = false;  // ended by TerminateThread while still running
  DWORD exitCode = STILL_ACTIVE;
  int cePriority = 251;  // THREAD_PRIORITY_NORMAL on the 0-255 scale

 private:
  const DWORD id_;
};

class EventObject : public NamedObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : manualReset_(manualReset), signaled_(initialState) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD thread) const override;
  void AcquireFor(DWORD thread) override;

  void Set() { signaled_ = true; }
  void Reset() { signaled_ = false; }
  // Releases the threads waiting now (all, or one for auto-reset) and
  // leaves the event reset.
  void Pulse();
  // A wait on this event begins or ends; a pulse only reaches threads that
  // are waiting when it comes.
  void AddWaiter(DWORD thread);
  void RemoveWaiter(DWORD thread);
  // The wait looked and could not use the pulse (a wait for all whose other
  // objects were not ready): the pulse is gone.
  void DropPulse(DWORD thread);

 private:
  const bool manualReset_;
  bool signaled_;
  std::vector<DWORD> waiters_;
  std::vector<DWORD> pulsed_;
};

class SemaphoreObject : public NamedObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD) const override { return count_ > 0; }
  void AcquireFor(DWORD) override { --count_; }
  // False (count unchanged) when `release` would pass the maximum.
  bool Release(LONG release, LONG& previous);

 private:
  LONG count_;
  const LONG maximum_;
};

class MutexObject : public NamedObject, public std::enable_shared_from_this<MutexObject> {
 public:
  // `files` is set for a named mutex: its ownership is then shared with
  // the other processes of the device root. `owner` (0 for none) takes
  // the new mutex before anyone else can see it.
  MutexObject(std::unique_ptr<MutexFiles> files, DWORD owner);
  bool IsWaitable() const override { return true; }
  bool IsSignaledFor(DWORD thread) const override;
  void AcquireFor(DWORD thread) override;
  bool TakeAbandoned() override;

  enum class Released { kNotOwner, kStillOwned, kFree };
  Released Release(DWORD thread);
  // The owning thread ended without releasing.
  void Abandon();
  // A wait found the mutex free but took nothing (a wait for all whose other
  // objects were not ready): other processes may have it again.
  void DropReservation();

 private:
  std::unique_ptr<MutexFiles> files_;
  DWORD owner_ = 0;
  DWORD depth_ = 0;
  // Set when the lock is found (named) or left (unnamed) abandoned.
  mutable bool abandoned_ = false;
  // This process holds the lock that other processes see (always while a
  // thread here owns a named mutex).
  mutable bool reserved_ = false;
};

// The lock files of a named mutex, for sharing it with other processes.
class MutexFiles {
 public:
  // Opens the files of `name` (creating them); null with `error` set when
  // that fails. `existed` tells whether another process has the name open;
  // when none has and `take` is set, this process takes the lock before
  // anyone else can (`taken`).
  static std::unique_ptr<MutexFiles> Open(const std::u16string& name, bool take, bool& existed,
                                          bool& taken, DWORD& error);
  ~MutexFiles();
  // Takes the ownership lock without waiting; `abandoned` tells that its
  // last holder ended without releasing it.
  bool TryTake(bool& abandoned);
  // Marks the lock as held (a holder that dies leaves it marked) ...
  void MarkHeld();
  // ... and gives it back; `clean` clears the mark.
  void Give(bool clean);

 private:
  MutexFiles(int presence, int ownership) : presence_(presence), ownership_(ownership) {}
  int presence_;
  int ownership_;
};

// The files of named objects that every process of a device root shares,
// under <device root>/.kernel/<kind>/ (mutexfiles.cpp).
namespace named_files {
// The path (without suffix) for a name of that kind, its folders made;
// empty with `error` set when they cannot be.
std::string PathFor(const char* kind, const std::u16string& name, DWORD& error);
// The guard under which processes look for a name and take it: the
// descriptor of names.lock, locked exclusively (closing it unlocks); -1
// with `error` set.
int OpenGuard(DWORD& error);
int OpenFile(const std::string& path);  // read-write, made when missing
int Lock(int fd, int operation);        // flock, retried on EINTR
DWORD ErrorFromErrno(int error);

// Closes a descriptor when the scope ends unless released.
struct FileGuard {
  int fd;
  ~FileGuard();
  int Release() {
    int kept = fd;
    fd = -1;
    return kept;
  }
};
}  // namespace named_files

// The current thread's kernel object (made on first use for threads the
// platform did not start).
std::shared_ptr<ThreadObject> CurrentThreadObject();
// Mutex ownership of the current thread, so that its end abandons them.
void NoteOwned(std::shared_ptr<MutexObject> mutex);
// Returns the reference the thread held, to be dropped outside WaitLock.
std::shared_ptr<MutexObject> NoteReleased(const MutexObject* mutex);

// The object behind a handle, including the current thread's pseudo
// handle; null with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> ResolveHandle(HANDLE handle);

// Waits like WaitUntil with WaitLock already held by `hold`. `objectsOnly`:
// `ready` looks at kernel objects alone, so NotifyStateWaiters passes it by.
bool WaitUntilLocked(std::unique_lock<std::mutex>& hold, DWORD milliseconds,
                     const std::function<bool()>& ready, bool objectsOnly = false);

// Runs `change` under WaitLock, then wakes the waiters.
template <class F>
auto ChangeState(F&& change) {
  struct Wake {
    ~Wake() { NotifyWaiters(); }
  } wake;  // destroyed after `hold`, so waiters wake to an unlocked state
  std::lock_guard<std::mutex> hold(WaitLock());
  return change();
}

// GetExitCodeThread and GetExitCodeProcess: STILL_ACTIVE until the object
// (a thread or process with `ended` and `exitCode`) has ended.
template <class T>
BOOL ReportExitCode(const std::shared_ptr<T>& object, LPDWORD exitCode) {
  if (!object) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(WaitLock());
  *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

}  // namespace qx::kernel
