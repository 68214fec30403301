// The 5250 screen and field model and its queries.
#include "tests/client/emulation/ds5250_fixture.h"

namespace qx::test {
namespace {

// Feeds hand-built host data to a 5250 session and compares the resulting screen, fields and
// cursor with values worked out by hand. Host writes go through Host, the queries and moves then
// run on session 0, and S() gives direct access to the state they share. Field indexes count from
// 0, and so do the rows and columns held in the screen and those given to Erase_5250_field_at. The
// host orders, the Find functions and the field getters count rows and columns from 1.
class Screen5250Test : public Ds5250Test {
 protected:
  // Fields (1-based): A at (3,10) length 5, B at (6,10) length 120 (two
  // rows), C at (9,5) length 4 bypass, below the text "NAME" at (2,10).
  void ThreeFields() {
    // The field's attribute takes the addressed cell, so each address lies one column before the
    // data: Sba(3, 9) starts A at (3,10). Bit 0x2000 in C's 0x6000 makes it bypass. B has 71
    // positions on row 6 (columns 10 to 80) and the other 49 on row 7.
    Host(Cat({{0x04, 0x40},
              Wtd(0, 0, Cat({Sba(2, 10), E("NAME"), Sba(3, 9), Sof(0x4000, 0x20, 5), Sba(6, 9),
                             Sof(0x4000, 0x20, 120), Sba(9, 4), Sof(0x6000, 0x20, 4)}))}));
  }
};

TEST_F(Screen5250Test, NewSessionHasOneWholeScreenField) {
  const Screen5250* screen = S();
  ASSERT_EQ(1, screen->field_count);
  EXPECT_EQ(0, screen->fields[0].row);
  EXPECT_EQ(1, screen->fields[0].column);
  // 24 x 80 is 1920 cells; starting at cell 1, a length of 1918 ends one cell before the last.
  EXPECT_EQ(1918, screen->fields[0].length);
  EXPECT_EQ(0x4000, screen->fields[0].ffw);
  EXPECT_EQ(0, screen->cursor_row);
  EXPECT_EQ(0, screen->cursor_column);
  EXPECT_EQ(kNoUserError, screen->user_error);
  EXPECT_EQ(26, screen->error_row);
}

TEST_F(Screen5250Test, Geometry) {
  struct Case {
    BYTE wide, extraRow;
    int rows, columns;
  } cases[] = {{0, 0, 24, 80}, {0, 1, 25, 80}, {1, 0, 27, 132}, {1, 1, 28, 132}};
  for (const Case& c : cases) {
    S()->wide = c.wide;
    g_pSettings->ExtraScreenRow = c.extraRow;
    EXPECT_EQ(c.rows, Get_5250_rows(S()));
    EXPECT_EQ(c.columns, Get_5250_columns(S()));
  }
  // The plane has room for the largest of the four sizes, wide with the extra row.
  EXPECT_EQ(kPlaneSize5250, 28 * 132);
}

TEST_F(Screen5250Test, FindFieldAtOnlyInItsFirstRow) {
  ThreeFields();
  EXPECT_EQ(0, Find_5250_field_at(0, 3, 10));
  EXPECT_EQ(0, Find_5250_field_at(0, 3, 14));
  // A's five positions are columns 10 to 14, so 15 is the first one outside.
  EXPECT_EQ(-1, Find_5250_field_at(0, 3, 15));
  EXPECT_EQ(1, Find_5250_field_at(0, 6, 80));
  EXPECT_EQ(-1, Find_5250_field_at(0, 7, 10));  // the second row of field B
  EXPECT_EQ(3, Get_5250_field_count(0));
  EXPECT_EQ(6, Get_5250_field_row(0, 1));
  EXPECT_EQ(10, Get_5250_field_column(0, 1));
  EXPECT_EQ(120, Get_5250_field_length(0, 1));
  // An index past the last field or below 0 yields 0, which no real row or length here has.
  EXPECT_EQ(0, Get_5250_field_row(0, 3));
  EXPECT_EQ(0, Get_5250_field_length(0, -1));
}

TEST_F(Screen5250Test, FindFieldByColumnTextTakesTheNearest) {
  ThreeFields();
  // The third argument is 1 to look below the text and 0 above it; the last one is 1 to ignore
  // case.
  EXPECT_EQ(0, Find_5250_field_by_column_text(0, "NAME", 1, 0));  // distance 1, not 4
  EXPECT_EQ(0, Find_5250_field_by_column_text(0, "name", 1, 1));
  EXPECT_EQ(-1, Find_5250_field_by_column_text(0, "name", 1, 0));
  EXPECT_EQ(-1, Find_5250_field_by_column_text(0, "NAME", 0, 0));  // nothing above
}

TEST_F(Screen5250Test, FindFieldByRowText) {
  Host(Cat({{0x04, 0x40}, Wtd(0, 0, Cat({Sba(4, 2), Sof(0x4000, 0x20, 3), Sba(4, 20), E("CODE"),
                                         Sba(4, 30), Sof(0x4000, 0x20, 3), Sba(4, 40),
                                         Sof(0x4000, 0x20, 3)}))}));
  // With 1 the search goes right of the text and takes the field at column 31, not the one at 41;
  // with 0 it goes left.
  EXPECT_EQ(1, Find_5250_field_by_row_text(0, "CODE", 1, 0));
  EXPECT_EQ(0, Find_5250_field_by_row_text(0, "CODE", 0, 0));
  EXPECT_EQ(-1, Find_5250_field_by_row_text(0, "NONE", 1, 0));
}

TEST_F(Screen5250Test, PutFieldText) {
  Host(Cat({{0x04, 0x40}, Wtd(0, 0, Cat({Sba(2, 1), Sof(0x4700, 0x20, 5), Sba(3, 1),
                                         Sof(0x4020, 0x20, 4)}))}));
  // Shift 7 in 0x4700 makes a signed numeric field whose fifth position is the sign, so four
  // digits are kept and the call still returns 1.
  EXPECT_EQ(1, Put_5250_field_text(0, 0, "123456"));
  EXPECT_EQ("1234.", Text(2, 2, 5));  // the sign position stays empty
  EXPECT_TRUE(S()->fields[0].ffw & kFfwModified);
  EXPECT_EQ(1, S()->master_mdt);
  EXPECT_EQ(1, Put_5250_field_text(0, 1, "ab"));
  EXPECT_EQ("AB..", Text(3, 2, 4));  // monocase
  EXPECT_EQ(0, Put_5250_field_text(0, 2, "x"));
  EXPECT_EQ(1, Erase_5250_field_at(0, 1, 1, 1));
  EXPECT_EQ(".....", Text(2, 2, 5));
  EXPECT_EQ(1, S()->cursor_row);
  EXPECT_EQ(1, S()->cursor_column);
  EXPECT_EQ(0, Erase_5250_field_at(0, 10, 10, 0));
}

TEST_F(Screen5250Test, UserErrorMessages) {
  struct Case {
    WORD code;
    int message;
  } cases[] = {{0, 50}, {24, 74}, {25, -1}, {26, 75}, {27, 76}, {28, -1}, {29, 77}, {31, 79}, {32, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.message, User_error_message_5250(c.code));
    // Without the reset, a code that has no message would still report the previous case's number.
    Reset_message_lines();
    Show_5250_user_error(c.code);
    EXPECT_EQ(c.message, Last_message_number());
  }
  Show_5250_user_error(kNoUserError);
  EXPECT_EQ(-1, Last_message_number());
}

TEST_F(Screen5250Test, LocateTheCursorField) {
  ThreeFields();
  Screen5250* screen = S();
  struct Case {
    int row, column;  // 1-based
    bool inInput;
    int index, offset;
  } cases[] = {{3, 12, true, 0, 2}, {7, 3, true, 1, 73}, {9, 6, false, 2, 1},
               {1, 1, false, 0, 0}, {4, 1, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    screen->cursor_row = static_cast<WORD>(c.row - 1);
    screen->cursor_column = static_cast<WORD>(c.column - 1);
    // Set anew for each case, so that the check below sees the call itself clear it.
    screen->insert_mode = 1;
    Locate_5250_cursor_field(screen);
    EXPECT_EQ(c.inInput, screen->in_input_field != 0);
    EXPECT_EQ(c.index, screen->current_field_index);
    if (c.inInput) {
      EXPECT_EQ(c.offset, screen->offset_in_field);
    }
    EXPECT_EQ(0, screen->insert_mode);
  }
}

TEST_F(Screen5250Test, NearestFieldSkipsBypassFieldsAndWraps) {
  ThreeFields();
  Screen5250* screen = S();
  screen->cursor_row = 7;  // after field A, inside B's second row
  screen->cursor_column = 20;
  Move_5250_to_nearest_field(screen, 0);
  EXPECT_EQ(0, screen->current_field_index);  // C is bypass: wraps to A
  EXPECT_EQ(2, screen->cursor_row);
  // Now the cursor is at (5,1) counted from 1, between A and B, and B's start (6,10) is next.
  screen->cursor_row = 4;
  screen->cursor_column = 0;
  Move_5250_to_nearest_field(screen, 0);
  EXPECT_EQ(1, screen->current_field_index);
  EXPECT_EQ(5, screen->cursor_row);
  EXPECT_EQ(9, screen->cursor_column);
  Move_5250_to_nearest_field(screen, 1);
  EXPECT_EQ(0, screen->current_field_index);
}

}  // namespace
}  // namespace qx::test
