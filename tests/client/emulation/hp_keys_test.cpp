// The HP keyboard: user keys and their definition by the host, the
// editing keys on the local screen or to the host, Return and Enter, caps
// and local modes.
#include <string>

#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/session.h"
#include "tests/client/emulation/hp_fixture.h"

namespace qx::test {
namespace {

constexpr WORD kF1 = 0x3B00;
constexpr WORD kF2 = 0x3C00;

std::string Label(const ScreenVthp* record, int k) {
  return std::string(record->hp_buffers->keys[k].label, record->hp_buffers->keys[k].label_length);
}

TEST_F(HpTest, TheDefaultUserKeysTransmitOnceTheHandshakeAllows) {
  ScreenVthp* record = StartHp();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Label(record, k), "   f" + std::to_string(k + 1));
  Key(kF1);
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(Vthp_keyboard_locked(record));
  Feed("\x11");
  EXPECT_EQ(TakeSent(), "\x1bp\r");
  Feed("\x11");
  Key(kF1 + 0x0700);
  EXPECT_EQ(TakeSent(), "\x1bw\r");
  // ESC & f 2E runs f2 as the key would.
  Feed("\x11\x1b&f2E");
  EXPECT_EQ(Sent(), "\x1bq\r");
}

TEST_F(HpTest, TheHostDefinesUserKeysByTypeLabelAndString) {
  ScreenVthp* record = StartHp();
  Feed("\x1b&f0a1k5d3LHELLOabc");
  EXPECT_EQ(Label(record, 0), "HELLO");
  Key(kF1);
  EXPECT_EQ(TakeSent(), "abc");
  // A local key acts on the screen and sends nothing.
  Feed("\x1b&f1a2k2LAB");
  Key(kF2);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Row(0), "AB");
  EXPECT_EQ(Label(record, 1), "   f2");
  // A string length of -1 empties it; 0 keeps it; out-of-range numbers
  // leave their parameter unset (key 1, type 0).
  Feed("\x1b&f2k-1L\x1b&f1k0L\x1b&f99a1kLZ");
  EXPECT_EQ(record->hp_buffers->keys[1].string_length, 0);
  EXPECT_EQ(std::string(record->hp_buffers->keys[0].string), "Z");
  EXPECT_EQ(record->hp_buffers->keys[0].type, 0);
  // The longest label and string.
  Feed("\x1b&f3k16d80L" + std::string(16, 'l') + std::string(80, 's'));
  EXPECT_EQ(Label(record, 2), std::string(16, 'l'));
  EXPECT_EQ(std::string(record->hp_buffers->keys[2].string), std::string(80, 's'));
  EXPECT_EQ(Row(0), "AB");
}

TEST_F(HpTest, SavedUserKeysComeBackWithTheTabsAndMargins) {
  ScreenVthp* record = StartHp();
  Feed("\x1b&f1k2LXY\x1b&a8C\x1b" "1\x1b&a20C\x1b" "5\x1b&f0B");
  Feed("\x1b&f1k2LQQ\x1b" "3\x1b" "9");
  EXPECT_EQ(std::string(record->hp_buffers->keys[0].string), "QQ");
  Feed("\x1b&f1B");
  EXPECT_EQ(std::string(record->hp_buffers->keys[0].string), "XY");
  EXPECT_EQ(record->tab_stops[8], 1);
  EXPECT_EQ(record->hp.right_margin, 20);
}

// Without strap A the editing keys act on the local screen; with it they
// go to the host (dropped in local mode).
TEST_F(HpTest, EditingKeys) {
  struct {
    WORD key;
    const char* sequence;
    const char* localRow0;  // row 0 after the key on "abcdef", cursor at column 2
    const char* cursor;
  } cases[] = {
      {0x4700, "\x1bM", "xyz", "0,0"},     // delete line
      {0x4800, "\x1b" "A", "abcdef", "23,2"},  // up
      {0x4B00, "\x1b" "D", "abcdef", "0,1"},   // left
      {0x4D00, "\x1b" "C", "abcdef", "0,3"},   // right
      {0x5000, "\x1b" "B", "abcdef", "1,2"},   // down
      {0x4F00, "\x1bP", "abdef", "0,2"},   // delete character
      {0x5200, "\x1bL", "", "0,0"},        // insert line
      {0x5600, "\x1bK", "ab", "0,2"},      // clear line
      {0x5700, "\x1bJ", "ab", "0,2"},      // clear display
      {0x5A00, "\x1bT", "", "0,2"},        // scroll down
      {0x5B00, "\x1bS", "xyz", "0,2"},     // scroll up
      {0x5100, "\x1bU", "abcdef", "0,2"},  // next page
      {0x4900, "\x1bV", "abcdef", "0,2"},  // previous page
      {0x0F00, "\x1bi", "abcdef", "0,0"},  // back tab
      {0x5300, "\x1bQ", "abcdef", "0,2"},  // insert character
      {0x5800, "\x1bN", "abcdef", "0,2"},  // insert character with wrap
      {0x5900, "\x1bO", "abcdef", "0,2"},  // delete character with wrap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence + 1);
    StartHp();
    Feed("abcdef\r\nxyz\x1b&a0y2C");
    Key(c.key);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Row(0), c.localRow0);
    EXPECT_EQ(Cursor(), c.cursor);
    StartHp();
    Feed("\x1b&s1A");
    Key(c.key);
    EXPECT_EQ(TakeSent(), c.sequence);
    Feed("\x1b&k0R");
    Key(c.key);
    EXPECT_EQ(Sent(), "");
  }
}

// Display functions (ESC Y) send the editing keys as strap A does; ESC Z
// gives them back to the local screen.
TEST_F(HpTest, DisplayFunctionsSendTheEditingKeys) {
  StartHp();
  Feed("\x1bY");
  Key(0x4800);
  EXPECT_EQ(TakeSent(), "\x1b" "A");
  EXPECT_EQ(Cursor(), "0,0");
  Feed("\x1bZ");
  Key(0x4800);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Cursor(), "23,0");
}

TEST_F(HpTest, TheInsertKeysEndInsertModeWhenItIsOn) {
  ScreenVthp* record = StartHp();
  Key(0x5300);
  EXPECT_EQ(record->hp.insert_mode, 2);
  Key(0x5300);
  EXPECT_EQ(record->hp.insert_mode, 0);
  Key(0x5800);
  EXPECT_EQ(record->hp.insert_mode, 1);
  Feed("\x1b&s1A");
  Key(0x5800);
  EXPECT_EQ(Sent(), "\x1bR");
}

TEST_F(HpTest, ReturnAndEnter) {
  struct {
    const char* name;
    const char* setup;
    std::string sent;
  } cases[] = {
      {"Return sends CR", "", "\r"},
      {"with auto line feed CR LF", "\x1b&k1A", "\r\n"},
      {"in format mode TAB", "\x1b[\x1b&a0y3C\x1b]\x1bW", "\t"},
      {"in block mode it is only echoed", "\x1b&k1B", ""},
      {"redefined by ESC & f ... P it is Enter", "line\x1b&f1mPx!154x\r", "line\r"},
      {"ESC & f R gives it back", "line\x1b&f1mPx!154x\x1b&fR\r", "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartHp();
    Feed(c.setup);
    Key(kVtKeyReturn);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(HpTest, CapsAndLocalModesChangeCharacterKeys) {
  struct {
    const char* setup;
    WORD key;
    const char* sent;
    const char* row0;
  } cases[] = {
      {"", 'a', "a", ""},
      {"\x1b&k1C", 'a', "A", ""},
      {"\x1b&k1C", '{', "[", ""},
      {"\x1b&k1C", '`', "", ""},
      {"\x1b&k0R", 'a', "", "a"},
      {"\x1b&k1B", 'q', "", "q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setup) + static_cast<char>(c.key));
    StartHp();
    Feed(c.setup);
    Key(c.key);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Row(0), c.row0);
  }
}

TEST_F(HpTest, TheResetKeys) {
  ScreenVthp* record = StartHp();
  Feed("text\x1b&f1k2LXY\x1b" "c");
  ASSERT_TRUE(Vthp_keyboard_locked(record));
  Key('x');
  EXPECT_EQ(Sent(), "");
  Key(kVtKeySoftReset);
  EXPECT_FALSE(Vthp_keyboard_locked(record));
  EXPECT_EQ(Row(0), "text");
  Key(kVtKeyHardReset);
  EXPECT_EQ(Sent(), "\x11");
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(std::string(record->hp_buffers->keys[0].string), "\x1bp");
}

TEST_F(HpTest, KeysThatDoNothingOrBeep) {
  StartHp();
  Reset_beep_counts();
  Key(0x5400);
  Key(0x5500);
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(Sent(), "");
  // The modes key shows nothing once the host disabled it.
  Feed("\x1b&jS");
  Key(0x5D00);
  EXPECT_EQ(g_nScreenMode, 0);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// The configured auto-enter mode (the tab action of typed data): 1 sends
// Enter after a scan's block, 2 when typed data leaves the last field.
TEST_F(HpTest, ScansInFormatModeSendEnterAsConfigured) {
  ScreenVthp* record = StartHp();
  g_VthpConfig.tab_action = 1;
  Feed("\x1b[ab\x1b]\x1bW");
  g_bLastInputWasScan = 1;
  Reset_beep_counts();
  Feed("\x1b" "h");
  EXPECT_EQ(g_bLastInputWasScan, 0);
  EXPECT_EQ(Message_beep_count(), 1);
  EXPECT_EQ(TakeSent(), "ab\r");

  record = StartHp();
  g_VthpConfig.tab_action = 2;
  Feed("\x1b[\x1b&a0y2C\x1b]\x1b&a1y0C\x1b[\x1b&a1y2C\x1b]\x1bW\x1b&k1B\x1b&s1H");
  static const BYTE kFirst[] = {'x', 'y'};
  Vt_send_typed_data(record, kFirst, 2);
  EXPECT_EQ(Sent(), "") << "the cursor moved on to the second field";
  EXPECT_EQ(Cursor(), "1,0");
  static const BYTE kLast[] = {'z', 'w'};
  Vt_send_typed_data(record, kLast, 2);
  EXPECT_EQ(Row(1), "zw");
  EXPECT_NE(Sent(), "") << "leaving the last field sent Enter";
}

}  // namespace
}  // namespace qx::test
