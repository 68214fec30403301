// A desktop tool that only tells where it lives: its module file name, its
// processor, its current folder, WinMain's command line and
// GetCommandLine's and its screen's size, one per line.
#include <cstdio>

#include "platform/windows.h"

int WinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  WCHAR name[MAX_PATH], folder[MAX_PATH];
  GetModuleFileNameW(nullptr, name, MAX_PATH);
  GetCurrentDirectoryW(MAX_PATH, folder);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  std::printf("%s\n%u\n%s\n%s\n%s\n%dx%d\n", qx::NarrowUtf8(name).c_str(), info.wProcessorArchitecture,
              qx::NarrowUtf8(folder).c_str(), qx::NarrowUtf8(commandLine).c_str(),
              qx::NarrowUtf8(GetCommandLineW()).c_str(), GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN));
  return 7;
}
