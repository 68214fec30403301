// Vendor escape commands: finders, the ESC % commands with state, the
// private-use string, the operating-system command and local runs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/script/script_executor.h"
#include "client/script/script_instance.h"
#include "client/shell/screen_font.h"
#include "platform/display/display.h"
#include "tests/shared/script/script_builder.h"
#include "tests/client/emulation/vt_fixture.h"

namespace qx::test {
namespace {

using VtVendorTest = VtTest;

// An F can end a command or be a hex digit inside a button caption, so the finder has to tell them
// apart. In "1;5;10;8;4F4BN" it steps over 4F and 4B and stops at the N, index 13, while in "3;5F"
// the F itself is the final.
TEST_F(VtVendorTest, VendorFinalFinderSkipsButtonCaptions) {
  ScreenVthp* record = Start();
  struct Case {
    const char* text;  // after "%"
    int final;         // index of the final in text, 0 when incomplete
  };
  const Case cases[] = {
      {"1;5;10;8;4F4BN", 13},  // caption "OK"
      {"0;4F4BN", 6},          // remove by caption
      {"5E", 1},               // symbology 5
      {"1;3E", 3},             // symbologies 1 and 3
      {"3;5F", 3},             // a fixed window, not a caption "_"
      {"3;5Fx", 3},
      {"1S", 1},
      {"?4A", 2},
      {"1;5;10", 0},
  };
  for (const Case& c : cases) {
    std::string text = std::string("%") + c.text;
    int found = Find_vendor_escape_final(record, reinterpret_cast<const BYTE*>(text.data()),
                                         static_cast<int>(text.size()), 1);
    // The "%" put in front shifts each index by one, so N at 13 is found at 14. A 0 means no final
    // yet and stays 0 instead of becoming 1.
    EXPECT_EQ(found, c.final ? c.final + 1 : 0) << c.text;
  }
}

TEST_F(VtVendorTest, ScannerControlModeTransitions) {
  struct Case {
    int from;
    const char* command;
    int to;
  };
  // Mode 1 acts as modes 2 and 3 together: "2;1A" takes 3 to 1, and from 1 "2;0A" leaves 3 while
  // "3;0A" leaves 2. A missing second parameter counts as 0, so "1A" switches off.
  const Case cases[] = {
      {3, "0A", 0}, {0, "1;1A", 1}, {1, "1;0A", 0}, {1, "1A", 0},   {0, "2;1A", 2},
      {3, "2;1A", 1}, {1, "2;1A", 1}, {1, "2;0A", 3}, {2, "2;0A", 0}, {0, "3;1A", 3},
      {2, "3;1A", 1}, {1, "3;0A", 2}, {3, "3;0A", 0}, {2, "?2;1A", 2},
  };
  for (const Case& c : cases) {
    ScreenVthp* record = Start();
    // The starting mode is written straight into the record, so a case does not depend on the
    // commands before it.
    record->scanner_control_mode = static_cast<BYTE>(c.from);
    Feed(std::string("\x1b%") + c.command);
    EXPECT_EQ(record->scanner_control_mode, c.to) << c.from << " " << c.command;
  }
}

TEST_F(VtVendorTest, KeyboardLockSuffixAndScreenSizeFlag) {
  ScreenVthp* record = Start();
  // The parameter is inverted against the field: 0 locks the keyboard and 1 unlocks it.
  Feed("\x1b%0K");
  EXPECT_EQ(record->host_keyboard_lock, 1);
  Feed("\x1b%1K");
  EXPECT_EQ(record->host_keyboard_lock, 0);
  // The parameters are decimal byte values, so 13;10 stores CR and LF.
  Feed("\x1b%13;10V");
  ASSERT_EQ(record->scan_suffix_length, 2);
  EXPECT_EQ(record->scan_suffix[0], 13);
  EXPECT_EQ(record->scan_suffix[1], 10);
  std::string many = "\x1b%1";
  // This makes 31 values in all, and the stored length must stop at kVendorScanSuffixMax. If that
  // constant grows past 31, the loop needs more values.
  for (int i = 0; i < 30; ++i) many += ";2";
  Feed(many + "V");
  EXPECT_EQ(record->scan_suffix_length, kVendorScanSuffixMax);
  // With no parameters the suffix is emptied, not left as it was.
  Feed("\x1b%V");
  EXPECT_EQ(record->scan_suffix_length, 0);
  Feed("\x1b%1Z");
  EXPECT_EQ(record->settings.screen_size_report, 1);
  EXPECT_EQ(Sent(), "\x1b%24;80Z");
}

TEST_F(VtVendorTest, FixedWindowIsHeldInsideTheScreen) {
  Start();
  // The command asks for an origin away from 0, but a window as large as the screen has no room to
  // move, so the origin is held at 0 while the window is still switched on.
  Feed("\x1b%3;5F");
  EXPECT_EQ(g_VthpConfig.fixed_window, 1);
  EXPECT_EQ(g_VthpConfig.fixed_origin_row, 0);  // the visible window is the whole screen
  EXPECT_EQ(g_VthpConfig.fixed_origin_column, 0);
  Feed("\x1b%0;5F");
  EXPECT_EQ(g_VthpConfig.fixed_window, 0);
}

TEST_F(VtVendorTest, AddressReplyOnlyForOne) {
  Start();
  Feed("\x1b%0I");
  EXPECT_EQ(Sent(), "");
  Feed("\x1b%1I");
  std::string reply = Sent();
  ASSERT_GE(reply.size(), 11u);
  EXPECT_EQ(reply.substr(0, 3), "\x1b%?");
  EXPECT_EQ(reply.back(), 'I');
  EXPECT_EQ(std::count(reply.begin(), reply.end(), '.'), 3);
}

TEST_F(VtVendorTest, ShutdownSetsTheExitCodeAndSaysWhichHostEndedTheClient) {
  FILE* told = std::tmpfile();
  ASSERT_NE(told, nullptr);
  qx::display::SetTellingStream(told);
  // Session index 1 is told to the person as session 2, since the message counts from one.
  Start(VT_CLASS_VT220, 1);
  // A parameter of 5 gives exit code 20, whereas 33 below is passed through unchanged.
  Feed("\x1b%5X", 1);
  EXPECT_EQ(g_nExitCode, 20);
  Feed("\x1b%33X", 1);
  EXPECT_EQ(g_nExitCode, 33);
  // The stream is detached before fclose, so that the display code is not left with a closed FILE.
  qx::display::SetTellingStream(nullptr);
  std::rewind(told);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), told));
  std::fclose(told);
  EXPECT_NE(text.find("The host of session 2 ended the client (ESC % X, exit code 20)."), std::string::npos) << text;
  EXPECT_NE(text.find("exit code 33"), std::string::npos) << text;
}

TEST_F(VtVendorTest, PrivateUseStringNeedsItsSetting) {
  ScreenVthp* record = Start();
  Feed("\x1bR1100\x1b\\");
  EXPECT_EQ(record->settings.local_echo, 0);
  record->settings.private_use_enabled = 1;
  Feed("\x1bR1101\x1b\\");
  EXPECT_EQ(record->settings.local_echo, 1);
  // These are the one-byte forms of ESC R and ESC \. The literal is split because "\x920900" would
  // be read as one long hex escape.
  Feed("\x92" "0900\x9c");
  EXPECT_EQ(record->settings.bell, 0);
  Feed("\x1bR0503\x1b\\");
  ASSERT_EQ(record->scan_suffix_length, 1);
  EXPECT_EQ(record->scan_suffix[0], 0x0D);
  // The last two digits are read as decimal: "42" gives 42, not 0x42.
  Feed("\x1bR020242\x1b\\");
  EXPECT_EQ(g_VthpConfig.general_option_2, 42);
  Feed("\x1bR13\x1b\\");
  EXPECT_EQ(record->host_keyboard_lock, 1);
  // The bodies of the strings, including the one ignored while the setting was off, must not be
  // printed as text.
  EXPECT_EQ(Row(0), "");
}

TEST_F(VtVendorTest, OscTitleAndFont) {
  ScreenVthp* record = Start();
  Feed("\x1b]0;My title\x07");
  EXPECT_STREQ(record->window_title, "My title");
  // A title of 150 characters is cut to kVendorTitleMax.
  Feed("\x1b]2;" + std::string(150, 't') + "\x1b\\");
  EXPECT_EQ(strlen(record->window_title), static_cast<size_t>(kVendorTitleMax));
  Feed("\x1b]50;Courier;12\x07");
  EXPECT_STREQ(Get_screen_font_face(), "Courier");
  EXPECT_EQ(Get_screen_font_size(), 12);
  Feed("\x1b]50;?\x07");
  EXPECT_EQ(Sent(), "\x1b]50;Courier;12\x07");
  sent_.clear();
  Feed("\x1b]50;?\x1b\\");
  EXPECT_EQ(Sent(), "\x1b]50;Courier;12\x1b\\");
  // A carriage return also ends the command.
  Feed("\x1b]50;Big;99\r");
  EXPECT_STREQ(Get_screen_font_face(), "Big");
}

TEST_F(VtVendorTest, LocalRunCapturesReplies) {
  Start();
  char reply[kVtReplyCaptureSize];
  EXPECT_EQ(Run_local_vendor_command(0, "\x1b%2Q", reply, sizeof reply), 1);
  EXPECT_STREQ(reply, "\x1b%?0Q");
  EXPECT_EQ(Sent(), "");
  // A session that is not VT/HP runs on a scratch record.
  EXPECT_EQ(Run_local_vendor_command(2, "%4A", reply, sizeof reply), 1);
  EXPECT_STREQ(reply, "\x1b%?0;0A");
  // C and N act on a VT or HP screen: elsewhere the sequence is not valid.
  for (const char* sequence : {"%13C", "%1N"})
    EXPECT_EQ(Run_local_vendor_command(2, sequence, reply, sizeof reply), 0) << sequence;
  EXPECT_EQ(Run_local_vendor_command(0, "%13C", reply, sizeof reply), 1);
  // Room for three characters and the terminator: a longer reply is cut, and the run still counts
  // as done.
  char tiny[4];
  EXPECT_EQ(Run_local_vendor_command(0, "%1M", tiny, sizeof tiny), 1);
  EXPECT_EQ(strlen(tiny), 3u);
  EXPECT_EQ(Run_local_vendor_command(0, "junk", reply, sizeof reply), 0);
}

// A script's Escape_Sequence answers what the session answers to the same
// bytes from the host (without the leading ESC), and sends nothing.
TEST_F(VtVendorTest, AScriptsEscapeSequenceAnswersAsTheHostIsAnswered) {
  Start();
  ScriptBuilder script("Escapes");
  QX_Macro_Instance* instance = Create_script_instance(0, script.get());
  ASSERT_NE(instance, nullptr);
  // Each of these commands must produce a reply, because the host's answer is the yardstick for
  // the script's.
  for (const char* sequence : {"%2Q", "%1M", "%4A", "%1Z"}) {
    SCOPED_TRACE(sequence);
    sent_.clear();
    Feed(std::string("\x1b") + sequence);
    std::string host = Sent();
    ASSERT_FALSE(host.empty());
    ASSERT_EQ(host[0], '\x1b');
    // The script's answer comes without the leading ESC, so it is dropped here before comparing.
    host.erase(0, 1);
    // Emptied again so that the check after the inner loop sees just what the script runs sent.
    sent_.clear();
    for (const std::string& written : {std::string(sequence), std::string("\x1b") + sequence}) {
      QX_Macro_Action* action = New_script_action();
      action->code = 64;  // Escape_Sequence
      Set_text(action->values[0], written.c_str());
      QX_Macro_Action* next = nullptr;
      ScriptEvaluatedValue value{};
      EXPECT_EQ(Execute_script_action(instance, action, &next, &value, 0, 0, 0), 0);
      EXPECT_EQ(std::string(value.text), host);
      Free_script_action(action, true);
    }
    EXPECT_EQ(Sent(), "");
  }
  // No vendor command: an empty answer.
  QX_Macro_Action* action = New_script_action();
  action->code = 64;
  Set_text(action->values[0], "junk");
  QX_Macro_Action* next = nullptr;
  ScriptEvaluatedValue value{};
  EXPECT_EQ(Execute_script_action(instance, action, &next, &value, 0, 0, 0), 0);
  // Invalid input is not an error for the script: the action still returns 0 and yields an empty
  // value of type 1.
  EXPECT_EQ(value.type, 1u);
  EXPECT_STREQ(value.text, "");
  Free_script_action(action, true);
  Free_script_instance(instance, true);
}

TEST_F(VtVendorTest, HexPairs) {
  // The high digit comes first and either case is accepted: 4 * 16 + 15 = 79. A bad character in
  // either place gives -1, which no valid pair can produce.
  EXPECT_EQ(Vendor_hex_pair_value('4', 'f'), 0x4F);
  EXPECT_EQ(Vendor_hex_pair_value('A', '0'), 0xA0);
  EXPECT_EQ(Vendor_hex_pair_value('G', '0'), -1);
  EXPECT_EQ(Vendor_hex_pair_value('0', ' '), -1);
}

}  // namespace
}  // namespace qx::test
