// A second process for the file mapping tests. Run with QX_DEVICE_ROOT set:
//   qx_mapping_probe read NAME OUT       open NAME, copy its first 64 bytes
//                                        (up to a NUL) into the host file OUT
//   qx_mapping_probe write NAME TEXT MARKER GATE
//                                        open NAME, write TEXT at its start,
//                                        create MARKER, wait for GATE to exist
// Exit codes: 0 done, 2 the name was not found, 3 a view failed, 99 usage.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/windows.h"

namespace {

std::u16string Wide(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return wide;
}

bool Exists(const char* path) { return access(path, F_OK) == 0; }

void WriteFile(const char* path, const std::string& bytes) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t wrote = write(fd, bytes.data(), bytes.size());
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 99;
  const std::string command = argv[1];
  const bool writing = command == "write";
  if (writing && argc < 6) return 99;
  HANDLE mapping = OpenFileMapping(writing ? FILE_MAP_WRITE : FILE_MAP_READ, FALSE, Wide(argv[2]).c_str());
  if (!mapping) return GetLastError() == ERROR_FILE_NOT_FOUND ? 2 : 3;
  char* view = static_cast<char*>(MapViewOfFile(mapping, writing ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 64));
  if (!view) return 3;
  if (writing) {
    std::strncpy(view, argv[3], 63);
    WriteFile(argv[4], "");
    while (!Exists(argv[5])) usleep(2000);
  } else {
    WriteFile(argv[3], std::string(view, strnlen(view, 64)));
  }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return 0;
}
