// Notepad: a read-only viewer of one text file, for the desktop tools that
// show a text to a person (the licence texts of the host profile editor).
//   Notepad.exe [file]
// Word wrap follows HKEY_CURRENT_USER\Software\Microsoft\Notepad fWrap.
#include <string>

#include "desktop/notepad/notepad_text.h"
#include "platform/windows.h"

namespace {

// Links the two halves: WinMain creates the edit control with this id and MainProc finds it by the
// same one.
constexpr int kEditId = 15;

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // The main window is created before its edit control, so the lookup can come back null.
      if (HWND edit = GetDlgItem(window, kEditId))
        MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_SETFOCUS:
      // Passing the focus on lets the keyboard scroll the text as soon as the window is activated.
      if (HWND edit = GetDlgItem(window, kEditId)) SetFocus(edit);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Without the key or the value, or with a value that is not a DWORD, the text does not wrap.
bool WrapsWords() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Notepad", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD value = 0, size = sizeof value, type = 0;
  const bool read = RegQueryValueExW(key, u"fWrap", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD;
  RegCloseKey(key);
  return read && value != 0;
}

// The whole file, or false when it cannot be read.
bool ReadWhole(const std::u16string& path, std::string& bytes) {
  // Sharing for writing lets a file be read that another program still has open for writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[65536];
  DWORD read = 0;
  // A successful read of 0 bytes marks the end of the file. A failed one makes the result false,
  // and bytes may then hold just the first part.
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr) != FALSE) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return ok;
}

std::u16string BaseName(const std::u16string& path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
  InitCommonControls();  // the edit control
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  // Copied before argv is freed. Arguments after the first are ignored, and without one the window
  // opens empty and is titled Untitled.
  const std::u16string path = argv && count > 1 ? argv[1] : u"";
  if (argv) LocalFree(argv);

  std::u16string text;
  if (!path.empty()) {
    std::string bytes;
    if (!ReadWhole(path, bytes)) {
      const std::u16string message = u"Cannot open the file " + path + u".";
      MessageBoxW(nullptr, message.c_str(), u"Notepad", MB_OK | MB_ICONERROR);
      // Exit code 2 means an unreadable file; 1 means that a window could not be set up.
      return 2;
    }
    text = Notepad_text_of(bytes);
  }

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &MainProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = u"Notepad";
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  if (!RegisterClassW(&windowClass)) return 1;
  const std::u16string title = (path.empty() ? std::u16string(u"Untitled") : BaseName(path)) + u" - Notepad";
  HWND main = CreateWindowExW(0, u"Notepad", title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!main) return 1;
  // A multi-line edit control wraps when it has no horizontal scrolling. The style is given at
  // creation, so a changed setting shows at the next start.
  const DWORD wrap = WrapsWords() ? 0 : WS_HSCROLL | ES_AUTOHSCROLL;
  RECT client;
  GetClientRect(main, &client);
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                                   ES_AUTOVSCROLL | ES_NOHIDESEL | wrap,
                              0, 0, client.right, client.bottom, main,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), instance, nullptr);
  if (!edit) return 1;
  SetWindowTextW(edit, text.c_str());
  ShowWindow(main, show);
  UpdateWindow(main);
  SetFocus(edit);
  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
  // both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
