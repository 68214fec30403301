// The named values of the tests' device, reader and printer libraries: the
// test sets what the library answers and reads what it was asked, and the
// library posts its messages from a thread of its own, as a reader does.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "shared/extension/extension_contract.h"

namespace qx::test::library {

inline std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

inline std::map<std::string, intptr_t>& Values() {
  static std::map<std::string, intptr_t> values;
  return values;
}

inline intptr_t Value(const char* name, intptr_t fallback = 0) {
  std::lock_guard<std::mutex> hold(Lock());
  auto found = Values().find(name);
  return found == Values().end() ? fallback : found->second;
}

inline void Set(const char* name, intptr_t value) {
  std::lock_guard<std::mutex> hold(Lock());
  Values()[name] = value;
}

inline void Count(const char* name) {
  std::lock_guard<std::mutex> hold(Lock());
  ++Values()[name];
}

// The message posted from a thread of the library's own.
inline void Post_from_thread(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::thread poster([=] { PostMessageW(window, message, wParam, lParam); });
  poster.join();
}

}  // namespace qx::test::library

// The control every one of these libraries exports.
#define QX_TEST_LIBRARY_CONTROL                                                                        \
  QX_EXTENSION_EXPORT void QxTestLibrarySet(const char* name, intptr_t value) {                        \
    qx::test::library::Set(name, value);                                                               \
  }                                                                                                    \
  QX_EXTENSION_EXPORT intptr_t QxTestLibraryGet(const char* name) { return qx::test::library::Value(name); } \
  QX_EXTENSION_EXPORT void QxTestLibraryReset() {                                                      \
    std::lock_guard<std::mutex> hold(qx::test::library::Lock());                                       \
    qx::test::library::Values().clear();                                                               \
  }
