#include "platform/core/handle.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace qx {
namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries;
  uintptr_t next = 0x1000;
  std::atomic<uint64_t> releases{0};
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors
  return *table;
}

// The pseudo handle of the current process is never in the table.
constexpr uintptr_t kCurrentProcess = static_cast<uintptr_t>(-1) - 1;

}  // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  uintptr_t value = table.next;
  table.next += 4;
  table.entries.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  // The last few handles this thread found, standing while no handle was
  // released since (no value is given out twice): a drawing call per run
  // of text would otherwise take the table's lock every time. Held weakly,
  // so that an object still dies when its handle is closed.
  struct Recent {
    uintptr_t handle = 0;
    uint64_t releases = 0;
    std::weak_ptr<KernelObject> object;
  };
  // A thread's destructors that run after its cache's (static ones at exit
  // on the main thread) look up without it: a destroyed cache written to
  // would release its weak references a second time, into freed memory.
  thread_local bool cacheGone = false;  // no destructor: readable to the end
  struct Cache {
    Recent slots[4];
    ~Cache() { cacheGone = true; }
  };
  const uint64_t releases = table.releases.load(std::memory_order_acquire);
  Recent* slot = nullptr;
  if (!cacheGone) {
    thread_local Cache cache;
    slot = &cache.slots[(value >> 2) & 3];
    if (value && slot->handle == value && slot->releases == releases) {
      if (auto object = slot->object.lock()) return object;
    }
  }
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.entries.find(value);
  if (it == table.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (slot) *slot = Recent{value, releases, it->second};
  return it->second;
}

bool ReleaseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> last;  // destroyed outside the table lock
  HandleTable& table = Table();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.entries.end()) return false;
  last = std::move(it->second);
  table.entries.erase(it);
  table.releases.fetch_add(1, std::memory_order_release);
  return true;
}

}  // namespace qx

BOOL CloseHandle(HANDLE handle) {
  if (!qx::ReleaseHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(qx::kCurrentProcess); }

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, LPHANDLE target, DWORD, BOOL, DWORD) {
  auto object = qx::LookupHandle(source);
  if (!object || !target) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = qx::NewHandle(std::move(object));
  return TRUE;
}
