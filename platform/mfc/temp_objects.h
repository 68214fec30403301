// The thread's temporary framework objects for handles that no object of
// the program holds (FromHandle): one object per handle, kept until the
// thread's next idle pass. The handles stay their owners'.
#pragma once

#include <map>
#include <memory>

namespace qx::mfc {

template <typename Handle, typename Base>
class TempObjects {
 public:
  // The object of kind T (a Base) for `handle`; an object of another kind
  // for the same handle is replaced.
  template <typename T>
  T* For(Handle handle) {
    if (handle == nullptr) return nullptr;
    auto& slot = objects_[handle];
    if (T* known = dynamic_cast<T*>(slot.get())) return known;
    if (slot != nullptr) slot->Detach();
    auto made = std::make_unique<T>();
    made->Attach(handle);
    T* result = made.get();
    slot = std::move(made);
    return result;
  }
  void Clear() {
    for (auto& entry : objects_) entry.second->Detach();
    objects_.clear();
  }

 private:
  std::map<Handle, std::unique_ptr<Base>> objects_;
};

}  // namespace qx::mfc
