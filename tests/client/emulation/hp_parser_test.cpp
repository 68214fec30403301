// The HP 700/92 parser: host bytes -> screen, cursor and replies, every
// case also split in two at every byte; then the display model (runs,
// classes, fields), the held sequences and the bad input.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shared/log/logging.h"
#include "platform/time/time.h"
#include "tests/client/emulation/hp_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

struct HpCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<int, std::string>> rows;  // expected rows (trailing blanks cut)
  int cursorRow;
  int cursorColumn;
  std::string replies;
};

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

const std::vector<HpCase>& Cases() {
  static const std::vector<HpCase> cases = {
      // Writing and wrapping.
      {"text and CR LF", "ab\r\ncd", {{0, "ab"}, {1, "cd"}}, 1, 2, ""},
      {"the last column wraps to the next line", Repeat("a", 80) + "b",
       {{0, Repeat("a", 80)}, {1, "b"}}, 1, 1, ""},
      {"the last cell of the screen keeps the cursor", "\x1b&a23y79Cxy",
       {{23, Repeat(" ", 79) + "y"}}, 23, 79, ""},
      {"the right margin wraps to the left margin", "\x1b&a10C\x1b" "5\x1b&a8Cabcd",
       {{0, "        abc"}, {1, "d"}}, 1, 1, ""},
      {"strap C overwrites the margin column", "\x1b&s1C\x1b&a10C\x1b" "5\x1b&a8Cabcd",
       {{0, "        abd"}}, 0, 10, ""},
      {"auto line feed after CR", "\x1b&k1Aab\rcd", {{0, "ab"}, {1, "cd"}}, 1, 2, ""},
      {"LF at the last row scrolls to the left margin", "top\x1b&a23y5Cend\n",
       {{0, ""}, {22, "     end"}}, 23, 0, ""},
      {"BS stops at column 0", "ab\b\b\bx", {{0, "xb"}}, 0, 1, ""},
      // Addressing.
      {"absolute row and column", "\x1b&a5r10C", {}, 5, 10, ""},
      {"cursor address as terminfo writes it", "\x1b&a5y10C", {}, 5, 10, ""},
      {"a step above row 0 lands on the last row", "\x1b&a-1R", {}, 23, 0, ""},
      {"columns count modulo 256", "\x1b&a300C", {}, 0, 44, ""},
      {"relative steps", "\x1b&a+2r+3c\x1b&a+2r+3C", {}, 4, 6, ""},
      {"a huge number saturates", "\x1b&a99999999999999999999Y", {}, 23, 0, ""},
      {"cursor up from row 0 wraps", "\x1b" "A", {}, 23, 0, ""},
      {"cursor left from column 0 wraps up", "\x1b" "D", {}, 23, 79, ""},
      {"cursor right from the last column goes down", "\x1b&a79C\x1b" "C", {}, 1, 0, ""},
      {"cursor down from the last row wraps", "\x1b&a23y\x1b" "B", {}, 0, 0, ""},
      {"a parameter before a control or blank ends the sequence", "\x1b&a3r12c x",
       {{3, std::string(13, ' ') + "x"}}, 3, 14, ""},
      {"a digit before a control is the final", "\x1b&a5\rX", {{0, "X"}}, 0, 1, ""},
      {"ESC G goes to the left margin", "\x1b&a5C\x1b" "4\x1b&a20C\x1bG", {}, 0, 5, ""},
      {"home down finds the first empty row", "a\r\nb\r\n\x1b&a0y5C\x1b" "F", {}, 2, 0, ""},
      // Tabs and margins.
      {"tab stops", "\x1b&a8C\x1b" "1\x1b&a20C\x1b" "1\r\tx\ty", {{0, "        x           y"}}, 0,
       21, ""},
      {"without a stop the tab goes to the next line", "ab\tc", {{0, "ab"}, {1, "c"}}, 1, 1, ""},
      {"back tab to the stop left of the cursor", "\x1b&a8C\x1b" "1\x1b&a12C\x1biX",
       {{0, "        X"}}, 0, 9, ""},
      {"CR goes to the left margin", "\x1b&a5C\x1b" "4\x1b&a20C\r", {}, 0, 5, ""},
      // Editing the display memory.
      {"ESC P deletes the cursor character", "abcdef\x1b&a2C\x1bP", {{0, "abdef"}}, 0, 2, ""},
      {"ESC P stops at the right margin", "abcdef\x1b&a4C\x1b" "5\x1b&a1C\x1bP",
       {{0, "acde f"}}, 0, 1, ""},
      {"insert mode shifts the row right", "abcdef\x1b&a2C\x1bQXY\x1bR", {{0, "abXYcdef"}}, 0, 4,
       ""},
      {"insert mode loses the last character", Repeat("0123456789", 8) + "\x1b&a0y0C\x1bQZ",
       {{0, "Z" + Repeat("0123456789", 7) + "012345678"}}, 0, 1, ""},
      {"insert line", "a\r\nb\r\nc\x1b&a1y2C\x1bL", {{0, "a"}, {1, ""}, {2, "b"}, {3, "c"}}, 1, 0,
       ""},
      {"delete line", "a\r\nb\r\nc\x1b&a1y1C\x1bM", {{0, "a"}, {1, "c"}, {2, ""}}, 1, 0, ""},
      {"scroll up keeps the cursor", "a\r\nb\x1b&a5y5C\x1bS", {{0, "b"}, {1, ""}}, 5, 5, ""},
      {"scroll down keeps the cursor", "a\x1bT", {{0, ""}, {1, "a"}}, 0, 1, ""},
      {"clear to end of line", "abcdef\x1b&a2C\x1bK", {{0, "ab"}}, 0, 2, ""},
      {"clear to end of display", "ab\r\ncd\r\nef\x1b&a1y1C\x1bJ", {{0, "ab"}, {1, "c"}, {2, ""}},
       1, 1, ""},
      // Character sets.
      {"SO selects line drawing, SI the base set", "\x0e,.r\x0f" "ab", {{0, "-|+ab"}}, 0, 5, ""},
      {"ESC ) @ designates the base set for SO", "\x1b)@\x0e,.\x0f", {{0, ",."}}, 0, 2, ""},
      {"line drawing shows bytes from 0x80 as blanks", "\x0e\xe9" "a\x0f", {{0, " a"}}, 0, 2, ""},
      {"bytes from 0x80 go through table 2", "\xe9", {{0, "i"}}, 0, 1, ""},
      {"DEL and C1 bytes are ignored", "a\x7f\x85" "b", {{0, "ab"}}, 0, 2, ""},
      // Replies.
      {"ENQ answers ACK", "\x05", {}, 0, 0, "\x06"},
      {"primary status after DC1", "\x11\x1b^", {}, 0, 0, "\x1b\\?008000\r"},
      {"primary status with straps", "\x1b&s1a1b1d1g1H\x1b&k1C\x1b^", {}, 0, 0,
       "\x1b\\?;<9000\r"},
      {"secondary status", "\x1bl\x11\x1b~", {}, 0, 0, "\x1b|0502000\r"},
      {"absolute cursor sense", "\x1b&a4y7C\x1b" "a\x11", {}, 4, 7, "\x1b&a007c004R\r"},
      {"relative cursor sense", "\x11\x1b`", {}, 0, 0, "\x1b&a000c000Y\r"},
      {"terminal identification", "\x11\x1b*s^", {}, 0, 0, "70092\r"},
      {"identification 1", "\x11\x1b*s1^", {}, 0, 0, "70092\r"},
      {"identification -1", "\x11\x1b*s-1^", {}, 0, 0, "C0!#\r"},
      {"identification -2", "\x11\x1b*s-2^", {}, 0, 0, "A \r"},
      {"identification -3", "\x11\x1b*s-3^", {}, 0, 0, "B  \r"},
      {"identification -4", "\x11\x1b*s-4^", {}, 0, 0, "B\" \r"},
      {"identification -5 answers nothing", "\x11\x1b*s-5^", {}, 0, 0, ""},
      {"ESC * y", "\x11\x1b*y^", {}, 0, 0, "\x04" "cDHN\r"},
      {"auto line feed ends replies in CR LF", "\x1b&k1A\x11\x1b*s^", {}, 0, 0, "70092\r\n"},
      // Bad input.
      {"unknown groups and finals are skipped", "\x1b&q1Z\x1b&x\x1bOab", {{0, "ab"}}, 0, 2, ""},
      {"vendor command then text", "\x1b%1Sok", {{0, "ok"}}, 0, 2, ""},
  };
  return cases;
}

class HpSequenceTest : public HpTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(HpSequenceTest, ScreenCursorAndReplies) {
  const HpCase& c = Cases()[GetParam()];
  for (size_t split = 0; split <= c.bytes.size(); ++split) {
    SCOPED_TRACE(std::string(c.name) + (split ? " split at " + std::to_string(split) : ""));
    ScreenVthp* record = StartHp();
    if (split == 0) {
      Feed(c.bytes);
    } else {
      Feed(c.bytes.substr(0, split));
      Feed(c.bytes.substr(split));
    }
    for (const auto& [row, text] : c.rows) EXPECT_EQ(Row(row), text) << "row " << row;
    EXPECT_EQ(record->cursor_row, c.cursorRow);
    EXPECT_EQ(record->cursor_column, c.cursorColumn);
    EXPECT_EQ(Sent(), c.replies);
    if (HasFailure()) return;
  }
}

std::string Case_name(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = Cases()[info.param].name;
  for (char& ch : name) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HpSequenceTest, ::testing::Range<size_t>(0, Cases().size()),
                         Case_name);

TEST_F(HpTest, TheHardResetAnnouncesItselfWithDc1) {
  Start(VT_CLASS_VT220);
  g_VthpConfig.settings.terminal_class = VT_CLASS_HP;
  Shutdown_vthp_session(0);
  ASSERT_EQ(Setup_vthp_session(0, EMULATION_VTHP), 1);
  EXPECT_EQ(Sent(), "\x11");
  TakeSent();
  Feed("xyz\x1b" "E");
  EXPECT_EQ(Sent(), "\x11");
  EXPECT_EQ(Row(0), "");
}

TEST_F(HpTest, PaddingFillsOnlyUpToTheWrittenCell) {
  StartHp();
  Feed("\x1b&a20CA");
  EXPECT_EQ(CellByte(0, 0), ' ');
  EXPECT_EQ(CellByte(0, 19), ' ');
  EXPECT_EQ(CellByte(0, 20), 'A');
  EXPECT_EQ(CellByte(0, 21), 0);
  // A row above that was never written stays empty too.
  EXPECT_EQ(CellByte(1, 0), 0);
}

// ESC & d starts a run at the cursor that reaches the next run start of the
// row; text already in it takes the new look.
TEST_F(HpTest, DisplayEnhancementsAreRunsOfTheRow) {
  struct {
    const char* sequence;
    int enhancementClass;  // -1: nothing happens
  } cases[] = {
      {"@", 0}, {"A", 0}, {"H", 0}, {"I", 0}, {"B", 1}, {"C", 1}, {"J", 1}, {"O", 1},
      {"D", 0},  // underlined forms show as class 0 unless the setting says inverse
      {"M", 0}, {"sB", 3}, {"sJ", 3}, {"s@", 2}, {"sD", 2}, {"S", 2}, {"sS", -1}, {"P", -1}, {"Q", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sequence);
    StartHp();
    Feed("ABCDEF\x1b&a2C\x1b&d" + std::string(c.sequence));
    if (c.enhancementClass < 0) {
      EXPECT_FALSE(RunStart(0, 2));
      continue;
    }
    EXPECT_TRUE(RunStart(0, 2));
    EXPECT_EQ(Class(0, 1), 0);
    EXPECT_EQ(Class(0, 2), c.enhancementClass);
    EXPECT_EQ(Class(0, 79), c.enhancementClass);
    EXPECT_EQ(Attribute(0, 5), Hp_class_attribute(Record(), c.enhancementClass));
    EXPECT_EQ(Attribute(0, 1), Hp_class_attribute(Record(), 0));
  }
  StartHp();
  g_VthpConfig.settings.hp_settings[kHpSettingUnderlineAsInverse] = 1;
  Record()->settings.hp_settings[kHpSettingUnderlineAsInverse] = 1;
  Feed("ABCDEF\x1b&a2C\x1b&dD\x1b&a4C\x1b&dsD");
  EXPECT_EQ(Class(0, 2), 1);
  EXPECT_EQ(Class(0, 4), 3);
  EXPECT_EQ(Attribute(0, 4), 0x0077);
}

TEST_F(HpTest, ANewRunEndsTheOneBeforeItAndNewTextTakesItsClass) {
  StartHp();
  Feed("ab\x1b&dBcd\x1b&d@ef");
  EXPECT_EQ(Row(0), "abcdef");
  for (int column : {0, 1, 4, 5}) EXPECT_EQ(Class(0, column), 0) << column;
  for (int column : {2, 3}) {
    EXPECT_EQ(Class(0, column), 1) << column;
    EXPECT_EQ(Attribute(0, column) & kAttrReverse, kAttrReverse) << column;
  }
  // Inverse again over "cd": only up to the next run start.
  Feed("\x1b&a2C\x1b&d@\x1b&a3C\x1b&dJ");
  EXPECT_EQ(Class(0, 2), 0);
  EXPECT_EQ(Class(0, 3), 1);
  EXPECT_EQ(Class(0, 4), 0);
}

TEST_F(HpTest, ClearingThroughARunStartTakesTheLookOfTheCellBeforeIt) {
  StartHp();
  Feed("ab\x0e" "cd\x0f\x1b&dBef\x1b&a1C\x1bK");
  EXPECT_EQ(Row(0), "a");
  EXPECT_EQ(CellByte(0, 1), 0);
  for (int column = 2; column < 80; ++column) {
    EXPECT_FALSE(RunStart(0, column)) << column;
    EXPECT_EQ(Class(0, column), 0) << column;
    EXPECT_EQ(Set(0, column), 0) << column;
  }
  // From column 0 the row's HP_info goes as a whole.
  Feed("\r\x1b&dBxy\x1b&a0C\x1bK");
  EXPECT_FALSE(RunStart(0, 0));
  EXPECT_EQ(Class(0, 0), 0);
}

TEST_F(HpTest, LinesMoveWithTheirRuns) {
  StartHp();
  Feed("\x1b&a1y0Cx\x1b&dBy\x1b&a0y0C\x1bL");
  EXPECT_EQ(Row(2), "xy");
  EXPECT_TRUE(RunStart(2, 1));
  EXPECT_EQ(Class(2, 1), 1);
  EXPECT_FALSE(RunStart(1, 1));
  Feed("\x1bM");
  EXPECT_EQ(Row(1), "xy");
  EXPECT_TRUE(RunStart(1, 1));
}

// Fields at columns 10 (ESC [) and 15 (ESC ]) of row 3.
constexpr const char* kOneField = "\x1b&a3y10C\x1b[\x1b&a3y15C\x1b]";

TEST_F(HpTest, FormatModeWritesOnlyIntoUnprotectedFields) {
  StartHp();
  Feed(kOneField);
  Feed("\x1bW");
  EXPECT_EQ(Cursor(), "3,10");
  Feed("ABCDE");
  EXPECT_EQ(Cursor(), "3,15");
  // The sixth character goes to the next field, here the same one.
  Feed("F");
  EXPECT_EQ(Row(3), "          FBCDE");
  EXPECT_EQ(Cursor(), "3,11");
  // Editing that would change the form is ignored in format mode.
  Feed("\x1bL\x1bM\x1bS\x1bT");
  EXPECT_EQ(Row(3), "          FBCDE");
  EXPECT_EQ(Row(4), "");
}

// ESC P and insert mode stay inside the field: the form after it keeps
// its place.
TEST_F(HpTest, FormatModeEditingStaysInTheField) {
  const struct {
    const char* name;
    const char* editing;  // at row 3, column 11
    const char* row3;
    int emptyColumn;      // -1: none
  } cases[] = {
      {"ESC P moves the field's rest left, an empty cell enters", "\x1bP", "          ACDE tail", 14},
      {"insert mode loses the field's last character", "\x1bQZ\x1bR", "          AZBCDtail", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartHp();
    Feed(std::string(kOneField) + "tail\x1bW" "ABCDE\x1b&a3y11C" + c.editing);
    EXPECT_EQ(Row(3), c.row3);
    if (c.emptyColumn >= 0) {
      EXPECT_EQ(CellByte(3, c.emptyColumn), 0);
    }
    EXPECT_EQ(Mark(3, 15), kHpMarkEnd);
  }
}

// SO in a field gives the characters written after it class 2; text
// already there keeps its look.
TEST_F(HpTest, ShiftOutInAFieldChangesOnlyWhatIsWrittenAfter) {
  StartHp();
  Feed("\x1b[abc\x1b&a0y1C\x0e");
  EXPECT_EQ(Class(0, 1), 2);
  EXPECT_EQ(Set(0, 1), 0);
  EXPECT_EQ(Attribute(0, 1), Hp_class_attribute(Record(), 0));
  Feed("X");
  EXPECT_EQ(Row(0), "aXc");
  EXPECT_EQ(Attribute(0, 1), Hp_class_attribute(Record(), 2));
  EXPECT_EQ(Attribute(0, 2), Hp_class_attribute(Record(), 0));
}

// Clearing a field through a run start joins the whole run to the one
// before it.
TEST_F(HpTest, ClearingAFieldThroughARunStartJoinsTheRuns) {
  StartHp();
  Feed("ab\x0e" "cd\x0f" "ef\x1b&a0y0C\x1b[\x1b&a0y10C\x1b]\x1bW\x1b&a0y1C\x1bK");
  EXPECT_EQ(Row(0), "a");
  for (int column = 1; column < 80; ++column) {
    EXPECT_FALSE(RunStart(0, column)) << column;
    EXPECT_EQ(Set(0, column), 0) << column;
  }
  EXPECT_EQ(Mark(0, 10), kHpMarkEnd);
}

TEST_F(HpTest, FormatModeFieldNavigation) {
  StartHp();
  Feed("\x1b&a2y5C\x1b[\x1b&a2y8C\x1b]\x1b&a6y0C\x1b[\x1b&a6y4C\x1b]\x1bW");
  EXPECT_EQ(Cursor(), "2,5");
  Feed("\t");
  EXPECT_EQ(Cursor(), "6,0");
  Feed("\t");
  EXPECT_EQ(Cursor(), "2,5");
  Feed("\x1bi");
  EXPECT_EQ(Cursor(), "2,5");
  Feed("\x1b&a2y7C\x1bi");
  EXPECT_EQ(Cursor(), "2,5");
  Feed("\x1b" "h");
  EXPECT_EQ(Cursor(), "2,5");
  // Outside the fields nothing is written; characters move to a field.
  Feed("\x1b&a0y0Cxyz");
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Row(2), "     xyz");
}

TEST_F(HpTest, FormatModeClearsOnlyUnprotectedFields) {
  StartHp();
  Feed("label:\x1b&a0y7C\x1b[\x1b&a0y10C\x1b]tail\x1b&a1y0C\x1b[\x1b&a1y3C\x1b]");
  Feed("\x1bW" "ab\tcd\x1b" "H");
  EXPECT_EQ(Row(0), "label: ab tail");
  EXPECT_EQ(Row(1), "cd");
  Feed("\x1bJ");
  EXPECT_EQ(Row(0), "label:    tail");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Cursor(), "0,7");
  // ESC & d outside a field only beeps.
  Reset_beep_counts();
  Feed("\x1b&a0y0C\x1b&dB");
  EXPECT_EQ(Message_beep_count(), 1);
  EXPECT_FALSE(RunStart(0, 0));
}

TEST_F(HpTest, MarginsOutOfOrderAreRefusedWithABeep) {
  StartHp();
  Reset_beep_counts();
  Feed("\x1b&a10C\x1b" "5\x1b&a20C\x1b" "4");
  EXPECT_EQ(Message_beep_count(), 1);
  Feed("\r");
  EXPECT_EQ(Cursor(), "0,0");
  Feed("\x1b&a12C\x1b" "4\x1b&a5C\x1b" "5");
  EXPECT_EQ(Message_beep_count(), 2);
  Feed("\x1b" "9\x1b&a20C\x1b" "4\r");
  EXPECT_EQ(Cursor(), "0,20");
  // A right margin left of the left one.
  Feed("\x1b&a10C\x1b" "5");
  EXPECT_EQ(Message_beep_count(), 3);
}

// A sequence a block cuts off waits for the next one; the user key bytes
// after the final count.
TEST_F(HpTest, CutUserKeyDefinitionsWaitForTheirBytes) {
  StartHp();
  Feed("\x1b&f1k3Lab");
  EXPECT_EQ(Record()->held_length, 9);
  Feed("cX");
  EXPECT_EQ(std::string(Record()->hp_buffers->keys[0].string), "abc");
  EXPECT_EQ(Row(0), "X");
  // Five label bytes and the string length of 1 when not given.
  StartHp();
  Feed("\x1b&f1k5D12");
  Feed("345Z");
  EXPECT_EQ(std::string(Record()->hp_buffers->keys[0].label), "12345");
  EXPECT_EQ(std::string(Record()->hp_buffers->keys[0].string), "Z");
  EXPECT_EQ(Row(0), "");
}

// The text of a message is taken by count across blocks and never held,
// however long the host says it is.
TEST_F(HpTest, ALongMessageIsSkippedByCountNotHeld) {
  StartHp();
  Feed("\x1b&j9000L" + std::string(4000, 'm'));
  EXPECT_EQ(Record()->held_length, 0);
  Feed(std::string(4000, 'm'));
  EXPECT_EQ(Record()->held_length, 0);
  Feed(std::string(1000, 'm') + "after");
  EXPECT_EQ(Row(0), "after");
  EXPECT_EQ(Record()->hp.message_remaining, 0);
}

TEST_F(HpTest, AnEscAmpersandThatNeverEndsIsDroppedAndSkippedToItsFinal) {
  StartHp();
  Feed("\x1b&" + std::string(kVthpMaxHeldSequence, 'a'));
  Feed(std::string(100, 'a'));
  EXPECT_EQ(Record()->held_length, 0);
  Feed("aaZok");
  EXPECT_EQ(Row(0), "ok");
}

TEST_F(HpTest, AMissingHpBlockIsLoggedOncePerBlock) {
  StartHp();
  Reset_logging_state();
  Set_log_options(LOG_ASSERT, kLogOff, "\\hp-test.log", 1 << 20, 1);
  Free_hp_buffers(Record());
  Feed("abc\x0e" "def");
  Feed("gh");
  Shutdown_logging();
  std::string log = ReadDeviceFile(u"\\hp-test.log");
  size_t count = 0;
  for (size_t at = log.find("Failed assert"); at != std::string::npos; at = log.find("Failed assert", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << log;
  EXPECT_NE(log.find("screen->HP_buffers && screen->HP_buffers->HP_info, 02690"), std::string::npos) << log;
  EXPECT_EQ(Row(0), "abcdefgh");
  Reset_logging_state();
}

TEST_F(HpTest, ModesAndStrapsTakeOnlyZeroAndOne) {
  StartHp();
  Feed("\x1b&k1a1b1c1m0R\x1b&k2A");
  const HpState& hp = Record()->hp;
  EXPECT_EQ(hp.auto_line_feed, 1);
  EXPECT_EQ(hp.block_mode, 1);
  EXPECT_EQ(hp.caps_mode, 1);
  EXPECT_EQ(hp.modify_all, 1);
  EXPECT_EQ(hp.remote_mode, 0);
  Feed("\x1b&s1a1b1c1d1g1h1N\x1b&s5A");
  EXPECT_EQ(hp.strap_a + hp.strap_b + hp.strap_c + hp.strap_d + hp.strap_g + hp.strap_h, 6);
}

TEST_F(HpTest, TheHostSwitchesBetweenHpAndVt220) {
  StartHp();
  Feed("\x1b&k1\\\x1b[5;5Hvt");
  EXPECT_EQ(Vthp_class(Record()), VT_CLASS_VT220);
  EXPECT_EQ(Record()->hp_buffers, nullptr);
  EXPECT_EQ(Row(4), "    vt");
  TakeSent();
  Feed("\x1b&k0\\\x1b&a2y2Chp");
  EXPECT_EQ(Vthp_class(Record()), VT_CLASS_HP);
  ASSERT_NE(Record()->hp_buffers, nullptr);
  EXPECT_EQ(Row(2), "  hp");
  EXPECT_EQ(Sent(), "\x11");
}

TEST_F(HpTest, TheHostHidesAndShowsTheCursor) {
  ScreenVthp* record = StartHp();
  Feed("\x1b*dR");
  EXPECT_EQ(record->cursor_visible, 0);
  Feed("\x1b*dQ");
  EXPECT_EQ(record->cursor_visible, 1);
}

TEST_F(HpTest, TheColumnCountFollowsEscAmpersandW) {
  StartHp();
  Feed("abc\x1b&w6f132X");
  EXPECT_EQ(Vthp_columns(Record()), 132);
  EXPECT_EQ(Row(0), "");
  Feed("\x1b&a131Cz");
  EXPECT_EQ(CellByte(0, 131), 'z');
  Feed("\x1b&w6f80X");
  EXPECT_EQ(Vthp_columns(Record()), 80);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

TEST_F(HpTest, AVtSessionTakesEscAmpersandDAsReverseOnAndOff) {
  Start(VT_CLASS_VT220);
  Feed("\x1b&dBx\x1b&d@y\x1b&dsBz");
  ScreenVthp* record = Record();
  EXPECT_EQ(record->cells[1] & kAttrReverse, kAttrReverse);
  EXPECT_EQ(record->cells[3] & kAttrReverse, 0);
  EXPECT_EQ(record->cells[5] & kAttrReverse, kAttrReverse);
  EXPECT_EQ(Row(0), "xyz");
}

// ESC @ holds the session's parsing for a second of the clock, and only
// that session's: a host that sends sixty of them in one write does not
// stop the client, another session's data is parsed at once, and each
// idle pass after a second of the clock goes on to the next ESC @, so that
// the screen ends as the write gives it.
TEST_F(HpTest, EscAtPausesOnlyThisSessionsParsingForOneSecond) {
  StartHp();
  Start(VT_CLASS_VT220, 1);
  qx::time::UseManualClock(0);
  std::string write;
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    const char letter = static_cast<char>('A' + i % 26);
    write += std::string(1, letter) + "\x1b@";
    expected += letter;
  }
  write += "end";
  expected += "end";
  Feed(write);
  EXPECT_EQ(Row(0), "A") << "the parse waits after the first ESC @";
  Feed("other session", 1);
  EXPECT_EQ(Row(0, 1), "other session");
  Feed("z");  // comes during the pause and waits behind what came before it
  Vthp_idle_routine();
  EXPECT_EQ(Row(0), "A");
  for (int second = 1; second <= 60; ++second) {
    qx::time::AdvanceManualClock(999);
    Vthp_idle_routine();
    EXPECT_EQ(Row(0), expected.substr(0, static_cast<size_t>(second))) << "before second " << second << " ends";
    qx::time::AdvanceManualClock(1);
    Vthp_idle_routine();
  }
  EXPECT_EQ(Row(0), expected + "z");
  EXPECT_EQ(Record()->paused, 0);
  qx::time::UseRealClock();
}

// A host that pauses the session and then sends more than the client holds
// meanwhile ends the pause: what waits stays bounded, each block that comes
// has as much parsed as it brings and a slice more, and the idle passes
// parse the rest, a slice each.
TEST_F(HpTest, EscAtPauseEndsWhenTooMuchWaits) {
  StartHp();
  qx::time::UseManualClock(0);
  Feed("a\x1b@b");
  ASSERT_EQ(Record()->paused, 1);
  const std::string block(64 * 1024, 'c');
  for (int i = 0; i < 15; ++i) Feed(block);
  EXPECT_EQ(Record()->paused, 1);
  EXPECT_EQ(Row(0), "a");
  const int waiting = Record()->deferred_length;
  const std::string last = block + "\x1b&a0y0C" + "x";
  Feed(last);
  EXPECT_EQ(Record()->deferred_length, waiting - kVthpResumeSlice) << "a megabyte waited";
  EXPECT_EQ(Row(0).substr(0, 2), "ab");
  for (int i = 0; i < 16; ++i) {
    Feed(block);
    EXPECT_LT(Record()->deferred_length, 1 << 20) << "the megabyte it holds at most, block " << i;
  }
  for (int pass = 0; pass < 200 && Record()->paused; ++pass) Vthp_idle_routine();
  EXPECT_EQ(Record()->paused, 0);
  EXPECT_EQ(Record()->deferred_length, 0);
  EXPECT_EQ(Row(0).substr(0, 1), "x");
  qx::time::UseRealClock();
}

// What waited behind a pause is parsed a slice an idle pass, never all at
// once, in the order it came, with what comes meanwhile behind it: no pass
// of the client's loop parses a megabyte of it (random HP data held the
// client for seconds in one pass).
TEST_F(HpTest, WhatWaitedBehindAPauseIsParsedASliceAPass) {
  StartHp();
  qx::time::UseManualClock(0);
  Feed("\x1b@");
  ASSERT_EQ(Record()->paused, 1);
  std::string lines;
  for (int i = 0; lines.size() < 900 * 1024; ++i) lines += "\x1b&a0y0Cline " + std::to_string(i) + "  ";
  Feed(lines);
  const int waited = Record()->deferred_length;
  ASSERT_EQ(waited, static_cast<int>(lines.size()));
  qx::time::AdvanceManualClock(1000);
  int passes = 0;
  while (Record()->paused && passes < 1000) {
    const int before = Record()->deferred_length;
    Vthp_idle_routine();
    ++passes;
    if (passes == 2) Feed("\x1b&a0y0Cthe end");
    EXPECT_LE(before - Record()->deferred_length, kVthpResumeSlice) << "pass " << passes;
  }
  EXPECT_EQ(passes, (waited + static_cast<int>(std::string("\x1b&a0y0Cthe end").size()) + kVthpResumeSlice - 1) /
                        kVthpResumeSlice);
  EXPECT_EQ(Row(0).substr(0, 7), "the end") << "what came meanwhile is parsed last";
  qx::time::UseRealClock();
}

TEST_F(HpTest, FormatModeFieldsAreTheLayersFields) {
  StartHp();
  Feed("\x1b&a2y5C\x1b[\x1b&a2y8C\x1b]\x1b&a6y0C\x1b[\x1b&a6y4C\x1b]");
  int row = 0, column = 0, length = 0;
  EXPECT_EQ(Get_vt_field_info(0, 0, &row, &column, &length), 0) << "only in format mode";
  Feed("\x1bW");
  ASSERT_EQ(Get_vt_field_info(0, 0, &row, &column, &length), 1);
  EXPECT_EQ(row * 100 + column * 10 + length, 2 * 100 + 5 * 10 + 3);
  ASSERT_EQ(Get_vt_field_info(0, 1, &row, &column, &length), 1);
  EXPECT_EQ(row * 100 + column * 10 + length, 6 * 100 + 0 * 10 + 4);
  EXPECT_EQ(Get_vt_field_info(0, 2, &row, &column, &length), 0);
}

}  // namespace
}  // namespace qx::test
