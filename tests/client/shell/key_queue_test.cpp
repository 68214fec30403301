// The key queue and the key input functions on a real session: what is
// queued, in which order it leaves the queue, and what reaches the
// emulation (the bytes sent to the host or the key handed to the
// emulation's key function).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/emulation/screen5250.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/codepage.h"
#include "client/emulation/unicode_text.h"
#include "shared/text/text.h"
#include "client/runtime/message_line_state.h"
#include "client/config/host_profile_list.h"
#include "client/net/host_profile_apply.h"
#include "client/net/host_send.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/host_keys.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_input.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/next_key.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/session.h"
#include "client/runtime/session_links.h"
#include "client/shell/session_emulation.h"
#include "client/shell/command_key_check.h"
#include "client/display/hot_spots.h"
#include "client/display/scan_data_entry.h"
#include "client/script/script_actions.h"
#include "client/script/script_instance.h"
#include "platform/window/window.h"
#include <regex>
#include "tests/client/display/host_view_fixture.h"

namespace qx::test {
void Flush_vt_keys();
}  // namespace qx::test

namespace {

using qx::test::HostViewTest;

struct QueuedKey {
  int kind;
  WORD key;
  bool operator==(const QueuedKey&) const = default;
};

class KeyRoadTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    Reset_key_queue();
    Reset_key_input();
    Reset_key_dispatch();
    Reset_host_keys();
    Reset_beep_counts();
    Set_monitor_control_mode(0);
    g_bSessionsLinked = 0;
    previousSink_ = Set_host_data_sink(&KeyRoadTest::Keep, this);
    // Started without hosts, the runtime would keep what sessions send.
    g_bNonHostMode = 0;
  }
  void TearDown() override {
    Set_host_data_sink(previousSink_, nullptr);
    Set_monitor_control_mode(0);
    Reset_key_queue();
    Reset_key_input();
    HostViewTest::TearDown();
  }

  void StartVt220() { StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220); }
  void Start5250() { StartSession(EMULATION_5250, qx::test::kTerminalType5250); }

  // Everything the session sent to its host so far (VT keys waiting in the
  // send buffer included).
  std::string Sent() {
    qx::test::Flush_vt_keys();
    return sent_;
  }
  // Takes every queued entry (sequences byte by byte).
  std::vector<QueuedKey> TakeQueue() {
    std::vector<QueuedKey> keys;
    while (Key_queue_not_empty()) {
      const int kind = Get_queued_key_kind();
      keys.push_back({kind, Take_queued_key()});
    }
    return keys;
  }
  void RunInput() {
    for (int guard = 0; guard < 100 && Key_queue_not_empty(); ++guard) Process_keyboard_input();
  }
  void Type(const std::vector<WORD>& keys) {
    for (WORD key : keys) AddKey(key);
  }

  static void Keep(void* context, int session, int, const BYTE* data, int length) {
    KeyRoadTest* test = static_cast<KeyRoadTest*>(context);
    test->sent_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    test->sessions_.push_back(session);
  }

  std::string sent_;
  std::vector<int> sessions_;  // the session of each piece sent
  HostDataSink previousSink_ = nullptr;
};

// --- The queue ----------------------------------------------------------------

TEST_F(KeyRoadTest, SingleKeysAndSequencesLeaveInOrderAndSequencesByteByByte) {
  EXPECT_EQ(0, Peek_queued_key());
  EXPECT_EQ(0, Get_queued_key_kind());
  EXPECT_EQ(0, Queued_key_length());

  ASSERT_TRUE(Queue_key(0x41, kKeyKindKey, 0));
  ASSERT_TRUE(Queue_key_sequence(5, reinterpret_cast<const BYTE*>("12345"), kKeyKindScan, '7'));
  ASSERT_TRUE(Queue_key(0x3B00, kKeyKindKey, 0));

  EXPECT_EQ(1, Queued_key_length());
  EXPECT_EQ(0x41, Take_queued_key());
  EXPECT_EQ(5, Queued_key_length());
  EXPECT_EQ(kKeyKindScan, Get_queued_key_kind());
  EXPECT_EQ('7', Get_queued_key_flags());
  EXPECT_EQ('1', Take_queued_key());
  EXPECT_EQ('2', Take_queued_key());
  EXPECT_TRUE(Key_sequence_in_progress());
  EXPECT_EQ(3, Queued_key_length());
  EXPECT_EQ('3', Peek_queued_key());

  BYTE bytes[8] = {};
  EXPECT_EQ(2, Take_queued_key_bytes(bytes, 2));
  EXPECT_EQ(0, memcmp(bytes, "34", 2));
  EXPECT_EQ(1, Take_queued_key_bytes(bytes, sizeof bytes));
  EXPECT_EQ('5', bytes[0]);
  EXPECT_EQ(kKeyKindScan, Get_last_key_kind());
  EXPECT_EQ('7', Get_last_key_flags());
  EXPECT_FALSE(Key_sequence_in_progress());

  // A single key taken as bytes gives its low byte.
  EXPECT_EQ(1, Take_queued_key_bytes(bytes, sizeof bytes));
  EXPECT_EQ(0x00, bytes[0]);
  EXPECT_FALSE(Key_queue_not_empty());
  EXPECT_EQ(0, Take_queued_key_bytes(bytes, 0));
}

TEST_F(KeyRoadTest, EmptyAndOverlongSequencesAreNotQueued) {
  EXPECT_FALSE(Queue_key_sequence(0, reinterpret_cast<const BYTE*>("x"), kKeyKindScan, 0));
  std::vector<BYTE> huge(70000, 'x');
  EXPECT_FALSE(Queue_key_sequence(static_cast<int>(huge.size()), huge.data(), kKeyKindScan, 0));
  EXPECT_TRUE(Key_queue_empty());
  EXPECT_TRUE(Queue_key_sequence(65535, huge.data(), kKeyKindScan, 0));
  EXPECT_EQ(65535, Queued_key_length());
}

TEST_F(KeyRoadTest, DiscardingDropsThePartlyTakenHeadOrEverything) {
  Queue_key_sequence(3, reinterpret_cast<const BYTE*>("abc"), kKeyKindScan, 0);
  Queue_key('z', kKeyKindKey, 0);
  Queue_key('y', kKeyKindKey, 0);
  Take_queued_key();
  Discard_current_key();
  EXPECT_FALSE(Key_sequence_in_progress());
  EXPECT_EQ('z', Peek_queued_key());
  Discard_queued_keys();
  EXPECT_TRUE(Key_queue_empty());
}

TEST_F(KeyRoadTest, WaitingForAKeyEndsWhenNoKeyCanCome) {
  // No application object runs here: nothing could ever queue a key.
  EXPECT_EQ(0, Take_queued_key());
  BYTE byte = 0;
  EXPECT_EQ(0, Take_queued_key_bytes(&byte, 1));
}

TEST_F(KeyRoadTest, ScansReadAsKeysWhileScansBehaveAsKeystrokes) {
  StartVt220();
  g_pSettings->ScanAsKeys = 1;
  Queue_key_sequence(2, reinterpret_cast<const BYTE*>("ab"), kKeyKindScan, 0);
  EXPECT_EQ(kKeyKindKey, Get_queued_key_kind());
  Take_queued_key();
  EXPECT_EQ(kKeyKindKey, Get_last_key_kind());
  // As keys, the rest of the scan goes through the session's key path.
  RunInput();
  EXPECT_EQ("b", Sent());
  EXPECT_FALSE(g_bLastInputWasScan);
}

// --- Process_keyboard_input ----------------------------------------------------

TEST_F(KeyRoadTest, KeysTypedTextAndScansReachTheSessionInQueueOrder) {
  StartVt220();
  Queue_key('a', kKeyKindKey, 0);
  Queue_bytes_as_keys(reinterpret_cast<const BYTE*>("bc"), 2);
  Queue_key_sequence(3, reinterpret_cast<const BYTE*>("123"), kKeyKindScan, '7');
  Queue_key('d', kKeyKindKey, 0);
  RunInput();
  // Typed text is one text ended by CR; the scan goes through the VT scan
  // entry, which adds its configured suffix (CR).
  EXPECT_EQ("abc\r123\rd", Sent());
  EXPECT_TRUE(Key_queue_empty());
}

TEST_F(KeyRoadTest, AnEntryOfAnyOtherKindIsTakenAsAScan) {
  StartVt220();
  for (int kind : {0, 5, 9}) {
    sent_.clear();
    Queue_key('q', kind, 0);
    Queue_key('a', kKeyKindKey, 0);
    RunInput();
    EXPECT_TRUE(Key_queue_empty()) << kind;
    EXPECT_EQ("q\ra", Sent()) << kind;
  }
}

TEST_F(KeyRoadTest, ABrowserKeyOutsideAWebSessionDoesNotHoldUpTheQueue) {
  StartVt220();
  PutWebUnicodeKey(0x00E9);
  Queue_key('a', kKeyKindKey, 0);
  Process_keyboard_input();
  EXPECT_EQ('a', Peek_queued_key()) << "the browser key leaves the queue";
  Process_keyboard_input();
  EXPECT_EQ("a", Sent());
  EXPECT_TRUE(Key_queue_empty());
  EXPECT_NE(Log().find("Browser key 00E9 dropped: session 0 is not a WEB session"), std::string::npos);
}

TEST_F(KeyRoadTest, AScanLongerThanTheWorkBufferIsDroppedWithABeep) {
  StartVt220();
  std::vector<BYTE> scan(kKeyWorkBufferSize + 1, '9');
  Queue_key_sequence(static_cast<int>(scan.size()), scan.data(), kKeyKindScan, 0);
  Queue_key('a', kKeyKindKey, 0);
  RunInput();
  EXPECT_EQ(1, Error_beep_count());
  EXPECT_EQ("a", Sent());
}

TEST_F(KeyRoadTest, AScanWaitsWhileA5250ScreenIsNew) {
  Start5250();
  g_bNewScreen = 1;
  Queue_key_sequence(3, reinterpret_cast<const BYTE*>("123"), kKeyKindScan, 0);
  g_bHostDataInProgress = 1;  // keeps the pass from showing the screen
  Process_keyboard_input();
  g_bHostDataInProgress = 0;
  EXPECT_EQ(3, Queued_key_length());
}

// --- PutKey -----------------------------------------------------------------------

TEST_F(KeyRoadTest, TheSessionMonitorLockDropsUserKeysButNotScriptKeys) {
  StartVt220();
  struct Case {
    int locked;
    int kind;
    bool queued;
  };
  const Case cases[] = {
      {0, kKeySourceUser, true},    {1, kKeySourceUser, false},  {1, kKeySourceScript, true},
      {1, kKeySourceRawByte, false}, {0, kKeySourceScript, true},
  };
  for (const Case& c : cases) {
    Set_monitor_control_mode(c.locked);
    EXPECT_EQ(1, PutKey('k', c.kind));
    const std::vector<QueuedKey> queued = TakeQueue();
    if (c.queued) {
      // A script key is queued as a typed key.
      const int kind = c.kind == kKeySourceScript ? kKeySourceUser : c.kind;
      EXPECT_EQ((std::vector<QueuedKey>{{kind, 'k'}}), queued) << c.locked << " " << c.kind;
    } else {
      EXPECT_TRUE(queued.empty()) << c.locked << " " << c.kind;
    }
  }
}

TEST_F(KeyRoadTest, CrAndLfSwapOnlyForScriptKeysOf5250Sessions) {
  struct Case {
    bool is5250;
    BYTE swap;
    int kind;
    WORD key;
    WORD queued;
  };
  const Case cases[] = {
      {true, 1, kKeySourceScript, 13, 10}, {true, 1, kKeySourceScript, 10, 13},
      {true, 1, kKeySourceUser, 13, 13},   {true, 0, kKeySourceScript, 13, 13},
      {false, 1, kKeySourceScript, 13, 13}, {true, 1, kKeySourceScript, 'a', 'a'},
  };
  for (const Case& c : cases) {
    ActiveSession(c.is5250 ? EMULATION_5250 : EMULATION_VTHP);
    g_pSettings->SwapCrLfKeys = c.swap;
    PutKey(c.key, c.kind);
    EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, c.queued}}), TakeQueue())
        << c.is5250 << " swap " << int(c.swap) << " kind " << c.kind << " key " << c.key;
  }
}

// --- AddKey: Enter, the function-key prefix and keyboard-wedge scans --------------

TEST_F(KeyRoadTest, TheEnterKeyCodeIsLfIn5250AndCrElsewhere) {
  const std::pair<DWORD, WORD> cases[] = {
      {EMULATION_5250, 10}, {EMULATION_3270, 13}, {EMULATION_VTHP, 13}, {EMULATION_NONE, 13}};
  for (const auto& [type, key] : cases) {
    ActiveSession(type);
    EXPECT_EQ(1, AddKey(kKeyEmulationEnter));
    EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, key}}), TakeQueue()) << type;
  }
  EXPECT_EQ(1, AddKey(kKeyIgnored));
  EXPECT_TRUE(Key_queue_empty());
}

TEST_F(KeyRoadTest, DigitsAfterTheFunctionKeyPrefix) {
  struct Case {
    DWORD type;
    int presses;
    WORD character;
    WORD queued;  // 0: nothing
  };
  const Case cases[] = {
      {EMULATION_VTHP, 1, '1', 0x3B00}, {EMULATION_VTHP, 1, '9', 0x4300}, {EMULATION_VTHP, 1, '0', 0x4400},
      {EMULATION_VTHP, 2, '1', 0x5400}, {EMULATION_VTHP, 2, '0', 0x5D00}, {EMULATION_5250, 3, '1', 0x5E00},
      {EMULATION_5250, 3, '4', 0x6100}, {EMULATION_5250, 3, '5', 0},      {EMULATION_5250, 3, '0', 0},
      {EMULATION_VTHP, 3, '1', 0},      {EMULATION_5250, 4, '1', 0},      {EMULATION_VTHP, 1, 'a', 'a'},
  };
  for (const Case& c : cases) {
    ActiveSession(c.type);
    for (int i = 0; i < c.presses; ++i) EXPECT_EQ(1, AddKey(kKeyFunctionPrefix));
    EXPECT_TRUE(Key_queue_empty());
    EXPECT_EQ(c.queued ? 1 : 0, AddKey(c.character));
    const std::vector<QueuedKey> expected =
        c.queued ? std::vector<QueuedKey>{{kKeyKindKey, c.queued}} : std::vector<QueuedKey>{};
    EXPECT_EQ(expected, TakeQueue()) << c.type << " x" << c.presses << " " << char(c.character);
    // The count starts again after every translated character.
    AddKey('1');
    EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, '1'}}), TakeQueue());
  }
}

TEST_F(KeyRoadTest, AimIdentifiersGiveTheSymbologyCode) {
  struct Case {
    const char* scan;
    const char* data;
    BYTE symbology;
  };
  const Case cases[] = {
      {"]A012345", "12345", '7'}, {"12345", "12345", 0xF2},  {"]C1xyz", "xyz", '?'},
      {"]C0xyz", "xyz", '<'},     {"]E4123", "123", '4'},    {"]E0123", "123", 0xF1},
      {"]F0123", "123", '6'},     {"]G0123", "123", ';'},    {"]H0123", "123", ':'},
      {"]I0123", "123", '9'},     {"]M0123", "123", '3'},    {"]S0123", "123", '8'},
      {"]X0123", "123", 'B'},     {"]e0123", "123", 'L'},    {"]Z0123", "123", 0xF2},
      // Only data longer than three characters, a letter then a digit.
      {"]A0", "]A0", 0xF2},       {"]1A123", "]1A123", 0xF2}, {"]AX123", "]AX123", 0xF2},
      {"[A0123", "[A0123", 0xF2},
  };
  for (const Case& c : cases) {
    char data[32];
    strcpy(data, c.scan);
    int length = static_cast<int>(strlen(data));
    EXPECT_EQ(c.symbology, Take_aim_identifier(data, &length)) << c.scan;
    EXPECT_STREQ(c.data, data) << c.scan;
    EXPECT_EQ(static_cast<int>(strlen(c.data)), length) << c.scan;
  }
}

TEST_F(KeyRoadTest, AWedgeScanBetweenStartAndEndCharactersSendsNoKey) {
  StartVt220();
  g_pSettings->hid_scan_identifier_start = 0x02;
  g_pSettings->hid_scan_identifier_end = 0x03;
  Type({'a', 0x02, ']', 'A', '0', '1', '2', '3', '4', '5', 0x03, 'b'});
  // No key between them: the scan goes to the session as one.
  EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, 'a'},
                                    {kKeyKindScan, '1'},
                                    {kKeyKindScan, '2'},
                                    {kKeyKindScan, '3'},
                                    {kKeyKindScan, '4'},
                                    {kKeyKindScan, '5'},
                                    {kKeyKindKey, 'b'}}),
            TakeQueue());
  const std::string log = Log();
  EXPECT_NE(log.find("End of HID scan detected: ]A012345"), std::string::npos);
  EXPECT_NE(log.find("Scan data after AIM: 12345"), std::string::npos);
}

TEST_F(KeyRoadTest, WithoutAStartCharacterItsCodeIsAKey) {
  StartVt220();
  g_pSettings->hid_scan_identifier_end = 0x03;
  Type({0x02, 'x', 0x03});
  EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, 0x02}, {kKeyKindKey, 'x'}, {kKeyKindKey, 0x03}}), TakeQueue());
}

TEST_F(KeyRoadTest, AWedgeScanLongerThanItsBufferIsRefusedAtItsEnd) {
  StartVt220();
  g_pSettings->hid_scan_identifier_start = 0x02;
  g_pSettings->hid_scan_identifier_end = 0x03;
  struct Case {
    int length;
    bool accepted;
  };
  for (const Case c : {Case{kWedgeScanBufferCapacity, true}, Case{kWedgeScanBufferCapacity + 1, false},
                       Case{kWedgeScanBufferCapacity + 500, false}}) {
    const size_t mark = Log().size();
    AddKey(0x02);
    for (int i = 0; i < c.length; ++i) AddKey('x');
    AddKey(0x03);
    // An accepted scan is queued whole, a refused one not at all.
    EXPECT_EQ(Queued_key_length(), c.accepted ? c.length : 0) << c.length;
    Discard_queued_keys();
    const std::string log = Log().substr(mark);
    EXPECT_EQ(c.accepted, log.find("End of HID scan detected: xxx") != std::string::npos) << c.length;
    EXPECT_EQ(!c.accepted, log.find("HID scan longer than 1793 characters: refused") != std::string::npos)
        << c.length;
  }
  // Typing goes on normally after a refused scan.
  Type({'a', 0x02, 'o', 'k', 0x03});
  EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, 'a'}, {kKeyKindScan, 'o'}, {kKeyKindScan, 'k'}}), TakeQueue());
  EXPECT_NE(Log().find("End of HID scan detected: ok"), std::string::npos);
}

// --- AddUnicodeKey ---------------------------------------------------------------

// A typed character leaves in the session's host code page: UTF-8 for
// UTF-8, the page's own byte for a single-byte page, the EBCDIC byte of
// the session's page for a 3270 or 5250 field. A character the page
// cannot hold is refused where the person sees it (a beep and the message
// line) and nothing leaves: a "?" in its place would change the text.
TEST_F(KeyRoadTest, ATypedCharacterLeavesInTheSessionsHostCodePageOrIsRefused) {
  struct Case {
    const char* what;
    DWORD type;
    int terminalType;
    DWORD displayPage;    // the profile's "Code page:" (0: default)
    DWORD hostPage;       // its "Host code page:" (0: default)
    std::u16string typed;  // one character; two units past the first plane
    std::string bytes;    // what the host gets, hexadecimal; empty: refused
  };
  constexpr int kHp = 18;
  constexpr DWORD kUtf8 = 65001;
  const Case cases[] = {
      {"VT UTF-8 e-acute", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, kUtf8, u"\u00e9", "c3a9"},
      {"VT UTF-8 u-umlaut", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, kUtf8, u"\u00fc", "c3bc"},
      {"VT UTF-8 ideograph", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, kUtf8, u"\u4e2d", "e4b8ad"},
      {"VT UTF-8 euro", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, kUtf8, u"\u20ac", "e282ac"},
      {"VT UTF-8 emoji", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, kUtf8, u"\U0001F600", "f09f9880"},
      {"VT 1252 e-acute", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 0, u"\u00e9", "e9"},
      {"VT 1252 euro", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 0, u"\u20ac", "80"},
      {"VT 1252 ideograph", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 0, u"\u4e2d", ""},
      {"VT 1252 emoji", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 0, u"\U0001F600", ""},
      {"VT Latin-1 e-acute", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 28591, u"\u00e9", "e9"},
      {"VT Latin-1 euro", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 28591, u"\u20ac", ""},
      {"VT Cyrillic zhe", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 1251, u"\u0416", "c6"},
      {"VT Cyrillic e-acute", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 0, 1251, u"\u00e9", ""},
      {"HP UTF-8 e-acute", EMULATION_VTHP, kHp, 0, kUtf8, u"\u00e9", "c3a9"},
      {"HP UTF-8 ideograph", EMULATION_VTHP, kHp, 0, kUtf8, u"\u4e2d", "e4b8ad"},
      {"HP 1252 e-acute", EMULATION_VTHP, kHp, 0, 0, u"\u00e9", "e9"},
      {"HP 1252 ideograph", EMULATION_VTHP, kHp, 0, 0, u"\u4e2d", ""},
      {"5250 37 e-acute", EMULATION_5250, qx::test::kTerminalType5250, 0, 0, u"\u00e9", "51"},
      {"5250 37 ideograph", EMULATION_5250, qx::test::kTerminalType5250, 0, 0, u"\u4e2d", ""},
      {"5250 37 euro", EMULATION_5250, qx::test::kTerminalType5250, 0, 0, u"\u20ac", ""},
      {"5250 1141 a-umlaut", EMULATION_5250, qx::test::kTerminalType5250, 0, 1141, u"\u00e4", "c0"},
      {"5250 1141 euro", EMULATION_5250, qx::test::kTerminalType5250, 0, 1141, u"\u20ac", "9f"},
      {"3270 37 e-acute", EMULATION_3270, qx::test::kTerminalType3270, 0, 0, u"\u00e9", "51"},
      {"3270 37 ideograph", EMULATION_3270, qx::test::kTerminalType3270, 0, 0, u"\u4e2d", ""},
      {"3270 1140 euro", EMULATION_3270, qx::test::kTerminalType3270, 0, 1140, u"\u20ac", "9f"},
      {"3270 297 e-acute", EMULATION_3270, qx::test::kTerminalType3270, 0, 20297, u"\u00e9", "c0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartSession(c.type, c.terminalType);
    Session_select_code_page_pair(0, c.displayPage, c.hostPage, c.terminalType);
    Update_5250_translation_tables(0);
    Update_3270_translation_tables(0);
    sent_.clear();
    Reset_beep_counts();
    Reset_message_line_state();
    for (char16_t unit : c.typed) EXPECT_EQ(1, AddUnicodeKey(unit));
    std::string bytes;
    if (c.type == EMULATION_VTHP) {
      RunInput();
      bytes = Sent();
    } else {
      // The IBM key path takes the screen's byte and makes the host's of it.
      const BYTE* a2e = c.type == EMULATION_5250 ? Get_5250_data_stream(0)->a2e : Get_3270_session(0)->a2e;
      for (const QueuedKey& key : TakeQueue()) bytes += static_cast<char>(a2e[static_cast<BYTE>(key.key)]);
    }
    std::string hex;
    for (unsigned char byte : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", byte);
      hex += two;
    }
    EXPECT_EQ(c.bytes, hex);
    const bool refused = c.bytes.empty();
    EXPECT_EQ(refused ? 1 : 0, Error_beep_count());
    std::string lines;
    for (int i = 0; i < g_MessageLines.count; ++i) lines += std::string(g_MessageLines.lines[i]) + "|";
    EXPECT_EQ(refused, lines.find("Not sent: host code |page lacks it|") != std::string::npos) << lines;
    Close_session_emulation(0);
  }
}

// The host code page chosen in the profile while the session is connected
// takes effect as the profile is saved: the next character typed leaves in
// it.
TEST_F(KeyRoadTest, AHostCodePageSavedWhileConnectedTakesEffectAtOnce) {
  Free_host_profiles();
  HostProfile* profile = Append_host_profile(&g_pHostProfiles, "VT220");
  ASSERT_NE(profile, nullptr);
  const int index = g_nHostProfileCount++;
  StartVt220();
  Get_telnet_session(0)->host_profile_index = index;
  AddUnicodeKey(u'\u00e9');
  RunInput();
  EXPECT_EQ("\xe9", Sent());
  sent_.clear();
  profile->nConversionType = 65001;
  Apply_profile_code_pages(index);
  AddUnicodeKey(u'\u00e9');
  RunInput();
  EXPECT_EQ("\xc3\xa9", Sent());
  // And the host's UTF-8 is read as such at once too.
  Host("\xc3\xbc");
  Display();
  EXPECT_NE(std::string::npos, Row(0).find("\xc3\xbc")) << Row(0);
  // The screen's code page too: Cyrillic, whose page the host then gets.
  sent_.clear();
  profile->nCodePage = 1251;
  profile->nConversionType = 0;
  Apply_profile_code_pages(index);
  AddUnicodeKey(u'\u0416');
  RunInput();
  EXPECT_EQ("\xc6", Sent());
  Host("\xc6");
  Display();
  EXPECT_NE(std::string::npos, Row(0).find("\xd0\x96")) << Row(0);
  Free_host_profiles();
}

// A key typed before the session's connection begins (while the client
// starts, say) is kept for the host of the profile already chosen, in its
// code page.
TEST_F(KeyRoadTest, ACharacterTypedBeforeTheConnectionBeginsIsInTheChosenHostsCodePage) {
  HostProfile profile;
  Init_host_profile(&profile);
  std::strcpy(profile.server_alias_name, "utf8");
  std::strcpy(profile.server_ip_address, "127.0.0.1");
  std::strcpy(profile.telnet_terminal_type, "VT220");
  profile.nConversionType = 65001;
  ASSERT_EQ(1, Apply_host_profile(0, 0, &profile, 0));
  AddUnicodeKey(u'\u00e9');
  EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, 0xC3}, {kKeyKindKey, 0xA9}}), TakeQueue());
  Session_select_code_page_pair(0, 0, 0, qx::test::kTerminalTypeVt220);
}

// Every road that brings text to a session takes it to the host in the
// host's code page, through the one conversion a typed key takes: a key
// typed, a script's Keypress_String, a hot spot's digits, a key macro, a
// scan, a paste (a scan too) and the session monitor's text. The text is
// "A", a character, "B"; what reaches the wire (a VT host's bytes, or the
// field of the 3270 or 5250 reply to Enter) holds the character in the
// host's page, or, where that page lacks it, a beep and the message say so
// and nothing stands in for it.
TEST_F(KeyRoadTest, EveryRoadThatSendsTextSendsItInTheHostsCodePage) {
  struct Page {
    const char* what;
    DWORD type;
    int terminalType;
    DWORD hostPage;
    std::u16string character;  // held by the screen's page (1252)
    std::string bytes;         // its bytes on the wire, hexadecimal; empty: refused
  };
  constexpr DWORD kUtf8 = 65001;
  const Page pages[] = {
      {"VT UTF-8 e-acute", EMULATION_VTHP, qx::test::kTerminalTypeVt220, kUtf8, u"\u00e9", "c3 a9"},
      {"VT UTF-8 euro", EMULATION_VTHP, qx::test::kTerminalTypeVt220, kUtf8, u"\u20ac", "e2 82 ac"},
      {"VT Latin-1 e-acute", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 28591, u"\u00e9", "e9"},
      {"VT Latin-1 euro", EMULATION_VTHP, qx::test::kTerminalTypeVt220, 28591, u"\u20ac", ""},
      {"3270 37 e-acute", EMULATION_3270, qx::test::kTerminalType3270, 0, u"\u00e9", "51"},
      {"3270 37 euro", EMULATION_3270, qx::test::kTerminalType3270, 0, u"\u20ac", ""},
      {"5250 1141 a-umlaut", EMULATION_5250, qx::test::kTerminalType5250, 1141, u"\u00e4", "c0"},
      {"5250 1141 euro", EMULATION_5250, qx::test::kTerminalType5250, 1141, u"\u20ac", "9f"},
      {"5250 37 euro", EMULATION_5250, qx::test::kTerminalType5250, 0, u"\u20ac", ""},
  };
  // Neither is a byte of the 3270 reply's small addresses.
  const std::u16string kBefore = u"Q", kAfter = u"Z";
  // The screen's bytes of a text (the page of scans, macros and the
  // console's text).
  auto display = [](const std::u16string& text) {
    BYTE bytes[64] = {};
    const int count = Session_unicode_to_display(0, bytes, sizeof bytes, text.data(), static_cast<int>(text.size()));
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count > 0 ? count : 0));
  };
  const struct Road {
    const char* what;
    std::function<void(const std::u16string&)> send;
  } roads[] = {
      {"typed", [](const std::u16string& text) { for (char16_t unit : text) AddUnicodeKey(unit); }},
      {"Keypress_String",
       [](const std::u16string& text) {
         QX_Macro_Instance instance{};
         QX_Macro_Action action{};
         action.code = 19;  // Keypress_String
         ScriptEvaluatedValue arguments[1] = {};
         char utf8[64] = {};
         Utf16_to_utf8(utf8, sizeof utf8, text.data(), static_cast<int>(text.size()));
         Set_evaluated_text(&arguments[0], utf8);
         ScriptEvaluatedValue result{};
         ScriptActionCall call{&instance, &action, arguments, 1, &result, 0, 0, 0, false, nullptr};
         Perform_device_action(call);
       }},
      {"hot spot",
       [](const std::u16string& text) {
         HotSpotState state;
         state.type = kHotSpotMenuOption;
         state.state = kHotSpotHighlighted;
         std::copy(text.begin(), text.end(), state.text);
         Run_hot_spot(&state);
       }},
      {"key macro",
       [&](const std::u16string& text) {
         static std::string bytes;
         bytes = display(text);
         static ScanHandlerValue macro;
         macro = {0x3C00, static_cast<BYTE>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()), nullptr};
         g_pSettings->ScanHandlerValueList = &macro;
         AddKey(0x3C00);
       }},
      {"scan",
       [&](const std::u16string& text) {
         const std::string bytes = display(text);
         Dispatch_scan_data(bytes.data(), static_cast<int>(bytes.size()), kWedgeScanSymbology);
       }},
      {"paste",
       [](const std::u16string& text) {
         qx::window::SetClipboardTextForTest(text);
         Process_command_key(0xB291);
       }},
      {"console",
       [&](const std::u16string& text) {
         // As the session monitor's text request queues it.
         const std::string bytes = display(text);
         for (size_t i = 0; i < bytes.size(); ++i)
           Queue_session_key(0, static_cast<BYTE>(bytes[i]), kKeyKindText, i == 0 ? kKeyFlagTextStart : 0);
       }},
  };
  auto hex = [](const std::string& bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
      char two[4];
      std::snprintf(two, sizeof two, "%02x ", byte);
      out += two;
    }
    return out;
  };
  for (const Page& page : pages) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(page.what) + ", " + road.what);
      StartSession(page.type, page.terminalType);
      Session_select_code_page_pair(0, 0, page.hostPage, page.terminalType);
      Update_5250_translation_tables(0);
      Update_3270_translation_tables(0);
      const bool vt = page.type == EMULATION_VTHP;
      if (page.type == EMULATION_3270) {
        // Erase/Write, keyboard restored: an unprotected field from
        // address 1 on, the cursor in it.
        Host(std::string("\xF5\xC3\x11\x40\x40\x1D\x40\x13", 8));
      } else if (page.type == EMULATION_5250) {
        // Clear Unit, then Write to Display (keyboard unlocked) with the
        // cursor in one input field of 40 at row 2, and Read MDT Fields.
        std::string body("\x04\x40\x04\x11\x00\x08\x13\x02\x03\x11\x02\x02\x1D\x40\x00\x24\x00\x28\x04\x52\x00\x00",
                         22);
        const size_t total = body.size() + 10;
        Host(std::string{static_cast<char>(total >> 8), static_cast<char>(total), '\x12', '\xA0', 0, 0, 4, 0, 0,
                         '\x03'} +
             body);
      }
      Display();
      sent_.clear();
      Reset_beep_counts();
      Reset_message_line_state();
      road.send(kBefore + page.character + kAfter);
      RunInput();
      const int beeps = Error_beep_count();
      std::string lines;
      for (int i = 0; i < g_MessageLines.count; ++i) lines += std::string(g_MessageLines.lines[i]) + "|";
      if (!vt && Sent().empty()) {
        // The text waits in the field for Enter.
        AddKey(kKeyEmulationEnter);
        RunInput();
      }
      const std::string wire = hex(Sent());
      g_pSettings->ScanHandlerValueList = nullptr;
      const std::string before = vt ? "51 " : "d8 ", after = vt ? "5a " : "e9 ";
      if (!page.bytes.empty()) {
        EXPECT_NE(wire.find(before + page.bytes + " " + after), std::string::npos) << wire;
        EXPECT_EQ(beeps, 0);
      } else {
        // No byte stands for the character between its neighbours.
        EXPECT_FALSE(std::regex_search(wire, std::regex(before + "(.. )+" + after))) << wire;
        EXPECT_EQ(beeps, 1);
        EXPECT_NE(lines.find("Not sent: host code |page lacks it|"), std::string::npos) << lines;
      }
      Close_session_emulation(0);
      Reset_key_queue();
    }
  }
  Session_select_code_page_pair(0, 0, 0, qx::test::kTerminalTypeVt220);
}

// --- Process_session_key into the emulations ---------------------------------------

TEST_F(KeyRoadTest, KeyboardCodesOfA5250SessionBecomeItsInternalKeyCodes) {
  Start5250();
  struct Case {
    WORD key;
    BYTE swapCrLf;
    WORD code;
  };
  const Case cases[] = {
      {0x3B00, 0, 4},   {0x4400, 0, 13},  {0x5400, 0, 14},  {0x6100, 0, 27},   {27, 0, 222},
      {13, 0, 234},     {10, 0, 1},       {13, 1, 1},       {10, 1, 234},      {'A', 0, 'A'},
      {0xE9, 0, 0xC0E9}, {0x4900, 0, 2},  {0x5100, 0, 3},   {9, 0, 214},       {0x0F00, 0, 215},
      {0x7600, 0, 232}, {0x8400, 0, 233}, {0xCE37, 0, 170},  {1, 0, 220},
  };
  for (const Case& c : cases) {
    g_pSettings->SwapCrLfKeys = c.swapCrLf;
    Reset_host_keys();
    Process_session_key(0, c.key);
    EXPECT_EQ(c.code, Last_host_key()) << std::hex << c.key;
  }
  Reset_beep_counts();
  Reset_host_keys();
  Process_session_key(0, 0x9900);
  EXPECT_EQ(0, Last_host_key());
  EXPECT_EQ(1, Error_beep_count());
}

TEST_F(KeyRoadTest, BackspaceOutsideTheInputFieldsOfA5250ScreenAlsoTabs) {
  Start5250();
  Screen5250* screen = Get_5250_screen(0);
  for (const auto& [fields, last] : {std::pair<WORD, WORD>{0, 209}, std::pair<WORD, WORD>{1, 214}}) {
    screen->input_field_count = fields;
    screen->in_input_field = 0;
    Reset_host_keys();
    Process_session_key(0, 8);
    EXPECT_EQ(last, Last_host_key()) << fields << " input fields";
  }
}

TEST_F(KeyRoadTest, Key7OfA3270SessionOnlyBeeps) {
  StartSession(EMULATION_3270, qx::test::kTerminalType3270);
  Process_session_key(0, 7);
  EXPECT_EQ(1, Error_beep_count());
  EXPECT_EQ("", Sent());
}

TEST_F(KeyRoadTest, KeysOfAVtSessionGoToTheHost) {
  StartVt220();
  Queue_key('h', kKeyKindKey, 0);
  Queue_key('i', kKeyKindKey, 0);
  Handle_session_input();
  Handle_session_input();
  EXPECT_EQ("hi", Sent());
}

TEST_F(KeyRoadTest, ADecimalKeySwapsWithTheComma) {
  StartVt220();
  g_pSettings->DecimalSwap = 1;
  Process_session_key(0, '.');
  Process_session_key(0, ',');
  EXPECT_EQ(",.", Sent());
}

TEST_F(KeyRoadTest, AKeyMacroExpandsIntoKeysAndCodes) {
  StartVt220();
  BYTE keys[] = {'A', 0x00, 0x00, 0x3B};
  ScanHandlerValue withCodes{0x3C00, sizeof keys, keys, nullptr};
  BYTE text[] = {'l', 's', '\r'};
  ScanHandlerValue asText{0x3D00, sizeof text, text, &withCodes};
  g_pSettings->ScanHandlerValueList = &asText;
  Process_session_key(0, 0x3C00);
  const std::string keysSent = Sent();
  sent_.clear();
  Process_session_key(0, 0x3D00);
  const std::string textSent = Sent();
  g_pSettings->ScanHandlerValueList = nullptr;  // the record does not own them
  EXPECT_EQ("A\x1bOP", keysSent) << "F1 follows 'A'";
  EXPECT_EQ("ls\r", textSent);
}

TEST_F(KeyRoadTest, AKeyOfALinkedSessionGoesToEverySessionOfTheRangeInOrder) {
  StartVt220();
  TelnetSession* telnet = Get_telnet_session(1);
  telnet->terminal_type_index = qx::test::kTerminalTypeVt220;
  telnet->connect_state = kTelnetConnected;
  ASSERT_TRUE(Start_session_emulation(1, EMULATION_VTHP));
  Get_session_record(1)->connect_state = kConnectStateConnected;
  g_bSessionsLinked = 1;
  g_nFirstLinkedSession = 0;
  g_nLastLinkedSession = 1;
  Process_session_key(1, 'x');
  Process_session_key(2, 'y');  // outside the range: its own session only
  g_bSessionsLinked = 0;
  EXPECT_EQ("xx", Sent());
  EXPECT_EQ((std::vector<int>{0, 1}), sessions_);
}

// A wait inside one session (a prompt, a message waiting for its key)
// takes that session's keys alone, in order; the keys typed for another
// stay queued for it.
TEST_F(KeyRoadTest, AWaitInsideASessionTakesOnlyTheKeysTypedForIt) {
  StartVt220();
  Queue_session_key(1, 'b', kKeyKindKey, 0);
  Queue_session_key(0, 'a', kKeyKindKey, 0);
  Queue_session_key_sequence(1, 2, reinterpret_cast<const BYTE*>("cd"), kKeyKindScan, 0);
  Queue_session_key(0, 'e', kKeyKindText, 0);
  g_nActiveSession = 0;
  ASSERT_TRUE(Key_queue_not_empty());
  EXPECT_EQ('a', Peek_queued_key());
  EXPECT_EQ('a', Get_next_key());
  EXPECT_EQ(kKeyKindText, Get_queued_key_kind());
  BYTE bytes[4] = {};
  EXPECT_EQ(1, Take_queued_key_bytes(bytes, sizeof bytes));
  EXPECT_EQ('e', bytes[0]);
  EXPECT_FALSE(Key_queue_not_empty()) << "session 0 has no key left";
  EXPECT_TRUE(Any_key_queued());
  Discard_queued_keys();  // drops session 0's keys: none
  g_nActiveSession = 1;
  EXPECT_EQ((std::vector<QueuedKey>{{kKeyKindKey, 'b'}, {kKeyKindScan, 'c'}, {kKeyKindScan, 'd'}}), TakeQueue());
  EXPECT_FALSE(Any_key_queued());
}

// Keys are held while the keyboard of the session they were typed for is
// locked, whichever session is active: a locked session in front holds
// no other session's keys, and a locked session behind gets none.
TEST_F(KeyRoadTest, KeysAreHeldForTheLockedSessionTheyWereTypedForNotForTheActiveOne) {
  Start5250();
  TelnetSession* telnet = Get_telnet_session(1);
  telnet->terminal_type_index = qx::test::kTerminalTypeVt220;
  telnet->connect_state = kTelnetConnected;
  ASSERT_TRUE(Start_session_emulation(1, EMULATION_VTHP));
  Get_session_record(1)->connect_state = kConnectStateConnected;
  g_pSettings->hold_keys_while_inhibited = 1;
  // Locked until the host answers.
  SessionRecord* record = Get_session_record(0);
  record->response_pending = 1;
  ASSERT_TRUE(Input_is_inhibited(0));

  g_nActiveSession = 1;
  Queue_session_key(0, kKeyEnter, kKeyKindKey, 0);
  Queue_session_key(1, 'w', kKeyKindKey, 0);
  ASSERT_EQ(1, Next_key_session()) << "the locked session's key waits, the key behind it does not";
  Handle_session_input(Next_key_session());
  EXPECT_EQ("w", Sent());
  EXPECT_EQ(0, Queued_key_session());
  EXPECT_EQ(kNoKeySession, Next_key_session());
  Discard_queued_keys();  // the active session's, now session 1's: none
  EXPECT_EQ(0, Queued_key_session());
  g_nActiveSession = 0;
  Discard_queued_keys();

  // The idle pass with the locked session in front.
  Queue_session_key(1, 'v', kKeyKindKey, 0);
  emulator_->OnIdle();
  EXPECT_FALSE(Any_key_queued()) << "the VT session's key is not held for the locked 5250 session";
  EXPECT_EQ("wv", Sent());
  EXPECT_EQ((std::vector<int>{1, 1}), sessions_);
}

TEST_F(KeyRoadTest, CrOfASessionThatIsNotConnectedAsksForAConnection) {
  StartVt220();
  TelnetSession* telnet = Get_telnet_session(0);
  telnet->connect_state = kTelnetNotConnected;
  // No host is chosen (no host profile dialog here): the pending automatic
  // Enter is dropped, which only the connection question does.
  telnet->auto_enter_pending = 1;
  Process_session_key(0, 'a');
  EXPECT_EQ(1, telnet->auto_enter_pending);
  Process_session_key(0, 13);
  EXPECT_EQ(0, telnet->auto_enter_pending);
  EXPECT_EQ(kTelnetNotConnected, telnet->connect_state);
  EXPECT_TRUE(g_bClientKeyTaken);
  EXPECT_EQ("", Sent());
}

TEST_F(KeyRoadTest, A5250SessionIsInhibitedByErrorsTheHostLockAndAPendingResponse) {
  Start5250();
  Screen5250* screen = Get_5250_screen(0);
  SessionRecord* record = Get_session_record(0);
  struct Case {
    BYTE errorState;
    WORD userError;
    DWORD keyboard;
    BYTE responsePending;
    int inhibited;
  };
  const Case cases[] = {
      {0, kNoUserError, kKeyboardUnlocked, 0, 0}, {1, kNoUserError, kKeyboardUnlocked, 0, 1},
      {0, 7, kKeyboardUnlocked, 0, 1},            {0, kNoUserError, kKeyboardLocked, 0, 1},
      {0, kNoUserError, kKeyboardUnlocked, 1, 1},
  };
  for (const Case& c : cases) {
    screen->error_state = c.errorState;
    screen->user_error = c.userError;
    screen->keyboard_state = c.keyboard;
    record->response_pending = c.responsePending;
    EXPECT_EQ(c.inhibited, Input_is_inhibited(0))
        << int(c.errorState) << " " << c.userError << " " << c.keyboard << " " << int(c.responsePending);
  }
  // Scans wait for a locked keyboard only with the scan-lock option.
  screen->keyboard_state = kKeyboardLocked;
  record->response_pending = 0;
  g_pSettings->ScanLockOption = 0;
  EXPECT_EQ(0, Scan_blocked_by_lock());
  g_pSettings->ScanLockOption = 1;
  EXPECT_EQ(1, Scan_blocked_by_lock());
  record->response_pending = 1;
  EXPECT_EQ(0, Scan_blocked_by_lock());
}

TEST_F(KeyRoadTest, AVtSessionIsNeverInhibitedByAPendingResponse) {
  StartVt220();
  Get_session_record(0)->response_pending = 1;
  EXPECT_EQ(0, Input_is_inhibited(0));
}

TEST_F(KeyRoadTest, ScrollingTheViewMarksItMovedAndClearsMessageLines) {
  StartVt220();
  g_MessageLines.shown = 1;
  Note_view_scrolled();
  EXPECT_TRUE(g_bPanMode);
  EXPECT_TRUE(g_bViewMovedByUser);
  EXPECT_FALSE(g_MessageLines.shown);
}

}  // namespace
