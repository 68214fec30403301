/*
 * Looks up two optional system functions once and forwards calls to them. The first call of either
 * wrapper loads the library under call_once, so threads racing to be first share one result. The
 * library and each function may be missing on their own, so each wrapper tests its pointer.
 */
#include "client/runtime/coredll_calls.h"

#include <mutex>

namespace {

struct CoreCalls {
  void (*notify)(DWORD) = nullptr;
  void (*audio)() = nullptr;
};

// Kept loaded for the life of the process.
const CoreCalls& Calls() {
  static CoreCalls calls;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE library = LoadLibraryW(u"coredll.dll");
    // A failed load is not tried again; both pointers then stay null.
    if (!library) return;
    calls.notify = reinterpret_cast<void (*)(DWORD)>(GetProcAddress(library, "NotifyWinUserSystem"));
    calls.audio = reinterpret_cast<void (*)()>(GetProcAddress(library, "AudioUpdateFromRegistry"));
  });
  return calls;
}

}  // namespace

void Notify_win_user_system(DWORD what) {
  if (Calls().notify) Calls().notify(what);
}

void Audio_update_from_registry() {
  if (Calls().audio) Calls().audio();
}
