// The shell's small commands on a shown session: screen geometry, toggle
// keys, the disconnect question, the keys fed while the client leaves,
// connecting on the first key, terminal-ID templates, and buttons on the screen view with their pictures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/screen_button.h"
#include "client/display/screen_view.h"
#include "client/emulation/screen5250.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/runtime_functions.h"
#include "client/peripherals/voice_engine.h"
#include "client/shell/answerback.h"
#include "client/shell/app.h"
#include "client/shell/device_power.h"
#include "client/shell/host_choice.h"
#include "client/runtime/message_file.h"
#include "client/runtime/next_key.h"
#include "client/shell/resource_images.h"
#include "client/shell/screen_buttons.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/view_window.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/loader/resource_writer.h"
#include "platform/ui/messagebox.h"
#include "tests/client/shell/runtime_fixture.h"
#include "tests/platform/display/outside_programs.h"

namespace qx::test {
namespace {

class ShellCommandsTest : public RuntimeScreenTest {
 protected:
  // The base fixture comes first; the boxes and queued answers are then cleared, so that a count
  // of boxes in a test covers that test alone.
  void SetUp() override {
    RuntimeScreenTest::SetUp();
    qx::ui::ResetMessageBoxes();
  }
  // Runs in the reverse order of SetUp: an answer queued but not used must not answer a question
  // of the next test.
  void TearDown() override {
    qx::ui::ResetMessageBoxes();
    RuntimeScreenTest::TearDown();
  }
};

TEST_F(ShellCommandsTest, ScreenGeometryByEmulation) {
  StartSession(EMULATION_5250, kTerminalType5250);
  // A wide 5250 screen has 27 rows and 132 columns; the extra row set next makes 28 rows, while
  // the columns stay at 132.
  Get_5250_screen(0)->wide = 1;
  g_pSettings->ExtraScreenRow = 1;
  EXPECT_EQ(Get_screen_rows(0), 28);
  EXPECT_EQ(Get_screen_columns(0), 132);
  // From here the configured 30 rows show which limit applies: session 1 has no emulation and is
  // cut to 28, session 4 lies outside the capped range and gets all 30.
  g_pSettings->ScreenRows = 30;
  EXPECT_EQ(Get_screen_rows(1), 28) << "a session without emulation: the VT/HP rows, at most 28";
  EXPECT_EQ(Get_screen_rows(4), 30) << "a session number above 3: not capped";
  EXPECT_EQ(Get_screen_columns(4), 80);
}

TEST_F(ShellCommandsTest, TheViewFollowsTheShownSessionsSize) {
  StartSession(EMULATION_5250, kTerminalType5250);
  // Starts the view at 24 x 80, so that the wide screen's 27 x 132 is a real change.
  // Resize_for_session returns 1 only when it changed the view, which is why the same call gives 0
  // the second time.
  view_->ResizePlanes(24, 80);
  Get_5250_screen(0)->wide = 1;
  EXPECT_EQ(Resize_for_session(1), 0) << "not the shown session";
  EXPECT_EQ(Resize_for_session(0), 1);
  EXPECT_EQ(view_->GetRows(), 27);
  EXPECT_EQ(view_->GetColumns(), 132);
  EXPECT_EQ(Resize_for_session(0), 0) << "the size is the view's already";
}

TEST_F(ShellCommandsTest, ToggleKeysAreTakenOnlyWhenConfigured) {
  CSablirox app(nullptr, nullptr, nullptr, SW_SHOW);
  // The global points at an object on this test's stack, so it has to be cleared before the test
  // returns and the object is gone.
  g_pApp = &app;
  EXPECT_EQ(Check_toggle_keys(0x3B00), 0) << "both unset: the key goes to the stripe reader, which does not want it";
  // Each code is compared with the whole key value: 0x3B00 and 0x3C00 are now taken with 1, and
  // 0x3D00, which matches neither, is still passed over with 0.
  g_pSettings->MenuToggleCode = 0x3B00;
  g_pSettings->KeyboardToggleCode = 0x3C00;
  EXPECT_EQ(Check_toggle_keys(0x3B00), 1);
  EXPECT_EQ(Check_toggle_keys(0x3C00), 1);
  EXPECT_EQ(Check_toggle_keys(0x3D00), 0);
  g_pApp = nullptr;
}

TEST_F(ShellCommandsTest, TheDisconnectQuestion) {
  TelnetSession* telnet = Get_telnet_session(0);
  // The state is set by hand, without a StartSession, so the first call finds nothing to
  // disconnect and must return without a box.
  telnet->connect_state = kTelnetNotConnected;
  Confirm_disconnect_session();
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "a session that never connected is not asked about";
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  // The answer is queued before the call, since the question is answered while
  // Confirm_disconnect_session is still running and no person is there to press a button.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  Confirm_disconnect_session();
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Confirm Disconnect");
  // Sessions count from 0 in the code and from 1 in what the user reads, so session 0 is asked
  // about as session 1.
  EXPECT_EQ(boxes[0].text, u"Are you sure you want to disconnect session 1?");
  EXPECT_EQ(telnet->connect_state, kTelnetConnected);
  qx::ui::QueueMessageBoxAnswer(IDYES);
  Confirm_disconnect_session();
  // The expected status is fetched from message 37 with its blanks trimmed, not written out here,
  // so the test follows the text of the message source.
  char disconnected[80];
  Get_emulator_message(37, 0, disconnected, sizeof disconnected, 0, kMessageTrimBlanks);
  EXPECT_STREQ(telnet->status_text, disconnected);
  EXPECT_NE(telnet->connect_state, kTelnetConnected);
}

TEST_F(ShellCommandsTest, WhileTheClientLeavesAKeyWaitGetsTheEndingKeys) {
  CSablirox app(nullptr, nullptr, nullptr, SW_SHOW);
  g_pApp = &app;
  // From now on Get_next_key does not wait for a real key but hands out a fixed series, so that a
  // loop waiting for some key to end can find one that suits it.
  Set_shutting_down();
  std::vector<WORD> keys;
  // One full round is 6 ending keys and then the codes 1 to 128; the last 6 reads show that the
  // series starts over, 140 keys in all.
  for (int i = 0; i < 6 + 128 + 6; ++i) keys.push_back(Get_next_key());
  std::vector<WORD> expected = {'Q', 'q', 'X', 'x', '0', 13};
  for (WORD key = 1; key <= 128; ++key) expected.push_back(key);
  expected.insert(expected.end(), {'Q', 'q', 'X', 'x', '0', 13});
  EXPECT_EQ(keys, expected);
  // The flag and the application pointer are globals and are put back before the queue is emptied;
  // the pump is then tried in the state without an application object.
  g_bShuttingDown = 0;
  g_pApp = nullptr;
  Discard_queued_keys();
  EXPECT_EQ(Pump_messages_while_waiting(), 1) << "without the application object nothing more comes";
  EXPECT_FALSE(Key_queue_not_empty());
}

TEST_F(ShellCommandsTest, TheFirstKeyOfASessionThatIsNotConnected) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  TelnetSession* telnet = Get_telnet_session(0);
  // Cleared first, so that the 1 checked below can only come from the call.
  g_bDisplayUpdateRequested = 0;
  Connect_on_first_key(0);
  EXPECT_EQ(g_bDisplayUpdateRequested, 1) << "connected: the screen is shown again";
  telnet->connect_state = kTelnetNotConnected;
  // This mark shows how far the next calls get: it stays 1 when the call returns early for the
  // mode without hosts, and goes to 0 once the call has gone past that check.
  telnet->auto_enter_pending = 1;
  g_bNonHostMode = 1;
  Connect_on_first_key(0);
  EXPECT_EQ(telnet->auto_enter_pending, 1) << "without hosts nothing happens";
  g_bNonHostMode = 0;
  // With the monitor in control the pending automatic entry is dropped, yet the state stays not
  // connected.
  Set_monitor_control_mode(1);
  Connect_on_first_key(0);
  EXPECT_EQ(telnet->auto_enter_pending, 0) << "the monitor chooses: no connection now";
  EXPECT_EQ(telnet->connect_state, kTelnetNotConnected);
  EXPECT_EQ(Host_profile_exists(0, -1), 0);
}

TEST_F(ShellCommandsTest, ProgramsStartWithTheirCommandLine) {
  EXPECT_EQ(Start_program(u"\\Program Files\\Sablirox\\none.exe"), 0);
  // The script writes ran.part and then renames it to ran. The name the test waits for therefore
  // appears only with its content complete, and the read after the wait cannot catch a
  // half-written file.
  const std::string tool = WriteDeviceFile(u"\\Program Files\\Sablirox\\tool.exe",
                                           "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/ran.part\"\n"
                                           "mv \"$(dirname \"$0\")/ran.part\" \"$(dirname \"$0\")/ran\"\n");
  // WriteDeviceFile returns the path on the host's file system, where the script needs its execute
  // permission before it can be started.
  chmod(tool.c_str(), 0755);
  // The first word of the command line is the program's own name; the quoted part arrives as one
  // argument, so the script's $1 is a b without the quotes.
  EXPECT_EQ(Start_program(u"\\Program Files\\Sablirox\\tool.exe", u"tool \"a b\""), 1);
  // The program runs on its own after Start_program has returned, so its result has to be waited
  // for. The wait is asserted, as reading a file that never came would say nothing useful.
  ASSERT_TRUE(WaitFor([&] { return DeviceFileExists(u"\\Program Files\\Sablirox\\ran"); }));
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Sablirox\\ran"), "a b\n");
}

TEST_F(ShellCommandsTest, LetterTemplatesFillTheirCodes) {
  // One template, the size of the buffer it may fill, and the text expected in it.
  struct Case {
    const char* text;
    int size;
    const char* result;
  };
  // The letters s, t and u stand for these texts in turn. A number is a least width filled with
  // zeros on the left: %3s turns 2 into 002, while %1t leaves abc uncut. An unknown letter gives
  // nothing, and so does a code the template ends in. For x%9s in 5 bytes the padded text is cut
  // to x0000.
  const char* texts[] = {"2", "abc", "12345"};
  const Case cases[] = {
      {"TERM%3s", 20, "TERM002"}, {"%1t", 20, "abc"},   {"<%z>", 20, "<>"},   {"100%%", 20, "100%"},
      {"AB%3", 20, "AB"},         {"%5u!", 20, "12345!"}, {"ABCDEFG", 5, "ABCDE"}, {"x%9s", 5, "x0000"},
  };
  for (const Case& c : cases) {
    char buffer[24];
    // The filling makes a write past the given size visible. The largest size is 20 and the buffer
    // has 24 bytes, so the byte checked behind the end exists in each case.
    memset(buffer, '#', sizeof buffer);
    Format_letter_template(buffer, c.size, c.text, "stu", texts);
    // A result that fills its size has no terminator, as ABCDE in 5 bytes shows, so the length is
    // taken with a bound.
    EXPECT_EQ(std::string(buffer, strnlen(buffer, static_cast<size_t>(c.size))), c.result) << c.text;
    EXPECT_EQ(buffer[c.size], '#') << c.text << ": nothing past the buffer";
  }
  EXPECT_EQ(Hex_pair_to_byte("7f"), 127);
  EXPECT_EQ(Hex_pair_to_byte("A0"), 160);
  // Both characters must be hex digits; a single digit or an empty text gives -1, which no valid
  // pair can give, as those end at 255.
  for (const char* bad : {"7G", "G7", "7", ""}) EXPECT_EQ(Hex_pair_to_byte(bad), -1) << bad;
}

TEST_F(ShellCommandsTest, TerminalIdTemplates) {
  // The address bytes are copied in the order they are written in. The width in %3d pads the last
  // one, 33, to 033.
  const BYTE ip[4] = {10, 1, 2, 33};
  memcpy(&g_dwDeviceIp, ip, 4);
  const BYTE mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  memcpy(g_abDeviceMac, mac, 6);
  char out[64];
  // Session 1 is written as 2, and NOID stands in while no terminal ID is configured. The 30
  // returned counts 10 characters of address, 12 of hardware address, 1 of session, 4 of NOID and
  // 3 hyphens, without the terminator.
  EXPECT_EQ(Expand_terminal_id(out, sizeof out, "%a.%b.%c.%3d-%m%n%o%p%q%r-%s-%t", 1), 30);
  EXPECT_STREQ(out, "10.1.2.033-001A2B3C4D5E-2-NOID");
  // Of 6 bytes one is kept for the terminator, so 5 characters remain. This differs from
  // Format_letter_template, which may fill its buffer to the last byte.
  EXPECT_EQ(Expand_terminal_id(out, 6, "PLAIN TEXT", 0), 5);
  EXPECT_STREQ(out, "PLAIN") << "cut, and always terminated";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Oskerwind", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t folder[] = u"\\Agent";
  // The registry value names the folder in which the property file is looked for. Its size is in
  // bytes and includes the terminator, as REG_SZ data should.
  RegSetValueExW(key, u"YRK", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder);
  RegCloseKey(key);
  WriteDeviceFile(u"\\Agent\\_DEVPROP.PRF", "TerminalID=T7\nSite=50%\n");
  EXPECT_GT(Expand_terminal_id(out, sizeof out, "%t/%VSite%/%vSite%/%VMissing%/%Vopen", 0), 0);
  // A '%' of a property stays one; a code without its end is no property
  // and, as no letter code either, leaves only the text behind it.
  EXPECT_STREQ(out, "T7/50%/50%//open");
  // T7T7 needs 5 bytes with its terminator; in 4 the second ID is cut after its first letter and
  // the length returned is that of the cut text.
  EXPECT_EQ(Expand_terminal_id(out, 4, "%t%t", 0), 3);
  EXPECT_STREQ(out, "T7T");
}

// --- Buttons -----------------------------------------------------------------

void Pressed(int, DWORD_PTR) {}

TEST_F(ShellCommandsTest, ButtonsAreMadeFoundAndRemoved) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  const int first = Add_screen_button(0, 1, 0, "A&B", 2, 3, 0, Pressed, 0);
  const int second = Add_screen_button(0, 1, 0, "Second", 4, 3, 6, Pressed, 0);
  // Numbers are given out from 43000 upwards and are what the other button calls take to name a
  // button.
  EXPECT_EQ(first, 43000);
  EXPECT_EQ(second, 43001);
  CScreenButton* button = view_->FindButton(first);
  // Asserted and not just expected, because the lines below read through the pointer.
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->m_hWnd, nullptr) << "a window for the shown session's button";
  WCHAR text[32];
  GetWindowTextW(button->m_hWnd, text, 32);
  // In a Windows button text a single ampersand underlines the next letter, so the window gets it
  // doubled, while Get_button_text below still returns the caption as it was given.
  EXPECT_EQ(std::u16string(text), u"A&&B") << "the ampersand shows as itself";
  // Exactly large enough for the three characters and the terminator.
  char caption[4];
  EXPECT_EQ(Get_button_text(first, caption, sizeof caption), 1);
  EXPECT_STREQ(caption, "A&B");
  EXPECT_EQ(Get_button_text(12345, caption, sizeof caption), 0);
  // The text is matched without regard to case. The number of the removed button is returned, and
  // 0 when none matches, as in the repeated call.
  EXPECT_EQ(Remove_screen_button_by_text("second", 0, 1), second);
  EXPECT_EQ(Remove_screen_button_by_text("second", 0, 1), 0);
  // The number freed by the removal is given out again, even to another session. A number kept
  // after its button is gone can therefore come to mean a different button.
  EXPECT_EQ(Add_screen_button(1, 1, 0, "Other", 0, 0, 0, Pressed, 0), 43001);
  EXPECT_EQ(view_->FindButton(43001)->m_hWnd, nullptr) << "no window for a session not shown";
  // Switched on by hand, so that the -1 read after the removal shows a change made by
  // Remove_screen_buttons.
  view_->StatusIcons().SetIconState(0, 1, 1);
  // Session -1 stands for all sessions here: the button of session 1 goes together with that of
  // session 0.
  Remove_screen_buttons(-1, 1);
  EXPECT_EQ(view_->CountButtons(-1), 0);
  EXPECT_EQ(view_->StatusIcons().GetIconState(0), -1) << "the speech indicator goes too";
  EXPECT_EQ(Remove_screen_button(first), 0);
  EXPECT_EQ(Show_speech_indicator(0), 0) << "no speech-to-text engine";
}

TEST_F(ShellCommandsTest, APictureButtonDrawsItsBitmapRaisedAndPressed) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  // RESOURCE.BIN of the configuration folder with the bitmap LOGO: 2 x 2,
  // red and blue over two black cells (rows stored bottom first).
  std::vector<BYTE> dib(40, 0);
  // Stores a value low byte first, as the header's fields are laid out: 24 in two bytes at offset
  // 14 becomes 0x18, 0x00.
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) dib[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
  };
  // The fields of a BITMAPINFOHEADER: its own size of 40, width 2, height 2, one plane and 24 bits
  // a pixel. The rest stays zero, which means no compression.
  put(0, 40, 4);
  put(4, 2, 4);
  put(8, 2, 4);
  put(12, 1, 2);
  put(14, 24, 2);
  // Two pixels of 3 bytes make 6, and each row is padded to a multiple of 4, so a row takes 8
  // bytes. The colours are stored blue, green, red: 0, 0, 0xFF is the red pixel.
  const BYTE rows[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  dib.insert(dib.end(), rows, rows + 16);
  std::vector<qx::resource::ResourceItem> items(1);
  // Type 2 is the standard number of bitmap resources. Their data begins with the info header,
  // without the file header a .bmp file has.
  items[0].type = qx::resource::ResourceName::Id(2);
  items[0].name = qx::resource::ResourceName::Text(u"LOGO");
  items[0].data = dib;
  std::vector<BYTE> image;
  std::string error;
  ASSERT_TRUE(qx::resource::BuildResourceModule(items, qx::resource::kMachineArm, image, error)) << error;
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\RESOURCE.BIN", std::string(image.begin(), image.end()));

  // Names of resources are kept in capitals: logo is found as LOGO, and the button's caption takes
  // that form.
  const int id = Add_bitmap_screen_button(0, 1, 0, "logo", 1, 1, Pressed, 0);
  CScreenButton* button = view_->FindButton(id);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->m_bPicture, 1);
  EXPECT_EQ(std::u16string(button->m_szCaption), u"LOGO");
  ASSERT_NE(button->m_hWnd, nullptr);
  RECT client{};
  GetClientRect(button->m_hWnd, &client);
  // The 2 x 2 picture has an edge of one pixel on each side, which gives 4 x 4.
  EXPECT_EQ(client.right, 4);
  EXPECT_EQ(client.bottom, 4);

  // The face drawn into a bitmap of the button's size.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP face = CreateCompatibleBitmap(dc, 4, 4);
  HGDIOBJ old = SelectObject(dc, face);
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.itemAction = ODA_DRAWENTIRE;
  item.hwndItem = button->m_hWnd;
  item.hDC = dc;
  item.rcItem = client;
  Draw_resource_image(reinterpret_cast<LPARAM>(&item));
  // The edge moves the picture to (1, 1): red there, blue to its right and black below.
  EXPECT_EQ(qx::gdi::PixelOf(GetPixel(dc, 1, 1)), 0xFF0000u);
  EXPECT_EQ(qx::gdi::PixelOf(GetPixel(dc, 2, 1)), 0x0000FFu);
  EXPECT_EQ(qx::gdi::PixelOf(GetPixel(dc, 1, 2)), 0x000000u);
  const uint32_t raisedCorner = qx::gdi::PixelOf(GetPixel(dc, 0, 0));
  // Drawn over the same bitmap. Pixel (2, 2) was black in the raised drawing, so red there can
  // only come from the shifted picture.
  item.itemState = ODS_SELECTED;
  Draw_resource_image(reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(qx::gdi::PixelOf(GetPixel(dc, 2, 2)), 0xFF0000u) << "pressed: one pixel down and right";
  EXPECT_NE(qx::gdi::PixelOf(GetPixel(dc, 0, 0)), raisedCorner) << "sunken, not raised";
  // The old bitmap is selected back first, because a bitmap still selected into a device context
  // cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(face);
  DeleteDC(dc);

  // Without the bitmap the button keeps its caption as a text button.
  const int text = Add_bitmap_screen_button(0, 1, 0, "missing", 5, 1, Pressed, 0);
  // A missing picture is no failure: a number is still returned, and the caption keeps the letters
  // as given instead of turning into capitals.
  EXPECT_EQ(view_->FindButton(text)->m_bPicture, 0);
  EXPECT_EQ(std::u16string(view_->FindButton(text)->m_szCaption), u"missing");
  Remove_screen_buttons(-1, 1);
}

}  // namespace
}  // namespace qx::test
