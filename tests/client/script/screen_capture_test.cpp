// The screen capture file as the client writes it, on the manual clock:
// what a new run starts with, the screens it skips or replaces, the rows a
// record carries, appending, the profile name's length, and the failures.
// Every file is read back with the shared reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/net/telnet_session.h"
#include "client/script/screen_capture.h"
#include "client/runtime/activity.h"
#include "client/runtime/session.h"
#include "platform/fs/fs.h"
#include "platform/ui/messagebox.h"
#include "tests/client/display/host_view_fixture.h"

namespace {

using namespace qx::test;

constexpr const char16_t* kPath = u"\\capture.qxtsc";
// Byte length of the 0xFFFA word that opens a run. The first record follows it, so offsets within
// that record are counted from byte 2.
constexpr size_t kRunStartSize = 2;

// Reads a word with its low byte first: the bytes FA FF give 0xFFFA. The BYTE casts keep a char
// above 0x7F from being sign-extended into the high byte. Nothing checks the range, so at + 1 must
// lie inside the string.
WORD U16(const std::string& bytes, size_t at) {
  return static_cast<WORD>(static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8);
}

// Takes the bytes rather than the path, so a test can look at one snapshot of the file both as raw
// words and as parsed screens.
CaptureFileContents Read_back(const std::string& bytes) {
  ReformatMemoryStream in(bytes.data(), bytes.size());
  return Read_capture_file(in, nullptr);
}

// The row indexes each record of the file carries, record by record.
std::vector<std::vector<int>> Record_rows(const std::string& bytes) {
  std::vector<std::vector<int>> records;
  ReformatMemoryStream in(bytes.data(), bytes.size());
  CapturedScreen previous;
  // Walks the file word by word, so the run start and whatever else stands between records is
  // stepped over until the next record tag.
  for (WORD tag = 0; Read_u16(in, &tag);) {
    if (tag != kCaptureRecordStart) continue;
    // Rows are found by writing each row with a mark and reading it back.
    CapturedScreen screen = previous;
    const size_t cells = screen.characters.size();
    WORD following = 0;
    // The mark is laid over the whole previous screen, because a record may carry only some rows.
    // A row it leaves out keeps 0xFFFF and is thereby told from one it carries.
    for (size_t i = 0; i < cells; ++i) screen.characters[i] = 0xFFFF;
    if (Read_captured_screen_record(in, screen, CaptureRowLayout::kCaptureFile, false, nullptr, &following) !=
        CaptureReadResult::kRead)
      break;
    std::vector<int> rows;
    // The first cell of a row decides for the whole row. A record that carries rows 5 and 9
    // overwrites just those marks and gives {5, 9}.
    for (int r = 0; r < screen.rows; ++r)
      if (screen.characters[static_cast<size_t>(r) * screen.columns] != 0xFFFF) rows.push_back(r);
    records.push_back(rows);
    // The next record is read over this screen, so that a record with few rows still starts from
    // the right number of rows and columns.
    previous = screen;
  }
  return records;
}

class ScreenCaptureTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    // Puts the clock in 2023, which the year check of the first test relies on. Time then moves
    // only through Later, so the one-second rule can be tested to the millisecond and two runs can
    // come out byte for byte the same.
    qx::time::UseManualClock(1700000000000LL, 5000);
    qx::ui::ResetMessageBoxes();
    capture_ = static_cast<ScreenCapture*>(calloc(1, sizeof(ScreenCapture)));
    // A zeroed handle is not the invalid one, so the closed state has to be set by hand before the
    // first Capture or Close.
    capture_->file = INVALID_HANDLE_VALUE;
  }
  void TearDown() override {
    // Runs for tests that have closed the file themselves too, so closing twice must do no harm.
    // It has to come before the free, as it still reads the structure.
    Close_screen_capture_file(capture_);
    free(capture_);
    // The write limit is not part of the capture. A test that stops at a failed assertion while it
    // is set would otherwise hand it on to the next one.
    qx::fs::SetWriteLimit(-1);
    HostViewTest::TearDown();
  }
  // The host name becomes the profile name in the record. The text on row 0 matters as well: a
  // blank screen is not saved, and Open would then write nothing.
  void Start(DWORD type = EMULATION_VTHP, int terminalType = kTerminalTypeVt220, const char* host = "HOST") {
    StartSession(type, terminalType);
    std::strcpy(Get_telnet_session(0)->display_name, host);
    Screen_text(0, u"Sign On");
  }
  void Screen_text(int row, const std::u16string& text) { Write(row, 0, text, 7); }
  // A successful open already writes the screen on show as the first record, so the record counts
  // in these tests are one higher than the number of Capture calls that return 1.
  bool Open() { return Open_screen_capture_file(capture_, kPath, nullptr) == 1; }
  // Gives 1 when a record was written, also when it took the place of the last one, and 0 when the
  // screen was skipped or the file is not open.
  int Capture() { return Write_captured_screen(capture_, view_.get()); }
  // The default of two seconds is past the second within which a new screen replaces the one
  // before.
  void Later(DWORD ms = 2000) { qx::time::AdvanceManualClock(ms); }
  std::string File() { return ReadDeviceFile(kPath); }

  ScreenCapture* capture_ = nullptr;
};

TEST_F(ScreenCaptureTest, ANewFileStartsARunWithAVersion2Record) {
  Start();
  ASSERT_TRUE(Open());
  const std::string bytes = File();
  // The three words checked next take the first six bytes.
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(U16(bytes, 0), 0xFFFA);
  EXPECT_EQ(U16(bytes, 2), 0xFFF1);
  EXPECT_EQ(U16(bytes, 4), 2);
  Close_screen_capture_file(capture_);
  const CaptureFileContents file = Read_back(File());
  EXPECT_TRUE(file.complete);
  ASSERT_EQ(file.screens.size(), 1u);
  EXPECT_EQ(file.screens[0].emulation, EMULATION_VTHP);
  EXPECT_EQ(file.screens[0].terminalType, kTerminalTypeVt220);
  EXPECT_EQ(file.screens[0].rows, view_->GetRows());
  EXPECT_EQ(file.screens[0].hostProfile, "HOST");
  EXPECT_EQ(file.screens[0].time[0], 2023) << "the device clock's year";
  // The first record of a run has no earlier screen to build on, so it carries all rows.
  EXPECT_EQ(Record_rows(File()).at(0).size(), static_cast<size_t>(view_->GetRows()));
}

TEST_F(ScreenCaptureTest, EmptyScreensAndClosedFilesWriteNothing) {
  StartSession(EMULATION_VTHP, kTerminalTypeVt220);
  EXPECT_EQ(Capture(), 0) << "not open";
  ASSERT_TRUE(Open());
  EXPECT_TRUE(File().empty()) << "a blank screen is not saved";
  Close_screen_capture_file(capture_);
  EXPECT_TRUE(File().empty()) << "no run end without a record";
}

TEST_F(ScreenCaptureTest, ATypedCharacterWritesNoRecordAndItsRowGoesWithTheNext) {
  Start();
  ASSERT_TRUE(Open());
  Later();
  // The user types "x" at row 5: the cell changes and the cursor moves on.
  view_->SetCursorPosition(5, 10);
  Screen_text(5, std::u16string(10, u' '));
  ASSERT_EQ(Capture(), 1) << "the cursor moved two rows";
  Later();
  // Notes a key, as typing would. Together with one changed cell and a cursor one column further,
  // this makes the capture take the change for typing.
  Note_activity(3);
  Write(5, 10, u"x", 7);
  view_->SetCursorPosition(5, 11);
  const size_t before = File().size();
  EXPECT_EQ(Capture(), 0);
  EXPECT_EQ(File().size(), before);
  // The host changes row 9: that row and the forced row 5 go.
  Later();
  Screen_text(9, u"Changed");
  ASSERT_EQ(Capture(), 1);
  const auto records = Record_rows(File());
  // The three are the record from Open, the one for the cursor move and the one for row 9; the
  // typed character added none.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2], (std::vector<int>{5, 9}));
  Close_screen_capture_file(capture_);
  const CaptureFileContents file = Read_back(File());
  ASSERT_EQ(file.screens.size(), 3u);
  EXPECT_EQ(View_row(*view_, 5).substr(0, 11), "          x");
  // Cells are stored row after row: on 80 columns, row 5 and column 10 give 5 * 80 + 10 = 410.
  EXPECT_EQ(file.screens[2].characters[5 * file.screens[2].columns + 10], u'x');
}

TEST_F(ScreenCaptureTest, TwoScreensWithinASecondLeaveOnlyTheSecondAndNoStaleBytes) {
  Start();
  // The first record is longer: combining characters on row 2.
  Screen_text(2, u"\u0e01\u0e01");
  view_->GetScriptingCharCell(2, 0)->first = 0x0E48;
  ASSERT_TRUE(Open());
  // 400 ms is less than a second and no key came between, so the next screen replaces the record
  // that Open wrote.
  Later(400);
  // Dropping the combining character makes the second record shorter than the first, so bytes of
  // the first would be left at the end if the file were not cut.
  view_->GetScriptingCharCell(2, 0)->first = 0;
  Screen_text(3, u"Second");
  ASSERT_EQ(Capture(), 1);
  Close_screen_capture_file(capture_);
  const std::string bytes = File();
  const CaptureFileContents file = Read_back(bytes);
  EXPECT_TRUE(file.complete) << "the run end follows the replacing record";
  ASSERT_EQ(file.screens.size(), 1u);
  EXPECT_EQ(file.screens[0].characters[3 * file.screens[0].columns], u'S');
  // The last two words of a closed file are 0xFFF2 and then 0xFFFB. Stale bytes after the shorter
  // record would push them away from the end.
  EXPECT_EQ(U16(bytes, bytes.size() - 2), 0xFFFB);
  EXPECT_EQ(U16(bytes, bytes.size() - 4), 0xFFF2);
}

TEST_F(ScreenCaptureTest, AKeyOrASecondBetweenScreensKeepsBoth) {
  struct Case {
    const char* name;
    DWORD wait;
    bool key;
  } cases[] = {{"a second later", 1000, false}, {"a key between", 100, true}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (DeviceFileExists(kPath)) qx::ui::QueueMessageBoxAnswer(IDYES);  // overwrite the case before
    ASSERT_TRUE(Open());
    // Exactly 1000 ms is enough to keep both screens. The second case waits only 100 ms and keeps
    // both because of the key.
    Later(c.wait);
    if (c.key) Note_activity(3);
    Screen_text(7, std::u16string(u"Screen ") + (c.key ? u"K" : u"W"));
    ASSERT_EQ(Capture(), 1);
    Close_screen_capture_file(capture_);
    EXPECT_EQ(Read_back(File()).screens.size(), 2u);
    // Eight blanks cover the eight cells of "Screen W", so the next case opens on the same screen
    // as this one did.
    Screen_text(7, u"        ");
  }
}

TEST_F(ScreenCaptureTest, ASizeChangeWritesEveryRowAndAnUnchangedSizeOnlyTheChangedRows) {
  Start();
  ASSERT_TRUE(Open());
  Later();
  Screen_text(4, u"Four");
  ASSERT_EQ(Capture(), 1);
  Later();
  // Rows cannot be compared across two sizes, so all 27 are written although only row 0 gets new
  // text.
  ASSERT_TRUE(view_->ResizePlanes(27, 132));
  Screen_text(0, u"Wide");
  ASSERT_EQ(Capture(), 1);
  const auto records = Record_rows(File());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1], std::vector<int>{4});
  EXPECT_EQ(records[2].size(), 27u);
}

TEST_F(ScreenCaptureTest, AScreenLargerThanACaptureHoldsIsSkipped) {
  Start();
  ASSERT_TRUE(Open());
  Later();
  // One row and one column more than the 27 x 132 screen that the test before this one saves.
  ASSERT_TRUE(view_->ResizePlanes(28, 133));
  Screen_text(0, u"Too wide");
  const size_t before = File().size();
  EXPECT_EQ(Capture(), 0);
  EXPECT_EQ(File().size(), before);
  EXPECT_NE(Log().find("Not saving screen -- 28 x 133 cells are more than a capture holds."), std::string::npos);
}

TEST_F(ScreenCaptureTest, A3270ScreenWithoutFieldsHasNoRecordSize) {
  Start(EMULATION_3270, kTerminalType3270);
  ASSERT_TRUE(Open());
  const std::string bytes = File();
  // After the profile name (P = 4) and the font name: N = 0, then X = 0.
  const size_t names = kRunStartSize + 42;
  ASSERT_EQ(U16(bytes, names), 4);
  // The name's length word is at 2 + 42 = 44 and its four bytes start at 46, so the font's length
  // word is at 50. The later offsets depend on the font name and are worked out from its stored
  // length.
  const size_t font = names + 2 + 4;
  const size_t fields = font + 2 + U16(bytes, font);
  EXPECT_EQ(U16(bytes, fields), 0) << "N";
  EXPECT_EQ(U16(bytes, fields + 2), 0) << "X follows at once";
  EXPECT_EQ(U16(bytes, fields + 4), 0) << "row 0";
}

TEST_F(ScreenCaptureTest, TheProfileNameIsStoredWithAnEvenLength) {
  struct Case {
    const char* host;
    WORD length;
    // The length is given because a string built from the literal alone would stop at the null
    // that pads five characters to six.
    std::string stored;
  } cases[] = {{"HOST5", 6, std::string("HOST5\0", 6)}, {"HOST", 4, "HOST"}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::strcpy(Get_telnet_session(0)->display_name, c.host);
    qx::ui::QueueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(Open());
    Close_screen_capture_file(capture_);
    const std::string bytes = File();
    EXPECT_EQ(U16(bytes, kRunStartSize + 42), c.length);
    EXPECT_EQ(bytes.substr(kRunStartSize + 44, c.length), c.stored);
  }
}

TEST_F(ScreenCaptureTest, OpeningAnExistingFileAsks) {
  Start();
  ASSERT_TRUE(Open());
  Close_screen_capture_file(capture_);
  const std::string first = File();
  // No: a second run after the first.
  qx::ui::TakeMessageBoxes();
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(Open());
  Close_screen_capture_file(capture_);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"The capture file already exists.  Do you want to overwrite it?\n\nSelect \"Yes\" to overwrite the "
            u"previous file.\nSelect \"No\" to append new screens to the file.");
  // The second button is No, so confirming without a choice appends and keeps the earlier screens.
  EXPECT_EQ(boxes[0].style & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
  const std::string both = File();
  // The clock stands still and the screen is unchanged, so the second run repeats the first
  // exactly. It does not replace the first run's screen, although no second has passed.
  ASSERT_EQ(both.size(), 2 * first.size());
  EXPECT_EQ(U16(both, first.size()), 0xFFFA);
  EXPECT_EQ(Read_back(both).screens.size(), 2u);
  // Cancel: nothing opens, the file stays, and the caller is told it was a cancel.
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  // Cleared so that the code checked after the call can only come from Open.
  SetLastError(0);
  EXPECT_FALSE(Open());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(File(), both);
  // Yes: one run again.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(Open());
  Close_screen_capture_file(capture_);
  EXPECT_EQ(File(), first);
}

// A full disk: the run that failed is taken back, earlier runs stay; a file
// made for the failed run goes.
TEST_F(ScreenCaptureTest, AWriteErrorTakesBackOnlyTheFailedRun) {
  Start();
  ASSERT_TRUE(Open());
  Close_screen_capture_file(capture_);
  const std::string first = File();
  qx::ui::TakeMessageBoxes();
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(Open());
  Later();
  // Ten bytes are too few for a record, so the write fails partway through it.
  qx::fs::SetWriteLimit(10);
  Screen_text(6, u"Lost");
  EXPECT_EQ(Capture(), 0);
  qx::fs::SetWriteLimit(-1);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, u"An error occurred while saving the screens to the capture file.");
  EXPECT_EQ(boxes[1].caption, u"File Error");
  EXPECT_EQ(boxes[1].style & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
  // The record that the second Open had written without trouble is taken back too, since it
  // belongs to the failed run.
  EXPECT_EQ(File(), first) << "the first run stays whole";
  Later();
  Screen_text(6, u"Still closed");
  EXPECT_EQ(Capture(), 0) << "nothing more until opened again";
  EXPECT_EQ(File(), first);

  qx::ui::QueueMessageBoxAnswer(IDYES);
  qx::fs::SetWriteLimit(4);
  // Open runs first, and its failure settles the expression. The 4-byte limit stops the write
  // within the first record, so this run never gets a whole screen.
  EXPECT_FALSE(Open() && File().size() > 4);
  qx::fs::SetWriteLimit(-1);
  // The earlier run is gone as well, because the answer Yes had given it up.
  EXPECT_FALSE(DeviceFileExists(kPath)) << "a file made for the failed run goes";
}

}  // namespace
