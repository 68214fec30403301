/*
 * Runs the shell's taskbar and its tray child on a thread of their own, as a window's messages go
 * to the thread that made it. The starter launches that thread and waits until it has stored the
 * window handle under the shared lock, null if creation failed. Stopping posts a close, which
 * leads to destroy and then quit; that ends the message loop, so the thread can be joined and a
 * later start can launch a new one.
 */
#include "platform/window/shell_taskbar.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/world.h"
#include "platform/display/display.h"
#include "platform/windows.h"

namespace qx::window {

namespace {

constexpr COLORREF kBarColour = RGB(192, 192, 192);
constexpr COLORREF kTrayColour = RGB(160, 160, 160);

struct Taskbar {
  std::mutex lock;
  std::condition_variable started;
  HWND window = nullptr;
  // Set once the start attempt has finished, even when it made no window, so window can still be
  // null while this is true.
  bool running = false;
  std::thread thread;
};

Taskbar& Bar() {
  static Taskbar* bar = new Taskbar;  // outlives static destructors
  return *bar;
}

std::atomic<bool> g_starting{false};

void Paint(HWND window, COLORREF colour, const char16_t* text) {
  PAINTSTRUCT paint{};
  // BeginPaint validates the update region; without it WM_PAINT would keep coming.
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  DrawTextW(dc, text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(window, &paint);
}

LRESULT CALLBACK TaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      // The shell's own bar: the Start label at its left.
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      RECT client{};
      GetClientRect(window, &client);
      HBRUSH brush = CreateSolidBrush(kBarColour);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      SetBkMode(dc, TRANSPARENT);
      RECT start{4, 0, 60, client.bottom};
      DrawTextW(dc, u"Start", -1, &start, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK TrayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    Paint(window, kTrayColour, u"");
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Run() {
  Taskbar& bar = Bar();
  WNDCLASSW type{};
  type.lpfnWndProc = TaskbarProc;
  type.lpszClassName = u"HHTaskBar";
  RegisterClassW(&type);
  type.lpfnWndProc = TrayProc;
  type.lpszClassName = u"HHTrayWnd";
  RegisterClassW(&type);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, u"HHTaskBar", u"", WS_POPUP | WS_VISIBLE, 0,
                                height - kShellTaskbarHeight, width, kShellTaskbarHeight, nullptr, nullptr, nullptr,
                                nullptr);
  if (window) {
    // The tray takes what the first two thirds leave, so rounding opens no gap: at width 800 it
    // starts at 533 and is 267 wide.
    CreateWindowExW(0, u"HHTrayWnd", u"", WS_CHILD | WS_VISIBLE, width * 2 / 3, 0, width - width * 2 / 3,
                    kShellTaskbarHeight, window, nullptr, nullptr, nullptr);
    // On a screen 320 pixels high the bar covers 294 to 320 and the work area ends at 294.
    RECT work{0, 0, width, height - kShellTaskbarHeight};
    SystemParametersInfoW(SPI_SETWORKAREA, 0, &work, SPIF_SENDCHANGE);
  }
  {
    std::lock_guard<std::mutex> hold(bar.lock);
    bar.window = window;
    bar.running = true;
  }
  // The starter is woken on failure too, or it would wait forever.
  bar.started.notify_all();
  if (!window) return;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

HWND StartShellTaskbar() {
  Taskbar& bar = Bar();
  std::unique_lock<std::mutex> hold(bar.lock);
  if (bar.running) return bar.window;
  // A joinable thread here means a start is already under way, so a second caller just waits for
  // its outcome.
  if (!bar.thread.joinable()) bar.thread = std::thread(Run);
  // The wait releases the lock, which Run needs to publish the handle.
  bar.started.wait(hold, [&] { return bar.running; });
  return bar.window;
}

HWND ShellTaskbar() {
  Taskbar& bar = Bar();
  std::lock_guard<std::mutex> hold(bar.lock);
  return bar.running ? bar.window : nullptr;
}

void StopShellTaskbar() {
  Taskbar& bar = Bar();
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> hold(bar.lock);
    window = bar.window;
  }
  // A window can be destroyed only by the thread that made it, hence a posted close.
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  if (bar.thread.joinable()) bar.thread.join();
  std::lock_guard<std::mutex> hold(bar.lock);
  bar.window = nullptr;
  bar.running = false;
  SystemParametersInfoW(SPI_SETWORKAREA, 0, nullptr, 0);
}

void StartShellTaskbarWhereShown() {
  // The flag is set before the new thread creates the bar, so a nested call for the bar itself
  // returns here instead of waiting for its own start. A first call refused below uses up the
  // chance too.
  if (g_starting.exchange(true)) return;  // once, and never from its own thread
  // The device model has a taskbar only when asked: the client's screens
  // are laid out for the whole screen otherwise.
  const char* wanted = std::getenv("QX_SHELL_TASKBAR");
  if (!wanted || std::string(wanted) != "1") return;
  if (qx::platform::InDesktopWorld() || !qx::display::ShowsWindows()) return;
  StartShellTaskbar();
}

}  // namespace qx::window
