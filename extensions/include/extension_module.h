// A library's own module handle and file, found from inside the library:
// the loader has no handle for a library before dlopen returns, so its
// entry point sees none. Asked once the library is loaded.
#pragma once

#include <dlfcn.h>

#include <string>

#include "platform/windows.h"

// The host file of the library that compiled this function.
inline std::string Extension_own_host_path() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&Extension_own_host_path), &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

// The library's module handle, as the loader gave it to whoever loaded it
// (null when the loader does not know it).
inline HMODULE Extension_own_module() {
  std::string file = Extension_own_host_path();
  file = file.substr(file.rfind('/') + 1);
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) file.replace(file.size() - 3, 3, ".dll");
  std::u16string name(file.begin(), file.end());
  return GetModuleHandleW(name.c_str());
}
