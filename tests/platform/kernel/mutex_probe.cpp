// A second process for the named mutex tests. Run with QX_DEVICE_ROOT set:
//   qx_kernel_probe try NAME            open NAME and take it if free
//   qx_kernel_probe hold NAME           the same, and end owning it
//   qx_kernel_probe wait NAME MARKER    open NAME, create MARKER, wait for NAME
//   qx_kernel_probe park NAME MARKER GATE
//                                       open NAME, create MARKER, wait for GATE
// Names are given as UTF-16 units in hex (four digits each), so any name
// passes unchanged. The exit code tells what happened to the wait: tens 1
// got it, 2 timed out, 3 got it abandoned, 4 failed; ones 1 when NAME
// already existed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows.h"

namespace {

std::u16string FromHex(const char* hex) {
  std::u16string name;
  for (; std::strlen(hex) >= 4; hex += 4)
    name += static_cast<char16_t>(std::strtoul(std::string(hex, 4).c_str(), nullptr, 16));
  return name;
}

void Touch(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  const std::string command = argv[1];
  HANDLE mutex = CreateMutex(nullptr, FALSE, FromHex(argv[2]).c_str());
  if (!mutex) return 40;
  const int existed = GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;

  HANDLE target = mutex;
  DWORD timeout = 0;
  if (command == "wait" || command == "park") {
    if (argc < (command == "park" ? 5 : 4)) return 99;
    if (command == "park") target = CreateMutex(nullptr, FALSE, FromHex(argv[4]).c_str());
    Touch(argv[3]);
    timeout = INFINITE;
  }
  DWORD result = WaitForSingleObject(target, timeout);
  int tens = result == WAIT_OBJECT_0 ? 10 : result == WAIT_TIMEOUT ? 20 : result == WAIT_ABANDONED ? 30 : 40;
  // `hold` ends with the mutex owned: the process's end leaves it abandoned.
  if (tens == 10 || tens == 30) {
    if (command != "hold") ReleaseMutex(target);
  }
  return tens + existed;
}
