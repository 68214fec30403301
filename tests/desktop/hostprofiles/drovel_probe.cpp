// Stands for drovel.exe in the host profile editor's round-trip tests:
// writes its command line, its current folder and the hostcfg.bin it was
// given into drovel_run.txt, replaces hostcfg.bin by next_hostcfg.bin (when
// there is one), shows a window and stays up until a file "quit" appears in
// its current folder.
#include <fstream>
#include <iterator>
#include <string>

#include "platform/windows.h"

namespace {

std::string Read(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    if (GetFileAttributesW(u"quit") != INVALID_FILE_ATTRIBUTES) DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  WCHAR folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  const std::string given = Read("hostcfg.bin");
  {
    std::ofstream out("drovel_run.txt", std::ios::binary);
    out << qx::NarrowUtf8(GetCommandLineW()) << "\n" << qx::NarrowUtf8(folder) << "\n" << given;
  }
  if (GetFileAttributesW(u"next_hostcfg.bin") != INVALID_FILE_ATTRIBUTES) {
    const std::string next = Read("next_hostcfg.bin");
    std::ofstream out("hostcfg.bin", std::ios::binary | std::ios::trunc);
    out << next;
  }
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = u"DrovelProbe";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, u"DrovelProbe", u"Drovel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                nullptr, nullptr, instance, nullptr);
  SetTimer(window, 1, 20, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
