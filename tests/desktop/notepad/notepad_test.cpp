/*
 * Tests a text viewer at two levels: Notepad_text_of is called directly on byte strings, and the
 * Notepad program is run as a process of its own. The process tests start the program on a path,
 * and those that expect a window find it through the window calls, post WM_CLOSE and compare the
 * exit code. One fixture spawns the program with a plain pid and reaps it with waitpid; the
 * fixture derived from it goes through CreateProcessW and works with the returned process
 * information.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>

#include "desktop/notepad/notepad_text.h"
#include "tests/support/desktop_test.h"
#include "tests/support/process.h"
#include "tests/support/process_end.h"
#include "tests/support/wait_scale.h"

namespace {

TEST(NotepadText, EncodingsAreRecognised) {
  struct Case {
    const char* what;
    // Bytes with zeros in them are built with an explicit length, since a plain literal would end
    // at the first zero. The marks stand in literals of their own because a following "A" would
    // otherwise be read as another digit of the hex escape.
    std::string bytes;
    // A line feed alone gains a carriage return, while an existing pair and a lone carriage return
    // stay as they are.
    std::u16string text;
  } cases[] = {
      {"UTF-16 little-endian", std::string("\xFF\xFE" "A\0\xE9\0\n\0", 8), u"A\u00E9\r\n"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0A\x20\xAC", 6), u"A\u20AC"},
      {"UTF-16 with half a unit", std::string("\xFF\xFE" "A\0B", 5), u"A\uFFFD"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "caf\xC3\xA9", u"caf\u00E9"},
      {"UTF-8 without", "\xE2\x82\xAC 5", u"\u20AC 5"},
      {"1252", "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
      {"1252 with a zero byte", std::string("a\0\xE9", 3), std::u16string(u"a\0\u00E9", 3)},
      {"line ends", "one\ntwo\r\nthree\r", u"one\r\ntwo\r\nthree\r"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Notepad_text_of(c.bytes), c.text) << c.what;
}

class NotepadRunTest : public qx::test::DesktopTest {
 protected:
  // Resolving the link to the running binary makes the path independent of the working folder;
  // Notepad has to lie beside the test program.
  std::string NotepadPath() const {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Notepad").string();
  }
  pid_t Start(const std::string& file) {
    return qx::test::SpawnWithEnvironment({NotepadPath(), file}, {"QX_DESKTOP_ROOT=" + Root()});
  }
  // Polls every 10 ms and asks once more after the deadline, so a condition met during the last
  // sleep still counts. The condition is called many times and must bear that.
  static bool Eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
      if (done()) return true;
    return done();
  }
  // Gives the exit code, or -1 both for a process that had to be killed at the deadline and for
  // one that ended by a signal.
  static int Finish(pid_t pid) {
    int status = 0;
    auto until = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
    while (waitpid(pid, &status, WNOHANG) != pid) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        // Waits without WNOHANG this time, so the killed child is reaped before the test goes on.
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(NotepadRunTest, ShowsAFileInItsWindowAndCloses) {
  WriteHostFile(CurrentFolder() + "/licence.txt", "Terms\r\n");
  pid_t pid = Start(CurrentFolder() + "/licence.txt");
  ASSERT_NE(pid, 0);
  HWND window = nullptr;
  EXPECT_TRUE(Eventually([&] { return (window = FindWindowW(u"Notepad", u"licence.txt - Notepad")) != nullptr; }));
  // Guarded rather than asserted, so that Finish below still reaps the child when no window turned
  // up.
  if (window) {
    WCHAR name[32];
    // The length of "Notepad" without its terminating zero.
    EXPECT_EQ(GetClassNameW(window, name, 32), 7);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    EXPECT_EQ(process, static_cast<DWORD>(pid));
    EXPECT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
  }
  EXPECT_EQ(Finish(pid), 0);
}

TEST_F(NotepadRunTest, AFileThatCannotBeReadIsToldAndEnds) {
  pid_t pid = Start(CurrentFolder() + "/missing.txt");
  ASSERT_NE(pid, 0);
  EXPECT_EQ(Finish(pid), 2);  // the headless message box takes its default answer
}

// Notepad started as a child by the platform: its first wait for input is
// reported, its window is another program's window that can be listed,
// named by class and brought to the front, and its exit code comes back.
class NotepadChildTest : public NotepadRunTest {
 protected:
  // Starts Notepad on the file and waits for its input idle.
  PROCESS_INFORMATION StartChild(const std::string& file) {
    WriteHostFile(CurrentFolder() + "/" + file, "Terms\r\n");
    // The program name in capitals, the run of blanks and the quoted path all go through the
    // command line, as no application name is passed.
    std::u16string line = u"NOTEPAD.EXE   \"" + qx::WidenUtf8(CurrentFolder() + "/" + file) + u"\"";
    PROCESS_INFORMATION info{};
    // EXPECT is used because the ASSERT macros cannot stand in a function that returns a value.
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(WaitForInputIdle(info.hProcess, 20000), 0u);
    return info;
  }
  // The top-level window of the process, among every program's windows.
  static HWND WindowOf(DWORD process) {
    struct Found {
      DWORD process;
      HWND window = nullptr;
    } found{process};
    // The callback cannot capture, so the struct travels through the parameter. Returning FALSE
    // ends the listing at the first match; without one the window stays null.
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
          auto* wanted = reinterpret_cast<Found*>(parameter);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != wanted->process) return TRUE;
          wanted->window = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.window;
  }
};

TEST_F(NotepadChildTest, ReportsInputIdleAndItsWindowComesToTheFront) {
  PROCESS_INFORMATION first = StartChild("my licence.txt");
  PROCESS_INFORMATION second = StartChild("other.txt");
  // By input idle their windows exist.
  HWND one = WindowOf(first.dwProcessId), two = WindowOf(second.dwProcessId);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  WCHAR name[64] = {};
  EXPECT_EQ(GetClassNameW(one, name, 64), 7);
  EXPECT_EQ(std::u16string(name), u"Notepad");
  // The quoted path with its blank was one word.
  EXPECT_EQ(FindWindowW(u"Notepad", u"my licence.txt - Notepad"), one);
  EXPECT_EQ(GetForegroundWindow(), two);  // the last one shown
  EXPECT_TRUE(SetForegroundWindow(one));
  EXPECT_EQ(GetForegroundWindow(), one);
  EXPECT_TRUE(PostMessageW(one, WM_CLOSE, 0, 0));
  EXPECT_TRUE(PostMessageW(two, WM_CLOSE, 0, 0));
  EXPECT_EQ(qx::test::WaitForExitCode(first), 0u);
  EXPECT_EQ(qx::test::WaitForExitCode(second), 0u);
}

}  // namespace
