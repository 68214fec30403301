// The error line, the read commands, the query reply and the AID replies.
#include <cstring>

#include "client/shell/screen_checks.h"
#include "tests/client/emulation/ds5250_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

// Feeds 5250 host commands into session 0 and checks what the client does with them: the screen,
// cursor and error state they leave, and the records it sends back. SetUp clears the screen after
// the base fixture is ready, so the tests start without text or fields. A test typically draws a
// form, may issue a read command, then sends an AID key and compares the reply byte for byte.
// Replies gather in sent_, which is emptied before checking that a step sends nothing.
class Ds5250Replies : public Ds5250Test {
 protected:
  void SetUp() override {
    Ds5250Test::SetUp();
    Host({0x04, 0x40});
  }

  // Takes the 1-based row and column used in 5250 orders and stores them 0-based, so replies show
  // the same numbers that a test passes here.
  void Cursor(int row, int column) {
    S()->cursor_row = static_cast<WORD>(row - 1);
    S()->cursor_column = static_cast<WORD>(column - 1);
  }
};

TEST_F(Ds5250Replies, WriteErrorCodeShowsItsTextAndEntersTheErrorState) {
  Host(Wtd(0, 0, Cat({Sba(24, 1), E("OLD LINE")})));
  // Insert Cursor 5,7 becomes the 0-based error cursor 4,6. The Write to Display that follows in
  // the same record must not move it.
  Host(Cat({{0x04, 0x21}, E("BAD VALUE"), {0x13, 5, 7}, {0x04, 0x11, 0x00, 0x08}}));
  EXPECT_EQ("BAD VALUE", Text(24, 1, 9));
  EXPECT_TRUE(S()->error_state);
  EXPECT_EQ(4, S()->cursor_row);
  EXPECT_EQ(6, S()->cursor_column);
  // While the error state lasts the placement uses the error cursor.
  Place_5250_insert_cursor(0);
  EXPECT_EQ(4, S()->cursor_row);
  EXPECT_EQ(6, S()->cursor_column);
  // A second one is ignored.
  Host(Cat({{0x04, 0x21}, E("OTHER")}));
  EXPECT_EQ("BAD VALUE", Text(24, 1, 9));
}

// 81 characters are one more than an 80-column row holds. The whole command is dropped, including
// its Insert Cursor, so the cursor stays at 0-based 2,2 instead of going to 8,8.
TEST_F(Ds5250Replies, WriteErrorCodeLongerThanARowChangesNothing) {
  Host(Wtd(0, 0, Cat({Sba(24, 1), E("OLD LINE")})));
  Cursor(3, 3);
  Host(Cat({{0x04, 0x21}, E(std::string(81, 'X')), {0x13, 9, 9}}));
  EXPECT_EQ("OLD LINE", Text(24, 1, 8));
  EXPECT_FALSE(S()->error_state);
  EXPECT_EQ(2, S()->cursor_row);
  EXPECT_EQ(2, S()->cursor_column);
}

TEST_F(Ds5250Replies, ErrorRowOutsideTheScreenFallsBack) {
  // Configured row 27 on 24 rows: row 24. A row the host gives is kept.
  Host(Cat({{0x04, 0x21}, E("E1")}));
  EXPECT_EQ("E1", Text(24, 1, 2));
  // A further Write Error Code is ignored while the error state lasts, so it is ended by hand
  // before the next one.
  S()->error_state = 0;
  // The last byte of this Start of Header order sets the error row to 10.
  Host(Wtd(0, 0, {0x01, 0x04, 0x00, 0x00, 0x00, 10}));
  Host(Cat({{0x04, 0x21}, E("E2")}));
  EXPECT_EQ("E2", Text(10, 1, 2));
}

TEST_F(Ds5250Replies, QueryReply) {
  Host({0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00});
  ASSERT_EQ(1u, Records().size());
  // The first three bytes precede the structured field, whose length 0x003A is 58 and counts
  // itself: 3 + 58 gives the 61 bytes listed.
  const Bytes expected = {
      0x00, 0x00, 0x88, 0x00, 0x3A, 0xD9, 0x70, 0x80, 0x06, 0x00, 0x01, 0x00, 0x00,  // 0-12
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                    // 13-28
      0x01, 0xF5, 0xF2, 0xF5, 0xF1, 0xF0, 0xF1, 0xF1,                                    // 29-36
      0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x00, 0xFA, 0x00, 0x00, 0x00, 0x02, 0x31,  // 37-50
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0};                                                     // 51-60
  EXPECT_EQ(expected, LastReplyData());
  // Low byte of the record length: 10 header bytes plus 61 of data make 71, or 0x47.
  EXPECT_EQ(0x47, Records()[0][1]);
  // Unsupported types are skipped and what follows is still processed.
  sent_.clear();
  // Only the type byte differs, 0x71 for 0x70. The field's own length, 5, tells where the next
  // command starts.
  Host(Cat({{0x04, 0xF3, 0x00, 0x05, 0xD9, 0x71, 0x00}, Wtd(0, 0, Cat({Sba(1, 1), E("GO")}))}));
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ("GO", Text(1, 1, 2));
}

TEST_F(Ds5250Replies, QueryReplyOfADoubleByteDisplayNamesThe5555) {
  if (!Session_set_display_code_page(0, 932) || !Session_is_double_byte(0))
    GTEST_FAIL() << "code page 932 is not usable here (ICU's data: Debian libicu-dev)";
  BYTE reply[kQueryReplySize5250];
  ASSERT_EQ(kQueryReplySize5250, Build_5250_query_reply(0, reply, sizeof reply));
  // These seven bytes are EBCDIC "5555B01", in the place where the single-byte reply has
  // "5251011".
  EXPECT_EQ((Bytes{0xF5, 0xF5, 0xF5, 0xF5, 0xC2, 0xF0, 0xF1}), Bytes(reply + 30, reply + 37));
}

TEST_F(Ds5250Replies, ReadScreenSendsThePlane) {
  Host(Wtd(0, 0, Cat({Sba(1, 1), E("AB"), {0x0E, 0x41, 0x42, 0x0F}})));
  Host({0x04, 0x62});
  Bytes data = LastReplyData();
  // 24 rows of 80 cells make 1920 bytes. The plane starts at byte 0, with no cursor address or AID
  // before it.
  ASSERT_EQ(1920u, data.size());
  EXPECT_EQ(E("AB"), Bytes(data.begin(), data.begin() + 2));
  EXPECT_EQ((Bytes{0x0E, 0x41, 0x42, 0x0F}), Bytes(data.begin() + 2, data.begin() + 6));
  // A position never written goes out as a null, not as an EBCDIC blank.
  EXPECT_EQ(0, data[6]);
  EXPECT_EQ(kReadScreen, S()->read_type);

  // Refused when not last in its record, and in the error state.
  sent_.clear();
  Host({0x04, 0x62, 0x04, 0x40});
  S()->error_state = 1;
  Host({0x04, 0x62});
  Host({0x04, 0x72});
  EXPECT_TRUE(Records().empty());
}

TEST_F(Ds5250Replies, ReadImmediateWithNoModifiedFieldSendsCursorAndAidOnly) {
  Host(Wtd(0, 0x08, Cat({Sba(5, 5), Sof(0x4000, 0x20, 4), E("DATA"), {0x13, 5, 6}})));
  Host({0x04, 0x72});
  // The host's own "DATA" does not mark the field as modified, so it is left out. The AID is 0
  // because no key was pressed.
  EXPECT_EQ((Bytes{5, 6, 0x00}), LastReplyData());
  EXPECT_EQ(kReadInputFields, S()->read_type);
}

TEST_F(Ds5250Replies, ReadCommandsPrepareTheReplyAndInvite) {
  // Row and column 0 are the 0-based place of Sba(1, 1), where the host writes the CMD text below.
  g_pSettings->CmdMarkerRow = 0;
  g_pSettings->CmdMarkerColumn = 0;
  g_pSettings->auto_reset_after_read = 1;
  Host(Cat({Wtd(0, 0, Cat({Sba(1, 1), E("CMD:SS2"), Sba(5, 5), Sof(0x4000, 0x20, 4), {0x13, 5, 6}})),
            {0x04, 0x42, 0x00, 0x08}}));
  EXPECT_EQ(kReadInputFields, S()->read_type);
  EXPECT_TRUE(g_bDisplayUpdateRequested);
  EXPECT_TRUE(g_b5250ReadSeen);
  EXPECT_EQ(kScanMarkerOffForwardTrigger, g_nScanMarkerState);
  EXPECT_EQ(222, Last_host_key());
  EXPECT_EQ(1, Message_beep_count());
  EXPECT_EQ(kKeyboardUnlocked, S()->keyboard_state);
  EXPECT_EQ(4, S()->cursor_row);
  EXPECT_EQ(5, S()->cursor_column);
  EXPECT_TRUE(Records().empty());  // the reply waits for an AID key
}

TEST_F(Ds5250Replies, ReadMdtReplySendsModifiedFieldsWithoutTrailingEmpties) {
  Host(Wtd(0, 0, Cat({Sba(5, 5), Sof(0x4000, 0x20, 6), Sba(6, 5), Sof(0x4000, 0x20, 6)})));
  Host({0x04, 0x52, 0x00, 0x00});
  // Marks only the second field as modified, so the first is absent from the reply.
  Put_5250_field_text(0, 1, "H");
  // Row index 5, column index 5 is the field's first data cell, and + 2 its third. Writing to the
  // plane directly leaves a null between H and I.
  S()->plane[5 * 80 + 5 + 2] = 'I';  // the empty position before it goes out as a blank
  Cursor(6, 9);
  Send_5250_key_and_data(S(), kAidEnter);
  Bytes expected = Cat({{6, 9, 0xF1, 0x11, 6, 6}, E("H I")});
  EXPECT_EQ(expected, LastReplyData());
  // The gap has become a blank on the screen too, while the three trailing nulls stay and are
  // merely not sent.
  EXPECT_EQ("H I...", Text(6, 6, 6));
  EXPECT_EQ(1u, Get_transaction_count(0));
}

TEST_F(Ds5250Replies, ReadInputFieldsReplySendsEveryFieldInFull) {
  Host(Wtd(0, 0, Cat({Sba(5, 5), Sof(0x4000, 0x20, 3), E("AB"), Sba(6, 5),
                      Sof(0x6000, 0x20, 2), E("CD")})));
  Host({0x04, 0x42, 0x00, 0x00});
  Cursor(5, 6);
  Send_5250_key_and_data(S(), 0x31);  // F1
  // This read sends no field addresses, so the host splits the data by field length alone. "AB" in
  // a field of 3 therefore keeps its null, and the bypass field (0x6000) is sent as well.
  Bytes expected = Cat({{5, 6, 0x31}, E("AB"), {0x00}, E("CD")});
  EXPECT_EQ(expected, LastReplyData());
}

// The header starts the walk at field 1, and each field's control word names the next: 1 to 3, 3
// to 2, 2 back to 1. The reply holds A, C, B and stops at the field already sent.
TEST_F(Ds5250Replies, ResequencedFieldsAreSentInTheirOrderAndALoopEndsTheWalk) {
  Host(Wtd(0, 0, Cat({{0x01, 0x03, 0x00, 0x00, 0x01},
                      Sba(2, 2), {0x1D, 0x48, 0x00, 0x80, 0x03, 0x20, 0x00, 0x01}, E("A"),
                      Sba(3, 2), {0x1D, 0x48, 0x00, 0x80, 0x01, 0x20, 0x00, 0x01}, E("B"),
                      Sba(4, 2), {0x1D, 0x48, 0x00, 0x80, 0x02, 0x20, 0x00, 0x01}, E("C")})));
  Cursor(1, 1);
  Send_5250_key_and_data(S(), kAidEnter);
  Bytes expected = Cat({{1, 1, 0xF1}, {0x11, 2, 3}, E("A"), {0x11, 4, 3}, E("C"), {0x11, 3, 3},
                        E("B")});
  EXPECT_EQ(expected, LastReplyData());
}

TEST_F(Ds5250Replies, NegativeSignedNumericSendsTheLastDigitInItsNegativeForm) {
  struct Case {
    // Exactly three bytes are copied from each text, so "12" also supplies its terminating null as
    // an empty third cell, and "1\0-" has an empty cell inside the number.
    const char* text;
    // A minus in the last position is not sent; it changes the zone of the digit before it. EBCDIC
    // 2 (0xF2) becomes 0xD2, which is K, and 0 becomes 0xD0, which is }. An empty cell there
    // counts as 0.
    const char* sent;
  } cases[] = {{"12-", "1K"}, {"10-", "1}"}, {"12", "12"}, {"1\0-", "1}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Host({0x04, 0x40});
    Host(Wtd(0, 0, Cat({Sba(5, 5), Sof(0x4F00, 0x20, 3)})));
    for (int i = 0; i < 3; ++i) S()->plane[4 * 80 + 5 + i] = static_cast<BYTE>(c.text[i]);
    Cursor(1, 1);
    Send_5250_key_and_data(S(), kAidEnter);
    EXPECT_EQ(Cat({{1, 1, 0xF1, 0x11, 5, 6}, E(c.sent)}), LastReplyData());
  }
}

// The header's last three bytes are a switch for each function key, F1 in the lowest bit. 0x10 is
// the fifth bit, so F5 (0x35) sends no data while F4 (0x34) does.
TEST_F(Ds5250Replies, AidsThatCarryNoFieldData) {
  Host(Wtd(0, 0, Cat({{0x01, 0x07, 0, 0, 0, 0, 0x00, 0x00, 0x10}, Sba(5, 5),
                      Sof(0x4800, 0x20, 2), E("XY")})));
  struct Case {
    BYTE aid;
    bool carries;
  } cases[] = {{0x35, false}, {0x34, true},  {0xBD, false}, {0xF3, false}, {0xF6, false},
               {0xF8, false}, {0xF1, true},  {0xB1, true},  {0xF4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.aid));
    EXPECT_EQ(c.carries, Aid_5250_carries_data(S(), c.aid));
    Cursor(2, 2);
    Send_5250_key_and_data(S(), c.aid);
    // Cursor and AID take 3 bytes. A field address of 3 and the two characters "XY" bring it to 8.
    // The field stays modified from one key to the next, so the form is drawn once.
    EXPECT_EQ(c.carries ? 8u : 3u, LastReplyData().size());
  }
}

TEST_F(Ds5250Replies, KeysOfAnUnconnectedSessionAreDropped) {
  Get_session_record(0)->connect_state = kConnectStateDown;
  Send_5250_key_and_data(S(), kAidEnter);
  Send_5250_aid_only(S(), kAidHelp);
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(User_error_message_5250(30), Last_message_number());
}

TEST_F(Ds5250Replies, SignOnReplyMatchesTheRecordedClient) {
  // The attribute byte sits at column 52, so the data starts at 53, the 0x35 in both field
  // addresses below.
  Host(Wtd(0, 0x08, Cat({Sba(6, 52), Sof(0x4020, 0x24, 10), Sba(7, 52), Sof(0x4020, 0x27, 10)})));
  Host({0x04, 0x52, 0x00, 0x00});
  Put_5250_field_text(0, 0, "TESTUSR");
  Put_5250_field_text(0, 1, "TESTPSW");
  Cursor(7, 60);
  Send_5250_key_and_data(S(), kAidEnter);
  // The recorded client's record, but for the opcode: it sent 0 where the
  // reply repeats the Put/Get that invited it.
  Bytes recorded = {0x00, 0x21, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03,
                    0x07, 0x3C, 0xF1, 0x11, 0x06, 0x35, 0xE3, 0xC5, 0xE2, 0xE3,
                    0xE4, 0xE2, 0xD9, 0x11, 0x07, 0x35, 0xE3, 0xC5, 0xE2, 0xE3,
                    0xD7, 0xE2, 0xE6};
  ASSERT_EQ(1u, Records().size());
  // Compares the whole record, header included: 10 + 23 bytes give the length 0x21. The
  // 7-character texts go out without the three empty cells left in each field.
  EXPECT_EQ(recorded, Records()[0]);
}

}  // namespace
}  // namespace qx::test
