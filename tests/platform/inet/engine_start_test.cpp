// The engine's thread starts once a process, with the first session: the
// maker of the session goes on as soon as the thread runs, whatever the
// thread does after that.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/inet/internet.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"
#include "tests/support/wait_scale.h"

namespace {

std::atomic<bool> g_makerWentOn{false};
std::atomic<bool> g_heldWhileTheMakerWentOn{false};

// Holds the new engine thread, just after it said it runs, until the
// thread that made the engine has left the frame that made it.
void Hold_until_the_maker_went_on() {
  const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
  while (!g_makerWentOn && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_heldWhileTheMakerWentOn = g_makerWentOn.load();
}

// Later calls take the stack where the engine was made: whatever the
// engine thread still reached there is gone.
[[gnu::noinline]] void Use_the_stack() {
  volatile unsigned char bytes[32768];
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = 0xFF;
}

using EngineStartTest = qx::test::DeviceTest;

// The engine thread, held between saying it runs and the end of its start
// (a busy machine does that), once woke the maker through a condition in
// the maker's frame: the maker waited for that, and when it had gone on
// regardless the wake-up reached a frame long gone and hung the thread;
// every request after it waited for ever. In a process of its own: the
// engine starts once a process.
TEST_F(EngineStartTest, TheEngineServesRequestsThoughItsMakerWentOnBeforeItsThreadGotFurther) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A hung engine ends this process on the clock, not the test run.
        alarm(unsigned(60 * qx::test::Wait_scale()));
        qx::inet::SetEngineStartHookForTest(Hold_until_the_maker_went_on);
        HINTERNET session = InternetOpenW(u"test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        if (!session) std::exit(2);
        Use_the_stack();
        g_makerWentOn = true;
        // Port 1 on loopback refuses: only the engine's connect can say so.
        HINTERNET connect = InternetConnectW(session, u"127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        HINTERNET request = HttpOpenRequestW(connect, u"GET", u"/", nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
        if (!request) std::exit(3);
        const bool sent = HttpSendRequestW(request, nullptr, 0, nullptr, 0);
        if (sent || GetLastError() != ERROR_INTERNET_CANNOT_CONNECT) std::exit(4);
        // The maker was not kept waiting for the rest of the thread's start.
        std::exit(g_heldWhileTheMakerWentOn ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
