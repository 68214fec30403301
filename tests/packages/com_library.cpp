// A COM component library for the [REGISTER] tests: each call is a line of
// \ComCalls.txt in the device root ("register" or "unregister", and "in"
// when the caller's thread had entered COM). \ComFails makes registering
// fail.
#include <cstdio>

#include "platform/windows.h"

namespace {

void Record(const char* call) {
  // Entering again answers S_FALSE when the caller had entered already.
  const HRESULT entered = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(entered)) CoUninitialize();
  if (FILE* calls = qx::fs::OpenFile("\\ComCalls.txt", "ab")) {
    std::fprintf(calls, "%s%s\n", call, entered == S_FALSE ? " in" : "");
    std::fclose(calls);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  Record("register");
  return GetFileAttributesW(u"\\ComFails") == INVALID_FILE_ATTRIBUTES ? S_OK : E_FAIL;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  Record("unregister");
  return S_OK;
}
