// Stands for QUILLET.EXE in Gridmorph's launch tests where the test, not a
// person, picks the exit code and the scripts the editor saves (the real
// editor's round trip is quillet_round_trip_test.cpp): it records its
// command line in quillet_run.txt (one line a start) in its current folder,
// puts quillet_new_scripts.bin in place of SCRIPTS.BIN when there is one
// (as the editor does when it saves), then ends with the number in
// quillet_exit.txt, or stays up with a dialog window when that file says
// "stay", until quillet_quit.txt appears (it then ends with 3), or dies by
// a signal before it could tell its code when the file says "die".
#include <csignal>
#include <string>

#include "platform/windows.h"

namespace {

std::string Read_text(const char16_t* path) {
  std::string bytes;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

void Append_text(const char16_t* path, const std::string& text) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  Append_text(u"quillet_run.txt", qx::NarrowUtf8(GetCommandLineW()) + "\n");
  const std::string scripts = Read_text(u"quillet_new_scripts.bin");
  if (!scripts.empty()) {
    HANDLE file = CreateFileW(u"SCRIPTS.BIN", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
      WriteFile(file, scripts.data(), static_cast<DWORD>(scripts.size()), &written, nullptr);
      CloseHandle(file);
    }
  }
  const std::string exit = Read_text(u"quillet_exit.txt");
  if (exit.rfind("die", 0) == 0) std::raise(SIGKILL);
  if (exit.rfind("stay", 0) == 0) {
    HWND window = CreateWindowExW(0, u"#32770", u"Quillet", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!window) return 4;
    // Looks for the test's word between its messages.
    while (GetFileAttributesW(u"quillet_quit.txt") == INVALID_FILE_ATTRIBUTES) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return 3;
  }
  return std::atoi(exit.c_str());
}
