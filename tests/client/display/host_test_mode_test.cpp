// Host test mode's dialogue: the access code, the strings and their keys,
// block sending, cycles and dwell times, the start, and the results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/full_screen_modes.h"
#include "client/shell/idle.h"
#include "client/runtime/active_state.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/runtime/session_links.h"
#include "client/shell/session_runtime.h"
#include "client/shell/status_screens.h"
#include "platform/time/time.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

// Special keys carry their code in the high byte with a low byte of 0, so they cannot be mistaken
// for a character, which Type() sends as a value up to 255.
constexpr WORD kTab = 9;
constexpr WORD kF3 = 0x3D00;
constexpr WORD kF1 = 0x3B00;
constexpr WORD kEnd = 0x4F00;

// Drives the dialogue as a user does, one key at a time, and reads the answers from the view's
// rows. The clock stands at 1700000000 seconds, so the start times and results can be checked to
// the digit.
class HostTestModeTest : public qx::test::HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 1000);
    Reset_key_queue();
    // Needs the base SetUp() to have run, which builds the view and emulator and makes config_ the
    // client's settings; SilentMode below reaches the client that way.
    StartSession(EMULATION_5250, qx::test::kTerminalType5250);
    config_->SilentMode = 1;
    memset(g_TestModeSlots, 0, sizeof g_TestModeSlots);
  }
  void TearDown() override {
    Reset_key_queue();
    Reset_session_runtime_state();
    memset(g_TestModeSlots, 0, sizeof g_TestModeSlots);
    HostViewTest::TearDown();
  }
  // One key is queued and the status screen runs once for it, so each step of the dialogue can be
  // checked before the next key. A failed ASSERT here leaves this helper, not the test that called
  // it.
  void Press(WORD key) {
    ASSERT_TRUE(Queue_key(key, kKeyKindKey, 0));
    Run_status_screen();
  }
  void Type(const std::string& text) {
    // Without the cast to BYTE a character above 127 could be sign-extended, 0xE9 becoming the key
    // 0xFFE9.
    for (char c : text) Press(static_cast<BYTE>(c));
  }
  std::string Line(int row) {
    std::string text = Row(row);
    // For a blank row find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row reads as "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::string Screen() {
    std::string all;
    for (int row = 0; row < view_->GetRows(); ++row) all += Line(row) + "\n";
    return all;
  }
  // Opened, answered and past the access code: the first string's screen.
  void To_strings() {
    Prompt_test_mode(0);
    ASSERT_EQ(g_nFullScreenMode, kFullScreenTestAccessCode);
    Type("y");
    Type("qz\r");
    ASSERT_EQ(Line(0), " Data for the Host") << Screen();
  }
};

TEST_F(HostTestModeTest, TheAccessCodeInLowerCaseOpensTheStringsAndIsNeverEchoed) {
  Prompt_test_mode(0);
  EXPECT_EQ(Line(0), "Enter test mode?");
  Type("x");  // ignored
  EXPECT_EQ(Line(0), "Enter test mode?");
  Type("y");
  EXPECT_EQ(Line(0), "Enter Password");
  Type("qz");
  EXPECT_EQ(Line(1), "**");
  // The whole screen is searched, so the code must not turn up on any other row either.
  EXPECT_EQ(Screen().find("qz"), std::string::npos);
  Type("\r");
  EXPECT_EQ(Line(0), " Data for the Host");
  EXPECT_EQ(Line(2), "String #1 -->");
  EXPECT_NE(Screen().find(" HIT <TAB> TO QUIT"), std::string::npos);
  EXPECT_NE(Screen().find(" <DUP> SENDS BLOCK"), std::string::npos);
}

// The first wrong code leaves the dialogue open for another try and the second closes it and turns
// the display back on. One code ends with a carriage return and the other with a line feed, as
// both finish the entry.
TEST_F(HostTestModeTest, TwoWrongCodesEndTheDialogue) {
  Prompt_test_mode(0);
  Type("y");
  Type("QX\r");
  EXPECT_EQ(g_nFullScreenMode, kFullScreenTestAccessCode);
  EXPECT_EQ(Screen().find("QX"), std::string::npos);
  Type("zq\n");
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
  EXPECT_EQ(g_bDisplayOn, 1);
  // "N" leaves at once.
  Prompt_test_mode(0);
  Type("n");
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
}

// TAB leaves only because nothing was typed: after a character it ends the string without a key
// and moves on to the second one, as the tests with "A" show.
TEST_F(HostTestModeTest, TabOnAnEmptyFirstStringLeaves) {
  To_strings();
  Press(kTab);
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
  EXPECT_EQ(g_HostTestMode.running, 0);
}

TEST_F(HostTestModeTest, TwoStringsCyclesAndDwellTimesStartTheTest) {
  To_strings();
  Type("AB");
  // F3 ends the string and is stored beside it as its aid key. The text itself stays "AB"; "<F3>"
  // is added on the screen only.
  Press(kF3);
  EXPECT_EQ(Line(0), " Data for the Host");
  EXPECT_EQ(Line(2), "String #1: AB<F3>");
  EXPECT_EQ(Line(4), "String #2 -->");
  Type("0123456789ABCDEF");  // only 12 are taken
  Press(13);                 // a 5250 session's carriage return is Field Exit
  EXPECT_EQ(Line(4), "String #2 -->0123456789AB");
  Press(10);                 // and its line feed Enter
  EXPECT_EQ(Line(0), "    Test Cycles") << Screen();
  EXPECT_STREQ(g_HostTestMode.strings[0], "AB");
  EXPECT_STREQ(g_HostTestMode.strings[1], "0123456789AB");
  EXPECT_EQ(g_HostTestMode.aidKeys[0], kF3);
  EXPECT_EQ(g_HostTestMode.aidKeys[1], 10);
  EXPECT_EQ(g_HostTestMode.stringCount, 2);
  Type("x");  // no choice yet
  EXPECT_EQ(Line(0), "    Test Cycles");
  // This choice stands for 100 cycles, and "5" in a later test for 0, which means no limit.
  Type("3");
  EXPECT_EQ(Line(0), "  CYCLE DWELL TIME");
  EXPECT_EQ(Line(2), "Maximum-->");
  EXPECT_EQ(g_HostTestMode.cycleLimit, 100u);
  // A maximum of 0 is asked again.
  Type("\r");
  EXPECT_EQ(Line(3), "");
  // The maximum is entered first, then the minimum. 900 is cut to 500, so the base delay is 500
  // and the random range 500 - 500 = 0.
  Type("500\r900\r");
  EXPECT_EQ(Line(0), " TERMINAL IS READY") << Screen();
  EXPECT_EQ(g_HostTestMode.baseDelayMs, 500u) << "a minimum above the maximum is the maximum";
  EXPECT_EQ(g_HostTestMode.randomRangeMs, 0u);
  EXPECT_EQ(g_HostTestMode.delayOn, 1);
  Type(" ");
  EXPECT_EQ(g_HostTestMode.running, 1);
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
  EXPECT_EQ(g_bDisplayOn, 1);
  // The manual clock's 1700000000000 milliseconds as seconds.
  EXPECT_EQ(g_TestModeSlots[0].startTime, 1700000000);
  EXPECT_EQ(g_TestModeSlots[0].nextString, 1) << "the first string was sent";
  // While it runs the prompt stays closed.
  Prompt_test_mode(0);
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
}

// A handheld's screen shows 30 columns of the host's 80: the first string's
// line, 32 characters with the longest key name, is cut there, and a short
// one is left whole.
TEST_F(HostTestModeTest, TheFirstStringsLineIsCutToTheScreensWidth) {
  MakeView(240, 320);
  // MakeView() has put another view into view_, so the client's global pointer has to be set again
  // before the dialogue writes to it.
  g_pActiveView = view_.get();
  ASSERT_EQ(view_->GetVisibleColumns(), 30);
  To_strings();
  Type("ABCDEFGHIJKL");
  Press(0x4900);  // ROLL UP
  // "String #1: " takes 11 columns, the text 12 and "<ROLL UP>" 9, together 32. The cut at 30
  // loses the last two characters.
  EXPECT_EQ(Line(2), "String #1: ABCDEFGHIJKL<ROLL U") << Screen();
  EXPECT_EQ(Line(4), "String #2 -->");
  Press(kTab);  // the second string ends without a key
  Press(kTab);  // and the cycles screen's TAB leaves
  ASSERT_EQ(g_nFullScreenMode, kFullScreenNone);
  To_strings();
  Type("AB");
  Press(kF3);
  EXPECT_EQ(Line(2), "String #1: AB<F3>") << Screen();
}

TEST_F(HostTestModeTest, AMinimumBetweenGivesTheRangeAndAnEmptyOneIsWrittenOut) {
  To_strings();
  Type("A");
  Press(kTab);
  EXPECT_EQ(Line(2), "String #1: A") << Screen();
  Press(kTab);  // the second string ends without a key
  Type("1");
  // 900 is the maximum and 300 the minimum: the base delay is 300 and the random range 900 - 300 =
  // 600.
  Type("900\r300\r");
  EXPECT_EQ(g_HostTestMode.baseDelayMs, 300u);
  EXPECT_EQ(g_HostTestMode.randomRangeMs, 600u);
  EXPECT_EQ(g_HostTestMode.stringCount, 1);
  Press(kTab);
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);

  To_strings();
  // The first line feed ends "A", the second ends the empty second string, and "5" picks the
  // cycles. Below, 250 is the maximum and the empty minimum takes the same value.
  Type("A\n\n5");
  Type("250\r\r");
  EXPECT_EQ(g_HostTestMode.baseDelayMs, 250u);
  EXPECT_EQ(g_HostTestMode.cycleLimit, 0u) << "continuous";
}

TEST_F(HostTestModeTest, BlockSendingAsksTheCountAndTheAidKey) {
  To_strings();
  Press(kEnd);
  EXPECT_EQ(Line(1), "     BLOCK SEND") << Screen();
  EXPECT_EQ(Line(2), "  1 - 1024 Bytes");
  // The fifth digit closes the entry without a carriage return, so the next key is already taken
  // as the aid key that ends the block.
  Type("99999");  // a fifth digit ends the count, cut to the largest block
  EXPECT_EQ(g_HostTestMode.echoLength, 1024);
  Press(kF1);
  EXPECT_EQ(Line(0), "    Test Cycles") << Screen();
  EXPECT_EQ(g_HostTestMode.echoEndKey, kF1);
  Press(kTab);

  To_strings();
  Press(kEnd);
  Type("0\r");  // 0 leaves
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
}

TEST_F(HostTestModeTest, OneSessionsResultsTakeTheDwellOut) {
  g_HostTestMode.running = 1;
  g_TestModeSlots[0].cycles = 10;
  g_TestModeSlots[0].startTime = 1700000000 - 25;
  g_TestModeSlots[0].accumulatedDelay = 5000;
  // The results wait for a key, so it is queued beforehand. The empty queue at the end shows that
  // it was taken.
  ASSERT_TRUE(Queue_key('x', kKeyKindKey, 0));
  Show_test_mode_statistics();
  EXPECT_EQ(Line(0), "Total cycles: 10");
  // 25 seconds have passed and 5000 ms of them were dwell: (25 - 5) / 10 cycles = 2.00.
  EXPECT_EQ(Line(1), "Cycle time:  2.00 sec");
  EXPECT_EQ(Line(2), "HIT ANY KEY TO EXIT");
  EXPECT_EQ(g_HostTestMode.running, 0);
  EXPECT_FALSE(Key_queue_not_empty());
}

// Two edge cases at once: a count of 0 would be the divisor, and a start 3600 seconds ahead makes
// the elapsed time negative. Both must end as 0.00.
TEST_F(HostTestModeTest, NoCyclesAndAClockSetBackGiveZeroNotAFault) {
  g_HostTestMode.running = 1;
  g_TestModeSlots[0].cycles = 0;
  g_TestModeSlots[0].startTime = 1700000000 + 3600;  // the clock went back an hour
  ASSERT_TRUE(Queue_key('x', kKeyKindKey, 0));
  Show_test_mode_statistics();
  EXPECT_EQ(Line(0), "Total cycles: 0");
  EXPECT_EQ(Line(1), "Cycle time:  0.00 sec");
}

TEST_F(HostTestModeTest, ARangeOfSessionsShowsEachAndTheAverage) {
  g_bSessionsLinked = 1;
  // Sessions are counted from 0 here and from 1 on the screen, so 0 to 2 appear as 1 to 3.
  g_nFirstLinkedSession = 0;
  g_nLastLinkedSession = 2;
  g_HostTestMode.running = 1;
  for (int session = 0; session < 3; ++session) g_TestModeSlots[session].startTime = 1700000000 - 30;
  g_TestModeSlots[0].cycles = 10;  // 3.00 s
  g_TestModeSlots[1].cycles = 20;  // 1.50 s
  g_TestModeSlots[2].cycles = 0;   // counted as 1
  g_TestModeSlots[2].startTime = 1700000000 + 10;  // and never below 0
  ASSERT_TRUE(Queue_key('x', kKeyKindKey, 0));
  Show_test_mode_statistics();
  // The highest count of the range, not the sum of 30.
  EXPECT_EQ(Line(0), "Cycles: 20");
  EXPECT_EQ(Line(1), "Cycle time by session:");
  EXPECT_EQ(Line(2), " 1 -   3.00 sec    2 -   1.50 sec    3 -   0.00 sec");
  EXPECT_EQ(Line(3), "");
  // Weighted by cycles, not the plain mean of 1.50: 30 + 30 + 0 seconds over 10 + 20 + 1 cycles is
  // 1.935, shown cut to 1.93.
  EXPECT_EQ(Line(4), "Average:    1.93 sec");
  // All counts 0: no division by zero.
  g_HostTestMode.running = 1;
  for (int session = 0; session < 3; ++session) g_TestModeSlots[session] = {};
  ASSERT_TRUE(Queue_key('x', kKeyKindKey, 0));
  Show_test_mode_statistics();
  // Only the start of the line is checked: the cleared slots also have a start time of 0, so the
  // figure after it has no useful value.
  EXPECT_EQ(Line(4).rfind("Average:", 0), 0u);
}

}  // namespace
