// The writers that copy a host screen into the view: recorded 5250 and 3270
// screens through the whole road (session table, parser, display update),
// and the cases a recorded screen does not show: attribute cells, field
// marks, double-byte characters, double-width lines, print-marker free
// screens, and the text copy of a view row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>
#include <sstream>

#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/unicode_text.h"
#include "client/net/telnet_session.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/host_screen_writers.h"
#include "client/shell/message_line_state.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/view_window.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/session_emulation.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/tools/qxreplay/trace.h"

namespace {

using qx::test::HostViewTest;

class WritersTest : public HostViewTest {
 protected:
  std::vector<std::string> Shown_rows() { return qx::test::Shown_rows(*view_); }
  DisplayAttribute Attribute(int row, int column) { return *view_->GetAttributeCell(row, column); }
  WORD Char(int row, int column) { return *view_->GetCharCell(row, column); }
  // Every cell of the view's planes after `update` into a cleared view,
  // with the writing in runs off (first) and on (second).
  using Planes = std::vector<std::tuple<WORD, DisplayAttribute, WORD, WORD>>;
  std::pair<Planes, Planes> Both_ways(void (*update)()) {
    Planes planes[2];
    for (bool runs : {false, true}) {
      Set_display_update_runs(runs);
      view_->ClearScreen();
      update();
      for (int row = 0; row < view_->GetRows(); ++row)
        for (int column = 0; column < view_->GetColumns(); ++column) {
          const ScriptingChars marks = *view_->GetScriptingCharCell(row, column);
          planes[runs].emplace_back(Char(row, column), Attribute(row, column), marks.first, marks.second);
        }
    }
    Set_display_update_runs(true);
    return {planes[false], planes[true]};
  }
};

TEST_F(WritersTest, ARecorded5250SignOnScreenReachesTheView) {
  StartSession(EMULATION_5250, qx::test::kTerminalType5250);
  ReplayFlow("tn5250/login.yml", true, 4);
  Display();
  EXPECT_EQ(view_->GetRows(), 24);
  EXPECT_EQ(view_->GetColumns(), 80);
  EXPECT_EQ(Shown_rows(), qx::replay::Recorded_page_rows(qx::test::Fixture_file("tn5250/login-welcome-screen.html")))
      << qx::test::View_rows(*view_);
  // The cursor stands in the user field; attribute cells are blank green.
  EXPECT_EQ(view_->GetCursorRow(), 5);
  EXPECT_EQ(view_->GetCursorColumn(), 52);
  EXPECT_EQ(Attribute(0, 0) & kAttrForegroundMask, 2u);
  // The password field does not show its text.
  EXPECT_NE(Attribute(6, 52) & kAttrNonDisplay, 0u);
}

TEST_F(WritersTest, RecordedTn3270ScreensReachTheView) {
  struct Case {
    const char* flow;
    bool tn3270e;
    int steps;
    const char* page;
  } cases[] = {{"tn3270/login.yml", false, 7, "tn3270/login-welcome-screen.html"},
               {"tn3270/login.yml", false, 11, "tn3270/user-menu-screen.html"},
               {"tn3270/sscplu-login.yml", true, 5, "tn3270/sscplu-welcome-screen.html"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    StartSession(EMULATION_3270, c.tn3270e ? qx::test::kTerminalType3270E : qx::test::kTerminalType3270);
    Get_telnet_session(0)->tn3270e_mode = c.tn3270e ? 1 : 0;
    ReplayFlow(c.flow, true, c.steps);
    Display();
    EXPECT_EQ(Shown_rows(), qx::replay::Recorded_page_rows(qx::test::Fixture_file(c.page))) << qx::test::View_rows(*view_);
    Close_session_emulation(0);
  }
}

TEST_F(WritersTest, A3270FieldAttributeShowsAsABlankBeforeItsText) {
  StartSession(EMULATION_3270, qx::test::kTerminalType3270);
  Session3270* s = Get_3270_session(0);
  ASSERT_NE(s, nullptr);
  // A protected intensified field at column 0 of row 2, its text after it,
  // a field mark and a DUP in it.
  const int at = 2 * 80;
  s->chars[at] = 0x80 | 0x28;
  s->attrs[at] = k3270PlaneFieldAttribute;
  s->chars[at + 1] = 'A';
  s->chars[at + 2] = 'B';
  s->chars[at + 3] = 0x1E;
  s->chars[at + 4] = 0x1C;
  s->chars[at + 5] = 0;
  s->chars[at + 6] = 0x81;  // another field: unprotected normal
  s->attrs[at + 6] = k3270PlaneFieldAttribute;
  s->chars[at + 7] = 'x';
  Display();
  EXPECT_EQ(Row(2).substr(0, 8), " AB;*  x");
  const DisplayAttribute fieldStart = emulator_->MapAttribute3270(0, 0);
  EXPECT_EQ(Attribute(2, 0), fieldStart);
  EXPECT_EQ(Attribute(2, 1) & kAttrForegroundMask, 15u) << "protected intensified: white";
  EXPECT_EQ(Attribute(2, 5) & kAttrForegroundMask, 15u);
  EXPECT_EQ(Attribute(2, 6), fieldStart);
  EXPECT_EQ(Attribute(2, 7) & kAttrForegroundMask, 2u) << "unprotected normal: green";
  // Before the first field the attribute of the field that governs buffer
  // address 0 (the last one, wrapping) applies.
  EXPECT_EQ(Attribute(0, 0) & kAttrForegroundMask, 2u);
}

class Writers5250Test : public WritersTest {
 protected:
  void SetUp() override {
    WritersTest::SetUp();
    StartSession(EMULATION_5250, qx::test::kTerminalType5250);
    screen_ = Get_5250_screen(0);
    ASSERT_NE(screen_, nullptr);
  }
  // Puts display bytes into the plane at (row, column).
  void Put(int row, int column, const std::vector<BYTE>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) screen_->plane[row * 80 + column + static_cast<int>(i)] = bytes[i];
  }
  BYTE Attribute_byte(BYTE host) { return Host_to_display_5250(0, host); }
  Screen5250* screen_ = nullptr;
};

TEST_F(Writers5250Test, AttributePositionsAreBlankAndColourWhatFollows) {
  Put(3, 0, {Attribute_byte(0x28), 'E', 'r', 'r', Attribute_byte(0x20), 'o', 'k'});
  Display();
  EXPECT_EQ(Row(3).substr(0, 7), " Err ok");
  const DisplayAttribute attributeCell = emulator_->MapAttribute5250(7);
  EXPECT_EQ(Attribute(3, 0), attributeCell);
  EXPECT_EQ(Attribute(3, 1), emulator_->MapAttribute5250(0x28));
  EXPECT_EQ(Attribute(3, 4), attributeCell);
  EXPECT_EQ(Attribute(3, 5), emulator_->MapAttribute5250(0x20));
  // The colour runs on into the next rows until the next attribute.
  EXPECT_EQ(Attribute(4, 0), emulator_->MapAttribute5250(0x20));
}

TEST_F(Writers5250Test, DoubleByteCharactersTakeTwoCellsWithTheirMarker) {
  // Japanese: host page 939, display page 932.
  Session_select_code_page_pair(0, 932, 41932, qx::test::kTerminalType5250);
  if (!Get_session_code_page_state(0)->serverConverter) GTEST_FAIL() << "no converter for code page 939 (ICU's data: Debian libicu-dev)";
  // Shift-out, a kanji, shift-in.
  for (BYTE option : {1, 0}) {
    SCOPED_TRACE(int(option));
    config_->DoubleByteEnabled = option;
    Put(1, 0, {0x0E, 0x45, 0xA2, 0x0F, 'x'});
    Display();
    EXPECT_EQ(Char(1, 0), u' ') << "shift-out shows as a blank";
    const WCHAR character = Server_pair_to_unicode(Get_session_code_page_state(0), 0x45, 0xA2);
    EXPECT_GE(character, 0x3000);
    EXPECT_EQ(Char(1, 1), character);
    EXPECT_EQ(Char(1, 2), kCellWideSecond) << "a wide character takes two cells";
    EXPECT_EQ(Char(1, 3), u' ') << "shift-in shows as a blank";
    EXPECT_EQ(Char(1, 4), Session_ibm_display_char(0, 'x'));
  }
}

// Inside a shift-out section the bytes are host double-byte data: one that
// falls in the attribute range is half of a character, not an attribute,
// the last byte of a row too, which has no partner in its row.
TEST_F(Writers5250Test, ShiftedBytesInTheAttributeRangeAreNoAttributes) {
  Session_select_code_page_pair(0, 932, 41932, qx::test::kTerminalType5250);
  const BYTE lead = Attribute_byte(0x25);  // underline and reverse as an attribute
  ASSERT_TRUE(Is_5250_attribute_byte(0, lead));
  struct Case {
    const char* name;
    int column;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {{"a pair inside the row", 0, {0x0E, lead, 0xA2, 0x0F, 'x'}},
                        {"the row's last byte", 78, {0x0E, lead}},
                        {"the row's last byte after a pair", 76, {0x0E, 0x45, 0xA2, lead}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(screen_->plane, 0, sizeof screen_->plane);
    Put(1, c.column, c.bytes);
    Put(2, 0, {'y'});
    Display();
    const DisplayAttribute shown = Attribute(1, 0);
    EXPECT_EQ(shown & (kAttrUnderline | kAttrReverse), 0u);
    for (int column = 1; column < 80; ++column) EXPECT_EQ(Attribute(1, column), shown) << column;
    for (int column = 0; column < 80; ++column) EXPECT_EQ(Attribute(2, column), shown) << "row 2, " << column;
  }
  memset(screen_->plane, 0, sizeof screen_->plane);
  Put(1, 0, {0x0E, lead, 0xA2, 0x0F, 'x'});
  Display();
  EXPECT_NE(Row(1).find('x'), std::string::npos) << Row(1);
}

TEST_F(Writers5250Test, TheWriterNeverWritesPastTheViewsPlanes) {
  // A view smaller than the host screen takes what fits.
  view_->ResizePlanes(10, 40);
  Put(9, 39, {'Z'});
  Put(23, 79, {'L'});
  Update_5250_display();
  EXPECT_EQ(Char(9, 39), Session_ibm_display_char(0, 'Z'));
  EXPECT_EQ(*view_->GetCharCell(10, 0), 0) << "outside the planes: the scratch cell";
}

// The plain stretches of a 5250 row are written in one pass; the bytes it
// leaves (shift bytes and what they enclose, cells from the print marker
// on, a row's end) go the way every byte can: both give the same planes.
TEST_F(Writers5250Test, TheUpdateInRunsWritesWhatTheCellByCellUpdateWrites) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::vector<BYTE>>> rows;  // from column 0
    bool marker;  // "PRN:" at row 6, column 10
    int viewRows, viewColumns;
  };
  const BYTE red = Attribute_byte(0x28), underline = Attribute_byte(0x24), normal = Attribute_byte(0x20);
  const Case cases[] = {
      {"text, attributes and nulls", {{0, {red, 'E', 0, 'r', underline, 'a', 'b', normal, 0, 'z'}}, {23, {'L', red}}},
       false, 24, 80},
      {"a shift-out section, an attribute byte inside it, to the next row",
       {{2, {'a', 0x0E, red, 0x42, 0x43, 0x0F, 'b', red, 'c'}}, {3, {0x0E, 'x', 'y'}}, {4, {'q', 0x0F, red, 'r'}}},
       false, 24, 80},
      {"the print marker in a row of text",
       {{6, {red, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'P', 'R', 'N', ':', 'x', normal, 'y'}}}, true, 24, 80},
      {"a view smaller than the screen", {{1, std::vector<BYTE>(80, 'k')}, {9, {red, 'm', 0x0E, 'n'}}}, false, 10, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memset(screen_->plane, 0, sizeof screen_->plane);
    for (const auto& [row, bytes] : c.rows) Put(row, 0, bytes);
    strcpy(config_->PrintStartMarker, c.marker ? "PRN:" : "");
    config_->PrintMarkerRow = 6;
    config_->PrintMarkerColumn = 10;
    view_->ResizePlanes(static_cast<WORD>(c.viewRows), static_cast<WORD>(c.viewColumns));
    const auto [general, runs] = Both_ways(Update_5250_display);
    EXPECT_EQ(runs, general);
    if (c.marker) {
      EXPECT_EQ(Char(6, 10), Char(6, 79)) << "the marker and what follows are blank";
    }
  }
}

TEST_F(WritersTest, AVtDoubleWidthLineGetsItsMarkers) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  // Row 1 double width (ESC # 6): A and B, each filling two cells;
  // then red on blue, bold, underlined text on row 3.
  Host("\x1b[2;1H\x1b#6AB\x1b[4;1H\x1b[1;4;31;44mRed\x1b[0m", false);
  Display();
  EXPECT_EQ(Row(1).substr(0, 4), "A>B>");
  EXPECT_EQ(Row(3).substr(0, 3), "Red");
  const DisplayAttribute red = Attribute(3, 0);
  EXPECT_EQ(red & kAttrForegroundMask, 1u);
  EXPECT_EQ((red & kAttrBackgroundMask) >> 8, 4u);
  EXPECT_NE(red & kAttrBold, 0u);
  EXPECT_NE(red & kAttrUnderline, 0u);
}

// A host that switches column mode (DECCOLM) thousands of times in one
// block has the view laid out once for the block, at the size it ends on.
TEST_F(WritersTest, ColumnModeChurnInOneBlockResizesTheViewOnce) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Display();
  const int columns = view_->GetColumns();
  std::string churn;
  for (int i = 0; i < 1000; ++i) churn += "\x1b[?3h\x1b[?3l";
  const int before = View_resize_count();
  Host(churn + "\x1b[?3h");
  EXPECT_LE(View_resize_count() - before, 1) << "a lay-out for each change";
  EXPECT_EQ(Get_screen_columns(0), 132);
  Display();
  EXPECT_EQ(view_->GetColumns(), 132);
  Host("\x1b[?3l");
  Display();
  EXPECT_EQ(view_->GetColumns(), columns);
}

// A VT/HP row of single characters is written in one pass; a double-width
// or double-height row, and every row while double-byte display is on, go
// the way any cell can: both give the same planes.
TEST_F(WritersTest, TheVtUpdateInRunsWritesWhatTheCellByCellUpdateWrites) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  struct Case {
    const char* name;
    const char* bytes;
    bool doubleByte;
  };
  const Case cases[] = {
      {"renditions and colours", "\x1b[2;1H\x1b[1;4;31;44mRed\x1b[0m plain \x1b[7;32mrev\x1b[5mblink\x1b[0m", false},
      {"a double-width and a double-height row between single rows",
       "\x1b[3;1H\x1b#6AB C\x1b[4;1H\x1b#3Top\x1b[5;1H\x1b#4Bot\x1b[6;1Hsingle", false},
      {"double-byte display", "\x1b[7;1H\x1b[33mab\xe9\xf1" "cd", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host("\x1b[2J");
    Host(c.bytes);
    qx::test::Set_vt_character_byte(0, 1, 40, 0);  // through the display table
    qx::test::Set_vt_combining_bytes(0, 1, 1, 0xB4, 0);
    qx::test::Set_vt_combining_bytes(0, 6, 0, 0xA8, 0xB4);
    CodePageState* page = Get_session_code_page_state(0);
    ASSERT_NE(page, nullptr);
    const bool savedDoubleByte = page->displayDoubleByte;
    page->displayDoubleByte = c.doubleByte;
    const auto [general, runs] = Both_ways(Update_vthp_display);
    page->displayDoubleByte = savedDoubleByte;
    EXPECT_EQ(runs, general);
    if (&c == cases) {
      EXPECT_EQ(Row(1).substr(0, 3), "Red") << "the update reached the view";
    }
  }
}

// A VT screen's rows stand in its planes as a ring that scrolls, IL and DL
// turn: the view (which capture, copy and scripts read) and the monitor's
// image of the record show them in screen order, as libvterm does.
TEST_F(WritersTest, TheViewAndTheMonitorsImageShowTurnedRowsInScreenOrder) {
  ASSERT_TRUE(qx::test::Vt_reference_is_available()) << "libvterm (Debian libvterm-dev) is not installed";
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  const int columns = std::min<int>(view_->GetColumns(), 80);
  for (const qx::test::VtRingCase& c : qx::test::Vt_row_ring_references()) {
    SCOPED_TRACE(c.name);
    Host("\x1b" "c", false);
    Host(c.bytes, false);
    Display();
    ASSERT_EQ(c.reference.size(), 24u);
    const std::vector<std::string> image = qx::test::Vt_monitor_image_rows(0);
    ASSERT_EQ(image.size(), 24u);
    for (int row = 0; row < 24 && row < view_->GetRows(); ++row) {
      std::string expected = c.reference[row].substr(0, columns);
      expected.erase(expected.find_last_not_of(' ') + 1);
      std::string shown = Row(row).substr(0, columns);
      shown.erase(shown.find_last_not_of(' ') + 1);
      EXPECT_EQ(shown, expected) << "view row " << row;
    }
    for (int row = 0; row < 24; ++row) EXPECT_EQ(image[row], c.reference[row]) << "monitor image row " << row;
    // The image put the record's rows in order; the session scrolls on from there.
    Host("\x1b[24;1H\nafter the image", false);
    Display();
    std::string moved = c.reference[23].substr(0, columns);
    moved.erase(moved.find_last_not_of(' ') + 1);
    std::string shown = Row(22).substr(0, columns);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, moved);
    EXPECT_EQ(Row(23).substr(0, 15), std::string("after the image").substr(0, columns));
  }
}

// Character bytes up to 32 (0 among them) are shown through the VT display
// table; the bytes above it through the session's code page.
TEST_F(WritersTest, VtBytesUpToTheBlankComeFromTheDisplayTable) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  struct Case {
    BYTE byte;
    WORD table;  // the display table's entry for the byte
    WORD shown;
  } cases[] = {
      {0, 0x00B7, 0x00B7},
      {0x1F, 0x25BC, 0x25BC},
      {' ', ' ', ' '},
      {'A', 0x2460, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    const WORD saved = g_awVthpDisplayTable[c.byte];
    g_awVthpDisplayTable[c.byte] = c.table;
    qx::test::Set_vt_character_byte(0, 5, 7, c.byte);
    Update_vthp_display();
    EXPECT_EQ(Char(5, 7), c.shown);
    g_awVthpDisplayTable[c.byte] = saved;
  }
}

// A new screen keeps message lines that must stay and draws them again;
// without lines it gives the inhibited keyboard its beep and message line.
TEST_F(WritersTest, ANewScreenRedrawsTheMessageLinesOrShowsTheIndicators) {
  StartSession(EMULATION_3270, qx::test::kTerminalType3270);
  Unlock_3270_keyboard(0, 1);  // as the host's first data does
  Display_kov_message("Kept", nullptr, nullptr, nullptr, 2);
  g_bNewScreen = 1;
  Display();
  EXPECT_EQ(g_bNewScreen, 0);
  EXPECT_EQ(g_MessageLines.shown, 1);
  EXPECT_EQ(g_MessageLines.drawnByDisplayUpdate, 1);
  ASSERT_NE(view_->GetMessageText(), nullptr);
  EXPECT_EQ(std::u16string(view_->GetMessageText()).substr(0, 4), u"Kept");
  Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(g_MessageLines.shown, 0);
  Reset_beep_counts();
  Get_session_record(0)->response_pending = 1;
  g_bNewScreen = 1;
  Display();
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(g_MessageLines.shown, 1) << "the wait line of the locked keyboard";
}

TEST_F(WritersTest, CopyScreenTextSkipsSecondHalvesAndBlanksControls) {
  view_->ResizePlanes(24, 80);
  Write(4, 0, std::u16string{u'a', 0x4E2D, kCellWideSecond, u'b', 7, u'c'}, 2);
  *view_->GetScriptingCharCell(4, 5) = {0x0E31, 0};
  WCHAR text[16];
  EXPECT_EQ(Copy_screen_text(4, 0, 5, text, 16), 6);
  EXPECT_EQ(std::u16string(text), (std::u16string{u'a', 0x4E2D, u'b', u' ', u'c', 0x0E31}));
  // Only what fits with the terminator.
  EXPECT_EQ(Copy_screen_text(4, 0, 5, text, 3), 2);
  EXPECT_EQ(std::u16string(text), (std::u16string{u'a', 0x4E2D}));
  // Outside the screen, or backwards: empty.
  for (const auto& range : {std::array<int, 3>{24, 0, 5}, {4, 80, 81}, {4, 5, 4}, {-1, 0, 0}}) {
    text[0] = u'?';
    EXPECT_EQ(Copy_screen_text(range[0], range[1], range[2], text, 16), 0);
    EXPECT_EQ(text[0], 0);
  }
}

}  // namespace
