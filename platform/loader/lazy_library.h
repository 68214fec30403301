// A library bound by name at its first use, so that a client
// that never needs it does not load it, nor what it brings.
#pragma once

#include <dlfcn.h>

#include <initializer_list>
#include <string>
#include <utility>

// OpenSSL's libraries by their ABI names (OpenSSL 3): loaded when a secure
// connection, a certificate or the random pool first needs them, not with
// the libraries that use them (half the symbol lookups of a start).
inline const char* const kLibcrypto = "libcrypto.so.3";
inline const char* const kLibssl = "libssl.so.3";

// A member of a table of bound calls, typed as the call is declared.
#define QX_LAZY_CALL(name) decltype(&::name) name;
// The entry of Bind_library_calls's list for that member of `table`.
#define QX_LAZY_SLOT(table, name) {#name, reinterpret_cast<void**>(&(table).name)},

// Loads `library` and stores each named call in its slot; false with the
// loader's reason (and the library closed again) when it cannot be loaded
// or lacks a call. What is bound stays loaded for the process.
inline bool Bind_library_calls(const std::string& library,
                               std::initializer_list<std::pair<const char*, void**>> calls, std::string& reason) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    reason = library + " could not be loaded: " + (why ? why : "no reason given");
    return false;
  }
  for (const auto& [name, slot] : calls) {
    *slot = dlsym(handle, name);
    if (*slot) continue;
    reason = library + " could not be loaded: it has no " + name;
    dlclose(handle);
    return false;
  }
  return true;
}
