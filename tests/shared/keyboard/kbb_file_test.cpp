// The .KBB writer and reader: the designer's layout byte for byte, the
// reader's versions and edge cases, bad files refused or mended, pictures
// made from the bitmap fixtures (ImageMagick, tests/fixtures/bmp), and the
// key geometry at 240 and 480 pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shared/keyboard/kbb_file.h"
#include "shared/keyboard/kbb_writer.h"

namespace {

using Bytes = std::vector<BYTE>;

// The casts narrow the int arguments to the record's field widths, so a position of 65535, as the
// geometry test passes, is kept whole. The defaults make a key of 16 by 14 units of type 0.
KbbKeyRecord Key(const char* label, int col, int row, int width = 16, int height = 14, int type = 0, int value = 0) {
  KbbKeyRecord key;
  key.label = label;
  key.col = static_cast<WORD>(col);
  key.row = static_cast<WORD>(row);
  key.width = static_cast<WORD>(width);
  key.height = static_cast<WORD>(height);
  key.type = static_cast<BYTE>(type);
  key.value = static_cast<WORD>(value);
  return key;
}

// Lays the keys out ten to a row, in steps of 16 across and 14 down, with values counting up from
// 'a'. Key 2 is at (32, 0) with value 'c', and key 12 at (32, 14) with value 'm'. A count of 0
// gives a keyboard whose keys the caller sets itself.
KbbKeyboardRecord Keyboard(const char* name, int keys) {
  KbbKeyboardRecord keyboard;
  keyboard.name = name;
  for (int i = 0; i < keys; ++i) keyboard.keys.push_back(Key("k", 16 * (i % 10), 14 * (i / 10), 16, 14, 0, 'a' + i));
  return keyboard;
}

// For layouts that must be accepted: a refusal fails the test but does not stop it, and the bytes
// come back as they are. Tests of refusal call Write_kbb_bytes directly.
Bytes Written(const std::vector<KbbKeyboardRecord>& keyboards) {
  Bytes bytes;
  EXPECT_TRUE(Write_kbb_bytes(keyboards, &bytes));
  return bytes;
}

// A file that cannot be opened gives an empty vector and no failure of its own, so a caller that
// depends on the picture has to check for that.
Bytes Fixture(const char* name) {
  std::ifstream in(std::string(QX_SOURCE_DIR) + "/tests/fixtures/bmp/" + name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  return Bytes(text.begin(), text.end());
}

// Little-endian, like the file's offsets: the bytes 0x10, 0x01 give 272. The shift binds tighter
// than the |.
unsigned U16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
// The top byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

// Reads in its constructor, so a test declares one and looks at the outcome. Several tests pass a
// temporary vector and use the file afterwards, which means that what the reader keeps must not
// point into the bytes it was given.
struct Read {
  KbbFile file;
  SIZE hint{};
  const char* status = "";
  int result = 0;
  explicit Read(const Bytes& bytes) { result = Read_kbb_bytes(bytes.data(), bytes.size(), &file, &hint, &status); }
};

// A head of 5 bytes and a table of one 2-byte offset for each keyboard put the first record at 5 +
// 2 * 2 = 9. A record is 22 bytes, 24 for each key and a trailer, which is a single 0 when there
// is no font, size or picture.
TEST(KbbWriter, TwoKeyboardsOfTenAndThreeKeysLieAtNineAndTwoHundredSeventyTwo) {
  const Bytes bytes = Written({Keyboard("UNSHIFTED", 10), Keyboard("NUM", 3)});
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0, 2, 0, 0, 2}));
  EXPECT_EQ(U16(bytes, 5), 9u);
  EXPECT_EQ(U16(bytes, 7), 272u);  // 9 + 22 + 240 + 1
  EXPECT_EQ(bytes[271], 0);        // the first record's single 0 byte
  EXPECT_EQ(bytes.size(), 272u + 22 + 72 + 1);
  EXPECT_EQ(bytes.back(), 0);
  Read read(bytes);
  ASSERT_EQ(read.result, 1) << read.status;
  ASSERT_EQ(read.file.keyboards.size(), 2u);
  EXPECT_STREQ(read.file.keyboards[1].name, "NUM");
  KbbKey key;
  // Both indexes count from 0, so this is the third key of the second keyboard, in column 16 * 2 =
  // 32. Past the last key or the last keyboard the lookup returns false.
  ASSERT_TRUE(Kbb_key(read.file, 1, 2, &key));
  EXPECT_EQ(key.x, 32);
  EXPECT_EQ(key.value, 'c');
  EXPECT_FALSE(Kbb_key(read.file, 1, 3, &key));
  EXPECT_FALSE(Kbb_key(read.file, 2, 0, &key));
}

// The trailer after the keys is a run of tagged records closed by a 0 byte: tag 3 carries the
// offset of a font name, tag 2 a width and a height of two bytes each. Arial is left out however
// its letters are cased, and so reads back as an empty name.
TEST(KbbWriter, FontRecordsAndSizeRecordsAreWrittenAsTheDesignerDoes) {
  struct Case {
    const char* font;
    WORD width, height;
    Bytes trailer;
  } cases[] = {
      {"Tahoma", 0, 0, {3, 0, 0, 0, 0, 0, 'T', 'a', 'h', 'o', 'm', 'a', 0}},
      {"aRiAl", 0, 0, {0}},
      {"", 160, 0, {0}},  // a size with a height of 0 is left out
      {"", 160, 59, {2, 160, 0, 59, 0, 0}},
  };
  for (const Case& c : cases) {
    KbbKeyboardRecord keyboard = Keyboard("CAPSLOCK", 1);
    keyboard.font = c.font;
    keyboard.sizeWidth = c.width;
    keyboard.sizeHeight = c.height;
    const Bytes bytes = Written({keyboard});
    // With one keyboard the record starts at 5 + 2 = 7, and its 22-byte head and one 24-byte key
    // put the trailer at 53.
    const size_t trailer = 7 + 22 + 24;
    Bytes expected = c.trailer;
    if (expected[0] == 3) {
      // The offset counts from the start of the file, not from the record. Here it is 53 + 6 = 59,
      // past the tag, the four offset bytes and the closing 0, so the expected field holds 59, 0,
      // 0, 0.
      const uint32_t at = trailer + 1 + 4 + 1;  // 5 bytes after the offset field
      for (int i = 0; i < 4; ++i) expected[1 + i] = static_cast<BYTE>(at >> (8 * i));
    }
    EXPECT_EQ(Bytes(bytes.begin() + trailer, bytes.end()), expected) << c.font;
    Read read(bytes);
    ASSERT_EQ(read.result, 1);
    EXPECT_EQ(read.file.fonts[0], std::string(c.font) == "Tahoma" ? u"Tahoma" : u"");
  }
}

TEST(KbbWriter, RefusesWhatTheFormatCannotHold) {
  Bytes bytes;
  // The first two calls go over a count: 26 keyboards, then 256 keys in one. The third stays below
  // both counts, but its 12 records of 22 + 250 * 24 + 1 = 6023 bytes come to 72276, more than a
  // 16-bit offset can reach.
  EXPECT_FALSE(Write_kbb_bytes(std::vector<KbbKeyboardRecord>(26, Keyboard("A", 1)), &bytes));
  EXPECT_FALSE(Write_kbb_bytes({Keyboard("A", 256)}, &bytes));
  EXPECT_FALSE(Write_kbb_bytes(std::vector<KbbKeyboardRecord>(12, Keyboard("A", 250)), &bytes));  // past 64 KiB
  EXPECT_TRUE(bytes.empty());
}

// A version 1 file: byte 0 the count, 20-byte keys with byte coordinates.
Bytes Version1(int keyboards) {
  // The count and the offset table come first, zeroed, and are filled in as the records are
  // appended. Three keyboards take 7 bytes of table and 63 for each record (22 + 2 * 20 + 1), so
  // the records start at 7, 70 and 133.
  Bytes bytes(1 + 2 * keyboards, 0);
  bytes[0] = static_cast<BYTE>(keyboards);
  for (int k = 0; k < keyboards; ++k) {
    // The size so far is where the coming record will start, so the offset has to be stored before
    // the record is appended.
    bytes[1 + 2 * k] = static_cast<BYTE>(bytes.size());
    bytes[2 + 2 * k] = static_cast<BYTE>(bytes.size() >> 8);
    Bytes record(22, 0);
    std::snprintf(reinterpret_cast<char*>(record.data()), 20, "KB%d", k);
    // The key count lies right after the 20-byte name and must match the number of keys the loop
    // adds.
    record[20] = 2;
    for (int i = 0; i < 2; ++i) {
      Bytes key(20, 0);
      key[0] = static_cast<BYTE>('a' + i);
      // Above 127 on purpose: a reader that took the byte as signed would give a negative x
      // instead of 200 or 201.
      key[12] = static_cast<BYTE>(200 + i);  // x
      key[13] = 7;                            // y
      key[14] = 10;
      key[15] = 12;
      key[18] = static_cast<BYTE>('a' + i);
      record.insert(record.end(), key.begin(), key.end());
    }
    record.push_back(0);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

TEST(KbbReader, AVersionOneFileHasByteCoordinates) {
  Read read(Version1(3));
  ASSERT_EQ(read.result, 1) << read.status;
  EXPECT_EQ(read.file.version, 1);
  ASSERT_EQ(read.file.keyboards.size(), 3u);
  KbbKey key;
  ASSERT_TRUE(Kbb_key(read.file, 2, 1, &key));
  EXPECT_EQ(key.x, 201);
  EXPECT_EQ(key.y, 7);
  EXPECT_EQ(key.width, 10);
  EXPECT_EQ(key.height, 12);
  EXPECT_STREQ(key.label, "b");
}

// The whole file is 7 + 22 + 48 + 1 = 78 bytes, and one byte follows the keys. A reader that asked
// for a fixed length after them would refuse this valid file.
TEST(KbbReader, TheLastKeyboardNeedsNothingBeyondItsEndByte) {
  const Bytes bytes = Written({Keyboard("UNSHIFTED", 2)});
  Read read(bytes);  // fewer than 42 bytes after the keys
  ASSERT_EQ(read.result, 1) << read.status;
  EXPECT_EQ(read.file.block.size(), bytes.size());
}

TEST(KbbReader, StatusTextsOfFilesThatCannotBeRead) {
  KbbFile file;
  const char* status = "";
  EXPECT_EQ(Read_kbb_file(u"\\nowhere\\none.kbb", &file, nullptr, &status), 0);
  EXPECT_STREQ(status, "Keyboard Open Error.");
  Bytes cut = Written({Keyboard("UNSHIFTED", 10), Keyboard("NUM", 3)});
  // The first record starts at 9 and its keys run from 31 to 271, so the cut falls inside the
  // eighth key.
  cut.resize(200);  // the first keyboard's keys run past the end
  Read read(cut);
  EXPECT_EQ(read.result, 0);
  EXPECT_STREQ(read.status, "Error reading the keyboard file.");
}

// Every keyboard must lie in the bytes, not only the last one listed; the
// bytes loaded reach the furthest keyboard.
TEST(KbbReader, EveryKeyboardIsCheckedAndTheFurthestDecidesWhatIsLoaded) {
  Bytes bytes = Written({Keyboard("UNSHIFTED", 10), Keyboard("NUM", 3)});
  // The table lists the far keyboard last and a near one first.
  Bytes swapped = bytes;
  // Swaps the two table entries and leaves the records where they are: keyboard 0 is now at 272
  // and keyboard 1 at 9. Were the last entry taken for the furthest, the block would end before
  // NUM.
  swapped[5] = bytes[7];
  swapped[6] = bytes[8];
  swapped[7] = bytes[5];
  swapped[8] = bytes[6];
  Read read(swapped);
  ASSERT_EQ(read.result, 1) << read.status;
  EXPECT_EQ(read.file.block.size(), bytes.size());
  EXPECT_STREQ(read.file.keyboards[0].name, "NUM");

  Bytes outside = bytes;
  // Offset 0xFFF0 is 65520 in a file of 367 bytes. The second entry is still good, so a check of
  // the last one alone would let this through.
  outside[5] = 0xF0;  // the first keyboard far past the end
  outside[6] = 0xFF;
  Read refused(outside);
  EXPECT_EQ(refused.result, 0);
  EXPECT_STREQ(refused.status, "Error reading the keyboard file.");

  Bytes cutTrailer = Written({Keyboard("NUM", 1)});
  KbbKeyboardRecord withPicture = Keyboard("NUM", 1);
  withPicture.picture = Fixture("mono-1.bmp");
  cutTrailer = Written({withPicture});
  // Keeps the tag and two of the four offset bytes. A record cut short fails the whole read,
  // whereas a complete record with an offset out of reach loses just its picture or font.
  cutTrailer.resize(7 + 22 + 24 + 3);  // a picture record cut short
  Read trailer(cutTrailer);
  EXPECT_EQ(trailer.result, 0);
}

TEST(KbbReader, TheOffsetTableCountsOnlyAsFarAsTheFirst500Bytes) {
  // 255 keyboards would need 511 bytes of table in version 1.
  Bytes bytes(600, 0);
  // A first byte other than 0 is the count of a version 1 file, and its table starts at byte 1.
  bytes[0] = 255;
  for (int k = 0; k < 255; ++k) {
    bytes[1 + 2 * k] = 0x20;  // all at offset 544
    bytes[2 + 2 * k] = 0x02;
  }
  // All entries share this one record of 23 bytes, a name, a key count of 0 and the end byte,
  // which ends at 567, inside the 600 bytes. The number of keyboards then depends on the table
  // limit alone.
  std::memcpy(&bytes[544], "ONE", 3);
  bytes[544 + 20] = 0;
  Read read(bytes);
  ASSERT_EQ(read.result, 1) << read.status;
  EXPECT_EQ(read.file.keyboards.size(), 249u);  // (500 - 1) / 2
}

// A picture that cannot be made costs the keyboard its picture and size hint, not the read: the
// result is 1 in all cases. The spoiled bytes belong to the bitmap's own header, with the colour
// count at 46 and the offset of the bits at 10, so the file around them stays well formed.
TEST(KbbReader, PicturesOfTheBitmapFixturesAreMadeAndBadOnesLeftOut) {
  struct Case {
    const char* fixture;
    bool made;
    void (*spoil)(Bytes&);
  } cases[] = {
      {"mono-1.bmp", true, nullptr},
      {"picture-4.bmp", true, nullptr},
      {"gradient-8.bmp", true, nullptr},
      {"picture-24.bmp", true, nullptr},
      {"picture-rle.bmp", false, nullptr},                                  // compressed
      {"picture-4.bmp", false, [](Bytes& b) { b[46] = 17; }},               // 17 colours of 4 bits
      {"picture-4.bmp", false, [](Bytes& b) { b[10] = 0xF0; b[11] = 0x7F; }},  // bits past the end
  };
  for (const Case& c : cases) {
    KbbKeyboardRecord keyboard = Keyboard("UNSHIFTED", 2);
    keyboard.picture = Fixture(c.fixture);
    // Without this check a missing fixture could pass as a picture that was rightly left out.
    ASSERT_FALSE(keyboard.picture.empty()) << c.fixture;
    if (c.spoil) c.spoil(keyboard.picture);
    keyboard.sizeWidth = 150;
    keyboard.sizeHeight = 50;
    Read read(Written({keyboard}));
    ASSERT_EQ(read.result, 1) << c.fixture;
    EXPECT_EQ(read.file.pictures[0] != nullptr, c.made) << c.fixture;
    // The size hint counts only with a picture.
    EXPECT_EQ(read.hint.cx, c.made ? 150 : 0) << c.fixture;
  }
}

TEST(KbbReader, AFontNamePastTheEndOfTheFileIsLeftOut) {
  KbbKeyboardRecord keyboard = Keyboard("UNSHIFTED", 1);
  keyboard.font = "Tahoma";
  Bytes bytes = Written({keyboard});
  const size_t field = 7 + 22 + 24 + 1;
  // The third of four little-endian bytes, so the offset 59 becomes 0x7F003B, over eight million.
  bytes[field + 2] = 0x7F;  // the font's offset far past the end
  Read far(bytes);
  ASSERT_EQ(far.result, 1);
  EXPECT_EQ(far.file.fonts[0], u"");
  // A name that runs to the end of the file is cut there.
  bytes = Written({keyboard});
  // Drops the "ma" and the closing 0, which leaves the name at 59 to 62 with no terminator. The
  // reader has to stop at the end of the bytes instead of looking for a 0.
  bytes.resize(bytes.size() - 3);  // "Taho", without "ma" and the end
  Read cut(bytes);
  ASSERT_EQ(cut.result, 1);
  EXPECT_EQ(cut.file.fonts[0], u"Taho");
}

TEST(KbbReader, APictureLongerThanTheFileIsNotRead) {
  KbbKeyboardRecord keyboard = Keyboard("UNSHIFTED", 1);
  keyboard.picture = Fixture("mono-1.bmp");
  Bytes bytes = Written({keyboard});
  // The picture's offset field follows its tag, and the bytes it leads to begin with a 4-byte
  // length. Setting the length's top byte makes it more than two thousand million.
  const uint32_t at = U32(bytes, 7 + 22 + 24 + 1);
  bytes[at + 3] = 0x7F;  // length
  Read read(bytes);
  ASSERT_EQ(read.result, 1);
  EXPECT_EQ(read.file.pictures[0], nullptr);
}

// Units scale by 3/2 across and 5/4 down, rounded up, and the size is rounded apart from the
// position: 14 units give 18 pixels, so the bottom is 18 + 18 = 36. The large screen doubles the
// rounded pixels, 2 * 36 = 72, where scaling 28 units at once would give 70.
TEST(KbbGeometry, KeyRectanglesAt240And480Pixels) {
  KbbKey key{{}, 16, 14, 16, 14, 0, 0, 0};
  const RECT small = Kbb_key_rect(key, Kbb_large_screen(240));
  EXPECT_EQ(small.left, 24);    // (48 + 1) / 2
  EXPECT_EQ(small.top, 18);     // (70 + 3) / 4
  EXPECT_EQ(small.right, 48);   // + (48 + 1) / 2
  EXPECT_EQ(small.bottom, 36);  // + (70 + 3) / 4
  const RECT large = Kbb_key_rect(key, Kbb_large_screen(480));
  EXPECT_EQ(large.left, 48);
  EXPECT_EQ(large.bottom, 72);
  EXPECT_FALSE(Kbb_large_screen(459));
  EXPECT_TRUE(Kbb_large_screen(460));
}

// The extent takes its width from one key and its height from the other: 0 + 160 = 160 and 44 + 15
// = 59. The area scales these like key edges, 240 by (295 + 3) / 4 = 74, adds 2 to both, and is
// then cut to the screen, so 242 becomes 240 on a screen of that width.
TEST(KbbGeometry, ExtentAndAreaCappedAtTheScreen) {
  KbbKeyboardRecord keyboard = Keyboard("UNSHIFTED", 0);
  keyboard.keys = {Key("a", 0, 0, 160, 14), Key("b", 0, 44, 20, 15)};
  Read read(Written({keyboard}));
  ASSERT_EQ(read.result, 1);
  const SIZE extent = Get_keyboard_extent(read.file, false);
  EXPECT_EQ(extent.cx, 160);
  EXPECT_EQ(extent.cy, 59);
  const SIZE area = Kbb_area(extent, {0, 0}, false, {1000, 1000});
  EXPECT_EQ(area.cx, 240 + 2);
  EXPECT_EQ(area.cy, 74 + 2);
  EXPECT_EQ(Kbb_area(extent, {0, 0}, false, {240, 320}).cx, 240);
  EXPECT_EQ(Get_keyboard_extent(read.file, true).cx, 320);
  // A size hint larger than the keys widens the area.
  EXPECT_EQ(Kbb_area(extent, {200, 10}, false, {1000, 1000}).cx, 300 + 2);

  // The largest position a key can hold. Doubled for the large screen it is 131070, past 16 bits,
  // and the sum must reach the cap without wrapping round to a small size.
  keyboard.keys = {Key("far", 65535, 65535, 0, 0)};
  Read far(Written({keyboard}));
  const SIZE capped = Kbb_area(Get_keyboard_extent(far.file, true), {0, 0}, true, {480, 640});
  EXPECT_EQ(capped.cx, 480);
  EXPECT_EQ(capped.cy, 640);
}

// An arrow is written either as the character itself or as a backslash with exactly two decimal
// digits. A number past the arrows (28), one digit, three digits or ordinary text gives 0.
TEST(KbbGeometry, ArrowLabels) {
  struct Case {
    const char* label;
    int arrow;
  } cases[] = {{"\x18", 24}, {"\x1b", 27}, {"\\26", 26}, {"\\24", 24}, {"\\28", 0}, {"\\2", 0}, {"\\265", 0}, {"Up", 0}};
  for (const Case& c : cases) EXPECT_EQ(Kbb_arrow(c.label), c.arrow) << c.label;
}

}  // namespace
