/*
 * Finds files beside the loaded platform library through dladdr, and owns the lock that modules
 * hold around SDL calls.
 */
#include "platform/core/module_path.h"

#include <dlfcn.h>

namespace qx {

std::string PathBesidePlatform(const char* name) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&PathBesidePlatform), &info) || !info.dli_fname) return name;
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  // The slash stays in the prefix: /a/lib.so yields /a/ plus the name.
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

std::mutex& SdlPartsLock() {
  static std::mutex* lock = new std::mutex;  // a module may stop SDL at exit
  return *lock;
}

}  // namespace qx
