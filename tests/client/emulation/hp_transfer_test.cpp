// What an HP session sends on its own: the handshake of straps G and H,
// the request stack, the keyboard lock around transmissions, and the line
// and page transfers of Enter and ESC d.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/next_key.h"
#include "shared/log/logging.h"
#include "tests/client/emulation/hp_fixture.h"

namespace qx::test {
namespace {

constexpr WORD kEnter = 0x1200;

TEST_F(HpTest, ARequestWaitsForTheHostsDc1WithTheKeyboardLocked) {
  ScreenVthp* record = StartHp();
  Feed("\x1b^");
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(Vthp_keyboard_locked(record));
  Feed("x");
  EXPECT_EQ(Sent(), "");
  Feed("y\x11");
  EXPECT_EQ(Sent(), "\x1b\\?008000\r");
  EXPECT_FALSE(Vthp_keyboard_locked(record));
}

// Straps G and H choose the handshake of Enter: none, or DC1 from the host
// answered by DC2 and a second DC1 that releases the transfer.
TEST_F(HpTest, EnterWithStrapGWaitsForTheDc1Dc2Exchange) {
  StartHp();
  Feed("\x1b&s1Ghello\r\x11");
  Key(kEnter);
  EXPECT_EQ(TakeSent(), "\x12\r");
  Feed("\x11");
  EXPECT_EQ(TakeSent(), "hello\r");
  // Without strap G a character-mode Enter goes at once.
  Feed("\x1b&s0G");
  Key(kEnter);
  EXPECT_EQ(TakeSent(), "hello\r");
  // With strap D the DC2 goes alone; with auto line feed it ends in CR LF.
  StartHp();
  Feed("\x1b&s1g1D\x11");
  Key(kEnter);
  EXPECT_EQ(TakeSent(), "\x12");
  StartHp();
  Feed("\x1b&s1G\x1b&k1A\x11");
  Key(kEnter);
  EXPECT_EQ(TakeSent(), "\x12\r\n");
}

// Random host bytes may set the handshake strap: Enter then holds what was
// typed until the host's DC1 (a key stands for one, so every second Enter
// gets through). The log says so once a hold, not per Enter.
TEST_F(HpTest, AnEnterHeldByTheHostsHandshakeIsLoggedOnce) {
  Reset_logging_state();
  Set_log_options(LOG_INFO, kLogOff, "\\hp-held.log", 1 << 20, 1);
  StartHp();
  Feed("\x1b&s1Gtyped");
  for (int text = 0; text < 12; ++text) Key(kEnter);
  Shutdown_logging();
  const std::string log = ReadDeviceFile(u"\\hp-held.log");
  size_t told = 0;
  for (size_t at = log.find("Enter waits for the host's DC1"); at != std::string::npos;
       at = log.find("Enter waits for the host's DC1", at + 1))
    ++told;
  EXPECT_GE(told, 1u) << log;
  EXPECT_LE(told, 6u) << log;
  Reset_logging_state();
}

// Random bytes of a hostile host (recorded: tests/fixtures/hp) lock the
// keyboard with the host's own ESC c, then the host's valid screen: every
// typed key is refused with a beep and "Keyboard Locked", and the log says
// once a lock that the host locked it, not once a key, nor never; the
// host's ESC b lets the texts through. The terminal's own keyboard-lock
// command refuses keys the same way, where it dropped them unseen.
TEST_F(HpTest, KeysTheHostsOwnLockRefusesAreShownAndLoggedOnce) {
  std::ifstream in(QX_HP_FIXTURES "/random_locks_keyboard.bin", std::ios::binary);
  const std::string random((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(random.size(), 4000u);
  struct {
    const char* name;
    std::string lock, unlock;
    const char* told;
  } cases[] = {
      {"random bytes with ESC c", random + "\x1bH\x1bJthe host's screen", "\x1b" "b", "the host locked the keyboard (ESC c)"},
      {"the keyboard-lock command", "\x1b%0K", "\x1b%1K", "the host locked the keyboard (its keyboard-lock command)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset_logging_state();
    Set_log_options(LOG_INFO, kLogOff, "\\hp-locked.log", 1 << 20, 1);
    StartHp();
    Feed(c.lock);
    TakeSent();
    Reset_beep_counts();
    for (int text = 0; text < 6; ++text) {
      for (char typed : std::string("text")) Key(static_cast<BYTE>(typed));
      Key(kEnter);
    }
    EXPECT_EQ(TakeSent(), "") << "a key got through the lock";
    EXPECT_EQ(Error_beep_count(), 30) << "each refused key beeps";
    Feed(c.unlock);
    TakeSent();
    for (char typed : std::string("after")) Key(static_cast<BYTE>(typed));
    EXPECT_EQ(TakeSent(), "after");
    Shutdown_logging();
    const std::string log = ReadDeviceFile(u"\\hp-locked.log");
    size_t told = 0;
    for (size_t at = log.find(c.told); at != std::string::npos; at = log.find(c.told, at + 1)) ++told;
    EXPECT_EQ(told, 1u) << log;
    Reset_logging_state();
  }
}

TEST_F(HpTest, RepliesFollowStrapsGAndH) {
  struct {
    const char* straps;
    const char* hostBytes;  // after ESC ^
    const char* sent;
  } cases[] = {
      {"0g0H", "", ""},                     // waits for DC1
      {"0g0H", "\x11", "\x1b\\?008000\r"},  // DC1 releases it
      {"1g1H", "", "\x1b\\?0<8000\r"},      // goes at once
      {"0g1H", "", ""},                     // H alone still waits for DC1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.straps) + (*c.hostBytes ? " DC1" : ""));
    StartHp();
    Feed(std::string("\x1b&s") + c.straps + "\x1b^" + c.hostBytes);
    EXPECT_EQ(Sent(), c.sent);
  }
  // G alone: the host's DC1 is answered by DC2, the next DC1 releases it.
  StartHp();
  Feed("\x1b&s1g0H\x1b^\x11");
  EXPECT_EQ(TakeSent(), "\x12\r");
  Feed("\x11");
  EXPECT_EQ(Sent(), "\x1b\\?048000\r");
}

// A DC1 lost on the line must not hold the keyboard until a reset: the
// person's next key stands for it, and is typed itself once it opened the
// keyboard; a key that left it locked says so ("Keyboard Locked").
TEST_F(HpTest, AKeyStandsForADc1ThatNeverCame) {
  struct {
    const char* name;
    std::string setup;          // host bytes, ending in a request with no DC1
    std::vector<std::string> sentPerKey;  // what each key x releases, itself last once the keyboard opened
  } cases[] = {
      {"ESC d without strap G", "hello\x1b&a0C\x1b" "d", {"hello\rx"}},
      {"status without strap G", "\x1b^", {"\x1b\\?008000\rx"}},
      {"two requests, one per key", "\x1b" "a\x1b^", {"\x1b\\?008000\r", "\x1b&a000c000R\rx"}},
      // Strap G: the key asks with DC2 first, and the next one sends.
      {"ESC d with strap G", "\x1b&s1g0Hhi\x1b&a0C\x1b" "d", {"\x12\r", "hi\rx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenVthp* record = StartHp();
    Feed(c.setup);
    EXPECT_EQ(TakeSent(), "");
    for (const std::string& sent : c.sentPerKey) {
      EXPECT_TRUE(Vthp_keyboard_locked(record));
      Reset_beep_counts();
      Key('x');
      EXPECT_EQ(TakeSent(), sent);
      // Refused keys beep; the one typed does not.
      EXPECT_EQ(Error_beep_count(), sent.back() == 'x' ? 0 : 1);
    }
    EXPECT_EQ(record->hp.request_count, 0);
    EXPECT_FALSE(Vthp_keyboard_locked(record));
    for (int text = 0; text < 24; ++text) Key('a');
    EXPECT_EQ(TakeSent(), std::string(24, 'a'));
  }
}

// A user key at a host that never sends DC1 (a Linux shell) locks the
// keyboard; the next key sends the key's string in its place, and the keys
// typed behind it, queued meanwhile, all go after it in order.
TEST_F(HpTest, KeysTypedBehindTheKeyThatOpensTheKeyboardArrive) {
  for (WORD userKey = kHpKeyUserF1; userKey <= kHpKeyUserF1 + 0x0700; userKey += 0x0100) {
    SCOPED_TRACE(userKey);
    ScreenVthp* record = StartHp();
    Discard_queued_keys();
    Key(userKey);
    EXPECT_TRUE(Vthp_keyboard_locked(record));
    EXPECT_EQ(TakeSent(), "");
    const std::string behind = "cho cd\r";
    for (char key : behind) Queue_key(static_cast<WORD>(key), kKeyKindKey, 0);
    Key('e');
    // The key's string as the terminal starts (ESC p to ESC w, CR), then e.
    const char final = static_cast<char>('p' + ((userKey - kHpKeyUserF1) >> 8));
    EXPECT_EQ(TakeSent(), std::string("\x1b") + final + "\re");
    EXPECT_FALSE(Vthp_keyboard_locked(record));
    while (Key_queue_not_empty()) Key(Get_next_key());
    EXPECT_EQ(TakeSent(), behind);
  }
}

TEST_F(HpTest, AKeyDoesNotLiftTheHostsLock) {
  ScreenVthp* record = StartHp();
  Feed("\x1b" "c\x1b^");
  Reset_beep_counts();
  Key('x');
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(record->hp.request_count, 1);
  EXPECT_TRUE(Vthp_keyboard_locked(record));
}

TEST_F(HpTest, TheRequestStackServesTheNewestFirstAndDropsPastTwentyFive) {
  ScreenVthp* record = StartHp();
  Feed("\x1b" "a\x1b&a1y2C\x1b`");
  EXPECT_EQ(record->hp.request_count, 2);
  Feed("\x11");
  EXPECT_EQ(TakeSent(), "\x1b&a002c001Y\r");
  Feed("\x11");
  EXPECT_EQ(TakeSent(), "\x1b&a002c001R\r");
  EXPECT_FALSE(Vthp_keyboard_locked(record));
  for (int i = 0; i < 30; ++i) Feed("\x1b^");
  EXPECT_EQ(record->hp.request_count, 25);
  // A soft reset empties the stack and opens the keyboard.
  Feed("\x1bg");
  EXPECT_EQ(record->hp.request_count, 0);
  EXPECT_FALSE(Vthp_keyboard_locked(record));
  Feed("\x11");
  EXPECT_EQ(Sent(), "");
}

TEST_F(HpTest, TypeAheadIsLostWhenTheHostUnlocksTheKeyboard) {
  ScreenVthp* record = StartHp();
  Feed("\x1b" "c");
  EXPECT_TRUE(Vthp_keyboard_locked(record));
  Reset_beep_counts();
  Key('z');
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(Sent(), "");
  Queue_key('a', kKeyKindKey, 0);
  Queue_key('b', kKeyKindKey, 0);
  Feed("\x1b" "b");
  EXPECT_FALSE(Vthp_keyboard_locked(record));
  EXPECT_FALSE(Key_queue_not_empty());
  EXPECT_EQ(Message_beep_count(), 1);
  Key('z');
  EXPECT_EQ(Sent(), "z");
  Reset_key_queue();
}

TEST_F(HpTest, LineTransfers) {
  struct {
    const char* name;
    std::string screen;  // host bytes before the transfer
    WORD key;            // Enter, or 0 for ESC d with DC1
    std::string sent;
    int cursorRow;
    int cursorColumn;
  } cases[] = {
      {"Enter sends the cursor row from column 0", "abc\x1b&a1C", kEnter, "abc\r", 0, 0},
      {"ESC d sends from the cursor", "abcdef\x1b&a2C", 0, "cdef\r", 0, 0},
      {"field marks go as escapes", "ab\x1b[cd\x1b]e", kEnter, "ab\x1b[cd\x1b]e\r", 0, 0},
      {"an RS ends the line and is sent", "ab\x1e" "cd\x1b&a0y0C", kEnter, "ab\x1e\r", 0, 3},
      {"an empty row below row 0 sends RS", "x\n\n\n\r", kEnter, "\x1e\r", 3, 0},
      {"auto line feed moves down", "\x1b&k1Aabc\x1b&a1C", kEnter, "abc\r\n", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenVthp* record = StartHp();
    Feed(c.screen);
    if (c.key) {
      Key(c.key);
    } else {
      Feed("\x1b" "d\x11");
    }
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(record->cursor_row, c.cursorRow);
    EXPECT_EQ(record->cursor_column, c.cursorColumn);
    EXPECT_FALSE(Vthp_keyboard_locked(record));
  }
}

TEST_F(HpTest, BlockModePageTransferGoesRowByRowAndEndsInRs) {
  ScreenVthp* record = StartHp();
  Feed("ab\r\ncd\x1b&k1B\x1b&s1d1H");
  Key(kEnter);
  std::string expected = "ab\r\ncd\r\n";
  for (int row = 2; row < 24; ++row) expected += "\r\n";
  EXPECT_EQ(Sent(), expected + "\x1e");
  // In block mode the keyboard stays locked until the host opens it.
  EXPECT_TRUE(Vthp_keyboard_locked(record));
  EXPECT_EQ(record->hp.block_mode, 1);
  Feed("\x1b" "b");
  EXPECT_FALSE(Vthp_keyboard_locked(record));
  // An RS on the screen ends the page there.
  TakeSent();
  Feed("\x1b&a1y1C\x1e\x1bh");
  Key(kEnter);
  EXPECT_EQ(Sent(), "ab\r\nc\x1e");
  // Block-mode replies end in RS with strap D.
  TakeSent();
  Feed("\x1b&s1G\x1b*s^");
  EXPECT_EQ(Sent(), "70092\x1e");
}

TEST_F(HpTest, AFormatPageSendsTheUnprotectedFieldsSeparatedByUs) {
  StartHp();
  Feed("\x1b[AB\x1b]\x1b&a0y5C\x1b[CD\x1b]\x1b&a1y0C\x1b{xx\x1b]\x1bW\x1b&k1B\x1b&s1d1H");
  Key(kEnter);
  EXPECT_EQ(Sent(), "AB\x1f" "CD\x1e");
}

TEST_F(HpTest, AFormatLineSendsTheFieldAtTheCursor) {
  ScreenVthp* record = StartHp();
  Feed("label \x1b[\x1b&a0y12C\x1b]\x1b&a1y0C\x1b[\x1b&a1y3C\x1b]\x1bW" "AB\x1bh");
  Key(kEnter);
  EXPECT_EQ(TakeSent(), "AB    \r");
  EXPECT_EQ(record->cursor_row, 0);
  EXPECT_EQ(record->cursor_column, 12);
  // Outside a field the next one is sent.
  Key(kEnter);
  EXPECT_EQ(TakeSent(), "   \r");
  // Past the last field nothing but RS and CR goes.
  Feed("\x1b&a5y0C");
  Key(kEnter);
  EXPECT_EQ(Sent(), "\x1e\r");
}

}  // namespace
}  // namespace qx::test
