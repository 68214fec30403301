// The captured-screen codec against hand-made capture files: every version,
// runs rebuilt from their changed rows, the two row layouts, the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/screen/captured_screen.h"
#include "tests/support/hex_file.h"

namespace {

// Texts of the message boxes raised since the current test began; SetUp empties it, so counts do
// not carry over from test to test.
std::vector<std::u16string> g_boxes;
// Stands in for the real message box, so a test runs without waiting for a user. It answers IDOK
// at once.
int Record_box(HWND, const WCHAR* text, const WCHAR*, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

// A fixture that cannot be read is reported by name, but the test goes on with whatever bytes came
// back, so callers check the number of screens before they index.
std::string Fixture(const char* name) {
  bool ok = false;
  std::string bytes = qx::test::Read_hex_file(std::string(QX_SOURCE_DIR) + "/tests/fixtures/qxtsc/" + name, &ok);
  EXPECT_TRUE(ok) << name;
  return bytes;
}

// The stream reads from the caller's bytes, which only need to last for this call, since the
// contents are returned by value.
CaptureFileContents Read(const std::string& bytes) {
  ReformatMemoryStream in(bytes.data(), bytes.size());
  return Read_capture_file(in, nullptr);
}

// Cells are stored row after row, so row r covers the cells from r * columns up to, but not
// including, (r + 1) * columns.
std::u16string Row(const CapturedScreen& screen, int row) {
  return std::u16string(screen.characters.begin() + row * screen.columns,
                        screen.characters.begin() + (row + 1) * screen.columns);
}

// A screen of the size with every cell set.
CapturedScreen Screen(WORD rows, WORD columns) {
  CapturedScreen screen;
  screen.rows = screen.visibleRows = rows;
  screen.columns = screen.visibleColumns = columns;
  screen.emulation = 1;
  screen.hostProfile = "HOST";
  screen.fontName = "Tahoma";
  // The planes take their size from rows and columns, so both must be set before this call and the
  // loop below must come after it.
  screen.SizePlanes();
  for (size_t i = 0; i < screen.characters.size(); ++i) {
    screen.characters[i] = static_cast<WORD>(u'a' + i % 26);
    // The attribute is the cell's own index, so a cell that lands in the wrong place shows up when
    // planes are compared. Cell 0 gets attribute 0.
    screen.attributes[i] = static_cast<DisplayAttribute>(i);
  }
  return screen;
}

// Writes one record without the marks that open and close a run. A null rows writes every row;
// otherwise only the listed ones are written.
std::string Written(const CapturedScreen& screen, CaptureRowLayout layout, WORD version = 2,
                    const std::vector<int>* rows = nullptr) {
  ReformatStringSink out;
  EXPECT_TRUE(Write_captured_screen_record(out, screen, layout, version, rows));
  return out.bytes;
}

class CapturedScreenTest : public ::testing::Test {
 protected:
  // The hook is global, so TearDown has to take it out again or it would stay in place for tests
  // outside this fixture.
  void SetUp() override {
    g_boxes.clear();
    Set_reformat_message_box_hook(Record_box);
  }
  void TearDown() override { Set_reformat_message_box_hook(nullptr); }
};

TEST_F(CapturedScreenTest, AVersion2RecordReadsEveryField) {
  const CaptureFileContents file = Read(Fixture("v2_record.hex"));
  EXPECT_TRUE(file.complete);
  ASSERT_EQ(file.screens.size(), 1u);
  const CapturedScreen& screen = file.screens[0];
  EXPECT_EQ(screen.emulation, 1);
  EXPECT_EQ(screen.terminalType, 5);
  EXPECT_EQ(screen.time[0], 2026);
  EXPECT_EQ(screen.time[7], 123);
  EXPECT_EQ(screen.rows, 2);
  EXPECT_EQ(screen.columns, 3);
  EXPECT_EQ(screen.cursorRow, 1);
  EXPECT_EQ(screen.cursorColumn, 2);
  EXPECT_EQ(screen.codePage, 1252);
  EXPECT_EQ(screen.conversion, 37);
  EXPECT_EQ(screen.hostProfile, "HOST5");
  EXPECT_EQ(screen.fontName, "Courier");
  ASSERT_EQ(screen.fields.size(), 1u);
  EXPECT_EQ(screen.fields[0].row, 1);
  EXPECT_EQ(screen.fields[0].length, 3);
  EXPECT_EQ(screen.fields[0].data[0], 0x20);
  EXPECT_EQ(screen.fields[0].kind, 1u) << "a 5250 entry without a kind";
  EXPECT_EQ(Row(screen, 0), u"Abc");
  EXPECT_EQ(Row(screen, 1), u"xy\u0e01");
  EXPECT_EQ(screen.attributes[1], 0x0107u);
  // Cell 5 is row 1, column 2 of a screen 3 wide (1 * 3 + 2), the one that holds the Thai letter
  // checked above.
  EXPECT_EQ(screen.combining[5].first, 0x0E48);
  EXPECT_EQ(screen.combining[0].first, 0);
}

TEST_F(CapturedScreenTest, OurWriterGivesTheHandMadeRecordByteForByte) {
  const std::string fixture = Fixture("v2_record.hex");
  const CaptureFileContents file = Read(fixture);
  ASSERT_EQ(file.screens.size(), 1u);
  // The fixture is a run with one record, and the writer gives the record alone. The two bytes of
  // run start and the two of run end are cut off, hence offset 2 and length size - 4.
  EXPECT_EQ(Written(file.screens[0], CaptureRowLayout::kCaptureFile), fixture.substr(2, fixture.size() - 4));
  const std::string v1 = Fixture("v1_3270_without_fields.hex");
  // The screen is part of a temporary that lasts until the end of this statement, long enough for
  // Written. The call to at(0) throws if nothing was read, where an index would run off the
  // vector.
  EXPECT_EQ(Written(Read(v1).screens.at(0), CaptureRowLayout::kCaptureFile, 1), v1.substr(2, v1.size() - 4));
}

TEST_F(CapturedScreenTest, Version1And3Records) {
  const CaptureFileContents v1 = Read(Fixture("v1_3270_without_fields.hex"));
  ASSERT_EQ(v1.screens.size(), 1u);
  EXPECT_EQ(v1.screens[0].visibleRows, 2);
  EXPECT_EQ(v1.screens[0].visibleColumns, 2);
  EXPECT_TRUE(v1.screens[0].fields.empty());
  EXPECT_EQ(v1.screens[0].hostProfile, "HOST");
  EXPECT_EQ(v1.screens[0].attributes[2], 0x0200u);
  const CaptureFileContents v3 = Read(Fixture("v3_record.hex"));
  ASSERT_EQ(v3.screens.size(), 1u);
  EXPECT_EQ(v3.screens[0].name, "Orders\\Entry");
  EXPECT_EQ(v3.screens[0].comment, "first");
  EXPECT_EQ(v3.screens[0].visibleColumns, 1);
  ASSERT_EQ(v3.screens[0].fields.size(), 1u);
  EXPECT_EQ(v3.screens[0].fields[0].length, 2);
  // The kind filled in depends on the emulation: 3 here, against 1 for the 5250 record of version
  // 2.
  EXPECT_EQ(v3.screens[0].fields[0].kind, 3u) << "a VT/HP entry without a kind";
}

TEST_F(CapturedScreenTest, EachRunStartsAfreshAndARecordKeepsTheRowsItLacks) {
  const CaptureFileContents file = Read(Fixture("two_runs.hex"));
  EXPECT_TRUE(file.complete);
  ASSERT_EQ(file.screens.size(), 3u);
  EXPECT_EQ(Row(file.screens[0], 0) + Row(file.screens[0], 1), u"R1S1");
  EXPECT_EQ(Row(file.screens[1], 0) + Row(file.screens[1], 1), u"R2S2");
  // Row 0 still reads R2 from the screen before, and only row 1 changed from S2 to T2: a record
  // takes the rows it lacks from its predecessor in the run.
  EXPECT_EQ(Row(file.screens[2], 0) + Row(file.screens[2], 1), u"R2T2");
  EXPECT_EQ(file.screens[2].cursorRow, 1);
}

TEST_F(CapturedScreenTest, FilesThatDoNotReadToTheirEnd) {
  const CaptureFileContents cut = Read(Fixture("cut_short.hex"));
  EXPECT_FALSE(cut.complete);
  EXPECT_TRUE(cut.screens.empty());
  // A file cut short is reported through complete alone; the message box is kept for a version
  // that is too new.
  EXPECT_TRUE(g_boxes.empty());
  const CaptureFileContents newer = Read(Fixture("newer_version.hex"));
  EXPECT_FALSE(newer.complete);
  EXPECT_TRUE(newer.newerVersion);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0],
            u"The screen capture was done with a newer version of Telnet.\nYou need an updated version of this "
            u"application.");
  // A run start alone, and a file without its run end, are not complete.
  EXPECT_FALSE(Read(std::string("\xFA\xFF", 2)).complete);
  const std::string v2 = Fixture("v2_record.hex");
  EXPECT_FALSE(Read(v2.substr(0, v2.size() - 2)).complete);
  // Without its last two bytes, the run end, the file is incomplete, yet the screen already read
  // is kept. A caller has to look at complete as well as at screens.
  EXPECT_EQ(Read(v2.substr(0, v2.size() - 2)).screens.size(), 1u);
}

// The designer's own files put combining characters before a marker that
// announces the attributes; the same screen must come back whichever layout
// both sides agree on.
TEST_F(CapturedScreenTest, BothRowLayoutsRoundTrip) {
  // The three rows cover the cases a layout has to tell apart: row 0 has attributes only, row 1
  // has attributes and a combining cell (cell 5, column 1), and row 2 has neither.
  CapturedScreen screen = Screen(3, 4);
  screen.combining[5] = ScriptingChars{0x0E34, 0x0E48};
  for (int c = 0; c < 4; ++c) screen.attributes[8 + c] = 0;  // row 2 plain
  for (CaptureRowLayout layout : {CaptureRowLayout::kCaptureFile, CaptureRowLayout::kDesignerFile}) {
    const std::string bytes = Written(screen, layout, 3);
    ReformatMemoryStream in(bytes.data(), bytes.size());
    CapturedScreen back;
    ASSERT_EQ(Read_captured_screen_record(in, back, layout, true, nullptr), CaptureReadResult::kRead);
    EXPECT_EQ(back.characters, screen.characters);
    EXPECT_EQ(back.attributes, screen.attributes);
    EXPECT_TRUE(back.combining == screen.combining);
    // Nothing may be left over, since in a file the next record begins right where this one ends.
    EXPECT_TRUE(in.AtEnd());
  }
  // Designer rows: characters, combining words, marker 0 for the plain row.
  const std::string designer = Written(screen, CaptureRowLayout::kDesignerFile, 3);
  // The record ends with 2 bytes after its last row. That row takes 2 for its number, 4 * 2 for
  // characters, 4 * 4 for combining words and 2 for the marker, 28 in all, so it starts 30 bytes
  // before the end.
  const size_t lastRow = designer.size() - 2 - (2 + 4 * 2 + 4 * 4 + 2);
  EXPECT_EQ(designer.substr(lastRow, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(designer.substr(designer.size() - 4, 2), std::string("\x00\x00", 2)) << "marker 0, no attributes";
}

TEST_F(CapturedScreenTest, TextsAreStoredWithEvenLengths) {
  struct Case {
    const char* host;
    // HOST5 has five bytes and gets a zero byte, which the stored length of 6 includes; HOST is
    // even already and stays at 4. The explicit sizes 8 and 6 keep the zero bytes, at which a
    // plain literal would end.
    std::string expected;
  } cases[] = {{"HOST5", std::string("\x06\x00HOST5\x00", 8)}, {"HOST", std::string("\x04\x00HOST", 6)}};
  for (const Case& c : cases) {
    CapturedScreen screen = Screen(1, 1);
    screen.hostProfile = c.host;
    const std::string bytes = Written(screen, CaptureRowLayout::kCaptureFile);
    EXPECT_NE(bytes.find(c.expected), std::string::npos) << c.host;
  }
}

TEST_F(CapturedScreenTest, OnlyTheListedRowsAreWritten) {
  CapturedScreen screen = Screen(3, 2);
  const std::vector<int> rows{2};
  const std::string one = Written(screen, CaptureRowLayout::kCaptureFile, 2, &rows);
  const std::string all = Written(screen, CaptureRowLayout::kCaptureFile);
  // A row of 2 cells takes 2 bytes for its number, 2 * 2 for characters, 2 * 4 for attributes and
  // 2 for the flag, 16 in all. Leaving out two of three rows must save exactly 32.
  const size_t rowSize = 2 + 2 * 2 + 2 * 4 + 2;
  EXPECT_EQ(all.size() - one.size(), 2 * rowSize);
  CapturedScreen previous = Screen(3, 2);
  // The old screen is filled with a letter that the written one does not contain, so a row that
  // was kept can be told from one that was read.
  previous.characters.assign(6, u'z');
  ReformatMemoryStream in(one.data(), one.size());
  ASSERT_EQ(Read_captured_screen_record(in, previous, CaptureRowLayout::kCaptureFile, true, nullptr),
            CaptureReadResult::kRead);
  EXPECT_EQ(Row(previous, 0), u"zz");
  EXPECT_EQ(Row(previous, 2), Row(screen, 2));
}

TEST_F(CapturedScreenTest, RecordsBeyondTheLargestScreenAreRefused) {
  ReformatStringSink out;
  // 28 rows by 132 columns is the largest size taken; here one column more is refused, and below
  // one row more.
  EXPECT_FALSE(Write_captured_screen_record(out, Screen(28, 133), CaptureRowLayout::kCaptureFile, 2));
  EXPECT_TRUE(Write_captured_screen_record(out, Screen(28, 132), CaptureRowLayout::kCaptureFile, 2));
  // The same size read from a file.
  std::string bytes = Written(Screen(1, 1), CaptureRowLayout::kCaptureFile);
  bytes[4 + 6 + 16] = 29;  // rows 29
  // Only the low bytes are patched, as the high bytes of a 1 by 1 screen are zero already. The
  // cast is there because 132 does not fit a signed char.
  bytes[4 + 6 + 16 + 2] = static_cast<char>(132);
  ReformatMemoryStream in(bytes.data(), bytes.size());
  CapturedScreen screen;
  EXPECT_EQ(Read_captured_screen_record(in, screen, CaptureRowLayout::kCaptureFile, true, nullptr),
            CaptureReadResult::kBad);
  CapturedScreen longName = Screen(1, 1);
  longName.hostProfile.assign(100, 'h');
  EXPECT_FALSE(Write_captured_screen_record(out, longName, CaptureRowLayout::kCaptureFile, 2));
}

TEST_F(CapturedScreenTest, AnUnknownRowMarkerIsRefused) {
  std::string bytes = Written(Screen(1, 1), CaptureRowLayout::kCaptureFile);
  // The flag is the last word of the row and 2 more bytes close the record, so its low byte is the
  // fourth from the end.
  bytes[bytes.size() - 4] = 3;  // the row's flag
  ReformatMemoryStream in(bytes.data(), bytes.size());
  CapturedScreen screen;
  EXPECT_EQ(Read_captured_screen_record(in, screen, CaptureRowLayout::kCaptureFile, true, nullptr),
            CaptureReadResult::kBad);
}

TEST_F(CapturedScreenTest, TheDesignersExportReadsBackAsOneRun) {
  CapturedScreen first = Screen(2, 2);
  first.name = "A\\Screen 1";
  // The second screen has another size than the first, so its cells cannot be taken from the one
  // before and must all come from its own record.
  CapturedScreen second = Screen(3, 1);
  second.comment = "note";
  ReformatStringSink out;
  ASSERT_TRUE(Write_capture_export(out, {first, second}));
  // The run start comes first, then the first record's mark and its version, 3, the one that
  // carries the name and comment checked below.
  EXPECT_EQ(out.bytes.substr(0, 6), std::string("\xFA\xFF\xF1\xFF\x03\x00", 6));
  EXPECT_EQ(out.bytes.substr(out.bytes.size() - 2), std::string("\xFB\xFF", 2));
  const CaptureFileContents file = Read(out.bytes);
  EXPECT_TRUE(file.complete);
  ASSERT_EQ(file.screens.size(), 2u);
  EXPECT_EQ(file.screens[0].name, "A\\Screen 1");
  EXPECT_EQ(file.screens[1].comment, "note");
  EXPECT_EQ(file.screens[1].characters, second.characters);
}

}  // namespace
