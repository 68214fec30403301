// The test's side of qxnettestext.so (net_test_extension.cpp): loaded by
// name, its values reset, its control exports bound.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"

namespace qx::test {

// Owns one load of the library. When loading fails, module and the function pointers stay null, so
// a test must check module before it uses anything else.
class NetTestExtension {
 public:
  NetTestExtension() {
    module = LoadLibraryW(u"qxnettestext.dll");
    if (!module) return;
    set = Bind<void (*)(const char*, intptr_t)>("TestExt_set");
    get = Bind<intptr_t (*)(const char*)>("TestExt_get");
    incoming_ = Bind<void (*)(const BYTE*, DWORD)>("TestExt_incoming");
    outgoing_ = Bind<DWORD (*)(BYTE*, DWORD)>("TestExt_outgoing");
    sessionText = Bind<const char* (*)()>("TestExt_session_text");
    // The values are statics of the library and would outlast this object if something else kept
    // it loaded.
    Reset();
  }
  // Pointers copied from set, get or sessionText must not be called after this.
  ~NetTestExtension() {
    if (module) FreeLibrary(module);
  }
  // A copy would free the same module a second time.
  NetTestExtension(const NetTestExtension&) = delete;
  NetTestExtension& operator=(const NetTestExtension&) = delete;

  void Reset() { Bind<void (*)()>("TestExt_reset")(); }
  void Incoming(const std::string& bytes) {
    incoming_(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  }
  std::string Outgoing() {
    // Gives at most the first 256 bytes sent, and the same ones again on the next call.
    BYTE buffer[256];
    return std::string(reinterpret_cast<char*>(buffer), outgoing_(buffer, sizeof buffer));
  }

  HMODULE module = nullptr;
  void (*set)(const char*, intptr_t) = nullptr;
  intptr_t (*get)(const char*) = nullptr;
  const char* (*sessionText)() = nullptr;

 private:
  template <class F>
  F Bind(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
  }
  void (*incoming_)(const BYTE*, DWORD) = nullptr;
  DWORD (*outgoing_)(BYTE*, DWORD) = nullptr;
};

}  // namespace qx::test
