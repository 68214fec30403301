// The numbered notices with their kinds and timers, the about and server
// information screens, and the emulation configuration menu with
// TERMINFO.DAT.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/display/full_screen_modes.h"
#include "client/display/status_messages.h"
#include "client/display/terminal_display.h"
#include "client/display/terminal_info.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/message_file.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/sounds.h"
#include "client/runtime/session.h"
#include "client/shell/status_screens.h"
#include "platform/fs/fs.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"
#include "platform/time/time.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

using qx::test::HostViewTest;

// The tests show a notice or screen, then read the view's message text through Box and the kind,
// timer and shown flag from g_MessageLines. Keys are only queued by Key; they act when the test
// runs Status_message_idle or Run_status_screen. Time stands still unless Seconds moves the manual
// clock, so timers run out at exact moments. The key queue, network fakes, device MAC and
// configuration folder are globals, which TearDown puts back for the next test.
class StatusNoticesTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 1000);
    Reset_key_queue();
    savedConfigDir_ = g_pszConfigDir;
    g_pszConfigDir = const_cast<WCHAR*>(u"\\Program Files\\Sablirox\\Config");
  }
  void TearDown() override {
    Reset_key_queue();
    qx::net::UseHostAdapters();
    qx::net::FailNameResolution(nullptr, 0);
    memset(g_abDeviceMac, 0, sizeof g_abDeviceMac);
    g_pszConfigDir = savedConfigDir_;
    HostViewTest::TearDown();
  }
  WCHAR* savedConfigDir_ = nullptr;
  // The box's lines, blanks at the end removed.
  std::vector<std::string> Box() {
    // The message text is one run of characters without line ends, in which each row takes
    // kMessageLineWidth places. No text gives no lines, which differs from a box of blank lines.
    std::vector<std::string> lines;
    const WCHAR* text = view_->GetMessageText();
    if (!text) return lines;
    std::string all;
    // Characters outside ASCII become question marks, so each still takes one place and the rows
    // stay aligned.
    for (const WCHAR* at = text; *at; ++at) all += static_cast<char>(*at < 0x80 ? *at : '?');
    for (size_t at = 0; at < all.size(); at += kMessageLineWidth) {
      std::string line = all.substr(at, kMessageLineWidth);
      // For a blank row the search finds nothing and returns npos. Adding 1 wraps it to 0, so the
      // whole row is erased.
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  }
  static std::vector<std::string> Trimmed(std::vector<std::string> lines) {
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
  }
  void Key(WORD key) { ASSERT_TRUE(Queue_key(key, kKeyKindKey, 0)); }
  // The cast comes before the multiplication, so the milliseconds are computed in 64 bits.
  void Seconds(int seconds) { qx::time::AdvanceManualClock(static_cast<uint64_t>(seconds) * 1000); }
};

TEST_F(StatusNoticesTest, EachNoticeShowsItsLinesWithItsKindAndTimer) {
  // Leading blanks are part of the texts, as they centre a line in the row. Kind 3 is the plain
  // notice and kind 2 the exit prompt. Timer 0 means that the notice waits for a key.
  struct Case {
    int number;
    std::vector<std::string> lines;
    int kind;
    int timer;
  } cases[] = {
      {8, {"Error Opening the", "Scan Decoder.", "Scanning Disabled."}, 3, 0},
      {14, {"    Low Battery"}, 3, 0},
      {16, {"     Mag Stripe", " Reader is enabled."}, 3, 2},
      {17, {"     Mag Stripe", "  Reader timed out."}, 3, 3},
      {21, {"The HostCfg database", "does not exist,", " and could not", "be created."}, 3, 0},
      {40, {" No Terminal Config", "    Options are", "currently available.", "", "Update config using",
            "the Desktop Utility."}, 3, 0},
      {58, {"    RFID reader", "     is enabled"}, 3, 2},
      {64, {"    RFID reader", "  queue has 1 tag"}, 3, 2},
      {2, {"", "Press ENTER To Exit", "       Quorvane Sabl", ""}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Display_status_message(c.number), 1);
    EXPECT_EQ(Box(), c.lines);
    EXPECT_EQ(g_MessageLines.statusKind, c.kind);
    EXPECT_EQ(g_MessageLines.autoClearSeconds, c.timer);
    Clear_message_lines();
  }
  // Other numbers show nothing.
  for (int number : {0, 3, 39, 66, 1000}) {
    EXPECT_EQ(Display_status_message(number), 0) << number;
    EXPECT_TRUE(Box().empty()) << number;
  }
}

TEST_F(StatusNoticesTest, NumberedNoticesCarryTheirValueAndNoLineRunsPast20Characters) {
  // A row holds 20 characters. "  queue has " takes 12, which leaves 8 of the 9 digits of
  // 123456789. "     (Error: " takes 13, which leaves 7 characters of the smallest int, so the
  // closing bracket is lost too. That value is written as a subtraction because 2147483648 does
  // not fit an int.
  struct Case {
    int number;
    int value;
    std::vector<std::string> lines;
    int timer;
  } cases[] = {
      {7, 12, {"Invalid Keyboard", "Index 12.", "Unable to load", "the keyboard."}, 0},
      {9, 17, {"Scanning Error", "Battery Level", "17"}, 0},
      {18, -2147483647 - 1, {"   The Mag Stripe", "   Reader failed", "   initialization.", "     (Error: -214748"}, 5},
      {65, 123456789, {"    RFID reader", "  queue has 12345678"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Display_numbered_notice(c.number, c.value), 1);
    EXPECT_EQ(Box(), c.lines);
    EXPECT_EQ(g_MessageLines.autoClearSeconds, c.timer);
    Clear_message_lines();
  }
  // Notice 8 exists, but it carries no value, so this function refuses it.
  EXPECT_EQ(Display_numbered_notice(8, 1), 0);
}

TEST_F(StatusNoticesTest, ATimedNoticeEndsInTheFirstIdleStepAfterItsTimeWithoutAKey) {
  Display_status_message(17);
  // Notice 17 has a timer of 3 seconds: after 2 it must still stand, and one more second ends it.
  // The clock alone clears nothing; that happens in the idle step.
  Seconds(2);
  Status_message_idle();
  EXPECT_EQ(g_MessageLines.shown, 1);
  Seconds(1);
  Status_message_idle();
  EXPECT_EQ(g_MessageLines.shown, 0);
  // Without a timer the notice stays until a key.
  Display_status_message(14);
  Seconds(60);
  Status_message_idle();
  EXPECT_EQ(g_MessageLines.shown, 1);
  Key('x');
  Status_message_idle();
  EXPECT_EQ(g_MessageLines.shown, 0);
}

// The key that ends a notice was for the notice: it is not left queued
// for the session (an Escape would reach the host and spoil its next
// command), whether the notice waits for a key or for its timer.
TEST_F(StatusNoticesTest, TheKeyThatEndsANoticeGoesNoFurther) {
  // The clock does not move here, so the 2 second timer of notice 16 cannot run out and the key
  // must be what ends it.
  for (const int number : {14, 16, 20}) {
    SCOPED_TRACE(number);
    Display_status_message(number);
    Key(27);
    Status_message_idle();
    EXPECT_EQ(g_MessageLines.shown, 0);
    EXPECT_FALSE(Key_queue_not_empty());
    // Should a case fail and leave its key behind, the next case still starts with an empty queue.
    Discard_queued_keys();
  }
}

TEST_F(StatusNoticesTest, TheAboutScreenShowsTheDeviceAndAKeyTurnsToTheServerThenClears) {
  qx::net::FakeAdapter adapter;
  adapter.name = "wlan0";
  adapter.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  adapter.ipAddresses = {{"10.1.2.3", "255.0.0.0"}};
  qx::net::SetAdapters({adapter});
  memcpy(g_abDeviceMac, adapter.address.data(), 6);
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  TelnetSession* telnet = Get_telnet_session(0);
  // The name is longer than the row has room for: " Host: " takes 7 of the 20 characters, so 13 of
  // the name are left.
  strcpy(telnet->display_name, "a-very-long-host-name.example");
  Show_about_screen(0, 0, 0, 0);
  const std::vector<std::string> about = Box();
  ASSERT_GE(about.size(), 6u);
  EXPECT_EQ(about[0], " Quorvane Sablirox");
  EXPECT_EQ(about[1].rfind(" Version", 0), 0u);
  EXPECT_EQ(about[2], "MAC: 001A2B3C4D5E");
  EXPECT_EQ(about[3], "IP: 10.1.2.3");
  // The last lines are counted from the end, because the number of lines before them is not fixed.
  EXPECT_EQ(about[about.size() - 2], "");
  EXPECT_EQ(about.back(), "Local Session: 1");
  // The kind tells the two screens apart. A key on kind 29 turns to the server screen, kind 30,
  // and a key on that one clears the box.
  EXPECT_EQ(g_MessageLines.statusKind, 29);

  Key('a');
  Status_message_idle();
  const std::vector<std::string> server = Box();
  ASSERT_EQ(server.size(), 6u);
  EXPECT_EQ(server[0], "Server Information");
  EXPECT_EQ(server[1], " Host: a-very-long-h") << "cut to 20 characters";
  EXPECT_EQ(server[3], " Type: IBM-3477-FC");
  EXPECT_EQ(server[5], "Local Session: 1");
  EXPECT_EQ(g_MessageLines.statusKind, 30);
  EXPECT_FALSE(Key_queue_not_empty());

  Key('b');
  Status_message_idle();
  EXPECT_EQ(g_MessageLines.shown, 0);
  EXPECT_TRUE(Box().empty());
}

TEST_F(StatusNoticesTest, WithoutNetworkTheAboutScreenHasOnlyTheBannerVersionAndSession) {
  // The adapters and the name lookup both fail here, so that neither can supply an address line.
  qx::net::ReportNoAdapters();
  qx::net::FailNameResolution(nullptr, WSAHOST_NOT_FOUND);
  Show_about_screen(0, 0, 0, 0);
  const std::vector<std::string> about = Box();
  ASSERT_EQ(about.size(), 4u) << ::testing::PrintToString(about);
  EXPECT_EQ(about[0], " Quorvane Sablirox");
  EXPECT_EQ(about[2], "");
  EXPECT_EQ(about[3], "Local Session: 1");
  // Without a session emulation the next key clears the screen.
  Key('x');
  Status_message_idle();
  EXPECT_EQ(g_MessageLines.shown, 0);
}

TEST_F(StatusNoticesTest, AnUnknownTerminalTypeReadsAsAnErrorAndAWebSessionHasNoServerScreen) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Get_telnet_session(0)->terminal_type_index = 27;
  Show_server_information();
  ASSERT_EQ(Box().size(), 6u);
  EXPECT_EQ(Box()[3], " Type: *error*");
  // The server screen from the call above is still in the box, so the empty box afterwards shows
  // that the refused call also clears what was there.
  Get_session_record(0)->type = EMULATION_WEB;
  Show_server_information();
  EXPECT_TRUE(Box().empty());
}

std::vector<DWORD> g_pauses;
// Takes the place of the real wait and notes its length, so the test runs without the two pauses
// of three seconds.
void Record_pause(DWORD milliseconds) { g_pauses.push_back(milliseconds); }

TEST_F(StatusNoticesTest, TheKeyboardAndPrinterTypeNoticesHoldTheProgramToBeRead) {
  g_pauses.clear();
  Set_pause_for_test(Record_pause);
  Display_status_message(38);
  EXPECT_EQ(Box(), (std::vector<std::string>{"Keyboard Error:", "  The keyboard will", "  be removed."}));
  Display_numbered_notice(27, 7);
  EXPECT_EQ(Box(), (std::vector<std::string>{"The selected type,", "Printer 7,", "is invalid.", "Printing is",
                                             "disabled."}));
  EXPECT_EQ(g_MessageLines.autoClearSeconds, 5);
  // Ends the replacement, so that later tests do not go on recording into g_pauses.
  Set_pause_for_test(nullptr);
  EXPECT_EQ(g_pauses, (std::vector<DWORD>{3000, 3000}));
}

TEST_F(StatusNoticesTest, TheExitAndDisconnectPromptsTakeTheirKeys) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  // The exit prompt: Enter leaves it standing while the exit command goes
  // to the main window; any other key clears it.
  Display_status_message(2);
  // The result 0 means that the prompt leaves the key to others; 1 means that it used the key
  // itself.
  EXPECT_EQ(Status_message_takes_key(13), 0);
  EXPECT_EQ(g_MessageLines.shown, 1);
  // The key is queued as well as handed over, so the check below can tell that the prompt also
  // removed it from the queue.
  Key('n');
  EXPECT_EQ(Status_message_takes_key('n'), 1);
  EXPECT_EQ(g_MessageLines.shown, 0);
  EXPECT_FALSE(Key_queue_not_empty()) << "the prompt took its key";
  // The disconnect prompt: "n" keeps the session, "y" closes it and says so.
  EXPECT_EQ(Display_status_message(1), 1);
  EXPECT_EQ(g_MessageLines.statusKind, 1);
  EXPECT_EQ(Status_message_takes_key('n'), 1);
  EXPECT_EQ(Get_session_record(0)->type, static_cast<DWORD>(EMULATION_VTHP));
  Display_status_message(1);
  EXPECT_EQ(Status_message_takes_key('y'), 1);
  EXPECT_EQ(g_MessageLines.shown, 0);
  char expected[32];
  // The expected text is fetched from the client's messages, so the check follows their wording.
  Get_emulator_message(37, 0, expected, sizeof expected, 20, 0);
  EXPECT_STREQ(Get_telnet_session(0)->status_text, expected);
}

class LoginMenuTest : public StatusNoticesTest {
 protected:
  // Runs the screen once after each key, so each key meets the menu that the one before it opened.
  void Type(const std::string& keys) {
    for (char c : keys) {
      Key(static_cast<BYTE>(c));
      Run_status_screen();
    }
  }
  std::string TermInfo() { return ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\TERMINFO.DAT"); }
};

TEST_F(LoginMenuTest, TypedValuesAreSavedAsA303ByteFileTheOwnerAloneReads) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Show_login_options_menu();
  EXPECT_EQ(g_nFullScreenMode, kFullScreenLoginOptions);
  EXPECT_EQ(Trimmed({Row(0), Row(2), Row(5)}), (std::vector<std::string>{"  EMULATION CONFIG", "(L) Login Options", "    'Q' to QUIT"}));
  Type("l");
  EXPECT_EQ(Row(0).substr(0, 16), "   LOGIN OPTIONS");
  // The digit picks the value to edit, the letters fill it and Enter ends it. The Enter is stored
  // as part of the value.
  Type("1abc\r");
  Type("2secret\r");
  Type("3menu");
  Key(27);  // Escape drops the command
  Run_status_screen();
  // The first q leaves the login options for the main menu, the second asks whether to save, and Y
  // writes the file.
  Type("q");
  EXPECT_EQ(Row(0).substr(0, 16), "  EMULATION CONF");
  Type("Q");
  EXPECT_EQ(Row(0).substr(0, 19), "SAVE CHANGES? (Y/N)");
  Type("Y");
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
  const std::string file = TermInfo();
  // The file is three fields of 101 bytes, each 100 characters and a terminator, so they start at
  // 0, 101 and 202.
  ASSERT_EQ(file.size(), 303u);
  // The length is given explicitly, because a string built from the literal alone would stop
  // before the terminator that is checked here.
  EXPECT_EQ(file.substr(0, 5), std::string("abc\r\0", 5));
  EXPECT_EQ(file.substr(101, 8), std::string("secret\r\0", 8));
  // The third field is empty, since Escape dropped "menu" before Enter could store it.
  EXPECT_EQ(file[202], '\0');
  std::string host;
  ASSERT_TRUE(qx::fs::MapPath(u"\\Program Files\\Sablirox\\Config\\TERMINFO.DAT", host));
  struct stat about;
  ASSERT_EQ(stat(host.c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 0777, 0600u);
  // The login reads back what was saved.
  char value[101];
  ASSERT_EQ(Read_terminal_info_file(), 1);
  Get_terminfo_login_option(2, value, sizeof value);
  EXPECT_STREQ(value, "secret\r");
}

TEST_F(LoginMenuTest, The17thCharacterIsRefusedAndNotSavingDropsTheEdits) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Show_login_options_menu();
  Type("l1");
  EXPECT_EQ(Row(2).substr(0, 8), "Current:");
  Type("abcdefghijklmnop");  // 16
  const std::string before = Row(5);
  Type("q");                 // the 17th
  EXPECT_EQ(Row(5), before);
  Key(8);  // Backspace takes the last back
  Run_status_screen();
  // The prompt sign and 15 letters are left, with a blank where the sixteenth letter stood.
  EXPECT_EQ(Row(5).substr(0, 17), ">abcdefghijklmno ");
  // Enter ends the value, q leaves the login options, Q asks about saving and n drops the edits.
  Type("\rqQn");
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
  EXPECT_TRUE(TermInfo().empty());
  char value[101];
  Get_terminfo_login_option(1, value, sizeof value);
  EXPECT_STREQ(value, "");
}

TEST_F(LoginMenuTest, AFullDiskSaysSoAndKeepsTheSavedValues) {
  // Four characters and 299 zero bytes make up the full 303 of a valid record.
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\TERMINFO.DAT", std::string("old\r") + std::string(299, '\0'));
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Show_login_options_menu();
  Type("l1new\rqQ");
  // The limit of 100 is below the record's 303 bytes, so the save starts but cannot finish.
  // Setting -1 afterwards lifts the limit again.
  qx::fs::SetWriteLimit(100);
  Key('Y');
  // Both keys are queued before the screen runs, because the wait for any key happens inside the
  // same call that handles the Y.
  Key('x');  // the key that the failure's "PRESS ANY KEY" waits for
  Run_status_screen();
  qx::fs::SetWriteLimit(-1);
  EXPECT_EQ(Trimmed({Row(0), Row(1)}), (std::vector<std::string>{"  UNABLE TO CREATE", " TERMINAL INFO FILE"}));
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
  // A failed save must leave the old record whole, at its full size, and no half-written
  // TERMINFO.NEW beside it.
  EXPECT_EQ(TermInfo().substr(0, 5), std::string("old\r\0", 5));
  EXPECT_EQ(TermInfo().size(), 303u);
  EXPECT_FALSE(DeviceFileExists(u"\\Program Files\\Sablirox\\Config\\TERMINFO.NEW"));
}

TEST_F(LoginMenuTest, AShortOrMissingFileReadsAsEmptyValues) {
  char value[101];
  EXPECT_EQ(Read_terminal_info_file(), 0);
  // One byte short of a record: the file is refused as a whole, and no partial values are taken
  // from it.
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\TERMINFO.DAT", std::string(302, 'x'));
  EXPECT_EQ(Read_terminal_info_file(), 0);
  Get_terminfo_login_option(1, value, sizeof value);
  EXPECT_STREQ(value, "");
  // A whole record without terminators still gives values within their fields.
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\TERMINFO.DAT", std::string(303, 'y'));
  EXPECT_EQ(Read_terminal_info_file(), 1);
  Get_terminfo_login_option(3, value, sizeof value);
  // The third field holds 101 characters and no terminator. Only 100 of them are returned, which
  // leaves room for the end of the string in the 101 byte buffer.
  EXPECT_EQ(std::string(value), std::string(100, 'y'));
}

TEST_F(LoginMenuTest, AWebSessionHasNoMenu) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  // The session is started normally and only its type is changed, so the type alone must keep the
  // menu from opening.
  Get_session_record(0)->type = EMULATION_WEB;
  Show_login_options_menu();
  EXPECT_EQ(g_nFullScreenMode, kFullScreenNone);
}

}  // namespace
