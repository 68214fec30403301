// The session runtime's own screens and host test mode, driven by queued
// keys: linking sessions behind the access code, lines read at the cursor
// with their flags, test strings and the display delay on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "client/config/terminal_config.h"
#include "client/shell/connect_notices.h"
#include "client/shell/idle.h"
#include "client/shell/test_mode_wait.h"
#include "client/shell/view_access.h"
#include "tests/client/shell/runtime_fixture.h"

namespace qx::test {
namespace {

class SessionRuntimeTest : public RuntimeScreenTest {
 protected:
  void SetUp() override {
    RuntimeScreenTest::SetUp();
    StartSession(EMULATION_VTHP, kTerminalTypeVt220);
    g_nLowestSession = 0;
    g_nHighestSession = 3;
  }
  // The view's rows from the top, without trailing blanks.
  std::string Screen(int rows) {
    std::string text;
    for (int row = 0; row < rows; ++row) {
      std::string line = Row(row);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
    return text;
  }
  std::string ReadLine(const std::string& keys, int maximum, int flags) {
    Keys(keys);
    char buffer[64];
    std::string line = Read_screen_line(buffer, maximum, flags);
    Discard_queued_keys();
    return line;
  }
};

TEST_F(SessionRuntimeTest, LinkingTwoToFourStoresTheRange) {
  Keys("qz\r2\r4\r");
  Show_link_sessions_screen();
  EXPECT_EQ(g_bSessionsLinked, 1);
  EXPECT_EQ(g_nFirstLinkedSession, 1);
  EXPECT_EQ(g_nLastLinkedSession, 3);
}

TEST_F(SessionRuntimeTest, AWrongCodeTwiceLeavesTheScreenAsItWasWritten) {
  Keys("ab\rcd\r");
  Show_link_sessions_screen();
  EXPECT_EQ(g_bSessionsLinked, 0);
  EXPECT_EQ(Screen(7), "Link sessions:\nEnter Password\n**\n\nWrong access code\n  Try once more\n**\n");
}

TEST_F(SessionRuntimeTest, RangesOutsideTheSessionsLinkNothing) {
  for (const char* keys : {"qz\r0\r1\r", "qz\r4\r3\r", "qz\r1\r5\r", "qz\r9\r"}) {
    Keys(keys);
    Show_link_sessions_screen();
    EXPECT_EQ(g_bSessionsLinked, 0) << keys;
    Discard_queued_keys();
  }
}

TEST_F(SessionRuntimeTest, TheAccessCodeHasTwoTriesAndIgnoresCase) {
  Keys("no\rqZ\r1\r2\r");
  Show_link_sessions_screen();
  EXPECT_EQ(g_bSessionsLinked, 1) << "the second try";
  g_bSessionsLinked = 0;
  Keys("a\rb\rqz\r1\r2\r");
  Show_link_sessions_screen();
  EXPECT_EQ(g_bSessionsLinked, 0) << "no third try";
  EXPECT_EQ(Peek_queued_key(), 'q') << "the right code after two wrong ones is not read";
}

TEST_F(SessionRuntimeTest, TheAccessCodeIsEchoedAsStars) {
  Keys(std::vector<WORD>{'q', 0x3B00, 'z', 13});
  EXPECT_EQ(Prompt_access_code("QZ"), 1);
  EXPECT_EQ(Screen(1), "**\n") << "a key above the printable ones is neither kept nor shown";
}

TEST_F(SessionRuntimeTest, LinkedSessionsAreAskedWhetherTheLinkEnds) {
  g_bSessionsLinked = 1;
  g_nFirstLinkedSession = 0;
  g_nLastLinkedSession = 2;
  Keys("n");
  Show_link_sessions_screen();
  EXPECT_EQ(g_bSessionsLinked, 1);
  Keys("Y");
  Show_link_sessions_screen();
  EXPECT_EQ(g_bSessionsLinked, 0);
}

TEST_F(SessionRuntimeTest, ScreenLinesFollowTheirFlags) {
  struct Case {
    const char* keys;
    int maximum;
    int flags;
    const char* line;
  };
  const Case cases[] = {
      {"12a3\r", 10, kLineDigits, "123"},
      {"1aFg\r", 10, kLineHexDigits, "1aF"},
      {"a b\r", 10, kLineNoBlanks, "ab"},
      {"a b\r", 10, kLineBlankEnds, "a"},
      {"abcd", 3, kLineEndsWhenFull, "abc"},
      {"abcd\r", 3, 0, "abc"},             // beyond the maximum: ignored
      {"ab\bc\r", 10, 0, "ac"},           // backspace
      {"ab\x1B" "c\r", 10, 0, "c"},       // escape erases what was typed
      {"\x1B", 10, kLineEscapeEmpty, ""},  // ... or returns an empty line
      {"a\tb\r", 10, 0, "ab"},            // tab is ignored
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLine(c.keys, c.maximum, c.flags), c.line) << c.keys;
  Keys(std::vector<WORD>{'x', 0x4800, 'y', 13});
  char buffer[8];
  EXPECT_STREQ(Read_screen_line(buffer, 5, 0), "xy") << "keys of 256 and above are ignored";
}

TEST_F(SessionRuntimeTest, HiddenLinesEchoStarsAndBackspaceErasesThem) {
  Set_view_cursor(5, 0);
  EXPECT_EQ(ReadLine("se\bcret\r", 10, kLineHidden), "scret");
  EXPECT_EQ(Row(5).substr(0, 6), "***** ");
}

// --- Host test mode ----------------------------------------------------------

class TestModeTest : public SessionRuntimeTest {
 protected:
  void SetUp() override {
    SessionRuntimeTest::SetUp();
    HostTestMode& mode = g_HostTestMode;
    mode.running = 1;
    strcpy(mode.strings[0], "ab");
    mode.aidKeys[0] = 13;
    strcpy(mode.strings[1], "cd");
    mode.aidKeys[1] = 13;
    mode.stringCount = 2;
  }
};

TEST_F(TestModeTest, EachScreenSendsTheNextStringWithItsKey) {
  Send_test_string(0);
  EXPECT_EQ(Sent(), "ab\r");
  Send_test_string(0);
  EXPECT_EQ(Sent(), "cd\r");
  Send_test_string(0);
  EXPECT_EQ(Sent(), "ab\r") << "the index wraps at the string count";
}

TEST_F(TestModeTest, AStringEndedByTheTestKeySendsTheNextOneASecondLater) {
  qx::time::UseManualClock(0, 1000);
  g_HostTestMode.aidKeys[0] = kTestPauseAidKey;
  std::thread clock([] {
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(1000);
  });
  Send_test_string(0);
  clock.join();
  // The second string follows the first after the pause.
  const std::string sent = Sent();
  EXPECT_EQ(sent.substr(0, 2), "ab");
  EXPECT_EQ(sent.substr(sent.size() - 3), "cd\r");
  EXPECT_EQ(g_TestModeSlots[0].nextString, 0);
}

TEST_F(TestModeTest, AStoppedTestSendsNothing) {
  g_HostTestMode.stop = 1;
  Send_test_string(0);
  EXPECT_EQ(Sent(), "");
}

TEST_F(TestModeTest, TheEchoTestTypesTheIndexDigit) {
  HostTestMode& mode = g_HostTestMode;
  mode.withoutHost = 1;
  mode.echoLength = 3;
  mode.echoEndKey = 'E';
  Send_test_string(0);
  EXPECT_EQ(Sent(), "111\rE");
  Send_test_string(0);
  EXPECT_EQ(Sent(), "222\rE");
  g_TestModeSlots[0].nextString = 8;
  Send_test_string(0);
  Send_test_string(0);
  EXPECT_EQ(Sent(), "999\rE111\rE") << "the index counts 0 to 8";
  g_pSettings->SwapCrLfKeys = 1;
  Send_test_string(0);
  EXPECT_EQ(Sent(), "222\nE");
}

TEST_F(TestModeTest, TheDisplayDelayShowsItselfAndWaits) {
  qx::time::UseManualClock(0, 1000);
  HostTestMode& mode = g_HostTestMode;
  mode.delayOn = 1;
  mode.baseDelayMs = 1500;
  std::thread clock([] {
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(1475);
  });
  Wait_display_delay(0);
  clock.join();
  EXPECT_EQ(Row(23).substr(0, 20), "Delaying:  1.50 sec.");
  EXPECT_EQ(g_TestModeSlots[0].accumulatedDelay, 1500u);
  EXPECT_EQ(g_TestModeSlots[0].cycles, 1);
  EXPECT_EQ(Sent(), "ab\r");
}

TEST_F(TestModeTest, ARandomRangeAddsTensOfMilliseconds) {
  qx::core::UseRandomSource([](BYTE* buffer, DWORD length) { memset(buffer, 0, length), buffer[0] = 7; });
  HostTestMode& mode = g_HostTestMode;
  mode.delayOn = 1;
  mode.baseDelayMs = 20;
  mode.randomRangeMs = 100;
  g_bSessionsLinked = 1;  // the idle pass sends: no wait here
  const DWORD before = GetTickCount();
  Wait_display_delay(0);
  qx::core::UseRandomSource(nullptr);
  EXPECT_EQ(g_TestModeSlots[0].accumulatedDelay, 20u + 70u);
  EXPECT_EQ(g_TestModeSlots[0].pending, 1);
  EXPECT_GE(g_TestModeSlots[0].dueTick, before + 90u);
  EXPECT_EQ(Sent(), "") << "linked sessions wait for the idle pass";
}

TEST_F(TestModeTest, TheTestKeyOrTheCycleLimitEndTheTest) {
  Keys(std::vector<WORD>{'x', kTestStopKey});
  Wait_display_delay(0);
  EXPECT_FALSE(Key_queue_not_empty()) << "the keys are dropped";
  EXPECT_EQ(Sent(), "") << "the test key stopped the test";
  EXPECT_EQ(g_HostTestMode.stop, 0) << "the results cleared the test's state";
  g_HostTestMode.cycleLimit = 2;
  Wait_display_delay(0);
  EXPECT_EQ(Sent(), "") << "the second cycle reaches the limit";
  EXPECT_EQ(g_TestModeSlots[0].cycles, 2);
}

// The text with each run of blanks one blank, none at its end.
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ' || (i > 0 && text[i - 1] != ' ')) squeezed += text[i];
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

// A notice's two texts are set on message lines that read right both one
// under the other (a narrow screen) and side by side (a wide one, where the
// box runs its 20-cell lines together): no words run into each other.
TEST(SessionNotice, ItsWordsReadRightOneUnderTheOtherAndSideBySide) {
  struct Case {
    const char* line1;
    const char* line2;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Saving screens in", "ScreenCapture.qxtsc", {"Saving screens in", "ScreenCapture.qxtsc"}},
      // The first text fills its line: its last word moves on.
      {"Screens are saved in", "ScreenCapture.qxtsc", {"Screens are saved", "in", "ScreenCapture.qxtsc"}},
      {"Script got cursor at", "row 12, column 40", {"Script got cursor", "at", "row 12, column 40"}},
      {"Cursor captured at", "row 28, column 132", {"Cursor captured at", "row 28, column 132"}},
      {"No script capture", nullptr, {"No script capture"}},
      {"1 screen saved in   ", "a.qxtsc", {"1 screen saved in", "a.qxtsc"}},
      // A name longer than a line runs on across the line's end.
      {"Saving screens in", "AVeryLongCaptureFileName.qxtsc",
       {"Saving screens in", "AVeryLongCaptureFile", "Name.qxtsc"}},
      // Four lines at most, the last one cut.
      {"Saving screens in", "a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4 5 6 7 8 9",
       {"Saving screens in", "a b c d e f g h i j", "k l m n o p q r s t", "u v w x y z 0 1 2 3"}},
      // Each text begins a line of its own.
      {"Runs as VT220", "not VT420", {"Runs as VT220", "not VT420"}},
  };
  for (const Case& c : cases) {
    char lines[kNoticeLines][kNoticeWidth + 1];
    const int count = Notice_lines(c.line1, c.line2, lines);
    std::vector<std::string> got(lines, lines + count);
    EXPECT_EQ(got, c.lines) << c.line1;
    // Side by side: the box pads each line to 20 cells and sets them in a row.
    std::string wide;
    for (const std::string& line : got) wide += line + std::string(kNoticeWidth - line.size(), ' ');
    const std::string read = Squeezed(wide);
    const std::string squeezed = Squeezed(std::string(c.line1) + (c.line2 ? std::string(" ") + c.line2 : ""));
    EXPECT_EQ(read, squeezed.substr(0, read.size())) << c.line1;
    EXPECT_GE(read.size(), std::min<size_t>(squeezed.size(), kNoticeLines * kNoticeWidth - kNoticeWidth)) << c.line1;
  }
}

}  // namespace
}  // namespace qx::test
