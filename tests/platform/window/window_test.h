// Shared pieces of the window tests: a fresh window world per test on a
// headless display, windows that record what they receive, and threads
// that own windows of their own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "tests/support/device_test.h"

namespace qx::test {

class WindowTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    display::Use(display::MakeHeadless());
    window::ResetForTest();
  }
  void TearDown() override {
    window::ResetForTest();
    DeviceTest::TearDown();
  }

  // Registers a class (DefWindowProc unless a procedure is given).
  static void Register(const char16_t* name, WNDPROC proc = &DefWindowProcW, UINT style = 0, int extra = 0) {
    WNDCLASSW cls{};
    cls.style = style;
    cls.lpfnWndProc = proc;
    cls.cbWndExtra = extra;
    cls.lpszClassName = name;
    ASSERT_NE(RegisterClassW(&cls), 0) << "class registration";
  }

  // A window that records what it receives from now on.
  static HWND Make(const char16_t* cls, DWORD style = WS_VISIBLE, HWND parent = nullptr, int id = 0,
                   const char16_t* title = u"", RECT rect = RECT{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT}) {
    int width = rect.right == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
    int height = rect.bottom == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
    HWND window = CreateWindowExW(0, cls, title, style, rect.left, rect.top, width, height, parent,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    window::RecordMessages(window, true);
    return window;
  }

  // The numbers of the messages a window received since last asked.
  static std::vector<UINT> Received(HWND window) {
    std::vector<UINT> numbers;
    for (const auto& message : window::TakeReceivedMessages(window)) numbers.push_back(message.message);
    return numbers;
  }

  // The messages of `wanted` kinds a window received since last asked.
  static std::vector<window::ReceivedMessage> ReceivedOf(HWND window, std::initializer_list<UINT> wanted) {
    std::vector<window::ReceivedMessage> kept;
    for (const auto& message : window::TakeReceivedMessages(window))
      for (UINT kind : wanted)
        if (message.message == kind) kept.push_back(message);
    return kept;
  }
};

inline bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// A thread that owns a window: makes one of `cls`, then runs `then` with
// it and ends. The constructor returns once the window exists.
class WindowOwner {
 public:
  WindowOwner(const char16_t* cls, std::function<void(HWND)> then, DWORD style = 0) {
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, cls, style, ready, then = std::move(then)] {
      thread_id_ = GetCurrentThreadId();
      window_ = CreateWindowExW(0, cls, u"", style, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      SetEvent(ready);
      then(window_);
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  ~WindowOwner() {
    if (thread_.joinable()) thread_.join();
  }
  HWND window() const { return window_; }
  DWORD thread() const { return thread_id_; }
  void Join() { thread_.join(); }

  // The usual `then`: handles messages until WM_QUIT.
  static void Pump(HWND) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }

 private:
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> thread_id_{0};
  std::thread thread_;  // last, so it starts after the fields it writes
};

// A thread with a window world of its own: runs `body` and ends.
class WindowThread {
 public:
  explicit WindowThread(std::function<void()> body) : thread_(std::move(body)) {}
  ~WindowThread() {
    if (thread_.joinable()) thread_.join();
  }
  void Join() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace qx::test
