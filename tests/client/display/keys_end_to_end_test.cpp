// Keys typed into live sessions, the whole road: the key input functions,
// the idle passes that take the keys to the session's emulation, the reply
// on a loopback socket and the host's answer on the view.
//
// 5250 and 3270: the recorded log-ons are served by replay.py; typing what
// the recorded user typed must send what the recorded client sent, field
// by field, except for the differences listed with their reasons, and
// bring the recorded next screen. VT220: programs behind Debian's telnetd
// get what we type: a shell runs a command whose echo and output come back
// onto the view, a program prints the bytes each key sent in each mode the
// host sets, and a block-mode form comes back in one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <filesystem>
#include <functional>
#include <fstream>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "client/display/display_types.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "desktop/kbdesign/kb_keynames.h"
#include "desktop/kbdesign/kb_text.h"
#include "client/display/keyboard_layouts.h"
#include "client/display/onscreen_keyboard.h"
#include "client/shell/startup.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_input.h"
#include "client/runtime/session.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/support/wait_scale.h"
#include "tests/client/display/recorded_client_steps.h"
#include "tests/tools/qxreplay/trace.h"

namespace {

using qx::test::LoopbackHostTest;
using namespace qx::test::recorded;

// KeyCodes as the keyboard types them (scan code high, character low).
// Each emulation reads them its own way: on a 5250 session CR is Field
// Exit and LF is Enter; on a 3270 session CR is Enter.
constexpr WORD kKey5250Enter = 0x000A;
constexpr WORD kKey5250FieldExit = 0x000D;
constexpr WORD kKey3270Enter = 0x000D;
constexpr WORD kKeyReturn = 0x000D;
constexpr WORD kKeyBackTab = 0x0F00;
constexpr WORD kKeyKeypadEnter = 0x1200;
constexpr WORD kKeyF1 = 0x3B00;
constexpr WORD kKeyF6 = 0x4000;
constexpr WORD kKeyHome = 0x4700;
constexpr WORD kKeyUp = 0x4800;
constexpr WORD kKeyLeft = 0x4B00;
constexpr WORD kKeyPageDown = 0x5100;
constexpr WORD kKeyDelete = 0x5300;
constexpr WORD kKeyShiftF1 = 0x5400;

// A key of a VT session, the mode the host sets before it (a printf text)
// and the bytes the key must send.
struct KeyCase {
  const char* hostSetsMode;
  WORD key;
  const char* bytes;
};

class KeysEndToEndTest : public LoopbackHostTest {
 protected:
  // Characters typed one by one, as a keyboard types them.
  void Type(const std::string& text) {
    for (char character : text) {
      EXPECT_EQ(AddKey(static_cast<WORD>(static_cast<unsigned char>(character))), 1) << character;
      Idle_until_keys_taken();
    }
  }
  void Press(WORD key) {
    EXPECT_EQ(AddKey(key), 1) << key;
    Idle_until_keys_taken();
  }

  // The client steps of replay.py's report: what we sent ("C< got") or
  // what the recorded client sent ("   want").
  std::vector<std::string> Client_steps(const std::string& prefix) const {
    return qx::test::Replay_client_steps(Peer_output(), prefix);
  }
  // Our record of a client step against the recorded client's, field by
  // field, as `split` names the fields.
  void Expect_step_as_recorded(size_t step, Fields (*split)(const std::string&),
                               const std::vector<Difference>& differences) {
    qx::test::recorded::Expect_step_as_recorded(Peer_output(), step, split, differences);
  }
  std::string Send_vt_block_form(WORD hostCodePage, const std::function<void()>& type);
  // Each key of the cases pressed in a session of that terminal type.
  void Check_keys(const char* terminalType, const std::vector<KeyCase>& cases);
  // Idle passes until replay.py has reported `count` client steps in all.
  bool Idle_until_client_steps(size_t count) {
    return Idle_until([&] { return Client_steps("   want").size() >= count; });
  }
  // A double tap of the stylus on the middle of the text's `offset`-th cell
  // where the view shows it; false when it does not.
  bool Double_tap(const std::string& text, int offset) {
    for (int row = 0; row < view_->GetRows(); ++row) {
      const size_t column = Row(row).find(text);
      if (column == std::string::npos) continue;
      RECT cell;
      view_->GetCellRect(&cell, row, static_cast<int>(column) + offset, 1);
      const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
      view_->OnStylusDown(MK_LBUTTON, at);
      view_->OnStylusUp(0, at);
      view_->OnStylusDoubleTap(MK_LBUTTON, at);
      view_->OnStylusUp(0, at);
      Idle_until_keys_taken();
      return true;
    }
    return false;
  }
  // On the recorded main menu: a double tap on the text, and the AID and
  // field data (hexadecimal) of the reply that goes.
  void Check_menu_tap(const char* text, BYTE aid, const std::string& data);
  void Tap_the_sign_on(const char16_t* keyboardFile, const std::vector<const char*>& labels);
  // After a key: the full stop that ends it, and the bytes the program on
  // the host says key `i` sent ("KEYi=<hex>.").
  std::string Key_bytes(int i) {
    Type(".");
    const std::string answer = "KEY" + std::to_string(i) + "=";
    EXPECT_TRUE(Idle_until_view_shows(answer)) << qx::test::View_rows(*view_);
    const std::string rows = qx::test::View_rows(*view_);
    const size_t at = rows.find(answer);
    if (at == std::string::npos) return "(no answer)";
    return rows.substr(at + answer.size(), rows.find('.', at) - at - answer.size());
  }
  // The recorded sign-on typed, up to the main menu.
  void Sign_on_to_the_main_menu() {
    Connect("IBM-3477-FC");
    ASSERT_TRUE(Idle_until_view_shows("Sign On")) << qx::test::View_rows(*view_) << Peer_output();
    Type("TESTUSR");
    Press(0x000D);  // Field Exit
    Type("TESTPSW");
    Press(0x000A);  // Enter
    ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << qx::test::View_rows(*view_) << Peer_output();
  }
};

constexpr const char* kWithoutPython = "python3 with yaml is not installed (apt-get install python3-yaml)";
constexpr const char* kWithoutTelnetd = "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";

// Client steps of login.yml: six of telnet negotiation, then the sign-on
// reply, the query reply and the menu choice.
constexpr size_t kSignOnStep = 6;
constexpr size_t kQueryStep = 7;
constexpr size_t kMenuChoiceStep = 8;

TEST_F(KeysEndToEndTest, TypingTheRecorded5250SignOnReachesTheMenu) {
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("Sign On")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_EQ(Get_session_record(0)->type, EMULATION_5250);

  // What the recorded user typed: the user, Field Exit, the password,
  // Enter.
  Type("TESTUSR");
  Press(kKey5250FieldExit);
  Type("TESTPSW");
  Press(kKey5250Enter);
  ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until_client_steps(kQueryStep + 1)) << Peer_output();
  {
    SCOPED_TRACE("sign-on reply");
    const std::vector<Difference> differences = {
        {"opcode", "03", "00",
         "a reply carries the host's last opcode: the sign-on screen came with Put/Get (3); the recorded client "
         "answered with 0"},
    };
    Expect_step_as_recorded(kSignOnStep, Aid_reply_fields, differences);
  }
  {
    SCOPED_TRACE("query reply");
    const std::vector<Difference> differences = {
        {"opcode", "03", "00", "as for the sign-on reply: the last inbound opcode was Put/Get"},
        {"client version", "010000", "010100", "the version of the client answering: 1.0, the recorded one 1.1"},
        {"keyboard", "000000", "020000", "our query reply names no keyboard"},
        {"display serial number", "11111111", "00000000", "our display serial number is fixed"},
        {"maximum input fields", "00FA", "0100", "we take 250 input fields, the recorded client 256"},
        {"bytes 49-50", "0231", "0143", "our fixed value for these two bytes"},
    };
    Expect_step_as_recorded(kQueryStep, Query_reply_fields, differences);
  }
  EXPECT_EQ(qx::test::Shown_rows(*view_),
            qx::replay::Recorded_page_rows(qx::test::Fixture_file("tn5250/user-menu-screen.html")))
      << qx::test::View_rows(*view_);

  // The menu choice: "1" on the command line, Enter.
  Type("1");
  Press(kKey5250Enter);
  ASSERT_TRUE(Idle_until_client_steps(kMenuChoiceStep + 1)) << Peer_output();
  {
    SCOPED_TRACE("menu choice");
    const std::vector<Difference> differences = {
        {"opcode", "03", "00", "the menu came with Put/Get (3); the recorded client answered with 0"},
    };
    Expect_step_as_recorded(kMenuChoiceStep, Aid_reply_fields, differences);
  }
  EXPECT_TRUE(Idle_until_view_shows("User Tasks")) << qx::test::View_rows(*view_) << Peer_output();
}

LRESULT CALLBACK Served_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// The sign-on tapped on the on-screen keyboard of a .KBB file of the
// program folder: the keys it posts go to the session as the main window
// gives them, and the sign-on reply is the recorded client's with the
// known difference. `labels` are the taps, in order.
void KeysEndToEndTest::Tap_the_sign_on(const char16_t* keyboardFile, const std::vector<const char*>& labels) {
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
  {
    std::ifstream in(std::string(QX_BUILT_BIN_DIR) + "/VUDidaduv.sbx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << "VUDidaduv.sbx";
    WriteDeviceFile(u"\\Program Files\\Sablirox\\VUDidaduv.sbx", bytes);
  }
  g_hResInstance = LoadLibraryExW(u"\\Program Files\\Sablirox\\VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(g_hResInstance, nullptr);
  WNDCLASSW cls{};
  cls.lpfnWndProc = Served_window_proc;
  cls.lpszClassName = u"SignOnServed";
  RegisterClassW(&cls);
  HWND served = CreateWindowExW(0, u"SignOnServed", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
  qx::window::RecordMessages(served, true);
  auto keyboard = std::make_unique<COnScreenKeyboard>();
  ASSERT_EQ(keyboard->Create(served, keyboardFile), 1) << Keyboard_status_text();
  keyboard->Show(1);
  // A tap on the key of that label; the keys it posted reach the session.
  auto tap = [&](const char* label) {
    KbbKey key;
    int index = 0;
    while (Keyboard_key(index, &key) && std::string(key.label) != label) ++index;
    ASSERT_TRUE(Keyboard_key(index, &key)) << label;
    const RECT rect = Keyboard_key_rect(index);
    POINT at = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(keyboard->KeyboardWindow(), &at);
    qx::window::InjectPointer(WM_LBUTTONDOWN, at);
    qx::window::InjectPointer(WM_LBUTTONUP, at);
    qx::window::PumpUntilIdle();
    for (const auto& m : qx::window::TakeReceivedMessages(served))
      if (m.message == 9239) Press(static_cast<WORD>(m.wParam));
  };
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("Sign On")) << qx::test::View_rows(*view_) << Peer_output();
  for (const char* label : labels) tap(label);
  ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until_client_steps(kSignOnStep + 1)) << Peer_output();
  {
    SCOPED_TRACE("sign-on reply from the on-screen keyboard");
    const std::vector<Difference> differences = {
        {"opcode", "03", "00",
         "a reply carries the host's last opcode: the sign-on screen came with Put/Get (3); the recorded client "
         "answered with 0"},
    };
    Expect_step_as_recorded(kSignOnStep, Aid_reply_fields, differences);
  }
  keyboard.reset();
  DestroyWindow(served);
  UnregisterClassW(u"SignOnServed", nullptr);
  FreeLibrary(g_hResInstance);
  g_hResInstance = nullptr;
}

// The letters one tap each.
std::vector<const char*> Letter_taps(const char* text) {
  static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  std::vector<const char*> taps;
  for (const char* c = text; *c; ++c) taps.push_back(kLetters[*c - 'A']);
  return taps;
}

TEST_F(KeysEndToEndTest, TheShipped5250KeyboardTapsTheRecordedSignOn) {
  {
    std::ifstream in(std::string(QX_BUILT_BIN_DIR) + "/Em5250.KBB", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << "Em5250.KBB";
    WriteDeviceFile(u"\\Program Files\\Sablirox\\Em5250.KBB", bytes);
  }
  std::vector<const char*> taps = {"ABC"};
  for (const char* t : Letter_taps("TESTUSR")) taps.push_back(t);
  taps.insert(taps.end(), {"123", "FdX", "ABC"});
  for (const char* t : Letter_taps("TESTPSW")) taps.push_back(t);
  taps.push_back("Ent");
  Tap_the_sign_on(u"\\Program Files\\Sablirox\\Em5250.KBB", taps);
}

// A keyboard made in Brantome: letter keys, and Field Exit and Enter/Send
// chosen by their names for a 5250 keyboard, compiled as the designer
// compiles after a save.
TEST_F(KeysEndToEndTest, AKeyboardMadeInTheDesignerTapsTheRecordedSignOn) {
  KbText text;
  text.firstLine = "; made in the designer";
  CKeyboardInfo board;
  board.name = "SIGNON";
  board.width = 160;
  board.height = 59;
  board.y = 181;
  board.emulation = 2;
  int at = 0;
  auto add = [&](const std::string& label, WORD value) {
    CKeyInfo key;
    key.label = label;
    key.col = static_cast<WORD>(at % 10 * 16);
    key.row = static_cast<WORD>(at / 10 * 14);
    key.value = value;
    board.keys.push_back(key);
    ++at;
  };
  for (char c : std::string("TESUPWR")) add(std::string(1, c), static_cast<WORD>(c));
  for (const char* name : {"Field Exit", "Enter/Send"}) {
    const KbKeyName* row = nullptr;
    for (const KbKeyName* listed : Kb_listed_key_names(board.emulation))
      if (std::string(listed->name) == name) row = listed;
    ASSERT_NE(row, nullptr) << name;
    add(std::string(row->name).substr(0, kKbLabelMax), row->code);
  }
  text.keyboards.push_back(board);
  std::vector<BYTE> bytes;
  KbCompileError error = KbCompileError::kNone;
  ASSERT_TRUE(CompileKeyboardText(WriteKeyboardText(text), &bytes, &error));
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Made.KBB", std::string(bytes.begin(), bytes.end()));
  std::vector<const char*> taps = Letter_taps("TESTUSR");
  taps.push_back("Field Exit");
  for (const char* t : Letter_taps("TESTPSW")) taps.push_back(t);
  taps.push_back("Enter/Send");
  Tap_the_sign_on(u"\\Program Files\\Sablirox\\Made.KBB", taps);
}

// Hot spots of the real host's main menu: a double tap on an option types
// its number into the command line and sends it, one on a function-key
// prompt sends that key; replay.py reports the reply that went.
void KeysEndToEndTest::Check_menu_tap(const char* text, BYTE aid, const std::string& data) {
  if (!Serve_flow("tn5250/login.yml", {"--full", "--patience", "5"})) GTEST_FAIL() << kWithoutPython;
  Sign_on_to_the_main_menu();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Double_tap(text, 2)) << qx::test::View_rows(*view_);
  ASSERT_TRUE(Idle_until_client_steps(kMenuChoiceStep + 1)) << Peer_output();
  Fields fields;
  const std::vector<uint8_t> record = Telnet_record(Client_steps("C< got")[kMenuChoiceStep], &fields);
  ASSERT_GT(record.size(), 12u) << Peer_output();
  EXPECT_EQ(record[12], aid) << Peer_output();  // behind the header, the cursor's row and column
  EXPECT_EQ(Hex(record, 13, record.size()), data) << Peer_output();
}

TEST_F(KeysEndToEndTest, ADoubleTapOnAnOptionOfTheRecordedMainMenuChoosesIt) {
  // The command line (row 20, column 7) holds "90".
  Check_menu_tap("90. Sign off", 0xF1, "111407F9F0");
}

TEST_F(KeysEndToEndTest, DoubleTapsOnFunctionKeysOfTheRecordedMainMenuSendTheirKeys) {
  Check_menu_tap("F3=Exit", 0x33, "");
}

TEST_F(KeysEndToEndTest, ADoubleTapOnF13OfTheRecordedMainMenuSendsIt) {
  Check_menu_tap("F13=Information Assistant", 0xB1, "");
}

// Bracketed items on a VT host: "[Enter]" sends CR and "[ Page Down ]" the
// terminal's Next Screen key.
TEST_F(KeysEndToEndTest, DoubleTapsOnBracketedItemsReachAVtProgram) {
  const std::string script =
      "stty raw -echo\n"
      "key() { line=''; while :; do b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
      "[ \"$b\" = 2e ] && break; line=\"$line$b\"; done; printf 'KEY%s=%s.\\r\\n' \"$1\" \"$line\"; }\n"
      "printf '  [Enter]   [ Page Down ]\\r\\nREADY0:\\r\\n'\nkey 0\n"
      "printf 'READY1:\\r\\n'\nkey 1\n"
      "sleep 10\n";
  if (!Serve_telnetd(script)) GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220");
  struct Case {
    const char* item;
    const char* bytes;
  } cases[] = {{"[Enter]", "0d"}, {"[ Page Down ]", "1b5b367e"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].item);
    ASSERT_TRUE(Idle_until_view_shows("READY" + std::to_string(i) + ":")) << qx::test::View_rows(*view_) << Peer_output();
    ASSERT_TRUE(Double_tap(cases[i].item, 3)) << qx::test::View_rows(*view_);
    EXPECT_EQ(Key_bytes(static_cast<int>(i)), cases[i].bytes);
  }
}

// Client steps of tn3270/login.yml: six of telnet negotiation, then the
// user and the password.
constexpr size_t kUser3270Step = 6;
constexpr size_t kPassword3270Step = 7;

TEST_F(KeysEndToEndTest, TypingTheRecorded3270LogonReachesTheReadyScreen) {
  if (!Serve_flow("tn3270/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
  Connect("IBM-3278-2");
  ASSERT_TRUE(Idle_until_view_shows("ENTER USERID")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_EQ(Get_session_record(0)->type, EMULATION_3270);

  // The recorded user's text stands at the start of the input field, not
  // where the host's Insert Cursor left the cursor (row 2, inside that
  // field): Back Tab goes back to it.
  Press(kKeyBackTab);
  Type("testusr");
  Press(kKey3270Enter);
  ASSERT_TRUE(Idle_until_view_shows("TSO/E LOGON")) << qx::test::View_rows(*view_) << Peer_output();
  Type("testpsw");
  Press(kKey3270Enter);
  ASSERT_TRUE(Idle_until_view_shows(" READY ")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until_client_steps(kPassword3270Step + 1)) << Peer_output();
  for (size_t step : {kUser3270Step, kPassword3270Step}) {
    SCOPED_TRACE(step);
    Expect_step_as_recorded(step, Aid_reply_3270_fields, {});
  }
  EXPECT_EQ(qx::test::Shown_rows(*view_),
            qx::replay::Recorded_page_rows(qx::test::Fixture_file("tn3270/login-success-screen.html")))
      << qx::test::View_rows(*view_);
}

TEST_F(KeysEndToEndTest, ACommandTypedIntoAShellBehindTelnetdComesBack) {
  // An interactive shell with a prompt of its own on telnetd's terminal.
  if (!Serve_telnetd("PS1='qx$ '; export PS1\nexec /bin/sh -i\n"))
    GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220");
  ASSERT_TRUE(Idle_until_view_shows("qx$ ")) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_EQ(Get_session_record(0)->type, EMULATION_VTHP);

  // The output differs from the command line, so it can only come from the
  // shell running what was typed.
  Type("echo QX-$((6*7))");
  Press(kKeyReturn);
  ASSERT_TRUE(Idle_until_view_shows("\n|QX-42")) << qx::test::View_rows(*view_) << Peer_output();
  // A new prompt after the output: the shell took the Return as the end of
  // the line. The shell writes it after the output, so it may come later.
  ASSERT_TRUE(Idle_until([&] {
    const std::string rows = qx::test::View_rows(*view_);
    return rows.find("qx$ ", rows.find("|QX-42")) != std::string::npos;
  })) << qx::test::View_rows(*view_) << Peer_output();
  const std::string rows = qx::test::View_rows(*view_);
  const size_t echo = rows.find("|qx$ echo QX-$((6*7))");
  ASSERT_NE(echo, std::string::npos) << rows;
  EXPECT_LT(echo, rows.find("|QX-42")) << rows;
}

// Characters beyond ASCII typed into a session whose host code page is
// UTF-8, as a keyboard types them (one character message each, an emoji
// as its two halves), reach the program on the host as UTF-8, and the
// terminal's echo of them comes back onto the view as typed.
TEST_F(KeysEndToEndTest, CharactersTypedForAUtf8HostLeaveAsUtf8AndTheirEchoShowsThem) {
  const std::string script =
      "stty raw -echo\n"
      "printf 'UTF8-READY:'\n"
      "line=''; while :; do b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
      "[ \"$b\" = 2e ] && break; line=\"$line$b\"; done\n"
      "printf '\\r\\nGOT=%s.\\r\\n' \"$line\"\n"
      "stty -raw -istrip iutf8 echo\n"
      "printf 'ECHO:'\n"
      "read x\n"
      "sleep 10\n";
  if (!Serve_telnetd(script)) GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220", 65001);
  ASSERT_TRUE(Idle_until_view_shows("UTF8-READY:")) << qx::test::View_rows(*view_) << Peer_output();
  auto Type_characters = [&](const std::u16string& text) {
    for (char16_t unit : text) {
      EXPECT_EQ(AddUnicodeKey(unit), 1);
      Idle_until_keys_taken();
    }
  };
  Type_characters(u"\u00e9\u00fc\u4e2d\U0001F600.");
  ASSERT_TRUE(Idle_until_view_shows("GOT=")) << qx::test::View_rows(*view_);
  EXPECT_NE(qx::test::View_rows(*view_).find("GOT=c3a9c3bce4b8adf09f9880."), std::string::npos)
      << qx::test::View_rows(*view_);
  ASSERT_TRUE(Idle_until_view_shows("ECHO:")) << qx::test::View_rows(*view_);
  Type_characters(u"caf\u00e9 \u00fc");
  EXPECT_TRUE(Idle_until_view_shows("ECHO:caf\u00e9 \u00fc")) << qx::test::View_rows(*view_);
}

// A paste: 10,000 keys queued at once are all taken in one idle pass, leave
// in one write, and reach the program behind telnetd whole and in order.
TEST_F(KeysEndToEndTest, APasteOfTenThousandKeysLeavesInOnePassAndArrivesWholeInOrder) {
  const std::string folder = qx::test::Make_temp_folder();
  const std::string pasted = folder + "/pasted";
  if (!Serve_telnetd("stty raw -echo\nprintf 'READY\\r\\n'\nhead -c 10000 > " + pasted +
                     "\nprintf 'DONE\\r\\n'\nsleep 10\n"))
    GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220");
  ASSERT_TRUE(Idle_until_view_shows("READY")) << qx::test::View_rows(*view_) << Peer_output();
  std::string keys;
  for (int i = 0; i < 10000; ++i) keys += static_cast<char>('!' + (i * 7 + i / 94) % 94);
  for (char key : keys) ASSERT_EQ(AddKey(static_cast<WORD>(key)), 1);
  const int writes = Tcp_writes_made();
  emulator_->OnIdle();
  EXPECT_TRUE(Key_queue_empty()) << "one pass takes every queued key";
  EXPECT_EQ(Tcp_writes_made() - writes, 1) << "the keys of one pass leave in one write";
  ASSERT_TRUE(Idle_until_view_shows("DONE")) << qx::test::View_rows(*view_) << Peer_output();
  std::ifstream in(pasted, std::ios::binary);
  std::ostringstream received;
  received << in.rdbuf();
  EXPECT_EQ(received.str(), keys);
  std::filesystem::remove_all(folder);
}

// A host's screen used to wait for the pass after the one that read it
// (50 ms on device): the pass that reads it shows it. The host answers the
// key only once the test lets it, so that no pass run for the key reads the
// answer; the test then waits until the whole answer lies unread in the
// client's socket, and runs one pass.
TEST_F(KeysEndToEndTest, TheIdlePassThatReadsTheHostsTextShowsIt) {
  const std::string folder = qx::test::Make_temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string go = folder + "/answer";
  if (!Serve_telnetd("stty -echo\nprintf 'QX-READY\\r\\n'\nread line\nwhile [ ! -e '" + go +
                     "' ]; do sleep 0.01; done\nprintf 'QX-SHOWN\\r\\n'\nsleep 10\n"))
    GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220");
  ASSERT_TRUE(Idle_until_view_shows("QX-READY")) << qx::test::View_rows(*view_) << Peer_output();
  Press(0x000D);
  ASSERT_EQ(qx::test::View_rows(*view_).find("QX-SHOWN"), std::string::npos) << "the host answered before it was let";
  std::ofstream(go).close();
  const TcpSocketRecord* record = Get_socket_record(0);
  ASSERT_NE(record, nullptr);
  const auto until = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  // The answer's line ends (telnet's CR NUL, the terminal's CR LF) come
  // behind its text.
  std::string unread;
  auto whole = [&] {
    const size_t text = unread.find("QX-SHOWN");
    return text != std::string::npos && unread.find('\n', text) != std::string::npos;
  };
  while (!whole()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the host's answer did not all come: " << unread;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(SOCKET(record->socket), &readable);
    timeval wait{1, 0};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) continue;
    char peeked[512];
    const int got = recv(SOCKET(record->socket), peeked, sizeof peeked, MSG_PEEK);
    ASSERT_GT(got, 0) << "the host closed the connection";
    if (static_cast<size_t>(got) == unread.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    unread.assign(peeked, static_cast<size_t>(got));
  }
  emulator_->OnIdle();
  EXPECT_NE(qx::test::View_rows(*view_).find("QX-SHOWN"), std::string::npos) << qx::test::View_rows(*view_);
  std::filesystem::remove_all(folder);
}

// Ctrl+C makes telnetd send its Synch (IAC DM, the data mark urgent): the
// interrupted command ends, the shell prompts again, and nothing of the
// Synch reaches the screen.
TEST_F(KeysEndToEndTest, CtrlCInterruptsACommandWithoutLeavingAMarkOnTheScreen) {
  if (!Serve_telnetd("PS1='qx$ '; export PS1\nexec /bin/sh -i\n")) GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220");
  ASSERT_TRUE(Idle_until_view_shows("qx$ ")) << qx::test::View_rows(*view_) << Peer_output();
  // The echo of the command line only says the terminal got the keys: a
  // Ctrl+C that comes before the shell has handed the terminal to the
  // command interrupts the shell, and the command runs on. The command
  // says it runs once it holds the terminal (its output differs from the
  // line typed), and only then is it interrupted.
  Type("sh -c 'echo RUNNING-$((6*7)); exec sleep 30'");
  Press(kKeyReturn);
  ASSERT_TRUE(Idle_until_view_shows("\n|RUNNING-42")) << qx::test::View_rows(*view_) << Peer_output();
  Press(0x0003);
  // The shell prompts again once the interrupted command has ended.
  ASSERT_TRUE(Idle_until([&] {
    const std::string rows = qx::test::View_rows(*view_);
    return rows.find("|qx$ ", rows.find("|RUNNING-42")) != std::string::npos;
  })) << qx::test::View_rows(*view_) << Peer_output();
  Type("echo QX-$((6*7))");
  Press(kKeyReturn);
  ASSERT_TRUE(Idle_until_view_shows("\n|QX-42")) << qx::test::View_rows(*view_) << Peer_output();
  const std::string rows = qx::test::View_rows(*view_);
  for (unsigned char c : rows) ASSERT_LT(c, 0x80) << rows;
}

// Keys of a VT session as a program on the host reads them from its
// terminal: the host sets a mode, we press the key, the program prints the
// bytes it got (up to the full stop typed after the key).
void KeysEndToEndTest::Check_keys(const char* terminalType, const std::vector<KeyCase>& cases) {
  std::string script =
      "stty raw -echo\n"
      "key() { line=''; while :; do b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
      "[ \"$b\" = 2e ] && break; line=\"$line$b\"; done; printf 'KEY%s=%s.\\r\\n' \"$1\" \"$line\"; }\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    script += "printf '" + std::string(cases[i].hostSetsMode) + "READY" + std::to_string(i) + ":\\r\\n'\nkey " +
              std::to_string(i) + "\n";
  }
  script += "sleep 10\n";
  if (!Serve_telnetd(script)) GTEST_FAIL() << kWithoutTelnetd;
  Connect(terminalType);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string ready = "READY" + std::to_string(i) + ":";
    ASSERT_TRUE(Idle_until_view_shows(ready)) << qx::test::View_rows(*view_) << Peer_output();
    Press(cases[i].key);
    EXPECT_EQ(Key_bytes(static_cast<int>(i)), cases[i].bytes);
  }
}

TEST_F(KeysEndToEndTest, Vt220KeysReachAProgramOnTheHostAsItsTerminalSendsThem) {
  Check_keys("VT220", {
                          {"", kKeyUp, "1b5b41"},
                          {"\\033[?1h", kKeyUp, "1b4f41"},  // cursor keys in application mode
                          {"", kKeyLeft, "1b4f44"},
                          {"\\033[?1l", kKeyLeft, "1b5b44"},
                          {"\\033=", kKeyKeypadEnter, "1b4f4d"},  // keypad in application mode
                          {"\\033>", kKeyKeypadEnter, "0d"},
                          {"", kKeyF1, "1b4f50"},
                          {"", kKeyF6, "1b5b31377e"},
                          {"", kKeyShiftF1, "1b5b32337e"},
                          {"", kKeyHome, "1b5b317e"},
                          {"", kKeyDelete, "1b5b337e"},
                          {"", kKeyPageDown, "1b5b367e"},
                          {"", kKeyBackTab, "1b5b5a"},
                          {"\\033 G", kKeyPageDown, "9b367e"},  // 8-bit controls
                          {"\\033[?1h", kKeyUp, "8f41"},
                          {"\\033 F\\033[?1l", kKeyUp, "1b5b41"},  // 7-bit again
                          {"", 'q', "71"},
                      });
}

TEST_F(KeysEndToEndTest, Vt100KeysReachAProgramOnTheHostAsItsTerminalSendsThem) {
  Check_keys("VT100", {
                          {"", kKeyUp, "1b5b41"},
                          {"\\033[?1h", kKeyUp, "1b4f41"},
                          {"\\033[?1l", kKeyF1, "1b4f50"},
                          {"", kKeyF1 + 0x0300, "1b4f53"},  // F4
                          {"", kKeyShiftF1, "1b"},
                          {"", kKeyShiftF1 + 0x0100, "08"},
                          {"", kKeyShiftF1 + 0x0200, "0a"},
                          {"", kKeyF6, ""},  // no F6 on a VT100
                          {"", kKeyHome, ""},
                          {"", kKeyBackTab, "1b5b5a"},
                          {"", '\t', "09"},
                      });
}

// With send-receive mode reset (CSI 12 l) the terminal shows what is typed
// itself and still sends it; the program does not echo.
TEST_F(KeysEndToEndTest, TypedKeysAreShownLocallyWhenTheHostAsksForLocalEcho) {
  const std::string script =
      "stty raw -echo\n"
      "printf '\\033[12lECHO-READY:'\n"
      "got=$(dd bs=1 count=3 2>/dev/null | od -An -tx1 | tr -d ' \\n')\n"
      "printf '\\033[12h\\r\\nGOT=%s.\\r\\n' \"$got\"\n"
      "sleep 10\n";
  if (!Serve_telnetd(script)) GTEST_FAIL() << kWithoutTelnetd;
  Connect("VT220");
  ASSERT_TRUE(Idle_until_view_shows("ECHO-READY:")) << qx::test::View_rows(*view_) << Peer_output();
  Type("hi!");
  ASSERT_TRUE(Idle_until_view_shows("GOT=")) << qx::test::View_rows(*view_);
  const std::string rows = qx::test::View_rows(*view_);
  EXPECT_NE(rows.find("ECHO-READY:hi!"), std::string::npos) << rows;
  EXPECT_NE(rows.find("GOT=686921."), std::string::npos) << rows;
}

// A form in block mode on a VT220: what the user types stays on the
// screen, and Return sends the input fields to the program in one block,
// each followed by the field separator (CR).
// The form of the tests below; the block the program got, as hexadecimal,
// once `type` has filled it and Return was pressed ("(no block)" else).
std::string KeysEndToEndTest::Send_vt_block_form(WORD hostCodePage, const std::function<void()>& type) {
  const std::string script =
      "stty raw -echo\n"
      // Transfer enabled, SATM reset, MATM set, block mode; two fields of
      // ten cells (ESC F ... ESC G) behind protected labels.
      "printf '\\033[2J\\033[?14h\\033[17l\\033[15h\\033[=1l"
      "\\033[3;5HName:\\033[3;11H\\033F          \\033G"
      "\\033[5;5HCity:\\033[5;11H\\033F          \\033G"
      "\\033[10;1HFORM-READY\\033[3;11H'\n"
      "n=0; block=''\n"
      "while [ $n -lt 2 ]; do b=$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \\n'); "
      "block=\"$block$b\"; [ \"$b\" = 0d ] && n=$((n+1)); done\n"
      "printf '\\033[=1h\\033[20;1HBLOCK=%s.\\r\\n' \"$block\"\n"
      "sleep 10\n";
  if (!Serve_telnetd(script)) {
    ADD_FAILURE() << kWithoutTelnetd;
    return "(no block)";
  }
  Connect("VT220", hostCodePage);
  if (!Idle_until_view_shows("FORM-READY")) {
    ADD_FAILURE() << qx::test::View_rows(*view_) << Peer_output();
    return "(no block)";
  }
  type();
  Press(kKeyReturn);
  if (!Idle_until_view_shows("BLOCK=")) {
    ADD_FAILURE() << qx::test::View_rows(*view_);
    return "(no block)";
  }
  const std::string rows = qx::test::View_rows(*view_);
  const size_t at = rows.find("BLOCK=") + 6;
  return rows.substr(at, rows.find('.', at) - at);
}

// A form in block mode on a VT220: what the user types stays on the
// screen, and Return sends the input fields to the program in one block,
// each followed by the field separator (CR).
TEST_F(KeysEndToEndTest, AVtBlockModeFormReachesTheProgramInOneBlock) {
  const std::string block = Send_vt_block_form(0, [&] {
    // Ten characters fill the first field; the next one goes on in the
    // second.
    Type("Ann       Oslo");
    EXPECT_EQ(Row(2).substr(4, 16), "Name: Ann       ");
    EXPECT_EQ(Row(4).substr(4, 10), "City: Oslo");
  });
  // "Ann" and seven blanks, CR, "Oslo" and six blanks, CR: nothing was
  // sent before Return.
  EXPECT_EQ(block, "416e6e20202020202020" "0d" "4f736c6f202020202020" "0d");
}

// The same form for a UTF-8 host: the characters typed beyond ASCII stand
// in the fields as typed and leave in the block as UTF-8.
TEST_F(KeysEndToEndTest, AVtBlockModeFormOfAUtf8HostLeavesAsUtf8) {
  const std::string block = Send_vt_block_form(65001, [&] {
    for (char16_t unit : std::u16string(u"\u00c5se       T\u00f8nsberg")) {
      EXPECT_EQ(AddUnicodeKey(unit), 1);
      Idle_until_keys_taken();
    }
    EXPECT_EQ(Row(2).substr(4, 17), "Name: \u00c5se       ");
  });
  EXPECT_EQ(block, "c3857365" "20202020202020" "0d" "54c3b86e73626572672020" "0d");
}

}  // namespace
