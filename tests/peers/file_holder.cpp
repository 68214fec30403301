// A second process that holds a device file open as a running program
// holds its own file: file_holder ROOT DEVICE-PATH SHARE READY-FILE opens
// the file for reading with the share flags given (decimal), writes
// READY-FILE (a host path) once it holds it, and waits to be stopped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/windows.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  qx::fs::SetDeviceRoot(argv[1]);
  const std::u16string path = qx::WidenUtf8(argv[2]);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)),
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const std::string ready = std::string(argv[4]) + ".tmp";
  if (FILE* marker = std::fopen(ready.c_str(), "w")) {
    std::fclose(marker);
    std::rename(ready.c_str(), argv[4]);
  }
  for (;;) pause();
}
