// Program diagnostics: the menu, both keyboard tests with their pacing and
// key macros, the scan test, and the way into host test mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/diagnostics_state.h"
#include "client/display/full_screen_modes.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/shell/session_runtime.h"
#include "client/runtime/sounds.h"
#include "client/shell/status_screens.h"
#include "platform/time/time.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

// Lengths in milliseconds of the pauses asked for since SetUp, in order, so that a test can check
// both how many there were and how long each was.
std::vector<DWORD> g_pauses;
// Takes the place of the real wait. It moves the manual clock on by the same amount, so that code
// reading the time after a pause finds the wait over although no real time has passed.
void Record_pause(DWORD milliseconds) {
  g_pauses.push_back(milliseconds);
  qx::time::AdvanceManualClock(milliseconds);
}

class DiagnosticsTest : public qx::test::HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    // From here on time moves only when a test or Record_pause advances the clock, which makes the
    // gaps between keys exact.
    qx::time::UseManualClock(1700000000000LL, 1000);
    Reset_key_queue();
    g_pauses.clear();
    Set_pause_for_test(Record_pause);
    StartSession(EMULATION_5250, qx::test::kTerminalType5250);
    config_->SilentMode = 1;
  }
  void TearDown() override {
    // The pause hook and the key queue outlive the fixture object, so both are put back here;
    // otherwise the next test would start with this one's hook or leftover keys.
    Set_pause_for_test(nullptr);
    Reset_key_queue();
    HostViewTest::TearDown();
  }
  void Open() {
    Enter_diagnostics();
    // The mode is set by hand, so that the status-screen step that Press and Scan run finds the
    // diagnostics screen open.
    g_nFullScreenMode = kFullScreenDiagnostics;
  }
  // One key through the runtime's status-screen step.
  int Press(WORD key) {
    // The key has to be in the queue before the step runs, since the step takes no key as an
    // argument. The result is 1 while a status screen stays open and 0 once quitting has closed
    // it.
    EXPECT_TRUE(Queue_key(key, kKeyKindKey, 0));
    return Run_status_screen();
  }
  // Queues the data as one scan entry with its type code, then runs the same step as Press. The
  // length is passed on its own, so the data needs no terminating zero.
  int Scan(const std::string& data, BYTE code) {
    EXPECT_TRUE(Queue_key_sequence(static_cast<int>(data.size()), reinterpret_cast<const BYTE*>(data.data()),
                                   kKeyKindScan, code));
    return Run_status_screen();
  }
  std::string Line(int row) {
    std::string text = Row(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row compares equal to "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  std::vector<std::string> Lines(int first, int count) {
    std::vector<std::string> lines;
    for (int row = first; row < first + count; ++row) lines.push_back(Line(row));
    return lines;
  }
};

TEST_F(DiagnosticsTest, TheMenuListsTheTestsAndQuitGivesTheScreenBack) {
  Open();
  EXPECT_EQ(Lines(0, 5), (std::vector<std::string>{"PROGRAM DIAGNOSTICS", "K) Keyboard Test", "S) Scan/MSR Test",
                                                   "W) Windows Keyboard Test", "Q) Quit Diagnostics"}));
  EXPECT_EQ(g_bDisplayOn, 0);
  EXPECT_FALSE(view_->CursorShown());
  // An unknown key beeps and draws the menu again.
  EXPECT_EQ(Press('z'), 1);
  EXPECT_EQ(Line(0), "PROGRAM DIAGNOSTICS");
  // Each of these keys closes the screen, so the loop opens it again for every one.
  for (WORD quit : {WORD{'q'}, WORD{27}, kDiagnosticsKey}) {
    SCOPED_TRACE(quit);
    Open();
    EXPECT_EQ(Press(quit), 0);
    EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
    EXPECT_EQ(g_nDiagnosticsState, kDiagnosticsOff);
    EXPECT_EQ(g_bDisplayOn, 1);
    EXPECT_TRUE(view_->CursorShown());
  }
}

TEST_F(DiagnosticsTest, AHiddenTOpensTheTestModePromptExceptOnAWebSession) {
  Open();
  EXPECT_EQ(Press('t'), 1);
  EXPECT_EQ(g_nFullScreenMode, kFullScreenTestAccessCode);
  EXPECT_EQ(Line(0), "Enter test mode?");
  // Diagnostics is already off while the prompt is up; answering n therefore ends in no
  // full-screen mode instead of going back to the menu.
  EXPECT_EQ(g_nDiagnosticsState, kDiagnosticsOff);
  Press('n');
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);

  // Only the type in the record changes. With it t is an unknown key: the menu stays and the step
  // still returns 1.
  Get_session_record(0)->type = EMULATION_WEB;
  Open();
  EXPECT_EQ(Press('t'), 1);
  EXPECT_EQ(g_nFullScreenMode, kFullScreenDiagnostics);
  EXPECT_EQ(Line(0), "PROGRAM DIAGNOSTICS");
  EXPECT_EQ(g_nDiagnosticsState, kDiagnosticsMenuShown);
}

TEST_F(DiagnosticsTest, TheKeyboardTestShowsTheCharacterTheCodeAndTheKeysMacro) {
  // 41 00 00 3B: a byte, then key code 3B00; a last 0 without two bytes
  // after it stays a byte.
  BYTE macroBytes[] = {0x41, 0x00, 0x00, 0x3B, 0x42, 0x00};
  ScanHandlerValue macro = {'m', sizeof macroBytes, macroBytes, nullptr};
  // The list points at objects on this test's stack, so it is set back to null before they go out
  // of scope.
  config_->ScanHandlerValueList = &macro;
  Open();
  Press('k');
  EXPECT_EQ(Lines(0, 3), (std::vector<std::string>{"KEYBOARD TEST", "--Press Q to return--", ""}));
  Press('a');
  EXPECT_EQ(Lines(3, 3), (std::vector<std::string>{"Key Pressed: a", "Scan Code:   0061", ""}));
  // A second between keys keeps the pacing out of this test.
  qx::time::AdvanceManualClock(1000);
  Press(0x3B00);
  // 3B00 stands for no character, so the "Key Pressed" line is left out and the code moves up to
  // row 3. The empty row 4 shows that the code of the previous key was erased.
  EXPECT_EQ(Lines(3, 2), (std::vector<std::string>{"Scan Code:   3B00", ""}));
  qx::time::AdvanceManualClock(1000);
  Press('m');
  // A zero byte announces a key code whose low byte comes first: 00 00 3B reads as 3B00. The final
  // 00 has nothing after it and is shown as a plain byte.
  EXPECT_EQ(Lines(3, 3), (std::vector<std::string>{"Key Pressed: m", "Scan Code:   006D", "Macro: 41 3B00 42 00"}));
  config_->ScanHandlerValueList = nullptr;
  Press('Q');
  EXPECT_EQ(Line(0), "PROGRAM DIAGNOSTICS");
}

TEST_F(DiagnosticsTest, ALongMacroGoesOnIndentedOnTheNextLine) {
  // Forty bytes need 7 + 40 * 3 - 1 = 126 characters with the "Macro: " heading, more than a row
  // of 80 columns holds.
  BYTE macroBytes[40];
  for (BYTE& byte : macroBytes) byte = 0x7A;
  ScanHandlerValue macro = {'m', sizeof macroBytes, macroBytes, nullptr};
  config_->ScanHandlerValueList = &macro;
  Open();
  Press('k');
  Press('m');
  config_->ScanHandlerValueList = nullptr;
  const int width = view_->GetVisibleColumns();
  const std::string first = Line(5);
  EXPECT_EQ(first.rfind("Macro: 7A ", 0), 0u);
  EXPECT_LE(static_cast<int>(first.size()), width);
  EXPECT_EQ(Line(6).rfind("  7A ", 0), 0u);
  // Every byte is shown once.
  size_t shown = 0;
  // A byte cut in two by the line break would not be found in either row, so the count also proves
  // that lines break only between bytes.
  for (int row = 5; row < 10; ++row)
    for (size_t at = Line(row).find("7A"); at != std::string::npos; at = Line(row).find("7A", at + 1)) ++shown;
  EXPECT_EQ(shown, sizeof macroBytes);
}

TEST_F(DiagnosticsTest, AKeyTooSoonAfterTheLastIsShown200MillisecondsAfterIt) {
  Open();
  Press('k');
  Press('a');
  const uint64_t first = qx::time::NowMs();
  qx::time::AdvanceManualClock(100);
  Press('b');
  // 100 of the 200 milliseconds have gone by when b arrives, so the pause covers just the
  // remaining 100.
  ASSERT_EQ(g_pauses, (std::vector<DWORD>{100}));
  EXPECT_EQ(qx::time::NowMs() - first, 200u);
  EXPECT_EQ(Line(3), "Key Pressed: b");
  // A key after a longer while is shown at once.
  qx::time::AdvanceManualClock(500);
  Press('c');
  EXPECT_EQ(g_pauses.size(), 1u);
}

TEST_F(DiagnosticsTest, TheWindowsTestShowsTheSystemsKeyCode) {
  Open();
  Press('w');
  EXPECT_EQ(Line(0), "WINDOWS KEYBOARD TEST");
  EXPECT_EQ(Diagnostics_screen_shown(), 1) << "keys now come untranslated";
  // 0x70 is the virtual key code of F1, though as a character it would be a lower-case p.
  Press(0x70);
  EXPECT_EQ(Lines(3, 2), (std::vector<std::string>{"Windows Virtual", "  Key Code:   0070"}));
  // Lower-case q is a key like any other here.
  qx::time::AdvanceManualClock(1000);
  // Virtual key codes of letters equal their upper-case characters, so 0x71 is F2 and only 0x51,
  // the Q key, leaves this test.
  Press('q');
  EXPECT_EQ(Line(4), "  Key Code:   0071");
  Press('Q');
  EXPECT_EQ(Line(0), "PROGRAM DIAGNOSTICS");
  EXPECT_EQ(Diagnostics_screen_shown(), 0);
  EXPECT_EQ(Diagnostics_mode_on(), 1);
}

TEST_F(DiagnosticsTest, ScansShowTheirTypeLengthAndData) {
  Open();
  Press('s');
  EXPECT_EQ(Lines(0, 2), (std::vector<std::string>{"SCAN/MSR TEST", "--Press Q to return--"}));
  // The number in a heading counts the scans since the test was opened, so the order of the cases
  // matters. Codes 100 and 101 give headings of their own without a type name.
  struct Case {
    BYTE code;
    const char* heading;
  } cases[] = {{12, "Barcode #1: CODE 128"}, {102, "Barcode #2: COM PORT SCAN"}, {60, "Barcode #3: Unknown Type"},
               {90, "Barcode #4: OTHER"},     {100, "MSR #5:"},                  {101, "RFID #6:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    Scan("0123456789", c.code);
    EXPECT_EQ(Lines(2, 3), (std::vector<std::string>{c.heading, "Length 10", "0123456789"}));
  }
  // Data longer than a row goes on at the next row's start.
  const int width = view_->GetVisibleColumns();
  const std::string longData(static_cast<size_t>(width) + 5, 'x');
  Scan(longData, 5);
  EXPECT_EQ(Line(4), std::string(static_cast<size_t>(width), 'x'));
  EXPECT_EQ(Line(5), "xxxxx");
  // A plain key beeps; Q goes back to the menu.
  EXPECT_EQ(Press('z'), 1);
  Press('q');
  EXPECT_EQ(Line(0), "PROGRAM DIAGNOSTICS");
}

TEST_F(DiagnosticsTest, TheGlobalScanPrefixLeadsABarcodeButNotAReadersData) {
  // The prefix text and its length are separate settings, and the two must agree.
  config_->ScanPrefixEnabled = 1;
  strcpy(config_->ScanPrefixText, "P:");
  config_->ScanPrefixTextLength = 2;
  Open();
  Press('s');
  Scan("abc", 3);
  EXPECT_EQ(Line(4), "P:abc");
  Scan("abc", 100);
  EXPECT_EQ(Line(4), "abc");
}

// The cases sit on the edges of the name table: 57 still has a name and 58 has none, while 90 and
// 102 are named apart from that run. Codes outside it, -1 and 255 among them, get the fallback
// text.
TEST_F(DiagnosticsTest, TheTypeNamesByCode) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{0, "UPCE0"}, {15, "GS1-128 (UCC/EAN-128)"}, {22, "GS1 DATABAR EXPANDED (RSS EXPANDED)"},
               {56, "CHINESE SENSIBLE"}, {57, "SUPP"}, {58, "Unknown Type"}, {90, "OTHER"}, {102, "COM PORT SCAN"},
               {-1, "Unknown Type"}, {255, "Unknown Type"}};
  for (const Case& c : cases) EXPECT_STREQ(Barcode_type_name(c.code), c.name) << c.code;
}

}  // namespace
