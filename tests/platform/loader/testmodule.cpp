// A module for the loader's tests, with one export and an entry point that
// writes each call to the file QX_TEST_ENTRY_LOG names ("attach <handle>",
// "detach <handle>") and refuses to start while QX_TEST_ENTRY_REFUSE is set.
#include <cstdio>
#include <cstdlib>

#include "platform/loader/loader.h"

extern "C" __attribute__((visibility("default"))) int QxTestModuleAdd(int a, int b) {
  return a + b;
}

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (const char* path = std::getenv("QX_TEST_ENTRY_LOG")) {
    if (FILE* log = std::fopen(path, "a")) {
      std::fprintf(log, "%s %p\n", reason == DLL_PROCESS_ATTACH ? "attach" : "detach", static_cast<void*>(module));
      std::fclose(log);
    }
  }
  return reason == DLL_PROCESS_ATTACH && std::getenv("QX_TEST_ENTRY_REFUSE") ? FALSE : TRUE;
}
