// A second process for the cross-process window tests. Run with
// QX_DEVICE_ROOT set; names and texts are ASCII.
//   register OUT NAME...          writes the registered ids of the names to
//                                 OUT, one hex number a line
//   post CLASS TITLE MSG W L      posts the registered message MSG to the
//                                 window found; exit 0, or 1 not found, 2
//                                 refused
//   send CLASS TITLE MSG W L      sends it and exits with the answer (255:
//                                 not found). Meanwhile a window of class
//                                 "ProbeEcho" answers "QxEcho" with W + 1.
//   serve CLASS TITLE MARKER      shows a window, creates MARKER and handles
//                                 messages: "QxDouble" answers W * 2,
//                                 "QxProbeStop" ends with exit code W.
//   keys CLASS TITLE MARKER OUT   the same, in the device's foreground, and
//                                 writes each key-down ("K" and the key in
//                                 hex) and character ("C" and its code) it
//                                 is given to OUT, a line each
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/windows.h"

namespace {

std::u16string Wide(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return wide;
}

UINT g_echo, g_double, g_stop;
FILE* g_keys = nullptr;

LRESULT CALLBACK Probe(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == g_echo) return static_cast<LRESULT>(wParam + 1);
  if (message == g_double) return static_cast<LRESULT>(wParam * 2);
  if (g_keys && (message == WM_KEYDOWN || message == WM_CHAR)) {
    std::fprintf(g_keys, "%c%X\n", message == WM_KEYDOWN ? 'K' : 'C', static_cast<unsigned>(wParam));
    std::fflush(g_keys);
    return 0;
  }
  if (message == g_stop) {
    PostQuitMessage(static_cast<int>(wParam));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND Window(const char16_t* cls, const char16_t* title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Probe;
  wc.lpszClassName = cls;
  RegisterClassW(&wc);
  return CreateWindowExW(0, cls, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  const std::string command = argv[1];
  g_echo = RegisterWindowMessageW(u"QxEcho");
  g_double = RegisterWindowMessageW(u"QxDouble");
  g_stop = RegisterWindowMessageW(u"QxProbeStop");

  if (command == "register") {
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 98;
    for (int i = 3; i < argc; ++i) std::fprintf(out, "%x\n", RegisterWindowMessageW(Wide(argv[i]).c_str()));
    std::fclose(out);
    return 0;
  }
  if (argc < 5) return 99;
  std::u16string cls = Wide(argv[2]), title = Wide(argv[3]);
  if (command == "serve" || command == "keys") {
    HWND window = Window(cls.c_str(), title.c_str());
    if (!window) return 97;
    if (command == "keys") {
      if (argc < 6 || !(g_keys = std::fopen(argv[5], "w"))) return 98;
      SetForegroundWindow(window);
    }
    int fd = open(argv[4], O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) close(fd);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
  }
  if (argc < 7) return 99;
  UINT message = RegisterWindowMessageW(Wide(argv[4]).c_str());
  WPARAM wParam = std::strtoul(argv[5], nullptr, 10);
  LPARAM lParam = std::strtol(argv[6], nullptr, 10);
  if (command == "send") Window(u"ProbeEcho", u"");
  HWND target = FindWindowW(cls.c_str(), title.empty() ? nullptr : title.c_str());
  if (command == "post") return !target ? 1 : PostMessageW(target, message, wParam, lParam) ? 0 : 2;
  if (command == "send") return !target ? 255 : static_cast<int>(SendMessageW(target, message, wParam, lParam) & 0xFF);
  return 99;
}
