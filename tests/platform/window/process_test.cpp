/*
 * Tests window messaging between two real processes: this one and a probe program started on the
 * same root folder. Either side can own the window, while the other finds it, posts or sends to
 * it, or takes the foreground from it. The probe reports back through its exit code and through
 * files in the root, so a test starts it, waits for it and then compares. While a probe runs, the
 * test thread has to keep handling messages, because the probe may be blocked in a send to it.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/platform/kernel/waiter.h"
#include "tests/platform/window/window_test.h"
#include "tests/support/process.h"
#include "tests/support/wait_scale.h"

namespace qx::test {
namespace {

// Registered ids exist only at run time, so the procedure compares against globals that SetUp
// fills before a test makes its window.
UINT g_ask, g_echo;

// Asked by the probe, asks the probe's own window back before answering.
LRESULT CALLBACK AskingBack(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The nested send runs while the probe is still inside its own SendMessage. It can be answered
  // only if a thread waiting for a reply goes on serving sends that come in; otherwise both
  // processes would wait for each other.
  if (message == g_ask) {
    HWND echo = FindWindowW(u"ProbeEcho", nullptr);
    return echo ? SendMessageW(echo, g_echo, wParam, 0) * 10 : 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Run suits a probe that ends by itself. Serve leaves one running, so the test has to end it with
// a stop message and Finish, or kill and reap it.
class ProcessTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Register(u"Sablirox", &AskingBack);
    g_ask = RegisterWindowMessageW(u"QxAsk");
    g_echo = RegisterWindowMessageW(u"QxEcho");
  }

  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), QX_WINDOW_PROBE);
    pid_t pid = SpawnInDeviceRoot(std::move(args), Root());
    // EXPECT and not ASSERT, since gtest's fatal checks return without a value and this method
    // returns the pid.
    EXPECT_NE(pid, 0);
    return pid;
  }

  // Waits for the probe to end while this thread keeps handling its
  // messages (the probe may be waiting for one of its sends).
  static int Finish(pid_t pid) {
    auto giveUp = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
    int status = 0;
    // WNOHANG gives 0 while the probe still runs, so this check doesn't block and the loop can
    // handle messages between checks.
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > giveUp) {
        kill(pid, SIGKILL);
        // The killed probe still has to be reaped, or it stays as a zombie. The -1 returned next
        // can't be mistaken for an exit code, which lies between 0 and 255.
        waitpid(pid, &status, 0);
        return -1;
      }
      // Wakes at once for a message, else after 10 ms. The probe's exit wakes nothing here, so
      // this timeout bounds how late it is noticed.
      MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
      window::PumpUntilIdle();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Run(std::vector<std::string> args) { return Finish(Start(std::move(args))); }

  // Starts a probe that shows a window and waits for messages.
  pid_t Serve(const std::string& cls, const std::string& title) {
    std::string marker = Root() + "/probe-ready";
    // A marker left by an earlier probe would end the wait below before the new window is up.
    std::filesystem::remove(marker);
    pid_t pid = Start({"serve", cls, title, marker});
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }));
    return pid;
  }
};

TEST_F(ProcessTest, RegisteredMessageIdsAreTheSameInEveryProcess) {
  UINT agent = RegisterWindowMessageW(u"Oskerwind-Sablirox.exe");
  EXPECT_GE(agent, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"OSKERWIND-sablirox.EXE"), agent);
  std::string out = Root() + "/ids";
  ASSERT_EQ(Run({"register", out, "oskerwind-sablirox.exe", "Sablirox.exe Display Message"}), 0);
  std::ifstream in(out);
  unsigned first = 0, second = 0;
  in >> std::hex >> first >> second;
  EXPECT_EQ(first, agent);
  // The second name is new to both processes, so it gets a later id than the one registered here
  // first.
  EXPECT_GT(second, agent);
  EXPECT_LE(second, 0xFFFFu);
  // Registered there first, known here by the same id.
  EXPECT_EQ(RegisterWindowMessageW(u"SABLIROX.EXE DISPLAY MESSAGE"), second);

  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
  EXPECT_EQ(RegisterWindowMessageW(std::u16string(256, u'x').c_str()), 0u);
  // Read after the last of the three calls, so this error speaks for the name of 256 characters.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessTest, DamagedTableKeepsItsWholeRecords) {
  UINT first = RegisterWindowMessageW(u"First");
  UINT second = RegisterWindowMessageW(u"Second");
  std::string path = Root() + "/.window/messages";
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);  // cut into "Second"
  window::ResetForTest();  // forget what this process knows
  EXPECT_EQ(RegisterWindowMessageW(u"first"), first);
  // The cut record no longer counts, so the next free id is again the one "Second" had: 0xC001 if
  // "First" got 0xC000.
  EXPECT_EQ(RegisterWindowMessageW(u"Third"), second);  // takes the lost record's place
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "garbage";
  window::ResetForTest();
  // A table with no whole record counts as empty, and numbering starts again at the bottom of the
  // registered range.
  EXPECT_EQ(RegisterWindowMessageW(u"Fourth"), 0xC000u);
}

TEST_F(ProcessTest, SecondProcessFindsTheWindowAndPostsToIt) {
  HWND window = Make(u"Sablirox", 0, nullptr, 0, u"Sablirox");
  UINT agent = RegisterWindowMessageW(u"Oskerwind-Sablirox.exe");
  EXPECT_EQ(Run({"post", "Sablirox", "Sablirox", "Oskerwind-Sablirox.exe", "7", "9"}), 0);
  // Same class but another title: the probe finds nothing and exits with 1, which is why exactly
  // one message is expected below.
  EXPECT_EQ(Run({"post", "Sablirox", "Other title", "Oskerwind-Sablirox.exe", "7", "9"}), 1);
  window::PumpUntilIdle();
  auto got = ReceivedOf(window, {agent});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].wParam, 7u);
  EXPECT_EQ(got[0].lParam, 9);
}

// What the procedure saw of each message's origin, by wParam.
std::vector<std::pair<WPARAM, bool>> g_origins;
UINT g_originMessage = 0;
LRESULT CALLBACK OriginProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The second condition keeps an unset id of 0 from matching WM_NULL, which is 0 too.
  if (message == g_originMessage && g_originMessage) {
    g_origins.emplace_back(wParam, window::MessageCameFromAnotherProcess());
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ProcessTest, MessagesOfAnotherProcessAreMarkedAsSuch) {
  // The list is global, so a repeated run in the same process would otherwise start with old
  // entries.
  g_origins.clear();
  g_originMessage = RegisterWindowMessageW(u"Sablirox.exe Display Message");
  Register(u"OriginClass", &OriginProc);
  HWND window = Make(u"OriginClass", WS_VISIBLE, nullptr, 0, u"Origin");
  EXPECT_EQ(Run({"post", "OriginClass", "Origin", "Sablirox.exe Display Message", "1", "4096"}), 0);
  window::PumpUntilIdle();
  PostMessageW(window, g_originMessage, 2, 0);  // from this process
  window::PumpUntilIdle();
  SendMessageW(window, g_originMessage, 3, 0);
  // One message for each route: posted by the probe, posted here, sent here. The false after the
  // true shows that the mark belongs to a single message and doesn't stick to the window.
  std::vector<std::pair<WPARAM, bool>> expected = {{1, true}, {2, false}, {3, false}};
  EXPECT_EQ(g_origins, expected);
}

TEST_F(ProcessTest, SecondProcessSendsAndIsAskedBackWhileItWaits) {
  Make(u"Sablirox", 0, nullptr, 0, u"Sablirox");
  // 4 goes there as QxEcho, comes back as 5, and is answered as 50.
  EXPECT_EQ(Run({"send", "Sablirox", "", "QxAsk", "4", "0"}), 50);
}

TEST_F(ProcessTest, WindowOfAnotherProcessIsFoundSentToAndGone) {
  pid_t pid = Serve("ProbeClass", "Probe Title");
  HWND window = FindWindowW(u"probeclass", u"Probe Title");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowW(u"ProbeClass", nullptr), window);  // one handle for one window
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
  DWORD process = 0;
  EXPECT_NE(GetWindowThreadProcessId(window, &process), 0u);
  EXPECT_EQ(process, static_cast<DWORD>(pid));
  EXPECT_EQ(SendMessageW(window, RegisterWindowMessageW(u"QxDouble"), 21, 0), 42);
  // 0 is also a valid value for user data, so the error code checked next is what tells a refusal
  // from an empty field.
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_USERDATA), 0);  // nothing of it is read here
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(PostMessageW(window, RegisterWindowMessageW(u"QxProbeStop"), 5, 0));
  EXPECT_EQ(Finish(pid), 5);
  EXPECT_FALSE(std::filesystem::exists(Root() + "/.window/" + std::to_string(pid) + ".sock"));  // cleaned up at exit
  EXPECT_FALSE(IsWindow(window));
  // The handle is now stale: a send returns 0 without hanging, and a post reports failure.
  EXPECT_EQ(SendMessageW(window, RegisterWindowMessageW(u"QxDouble"), 21, 0), 0);
  EXPECT_FALSE(PostMessageW(window, RegisterWindowMessageW(u"QxDouble"), 21, 0));
}

TEST_F(ProcessTest, EntriesOfEndedProcessesAreIgnoredAndRemoved) {
  pid_t pid = Serve("ProbeClass", "Probe Title");
  std::string socket = Root() + "/.window/" + std::to_string(pid) + ".sock";
  EXPECT_TRUE(std::filesystem::exists(socket));
  // SIGKILL can't be caught, so the probe has no chance to remove its socket and leaves the stale
  // entry this test needs.
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
  std::ofstream(Root() + "/.window/12x.sock") << "not ours";
  // The number is a well-formed name but exceeds 2147483647, the largest signed 32-bit pid; the
  // file before it has a name that isn't a number at all.
  std::ofstream(Root() + "/.window/4000000000.sock") << "nobody";
  EXPECT_EQ(FindWindowW(u"ProbeClass", nullptr), nullptr);
  // No cleanup call comes in between: the lookup itself removed the dead entry.
  EXPECT_FALSE(std::filesystem::exists(socket));
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"QxEcho"), 0, 0);  // reaches no one, harms no one
}

TEST_F(ProcessTest, KeysGoToTheProcessInTheDevicesForeground) {
  HWND mine = Make(u"Sablirox", WS_VISIBLE, nullptr, 0, u"Sablirox");
  SetForegroundWindow(mine);
  EXPECT_EQ(GetForegroundWindow(), mine);
  std::string marker = Root() + "/probe-ready", keys = Root() + "/probe-keys";
  pid_t pid = Start({"keys", "ProbeClass", "Probe Title", marker, keys});
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }));
  HWND probe = FindWindowW(u"ProbeClass", nullptr);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(GetForegroundWindow(), probe);

  window::InjectCharacter(u'a');
  keybd_event(VK_RETURN, 0, 0, 0);
  keybd_event(VK_RETURN, 0, KEYEVENTF_KEYUP, 0);
  auto typed = [&] {
    std::ifstream in(keys);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The probe logs key downs as K and characters as C, in hex. The injected 'a' arrives as
  // VK_PACKET (E7) and then 61; Return arrives as key D and character D.
  EXPECT_TRUE(Eventually([&] { return typed() == "KE7\nC61\nKD\nCD\n"; })) << typed();
  // Handling what is queued first makes a key wrongly delivered here show up in the check below.
  window::PumpUntilIdle();
  EXPECT_TRUE(ReceivedOf(mine, {WM_KEYDOWN, WM_CHAR}).empty());

  // Taken back, the keys stay here.
  EXPECT_TRUE(SetForegroundWindow(mine));
  EXPECT_EQ(GetForegroundWindow(), mine);
  keybd_event('B', 0, 0, 0);
  keybd_event('B', 0, KEYEVENTF_KEYUP, 0);
  window::PumpUntilIdle();
  EXPECT_EQ(ReceivedOf(mine, {WM_KEYDOWN}).size(), 1u);

  // The probe takes it again, and its end gives it back.
  EXPECT_TRUE(SetForegroundWindow(probe));
  // Polled, because the probe's process takes part in this change; taking the foreground back to a
  // window of this process was visible at once above.
  EXPECT_TRUE(Eventually([&] { return GetForegroundWindow() == probe; }));
  EXPECT_TRUE(PostMessageW(probe, RegisterWindowMessageW(u"QxProbeStop"), 0, 0));
  EXPECT_EQ(Finish(pid), 0);
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
}

TEST_F(ProcessTest, BroadcastReachesTopLevelWindowsOfEveryProcess) {
  HWND mine = Make(u"Sablirox", 0);
  pid_t pid = Serve("ProbeClass", "Probe Title");
  UINT stop = RegisterWindowMessageW(u"QxProbeStop");
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, stop, 3, 0));
  // The exit code is the broadcast's wParam, which proves the probe's window got it.
  EXPECT_EQ(Finish(pid), 3);
  window::PumpUntilIdle();
  EXPECT_EQ(ReceivedOf(mine, {stop}).size(), 1u);
}

// The desktop tools see each other's windows: one desktop root (here the
// same folder as the probe's device root) is one set of programs.
TEST_F(ProcessTest, OnTheDesktopEveryProgramsWindowsAreListed) {
  HWND mine = Make(u"Sablirox", WS_VISIBLE, nullptr, 0, u"Sablirox");
  pid_t pid = Serve("Afx:400000:8", "Far Tool");
  auto listed = [] {
    std::vector<HWND> windows;
    // A lambda without captures converts to the callback pointer, so the list travels through the
    // LPARAM. Returning TRUE keeps the enumeration going.
    EnumWindows([](HWND window, LPARAM all) {
      reinterpret_cast<std::vector<HWND>*>(all)->push_back(window);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&windows));
    return windows;
  };
  const HWND far = FindWindowW(u"Afx:400000:8", nullptr);
  ASSERT_NE(far, nullptr);
  // FindWindow already reaches the probe's window here, but EnumWindows doesn't list it until the
  // desktop world is in use.
  EXPECT_EQ(listed(), std::vector<HWND>{mine});  // the device's programs keep to their own

  qx::platform::UseDesktopWorld();
  qx::fs::SetDesktopRoot(Root());
  // A failed ASSERT returns from the test early; the destructor still restores the device world
  // for the tests that follow.
  struct BackToTheDevice {
    ~BackToTheDevice() { qx::platform::UseDeviceWorld(); }
  } back;
  const std::vector<HWND> windows = listed();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0], mine);
  EXPECT_EQ(windows[1], far);  // the same handle FindWindow gave
  WCHAR name[64];
  // The length leaves out the terminator: 3 + 1 + 6 + 1 + 1 = 12.
  ASSERT_EQ(GetClassNameW(far, name, 64), 12);
  EXPECT_EQ(std::u16string(name), u"Afx:400000:8");
  EXPECT_EQ(GetClassNameW(far, name, 4), 3);  // cut and terminated, as for our own
  EXPECT_EQ(std::u16string(name), u"Afx");
  DWORD process = 0;
  EXPECT_NE(GetWindowThreadProcessId(far, &process), 0u);
  EXPECT_EQ(process, static_cast<DWORD>(pid));
  ShowWindow(far, SW_HIDE);
  // The window belongs to the probe's thread, so the change shows only once that process has
  // handled it.
  EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(far); }));
  ShowWindow(far, SW_RESTORE);
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(far) != FALSE; }));
  ASSERT_TRUE(SetForegroundWindow(far));
  EXPECT_TRUE(Eventually([&] { return GetForegroundWindow() == far; }));

  EXPECT_TRUE(PostMessageW(far, RegisterWindowMessageW(u"QxProbeStop"), 4, 0));
  EXPECT_EQ(Finish(pid), 4);
  EXPECT_EQ(listed(), std::vector<HWND>{mine});  // a program that ended is gone
  EXPECT_EQ(GetClassNameW(far, name, 64), 0);
}

}  // namespace
}  // namespace qx::test
