// Kernel-object handles. Every HANDLE the platform gives out (files, find
// listings, threads, events, mutexes, processes) is an entry of one
// process-wide table, so a stale or forged handle is refused with
// ERROR_INVALID_HANDLE instead of being dereferenced.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "platform/core/wintypes.h"

namespace qx {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Waitable objects answer these under the kernel's wait lock (see
  // kernel/wait.h). `thread` is the waiting thread's platform id.
  virtual bool IsWaitable() const { return false; }
  virtual bool IsSignaledFor(DWORD thread) const { return false; }
  // Takes what a satisfied wait takes: resets an auto-reset event, gives a
  // mutex to the thread. Called only after IsSignaledFor answered true.
  virtual void AcquireFor(DWORD thread) {}
  // The wait that acquired a mutex abandoned by its owner reports it.
  virtual bool TakeAbandoned() { return false; }
};

// Enters an object into the table; the table keeps a reference until
// CloseHandle. Never returns null or INVALID_HANDLE_VALUE.
HANDLE NewHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null (with ERROR_INVALID_HANDLE) when the
// handle is unknown or of another kind.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  if constexpr (std::is_final_v<T>) {
    // An object of a final type is of exactly that type or of none of it:
    // comparing the type costs far less than a general cast, and drawing
    // calls look their DC up several times a run of text.
    auto object = LookupHandle(handle);
    if (object && typeid(*object) == typeid(T)) return std::static_pointer_cast<T>(std::move(object));
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  } else {
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
  }
}

// Removes the handle's entry; the object lives on while others hold it.
bool ReleaseHandle(HANDLE handle);

}  // namespace qx

BOOL CloseHandle(HANDLE handle);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                     DWORD access, BOOL inherit, DWORD options);
#define DUPLICATE_SAME_ACCESS 0x00000002
HANDLE GetCurrentProcess();
