// The 5250 keyboard: keys in, field contents, cursor, user errors and the
// records sent out.
#include <cstring>

#include "client/emulation/keys5250.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/typeahead5250.h"
#include "client/net/rf_wait.h"
#include "client/runtime/sounds.h"
#include "tests/client/emulation/form5250_fixture.h"
#include "tests/tools/qxreplay/trace.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

class Keys5250 : public Form5250Test {
 protected:
  void SetUp() override {
    Form5250Test::SetUp();
    g_nActiveSession = 0;
    Simulate_rf_out_of_range(0);
  }

  void TearDown() override {
    g_pSettings->typeahead_5250 = 0;
    g_pSettings->auto_enter_5250 = 0;
    g_pSettings->full_field_enter_5250 = 0;
    Form5250Test::TearDown();
  }
};

// ---------------------------------------------------------------------------
// Typing by shift type.

struct TypingCase {
  const char* name;
  WORD ffw;
  WORD key;
  char stored;  // '.' when refused
  int error;    // user error, or -1
};

TEST_F(Keys5250, TypingFollowsTheShiftType) {
  const TypingCase cases[] = {
      {"monocase folds", kFfw | kFfwMonocase, 'a', 'A', -1},
      {"alpha shift keeps case", kFfw, 'a', 'a', -1},
      {"alpha shift refuses controls", kFfw, 0xC005, '.', 2},
      {"alpha only takes a letter", kFfw | 0x0100, 'x', 'x', -1},
      {"alpha only takes a hyphen", kFfw | 0x0100, '-', '-', -1},
      {"alpha only refuses a digit", kFfw | 0x0100, '1', '.', 8},
      {"numeric only takes a plus", kFfw | 0x0300, '+', '+', -1},
      {"numeric only refuses a letter", kFfw | 0x0300, 'A', '.', 9},
      {"digits only takes a digit", kFfw | 0x0500, '7', '7', -1},
      {"digits only refuses a comma", kFfw | 0x0500, ',', '.', 24},
      {"I/O refuses the keyboard", kFfw | 0x0600, 'A', '.', 4},
      {"signed numeric refuses a letter", kFfw | 0x0700, 'A', '.', 10},
      {"unknown key", kFfw, 0x00E7, '.', 2},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Form({{5, 10, c.ffw, 5, ""}});
    Key(c.key);
    EXPECT_EQ(c.stored, Field(0)[0]);
    EXPECT_EQ(c.error, LastUserError());
    EXPECT_EQ(c.error < 0 ? 0 : 1, Error_beep_count());
    EXPECT_EQ(kNoUserError, S()->user_error);  // shown, then cleared
  }
}

TEST_F(Keys5250, SignedNumericKeepsItsSignPosition) {
  Form({{5, 10, kFfw | 0x0700, 5, ""}});
  Type("1234");
  EXPECT_EQ("1234.", Field(0));
  EXPECT_EQ(-1, LastUserError());
  Type("5");
  EXPECT_EQ(11, LastUserError());
  EXPECT_EQ("1234.", Field(0));
}

TEST_F(Keys5250, TypingOutsideAFieldOrAfterItsEnd) {
  Form({{5, 10, kFfw | kFfwFieldExitRequired, 3, ""}});
  Type("ABC");
  EXPECT_EQ("ABC", Field(0));
  EXPECT_EQ(std::make_pair(5, 13), Cursor());  // waits after the field
  Type("D");
  EXPECT_EQ(18, LastUserError());
  Key(kKey5250Down);
  Type("E");
  EXPECT_EQ(5, LastUserError());
}

TEST_F(Keys5250, FullFieldMovesOnOrWaitsOrSends) {
  // Without adjustment the cursor goes on to the next field.
  Form({{5, 10, kFfw, 3, ""}, {6, 10, kFfw, 3, ""}});
  Type("ABCD");
  EXPECT_EQ("ABC", Field(0));
  EXPECT_EQ("D..", Field(1));

  // An auto-enter field sends Enter as it fills.
  Form({{5, 10, kFfw | kFfwAutoEnter, 2, ""}, {6, 10, kFfw, 3, ""}});
  Type("XY");
  EXPECT_EQ(Cat({{5, 12, 0xF1, 0x11, 5, 10}, E("XY")}), LastReplyData());

  // The field-full setting 4 sends only from the last field.
  g_pSettings->full_field_enter_5250 = 4;
  Form({{5, 10, kFfw, 2, ""}, {6, 10, kFfw, 2, ""}});
  Type("AB");
  EXPECT_TRUE(Records().empty());
  Type("CD");
  EXPECT_EQ(Cat({{6, 12, 0xF1, 0x11, 5, 10}, E("AB"), {0x11, 6, 10}, E("CD")}), LastReplyData());
}

// ---------------------------------------------------------------------------
// Field Exit, Field Plus, Field Minus.

TEST_F(Keys5250, FieldMinusInANumericZeroFillField) {
  Form({{5, 10, kFfw | 0x0300 | 0x0005, 5, ""}, {6, 10, kFfw, 3, ""}});
  Type("123");
  Key(kKey5250FieldMinus);
  EXPECT_EQ("0012L", Field(0));
  EXPECT_EQ(std::make_pair(6, 10), Cursor());
}

struct ExitCase {
  const char* name;
  WORD ffw;
  WORD length;
  const char* typed;  // over a field that the host filled with 9s
  WORD key;
  const char* result;
  int error;
};

TEST_F(Keys5250, FieldExitAdjustsByTheFormatWord) {
  const WORD kRequired = kFfwFieldExitRequired;
  const ExitCase cases[] = {
      {"plain exit empties the rest", kFfw, 5, "AB", kKey5250FieldExit, "AB...", -1},
      {"zero fill", kFfw | 0x0005, 5, "AB", kKey5250FieldExit, "000AB", -1},
      {"zero fill of alpha only uses blanks", kFfw | 0x0105, 5, "AB", kKey5250FieldExit, "   AB", -1},
      {"blank fill", kFfw | 0x0006, 5, "12", kKey5250FieldPlus, "   12", -1},
      {"blank fill of digits only leaves empties", kFfw | 0x0506, 5, "12", kKey5250FieldExit, "...12",
       -1},
      {"signed numeric minus", kFfw | 0x0700, 5, "12", kKey5250FieldMinus, "..12-", -1},
      {"signed numeric plus", kFfw | 0x0700, 5, "12", kKey5250FieldPlus, "..12.", -1},
      {"minus of an empty last position", kFfw | 0x0300, 3, "10", kKey5250FieldMinus, "10}", -1},
      {"minus of a digit", kFfw | 0x0300 | kRequired, 3, "104", kKey5250FieldMinus, "10M", -1},
      {"minus refused outside numeric", kFfw, 5, "12", kKey5250FieldMinus, "12999", 16},
      {"minus over a sign", kFfw | 0x0300 | kRequired, 3, "12-", kKey5250FieldMinus, "12-", 26},
      {"mandatory fill half filled", kFfw | 0x0007, 5, "AB", kKey5250FieldExit, "AB999", 17},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Form({{5, 10, c.ffw, c.length, std::string(c.length, '9')}, {7, 10, kFfw, 3, ""}});
    Type(c.typed);
    Key(c.key);
    EXPECT_EQ(c.result, Field(0));
    EXPECT_EQ(c.error, LastUserError());
    if (c.error < 0) {
      EXPECT_EQ(std::make_pair(7, 10), Cursor());
      EXPECT_TRUE(S()->fields[0].ffw & kFfwModified);
    }
  }
}

TEST_F(Keys5250, FieldRulesStopTheCursor) {
  struct Case {
    const char* name;
    WORD ffw;
    const char* typed;
    WORD key;
    int error;
  } cases[] = {
      {"mandatory fill, field advance", kFfw | 0x0007, "AB", kKey5250FieldAdvance, 14},
      {"mandatory fill, Enter", kFfw | 0x0007, "AB", kKey5250Enter, 14},
      {"right adjust, Enter before the end", kFfw | 0x0005, "AB", kKey5250Enter, 20},
      {"mandatory enter, Field Exit at its start", kFfw | kFfwMandatoryEnter, "", kKey5250FieldExit,
       21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form({{5, 10, c.ffw, 5, ""}, {7, 10, kFfw, 3, ""}});
    Type(c.typed);
    Key(c.key);
    EXPECT_EQ(c.error, LastUserError());
    EXPECT_EQ(5, Cursor().first);
    EXPECT_TRUE(Records().empty());
  }
}

TEST_F(Keys5250, MandatoryEnterFieldStopsTheReply) {
  Form({{5, 10, kFfw | kFfwMandatoryEnter, 3, ""}, {7, 10, kFfw, 3, ""}});
  Key(kKey5250FieldAdvance);
  Type("X");
  Key(kKey5250Enter);
  EXPECT_EQ(7, LastUserError());
  EXPECT_EQ(std::make_pair(5, 10), Cursor());
  EXPECT_TRUE(Records().empty());
  Type("Y");
  Key(kKey5250Enter);
  EXPECT_EQ(Cat({{5, 11, 0xF1, 0x11, 5, 10}, E("Y"), {0x11, 7, 10}, E("X")}), LastReplyData());
}

TEST_F(Keys5250, AutoEnterSettingsOnFieldExit) {
  // 3: every Field Exit sends Enter, from the field that was left.
  g_pSettings->auto_enter_5250 = 3;
  Form({{5, 10, kFfw, 3, ""}, {7, 10, kFfw, 3, ""}});
  Type("A");
  Key(kKey5250FieldExit);
  EXPECT_EQ(Cat({{5, 11, 0xF1, 0x11, 5, 10}, E("A")}), LastReplyData());

  // 4: only a Field Exit that wraps to the first field.
  g_pSettings->auto_enter_5250 = 4;
  Form({{5, 10, kFfw, 3, ""}, {7, 10, kFfw, 3, ""}});
  Type("A");
  Key(kKey5250FieldExit);
  EXPECT_TRUE(Records().empty());
  Type("B");
  Key(kKey5250FieldExit);
  EXPECT_EQ(Cat({{7, 11, 0xF1, 0x11, 5, 10}, E("A"), {0x11, 7, 10}, E("B")}), LastReplyData());
}

TEST_F(Keys5250, FieldKeysWalkTheInputFields) {
  Form({{3, 10, kFfw, 3, ""}, {4, 10, kFfw | kFfwBypass, 3, "OUT"}, {5, 10, kFfw, 3, ""}});
  Key(kKey5250FieldAdvance);
  EXPECT_EQ(std::make_pair(5, 10), Cursor());
  Key(kKey5250FieldAdvance);  // wraps
  EXPECT_EQ(std::make_pair(3, 10), Cursor());
  Key(kKey5250FieldBackspace);
  EXPECT_EQ(std::make_pair(5, 10), Cursor());
  Type("A");
  Key(kKey5250FieldBackspace);  // first back to the field's start
  EXPECT_EQ(std::make_pair(5, 10), Cursor());
  Key(kKey5250FieldBackspace);
  EXPECT_EQ(std::make_pair(3, 10), Cursor());

  // A screen's only input field: Field Exit comes back to its start.
  Form({{3, 10, kFfw, 5, ""}});
  Type("AB");
  Key(kKey5250FieldExit);
  EXPECT_EQ(std::make_pair(3, 10), Cursor());
  Type("C");
  EXPECT_EQ("CB...", Field(0));
}

TEST_F(Keys5250, ArrowsWrapAtTheScreenEdges) {
  Form({{3, 10, kFfw, 3, ""}, {9, 10, kFfw, 3, ""}});
  S()->cursor_row = 0;
  S()->cursor_column = 0;
  Key(kKey5250Up);
  EXPECT_EQ(std::make_pair(24, 1), Cursor());
  Key(kKey5250Left);
  EXPECT_EQ(std::make_pair(23, 80), Cursor());
  Key(kKey5250Right);
  Key(kKey5250Right);
  EXPECT_EQ(std::make_pair(24, 2), Cursor());
  Key(kKey5250Down);
  EXPECT_EQ(std::make_pair(1, 2), Cursor());
  EXPECT_FALSE(S()->in_input_field);
  // The runtime's arrows go on into the next input field.
  Move_5250_cursor_right(S());
  EXPECT_EQ(std::make_pair(3, 10), Cursor());
}

// ---------------------------------------------------------------------------
// Dup, Delete, Insert, Erase Input.

TEST_F(Keys5250, DupFillsTheRestAndMovesOn) {
  Form({{5, 10, kFfw | kFfwDupEnable, 4, ""}, {7, 10, kFfw, 3, ""}});
  Type("A");
  Key(kKey5250Dup);
  EXPECT_EQ((Bytes{'A', 0x1C, 0x1C, 0x1C}), Bytes(S()->plane + 4 * 80 + 9, S()->plane + 4 * 80 + 13));
  EXPECT_EQ(std::make_pair(7, 10), Cursor());
  Key(kKey5250Dup);
  EXPECT_EQ(19, LastUserError());
}

TEST_F(Keys5250, InsertAndDelete) {
  Form({{5, 10, kFfw, 5, ""}, {7, 10, kFfw, 3, ""}});
  Type("ABCD");
  Key(kKey5250FieldBackspace);
  Key(kKey5250Insert);
  EXPECT_TRUE(S()->insert_mode);
  EXPECT_EQ(1, Last_message_number());
  Type("X");
  EXPECT_EQ("XABCD", Field(0));
  Type("Y");
  EXPECT_EQ(12, LastUserError());
  EXPECT_EQ("XABCD", Field(0));
  Key(kKey5250Insert);
  EXPECT_FALSE(S()->insert_mode);
  EXPECT_EQ(0, Last_message_number());
  Key(kKey5250Delete);
  EXPECT_EQ("XBCD.", Field(0));
  // Insert mode ends when the cursor changes field.
  Key(kKey5250Insert);
  Key(kKey5250FieldAdvance);
  EXPECT_FALSE(S()->insert_mode);
}

TEST_F(Keys5250, EraseInputEmptiesModifiedFields) {
  Form({{5, 10, kFfw, 3, ""}, {7, 10, kFfw, 3, "OLD"}});
  Type("AB");
  Key(kKey5250EraseInput);
  EXPECT_EQ("...", Field(0));
  EXPECT_EQ("OLD", Field(1));
  EXPECT_EQ(std::make_pair(5, 10), Cursor());
}

// ---------------------------------------------------------------------------
// AID keys and their replies.

struct AidCase {
  const char* name;
  WORD key;
  Bytes reply;  // after the cursor address
};

TEST_F(Keys5250, AidKeysSendTheirReply) {
  const Bytes data = Cat({{0x11, 5, 10}, {0xC1, 0xC2}});
  const AidCase cases[] = {
      {"Enter", kKey5250Enter, Cat({{0xF1}, data})},
      {"F1", kKey5250F1, Cat({{0x31}, data})},
      {"F12", 15, Cat({{0x3C}, data})},
      {"F13", kKey5250F13, Cat({{0xB1}, data})},
      {"F24", kKey5250F24, Cat({{0xBC}, data})},
      {"Roll Up", kKey5250RollUp, Cat({{0xF5}, data})},
      {"Roll Down", kKey5250RollDown, Cat({{0xF4}, data})},
      {"Clear", kKey5250Clear, {0xBD}},
      {"Print", kKey5250Print, {0xF6}},
      {"Record Backspace", kKey5250RecordBackspace, {0xF8}},
      {"Help", kKey5250Help, {0xF3}},
  };
  for (const AidCase& c : cases) {
    SCOPED_TRACE(c.name);
    Form({{5, 10, kFfw, 4, ""}});
    Type("AB");
    Key(c.key);
    std::vector<Bytes> records = Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Cat({{5, 12}, c.reply}), LastReplyData());
    EXPECT_EQ(OPCODE_PUT_GET, records[0][9]);
  }
}

TEST_F(Keys5250, CommandKeySwitchLeavesFieldDataOut) {
  // Start of Header with the third switch byte's bit 4: F5 carries no data.
  const Bytes header = {0x01, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  Host(Cat({{0x04, 0x40}, Wtd(0, 0x08, Cat({header, Sba(5, 9), Sof(kFfw, 0x20, 4), {0x13, 5, 10}}))}));
  sent_.clear();
  Type("AB");
  Key(kKey5250F1 + 4);
  EXPECT_EQ((Bytes{5, 12, 0x35}), LastReplyData());
}

TEST_F(Keys5250, HomeAtHomeSendsRecordBackspace) {
  Form({{5, 10, kFfw, 4, ""}, {7, 10, kFfw, 4, ""}});
  Key(kKey5250FieldAdvance);
  Key(kKey5250Home);
  EXPECT_EQ(std::make_pair(5, 10), Cursor());
  EXPECT_TRUE(Records().empty());
  Key(kKey5250Home);
  EXPECT_EQ((Bytes{5, 10, 0xF8}), LastReplyData());
}

TEST_F(Keys5250, ReplyOutOfRangeIsNotSent) {
  Form({{5, 10, kFfw, 4, ""}});
  Simulate_rf_out_of_range(1);
  Key(kKey5250Enter);
  EXPECT_TRUE(Records().empty());
}

// ---------------------------------------------------------------------------
// Keys the keyboard refuses, Attention, Help and Reset.

TEST_F(Keys5250, WithoutAnInvitationOnlyAttentionAndSystemRequestPass) {
  Form({{5, 10, kFfw, 4, ""}});
  Key(kKey5250Enter);  // the reply ends the invitation
  sent_.clear();
  Reset_beep_counts();
  Type("A");
  Key(kKey5250F1);
  EXPECT_EQ("....", Field(0));
  EXPECT_EQ(2, Error_beep_count());
  EXPECT_TRUE(sent_.empty());

  Get_session_record(0)->response_pending = 1;
  Key(kKey5250Attention);
  std::vector<Bytes> records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ((Bytes{0x00, 0x0A, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x40, 0x00, 0x00}), records[0]);
  EXPECT_EQ(0, Get_session_record(0)->response_pending);
}

TEST_F(Keys5250, ErrorStateRefusesKeysUntilReset) {
  Form({{5, 10, kFfw, 4, ""}}, Cat({Sba(24, 1), E("LINE24")}));
  Host(Cat({{0x04, 0x21}, E(" 0012 ERROR")}));
  ASSERT_TRUE(S()->error_state);
  Reset_beep_counts();
  Type("A");
  EXPECT_EQ(1, Error_beep_count());
  EXPECT_EQ("....", Field(0));
  Key(kKey5250Reset);
  EXPECT_FALSE(S()->error_state);
  EXPECT_EQ("LINE24", Text(24, 1, 6));
  EXPECT_EQ(1, Get_session_record(0)->reset_mark);
}

TEST_F(Keys5250, HelpInTheErrorStateSendsTheCode) {
  Form({{5, 10, kFfw, 4, ""}}, Cat({Sba(24, 1), E("LINE24")}));
  Host(Cat({{0x04, 0x21}, E(" 0012 ERROR")}));
  sent_.clear();
  Key(kKey5250Help);
  std::vector<Bytes> records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ((Bytes{0x00, 0x0C, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x12}),
            records[0]);
  EXPECT_FALSE(S()->error_state);
  EXPECT_EQ("LINE24", Text(24, 1, 6));
  // Until host data arrives, only Attention is taken.
  Reset_beep_counts();
  Key(kKey5250Reset);
  EXPECT_EQ(1, Error_beep_count());
  Host(Wtd(0, 0x08, {}));
  EXPECT_FALSE(S()->error_help_requested);
}

// ---------------------------------------------------------------------------
// The system request line.

TEST_F(Keys5250, SystemRequestLineSendsItsText) {
  Form({{5, 10, kFfw, 4, ""}}, Cat({Sba(24, 1), E("BOTTOM")}));
  Key(kKey5250SysRequest);
  EXPECT_TRUE(S()->sysreq_state);
  EXPECT_EQ(std::make_pair(24, 2), Cursor());
  EXPECT_EQ(Host_to_display_5250(0, 0x24), S()->plane[23 * 80]);
  Type("AB D");
  Key(kKey5250Left);
  Key(kKey5250Left);
  Key(kKey5250FieldExit);  // empties from the cursor
  Type("C");
  Key(kKey5250Enter);
  std::vector<Bytes> records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(Cat({{0x00, 0x0D, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00}, E("ABC")}), records[0]);
  EXPECT_FALSE(S()->sysreq_state);
  EXPECT_EQ("BOTTOM", Text(24, 1, 6));
  EXPECT_EQ(std::make_pair(5, 10), Cursor());
}

TEST_F(Keys5250, SystemRequestLineRefusesOtherKeysAndResetLeavesIt) {
  Form({{5, 10, kFfw, 4, ""}}, Cat({Sba(24, 1), E("BOTTOM")}));
  Key(kKey5250SysRequest);
  Key(kKey5250Print);
  EXPECT_EQ(6, LastUserError());
  EXPECT_TRUE(Records().empty());
  Key(kKey5250Reset);
  EXPECT_FALSE(S()->sysreq_state);
  EXPECT_EQ("BOTTOM", Text(24, 1, 6));
}

// ---------------------------------------------------------------------------
// Type-ahead.

TEST_F(Keys5250, KeysTypedWhileTheHostIsBusyAreReplayed) {
  g_pSettings->typeahead_5250 = 1;
  Form({{5, 10, kFfw, 4, ""}});
  Key(kKey5250Enter);
  Get_session_record(0)->response_pending = 1;  // the keyboard waits for the host
  Reset_beep_counts();
  Type("XY");
  EXPECT_EQ(0, Error_beep_count());
  EXPECT_EQ(2u, S()->typeahead_count);
  // Reset is never kept: it must reach a host that holds the keyboard.
  Key(kKey5250Reset);
  EXPECT_EQ(2u, S()->typeahead_count);

  // The next screen invites input and the display pass frees the keyboard;
  // the idle step types the keys.
  Host(Cat({{0x04, 0x40}, Wtd(0, 0x08, Cat({Sba(8, 4), Sof(kFfw, 0x20, 4), {0x13, 8, 5}}))}));
  Get_session_record(0)->response_pending = 0;
  Process_5250_typeahead();
  EXPECT_EQ(0u, S()->typeahead_count);
  EXPECT_EQ("XY..", Field(0));
}

TEST_F(Keys5250, TypeAheadOutsideAFieldWaitsForOne) {
  g_pSettings->typeahead_5250 = 1;
  Form({{5, 10, kFfw, 4, ""}});
  Key(kKey5250Up);
  Type("A");
  EXPECT_EQ(1u, S()->typeahead_count);
  Key(kKey5250Down);  // any key while keys wait is kept too
  EXPECT_EQ(2u, S()->typeahead_count);
  S()->cursor_row = 4;
  S()->cursor_column = 9;
  Locate_5250_cursor_field(S());
  Type("B");  // the cursor can take input: the kept keys go first
  EXPECT_EQ(0u, S()->typeahead_count);
  EXPECT_EQ("A...", Field(0));
  EXPECT_EQ(5, LastUserError());  // the replayed Down left the field
}

TEST_F(Keys5250, KeysTypedBeforeTheHostAnswersWaitForItsScreen) {
  g_pSettings->typeahead_5250 = 1;
  Form({{5, 10, kFfw, 4, ""}});
  // The reply ends the invitation: the host holds the keyboard until its
  // next screen, and what is typed meanwhile is kept.
  Key(kKey5250Enter);
  sent_.clear();
  Type("AB");
  Key(kKey5250Enter);
  Type("CD");
  EXPECT_EQ(5u, S()->typeahead_count);
  EXPECT_EQ(0, Error_beep_count());
  EXPECT_TRUE(Records().empty());

  // A replayed AID key hands the keyboard back to the host: the keys after
  // it wait for the screen after that.
  const Bytes screen =
      Cat({{0x04, 0x40}, Wtd(0, 0x08, Cat({Sba(5, 9), Sof(kFfw, 0x20, 4), {0x13, 5, 10}}))});
  Host(screen);
  Process_5250_typeahead();
  EXPECT_EQ(Cat({{5, 12, 0xF1, 0x11, 5, 10}, E("AB")}), LastReplyData());
  EXPECT_EQ(0, Error_beep_count());
  EXPECT_EQ(2u, S()->typeahead_count);

  Host(screen);
  Process_5250_typeahead();
  EXPECT_EQ(0u, S()->typeahead_count);
  EXPECT_EQ("CD..", Field(0));
}

TEST_F(Keys5250, TypedAheadCharactersComeBackAsTheSameCharacters) {
  // Characters outside 32-126 arrive as 0xC000 + byte; their low byte alone
  // is another key.
  const struct {
    const char* name;
    WORD key;
  } cases[] = {
      {"0xC0, the low byte of Clear", 0xC0C0},
      {"0xD1, the low byte of cursor left", 0xC0D1},
      {"0xE9, the low byte of Field Plus", 0xC0E9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_pSettings->typeahead_5250 = 1;
    Form({{5, 10, kFfw, 4, ""}});
    Key(kKey5250Enter);
    Get_session_record(0)->response_pending = 1;
    Key('A');
    Key(c.key);
    Key('B');
    Host(Cat({{0x04, 0x40}, Wtd(0, 0x08, Cat({Sba(5, 9), Sof(kFfw, 0x20, 4), {0x13, 5, 10}}))}));
    sent_.clear();
    Get_session_record(0)->response_pending = 0;
    Process_5250_typeahead();
    const BYTE* field = S()->plane + 4 * 80 + 9;
    EXPECT_EQ((Bytes{'A', static_cast<BYTE>(c.key), 'B', 0}), Bytes(field, field + 4));
    EXPECT_EQ(std::make_pair(5, 13), Cursor());
    EXPECT_TRUE(Records().empty());
  }
}

// ---------------------------------------------------------------------------
// Input Device ID fields and double-byte input.

TEST_F(Keys5250, KeyboardInputMarksTheInputDeviceIdField) {
  g_pSettings->input_device_id_fields = 1;
  // A modified field whose data starts with "*K" (EBCDIC 5C D2) is an ID
  // field; it is bypassed.
  Host(Cat({{0x04, 0x40},
            Wtd(0, 0x08, Cat({Sba(4, 9), Sof(kFfw | kFfwModified, 0x20, 2), {0x5C, 0xD2},
                              Sba(5, 9), Sof(kFfw, 0x20, 4), {0x13, 5, 10}}))}));
  g_pSettings->input_device_id_fields = 0;
  ASSERT_EQ(1, S()->id_field_count);
  Type("A");
  EXPECT_EQ("00", Text(4, 10, 2));
  Key(kKey5250Enter);
  EXPECT_EQ(Cat({{5, 11, 0xF1, 0x11, 4, 10}, E("00"), {0x11, 5, 10}, E("A")}), LastReplyData());
}

TEST_F(Keys5250, DoubleByteCharactersStayInAShiftOutSection) {
  Session_select_code_page_pair(0, 932, 41932, 8);
  Update_5250_translation_tables(0);
  const BYTE display[2] = {0x82, 0xA0};
  BYTE host[8];
  if (!Session_is_display_lead_byte(0, 0x82) ||
      Session_display_to_server(0, host, sizeof host, display, 2, 0) != 4)
    GTEST_FAIL() << "code pages 932 and 939 are not usable here (ICU's data: Debian libicu-dev)";
  Form({{5, 10, kFfw, 8, ""}, {7, 10, kFfw, 3, ""}});
  Key(kKey5250RawCharacter + 0x82);
  EXPECT_EQ(0, S()->plane[4 * 80 + 9]);  // the lead byte waits for its partner
  Key(kKey5250RawCharacter + 0xA0);
  const BYTE* field = S()->plane + 4 * 80 + 9;
  EXPECT_EQ((Bytes{0x0E, host[1], host[2], 0x0F, 0}), Bytes(field, field + 5));
  EXPECT_EQ(3, S()->offset_in_field);
  // A second one extends the section over its SI.
  Key(kKey5250RawCharacter + 0x82);
  Key(kKey5250RawCharacter + 0xA0);
  EXPECT_EQ((Bytes{0x0E, host[1], host[2], host[1], host[2], 0x0F, 0}), Bytes(field, field + 7));
  // A single-byte character goes behind the SI.
  Key('A');
  EXPECT_EQ((Bytes{0x0F, 'A'}), Bytes(field + 5, field + 7));
  // Delete inside the section takes the whole character.
  Key(kKey5250FieldBackspace);
  Key(kKey5250Right);
  Key(kKey5250Delete);
  EXPECT_EQ((Bytes{0x0E, host[1], host[2], 0x0F, 'A', 0}), Bytes(field, field + 6));
  // The reply sends the section as it is.
  Key(kKey5250Enter);
  EXPECT_EQ((Bytes{5, 11, 0xF1, 0x11, 5, 10, 0x0E, host[1], host[2], 0x0F, Display_to_host_5250(0, 'A')}),
            LastReplyData());
}

// ---------------------------------------------------------------------------
// Strings the runtime types.

TEST_F(Keys5250, EnterStringFillsTheNextFieldAndSends) {
  Form({{5, 10, kFfw, 8, ""}, {7, 10, kFfw, 8, ""}});
  Enter_5250_string("hello");
  EXPECT_EQ("hello...", Field(1));
  // The text goes through Field Exit, which moves on before Enter.
  EXPECT_EQ(Cat({{5, 10, 0xF1, 0x11, 7, 10}, E("hello")}), LastReplyData());

  // A text that does not suit the field only beeps.
  Form({{5, 10, kFfw, 8, ""}, {7, 10, kFfw | 0x0500, 8, ""}});
  Enter_5250_string("abc");
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(1, Error_beep_count());

  // After a reply the host holds the keyboard until its next screen.
  Form({{5, 10, kFfw, 8, ""}, {7, 10, kFfw, 8, ""}});
  Key(kKey5250Enter);
  sent_.clear();
  Enter_5250_string("later");
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ("........", Field(1));
  EXPECT_EQ(1, Error_beep_count());
}

// ---------------------------------------------------------------------------
// The recorded sign-on: typing what the recorded user typed sends what the
// recorded client sent.

TEST_F(Keys5250, RecordedSignOnReply) {
  std::string contents;
  ASSERT_TRUE(replay::Read_file(std::string(QX_TN5250_FIXTURES) + "/login.yml", &contents));
  std::vector<replay::TraceStep> steps;
  std::string error;
  ASSERT_TRUE(replay::Read_flow(contents, &steps, &error)) << error;
  replay::TelnetUnwrapper host(true);
  replay::TelnetUnwrapper client(true);
  Bytes recorded;
  for (const replay::TraceStep& step : steps) {
    if (!step.fromServer) {
      for (const auto& block : client.Push(step.bytes.data(), step.bytes.size()))
        if (!block.bytes.empty() && recorded.empty()) recorded = block.bytes;
      if (!recorded.empty()) break;
      continue;
    }
    for (const auto& block : host.Push(step.bytes.data(), step.bytes.size())) Feed(block.bytes);
  }
  ASSERT_FALSE(recorded.empty());
  ASSERT_EQ(std::make_pair(6, 53), Cursor());

  Type("testusr");
  Key(kKey5250FieldExit);
  Type("TESTPSW");
  Key(kKey5250Enter);
  std::vector<Bytes> ours = Records();
  ASSERT_EQ(1u, ours.size());
  ASSERT_EQ(recorded.size(), ours[0].size());
  // Justified difference: header byte 9, the reply opcode. The recorded
  // client sent 0; ours repeats the Put/Get that invited the reply.
  for (size_t i = 0; i < recorded.size(); ++i) {
    if (i == 9) continue;
    EXPECT_EQ(recorded[i], ours[0][i]) << "byte " << i;
  }
  EXPECT_EQ(OPCODE_PUT_GET, ours[0][9]);
}

}  // namespace
}  // namespace qx::test
