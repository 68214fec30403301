// The operator side: keys, field editing, read-modified replies, scans,
// strings, field services and the attribute map.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/client/emulation/session3270_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

// A form on 24 x 80:
//   0 protected "NAME."   6 input 7-13   14 auto-skip, "X" at 15
//  20 input 21-24        25 protected   82 input 83-89   90 auto-skip
// cursor at 7.
class Keys3270Test : public Session3270Test {
 protected:
  void SetUp() override {
    Session3270Test::SetUp();
    LoadForm();
  }

  // The Erase/Write wipes typed text, resets the modified marks and unlocks the keyboard, so loops
  // reload the form between cases. Addresses carry six bits a byte: C1 52 is 1 x 64 + 18 = 82.
  // firstField replaces the order for the attribute at 6; an attribute takes one position however
  // long its order is, so the later positions hold. Replies are cleared so that a test sees just
  // its own.
  void LoadForm(const char* firstField = "1D40") {
    Feed(Join({Hex("F5C3 1D60"), Ebcdic("NAME."), Hex(firstField), Hex("11404E 1DF0"),
               Ebcdic("X"), Hex("114054 1D40 114059 1D60 11C152 1D40 11C15A 1DF0 114047 13")}));
    replies_.clear();
  }

  void CursorTo(int address) { S()->cursor_address = static_cast<WORD>(address); }
};

TEST_F(Keys3270Test, ShortReadsSendTheAidAlone) {
  // "AB" marks the field modified, yet the PA keys and Clear send neither a cursor address nor
  // field data. Clear comes last in the table because the check after the loop needs its blank
  // screen.
  struct Case {
    WORD key;
    const char* reply;
  } cases[] = {{KEY3270_PA1, "6C"}, {KEY3270_PA2, "6E"}, {KEY3270_PA3, "6B"}, {KEY3270_CLEAR, "6D"}};
  for (const Case& c : cases) {
    LoadForm();
    Type("AB");
    EXPECT_EQ(Key(c.key), 1);
    EXPECT_EQ(LastReplyHex(), c.reply);
    EXPECT_TRUE(replies_.back().endOfRecord);
  }
  EXPECT_EQ(Text(7, 2), "  ") << "Clear clears the display once sent";
}

TEST_F(Keys3270Test, PfKeysSendTheirAidTheCursorAndTheModifiedFields) {
  // The aids are not one run: PF1 to PF9 are F1 to F9, PF10 goes on at 7A, PF13 at C1 and PF22 at
  // 4A. The rows sit on both sides of each break.
  struct Case {
    WORD key;
    BYTE aid;
  } cases[] = {{KEY3270_PF1, 0xF1},      {KEY3270_PF1 + 8, 0xF9},  {KEY3270_PF1 + 9, 0x7A},
               {KEY3270_PF1 + 11, 0x7C}, {KEY3270_PF1 + 12, 0xC1}, {KEY3270_PF1 + 20, 0xC9},
               {KEY3270_PF1 + 21, 0x4A}, {KEY3270_PF24, 0x4C},     {KEY3270_ENTER, 0x7D}};
  for (const Case& c : cases) {
    LoadForm();
    Type("AB");
    Key(c.key);
    ASSERT_FALSE(replies_.empty());
    EXPECT_EQ(replies_.back().bytes[0], c.aid) << c.key;
    EXPECT_EQ(Hex_of(std::vector<BYTE>(replies_.back().bytes.begin() + 1,
                                       replies_.back().bytes.end())),
              "40 C9 11 40 C7 C1 C2")
        << c.key;
  }
}

TEST_F(Keys3270Test, NullsInsideAFieldAreSentAsSpacesAndAtItsEndsLeftOut) {
  // Right leaves 7 null, "AB" fills 8 and 9, two more Rights leave 10 and 11 null, and "C" goes to
  // 12. The reply gives the cursor as 13 (40 4D) and the field start as 7 (40 C7), drops the null
  // at 7 and sends 10 and 11 as 40 40.
  Key(KEY3270_RIGHT);
  Type("AB");
  Key(KEY3270_RIGHT);
  Key(KEY3270_RIGHT);
  Type("C");
  Key(KEY3270_ENTER);
  EXPECT_EQ(LastReplyHex(), "7D 40 4D 11 40 C7 C1 C2 40 40 C3");
}

TEST_F(Keys3270Test, AnUnformattedScreenIsSentWholeWithTheNullRule) {
  // "AB" goes to 2, "C" to 6 and the cursor to 5. With no fields there is no modified mark to go
  // by and no address order in the reply: the text follows the cursor address at once, with the
  // leading nulls dropped and 4 and 5 sent as spaces.
  FeedHex("F5C3 114042 C1C2 114046 C3 114045 13");
  Key(KEY3270_ENTER);
  EXPECT_EQ(LastReplyHex(), "7D 40 C5 C1 C2 40 40 C3");
}

TEST_F(Keys3270Test, AReplyLocksTheKeyboardUntilTheHostRestoresIt) {
  Type("A");
  Key(KEY3270_ENTER);
  EXPECT_TRUE(Is_3270_keyboard_locked(kSession));
  EXPECT_EQ(S()->write_address, S()->cursor_address);
  int beeps = Error_beep_count();
  replies_.clear();
  EXPECT_EQ(Key('B'), 0);
  EXPECT_EQ(Key(KEY3270_ENTER), 0);
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(Error_beep_count(), beeps + 2);
  // Reset clears the operator's inhibit, not the system lock of the reply.
  Key(KEY3270_RESET);
  EXPECT_TRUE(Is_3270_keyboard_locked(kSession));
  FeedHex("F1C2");
  EXPECT_FALSE(Is_3270_keyboard_locked(kSession));
}

// Keys typed before the host's first screen would land in a screen that
// the first Erase/Write wipes: the keyboard stays locked until the host's
// first data, the keys are refused aloud (or held, when the device holds
// keys for a locked session), and typing goes on once the screen is in.
TEST_F(Session3270Test, TheKeyboardIsLockedUntilTheHostsFirstDataSoNothingTypedIsWiped) {
  // Runs on the base fixture, since LoadForm would already have unlocked the keyboard. "AB" later
  // shows at 1 because the attribute takes 0.
  EXPECT_TRUE(Is_3270_keyboard_locked(kSession));
  const int beeps = Error_beep_count();
  Type("AB");
  EXPECT_EQ(Error_beep_count(), beeps + 2);
  EXPECT_EQ(Text(0, 2), "  ");
  EXPECT_TRUE(replies_.empty());
  FeedHex("F5C3 114040 1D40 13");  // Erase/Write, keyboard restored; a field at 0, the cursor in it
  EXPECT_FALSE(Is_3270_keyboard_locked(kSession));
  Type("AB");
  EXPECT_EQ(Text(1, 2), "AB");
}

TEST_F(Keys3270Test, AnOutOfRangeLinkSendsNothing) {
  Simulate_rf_out_of_range(1);
  // The refusal must not set the lock: with nothing sent, no host answer would come to free the
  // keyboard.
  EXPECT_EQ(Key(KEY3270_ENTER), 0);
  EXPECT_TRUE(replies_.empty());
  EXPECT_FALSE(Is_3270_keyboard_locked(kSession));
}

TEST_F(Keys3270Test, ADisconnectedSessionTakesNoKeys) {
  Get_session_record(kSession)->connect_state = kConnectStateNone;
  Key('A');
  Key(KEY3270_ENTER);
  EXPECT_EQ(Text(7, 1), " ");
  EXPECT_TRUE(replies_.empty());
}

TEST_F(Keys3270Test, ProtectedPositionsRejectCharacters) {
  CursorTo(2);
  int beeps = Error_beep_count();
  Key('Z');
  EXPECT_EQ(Text(1, 5), "NAME.");
  EXPECT_EQ(Error_beep_count(), beeps + 1);
  CursorTo(6);  // the attribute itself
  Key('Z');
  // chars holds attributes as well as characters; 0x80 is the attribute of an input field not yet
  // modified, so the refused key changed neither the byte nor the mark.
  EXPECT_EQ(S()->chars[6], 0x80);
}

TEST_F(Keys3270Test, TypingPastAnAutoSkipFieldMovesToTheNextInputField) {
  Type("ABCDEFG");
  EXPECT_EQ(Text(7, 7), "ABCDEFG");
  EXPECT_EQ(S()->cursor_address, 21);
  EXPECT_TRUE(S()->state_flags & k3270AutoAdvanced);
  EXPECT_TRUE(S()->chars[6] & k3270AttrModified);
  EXPECT_TRUE(replies_.empty());
}

TEST_F(Keys3270Test, TheFullFieldSettingSendsEnter) {
  struct Case {
    BYTE setting;
    int startField;
    bool enter;
  } cases[] = {{3, 7, true}, {4, 7, false}, {4, 83, true}, {0, 7, false}};
  for (const Case& c : cases) {
    LoadForm();
    g_pSettings->full_field_enter_3270 = c.setting;
    CursorTo(c.startField);
    Type("ABCDEFG");
    EXPECT_EQ(!replies_.empty(), c.enter) << int(c.setting) << " from " << c.startField;
  }
}

TEST_F(Keys3270Test, TypingIntoANonAutoSkipAttributeStepsOverIt) {
  // The attribute at 25 is protected but not auto-skip, so filling 21 to 24 moves the cursor just
  // past it to 26, inside protected text. After an auto-skip attribute it would have gone on to
  // the next input field.
  CursorTo(21);
  Type("WXYZ");
  EXPECT_EQ(S()->cursor_address, 26);
  EXPECT_TRUE(S()->state_flags & k3270AutoAdvanced);
}

TEST_F(Keys3270Test, InsertShiftsTheFieldAndAFullFieldInhibitsInput) {
  CursorTo(21);
  Type("WX");
  CursorTo(21);
  Key(KEY3270_INSERT);
  ASSERT_TRUE(Is_3270_insert_mode());
  // A character goes in only while the field has a null to give up: "WX" leaves two, at 23 and 24,
  // "Q" and "R" use them, and "S" finds none.
  Type("Q");
  EXPECT_EQ(Text(21, 4), "QWX ");
  Type("R");
  EXPECT_EQ(Text(21, 4), "QRWX");
  // Full: the character is refused and the keyboard inhibited, nothing lost.
  int beeps = Error_beep_count();
  Type("S");
  EXPECT_EQ(Text(21, 4), "QRWX");
  EXPECT_TRUE(Is_3270_keyboard_locked(kSession));
  EXPECT_EQ(Error_beep_count(), beeps + 1);
  Key(KEY3270_RESET);
  EXPECT_FALSE(Is_3270_keyboard_locked(kSession));
}

TEST_F(Keys3270Test, CursorMovementAndFieldNavigation) {
  // The screen has 24 x 80 = 1920 positions and moves wrap at that: up from 10 is 10 - 80 + 1920 =
  // 1850. Backtab goes to the start of its own field first, and to the field before only from that
  // start. New Line from 9 looks from 80 on and finds 83.
  struct Case {
    const char* name;
    int from;
    WORD key;
    int to;
  } cases[] = {
      {"right", 7, KEY3270_RIGHT, 8},          {"left wraps", 0, KEY3270_LEFT, 1919},
      {"up wraps", 10, KEY3270_UP, 1850},      {"down wraps", 1900, KEY3270_DOWN, 60},
      {"right by two", 7, KEY3270_RIGHT2, 9},  {"left by two", 1, KEY3270_LEFT2, 1919},
      {"tab", 9, KEY3270_TAB, 21},             {"tab from the last field wraps", 85, KEY3270_TAB, 7},
      {"tab from an attribute", 20, KEY3270_TAB, 21},
      {"backtab to own field start", 23, KEY3270_BACKTAB, 21},
      {"backtab from a field start", 21, KEY3270_BACKTAB, 7},
      {"backtab wraps", 7, KEY3270_BACKTAB, 83},
      {"home", 500, KEY3270_HOME, 7},
      {"new line to the next row's field", 9, KEY3270_NEWLINE, 83},
      {"new line from the last row wraps", 1900, KEY3270_NEWLINE, 7},
  };
  for (const Case& c : cases) {
    CursorTo(c.from);
    Key(c.key);
    EXPECT_EQ(S()->cursor_address, c.to) << c.name;
  }
}

TEST_F(Keys3270Test, ANewRowOpenedByAnInputFieldAttributeKeepsTheCursor) {
  FeedHex("F1C3 11C150 1D40");  // an input field whose attribute is at row 1, column 0
  CursorTo(9);
  Key(KEY3270_NEWLINE);
  EXPECT_EQ(S()->cursor_address, 9);
}

TEST_F(Keys3270Test, FieldExitSettingSendsEnterAfterTabAndNewLine) {
  // Setting 3 sends Enter when Tab leaves a field. Setting 4 sends it only when the key runs past
  // the last input field: from 85 by Tab or from 1900 by New Line, but not from 9.
  struct Case {
    BYTE setting;
    int from;
    WORD key;
    bool enter;
  } cases[] = {{3, 9, KEY3270_TAB, true},        {4, 9, KEY3270_TAB, false},
               {4, 85, KEY3270_TAB, true},       {4, 1900, KEY3270_NEWLINE, true},
               {4, 9, KEY3270_NEWLINE, false},   {0, 85, KEY3270_TAB, false}};
  for (const Case& c : cases) {
    LoadForm();
    g_pSettings->field_exit_enter_3270 = c.setting;
    CursorTo(c.from);
    Key(c.key);
    EXPECT_EQ(!replies_.empty(), c.enter) << int(c.setting) << " " << c.from << " " << c.key;
  }
}

TEST_F(Keys3270Test, TabOutOfATriggerFieldSendsEnterFirst) {
  LoadForm("29 02 C040 C101");
  ASSERT_TRUE(Is_3270_cursor_field_trigger(kSession));
  Type("A");
  Key(KEY3270_TAB);
  ASSERT_EQ(replies_.size(), 1u);
  // The cursor in the reply is 40 C8, position 8, so Enter went out before Tab moved the cursor to
  // 21.
  EXPECT_EQ(LastReplyHex(), "7D 40 C8 11 40 C7 C1");
  EXPECT_EQ(S()->cursor_address, 21);
  // Keys the emulation generates itself never trigger it.
  LoadForm("29 02 C040 C101");
  Process_3270_key(kSession, KEY3270_TAB, 0);
  EXPECT_TRUE(replies_.empty());
}

TEST_F(Keys3270Test, DeleteAndEraseToEndOfFieldChangeTheFieldAndItsMdt) {
  Type("ABCD");
  CursorTo(8);
  // Delete at 8 pulls the rest of the field left: "ABCD" becomes "ACD" and later "AD", with nulls
  // filling the end. Erase EOF clears from the cursor on, so the "A" at 7 stays.
  Key(KEY3270_DELETE);
  EXPECT_EQ(Text(7, 7), "ACD    ");
  FeedHex("F1C3");  // the host resets nothing; clear the MDT to see Delete set it
  S()->chars[6] &= static_cast<BYTE>(~k3270AttrModified);
  Key(KEY3270_DELETE);
  EXPECT_TRUE(S()->chars[6] & k3270AttrModified);
  EXPECT_EQ(Text(7, 3), "AD ");
  Key(KEY3270_ERASE_EOF);
  EXPECT_EQ(Text(7, 3), "A  ");
  // Outside an input field both are rejected.
  CursorTo(2);
  int beeps = Error_beep_count();
  Key(KEY3270_DELETE);
  Key(KEY3270_ERASE_EOF);
  EXPECT_EQ(Error_beep_count(), beeps + 2);
  EXPECT_EQ(Text(1, 5), "NAME.");
}

TEST_F(Keys3270Test, EraseInputClearsEveryInputFieldAndHomesTheCursor) {
  Type("ABC");
  CursorTo(21);
  Type("WX");
  Key(KEY3270_ERASE_INPUT);
  EXPECT_EQ(Text(7, 3), "   ");
  EXPECT_EQ(Text(21, 2), "  ");
  EXPECT_EQ(Text(15, 1), "X");
  EXPECT_FALSE(S()->chars[6] & k3270AttrModified);
  EXPECT_EQ(S()->cursor_address, 7);
}

TEST_F(Keys3270Test, DupEntersItsCharacterAndTabs) {
  // Dup stores 1C at 7 and tabs to 21; Field Mark stores 1E there and moves one on. The reply
  // therefore has the cursor at 22 (40 D6) and both fields, at 7 (40 C7) and 21 (40 D5), with the
  // two bytes sent unchanged.
  Key(KEY3270_DUP);
  EXPECT_EQ(S()->chars[7], 0x1C);
  EXPECT_EQ(S()->cursor_address, 21);
  Key(KEY3270_FIELD_MARK);
  EXPECT_EQ(S()->chars[21], 0x1E);
  Key(KEY3270_ENTER);
  EXPECT_EQ(LastReplyHex(), "7D 40 D6 11 40 C7 1C 11 40 D5 1E");
}

TEST_F(Keys3270Test, AttentionSendsBreakEvenOnALockedKeyboard) {
  S()->state_flags |= k3270SystemLock | k3270InputInhibit;
  EXPECT_EQ(Key(KEY3270_ATTENTION), 0);
  // 243 is the Telnet Break command. It goes out as a command and not as a 3270 reply, and Key
  // still answers 0.
  EXPECT_EQ(commands_, std::vector<BYTE>{243});
  EXPECT_TRUE(replies_.empty());
}

TEST_F(Keys3270Test, SystemRequestClearsAndSendsItsForm) {
  Type("AB");
  S()->state_flags |= k3270InputInhibit;
  Key(KEY3270_SYSREQ);
  EXPECT_EQ(commands_, std::vector<BYTE>{244});
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(Text(1, 5), "     ");
  EXPECT_FALSE(Is_3270_keyboard_locked(kSession));
  // The TN3270E form sends AID F0 instead.
  LoadForm();
  commands_.clear();
  g_pSettings->Ibm3270KeySetting = 1;
  Key(KEY3270_SYSREQ);
  EXPECT_TRUE(commands_.empty());
  // The cursor address 40 40 is 0, not the form's 7: the screen was cleared before the reply was
  // built.
  EXPECT_EQ(LastReplyHex(), "F0 40 40");
}

TEST_F(Keys3270Test, ClearOnAnUnboundSessionOnlyClears) {
  StartSession(kType3278E, true);
  // The first five bytes are a TN3270E header whose type 07 marks SSCP-LU data, text for a session
  // not yet bound. Clear then works locally and sends no aid.
  Feed(Join({Hex("07 00 00 0000"), Ebcdic("LOGON")}));
  Key(KEY3270_CLEAR);
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(Text(0, 5), "     ");
}

TEST_F(Keys3270Test, UnknownKeysAreNotHandled) {
  // 204 and 232 are what Map_pc_key_to_ibm_key makes of device keys 16 and 0x7600. The mapping
  // itself succeeds; the refusal and its beep come from here.
  int beeps = Error_beep_count();
  EXPECT_EQ(Key(204), 0);
  EXPECT_EQ(Key(232), 0);
  EXPECT_EQ(Error_beep_count(), beeps + 2);
}

TEST_F(Keys3270Test, DeviceKeysMapToInternalKeys) {
  struct Case {
    WORD device;
    WORD internal;
  } cases[] = {
      {3, KEY3270_CLEAR},          {27, KEY3270_CLEAR},         {9, KEY3270_TAB},
      {13, KEY3270_ENTER},         {18, KEY3270_RESET},         {1, KEY3270_ATTENTION},
      {5, KEY3270_ERASE_INPUT},    {6, KEY3270_FIELD_MARK},     {7, KEY3270_FIELD_MARK},
      {8, KEY3270_LEFT},           {0x4B00, KEY3270_LEFT},      {14, KEY3270_NEWLINE},
      {15, KEY3270_ERASE_EOF},     {16, 204},                   {19, KEY3270_SYSREQ},
      {'a', 'a'},                  {'~', '~'},                  {0x3B00, KEY3270_PF1},
      {0x4400, KEY3270_PF1 + 9},   {0x5400, KEY3270_PF1 + 10},  {0x5500, KEY3270_PF1 + 11},
      {0x5600, KEY3270_PF1 + 12},  {0x5D00, KEY3270_PF1 + 19},  {0x5E00, KEY3270_PF1 + 20},
      {0x6100, KEY3270_PF24},      {0x4700, KEY3270_HOME},      {0x4800, KEY3270_UP},
      {0x0F00, KEY3270_BACKTAB},   {0x4D00, KEY3270_RIGHT},     {0x4F00, KEY3270_DUP},
      {0x5000, KEY3270_DOWN},      {0x5200, KEY3270_INSERT},    {0x5300, KEY3270_DELETE},
      {0x7600, 232},               {0xCE31, KEY3270_PA1},       {0xCE33, KEY3270_PA3},
      {10, 0xC00A},                {0xE9, 0xC0E9},
  };
  // The key is rewritten in place, hence the copy. The function keys are not one run: 0x4400 is
  // PF10 but PF11 is 0x5400. The bytes 10 and 0xE9 keep their value in the low half, so 0xE9
  // becomes 0xC0E9.
  for (const Case& c : cases) {
    WORD key = c.device;
    EXPECT_EQ(Map_pc_key_to_ibm_key(&key), 1) << std::hex << c.device;
    EXPECT_EQ(key, c.internal) << std::hex << c.device;
  }
  WORD unknown = 0x3B05;
  EXPECT_EQ(Map_pc_key_to_ibm_key(&unknown), 0);
  // Arrows by field, and Enter as Reset on a locked keyboard.
  g_pSettings->arrows_by_field_3270 = 1;
  g_pSettings->EnterResetsOption = 1;
  S()->state_flags |= k3270InputInhibit;
  WORD up = 0x4800, down = 0x5000, enter = 13;
  Map_pc_key_to_ibm_key(&up);
  Map_pc_key_to_ibm_key(&down);
  Map_pc_key_to_ibm_key(&enter);
  EXPECT_EQ(up, KEY3270_BACKTAB);
  EXPECT_EQ(down, KEY3270_TAB);
  EXPECT_EQ(enter, KEY3270_RESET);
}

TEST_F(Keys3270Test, DisplayByteKeysEnterTheByte) {
  Key(KEY3270_DISPLAY_BYTE + 0xE9);
  EXPECT_EQ(S()->chars[7], 0xE9);
}

// ------------------------------------------------------------ field services

TEST_F(Keys3270Test, FieldInfoListsTheInputFields) {
  // n counts input fields from 0 and skips protected ones. Field 2 starts at 83, which is row 1,
  // column 3. The length leaves out the attribute: 7 to 13 is 7.
  struct Case {
    int n;
    int row;
    int column;
    int length;
    WORD pair;
  } cases[] = {{0, 0, 7, 7, 0x8080}, {1, 0, 21, 4, 0x8080}, {2, 1, 3, 7, 0x8080},
               {-1, 0, 0, 0, 0x80A0}};
  for (const Case& c : cases) {
    int row = -1, column = -1, length = -1;
    WORD pair = 0;
    ASSERT_EQ(Get_3270_field_info(kSession, c.n, &row, &column, &length, &pair), 1) << c.n;
    EXPECT_EQ(row, c.row) << c.n;
    EXPECT_EQ(column, c.column) << c.n;
    EXPECT_EQ(length, c.length) << c.n;
    EXPECT_EQ(pair, c.pair) << c.n;
  }
  EXPECT_EQ(Get_3270_field_info(kSession, 3, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Keys3270Test, PutFieldTextTypesOverTheFieldWithoutMovingTheCursor) {
  Set_3270_insert_mode(1);
  EXPECT_EQ(Put_3270_field_text(kSession, 1, "LONGER"), 1);
  EXPECT_EQ(Text(21, 4), "LONG");
  EXPECT_EQ(Text(25, 1), " ");
  EXPECT_TRUE(S()->chars[20] & k3270AttrModified);
  EXPECT_EQ(S()->cursor_address, 7);
  EXPECT_EQ(Put_3270_field_text(kSession, 9, "X"), 0);
}

TEST_F(Keys3270Test, EraseFieldAtNullsTheFieldThatCoversThePosition) {
  Type("ABC");
  // Position 9 lies inside the field, and clearing runs from the field's start at 7, not from 9.
  // The cursor goes back from 10 to 7.
  EXPECT_EQ(Erase_3270_field_at(kSession, 0, 9, 1), 1);
  EXPECT_EQ(Text(7, 3), "   ");
  EXPECT_TRUE(S()->chars[6] & k3270AttrModified);
  EXPECT_EQ(S()->cursor_address, 7);
  EXPECT_EQ(Erase_3270_field_at(kSession, 0, 2, 1), 0) << "protected";
  EXPECT_EQ(Erase_3270_field_at(kSession, 30, 2, 1), 0) << "outside the screen";
}

TEST_F(Keys3270Test, FieldPositionQueries) {
  EXPECT_TRUE(Has_3270_input_field(kSession));
  EXPECT_TRUE(Is_3270_screen_formatted(kSession));
  EXPECT_TRUE(Is_3270_cursor_in_first_field(kSession));
  EXPECT_FALSE(Is_3270_cursor_in_last_field(kSession));
  CursorTo(85);
  EXPECT_FALSE(Is_3270_cursor_in_first_field(kSession));
  EXPECT_TRUE(Is_3270_cursor_in_last_field(kSession));
  Set_3270_cursor(kSession, 1, 5);
  EXPECT_EQ(S()->cursor_address, 85);
  Set_3270_cursor(kSession, 24, 0);
  EXPECT_EQ(S()->cursor_address, 85) << "outside the screen: unchanged";
  FeedHex("F5C3 C1");
  EXPECT_FALSE(Has_3270_input_field(kSession));
  EXPECT_FALSE(Is_3270_screen_formatted(kSession));
}

// ------------------------------------------------------------ attribute map

TEST_F(Keys3270Test, TheAttributeMapShowsRedFieldsInYellow) {
  // An entry is a from pair and a to pair, each a kind and a value. Kind 1 is colour: F2 becomes
  // F6, stored as 0x86, while F4 has no entry and is stored as 0x84.
  const BYTE map[4] = {1, 0xF2, 1, 0xF6};
  memcpy(g_pSettings->AttributeMaps[0], map, sizeof map);
  g_pSettings->AttributeMapCount = 1;
  FeedHex("F5C3 29 02 C060 42F2 114045 29 01 42F4");
  EXPECT_EQ(S()->attrs[0], 0x86);
  EXPECT_EQ(S()->attrs[5], 0x84) << "pairs without an entry are kept";
}

TEST_F(Keys3270Test, TheAttributeMapMapsIntensityAndHighlighting) {
  // An entry can cross kinds. Kind 3 is intensity and kind 2 highlighting: intensified becomes
  // reverse, and blinking (41F1) becomes non-display. When intensity moves to highlighting, the
  // attribute in chars must drop to normal, or the field would show both.
  const BYTE maps[2][4] = {{3, 2, 2, 0xF2}, {2, 0xF1, 3, 3}};
  memcpy(g_pSettings->AttributeMaps, maps, sizeof maps);
  g_pSettings->AttributeMapCount = 2;
  FeedHex("F5C3 1DE8 114045 29 02 C060 41F1");
  EXPECT_EQ(S()->chars[0], 0xA0) << "intensified became normal ...";
  EXPECT_EQ(S()->attrs[0], 0xC0) << "... and reverse";
  EXPECT_EQ(S()->chars[5] & k3270AttrIntensityMask, k3270AttrNonDisplay);
}

// ------------------------------------------------------------ scans and strings

TEST_F(Keys3270Test, ScanDataTypesItsKeysAndEscapes) {
  // Escape (27) followed by '0' is Enter, so one scan both types and sends. 40 4A is the cursor at
  // 10.
  const BYTE scan[] = {'1', '2', '3', 27, '0'};
  Process_3270_scan_data(scan, sizeof scan, 3);
  EXPECT_EQ(Text(7, 3), "123");
  EXPECT_EQ(LastReplyHex(), "7D 40 4A 11 40 C7 F1 F2 F3");
}

TEST_F(Keys3270Test, ScanEscapesPressFunctionKeysAndHexKeys) {
  struct Case {
    std::vector<BYTE> scan;
    BYTE aid;
  } cases[] = {{{27, 'A'}, 0xF1}, {{27, 'X'}, 0x4C}, {{27, '3'}, 0x6C}, {{27, '#', '0', '1'}, 0x7D}};
  for (const Case& c : cases) {
    LoadForm();
    Process_3270_scan_data(c.scan.data(), static_cast<int>(c.scan.size()), 3);
    ASSERT_FALSE(replies_.empty());
    EXPECT_EQ(replies_.back().bytes[0], c.aid);
  }
}

TEST_F(Keys3270Test, ScanPrefixesAreStrippedAndAdded) {
  // The strip text goes first, then the prefix and suffix of scan type 3, the third argument, are
  // added: "]C42" becomes "42" and then "<42>". A scan with nothing left after stripping types no
  // bare "<>".
  memcpy(g_pSettings->ScanStripText, "]C", 2);
  g_pSettings->ScanStripTextLength = 2;
  memcpy(g_pSettings->ScanTypePrefixText[3], "<", 1);
  g_pSettings->ScanTypePrefixLength[3] = 1;
  memcpy(g_pSettings->ScanTypeSuffixText[3], ">", 1);
  g_pSettings->ScanTypeSuffixLength[3] = 1;
  const BYTE scan[] = {']', 'C', '4', '2'};
  Process_3270_scan_data(scan, sizeof scan, 3);
  EXPECT_EQ(Text(7, 4), "<42>");
  const BYTE onlyPrefix[] = {']', 'C'};
  Process_3270_scan_data(onlyPrefix, sizeof onlyPrefix, 3);
  EXPECT_EQ(Text(11, 1), " ") << "a scan of only the prefix is dropped";
}

TEST_F(Keys3270Test, ScanOverflowBacksOutByDefault) {
  // Nine digits meet seven positions. By default the digits that did fit are taken back too, so no
  // partial scan is left in the field, and the cursor returns to 7, where the second scan starts.
  const BYTE scan[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  int beeps = Error_beep_count();
  Process_3270_scan_data(scan, sizeof scan, 3);
  EXPECT_EQ(Text(7, 7), "       ");
  EXPECT_EQ(Text(21, 1), " ");
  EXPECT_EQ(S()->cursor_address, 7);
  EXPECT_EQ(Error_beep_count(), beeps + 1);
  // Going on types into the next field.
  g_pSettings->scan_overflow_3270 = 2;
  Process_3270_scan_data(scan, sizeof scan, 3);
  EXPECT_EQ(Text(7, 7), "1234567");
  EXPECT_EQ(Text(21, 2), "89");
}

TEST_F(Keys3270Test, ScanStartsAtItsFieldAndExitsTheFieldWhenSet) {
  // The scan lands at 7 although the cursor is at 9, because it starts at the beginning of the
  // field. Auto-enter setting 2 sends Enter when the scan went into the last input field, 83 to
  // 89; what counts is the field scanned into, not where the tab lands.
  CursorTo(9);
  g_pSettings->scan_field_exit_3270 = 1;
  g_pSettings->scan_auto_enter_3270 = 2;
  const BYTE scan[] = {'7'};
  Process_3270_scan_data(scan, sizeof scan, 3);
  EXPECT_EQ(Text(7, 1), "7");
  EXPECT_EQ(S()->cursor_address, 21) << "field exit tabbed on";
  EXPECT_TRUE(replies_.empty()) << "not the last field: no Enter";
  CursorTo(83);
  Process_3270_scan_data(scan, sizeof scan, 3);
  EXPECT_FALSE(replies_.empty()) << "the scan ended in the last field";
}

TEST_F(Keys3270Test, StringEntryTypesIntoTheNextFieldAndPressesEnter) {
  CursorTo(2);
  Enter_3270_string(kSession, "HELLO");
  EXPECT_EQ(Text(7, 7), "HELLO  ");
  EXPECT_EQ(LastReplyHex(), "7D 40 4C 11 40 C7 C8 C5 D3 D3 D6");
}

TEST_F(Keys3270Test, StringEntryThatOverflowsItsFieldIsTakenBack) {
  CursorTo(20);
  Enter_3270_string(kSession, "TOOLONG");
  EXPECT_EQ(Text(21, 4), "    ");
  EXPECT_TRUE(replies_.empty());
}

}  // namespace
}  // namespace qx::test
