// The names of this process's kernel objects (events, semaphores,
// mutexes and file mappings share one name space).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/objects.h"

namespace qx::kernel {

// A name is given back when its object dies.
struct Names {
  std::mutex lock;
  std::map<std::u16string, std::weak_ptr<KernelObject>> objects;
};
Names& NameTable();

// A handle to the object called `name`, made by `make(name, existed)` when
// this process has none. No name makes a private object.
template <class T, class Make>
HANDLE CreateObject(LPCWSTR name, Make&& make) {
  // Declared before the lock, so that a last reference is dropped after it.
  std::shared_ptr<KernelObject> found;
  std::shared_ptr<T> object;
  bool existed = false;
  size_t length = 0;
  while (name && name[length] && length <= MAX_PATH) ++length;
  if (length == 0) {
    object = make(std::u16string(), existed);
    if (!object) return nullptr;
  } else {
    if (length > MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return nullptr;
    }
    std::u16string key(name, length);
    Names& names = NameTable();
    std::lock_guard<std::mutex> hold(names.lock);
    auto it = names.objects.find(key);
    if (it != names.objects.end()) found = it->second.lock();
    if (found) {
      object = std::dynamic_pointer_cast<T>(found);
      if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to another kind of object
        return nullptr;
      }
      existed = true;
    } else {
      object = make(key, existed);
      if (!object) return nullptr;
      object->SetName(key);
      names.objects[key] = object;
    }
  }
  HANDLE handle = NewHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}


}  // namespace qx::kernel
