// A program for the text display's tests, run in a terminal: one window that
// lists the key messages it gets, shown through the cell source. It ends
// when its window is closed. With "frame" it is a desktop program instead,
// whose framed window shows no cells of its own: a menu bar, a list and a
// field. With "parent" (or "waiting-parent", which waits for its child, or
// "leaving-parent", which ends at once) the key ! starts a second probe on
// the same terminal, a "child", which the key ~ ends; the parent writes the
// file QX_PROBE_STARTED names once it has, and a leaving parent that file's
// name with ".left" after it as it leaves main. The key ? starts a
// "helper" instead, which ends at once without taking the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>

#include "platform/core/world.h"
#include "platform/display/display.h"
#include "platform/windows.h"

namespace {

constexpr int kRows = 12;
constexpr int kColumns = 50;

DWORD g_owner = 0;
std::string g_mode;
std::deque<std::string> g_lines;
int g_keys = 0;

void Add(const char* kind, WPARAM value) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %04X", kind, static_cast<unsigned>(value));
  g_lines.push_back(line);
  if (g_lines.size() > kRows - 2) g_lines.pop_front();
  ++g_keys;
}

void Write(qx::display::TextScreen& screen, int row, const std::string& text, uint32_t foreground,
           uint32_t background) {
  for (int column = 0; column < kColumns; ++column) {
    char32_t character = column < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[column]) : U' ';
    screen.At(row, column) = qx::display::TextCell{character, foreground, background, 0};
  }
}

bool ReadCells(qx::display::TextScreen& screen, void*) {
  if (GetCurrentThreadId() != g_owner) return false;
  screen.Resize(kRows, kColumns);
  Write(screen, 0, "probe pid " + std::to_string(getpid()), 0xFFFF00, 0x0000FF);
  int row = 1;
  for (const std::string& line : g_lines) Write(screen, row++, line, 0xC0C0C0, 0x000000);
  screen.cursorRow = row - 1;
  screen.cursorColumn = row > 1 ? static_cast<int>(g_lines.back().size()) : 0;
  screen.cursorVisible = true;
  char message[32];
  std::snprintf(message, sizeof message, "keys so far: %d", g_keys);
  for (const char* at = message; *at; ++at) screen.message += static_cast<char16_t>(*at);
  return true;
}

void StartChild(const char16_t* mode) {
  // A bare name on the desktop is a program beside this one.
  std::u16string line = std::u16string(u"qx_text_probe ") + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
  if (const char* started = std::getenv("QX_PROBE_STARTED")) std::ofstream(started) << process.dwProcessId;
  if (g_mode == "waiting-parent") WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

bool StartsChildren() { return g_mode == "parent" || g_mode == "waiting-parent" || g_mode == "leaving-parent"; }

LRESULT Probe(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Add("KEYDOWN", wParam);
      qx::display::RefreshCells();
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      Add("CHAR", wParam);
      qx::display::RefreshCells();
      if (wParam == '~' && g_mode == "child") DestroyWindow(window);
      if (wParam == '!' && StartsChildren()) {
        StartChild(u"child");
        if (g_mode == "leaving-parent") DestroyWindow(window);
      }
      if (wParam == '?' && StartsChildren()) StartChild(u"helper");
      return 0;
    case WM_PAINT: {
      // The end of a paint is when the text display reads the cells.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

constexpr UINT kQuit = 1;

LRESULT Frame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kQuit) DestroyWindow(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeFrame() {
  qx::platform::UseDesktopWorld();
  WNDCLASSW cls{};
  cls.lpfnWndProc = &Frame;
  cls.lpszClassName = u"TextProbeFrame";
  RegisterClassW(&cls);
  std::u16string title = u"probe pid ";
  for (char c : std::to_string(getpid())) title += static_cast<char16_t>(c);
  HWND window = CreateWindowExW(0, u"TextProbeFrame", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return nullptr;
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, kQuit, u"&Quit the probe");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  SetMenu(window, bar);
  HWND list = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, window, nullptr, nullptr,
                              nullptr);
  for (const char16_t* item : {u"first item", u"second item"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 110, 0, 120, 20, window,
                              nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(edit);
  return window;
}

HWND MakeProbe() {
  g_owner = GetCurrentThreadId();
  qx::display::SetCellSource(&ReadCells, nullptr);
  WNDCLASSW cls{};
  cls.lpfnWndProc = &Probe;
  cls.lpszClassName = u"TextProbe";
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(0, u"TextProbe", u"Probe", WS_VISIBLE | WS_POPUP, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
  if (!window) return nullptr;
  SetForegroundWindow(window);
  SetFocus(window);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  g_mode = argc > 1 ? argv[1] : "";
  if (g_mode == "helper") return 0;
  const bool framed = g_mode == "frame";
  if (StartsChildren()) qx::platform::UseDesktopWorld();
  if (!(framed ? MakeFrame() : MakeProbe())) return 2;
  // Kept until the terminal is given back, not written over the screen.
  std::fprintf(stderr, "probe wrote this to stderr\n");
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Written as the child ends: it is shown only if the terminal is given
  // back to the shell after that.
  if (g_mode == "child") std::fprintf(stderr, "the child's last words\n");
  if (g_mode == "leaving-parent") {
    // As the client does at its end: the display is given up before exit.
    qx::display::Finish();
    if (const char* started = std::getenv("QX_PROBE_STARTED")) std::ofstream(std::string(started) + ".left") << "left";
  }
  return 0;
}
