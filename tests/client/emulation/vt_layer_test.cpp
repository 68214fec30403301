// The VT/HP session layer: CHARSET.BIN, set-up and shutdown, held
// sequences and their bounds, the cell writers, fields, and the host-data
// entry's extra steps.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/runtime/problems.h"
#include "tests/client/emulation/vt_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

using VtLayerTest = VtTest;

// Each error has its code, and words for the person that name the file.
TEST_F(VtLayerTest, CharsetFileErrorsGiveTheirCodes) {
  // The messages name the file by its mapped host path, not by the device path, so the mapping is
  // worked out first and built into the expected words.
  const char16_t* path = u"\\Program Files\\Sablirox\\CHARSET.BIN";
  std::string host;
  ASSERT_TRUE(qx::fs::MapPath(path, host));
  std::string good = qx::vtdump::Test_charset_file("US");
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    std::string said;
  };
  std::string badHeader = good;
  badHeader[0] = 'X';
  std::string badVersion = good;
  badVersion[97] = 1;
  // Each damaged copy is meant to stop at a different check: 50 bytes end before the version byte
  // at offset 97, while 300 bytes get past it and run out in the tables.
  const Case cases[] = {
      {"good", good, 0, ""},
      {"short header", good.substr(0, 50), 4, host + " is too short or not the file the client expects."},
      {"wrong header", badHeader, 4, host + " is too short or not the file the client expects."},
      {"version", badVersion, 5, host + " is of another version."},
      {"short tables", good.substr(0, 300), 6, host + " is too short (its tables are cut)."},
  };
  for (const Case& c : cases) {
    WriteDeviceFile(path, c.bytes);
    EXPECT_EQ(Load_charset_file(), c.code) << c.name;
    EXPECT_EQ(Take_setup_problem(), c.said) << c.name;
  }
  // A missing file shares code 4 with a bad header, so the wording alone tells the two apart.
  ASSERT_EQ(DeleteFileW(path), TRUE);
  EXPECT_EQ(Load_charset_file(), 4);
  EXPECT_EQ(Take_setup_problem(), "CHARSET.BIN was not found: looked for " + host + "." + kShippedFileHint);
}

TEST_F(VtLayerTest, SettingUpTwiceFailsAndKeepsTheRecord) {
  ScreenVthp* record = Start();
  Feed("kept");
  // The refusal has to come before anything is cleared: the same record and the text already on
  // its screen must both survive.
  EXPECT_EQ(Setup_vthp_session(0, EMULATION_VTHP), 0);
  EXPECT_EQ(Get_vthp_screen(0), record);
  EXPECT_EQ(Row(0), "kept");
  EXPECT_EQ(Setup_vthp_session(4, EMULATION_VTHP), 0);
}

TEST_F(VtLayerTest, SetupAndShutdownMaintainTheSessionRecord) {
  ScreenVthp* record = Start();
  SessionRecord* runtime = Get_session_record(0);
  EXPECT_EQ(runtime->type, EMULATION_VTHP);
  // The runtime record and the screen record hold the same cell pointer, so code that replaces one
  // has to keep the other in step.
  EXPECT_EQ(runtime->own_cells, record->own_cells);
  EXPECT_EQ(record->cell_plane_length, kVthpCellPlaneLength);
  // After this call the checks go through the getter and the runtime record; the old screen
  // pointer is not used again.
  Shutdown_vthp_session(0);
  EXPECT_EQ(Get_vthp_screen(0), nullptr);
  EXPECT_EQ(runtime->type, EMULATION_NONE);
  Shutdown_vthp_session(0);  // an empty slot is only logged
}

TEST_F(VtLayerTest, ClassBelowVt220HasNo8BitControls) {
  // Start carries the configuration into the session's own settings, so it is set first. The class
  // then decides: VT100 forces the 1 to 0, VT220 keeps it.
  g_VthpConfig.settings.eight_bit_controls = 1;
  EXPECT_EQ(Start(VT_CLASS_VT100)->settings.eight_bit_controls, 0);
  EXPECT_EQ(Start(VT_CLASS_VT220)->settings.eight_bit_controls, 1);
}

TEST_F(VtLayerTest, SubstituteEscapeByte) {
  g_VthpConfig.settings.substitute_escape = '~';
  Start();
  // Each ~ acts as ESC: the first sequence erases abc, the second moves to row 2, column 2, so x
  // lands at row 1, column 1 counted from zero.
  Feed("abc~[2J~[2;2Hx");
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Row(1), " x");
}

TEST_F(VtLayerTest, CursorOnlyBlockThatChangesNothingRequestsNoRedraw) {
  Start();
  Feed("\x1b[5;5H");
  // Cleared by hand because the first block may have raised it. The same position again must leave
  // it at 0; a move of one row must raise it.
  g_bDisplayUpdateRequested = 0;
  Feed("\x1b[5;5H");
  EXPECT_EQ(g_bDisplayUpdateRequested, 0);
  Feed("\x1b[6;5H");
  EXPECT_EQ(g_bDisplayUpdateRequested, 1);
}

TEST_F(VtLayerTest, InvalidCellPlanePointerIsNeverWrittenThrough) {
  ScreenVthp* record = Start();
  // A foreign buffer takes the place of the cell plane. The next block has to notice that the
  // pointer differs from own_cells, put it back, beep once and still write its text, leaving these
  // 16 bytes at zero.
  BYTE elsewhere[16] = {};
  record->cells = elsewhere;
  Feed("x");
  EXPECT_EQ(record->cells, record->own_cells);
  EXPECT_EQ(Row(0), "x");
  EXPECT_EQ(Error_beep_count(), 1);
  for (BYTE b : elsewhere) EXPECT_EQ(b, 0);
}

TEST_F(VtLayerTest, AreaCopyStaysOnTheScreen) {
  ScreenVthp* record = Start();
  g_VthpConfig.area_copy_set = 1;
  // The first area copies from row 0, column 0 to row 23, column 70. That is cell 23 * 80 + 70 =
  // 1910, so of the 255 cells asked for, 10 fit before 1920. The second starts at the last cell,
  // and the last two start at a column or row that an 80 by 24 screen does not have.
  const BYTE areas[][5] = {{0, 0, 23, 70, 255}, {23, 79, 0, 0, 255}, {0, 200, 1, 0, 5},
                           {40, 0, 1, 0, 5}};
  for (const auto& area : areas) {
    memcpy(g_VthpConfig.area_copy, area, 5);
    // The copy runs after the block's text is on the screen, which is why the first pass already
    // finds abcdef to copy. Each pass also rewrites row 0, covering what the second area copied
    // there.
    Feed("\x1b[1;1Habcdef");
  }
  EXPECT_EQ(Row(0), "abcdef");
  EXPECT_EQ(Row(23).substr(70), "abcdef");
  (void)record;
}

TEST_F(VtLayerTest, DanishSetMakesC1BytesText) {
  WriteDeviceFile(u"\\Program Files\\Sablirox\\CHARSET.BIN", qx::vtdump::Test_charset_file("Danish"));
  ASSERT_EQ(Load_charset_file(), 0);
  Start();
  // The literal is split because a hex escape would otherwise take in the b as another digit. If
  // 0x85 acted as NEL, b would land on row 1.
  Feed("a\x85" "b");
  EXPECT_EQ(CellByte(0, 1), 0x85);
  EXPECT_EQ(Row(1), "");
}

TEST_F(VtLayerTest, UnterminatedStringsAreBoundedAndSkippedToTheirEnd) {
  struct Case {
    const char* name;
    std::string start;
    std::string end;
  };
  const Case cases[] = {
      {"OSC", "\x1b]0;", "\x07"},
      {"DCS", "\x1bP", "\x1b\\"},
      {"SOS", "\x1bX", "\x9c"},
      {"PU2", "\x1bR", "\x1b\\"},
      {"CSI", "\x1b[", "m"},
  };
  for (const Case& c : cases) {
    ScreenVthp* record = Start();
    Feed(c.start);
    // Twenty of these blocks come to nearly three times the bound. The CSI case is filled with
    // digits because a letter would be its final byte and end the sequence at once.
    std::string filler(kVthpMaxHeldSequence / 7, c.name[0] == 'C' ? '1' : 'a');
    for (int i = 0; i < 20; ++i) {
      Feed(filler);
      EXPECT_LE(record->held_length, kVthpMaxHeldSequence) << c.name;
    }
    // What went past the bound must still be swallowed up to the terminator: ok has to be the
    // first text on the row, and nothing may stay held.
    Feed(c.end + "ok");
    EXPECT_EQ(Row(0), "ok") << c.name;
    EXPECT_EQ(record->held_length, 0) << c.name;
  }
}

TEST_F(VtLayerTest, ParameterCountAndValueAreBounded) {
  ScreenVthp* record = Start();
  // Twenty digits do not fit an int. The value has to be capped rather than wrapped, and the move
  // then stops at the last column.
  Feed("\x1b[99999999999999999999C");
  EXPECT_EQ(record->cursor_column, 79);
  std::string many = "\x1b[";
  for (int i = 0; i < 200; ++i) many += "1;";
  Feed(many + "4mx");
  EXPECT_EQ(Row(0).back(), 'x');
  VtParameters p;
  std::string text = many + "m";
  // Index 2 is the first byte after ESC [, and size - 1 is the index of the final m. The 200
  // parameters must fill the table up to its limit and no further.
  Read_vt_parameters(reinterpret_cast<const BYTE*>(text.data()), 2, static_cast<int>(text.size()) - 1,
                     &p);
  EXPECT_EQ(p.count, kVtMaxParameters);
}

TEST_F(VtLayerTest, CellWritersStayOnTheScreen) {
  ScreenVthp* record = Start();
  const BYTE text[5] = {'a', 'b', 'c', 'd', 'e'};
  // From column 78 just a and b fit. The fill of 1000 then gets one cell, column 79, and replaces
  // b, which gives az. Row 24 and row -1 lie outside the 24 rows, so those calls must write
  // nothing.
  Vthp_write_cells(record, 23, 78, text, 0x0700, 5);
  Vthp_fill_cells(record, 23, 79, 'z', 0x0700, 1000);
  Vthp_fill_cells(record, 24, 0, 'q', 0x0700, 1);
  Vthp_fill_colours(record, -1, 0, 0x1200, 3);
  EXPECT_EQ(Row(23).substr(78), "az");
  EXPECT_EQ(record->colours[0], Get_vthp_default_colors());
}

TEST_F(VtLayerTest, FieldsAreRunsOfInputCellsInBlockMode) {
  ScreenVthp* record = Start();
  // Outside block mode there are no fields, whatever the cell flags say.
  EXPECT_EQ(Get_vt_field_info(0, 0, nullptr, nullptr, nullptr), 0);
  record->block_mode = 1;
  // With 80 columns, cell 85 is row 1, column 5, and cell 1910 is row 23, column 70. The second
  // run ends at cell 1919, so the scan has to close a field at the end of the screen as well as at
  // a cell without the flag.
  for (int cell = 85; cell < 90; ++cell) record->cell_flags[cell] |= kCellInput;
  for (int cell = 1910; cell < 1920; ++cell) record->cell_flags[cell] |= kCellInput;
  int row = 0;
  int column = 0;
  int length = 0;
  ASSERT_EQ(Get_vt_field_info(0, 0, &row, &column, &length), 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(length, 5);
  ASSERT_EQ(Get_vt_field_info(0, 1, &row, &column, &length), 1);  // runs to the last cell
  EXPECT_EQ(row, 23);
  EXPECT_EQ(column, 70);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(Get_vt_field_info(0, 2, nullptr, nullptr, nullptr), 0);
  Feed("\x1b[2;1Hhello world");
  // Column 7 lies inside the field at columns 5 to 9. The whole field is blanked, not just the
  // part from column 7 on, so the blank and worl go while hello and d stay. The cursor moves from
  // column 11 to the start of the field.
  ASSERT_EQ(Erase_vt_field_at(0, 1, 7, 1), 1);
  EXPECT_EQ(Row(1), "hello     d");
  EXPECT_EQ(record->cursor_column, 5);
  // Column 0 belongs to no field, so nothing is erased and the call returns 0.
  EXPECT_EQ(Erase_vt_field_at(0, 1, 0, 0), 0);
}

TEST_F(VtLayerTest, AutomaticLoginAnswersAPromptLeftOfTheCursorOnce) {
  Start();
  LoginPair* pairs = Get_login_pairs(0);
  strcpy(pairs[0].prompt, "login:");
  strcpy(pairs[0].reply, "alice\r");
  pairs[0].armed = 1;
  // The prompt is cut between two blocks, so it has to be matched against the screen and not
  // against one block's bytes. The blank after the colon must not hide it.
  Feed("Welcome\r\nlogin");
  EXPECT_EQ(Sent(), "");
  Feed(": ");
  EXPECT_EQ(Sent(), "alice\r");
  // The same prompt appears again, but the pair has been used and no second reply goes out.
  Feed("\r\nlogin: ");
  EXPECT_EQ(Sent(), "alice\r");
}

TEST_F(VtLayerTest, PrinterControllerModeBypassesTheScreen) {
  ScreenVthp* record = Start();
  // AB goes past the screen without moving the cursor, so CD starts at column 0.
  Feed("\x1b[5iAB\x1b[4iCD");
  EXPECT_EQ(Row(0), "CD");
  EXPECT_EQ(record->printer_controller, 0);
  // The bold sequence is part of the bypassed data and must leave the attribute alone. The block
  // ends on a bare ESC, so the closing sequence has to be recognised across the cut.
  Feed("\x1b[?5i\x1b[1mxy\x1b");
  EXPECT_EQ(record->printer_controller, 1);
  Feed("[?4iz");
  EXPECT_EQ(Row(0), "CDz");
  EXPECT_EQ(record->attribute & kAttrBold, 0);
}

TEST_F(VtLayerTest, SerialPassThroughEndsAtItsSequence) {
  ScreenVthp* record = Start();
  // The end sequence lacks its last byte here, so pass-through must still be on after this block.
  // The P in the next block ends it, and the text after that P is shown.
  Feed("\x1b%5Psecret\x1b[2J\x1b%4");
  EXPECT_EQ(record->serial_passthrough, 1);
  Feed("Pshown");
  EXPECT_EQ(record->serial_passthrough, 0);
  EXPECT_EQ(Row(0), "shown");
}

TEST_F(VtLayerTest, RenditionAndColours) {
  ScreenVthp* record = Start();
  // A cell is two bytes, character then attribute, so the odd indexes are the attributes of x, y
  // and z. A colour byte has the background in its high half: 44 and 31 give 0x41, while 106 and
  // 95 give bright 14 and 13, hence 0xED.
  Feed("\x1b[1;31;44mx\x1b[0my\x1b[4;7;95;106mz");
  WORD defaults = static_cast<WORD>(Get_vthp_default_colors());
  EXPECT_EQ(record->cells[1], kAttrBold);
  EXPECT_EQ(record->colours[0], 0x41);
  EXPECT_EQ(record->cells[3], 0);
  EXPECT_EQ(record->colours[1], defaults);
  EXPECT_EQ(record->cells[5], kAttrUnderline | kAttrReverse);
  EXPECT_EQ(record->colours[2], 0xED);
}

// Every SGR parameter the terminal takes keeps its meaning, read whole in a
// block (between characters, where renditions are read in one pass), split
// in two at every byte and one byte per block (the general reading): the
// attribute word, the shadow and the cell written after them.
TEST_F(VtLayerTest, EveryRenditionParameterKeepsItsMeaningHoweverTheBlocksCutIt) {
  constexpr int kDefault = -1;
  constexpr BYTE kShadows = kShadowBold | kShadowUnderline | kShadowBlink | kShadowReverse | kShadowConcealed;
  struct Case {
    const char* name;
    std::string renditions;  // between "a" and "b"
    // Bold and faint replace each other: 1 then 2 leaves faint, 2 then 1 leaves bold.
    WORD flags;
    int foreground;  // kDefault: the default colour
    int background;
    // Compared under kShadows, which covers five renditions. Faint, italic and crossed-out are not
    // among them, so they are expected in flags alone.
    BYTE shadow;
    BYTE boldForeground = 0;  // the configuration's colour for bold, index + 1
  };
  // Sixteen times bold, then underline as the seventeenth parameter. It must have no effect, and
  // the count must start afresh for the second sequence.
  const std::string seventeen = "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;4m";
  // The cases around 38 fix how many parameters it takes. In 38;5;38;5;1 the first three are one
  // skipped colour, leaving 5 and 1 as blink and bold. In 38;7;1 no colour follows, so 7 and 1
  // keep their meaning. With fourteen 1s before it, 38;5 fills places fifteen and sixteen, and the
  // 1;4 after it is dropped. A value such as 65537 must not wrap to 1 and set bold.
  const Case cases[] = {
      {"set", "\x1b[1;2;3;4;5;7;9m", kAttrFaint | kAttrItalic | kAttrUnderline | kAttrBlink | kAttrReverse | kAttrCrossedOut,
       kDefault, kDefault, kShadowUnderline | kShadowBlink | kShadowReverse},
      {"bold after faint", "\x1b[2;1m", kAttrBold, kDefault, kDefault, kShadowBold},
      {"resets", "\x1b[1;3;4;5;7;8;9m\x1b[22;23;24;25;27;28;29m", 0, kDefault, kDefault, 0},
      {"22 clears faint", "\x1b[2;22m", 0, kDefault, kDefault, 0},
      {"colours", "\x1b[31;42m", 0, 1, 2, 0},
      {"bright colours", "\x1b[97;100m", 0, 15, 8, 0},
      {"default colours", "\x1b[33;44m\x1b[39m", 0, kDefault, 4, 0},
      {"default background", "\x1b[33;44;49m", 0, 3, kDefault, 0},
      {"reset among others", "\x1b[1;31;45;0;4m", kAttrUnderline, kDefault, kDefault, kShadowUnderline},
      {"empty sequence resets", "\x1b[1;31m\x1b[m", 0, kDefault, kDefault, 0},
      {"empty parameters reset", "\x1b[1;31m\x1b[;7m\x1b[4;;5m", kAttrBlink, kDefault, kDefault, kShadowBlink},
      {"256 colours are skipped", "\x1b[38;5;1;48;5;4;7m", kAttrReverse, kDefault, kDefault, kShadowReverse},
      {"256 colours past 255", "\x1b[48;5;300;4m", kAttrUnderline, kDefault, kDefault, kShadowUnderline},
      {"38;5 without its colour", "\x1b[4;38;5m", kAttrUnderline, kDefault, kDefault, kShadowUnderline},
      {"38 alone", "\x1b[5;38m\x1b[48m", kAttrBlink, kDefault, kDefault, kShadowBlink},
      {"direct colour is skipped", "\x1b[38;2;1;2;3;5m", kAttrBlink, kDefault, kDefault, kShadowBlink},
      {"direct colour cut short", "\x1b[7;38;2;1m", kAttrReverse, kDefault, kDefault, kShadowReverse},
      {"38 before another rendition", "\x1b[38;7;1m", kAttrBold | kAttrReverse, kDefault, kDefault,
       kShadowBold | kShadowReverse},
      {"38 before 38", "\x1b[38;38;5;1;4m", kAttrUnderline, kDefault, kDefault, kShadowUnderline},
      {"after a skipped colour", "\x1b[38;5;38;5;1m", kAttrBold | kAttrBlink, kDefault, kDefault,
       kShadowBold | kShadowBlink},
      {"no meaning", "\x1b[4m\x1b[6;10;26;38;48;98;108;255m", kAttrUnderline, kDefault, kDefault, kShadowUnderline},
      {"sixteen parameters", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;4m", kAttrBold | kAttrUnderline, kDefault, kDefault,
       kShadowBold | kShadowUnderline},
      {"past sixteen parameters", seventeen + seventeen, kAttrBold, kDefault, kDefault, kShadowBold},
      {"256 colours at the sixteenth", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;38;5;1;4m", kAttrBold, kDefault, kDefault,
       kShadowBold},
      {"above 65535", "\x1b[65540;4m\x1b[65537m", kAttrUnderline, kDefault, kDefault, kShadowUnderline},
      {"numbers of seven, eight and nine digits", "\x1b[0000004;00000031;000000042m", kAttrUnderline, 1, 2,
       kShadowUnderline},
      {"eight digits too many", "\x1b[4;12345678m", kAttrUnderline, kDefault, kDefault, kShadowUnderline},
      {"colon forms", "\x1b[38:5:1;4m\x1b[7:1m", kAttrBold | kAttrUnderline | kAttrReverse, kDefault, kDefault,
       kShadowBold | kShadowUnderline | kShadowReverse},
      {"with an intermediate or a private marker", "\x1b[4 m\x1b[?5m\x1b[>7m", 0, kDefault, kDefault, 0},
      {"a control inside", "\x1b[4;\x0f" "31m", kAttrUnderline, 1, kDefault, kShadowUnderline},
      {"bold takes its configured colour", "\x1b[31;1m", kAttrBold, 11, kDefault, kShadowBold, 12},
      {"a colour after bold", "\x1b[1;31m", kAttrBold, 1, kDefault, kShadowBold, 12},
      {"bold off gives the default back", "\x1b[1;32m\x1b[22m", 0, kDefault, kDefault, 0, 12},
  };
  for (const Case& c : cases) {
    // Text after "b" leaves room to read every sequence in one pass.
    const std::string bytes = "a" + c.renditions + "b" + std::string(24, '.');
    // The whole block comes first, then every cut in two, then single bytes. All of them must end
    // in the same state, so a change to one reading that the other lacks shows up here.
    std::vector<std::vector<std::string>> feeds = {{bytes}};
    for (size_t cut = 1; cut < bytes.size(); ++cut) feeds.push_back({bytes.substr(0, cut), bytes.substr(cut)});
    std::vector<std::string> bytewise;
    for (char byte : bytes) bytewise.push_back(std::string(1, byte));
    feeds.push_back(bytewise);
    for (const std::vector<std::string>& blocks : feeds) {
      // Set before Start, and for every feed, because the cases differ in it and each feed begins
      // with a new session.
      g_VthpConfig.bold_foreground = c.boldForeground;
      ScreenVthp* record = Start();
      for (const std::string& block : blocks) Feed(block);
      const WORD defaults = static_cast<WORD>(Get_vthp_default_colors());
      const int foreground = c.foreground == kDefault ? defaults & 0x0F : c.foreground;
      const int background = c.background == kDefault ? defaults >> 4 : c.background;
      // Flags are in the low byte, the foreground in bits 8 to 11 and the background in bits 12 to
      // 15. For 31;42 with no flags that is 1 << 8 | 2 << 12 = 0x2100.
      const WORD attribute = static_cast<WORD>(c.flags | foreground << 8 | background << 12);
      SCOPED_TRACE(std::string(c.name) + ", first block of " + std::to_string(blocks[0].size()) + " bytes");
      EXPECT_EQ(record->attribute, attribute);
      EXPECT_EQ(record->shadow & kShadows, c.shadow);
      EXPECT_EQ(Row(0), "ab" + std::string(24, '.'));
      // Cell 1 is the b after the renditions: its attribute byte is the low half of the word, its
      // colour byte the high half.
      EXPECT_EQ(record->cells[3], static_cast<BYTE>(attribute));
      EXPECT_EQ(record->colours[1], static_cast<BYTE>(attribute >> 8));
    }
  }
  g_VthpConfig.bold_foreground = 0;
}

TEST_F(VtLayerTest, BoldColoursFromTheConfiguration) {
  g_VthpConfig.bold_foreground = 12;  // index 11
  ScreenVthp* record = Start();
  // Code 22 has to take back the configured colour together with bold, so y is in the default
  // colours again.
  Feed("\x1b[1mx\x1b[22my");
  EXPECT_EQ(record->colours[0] & 0x0F, 11);
  EXPECT_EQ(record->colours[1], Get_vthp_default_colors());
}

TEST_F(VtLayerTest, MarginsAndOriginMode) {
  ScreenVthp* record = Start();
  // The host counts rows from 1 and the record from 0, so 5;10 becomes 4 and 9.
  Feed("\x1b[5;10r");
  EXPECT_EQ(record->top_margin, 4);
  EXPECT_EQ(record->bottom_margin, 9);
  // Setting the margins also homes the cursor, and in origin mode home is the top margin, row 4,
  // instead of row 0.
  Feed("\x1b[?6h\x1b[5;10r");
  EXPECT_EQ(record->cursor_row, 4);
  // A region of a single row is refused as a whole; if it were taken, the top margin would be 9.
  Feed("\x1b[10;10r");
  EXPECT_EQ(record->top_margin, 4);
}

TEST_F(VtLayerTest, ColumnModeSwitchesClearsAndHomes) {
  ScreenVthp* record = Start();
  Feed("text\x1b[5;5H\x1b[?3h");
  EXPECT_EQ(Vthp_columns(record), 132);
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(record->cursor_row, 0);
  // Mode 40 is what allows column switching. With it reset, the request for 80 columns is ignored;
  // once it is set again, the same request works.
  Feed("\x1b[?40l\x1b[?3l");
  EXPECT_EQ(Vthp_columns(record), 132);
  Feed("\x1b[?40h\x1b[?3l");
  EXPECT_EQ(Vthp_columns(record), 80);
}

TEST_F(VtLayerTest, KeyboardActionModeLocksAndSoftResetUnlocks) {
  ScreenVthp* record = Start();
  Feed("\x1b[2h");
  EXPECT_TRUE(Vthp_keyboard_locked(record));
  Feed("\x1b[!p");
  EXPECT_FALSE(Vthp_keyboard_locked(record));
  EXPECT_EQ(record->gatm, 1);
  EXPECT_EQ(record->field_separator, 0x0D);
}

TEST_F(VtLayerTest, FullResetClearsEverything) {
  ScreenVthp* record = Start();
  // ESC and c are separate literals because c is a hex digit and would become part of the escape.
  Feed("\x1b[5;10r\x1b[1mtext\x1b[4h\x1b" "c");
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(record->top_margin, 0);
  EXPECT_EQ(record->bottom_margin, 23);
  EXPECT_EQ(record->insert_mode, 0);
  // No flags are left, and the default colours stand in the high byte.
  EXPECT_EQ(record->attribute, static_cast<WORD>(Get_vthp_default_colors() << 8));
  EXPECT_EQ(record->tab_stops[8], 1);
}

TEST_F(VtLayerTest, BellRingsOnlyForTheShownSessionWithItsBellOn) {
  Start();
  Feed("\x07");
  EXPECT_EQ(Error_beep_count(), 1);
  // The beep count runs on through the test, so staying at 1 means silence. The bell is turned off
  // in the record of session 0; session 1 is expected to be silent because it is not the one
  // shown.
  Get_vthp_screen(0)->settings.bell = 0;
  Feed("\x07");
  EXPECT_EQ(Error_beep_count(), 1);
  Start(VT_CLASS_VT220, 1);
  Feed("\x07", 1);
  EXPECT_EQ(Error_beep_count(), 1);
}

TEST_F(VtLayerTest, ThaiMarksCombineWithTheirCell) {
  ASSERT_EQ(Session_set_display_code_page(0, 874), 1);
  g_VthpConfig.keep_combined_columns = 1;
  ScreenVthp* record = Start();
  ASSERT_EQ(record->combining_enabled, 1);
  Feed("\xa1\xe8\xa1 x");  // KO KAI with a tone mark, KO KAI, blank
  EXPECT_EQ(CellByte(0, 0), 0xA1);
  EXPECT_EQ(record->combining[0], 0xE8);
  EXPECT_EQ(CellByte(0, 1), 0xA1);
  // The blank stands for the column the mark took: x lands one further.
  EXPECT_EQ(CellByte(0, 4), 'x');
  Feed("\x1b[2J\x1b[H\xa1\xe8");
  EXPECT_EQ(record->combining[0], 0xE8);
  // A new character in the cell has to remove the mark as well, or z would be left with the old
  // tone mark.
  Feed("\x1b[1;1Hz");
  EXPECT_EQ(record->combining[0], 0);
}

TEST_F(VtLayerTest, DoubleWidthColumnsCountCharacters) {
  ScreenVthp* record = Start();
  // On a double-width row each character takes two cells, but the host still counts characters.
  // Column 3 is therefore cell 4 in the record and 3 in the report, and deleting one character at
  // column 39 leaves 39 of the 40.
  Feed("\x1b#6" + std::string(40, 'A') + "\x1b[1;39H\x1b[1P\x1b[1;3H\x1b[6n");
  EXPECT_EQ(Sent(), "\x1b[1;3R");
  EXPECT_EQ(record->cursor_column, 4);
  std::string row = Row(0);
  std::string logical;
  // Characters stand in the even cells, so every second one is read.
  for (size_t c = 0; c < row.size(); c += 2) logical += row[c];
  EXPECT_EQ(logical, std::string(39, 'A'));
}

TEST_F(VtLayerTest, AnswerbackOnEnq) {
  strcpy(g_VthpConfig.settings.answerback, "TERM01");
  Start();
  Feed("\x05");
  EXPECT_EQ(Sent(), "TERM01");
}

// UTF-8 host mode on a VT220 with the Latin display page: what the host
// sends as text stays text, its C1 controls (U+0080-U+009F) act, and a
// character cut by a block boundary is whole on the screen. Every case is
// also fed cut in two at every byte.
struct Utf8Case {
  const char* name;
  std::string bytes;
  std::vector<std::pair<int, std::string>> cells;  // row, display bytes from column 0
  int cursorRow;
  int cursorColumn;
};

// Runs each case on session 0 with the host in UTF-8. The expected cells are display page bytes,
// and the cursor is compared too, since a character counted with the wrong width shows up there.
class VtUtf8HostTest : public VtTest, public ::testing::WithParamInterface<Utf8Case> {
 protected:
  ScreenVthp* StartUtf8() {
    ScreenVthp* record = Start();
    EXPECT_EQ(Set_server_code_page(Get_session_code_page_state(0), kCodePageUtf8), 1);
    return record;
  }

  std::string Cells(int row, size_t count) {
    std::string text;
    for (size_t column = 0; column < count; ++column) {
      text += static_cast<char>(CellByte(row, static_cast<int>(column)));
    }
    return text;
  }

  void Check(const Utf8Case& c, ScreenVthp* record, const std::string& how) {
    // As many cells are compared as the case lists bytes.
    for (const auto& [row, bytes] : c.cells) EXPECT_EQ(Cells(row, bytes.size()), bytes) << how;
    EXPECT_EQ(record->cursor_row, c.cursorRow) << how;
    EXPECT_EQ(record->cursor_column, c.cursorColumn) << how;
  }
};

TEST_P(VtUtf8HostTest, TextStaysTextAndCutCharactersAreWhole) {
  const Utf8Case& c = GetParam();
  // The comma operator runs left to right, so the record is fetched after the session has been
  // started and the bytes fed.
  Check(c, (StartUtf8(), Feed(c.bytes), Get_vthp_screen(0)), "whole");
  for (size_t split = 1; split < c.bytes.size(); ++split) {
    // A new session for every cut, so that no held byte or cursor position carries over from the
    // one before.
    ScreenVthp* record = StartUtf8();
    Feed(c.bytes.substr(0, split));
    Feed(c.bytes.substr(split));
    Check(c, record, "split at " + std::to_string(split));
  }
}

// Expected bytes are in the Latin display page, where the euro sign is 0x80 and oe is 0x9C, the
// byte that as a C1 control ends a string. In the bad bytes case the two bytes of the unfinished
// character and the lone 0xFF give one question mark each, so the cursor ends at column 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, VtUtf8HostTest,
    ::testing::Values(
        Utf8Case{"accents", "caf\xC3\xA9 \xE2\x82\xAC", {{0, "caf\xE9 \x80"}}, 0, 6},
        // U+2026, U+203A and U+02DC are 0x85 (NEL), 0x9B (CSI) and 0x98 (SOS)
        // in the display page: they are written, never executed.
        Utf8Case{"ellipsis is not a new line", "a\xE2\x80\xA6" "b\r\nc", {{0, "a\x85" "b"}, {1, "c"}},
                 1, 1},
        Utf8Case{"single angle quote starts no sequence", "x\xE2\x80\xBA" "2J",
                 {{0, "x\x9B" "2J"}}, 0, 4},
        Utf8Case{"small tilde swallows nothing", "a\xCB\x9C" "bc\r\nd", {{0, "a\x98" "bc"}, {1, "d"}},
                 1, 1},
        Utf8Case{"oe does not end a title", "\x1b]2;\xC5\x93uvre\x07x", {{0, "x"}}, 0, 1},
        // The host's own C1 controls, as UTF-8, still act.
        Utf8Case{"C1 NEL", "a\xC2\x85" "b", {{0, "a"}, {1, "b"}}, 1, 1},
        Utf8Case{"C1 CSI", "\xC2\x9B" "3;4Hx", {{2, "   x"}}, 2, 4},
        Utf8Case{"bad bytes show one mark each", "a\xE2\x82" "b\xFF", {{0, "a??b?"}}, 0, 5},
        // A flag (two regional indicators) takes the two columns the host's
        // wcwidth gives it, so the text after it stands where the host puts it.
        Utf8Case{"flag takes two columns", "a\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5" "b",
                 {{0, "a??b"}}, 0, 4}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
      // Test names may hold letters, digits and underscores, so the blanks in the case names are
      // replaced. The cast is needed because isalnum is undefined for negative char values.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(VtLayerTest, Utf8CharacterCutAcrossThreeBlocksIsHeldUntilWhole) {
  Start();
  ASSERT_EQ(Set_server_code_page(Get_session_code_page_state(0), kCodePageUtf8), 1);
  Feed("a\xE2");
  Feed("\x82");
  // Two of the three bytes have come, and the cursor must still stand right after the a: neither a
  // mark nor a blank is written for an unfinished character.
  EXPECT_EQ(Get_vthp_screen(0)->cursor_column, 1);
  Feed("\xAC" "b");
  EXPECT_EQ(CellByte(0, 1), 0x80);
  EXPECT_EQ(CellByte(0, 2), 'b');
  // Leaving UTF-8 host mode drops a character it had begun.
  Feed("\xE2");
  ASSERT_EQ(Set_server_code_page(Get_session_code_page_state(0), 1252), 1);
  Feed("c");
  EXPECT_EQ(CellByte(0, 3), 'c');
}

// A reply whose sending parses another session's block (as a pass run while
// the reply waits would): the first parse goes on through its own block.
TEST_F(VtLayerTest, AParseNestedInAReplyLeavesTheOuterParseOnItsBlock) {
  // Static, because the sink is a plain function pointer: a lambda converts to one only without
  // captures, and it can use a static without capturing it.
  static bool nested;
  auto ParseOtherSession = [](void*, int session, int, const BYTE*, int) {
    // The flag is set before the inner parse, so anything that parse sends cannot start another
    // one.
    if (nested || session != 0) return;
    nested = true;
    // Longer than the outer block, so an outer parse that went on with the inner position or
    // length would give the wrong text on session 0.
    std::string other = "\x1b[2J\x1b[Hthe other session's block, longer than the first";
    std::vector<BYTE> block(other.begin(), other.end());
    Process_vthp_data(1, block.data(), static_cast<int>(block.size()));
  };
  Start(VT_CLASS_VT220, 1);
  Start();
  // The static keeps its value if the test is repeated in the same process, so it is cleared for
  // each run.
  nested = false;
  const HostDataSink previous = Set_host_data_sink(ParseOtherSession, nullptr);
  // The reply is sent in the middle of the block, so after must still be read from this block once
  // the sink returns.
  Feed("before\x1b[cafter");  // the attributes asked for: a reply
  Set_host_data_sink(previous, nullptr);
  EXPECT_TRUE(nested);
  EXPECT_EQ(Row(0), "beforeafter");
  EXPECT_EQ(Row(0, 1), "the other session's block, longer than the first");
  // Both parses have to undo their own count, the nested one included.
  EXPECT_EQ(g_nVtParseDepth, 0);
}

}  // namespace
}  // namespace qx::test
