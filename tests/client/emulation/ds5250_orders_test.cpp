// Commands and orders of a 5250 record body.
#include "shared/log/logging.h"
#include "tests/client/emulation/ds5250_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

class Ds5250Orders : public Ds5250Test {
 protected:
  void SetUp() override {
    Ds5250Test::SetUp();
    Host({0x04, 0x40});  // Clear Unit: an empty 24 x 80 screen, no fields
  }

  int WritePosition() { return S()->write_position; }
  static int At(int row, int column) { return (row - 1) * 80 + column - 1; }
};

TEST_F(Ds5250Orders, SetBufferAddressMovesOnlyInsideTheScreen) {
  struct Case {
    int row, column;
    int expected;  // write position after the order
  } cases[] = {
      {1, 1, At(1, 1)}, {24, 80, At(24, 80)}, {12, 40, At(12, 40)},
      {0, 5, At(1, 2)},  {25, 5, At(1, 2)},    {5, 0, At(1, 2)},   {5, 81, At(1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    Host({0x04, 0x40});
    Host(Wtd(0, 0, Sba(c.row, c.column)));
    EXPECT_EQ(c.expected, WritePosition());
  }
}

TEST_F(Ds5250Orders, SetBufferAddressSplitAfterItsRowIsCompletedByTheNextRecord) {
  Host(Wtd(0, 0, {0x11, 0x05}));
  Host(Cat({{0x0A}, E("X")}));
  EXPECT_EQ("X", Text(5, 10, 1));
}

TEST_F(Ds5250Orders, RepeatToAddressFillsUpToItsTarget) {
  Host(Wtd(0, 0, Cat({Sba(2, 5), {0x02, 2, 9, E("Z")[0]}})));
  EXPECT_EQ(".ZZZZZ.", Text(2, 4, 7));
  EXPECT_EQ(At(2, 10), WritePosition());

  // A target before the write position writes nothing.
  Host(Wtd(0, 0, Cat({Sba(3, 10), {0x02, 3, 5, E("Q")[0]}})));
  EXPECT_EQ("..........", Text(3, 1, 10));

  // Bad rows and columns write nothing.
  Host(Wtd(0, 0, Cat({Sba(4, 1), {0x02, 0, 5, E("Q")[0]}, {0x02, 4, 81, E("Q")[0]}})));
  EXPECT_EQ("..........", Text(4, 1, 10));

  // Up to the last position: the write position goes back to (1, 1).
  Host(Wtd(0, 0, Cat({Sba(24, 79), {0x02, 24, 80, E("L")[0]}})));
  EXPECT_EQ("LL", Text(24, 79, 2));
  EXPECT_EQ(0, WritePosition());
  EXPECT_FALSE(S()->wrapped);
}

TEST_F(Ds5250Orders, InsertAndMoveCursorAddressesOutsideTheScreenAreIgnored) {
  struct Case {
    BYTE order;
    int row, column;
    bool taken;
  } cases[] = {
      {0x13, 5, 6, true},  {0x13, 0, 6, false}, {0x13, 25, 6, false}, {0x13, 5, 200, false},
      {0x14, 7, 8, true},  {0x14, 255, 255, false}, {0x14, 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.order) << " " << c.row << "," << c.column);
    Host({0x04, 0x40});
    // Insert Cursor counts when the control character places the cursor.
    BYTE cc2 = c.order == 0x13 ? 0x08 : 0x00;
    Host(Wtd(0, cc2, {c.order, static_cast<BYTE>(c.row), static_cast<BYTE>(c.column)}));
    const Screen5250* screen = S();
    if (c.taken) {
      EXPECT_EQ(c.row - 1, screen->cursor_row);
      EXPECT_EQ(c.column - 1, screen->cursor_column);
    } else {
      EXPECT_EQ(0, screen->cursor_row);
      EXPECT_EQ(0, screen->cursor_column);
    }
  }
}

TEST_F(Ds5250Orders, MoveCursorLeavesTheWritePosition) {
  Host(Wtd(0, 0, Cat({Sba(2, 2), {0x14, 10, 10}, E("W")})));
  EXPECT_EQ("W", Text(2, 2, 1));
  EXPECT_EQ(9, S()->cursor_row);
}

TEST_F(Ds5250Orders, StartOfFieldBuildsTheTable) {
  Host(Wtd(0, 0, Cat({Sba(3, 10), {0x1D, 0x40, 0x20, 0x80, 0x02}, {0x24, 0x00, 0x05},
                      Sba(5, 1), Sof(0x6000, 0x20, 10)})));
  const Screen5250* screen = S();
  ASSERT_EQ(2, screen->field_count);
  EXPECT_EQ(1, screen->input_field_count);
  const Field5250& first = screen->fields[0];
  EXPECT_EQ(2, first.row);
  EXPECT_EQ(10, first.column);
  EXPECT_EQ(5, first.length);
  EXPECT_EQ(0x4020, first.ffw);
  EXPECT_EQ(2, first.resequence);
  EXPECT_TRUE(Is_5250_attribute_byte(0, screen->plane[At(3, 10)]));
  EXPECT_TRUE(Is_5250_attribute_byte(0, screen->plane[At(3, 16)]));  // ending attribute
  EXPECT_EQ(kKeyboardLocked, screen->keyboard_state);
}

TEST_F(Ds5250Orders, StartOfFieldModifiesOrStartsANewFormat) {
  Host(Wtd(0, 0, Cat({Sba(3, 10), Sof(0x4000, 0x20, 5), Sba(6, 10), Sof(0x4000, 0x20, 5)})));
  // At the attribute of the first field: that field gets the new FFW.
  Host(Wtd(0, 0, Cat({Sba(3, 10), Sof(0x6000, 0x22, 9)})));
  ASSERT_EQ(2, S()->field_count);
  EXPECT_EQ(0x6000, S()->fields[0].ffw);
  EXPECT_EQ(5, S()->fields[0].length);
  EXPECT_EQ(1, S()->input_field_count);
  // Inside a field's range but not at a field start: a new format, field 0.
  Host(Wtd(0, 0, Cat({Sba(3, 12), Sof(0x4000, 0x20, 3)})));
  ASSERT_EQ(1, S()->field_count);
  EXPECT_EQ(12, S()->fields[0].column);
}

TEST_F(Ds5250Orders, StartOfFieldRefusals) {
  struct Case {
    const char* name;
    Bytes orders;
  } cases[] = {
      {"off the end", Cat({Sba(24, 70), Sof(0x4000, 0x20, 11)})},
      {"length 0", Cat({Sba(5, 5), Sof(0x4000, 0x20, 0)})},
      {"signed numeric of length 1", Cat({Sba(5, 5), Sof(0x4700, 0x20, 1)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host({0x04, 0x40});
    Host(Wtd(0, 0, c.orders));
    EXPECT_EQ(0, S()->field_count);
    EXPECT_EQ(std::string(80, '.'), Text(24, 1, 80));
    EXPECT_EQ(std::string(80, '.'), Text(5, 1, 80));
  }
}

TEST_F(Ds5250Orders, The251stFieldWritesItsAttributesButNoEntry) {
  Bytes orders;
  for (int i = 0; i < 251; ++i) {
    orders = Cat({orders, Sof(0x4000, 0x20, 2), E("  ")});  // 3 positions a field
  }
  Host(Wtd(0, 0, Cat({Sba(1, 1), orders})));
  const Screen5250* screen = S();
  EXPECT_EQ(kMaxFields5250, screen->field_count);
  // The 251st attribute stands at 0-based position 750, its ending
  // attribute behind its two positions.
  EXPECT_TRUE(Is_5250_attribute_byte(0, screen->plane[750]));
  EXPECT_TRUE(Is_5250_attribute_byte(0, screen->plane[753]));
  EXPECT_EQ(0, screen->plane[754]);
}

TEST_F(Ds5250Orders, StartOfFieldCutShortIsCompletedByTheNextRecord) {
  // The FFW, attribute and length split over two records: nothing is read
  // past the first body, and the field comes whole.
  for (int cut = 1; cut < 6; ++cut) {
    SCOPED_TRACE(cut);
    Host({0x04, 0x40});
    Bytes sof = Sof(0x4000, 0x20, 7);
    Host(Wtd(0, 0, Cat({Sba(8, 8), Bytes(sof.begin(), sof.begin() + cut)})));
    EXPECT_EQ(0, S()->field_count);
    Host(Cat({Bytes(sof.begin() + cut, sof.end()), E("AB")}));
    ASSERT_EQ(1, S()->field_count);
    EXPECT_EQ(7, S()->fields[0].length);
    EXPECT_EQ("AB", Text(8, 9, 2));
  }
}

TEST_F(Ds5250Orders, StartOfHeaderSetsResequenceErrorRowAndKeySwitches) {
  Host(Wtd(0, 0, Cat({Sba(2, 2), Sof(0x4000, 0x20, 3)})));
  Host(Wtd(0, 0, {0x01, 0x07, 0x00, 0x00, 0x02, 0x14, 0x01, 0x02, 0x04}));
  const Screen5250* screen = S();
  EXPECT_EQ(0, screen->field_count);
  EXPECT_EQ(2, screen->resequence_start);
  EXPECT_EQ(19, screen->error_row);
  EXPECT_TRUE(screen->error_row_given);
  EXPECT_EQ(0x01, screen->command_key_switches[0]);
  EXPECT_EQ(0x04, screen->command_key_switches[2]);

  // Lengths 0 and 1 change nothing; an error row outside the screen is not
  // taken.
  Host(Wtd(0, 0, {0x01, 0x01, 0x09}));
  EXPECT_EQ(2, S()->resequence_start);
  Host(Wtd(0, 0, {0x01, 0x04, 0x00, 0x00, 0x00, 25}));
  EXPECT_FALSE(S()->error_row_given);
  EXPECT_EQ(26, S()->error_row);
}

TEST_F(Ds5250Orders, ControlByteOneResetsAndNullsByItsTopBits) {
  // Fields: 0 input modified, 1 input unmodified, 2 bypass modified.
  struct Case {
    BYTE cc1;
    const char* texts;      // what each field holds afterwards ('.' = nulled)
    const char* modified;   // modified bits afterwards
    BYTE masterMdt;
  } cases[] = {
      {0x00, "AAABBBCCC", "101", 1}, {0x20, "AAABBBCCC", "101", 1},
      {0x40, "AAABBBCCC", "001", 0}, {0x60, "AAABBBCCC", "000", 0},
      {0x80, "...BBBCCC", "101", 1}, {0xA0, "......CCC", "001", 0},
      {0xC0, "...BBBCCC", "001", 0}, {0xE0, "......CCC", "000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.cc1));
    Host({0x04, 0x40});
    Host(Wtd(0, 0, Cat({Sba(2, 1), Sof(0x4800, 0x20, 3), E("AAA"), Sba(3, 1),
                        Sof(0x4000, 0x20, 3), E("BBB"), Sba(4, 1), Sof(0x6800, 0x20, 3),
                        E("CCC")})));
    ASSERT_EQ(1, S()->master_mdt);
    Host(Wtd(c.cc1, 0, {}));
    std::string texts = Text(2, 2, 3) + Text(3, 2, 3) + Text(4, 2, 3);
    EXPECT_EQ(c.texts, texts);
    std::string modified;
    for (int f = 0; f < 3; ++f) modified += (S()->fields[f].ffw & kFfwModified) ? '1' : '0';
    EXPECT_EQ(c.modified, modified);
    EXPECT_EQ(c.masterMdt, S()->master_mdt);
  }
}

TEST_F(Ds5250Orders, ControlCharacterTwo) {
  Host(Wtd(0, 0x08, Cat({Sba(5, 5), Sof(0x4000, 0x20, 4), {0x13, 5, 6}})));
  // An invited record ends: the pending control character runs.
  EXPECT_EQ(kKeyboardUnlocked, S()->keyboard_state);
  EXPECT_EQ(4, S()->cursor_row);
  EXPECT_EQ(5, S()->cursor_column);
  EXPECT_TRUE(S()->in_input_field);

  Host(Wtd(0, 0x04, {}));
  EXPECT_EQ(1, Error_beep_count());
  StartSession(1, kWideModel);
  Host(Wtd(0, 0x05, {}), 1);
  EXPECT_EQ(1, Error_beep_count());
  EXPECT_EQ(1, S(1)->alarm_request);
  EXPECT_EQ(1, Get_session_record(1)->message_waiting);
  Host(Wtd(0, 0x02, {}), 1);
  EXPECT_EQ(0, Get_session_record(1)->message_waiting);
}

TEST_F(Ds5250Orders, PutWithoutInvitationKeepsTheControlCharacterForTheNextCommand) {
  Feed(Record(OPCODE_PUT, Wtd(0, 0x08, {})));
  EXPECT_EQ(kKeyboardLocked, S()->keyboard_state);
  Host({0x04, 0x52, 0x00, 0x00});
  EXPECT_EQ(kKeyboardUnlocked, S()->keyboard_state);
}

TEST_F(Ds5250Orders, DataBytes) {
  Host(Wtd(0, 0, Cat({Sba(1, 1), E("A"), {0x05}, E("B"), {0x1F}, E("C")})));
  EXPECT_EQ("AB.C", Text(1, 1, 4));  // 05 refused, 1F written as an attribute
  EXPECT_TRUE(Is_5250_attribute_byte(0, S()->plane[2]));

  // SO and SI and the bytes between them stay as the host sent them.
  Host(Wtd(0, 0, Cat({Sba(2, 1), {0x0E, 0x42, 0x81, 0x0F}, E("D")})));
  EXPECT_EQ(0x0E, S()->plane[At(2, 1)]);
  EXPECT_EQ(0x42, S()->plane[At(2, 2)]);
  EXPECT_EQ(0x81, S()->plane[At(2, 3)]);
  EXPECT_EQ(0x0F, S()->plane[At(2, 4)]);
  EXPECT_EQ("D", Text(2, 5, 1));

  // At the last position the write position stops until an address order.
  Host(Wtd(0, 0, Cat({Sba(24, 79), E("XYZ")})));
  EXPECT_EQ("XY", Text(24, 79, 2));
  EXPECT_TRUE(S()->wrapped);
  Host(Wtd(0, 0, Cat({Sba(1, 1), E("Q")})));
  EXPECT_EQ("Q", Text(1, 1, 1));
}

// The stream's table changed between two records (behind the parser's
// back): the next record's text shows the new one.
TEST_F(Ds5250Orders, TextFollowsATableChangedBetweenRecords) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Host({0x04, 0x40});
  Host(Wtd(0, 0, Cat({Sba(3, 5), E(text)})));
  EXPECT_EQ(text, Text(3, 5, 26));
  BYTE* e2a = Get_5250_data_stream(0)->e2a;
  const BYTE was = e2a[0xC2];
  e2a[0xC2] = '#';
  Host({0x04, 0x40});
  Host(Wtd(0, 0, Cat({Sba(3, 5), E(text)})));
  EXPECT_EQ("A#CDEFGHIJKLMNOPQRSTUVWXYZ", Text(3, 5, 26));
  e2a[0xC2] = was;
}

// Long runs of text are taken several bytes at a time: a control byte at
// every place of such a step, and a run that reaches the last position
// inside one, come out as a byte at a time.
TEST_F(Ds5250Orders, DataBytesInLongRuns) {
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int at = 0; at < 17; ++at) {
    struct Case {
      Bytes control;
      std::string shown;  // where the control byte stood
    };
    for (const Case& c : {Case{{0x05}, ""}, Case{{0x1F}, "."}, Case{{0x00}, "."}}) {
      Host({0x04, 0x40});
      Host(Wtd(0, 0, Cat({Sba(3, 5), E(text.substr(0, at)), c.control, E(text.substr(at))})));
      const std::string expected = text.substr(0, at) + c.shown + text.substr(at);
      EXPECT_EQ(expected, Text(3, 5, static_cast<int>(expected.size()))) << "control at " << at;
      EXPECT_EQ(At(3, 5) + static_cast<int>(expected.size()), WritePosition()) << at;
    }
  }
  // Two written control bytes in one run, the second in the same step, the
  // next one or later: the steps go on between and after them.
  for (int at = 0; at < 9; ++at) {
    for (int gap : {1, 7, 8, 9, 12}) {
      Bytes run = E(text);
      run.insert(run.begin() + at, 0x1F);
      run.insert(run.begin() + at + gap, 0x00);
      std::string expected = text;
      expected.insert(at, ".");
      expected.insert(at + gap, ".");
      Host({0x04, 0x40});
      Host(Wtd(0, 0, Cat({Sba(3, 5), run, Sba(5, 1), E("Q")})));
      EXPECT_EQ(expected, Text(3, 5, 28)) << at << " " << gap;
      EXPECT_EQ(Host_to_display_5250(0, 0x20), S()->plane[At(3, 5) + at]) << at << " " << gap;
      EXPECT_EQ("Q", Text(5, 1, 1)) << at << " " << gap;
    }
  }

  // Shifted out, every byte up to the shift in is kept as sent, 1F as the
  // normal attribute.
  Bytes shifted = {0x0E};
  for (int i = 0; i < 20; ++i) shifted.push_back(static_cast<BYTE>(i == 9 ? 0x1F : 0x41 + i));
  shifted.push_back(0x0F);
  Host(Wtd(0, 0, Cat({Sba(4, 1), shifted, E("ABCDEFGHIJ")})));
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(i == 9 ? 0x20 : 0x41 + i, S()->plane[At(4, 2 + i)]) << i;
  EXPECT_EQ("ABCDEFGHIJ", Text(4, 23, 10));

  // A long run ends at the last position, the rest of it is dropped, and
  // the next order in the same write is acted on.
  for (int column = 60; column <= 80; ++column) {
    Host({0x04, 0x40});
    Host(Wtd(0, 0, Cat({Sba(24, column), E(text), Sba(2, 1), E("Q")})));
    EXPECT_EQ(text.substr(0, 81 - column), Text(24, column, 81 - column)) << column;
    EXPECT_EQ("Q", Text(2, 1, 1)) << column;
    EXPECT_EQ(At(2, 2), WritePosition()) << column;
    EXPECT_FALSE(S()->wrapped);
    Host(Wtd(0, 0, Cat({Sba(24, column), E(text)})));
    EXPECT_TRUE(S()->wrapped) << column;
    EXPECT_EQ(At(24, 80), WritePosition()) << column;
  }
}

TEST_F(Ds5250Orders, ClearUnitAndClearUnitAlternate) {
  Host(Cat({{0x04, 0x40}, Wtd(0, 0, E("X"))}));
  EXPECT_EQ(".X", Text(1, 1, 2));  // Clear Unit leaves the write position at column 2

  Host({0x04, 0x20});
  EXPECT_TRUE(S()->wide);
  EXPECT_EQ(27, Get_5250_rows(S()));
  EXPECT_EQ(132, Get_5250_columns(S()));
  EXPECT_TRUE(Records().empty());

  Get_telnet_session(0)->terminal_type_index = kNarrowModel;
  Host(Cat({{0x04, 0x20}, {0x04, 0x40}}));
  ASSERT_EQ(1u, Records().size());
  EXPECT_EQ((Bytes{0x00, 0x0E, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x80, 0x00, 0x00, 0x10, 0x03, 0x01,
                   0x01}),
            Records()[0]);
  EXPECT_TRUE(S()->wide);  // the Clear Unit behind it was discarded
}

TEST_F(Ds5250Orders, UnknownCommandIsRefusedAndTheRestOfTheRecordDiscarded) {
  Feed(Record(OPCODE_PUT, Cat({{0x04, 0x99}, Wtd(0, 0, Cat({Sba(1, 1), E("NO")}))})));
  EXPECT_TRUE(Records().empty());  // no invitation: the response waits
  EXPECT_EQ(".", Text(1, 1, 1));
  Host(Cat({{0x04, 0x77}, Wtd(0, 0, Cat({Sba(1, 1), E("NO")}))}));
  ASSERT_EQ(1u, Records().size());
  EXPECT_EQ((Bytes{0x10, 0x03, 0x01, 0x01}), LastReplyData());
  EXPECT_EQ(".", Text(1, 1, 1));
  Host(Wtd(0, 0, Cat({Sba(1, 1), E("OK")})));
  EXPECT_EQ("OK", Text(1, 1, 2));
}

TEST_F(Ds5250Orders, Roll) {
  Host(Wtd(0, 0, Cat({Sba(2, 1), E("ONE"), Sba(3, 1), E("TWO"), Sba(4, 1), E("SIX")})));
  Host({0x04, 0x23, 0x81, 2, 5});  // down one row, rows 2-5
  EXPECT_EQ("ONE", Text(2, 1, 3));
  EXPECT_EQ("ONE", Text(3, 1, 3));
  EXPECT_EQ("TWO", Text(4, 1, 3));
  EXPECT_EQ("SIX", Text(5, 1, 3));
  Host({0x04, 0x23, 0x02, 2, 5});  // up two rows
  EXPECT_EQ("TWO", Text(2, 1, 3));
  EXPECT_EQ("SIX", Text(3, 1, 3));
  // Invalid: top not above bottom, rows outside, too many rows.
  for (Bytes roll : {Bytes{0x04, 0x23, 0x01, 5, 5}, Bytes{0x04, 0x23, 0x01, 0, 5},
                     Bytes{0x04, 0x23, 0x01, 2, 25}, Bytes{0x04, 0x23, 0x05, 2, 5}}) {
    Host(roll);
    EXPECT_EQ("TWO", Text(2, 1, 3));
  }
}

TEST_F(Ds5250Orders, ClearFormatTableIsRefusedInTheErrorState) {
  Host(Wtd(0, 0, Cat({Sba(5, 5), Sof(0x4000, 0x20, 4)})));
  S()->error_state = 1;
  Host({0x04, 0x50});
  EXPECT_EQ(1, S()->field_count);
  S()->error_state = 0;
  Host({0x04, 0x50});
  EXPECT_EQ(0, S()->field_count);
}

TEST_F(Ds5250Orders, InputDeviceIdField) {
  g_pSettings->input_device_id_fields = 1;
  Reset_logging_state();
  Set_log_options(LOG_VERBOSE, kLogOff, "\\ds5250-test.log", 1 << 20, 1);
  Host(Wtd(0, 0, Cat({Sba(5, 5), Sof(0x4800, 0x20, 4), {0x5C, 0xD2}, Sba(6, 5),
                      Sof(0x4800, 0x20, 4), E("AB")})));
  ASSERT_EQ(2, S()->field_count);
  EXPECT_EQ(1, S()->fields[0].id_flags);
  EXPECT_TRUE(S()->fields[0].ffw & kFfwBypass);
  EXPECT_EQ(1, S()->id_field_count);
  EXPECT_EQ(1, S()->input_field_count);
  EXPECT_EQ(0, S()->fields[1].id_flags);
  Shutdown_logging();
  const std::string log = ReadDeviceFile(u"\\ds5250-test.log");
  EXPECT_NE(log.find("Field at row 5, column 6 is a Norrick Input Device ID field"), std::string::npos)
      << log;
  Reset_logging_state();
}

TEST_F(Ds5250Orders, SplitCommandOperandsWaitForTheNextBody) {
  Host({0x04, 0x11, 0x00});
  Host(Cat({{0x08}, Sba(2, 2), E("S")}));
  EXPECT_EQ("S", Text(2, 2, 1));
  Host({0x04});
  Host(Cat({{0x23, 0x81}}));
  Host({2, 3});
  EXPECT_EQ("S", Text(3, 2, 1));
}

}  // namespace
}  // namespace qx::test
