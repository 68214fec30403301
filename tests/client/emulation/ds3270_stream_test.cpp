// The 3270 data stream: addresses, commands with their WCC, orders, held
// items, TN3270E headers and malformed records.
#include <gtest/gtest.h>

#include "client/emulation/translation_tables.h"
#include "client/shell/screen_checks.h"
#include "tests/client/emulation/session3270_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

// ------------------------------------------------------------ addresses

// The published 3270 address translation table: the graphic byte of each
// 6-bit value.
const BYTE kAddressTable[64] = {
    0x40, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};

TEST(Address3270Test, EncodesTwelveBitAddressesWithThePublishedTable) {
  for (int address = 0; address < k3270PlaneSize; ++address) {
    BYTE out[2] = {};
    Encode_3270_address(address, out, 0);
    ASSERT_EQ(out[0], kAddressTable[address >> 6]) << address;
    ASSERT_EQ(out[1], kAddressTable[address & 0x3F]) << address;
    bool valid = false;
    ASSERT_EQ(Decode_3270_address(out, 0, &valid), address);
    ASSERT_TRUE(valid);
  }
}

TEST(Address3270Test, DecodesAllThreeForms) {
  struct Case {
    BYTE bytes[2];
    int mode;
    int address;
    bool valid;
  } cases[] = {
      {{0x40, 0x40}, 0, 0, true},      // 12-bit
      {{0xC1, 0x50}, 0, 80, true},     // 12-bit: row 1 on 24 x 80
      {{0x5D, 0x7F}, 0, 1919, true},   // 12-bit: last position of 24 x 80
      {{0x00, 0x50}, 0, 80, true},     // 14-bit
      {{0x0D, 0xEB}, 0, 3563, true},   // 14-bit: last position of 27 x 132
      {{0x80, 0x10}, 0, 0, false},     // top bits 10: invalid
      {{0xBF, 0xFF}, 0, 0, false},
      {{0x07, 0x80}, 1, 1920, true},   // 16-bit
      {{0xC1, 0x50}, 1, 0xC150, true}, // 16-bit takes the bytes as they stand
  };
  for (const Case& c : cases) {
    bool valid = !c.valid;
    EXPECT_EQ(Decode_3270_address(c.bytes, c.mode, &valid), c.address)
        << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]);
    EXPECT_EQ(valid, c.valid);
  }
}

TEST(Address3270Test, EncodesSixteenBitAndRefusesUnknownModes) {
  BYTE out[2] = {};
  Encode_3270_address(0x0DEB, out, 1);
  EXPECT_EQ(out[0], 0x0D);
  EXPECT_EQ(out[1], 0xEB);
  Encode_3270_address(80, out, 7);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

// ------------------------------------------------------------ commands

using Stream3270Test = Session3270Test;

TEST_F(Stream3270Test, WritesAcceptBothTheChannelAndTheSnaCodes) {
  struct Case {
    BYTE command;
    bool clears;
  } cases[] = {{0x01, false}, {0xF1, false}, {0x05, true}, {0xF5, true}, {0x0D, true}, {0x7E, true}};
  for (const Case& c : cases) {
    FeedHex("F5C3 11C150 C1C1");  // "AA" at 80
    Feed(Join({{c.command, 0xC3, 0x11, 0x40, 0x40}, Ebcdic("B")}));
    EXPECT_EQ(Text(0, 1), "B") << std::hex << int(c.command);
    EXPECT_EQ(Text(80, 2), c.clears ? "  " : "AA") << std::hex << int(c.command);
  }
}

TEST_F(Stream3270Test, EraseWriteAlternateSwitchesOnlyModel5Terminals) {
  struct Case {
    int terminalType;
    int rows;
    int columns;
  } cases[] = {{kType3278x5E, 27, 132}, {kType3278E, 24, 80}, {15, 27, 132}, {16, 24, 80}};
  for (const Case& c : cases) {
    StartSession(c.terminalType, false);
    FeedHex("7EC3");
    int rows = 0;
    int columns = 0;
    Get_3270_screen_size(kSession, &rows, &columns);
    EXPECT_EQ(rows, c.rows) << c.terminalType;
    EXPECT_EQ(columns, c.columns) << c.terminalType;
    FeedHex("F5C3");
    Get_3270_screen_size(kSession, &rows, &columns);
    EXPECT_EQ(rows * columns, 1920) << "Erase/Write goes back to 24 x 80";
  }
}

TEST_F(Stream3270Test, TheExtraRowSettingAddsARowToTheBuffer) {
  g_pSettings->ExtraScreenRow = 1;
  int rows = 0;
  int columns = 0;
  Get_3270_screen_size(kSession, &rows, &columns);
  EXPECT_EQ(rows, 25);
  FeedHex("F5C3 11 07C0 C1 13");  // row 24
  EXPECT_EQ(Text(1984, 1), "A");
  // Back to 24 rows: what pointed past the screen starts over at 0.
  g_pSettings->ExtraScreenRow = 0;
  FeedHex("F1C3 C2");
  EXPECT_EQ(Text(0, 1), "B");
  EXPECT_LT(S()->cursor_address, 1920);
}

TEST_F(Stream3270Test, EraseAllUnprotectedClearsInputAndUnlocks) {
  // Protected "PROT", unprotected modified field "DATA", then another input field.
  Feed(Join({Hex("F5C3 1DF0"), Ebcdic("PROT"), Hex("1DC1"), Ebcdic("DATA"), Hex("1DF0 1D40"),
             Ebcdic("X")}));
  S()->state_flags |= k3270SystemLock | k3270InputInhibit;
  FeedHex("6F");
  EXPECT_EQ(Text(1, 4), "PROT");
  EXPECT_EQ(Text(6, 4), "    ");
  EXPECT_EQ(Text(12, 1), " ");
  EXPECT_EQ(S()->chars[5] & k3270AttrModified, 0);
  EXPECT_EQ(S()->cursor_address, 6);
  EXPECT_FALSE(Is_3270_keyboard_locked(kSession));
}

TEST_F(Stream3270Test, WccBitsActAtTheEndOfTheRecord) {
  FeedHex("F5C3 1DC1");  // a modified input field
  S()->state_flags |= k3270InputInhibit;
  // No keyboard restore: the keyboard stays locked.
  FeedHex("F140");
  EXPECT_TRUE(Is_3270_keyboard_locked(kSession));
  EXPECT_EQ(S()->chars[0] & k3270AttrModified, k3270AttrModified);
  // Reset MDT (01) and restore (02).
  FeedHex("F143");
  EXPECT_FALSE(Is_3270_keyboard_locked(kSession));
  EXPECT_EQ(S()->chars[0] & k3270AttrModified, 0);
  // Alarm (04) sounds the error beep on the shown session only.
  int beeps = Error_beep_count();
  FeedHex("F144");
  EXPECT_EQ(Error_beep_count(), beeps + 1);
  g_nActiveSession = 1;
  FeedHex("F144");
  EXPECT_EQ(Error_beep_count(), beeps + 1);
}

TEST_F(Stream3270Test, AWriteWhoseWccComesLaterIsHeldAndTheDisplayKeptTillThen) {
  FeedHex("F5C3 C1C1");
  FeedHex("F5", false);
  EXPECT_EQ(Text(0, 2), "AA") << "not cleared before the WCC arrived";
  EXPECT_EQ(S()->held_count, 1);
  Feed(Join({Hex("C3"), Ebcdic("B")}));
  EXPECT_EQ(Text(0, 2), "B ");
  EXPECT_EQ(S()->held_count, 0);
}

TEST_F(Stream3270Test, UnhandledCommandsRecordTheirFeatureCodes) {
  struct Case {
    BYTE command;
    int feature;
  } cases[] = {{0x03, FEATURE3270_NOP},        {0x04, FEATURE3270_SENSE},
               {0x0B, FEATURE3270_SELECT},     {0x1B, FEATURE3270_SELECT_RB},
               {0x2B, FEATURE3270_SELECT_RMP}, {0x3B, FEATURE3270_SELECT_RBP},
               {0x4B, FEATURE3270_SELECT_WRITE}, {0xE4, FEATURE3270_SENSE_ID},
               {0xF7, FEATURE3270_COPY},       {0x99, FEATURE3270_UNKNOWN_COMMAND}};
  for (const Case& c : cases) {
    Feed({c.command});
    EXPECT_EQ(Get_3270_feature_count(c.feature), 1u) << std::hex << int(c.command);
  }
}

// ------------------------------------------------------------ orders

TEST_F(Stream3270Test, OrdersWriteThePlanes) {
  struct Case {
    const char* name;
    const char* record;  // after F5 C3
    int address;
    BYTE chars;
    BYTE attrs;
    BYTE triggers;
  } cases[] = {
      {"SBA 12-bit then data", "11C150 C1", 80, 'A', 0, 0},
      {"SBA 14-bit then data", "110051 C2", 81, 'B', 0, 0},
      {"SF protected auto-skip", "1D F0", 0, 0xB0, 0x80, 0},
      {"SF non-display input", "114040 1D 4C", 0, 0x8C, 0x80, 0},
      {"SFE attribute colour trigger", "29 03 C0E8 42F2 C101", 0, 0xA8, 0x82, 1},
      {"SFE highlighting", "29 02 41F2 C060", 0, 0xA0, 0xC0, 0},
      {"SFE blink underscore need two pairs", "29 02 41F1 41F4", 0, 0x80, 0xB0, 0},
      {"SFE without pairs", "29 00", 0, 0x80, 0x80, 0},
      {"SFE ignores unknown types", "29 01 45F1", 0, 0x80, 0x80, 0},
      {"MF keeps the attribute, changes the colour", "1D60 114040 2C 01 42F4", 0, 0xA0, 0x84, 0},
      {"GE writes a blank", "08 AD", 0, ' ', 0, 0},
      {"RA fills to the address", "3C 4044 5C", 3, '*', 0, 0},
      {"RA with GE", "3C 4044 08 5C", 3, '*', 0, 0},
  };
  for (const Case& c : cases) {
    Feed(Join({Hex("F5C3"), Hex(c.record)}));
    EXPECT_EQ(S()->chars[c.address], c.chars) << c.name;
    EXPECT_EQ(S()->attrs[c.address], c.attrs) << c.name;
    EXPECT_EQ(S()->triggers[c.address], c.triggers) << c.name;
  }
}

TEST_F(Stream3270Test, SetAttributeAndGraphicEscapeAreCountedButChangeLittle) {
  FeedHex("F5C3 C1 28 41F2 C2 08 AD");
  EXPECT_EQ(Text(0, 3), "AB ");
  EXPECT_EQ(S()->attrs[1], 0);
  EXPECT_EQ(Get_3270_feature_count(FEATURE3270_SET_ATTRIBUTE), 1u);
  EXPECT_EQ(Get_3270_feature_count(FEATURE3270_GRAPHIC_ESCAPE), 1u);
}

TEST_F(Stream3270Test, InsertCursorSetsCursorAndHome) {
  FeedHex("F5C3 11C150 13 C1");
  EXPECT_EQ(S()->cursor_address, 80);
  // After the record the home address follows the write address.
  EXPECT_EQ(S()->home_address, 81);
}

TEST_F(Stream3270Test, RepeatToAddressBelowTheWriteAddressWraps) {
  FeedHex("F5C3 115D7E 3C 4042 5C");  // from 1918 up to 2
  EXPECT_EQ(Text(1918, 2), "**");
  EXPECT_EQ(Text(0, 3), "** ");
  EXPECT_EQ(S()->write_address, 2);
}

TEST_F(Stream3270Test, TextPastTheLastAddressWrapsAndReplacesAFieldAttribute) {
  FeedHex("F5C3 1DC1");  // a modified input field at 0
  ASSERT_NE(S()->attrs[0] & k3270PlaneFieldAttribute, 0);
  Feed(Join({Hex("F1C3 115D7E"), Ebcdic("ABCD")}));  // from 1918
  EXPECT_EQ(Text(1918, 2), "AB");
  EXPECT_EQ(Text(0, 2), "CD");
  EXPECT_EQ(S()->attrs[0], 0) << "the attribute was overwritten by text";
  EXPECT_EQ(S()->write_address, 2);
}

// Long runs of text are taken several bytes at a time: a null (text below
// the orders' range) or an order at every place of such a step, and a long
// run across the buffer's wrap, come out as a byte at a time.
// The text runs of both host streams: the table takes every byte up to the
// first one below the limit and writes nothing past it, whether that byte
// lies in a sixteen-byte test, an eight-byte one or the last few bytes;
// bytes from 0x80 up and the limit itself are text, the byte below it not.
// The same through the table's pairs as through the table.
TEST(TranslateTextRun, StopsAtTheFirstByteBelowTheLimitAndWritesNoFurther) {
  BYTE table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<BYTE>(b ^ 0x5A);
  TextPairs textPairs;
  const BYTE* const made = textPairs.For(table);
  ASSERT_NE(made, nullptr);
  for (const BYTE* pairs : {static_cast<const BYTE*>(nullptr), made}) {
    for (const int limit : {0x20, 0x40, 0x80}) {
      const BYTE text[] = {static_cast<BYTE>(limit), 0xFF, 0x80, 0xC1, static_cast<BYTE>(limit + 1), 0xF9, 0x7F};
      for (int length = 0; length <= 48; ++length) {
        // `stop` -1: no byte below the limit; a second one `gap` bytes later.
        for (int stop = -1; stop < length; ++stop) {
          for (const BYTE low : {static_cast<BYTE>(limit - 1), BYTE{0x00}}) {
            for (const int gap : {1, 5, 16}) {
              std::vector<BYTE> from(static_cast<size_t>(length) + 16);
              for (size_t i = 0; i < from.size(); ++i) {
                const BYTE byte = text[i % sizeof text];
                from[i] = byte < limit ? static_cast<BYTE>(limit) : byte;
              }
              if (stop >= 0) from[static_cast<size_t>(stop)] = low;
              if (stop >= 0) from[static_cast<size_t>(stop + gap)] = 0x01;
              std::vector<BYTE> to(from.size() + 16, 0xEE);
              const int took =
                  Translate_text_run(table, pairs, from.data(), to.data(), length, static_cast<BYTE>(limit));
              const std::string where = (pairs ? "pairs " : "table ") + std::to_string(limit) + " " +
                                        std::to_string(length) + " " + std::to_string(stop) + " " +
                                        std::to_string(gap);
              ASSERT_EQ(took, stop < 0 ? length : stop) << where;
              for (size_t i = 0; i < static_cast<size_t>(took); ++i)
                ASSERT_EQ(to[i], table[from[i]]) << where << " at " << i;
              for (size_t i = static_cast<size_t>(took); i < to.size(); ++i) ASSERT_EQ(to[i], 0xEE) << where << " at " << i;
            }
          }
        }
      }
    }
  }
  textPairs.Release();
}

// The pairs are made again whenever the table changed, by whatever changed
// it: every pair of bytes, in either place of the pair.
TEST(TranslateTextRun, ThePairsFollowTheirTable) {
  BYTE table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<BYTE>(b);
  table[0xC1] = 'A';
  table[0xC2] = 'B';
  TextPairs textPairs;
  const BYTE from[16] = {0xC1, 0xC2, 0xC2, 0xC1, 0xC1, 0xC1, 0xC2, 0xC2,
                         0xC1, 0xC2, 0xC2, 0xC1, 0xC1, 0xC1, 0xC2, 0xC2};
  BYTE to[16] = {};
  ASSERT_EQ(Translate_text_run(table, textPairs.For(table), from, to, 16, 0x40), 16);
  EXPECT_EQ(std::string(to, to + 16), "ABBAAABBABBAAABB");
  table[0xC2] = 'Z';
  ASSERT_EQ(Translate_text_run(table, textPairs.For(table), from, to, 16, 0x40), 16);
  EXPECT_EQ(std::string(to, to + 16), "AZZAAAZZAZZAAAZZ");
  textPairs.Release();
}

// A session's table changed between two records (by its server page or
// behind the parser's back): the next record's text shows the new one.
TEST_F(Stream3270Test, TextFollowsATableChangedBetweenRecords) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Feed(Join({Hex("F5C3 11C150"), Ebcdic(text)}));
  EXPECT_EQ(Text(80, 26), text);
  const BYTE was = S()->e2a[0xC2];
  S()->e2a[0xC2] = '#';
  Feed(Join({Hex("F5C3 11C150"), Ebcdic(text)}));
  EXPECT_EQ(Text(80, 26), "A#CDEFGHIJKLMNOPQRSTUVWXYZ");
  S()->e2a[0xC2] = was;
}

TEST_F(Stream3270Test, LongRunsOfTextStopAtEveryOrderAndWrap) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int at = 0; at < 17; ++at) {
    Feed(Join({Hex("F5C3 11C150"), Ebcdic(text.substr(0, at)), Hex("00"), Ebcdic(text.substr(at))}));
    EXPECT_EQ(Text(80, 27), text.substr(0, at) + " " + text.substr(at)) << "null at " << at;
    EXPECT_EQ(S()->write_address, 80 + 27) << at;
    // An insert cursor order inside the run, then the rest of the text.
    Feed(Join({Hex("F5C3 11C150"), Ebcdic(text.substr(0, at)), Hex("13"), Ebcdic(text.substr(at))}));
    EXPECT_EQ(Text(80, 26), text) << "order at " << at;
    EXPECT_EQ(S()->cursor_address, 80 + at) << at;
  }
  for (int start = 1900; start < 1920; ++start) {
    BYTE address[2];
    Encode_3270_address(start, address, 0);
    Feed(Join({Hex("F5C3 11"), {address[0], address[1]}, Ebcdic(text)}));
    const int before = 1920 - start;
    EXPECT_EQ(Text(start, before), text.substr(0, before)) << start;
    EXPECT_EQ(Text(0, 26 - before), text.substr(before)) << start;
    EXPECT_EQ(S()->write_address, 26 - before) << start;
  }
  // Two nulls in one run, the second in the same step, the next one or
  // later: the steps go on between and after them.
  for (int at = 0; at < 9; ++at) {
    for (int gap : {1, 7, 8, 9, 12}) {
      std::string expected = text;
      expected.insert(at, " ");
      expected.insert(at + gap, " ");
      std::vector<BYTE> run = Ebcdic(text);
      run.insert(run.begin() + at, 0x00);
      run.insert(run.begin() + at + gap, 0x00);
      Feed(Join({Hex("F5C3 11C150"), run, Hex("13")}));
      EXPECT_EQ(Text(80, 28), expected) << at << " " << gap;
      EXPECT_EQ(S()->cursor_address, 80 + 28) << at << " " << gap;
    }
  }
  // A run that ends on the last position, then an order; and one that goes
  // over field attributes on both sides of the wrap, which it replaces.
  for (int length = 1; length <= 20; ++length) {
    BYTE address[2];
    Encode_3270_address(1920 - length, address, 0);
    Feed(Join({Hex("F5C3 11"), {address[0], address[1]}, Ebcdic(text.substr(0, length)), Hex("13")}));
    EXPECT_EQ(Text(1920 - length, length), text.substr(0, length)) << length;
    EXPECT_EQ(S()->cursor_address, 0) << length;
    FeedHex("F5C3 115D6F 1DE8 114040 1DE8 11404A 1DE8");  // fields at 1903, 0 and 10
    Encode_3270_address(1920 - length, address, 0);
    Feed(Join({Hex("F1C3 11"), {address[0], address[1]}, Ebcdic(text)}));
    const int after = 26 - length;
    EXPECT_EQ(Text(1920 - length, length) + Text(0, after), text) << length;
    for (int a : {1903, 0, 10}) {
      const bool written = (a >= 1920 - length) || a < after;
      EXPECT_EQ((S()->attrs[a] & k3270PlaneFieldAttribute) != 0, !written) << length << " at " << a;
    }
  }
}

TEST_F(Stream3270Test, ResettingTheMdtLeavesTextAlone) {
  // Two modified fields around text whose display bytes have the MDT's bit.
  Feed(Join({Hex("F5C3 1DC1"), Ebcdic("ACE"), Hex("1DC1"), Ebcdic("GI")}));
  FeedHex("F141");
  EXPECT_EQ(S()->chars[0] & k3270AttrModified, 0);
  EXPECT_EQ(S()->chars[4] & k3270AttrModified, 0);
  EXPECT_EQ(Text(1, 3), "ACE");
  EXPECT_EQ(Text(5, 2), "GI");
}

TEST_F(Stream3270Test, RepeatToTheSameAddressFillsTheWholeBuffer) {
  FeedHex("F5C3 114045 3C 4045 5C");
  for (int a = 0; a < 1920; ++a) ASSERT_EQ(S()->chars[a], '*') << a;
}

TEST_F(Stream3270Test, ProgramTabErasesOnlyAfterData) {
  // Fields: protected at 0, input at 5 ("XXXX"), protected at 10, input at 20.
  Feed(Join({Hex("F5C3 1D60 114045 1D40"), Ebcdic("XXXX"), Hex("11404A 1D60 114054 1D40")}));
  // PT right after an order moves without erasing: to the field after 5.
  FeedHex("F1C3 114046 05 C1");
  EXPECT_EQ(Text(6, 4), "XXXX") << "no data before PT: nothing erased";
  EXPECT_EQ(Text(21, 1), "A");
  // PT after a data character nulls the rest of that field first.
  FeedHex("F1C3 114046 C2 05");
  EXPECT_EQ(Text(6, 4), "B   ");
  // With no input field after the address PT goes to 0.
  FeedHex("F1C3 114055 05 C3");
  EXPECT_EQ(Text(0, 1), "C") << "overwrites the attribute at 0 with data";
}

TEST_F(Stream3270Test, EraseUnprotectedToAddressSkipsProtectedFields) {
  Feed(Join({Hex("F5C3 1D40"), Ebcdic("AAAA"), Hex("1D60"), Ebcdic("PPPP"), Hex("1D40"),
             Ebcdic("BBBB")}));
  FeedHex("F1C3 114041 12 40 4F");  // EUA from 1 up to 15
  EXPECT_EQ(Text(1, 4), "    ");
  EXPECT_EQ(Text(6, 4), "PPPP");
  EXPECT_EQ(Text(11, 4), "    ");
  EXPECT_EQ(Text(15, 1), " ");
  EXPECT_EQ(S()->write_address, 15);
}

// ------------------------------------------------------------ held items

TEST_F(Stream3270Test, OrdersCutAtTheEndOfABlockAreHeldAndJoined) {
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {
      {"F5C3 29 02 C0", "E8 42F2"},  // SFE inside its pairs
      {"F5C3 29", "01 42F2"},        // SFE before its count
      {"F5C3 11C1", "50"},           // SBA inside its address
      {"F5C3 3C 4044", "5C"},        // RA before its character
  };
  for (const Case& c : cases) {
    FeedHex(c.first, false);
    EXPECT_GT(S()->held_count, 0) << c.first;
    FeedHex(c.second, true);
    EXPECT_EQ(S()->held_count, 0) << c.first;
  }
  // The last one: RA filled 0-3.
  EXPECT_EQ(Text(0, 4), "****");
}

TEST_F(Stream3270Test, SfeSplitAcrossBlocksGivesTheSameField) {
  FeedHex("F5C3 29 03 C0E8", false);
  FeedHex("42F2 C101 C1");
  EXPECT_EQ(S()->chars[0], 0xA8);
  EXPECT_EQ(S()->attrs[0], 0x82);
  EXPECT_EQ(S()->triggers[0], 1);
  EXPECT_EQ(Text(1, 1), "A");
}

// A block that cannot be joined to the held bytes for want of memory is
// dropped, and so are the held bytes: the next block starts afresh rather
// than behind the stale start of an order.
TEST_F(Stream3270Test, AJoinWithoutMemoryDropsTheHeldBytesWithTheBlock) {
  FeedHex("F5C3 11C1", false);  // Erase/Write, then SBA cut inside its address
  ASSERT_GT(S()->held_count, 0);
  Set_3270_join_allocator_for_test([](size_t) -> void* { return nullptr; });
  FeedHex("50");
  Set_3270_join_allocator_for_test(nullptr);
  EXPECT_EQ(S()->held_count, 0) << "nothing is kept for a block that was lost";
  // A Write whose text lands at the write address the Erase/Write left (0).
  // Joined to the stale "11 C1" it would read as an SBA to another address.
  FeedHex("F1C3 C1C2");
  EXPECT_EQ(Text(0, 2), "AB");
}

// ------------------------------------------------------------ TN3270E

class Tn3270eStreamTest : public Session3270Test {
 protected:
  void SetUp() override { StartSession(kType3278E, true); }
};

TEST_F(Tn3270eStreamTest, Strips3270DataHeaders) {
  Feed(Join({Hex("00 00 01 0002 F5C3"), Ebcdic("HELLO")}));
  EXPECT_EQ(Text(0, 5), "HELLO");
  EXPECT_TRUE(S()->state_flags & k3270Bound);
}

TEST_F(Tn3270eStreamTest, OtherDataTypesAreNeverParsedAs3270Data) {
  Feed(Join({Hex("00 00 00 0000 F5C3"), Ebcdic("KEEP")}));
  struct Case {
    const char* name;
    const char* header;
  } cases[] = {{"SCS-DATA", "01 00 00 0001"},  {"RESPONSE", "02 00 00 0001"},
               {"NVT-DATA", "05 00 00 0001"},  {"REQUEST", "06 00 00 0001"},
               {"PRINT-EOJ", "08 00 00 0001"}, {"unknown 9", "09 00 02 0001"}};
  for (const Case& c : cases) {
    Feed(Join({Hex(c.header), Hex("F5C3"), Ebcdic("GARBAGE")}));
    EXPECT_EQ(Text(0, 4), "KEEP") << c.name;
  }
}

TEST_F(Tn3270eStreamTest, ARecordKeepsItsTypeOverLaterBlocks) {
  Feed(Join({Hex("00 00 00 0000 F5C3"), Ebcdic("KEEP")}));
  FeedHex("05 00 00 0001 F5", false);
  FeedHex("C3 C1C1C1C1");  // no header: still the NVT record
  EXPECT_EQ(Text(0, 4), "KEEP");
  Feed(Join({Hex("00 00 00 0002 F5C3"), Ebcdic("NEXT")}));
  EXPECT_EQ(Text(0, 4), "NEXT");
}

TEST_F(Tn3270eStreamTest, BindImageAndUnbindSwitchTheBoundState) {
  EXPECT_FALSE(S()->state_flags & k3270Bound);
  FeedHex("03 00 00 0000 31010303B1903080");
  EXPECT_TRUE(S()->state_flags & k3270Bound);
  Feed(Join({Hex("00 00 00 0001 F5C3"), Ebcdic("APP")}));
  FeedHex("04 00 00 0002 01");
  EXPECT_FALSE(S()->state_flags & k3270Bound);
  EXPECT_EQ(Text(0, 3), "   ") << "unbinding clears the display";
}

TEST_F(Tn3270eStreamTest, SscpLuDataIsShownAsPlainTextLines) {
  Feed(Join({Hex("07 00 00 0000 15"), Ebcdic("LOGO"), Hex("15 15"), Ebcdic("ENTER NAME")}));
  EXPECT_EQ(Text(80, 4), "LOGO");
  EXPECT_EQ(Text(240, 10), "ENTER NAME");
  EXPECT_EQ(S()->cursor_address, 250);
  EXPECT_FALSE(S()->state_flags & k3270Bound);
}

TEST_F(Tn3270eStreamTest, AHeaderCutShortWaitsForTheRest) {
  FeedHex("00 00", false);
  Feed(Join({Hex("00 0000 F5C3"), Ebcdic("OK")}));
  EXPECT_EQ(Text(0, 2), "OK");
}

// ------------------------------------------------------------ bad records

TEST_F(Stream3270Test, BadAddressesChangeNothing) {
  FeedHex("F5C3 114045 C1");
  struct Case {
    const char* name;
    const char* orders;
  } cases[] = {
      {"SBA beyond the screen", "11 0780 C2"},  // 1920: next data goes on at 6
      {"SBA with an invalid header", "11 8010 C2"},
      {"EUA beyond the screen", "12 3FFF C2"},
  };
  for (const Case& c : cases) {
    Feed(Join({Hex("F1C3 114045 C1"), Hex(c.orders)}));
    EXPECT_EQ(Text(5, 2), "AB") << c.name;
  }
}

TEST_F(Stream3270Test, RepeatToABadAddressDropsTheWholeOrder) {
  FeedHex("F5C3 114045 3C 8010 5C C2");
  EXPECT_EQ(Text(5, 2), "B ") << "the operand bytes are not written as data";
  FeedHex("F5C3 114045 3C 0780 08 5C C3");
  EXPECT_EQ(Text(5, 2), "C ");
}

TEST_F(Stream3270Test, ModifyFieldWithoutAFieldLeavesTheCharacter) {
  FeedHex("F5C3 C1 114040 2C 01 C0F0 C2");
  EXPECT_EQ(S()->attrs[0], 0);
  EXPECT_EQ(Text(0, 2), "B ") << "MF consumed its pairs and left the address";
}

TEST_F(Stream3270Test, ARecordEndingInsideAnOrderDropsIt) {
  FeedHex("F5C3 C1 29 03 C0");
  EXPECT_EQ(S()->held_count, 0);
  FeedHex("F1C3 C2");
  EXPECT_EQ(Text(0, 2), "AB") << "the next record starts clean";
}

TEST_F(Stream3270Test, StructuredFieldLengthsAreChecked) {
  struct Case {
    const char* name;
    const char* record;
  } cases[] = {
      {"longer than 4096", "F3 1001 40 00 F5C3 C1"},
      {"shorter than its header", "F3 0002 40 00 F5C3 C1"},
      {"zero-length field takes the rest", "F3 0000 99 C1C1"},
  };
  for (const Case& c : cases) {
    FeedHex("F5C3 C2");
    FeedHex(c.record);
    EXPECT_EQ(Text(0, 1), "B") << c.name;
  }
}

TEST_F(Stream3270Test, DeeplyNestedEmbeddedStreamsStop) {
  // Each level: WSF and an Outbound 3270DS field around the next level.
  std::vector<BYTE> record = Join({Hex("F5C3"), Ebcdic("Z")});
  for (int level = 0; level < 12; ++level) {
    int length = static_cast<int>(record.size()) + 4;
    std::vector<BYTE> wrapped = {0xF3, static_cast<BYTE>(length >> 8),
                                 static_cast<BYTE>(length & 0xFF), 0x40, 0x00};
    wrapped.insert(wrapped.end(), record.begin(), record.end());
    record = wrapped;
  }
  Feed(record);
  EXPECT_EQ(Text(0, 1), " ");
  EXPECT_EQ(S()->parse_state, k3270ExpectCommand);
}

TEST_F(Stream3270Test, ACompleteScreenCountsATransactionAndAsksForADisplay) {
  g_bDisplayUpdateRequested = 0;
  FeedHex("F5C3 C1", false);
  EXPECT_EQ(Get_transaction_count(kSession), 0u);
  FeedHex("C2");
  EXPECT_EQ(Get_transaction_count(kSession), 1u);
  EXPECT_EQ(g_bDisplayUpdateRequested, 1);
  EXPECT_EQ(g_bScreenComplete, 1);
  EXPECT_EQ(Message_beep_count(), 1);
  // The connection layer may ask for no screen processing.
  Process_3270_data(kSession, Hex("F1C3 C3").data(), 3, 1, 1, 1);
  EXPECT_EQ(Get_transaction_count(kSession), 1u);
}

TEST_F(Stream3270Test, TheScreenCommandMarkerSetsTheScannerState) {
  g_pSettings->CmdMarkerRow = 1;
  g_pSettings->CmdMarkerColumn = 2;
  struct Case {
    const char* text;
    DWORD state;
  } cases[] = {{"CMD:SS0", kScanMarkerOff},
               {"CMD:SS1", kScanMarkerOn},
               {"CMD:SS2", kScanMarkerOffForwardTrigger}};
  for (const Case& c : cases) {
    g_nScanMarkerState = kScanMarkerNone;
    std::vector<BYTE> text = Ebcdic(c.text);
    text[3] = 0x7A;  // ':'
    Feed(Join({Hex("F5C3 11C152"), text}));
    EXPECT_EQ(g_nScanMarkerState, c.state) << c.text;
  }
}

}  // namespace
}  // namespace qx::test
