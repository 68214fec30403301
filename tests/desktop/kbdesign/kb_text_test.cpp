// The .KB reader and writer, and the compiler read back through the
// client's own .KBB reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "desktop/kbdesign/kb_bitmap.h"
#include "desktop/kbdesign/kb_keynames.h"
#include "desktop/kbdesign/kb_text.h"
#include "shared/keyboard/kbb_file.h"
#include "tests/support/device_test.h"

namespace {

// The body goes in untouched, directly before end_kbd, so it must bring its own line end after its
// last line. The leading comment takes the place of the text's first line, which the reader keeps
// apart as firstLine.
std::string One_keyboard(const std::string& body, const std::string& define = "define_kbd,ONE") {
  return "; head\r\n" + define + "\r\n" + body + "end_kbd,ONE\r\n";
}

// One line of text and the fields it must give. In rows that are refused, only line and accepted
// count, because the test returns before it compares the rest.
struct KeyCase {
  const char* line;
  bool accepted;
  const char* label;
  int row, col, height, width, type, value, reverse;
};

class KeyLines : public ::testing::TestWithParam<KeyCase> {};

// The order of the names matters twice: a key of type 1 stores the index of the keyboard it names,
// and NUM stands before NUMERIC, of which it is a prefix. A reader that matched only the beginning
// of a name would give NUMERIC the value 0 instead of 1.
TEST_P(KeyLines, ReadAsTheirFieldsSay) {
  const KeyCase& c = GetParam();
  const std::vector<std::string> names = {"NUM", "NUMERIC", "ALPHA"};
  CKeyInfo key;
  ASSERT_EQ(ParseKeyLine(c.line, names, &key), c.accepted) << c.line;
  if (!c.accepted) return;
  EXPECT_EQ(key.label, c.label);
  EXPECT_EQ(key.row, c.row);
  EXPECT_EQ(key.col, c.col);
  EXPECT_EQ(key.height, c.height);
  EXPECT_EQ(key.width, c.width);
  EXPECT_EQ(key.type, c.type);
  EXPECT_EQ(key.value, c.value);
  EXPECT_EQ(key.reverse, c.reverse);
  EXPECT_TRUE(key.autoLabel.empty());
}

// Quoted characters become their code, so 'A' reads as 65, and the comma inside ',' does not split
// the field. Keyboard names match without regard to case (alpha gives 2), and an unknown one
// (BETA) gives 0. A quote inside a label belongs to it. "Twelve chars" loses its twelfth
// character, as the compiled label field has 12 bytes and the text in it ends with a zero. Three
// numbers after the label are enough for a key; two are not, nor is a label without both its
// quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyLines,
    ::testing::Values(
        KeyCase{"key \"A\",           0,   2,    14,    14,    0,    'A',    0", true, "A", 0, 2, 14, 14, 0, 65, 0},
        KeyCase{"key \"Tab\",         0,   2,    14,    14,    0,      9,    1", true, "Tab", 0, 2, 14, 14, 0, 9, 1},
        KeyCase{"key \"Cfg\", 0, 2, 14, 14, 0, 0x2E00, 0", true, "Cfg", 0, 2, 14, 14, 0, 0x2E00, 0},
        KeyCase{"key \"N\", 1, 2, 3, 4, 1, NUMERIC, 0", true, "N", 1, 2, 3, 4, 1, 1, 0},
        KeyCase{"key \"N\", 1, 2, 3, 4, 1, NUM, 1", true, "N", 1, 2, 3, 4, 1, 0, 1},
        KeyCase{"key \"N\", 1, 2, 3, 4, 1, BETA, 0", true, "N", 1, 2, 3, 4, 1, 0, 0},
        KeyCase{"key \"N\", 1, 2, 3, 4, 1, alpha, 0", true, "N", 1, 2, 3, 4, 1, 2, 0},
        KeyCase{"key \"Comma\", 1, 2, 3, 4, 0, ',', 1", true, "Comma", 1, 2, 3, 4, 0, ',', 1},
        KeyCase{"key \"Q\"\", 1, 2, 3, 4, 0, 34, 0", true, "Q\"", 1, 2, 3, 4, 0, 34, 0},
        KeyCase{"key \"Twelve chars\", 1, 2, 3", true, "Twelve char", 1, 2, 3, 0, 0, 0, 0},
        // A short line ends at its own end: the missing fields read 0.
        KeyCase{"key \"Short\", 5, 6, 7, 8", true, "Short", 5, 6, 7, 8, 0, 0, 0},
        KeyCase{"key \"Short\", 5, 6", false, "", 0, 0, 0, 0, 0, 0, 0},
        KeyCase{"key \"Open, 5, 6, 7, 8", false, "", 0, 0, 0, 0, 0, 0, 0},
        KeyCase{"key Bare, 5, 6, 7, 8", false, "", 0, 0, 0, 0, 0, 0, 0}));

// Four define lines cover one rule each: a position above the foot of the screen, a column other
// than 0, a missing kbd_size, and an empty name. The expected rows all put the bottom edge at 240.
TEST(KbReader, SizesArePulledDownDerivedAndCorrected) {
  const std::string text =
      "; first\r\n"
      "define_kbd,A\r\nkbd_position 0, 100\r\nkbd_size 160, 59\r\nend_kbd,A\r\n"
      "define_kbd,B,1\r\nkbd_position 10, 0\r\nkbd_size 160, 59\r\nend_kbd,B\r\n"
      "define_kbd,C\r\nkey \"k\", 20, 0, 14, 14, 0, 65, 0\r\nend_kbd,C\r\n"
      "define_kbd,\r\nkey \"lost\", 0, 0, 14, 14, 0, 65, 0\r\nend_kbd,\r\n";
  const KbText kb = ReadKeyboardText(text);
  EXPECT_EQ(kb.firstLine, "; first\r\n");
  // The define line without a name makes no keyboard, and its key goes with it rather than joining
  // keyboard C.
  ASSERT_EQ(kb.keyboards.size(), 3u);
  // 240 - 59 = 181, in place of the 100 in the text.
  EXPECT_EQ(kb.keyboards[0].y, 181);
  EXPECT_EQ(kb.keyboards[1].x, 0);
  EXPECT_EQ(kb.keyboards[1].temporary, 1);
  // Without a kbd_size line the size is derived. The key ends at column 14, yet the width is 160,
  // while the height follows the key: row 20 + height 14 + 1 = 35. The position comes from that
  // height, 240 - 35 = 205.
  EXPECT_EQ(kb.keyboards[2].width, 160);
  EXPECT_EQ(kb.keyboards[2].height, 35);
  EXPECT_EQ(kb.keyboards[2].y, 205);
}

// A keyboard shown pulled down to the foot of the screen is written back at
// the place its file held unless the person moved it (a save of a file
// nobody edited moved the device's keyboard from 0, 135 to 0, 215).
TEST(KbReader, AKeyboardNobodyMovedIsWrittenAtItsFilesPlace) {
  const std::string text = One_keyboard("kbd_position 0, 135\r\nkbd_size 240, 25\r\n");
  KbText kb = ReadKeyboardText(text);
  ASSERT_EQ(kb.keyboards.size(), 1u);
  EXPECT_EQ(kb.keyboards[0].y, 215);  // shown at the foot
  EXPECT_NE(WriteKeyboardText(kb).find("kbd_position 0, 135\r\n"), std::string::npos);
  // Made taller, it grows upwards from where it is shown: a move.
  kb.keyboards[0].height += 10;
  // Height and position must change together to keep the bottom edge: 205 + 35 is 240, as 215 + 25
  // was. As the position now differs from the one shown after reading, the 135 from the file no
  // longer applies.
  kb.keyboards[0].y -= 10;
  EXPECT_NE(WriteKeyboardText(kb).find("kbd_position 0, 205\r\nkbd_size 240, 35\r\n"), std::string::npos);
}

TEST(KbReader, LinuxLineEndsAndLongLinesReadLikeCrLf) {
  const std::string crlf = One_keyboard("kbd_size 160, 59\r\nkey \"A\", 0, 0, 14, 14, 0, 'A', 0\r\n");
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  const KbText a = ReadKeyboardText(crlf), b = ReadKeyboardText(lf);
  ASSERT_EQ(b.keyboards.size(), 1u);
  ASSERT_EQ(b.keyboards[0].keys.size(), 1u);
  // The first line is kept with its own line end, so "; head" takes 8 characters in one text and 7
  // in the other. Everything after it must be equal, because the writer makes the other line ends
  // itself.
  EXPECT_EQ(WriteKeyboardText(a).substr(8), WriteKeyboardText(b).substr(7));

  // The compiled bytes hold no trace of the line ends, so here the two results are compared whole.
  std::vector<BYTE> fromLf, fromCrLf;
  KbCompileError error;
  ASSERT_TRUE(CompileKeyboardText(lf, &fromLf, &error));
  ASSERT_TRUE(CompileKeyboardText(crlf, &fromCrLf, &error));
  EXPECT_EQ(fromLf, fromCrLf);
}

// The picture is turned into hex and put on a single bitmap_data line. The declared size decides
// how many bytes are taken: surplus digits are dropped, and too few leave the keyboard without a
// picture.
TEST(KbReader, APictureOnOneLongLineOrWithSurplusDataIsKept) {
  std::vector<uint32_t> pixels(10 * 7);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 0x030507);
  HBITMAP bitmap = CreateBitmap(10, 7, 1, 32, pixels.data());
  const std::vector<BYTE> picture = BitmapFileBytes(bitmap);
  DeleteObject(bitmap);
  // 54 bytes of headers, then 7 rows of 10 pixels at 4 bytes each: 54 + 280 = 334. Rows of 40
  // bytes need no padding.
  ASSERT_EQ(picture.size(), 54u + 40 * 7);
  const std::string size = std::to_string(picture.size());
  std::string hex;
  for (BYTE byte : picture) {
    // Two hex digits and the closing zero that snprintf writes.
    char pair[3];
    snprintf(pair, sizeof pair, "%02X", byte);
    hex += pair;
  }
  // "ABCD" adds two bytes beyond the declared size; the picture must come out the same with and
  // without them.
  for (const std::string& surplus : {std::string(), std::string("ABCD")}) {
    const std::string text =
        One_keyboard("bitmap_start " + size + "\r\nbitmap_data " + hex + surplus + "\r\nbitmap_end\r\n");
    EXPECT_EQ(ReadKeyboardText(text).keyboards.at(0).picture, picture);
    std::vector<BYTE> bytes;
    KbCompileError error;
    ASSERT_TRUE(CompileKeyboardText(text, &bytes, &error));
    ASSERT_GE(bytes.size(), picture.size() + 4);
    // The picture is the last thing in the compiled bytes of a single keyboard, so it can be
    // compared from the end without knowing where the records before it stop.
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - static_cast<long>(picture.size()), bytes.end()), picture);
  }
  // Too little data: no picture.
  const std::string shortText =
      One_keyboard("bitmap_start " + std::to_string(picture.size() + 1) + "\r\nbitmap_data " + hex + "\r\nbitmap_end\r\n");
  EXPECT_TRUE(ReadKeyboardText(shortText).keyboards.at(0).picture.empty());
  // The declared size of bytes that are no .bmp file: no picture either.
  const std::string garbage =
      One_keyboard("bitmap_start 4\r\nbitmap_data 424D0000\r\nbitmap_end\r\n");
  // Here the declared count and the data agree at 4 bytes, so it is the content that gets the
  // picture refused, not the length.
  EXPECT_TRUE(ReadKeyboardText(garbage).keyboards.at(0).picture.empty());
}

// The layout is compared as one whole string, so any change of spacing or column width in the
// writer shows up here. The second half checks that the written text can be read back and then
// stays stable.
TEST(KbWriter, WritesTheFixedLayout) {
  KbText kb;
  kb.firstLine = ";  **Created by Brantome**";
  CKeyboardInfo a;
  a.name = "ALPHA";
  a.temporary = 1;
  a.x = 0, a.y = 181, a.width = 160, a.height = 59;
  a.emulation = 16;
  // One key object is changed and pushed again and again, so fields carry over: row 14, set for
  // "Cfg", also holds for the last key. Row, column and size that are not set show the defaults 0,
  // 0, 14 and 14.
  CKeyInfo key;
  key.label = "Elevenchars";
  key.value = 9;
  a.keys.push_back(key);
  key.label = "";
  key.value = 65;
  a.keys.push_back(key);
  key.label = "Cfg";
  key.row = 14;
  key.value = 0x2E00;
  a.keys.push_back(key);
  key.label = "Q\"";
  key.type = 1;
  key.value = 0;
  key.reverse = 1;
  a.keys.push_back(key);
  kb.keyboards.push_back(a);
  // The form of a value depends on the key: 9 is written as a number, 65 as 'A', 0x2E00 in hex,
  // and for type 1 the name of the keyboard at that index, here ALPHA for 0. The change from row 0
  // to row 14 puts an empty line between the keys. The font line appears although the test sets no
  // font.
  const std::string expected =
      ";  **Created by Brantome**\r\n"
      ";\r\n; key \"Label\", row, col, height, width, key_type, key_value, reverse\r\n;\r\n"
      "; key_type:  0-ASCII/Function Key; 1-Keyboard Key\r\n"
      "; reverse:   0-Normal Video        1-Reverse Video\r\n\r\n"
      "define_kbd,ALPHA,1\r\nkbd_position 0, 181\r\nkbd_size 160, 59\r\nfont Arial\r\nemulation 16\r\n"
      "\r\n;   label           row  col  height  width  type  value   rev\r\n"
      "key \"Elevenchars\",   0,   0,    14,    14,    0,      9,    0\r\n"
      "key \"\",              0,   0,    14,    14,    0,    'A',    0\r\n"
      "\r\n"
      "key \"Cfg\",          14,   0,    14,    14,    0,   0x2E00,  0\r\n"
      "key \"Q\"\",           14,   0,    14,    14,    1,   ALPHA, 1\r\n"
      "\r\nend_kbd,ALPHA\r\n\r\n\r\n";
  EXPECT_EQ(WriteKeyboardText(kb), expected);

  // Read and written again: the first line keeps its own end.
  const KbText again = ReadKeyboardText(expected);
  const std::string second = WriteKeyboardText(again);
  // The first line is 26 characters long. It was read with its line end and the writer adds
  // another, which makes 30 characters and one empty line.
  EXPECT_EQ(second.substr(0, 30), ";  **Created by Brantome**\r\n\r\n");
  const KbText third = ReadKeyboardText(second);
  ASSERT_EQ(third.keyboards.size(), 1u);
  EXPECT_EQ(third.keyboards[0].keys.size(), 4u);
  EXPECT_EQ(third.keyboards[0].keys[3].label, "Q\"");
  // The extra empty line does not grow with each save: reading takes only the first line with its
  // one end, so from the second writing on the text stays the same.
  EXPECT_EQ(WriteKeyboardText(third), second);
}

TEST(KbWriter, AKeyboardReadWithoutAFontLineIsWrittenWithoutOneAndAFontLineStays) {
  const std::string text =
      "; first\r\ndefine_kbd,PLAIN\r\nkbd_size 160, 59\r\nkey \"a\", 0, 0, 14, 14\r\nend_kbd,PLAIN\r\n"
      "define_kbd,FACED\r\nkbd_size 160, 59\r\nfont Tahoma\r\nkey \"b\", 0, 0, 14, 14\r\nend_kbd,FACED\r\n";
  const std::string written = WriteKeyboardText(ReadKeyboardText(text));
  const size_t faced = written.find("define_kbd,FACED");
  ASSERT_NE(faced, std::string::npos);
  // PLAIN comes first in the output, so a font line written for it would be found before the one
  // searched for from FACED's define line, and the two positions would differ.
  EXPECT_EQ(written.find("font"), written.find("font Tahoma\r\n", faced)) << written;
}

// The array holds one keyboard, so index 7 has no name to write. The name of keyboard 0 takes its
// place, followed by the reverse field 0.
TEST(KbWriter, AKeyboardKeyPointingPastTheArrayNamesKeyboardZero) {
  KbText kb;
  CKeyboardInfo a;
  a.name = "ONLY";
  CKeyInfo key;
  key.type = 1;
  key.value = 7;
  a.keys.push_back(key);
  kb.keyboards.push_back(a);
  EXPECT_NE(WriteKeyboardText(kb).find("ONLY, 0\r\n"), std::string::npos);
}

// The compiled bytes of two small keyboards, as commented hex.
TEST(KbCompiler, WritesTheRecordsByteForByte) {
  // Key "x" names CD before CD is defined, so the names of all keyboards must be known before the
  // key lines are resolved.
  const std::string text =
      "define_kbd,AB\r\nkbd_size 160, 0\r\nfont Tahoma\r\n"
      "key \"x\", 1, 2, 3, 4, 1, CD, 1\r\nend_kbd,AB\r\n"
      "define_kbd,CD,1\r\nkbd_size 10, 20\r\nfont ARIAL\r\nkey \"y\", 5, 6, 7, 8\r\nkey \"z\", 0, 0, 1, 1, 1, NONE, 0\r\nend_kbd,CD\r\n";
  std::vector<BYTE> bytes;
  KbCompileError error;
  ASSERT_TRUE(CompileKeyboardText(text, &bytes, &error));
  // The two offsets are 16 bits each and start at byte 5, so the table ends at 5 + 2 * 2 = 9,
  // where the first keyboard begins.
  std::vector<BYTE> expected = {0x00, 0x02, 0x00, 0x00, 0x02, 0x09, 0x00};  // mark, count 2, first at 9
  expected.push_back(0x00);  // second offset, patched below
  expected.push_back(0x00);
  // AB: name, 1 key, not temporary
  const BYTE ab[] = {'A', 'B'};
  expected.insert(expected.end(), ab, ab + 2);
  // Two letters and 18 zeros fill a name field of 20 bytes.
  expected.resize(expected.size() + 18, 0);
  expected.push_back(1);
  expected.push_back(0);
  // A 12-byte label, then col, row, width, height (u16), type, reverse, value (u16).
  const auto key = [&expected](char label, std::vector<BYTE> fields) {
    expected.push_back(static_cast<BYTE>(label));
    expected.resize(expected.size() + 11, 0);
    expected.insert(expected.end(), fields.begin(), fields.end());
  };
  // The record's order differs from the text's: row 1, col 2, height 3, width 4 become col 2, row
  // 1, width 4, height 3, and reverse comes before value.
  key('x', {2, 0, 1, 0, 4, 0, 3, 0, 1, 1, 1, 0});  // leads to CD, reversed
  // no size (height 0); font Tahoma: tag 3, offset 5 bytes on, tag 0, text
  const uint32_t fontAt = static_cast<uint32_t>(expected.size() + 1 + 5);
  expected.push_back(3);
  for (int i = 0; i < 4; ++i) expected.push_back(static_cast<BYTE>(fontAt >> (8 * i)));
  expected.push_back(0);
  for (char c : std::string("Tahoma")) expected.push_back(static_cast<BYTE>(c));
  expected.push_back(0);
  // The font text with its zero ends at 68, which is where CD starts; only now can its offset be
  // filled in.
  const size_t second = expected.size();
  expected[7] = static_cast<BYTE>(second);
  expected[8] = static_cast<BYTE>(second >> 8);
  // CD: temporary, 2 keys; "y" with type, value and reverse 0; "z" names no keyboard: 0
  expected.push_back('C');
  expected.push_back('D');
  expected.resize(expected.size() + 18, 0);
  expected.push_back(2);
  expected.push_back(1);
  key('y', {6, 0, 5, 0, 8, 0, 7, 0, 0, 0, 0, 0});
  key('z', {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0});
  // The font in the text is spelled ARIAL, so the check that leaves out the default font does not
  // depend on case.
  const BYTE size[] = {2, 10, 0, 20, 0, 0};  // size record, then the end tag (Arial: no font)
  expected.insert(expected.end(), size, size + 6);
  EXPECT_EQ(bytes, expected);
}

// Each case goes over one limit. 256 keys do not fit the single byte that holds a keyboard's key
// count.
TEST(KbCompiler, RefusesATextWithoutKeyboardsOrWithMoreThanTheFormatHasRoomFor) {
  std::string many;
  for (int i = 0; i < 26; ++i) many += "define_kbd,K" + std::to_string(i) + "\r\nend_kbd\r\n";
  std::string keys;
  for (int i = 0; i < 256; ++i) keys += "key \"k\", 0, 0, 14, 14, 0, 65, 0\r\n";
  // 12 keyboards of 250 keys stay under the other two limits, but 3000 keys of 24 bytes make 72000
  // bytes, more than the 16-bit offsets can reach.
  std::string huge;
  for (int k = 0; k < 12; ++k) {
    huge += "define_kbd,H" + std::to_string(k) + "\r\n";
    for (int i = 0; i < 250; ++i) huge += "key \"k\", 0, 0, 14, 14, 0, 65, 0\r\n";
    huge += "end_kbd\r\n";
  }
  const struct {
    std::string text;
    KbCompileError error;
  } cases[] = {{"", KbCompileError::kNoKeyboard},
               {"; a comment\r\nkey \"k\", 0, 0, 14, 14, 0, 65, 0\r\n", KbCompileError::kNoKeyboard},
               {many, KbCompileError::kTooManyKeyboards},
               {One_keyboard(keys), KbCompileError::kTooManyKeys},
               {huge, KbCompileError::kRecordsTooLarge}};
  for (const auto& c : cases) {
    // The vector starts with a byte in it, so finding it empty shows that a failed compile clears
    // what the caller passed in.
    std::vector<BYTE> bytes = {1};
    KbCompileError error = KbCompileError::kNone;
    EXPECT_FALSE(CompileKeyboardText(c.text, &bytes, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(Kb_compile_error_text(error).empty());
  }
}

class KbCompileFile : public qx::test::DeviceTest {};

// The compiler's output goes through the client's own reader, so both sides must agree on the
// format. Then three failures follow, each of which must return 0: a refused text, an output that
// cannot be replaced, and a source that does not exist.
TEST_F(KbCompileFile, TheClientReadsWhatIsCompiledAndAFailedCompileKeepsTheOldFile) {
  WriteDeviceFile(u"\\kb\\T.KB", "define_kbd,ALPHA\r\nkbd_size 160, 59\r\nkey \"A\", 0, 0, 14, 14, 0, 'A', 0\r\n"
                                  "key \"Num\", 0, 14, 14, 14, 1, NUM, 0\r\nend_kbd\r\n"
                                  "define_kbd,NUM,1\r\nkey \"Off\", 0, 0, 14, 14, 2, 0, 1\r\nend_kbd\r\n");
  std::string message;
  ASSERT_EQ(CompileKeyboardFile(u"\\kb\\T.KB", &message), 1) << message;
  KbbFile file;
  SIZE hint{};
  const char* status = "";
  ASSERT_EQ(Read_kbb_file(u"\\kb\\T.KBB", &file, &hint, &status), 1) << status;
  ASSERT_EQ(file.keyboards.size(), 2u);
  EXPECT_STREQ(file.keyboards[0].name, "ALPHA");
  EXPECT_STREQ(file.keyboards[1].name, "NUM");
  EXPECT_EQ(file.keyboards[1].oneShot, 1);
  KbbKey key{};
  // Type 1 in the text arrives as kKbbSwitch with the index of NUM, and type 2 further down as
  // kKbbClose.
  ASSERT_TRUE(Kbb_key(file, 0, 1, &key));
  EXPECT_EQ(key.action, kKbbSwitch);
  EXPECT_EQ(key.value, 1);
  ASSERT_TRUE(Kbb_key(file, 1, 0, &key));
  EXPECT_EQ(key.action, kKbbClose);

  // A text the compiler refuses leaves the old .KBB whole, with a message naming it.
  const std::string old = ReadDeviceFile(u"\\kb\\T.KBB");
  std::string many;
  for (int i = 0; i < 26; ++i) many += "define_kbd,K" + std::to_string(i) + "\r\nend_kbd\r\n";
  WriteDeviceFile(u"\\kb\\T.KB", many);
  EXPECT_EQ(CompileKeyboardFile(u"\\kb\\T.KB", &message), 0);
  EXPECT_NE(message.find("T.KBB"), std::string::npos) << message;
  EXPECT_EQ(ReadDeviceFile(u"\\kb\\T.KBB"), old);

  // An output that cannot be replaced: the old file stays too.
  WriteDeviceFile(u"\\ro\\T.KB", "define_kbd,A\r\nend_kbd\r\n");
  WriteDeviceFile(u"\\ro\\T.KBB\\inside", "x");  // a folder in the .KBB's place
  EXPECT_EQ(CompileKeyboardFile(u"\\ro\\T.KB", &message), 0);
  EXPECT_NE(message.find("T.KBB"), std::string::npos) << message;
  // The file within shows that the folder was neither removed nor emptied to make room for the
  // output.
  EXPECT_EQ(ReadDeviceFile(u"\\ro\\T.KBB\\inside"), "x");
  EXPECT_EQ(CompileKeyboardFile(u"\\missing\\T.KB", &message), 0);
}

}  // namespace

namespace {

TEST(KbKeyNames, TheTableHoldsTheNamedRowsThenThePrintableOnes) {
  const std::vector<KbKeyName>& names = Kb_key_names();
  ASSERT_EQ(names.size(), 293u);
  // 199 listed rows and the 94 printable characters from ! to ~ make the 293 rows. The rows
  // checked at 198 and 199 fix the border between the two groups.
  size_t listed = 0;
  for (const KbKeyName& row : names) listed += (row.mask & kKbListedName) != 0;
  EXPECT_EQ(listed, 199u);
  EXPECT_STREQ(names[0].name, "Program Information");
  EXPECT_STREQ(names[198].name, "Space");
  EXPECT_STREQ(names[199].name, "!");
  EXPECT_EQ(names[292].code, '~');
  EXPECT_EQ(names[292].mask, 0x013E);
  struct Case {
    uint32_t emulation;
    WORD code;
    const char* name;  // null: none listed
  };
  // The same code can have another name in another emulation: 13 is Enter, Enter/Send or Field
  // Exit, and 0x5D00 is F20 or System Modes Menu. 0x3B00 is listed for 2 but not for 1. 'A' finds
  // nothing although the table has printable rows, because the search returns listed names only.
  const Case cases[] = {{8, 13, "Enter"},        {4, 13, "Enter/Send"}, {2, 13, "Field Exit"},
                        {2, 0x3B00, "F1"},       {1, 0x3B00, nullptr},  {0x100, 0x6100, "F24"},
                        {0x10, 0x5D00, "F20"},   {0x20, 0x5D00, "System Modes Menu"},
                        {8, 0xCE32, "^@"},       {0x10, 0x1C, "^\\"},   {1, 'A', nullptr},
                        {0x20, 0x7F, "Delete"},  {1, 0x2E00, "Terminal Config"}};
  for (const Case& c : cases) {
    const KbKeyName* row = Kb_find_listed_key_name(c.emulation, c.code);
    if (!c.name) {
      EXPECT_EQ(row, nullptr) << std::hex << c.code;
    } else {
      // ASSERT rather than EXPECT, because the next line reads through the pointer.
      ASSERT_NE(row, nullptr) << std::hex << c.code;
      EXPECT_STREQ(row->name, c.name);
    }
  }
  EXPECT_EQ(Kb_emulations().size(), 7u);
  EXPECT_STREQ(Kb_emulations()[4].name, "VT220/XTERM");
}

}  // namespace
