// VT block mode: areas and fields in the cell-flag plane, moving between
// fields, and what each transfer mode transmits.
#include <string>

#include "client/emulation/vt_block.h"
#include "client/emulation/vt_keys.h"
#include "tests/client/emulation/vt_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

class VtBlockTest : public VtTest {
 protected:
  // Turns block mode on with the sequence whose effect BlockModeSwitches checks. Feed() plays the
  // host and Process_vt_key() the keyboard, so what Sent() holds afterwards is what the terminal
  // transmitted.
  ScreenVthp* StartBlock() {
    ScreenVthp* record = Start();
    Feed("\x1b[=1l");
    return record;
  }

  // The loop takes unsigned characters so that a byte of 80 or above does not reach the key
  // handler as a negative number.
  void Keys(const std::string& text) {
    for (unsigned char c : text) Process_vt_key(0, c);
  }

  // Cells are stored row by row and counted from 0, while cursor sequences count from 1: the cell
  // at ESC[3;5H is Flags(2, 4).
  BYTE Flags(int row, int column) {
    ScreenVthp* record = Get_vthp_screen(0);
    return record->cell_flags[row * Vthp_columns(record) + column];
  }

  static std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }
};

TEST_F(VtBlockTest, PageModeAfterASoftResetSendsEveryCell) {
  StartBlock();
  // The cursor goes home before Return, yet the "Z" in the last cell is still sent: in this mode
  // the cursor does not limit the transfer. That makes 24 rows of 80 cells, each with a CR, 1944
  // bytes in all.
  Feed("HELLO\x1b[24;80HZ\x1b[1;1H");
  Process_vt_key(0, kVtKeyReturn);
  std::string expected = "HELLO" + Blanks(75) + "\r";
  for (int row = 1; row < 23; ++row) expected += Blanks(80) + "\r";
  expected += Blanks(79) + "Z\r";
  EXPECT_EQ(expected, Sent());
}

TEST_F(VtBlockTest, GuardedAreaOffSendsOnlyUnprotectedRuns) {
  StartBlock();
  Feed("\x1b[1l\x1b[17h\x1b[?11h");
  // ESC V starts a protected area and ESC W ends it. "Name:" takes columns 0 to 4, "ABC" 5 to 7
  // and "Zip" 8 to 10, which leaves 80 - 11 = 69 blanks in the row. A CR stands between the two
  // unprotected runs, with none after the last.
  Feed("\x1bVName:\x1bW" "ABC" "\x1bVZip\x1bW");
  EXPECT_TRUE(Flags(0, 0) & kCellProtectedStart);
  EXPECT_TRUE(Flags(0, 4) & kCellProtected);
  EXPECT_FALSE(Flags(0, 5) & kCellProtected);
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("ABC\r" + Blanks(69), Sent());
}

TEST_F(VtBlockTest, EndOfProtectedAreaWithoutAStartProtectsFromTheTop) {
  StartBlock();
  // The cursor is at row 1, column 2 when the area ends. Protection stops just before that cell,
  // so column 1 has the flag and column 2 does not.
  Feed("\x1b[2;3H\x1bW");
  EXPECT_TRUE(Flags(0, 0) & kCellProtectedStart);
  EXPECT_TRUE(Flags(0, 79) & kCellProtected);
  EXPECT_TRUE(Flags(1, 1) & kCellProtected);
  EXPECT_FALSE(Flags(1, 2) & kCellProtected);
}

TEST_F(VtBlockTest, MultipleAreasSendInputCellsWithSeparators) {
  StartBlock();
  Feed("\x1b[17l");  // selected-area transfer off: multiple areas
  // ESC F opens an input field and ESC G closes it. "abc" fills columns 4 to 6, and the two blanks
  // after it belong to no field, so they are not sent. The literals are split because "F" is a hex
  // digit and would join the escape.
  Feed("\x1b[3;5H\x1b" "Fabc\x1bG  \x1b" "Fde\x1bG");
  EXPECT_TRUE(Flags(2, 4) & kCellFieldStart);
  EXPECT_TRUE(Flags(2, 6) & kCellInput);
  EXPECT_FALSE(Flags(2, 7) & kCellInput);
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("abc\rde\r", Sent());
}

TEST_F(VtBlockTest, CurrentFieldWithATerminationByte) {
  StartBlock();
  Feed("\x1b[1l\x1b[17l\x1b[15l\x1b[4|");
  Feed("\x1b[3;11H\x1b" "Fabc\x1bG\x1b[5;1H\x1b" "Fxy\x1bG");
  Feed("\x1b[3;12H");  // inside the first field
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("abc\r\r", Sent());
  // Outside a field: the next one is sent.
  sent_.clear();
  // Row 4 lies between the fields in rows 3 and 5, so the search has to go forward to "xy".
  Feed("\x1b[4;1H");
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("xy\r\r", Sent());
}

TEST_F(VtBlockTest, TransferDisabledAsksOnceWithEscS) {
  ScreenVthp* record = StartBlock();
  Feed("\x1b[?14l");
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("\x1bS", Sent());
  // Sent() still holds the first request, so the unchanged text proves that the second Return
  // added nothing.
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("\x1bS", Sent());
  EXPECT_EQ(1, record->transfer_requested);
  // ESC 5 from the host transmits as if transfer were enabled.
  sent_.clear();
  Feed("\x1b[?11hOK\x1b" "5");
  EXPECT_EQ("OK" + Blanks(78) + "\r", Sent());
  EXPECT_EQ(0, record->transfer_requested);
  // The host's request did not switch transfer back on; it just cleared the pending request.
  EXPECT_EQ(0, record->private_mode_14);
}

TEST_F(VtBlockTest, LineModeSendsTheRowUpToTheCursor) {
  ScreenVthp* record = Start();
  // Line mode takes the row the cursor is in when it is entered, so the prompt has to be written
  // first. That whole row becomes one input field, and the row above it is protected.
  Feed("\x1b[=3h\x1b[6;1H$ \x1b[=1h");
  EXPECT_EQ(1, record->block_mode);
  EXPECT_EQ(5, record->line_transmit_row);
  EXPECT_TRUE(Flags(5, 0) & kCellFieldStart);
  EXPECT_TRUE(Flags(5, 40) & kCellInput);
  EXPECT_TRUE(Flags(4, 0) & kCellProtected);
  Keys("ls");
  EXPECT_EQ("", Sent());
  EXPECT_EQ("$ ls", Row(5));
  Process_vt_key(0, kVtKeyReturn);
  // The field starts at column 0, so the host's own prompt "$ " is sent back along with what was
  // typed.
  EXPECT_EQ("$ ls\r", Sent());
  EXPECT_EQ(-1, record->line_transmit_row);
}

TEST_F(VtBlockTest, BlockModeSwitches) {
  ScreenVthp* record = Start();
  Feed("\x1b[=1l");
  EXPECT_EQ(1, record->block_mode);
  Feed("\x1b[=1h");
  EXPECT_EQ(0, record->block_mode);
  EXPECT_EQ(-1, record->line_transmit_row);
  Feed("\x1b[?10h");
  EXPECT_EQ(1, record->block_mode);
  // The =1h that left block mode above now enters it, because =3l came first. The cursor is in the
  // third row, hence 2.
  Feed("\x1b[?10l\x1b[=3l\x1b[3;1H\x1b[=1h");
  EXPECT_EQ(1, record->block_mode);
  EXPECT_EQ(2, record->line_transmit_row);
}

TEST_F(VtBlockTest, MovingBetweenFields) {
  ScreenVthp* record = StartBlock();
  Feed("\x1b[4;5H");
  EXPECT_EQ(0, Vt_next_field(record, 1));
  EXPECT_EQ(0, Vt_next_field(record, 0));
  EXPECT_EQ(3, record->cursor_row);
  EXPECT_EQ(4, record->cursor_column);

  // The fields start at row 2, column 10 and row 9, column 2, and the cursor waits between them in
  // row 4. A second argument of 1 searches forward and 0 backward.
  Feed("\x1b[3;11H\x1b" "Fab\x1bG\x1b[10;3H\x1b" "Fcd\x1bG\x1b[5;1H");
  EXPECT_EQ(1, Vt_next_field(record, 1));
  EXPECT_EQ(9, record->cursor_row);
  EXPECT_EQ(2, record->cursor_column);
  EXPECT_EQ(0, Vt_next_field(record, 1));  // none after it without wrapping
  EXPECT_EQ(9, record->cursor_row);
  EXPECT_EQ(1, Vt_next_field(record, 0));
  EXPECT_EQ(2, record->cursor_row);
  // CBT goes back a field, wrapping from the first to the last.
  Feed("\x1b[Z");
  EXPECT_EQ(9, record->cursor_row);
  Feed("\x1b[Z");
  EXPECT_EQ(2, record->cursor_row);
  EXPECT_EQ(10, record->cursor_column);
  // HT from the host goes to the next field.
  Feed("\t");
  EXPECT_EQ(9, record->cursor_row);
}

TEST_F(VtBlockTest, TypedTabFollowsTheTabAction) {
  ScreenVthp* record = StartBlock();
  Feed("\x1b[?11h\x1b[3;11H\x1b" "Fab\x1bG\x1b[10;3H\x1b" "Fcd\x1bG\x1b[10;3H");
  // Marks the tab as typed by the user; being global, it is cleared again at the end.
  g_bVtTypedData = 1;
  g_VthpConfig.tab_action = 0;
  Vt_block_tab(record);  // wraps to the first field
  EXPECT_EQ(2, record->cursor_row);
  EXPECT_EQ("", Sent());

  g_VthpConfig.tab_action = 2;
  Vt_block_tab(record);  // to the next field
  EXPECT_EQ(9, record->cursor_row);
  Reset_beep_counts();
  Vt_block_tab(record);  // none without wrapping: beep and Return
  EXPECT_EQ(1, Message_beep_count());
  // The cursor is still in the last field, and with ?11h on its row alone is sent: 2 blanks, "cd"
  // and 76 blanks make 80 cells.
  EXPECT_EQ(Blanks(2) + "cd" + Blanks(76) + "\r", Sent());

  sent_.clear();
  g_VthpConfig.tab_action = 1;
  Vt_block_tab(record);
  EXPECT_EQ(2, Message_beep_count());
  EXPECT_FALSE(Sent().empty());
  g_bVtTypedData = 0;
}

TEST_F(VtBlockTest, AreaQualification) {
  ScreenVthp* record = StartBlock();
  // The parameter chooses what the cells written next become: 2 input, 10 masked, 1 protected. 0
  // ends that, and the shadow bits must then be clear or later text would be qualified too.
  Feed("\x1b[2;5H\x1b[2oabc\x1b[0o");
  EXPECT_TRUE(Flags(1, 4) & kCellFieldStart);
  EXPECT_TRUE(Flags(1, 6) & kCellInput);
  EXPECT_FALSE(Flags(1, 7) & kCellInput);
  EXPECT_EQ(0, record->shadow & (kShadowProtected | kShadowQualified10 | kShadowQualified2));

  Feed("\x1b[3;5H\x1b[10opw\x1b[0o");
  EXPECT_EQ("    **", Row(2));
  EXPECT_TRUE(Flags(2, 4) & kCellMasked);
  EXPECT_TRUE(Flags(2, 5) & kCellMasked);
  EXPECT_FALSE(Flags(2, 6) & kCellMasked);

  Feed("\x1b[4;1H\x1b[1oPROT\x1b[0o");
  EXPECT_TRUE(Flags(3, 0) & kCellProtectedStart);
  EXPECT_TRUE(Flags(3, 3) & kCellProtected);
  EXPECT_FALSE(Flags(3, 4) & kCellProtected);

  Feed("\x1b[4;1H\x1b[7o");
  EXPECT_EQ(1, record->tab_stops[0]);
}

TEST_F(VtBlockTest, MaskedCellsSendTheirHiddenCharacters) {
  StartBlock();
  // The same two cells are written twice, first as masked and then as input, with the cursor moved
  // back each time. They need both: the mask hides what is typed, and the input flag gets it sent.
  Feed("\x1b[17l\x1b[3;5H\x1b[10o  \x1b[0o\x1b[3;5H\x1b[2o  \x1b[0o\x1b[3;5H");
  Keys("pw");
  EXPECT_EQ("    **", Row(2));
  Process_vt_key(0, kVtKeyReturn);
  EXPECT_EQ("pw\r", Sent());
}

TEST_F(VtBlockTest, FieldDelimiterModeCountsFieldsAndEndsBlockMode) {
  g_VthpConfig.settings.field_delimiter_mode = 1;
  g_VthpConfig.settings.field_start_char = '[';
  g_VthpConfig.settings.field_end_char = ']';
  ScreenVthp* record = Start();
  // No mode sequence is fed: the delimiters in the text are enough to turn block mode on. The
  // input cells are columns 2 to 3 and 7 to 8, and the cursor is put on column 7, the start of the
  // second field.
  Feed("A[  ]B[  ]\x1b[1;8H");
  EXPECT_EQ(1, record->block_mode);
  EXPECT_TRUE(Flags(0, 2) & kCellFieldStart);
  EXPECT_TRUE(Flags(0, 3) & kCellInput);
  EXPECT_FALSE(Flags(0, 4) & kCellInput);
  Keys("x");
  EXPECT_EQ(2, record->fields_total);
  EXPECT_EQ(1, record->fields_before_cursor);
  Process_vt_key(0, kVtKeyReturn);
  // One TAB (two fields, one before the cursor), the input cells, the
  // trailing blank dropped, CR.
  EXPECT_EQ("\t  x\r", Sent());
  EXPECT_EQ(0, record->block_mode);
  EXPECT_EQ(0, record->fields_counted);
}

}  // namespace
}  // namespace qx::test
