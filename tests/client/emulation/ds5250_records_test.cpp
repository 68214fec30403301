// The 5250 record layer: joining and splitting blocks, header checks,
// opcodes, the deferred screen update and the reply header.
#include <cstdlib>
#include <cstring>

#include "tests/client/emulation/ds5250_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

// Tests pass raw blocks to Feed, cut or damaged at will, and read the outcome from the screen, the
// session state and the replies caught in sent_. Records() joins the sent pieces back into whole
// records, so a test can check the pieces or the record they form. TwoRecords() is the shared good
// stream: the split test cuts it, and the warning test uses it to end a stall.
class Ds5250Records : public Ds5250Test {
 protected:
  // A screen with text and a field, then a query: two records, one reply.
  Bytes TwoRecords() {
    Bytes screen = Record(OPCODE_PUT_GET,
                          Cat({{0x04, 0x40}, Wtd(0x00, 0x08, Cat({Sba(2, 3), E("HELLO"), Sba(4, 10),
                                                                  Sof(0x4000, 0x24, 5)}))}));
    // The length 00 05 counts its own two bytes and the D9 70 00 behind them. This query draws the
    // stream's single reply.
    Bytes query = Record(OPCODE_PUT_GET, {0x04, 0xF3, 0x00, 0x05, 0xD9, 0x70, 0x00});
    return Cat({screen, query});
  }
};

// The uncut stream gives the reference. The cuts then run from 1 to size - 1, so both parts hold
// at least one byte and fall inside headers, between the records and inside orders alike.
TEST_F(Ds5250Records, SplitAtEveryByteGivesTheSameScreenAndReplies) {
  const Bytes stream = TwoRecords();
  Feed(stream);
  const std::string wholeText = Text(1, 1, 80 * 24);
  const std::vector<Bytes> wholeReplies = Records();
  ASSERT_EQ(1u, wholeReplies.size());
  ASSERT_EQ("HELLO", Text(2, 3, 5));

  for (size_t cut = 1; cut < stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    // Without clearing both, replies from the previous cut would add up and its screen and field
    // would hide a record lost in this one.
    sent_.clear();
    Reset_5250_session(0);
    Feed(Bytes(stream.begin(), stream.begin() + cut));
    Feed(Bytes(stream.begin() + cut, stream.end()));
    EXPECT_EQ(wholeText, Text(1, 1, 80 * 24));
    EXPECT_EQ(wholeReplies, Records());
    EXPECT_EQ(1, S()->field_count);
  }
}

TEST_F(Ds5250Records, IncompleteHeaderAfterACompleteRecordIsHeldAndCompleted) {
  Bytes first = Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(1, 1), E("AB")})));
  Bytes second = Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(1, 5), E("CD")})));
  // Four bytes carry only the length and the type of the second record, too little of the ten-byte
  // header to act on, so they must wait without holding up the first record.
  Feed(Cat({first, Bytes(second.begin(), second.begin() + 4)}));
  EXPECT_EQ(4, Get_5250_passthrough(0)->held_length);
  EXPECT_EQ("AB", Text(1, 1, 2));
  Feed(Bytes(second.begin() + 4, second.end()));
  EXPECT_EQ(0, Get_5250_passthrough(0)->held_length);
  EXPECT_EQ("AB..CD", Text(1, 1, 6));
}

TEST_F(Ds5250Records, WrongRecordTypeIsSkippedAndTheNextHeaderResynchronises) {
  Bytes bad = Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(1, 1), E("XX")})));
  bad[3] = 0x00;  // 12 00 instead of 12 A0
  bad[1] = 40;    // claims more than it carries
  Feed(bad);
  EXPECT_EQ(".", Text(1, 1, 1));
  // The record has 19 bytes (10 header, 4 command, 3 address, 2 text) but claims 40, so the layer
  // is still discarding when the block ends.
  EXPECT_TRUE(Get_5250_data_stream(0)->discard);
  // The rest of that record never comes: the next block starts a real one.
  Feed(Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(1, 1), E("OK")}))));
  EXPECT_EQ("OK", Text(1, 1, 2));
}

// A layer that steps ahead by the claimed length would stand still on length 0, and on 1 or 9
// would land inside the same header. The last two cases have a true length of 12 but a variable
// header length that is too small or reaches past the record.
TEST_F(Ds5250Records, HeadersShorterThanARecordHeaderAreRejectedWithoutLooping) {
  struct Case {
    const char* name;
    Bytes header;
  } cases[] = {
      {"length 0", {0x00, 0x00, 0x12, 0xA0, 0, 0, 4, 0, 0, 3, 0x04, 0x40}},
      {"length 1", {0x00, 0x01, 0x12, 0xA0, 0, 0, 4, 0, 0, 3}},
      {"length 9", {0x00, 0x09, 0x12, 0xA0, 0, 0, 4, 0, 0, 3}},
      {"length 0, other type", {0x00, 0x00, 0x55, 0x55, 0, 0, 0, 0}},
      {"variable header 2", {0x00, 0x0C, 0x12, 0xA0, 0, 0, 2, 0, 0, 3, 0x04, 0x40}},
      {"variable header past record", {0x00, 0x0C, 0x12, 0xA0, 0, 0, 200, 0, 0, 3, 0x04, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset_5250_session(0);
    Feed(Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(1, 1), E("KEEP")}))));
    Feed(c.header);
    // The zeros behind the header read as further headers of length 0, so one block offers many
    // chances to stop advancing.
    Bytes padded = c.header;
    padded.resize(300, 0x00);
    Feed(padded);
    // The session goes on with the next good record.
    Feed(Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(2, 1), E("NEXT")}))));
    // Three of the headers are followed by 04 40, Clear Unit: had a rejected body been parsed,
    // KEEP would be gone.
    EXPECT_EQ("KEEP", Text(1, 1, 4));
    EXPECT_EQ("NEXT", Text(2, 1, 4));
  }
}

TEST_F(Ds5250Records, ReplyOpcodeFollowsTheInvitingRecord) {
  struct Case {
    BYTE opcode;
    BYTE replyOpcode;
  } cases[] = {{OPCODE_INVITE, OPCODE_PUT_GET}, {OPCODE_PUT, OPCODE_PUT}, {OPCODE_PUT_GET, OPCODE_PUT_GET}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    sent_.clear();
    Feed(Record(c.opcode, {}));
    Send_5250_aid_only(S(), kAidHelp);
    ASSERT_EQ(1u, Records().size());
    // Byte 9 of the header is the opcode. After a plain PUT nothing was invited, and the reply
    // goes out as PUT too.
    EXPECT_EQ(c.replyOpcode, Records()[0][9]);
    EXPECT_FALSE(Is_5250_invite_pending(0));
  }
}

TEST_F(Ds5250Records, CancelInviteIsAnsweredWithABareHeader) {
  Feed(Record(OPCODE_INVITE, {}));
  EXPECT_TRUE(Is_5250_invite_pending(0));
  Feed(Record(OPCODE_CANCEL_INVITE, {}));
  ASSERT_EQ(1u, Records().size());
  // Length 000A is the ten header bytes alone, and the last byte is the opcode. The count of one
  // above also shows that the invitation itself drew no reply.
  EXPECT_EQ((Bytes{0x00, 0x0A, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x0A}), Records()[0]);
  EXPECT_FALSE(Is_5250_invite_pending(0));
}

TEST_F(Ds5250Records, MessageLightOpcodesAndHeaderFlags) {
  Feed(Record(OPCODE_MESSAGE_LIGHT_ON, {}));
  EXPECT_EQ(1, Get_session_record(0)->message_waiting);
  EXPECT_EQ(1, S()->alarm_request);
  Feed(Record(OPCODE_MESSAGE_LIGHT_OFF, {}));
  EXPECT_EQ(0, Get_session_record(0)->message_waiting);
  // The body is empty, so the read type can only come from the header flags.
  Feed(Record(OPCODE_PUT, {}, 16));
  EXPECT_EQ(kReadMdtFields, S()->read_type);
  Feed(Record(OPCODE_PUT, {}, 8));
  EXPECT_EQ(kReadMdtAlternate, S()->read_type);
}

TEST_F(Ds5250Records, TerminationRecordLowersTheConnectionState) {
  Bytes termination = Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(1, 1), E("NO")})));
  termination[4] = 0x40;
  Feed(termination);
  EXPECT_EQ(kConnectStateDown, Get_session_record(0)->connect_state);
  EXPECT_EQ(0, Get_5250_passthrough(0)->interface_active);
  EXPECT_EQ(".", Text(1, 1, 1));
}

TEST_F(Ds5250Records, SkipCountAnnouncedInTheHeaderIsNotParsed) {
  // Byte 8 bit 0x80: the byte after the variable header counts further
  // header bytes (here itself and two more).
  Bytes body = Cat({{0x03, 0xEE, 0xEE}, Wtd(0, 0, Cat({Sba(1, 1), E("SK")}))});
  Feed(Record(OPCODE_PUT, body, 0, 0x80));
  EXPECT_EQ("SK", Text(1, 1, 2));
}

TEST_F(Ds5250Records, DeferredUpdateWaitsTwoSecondsUnlessAReadFollows) {
  Host(Wtd(0, 0, Cat({Sba(1, 1), E("A")})));
  EXPECT_FALSE(g_bDisplayUpdateRequested);
  ASSERT_NE(0u, g_dw5250UpdateDeadline);
  // The limit is inclusive: at 1999 ms the update still waits, at 2000 ms it is requested and the
  // deadline returns to 0, which stands for none pending.
  qx::time::AdvanceManualClock(1999);
  Process_5250_update_deadline();
  EXPECT_FALSE(g_bDisplayUpdateRequested);
  qx::time::AdvanceManualClock(1);
  Process_5250_update_deadline();
  EXPECT_TRUE(g_bDisplayUpdateRequested);
  EXPECT_EQ(0u, g_dw5250UpdateDeadline);

  g_bDisplayUpdateRequested = 0;
  // The read command 04 52 in the same record requests the update at once and leaves no deadline
  // behind.
  Host(Cat({Wtd(0, 0, E("B")), {0x04, 0x52, 0x00, 0x00}}));
  EXPECT_TRUE(g_bDisplayUpdateRequested);
  EXPECT_EQ(0u, g_dw5250UpdateDeadline);

  g_bDisplayUpdateRequested = 0;
  g_pSettings->deferred_update_5250 = 0;
  Host(Wtd(0, 0, E("C")));
  EXPECT_TRUE(g_bDisplayUpdateRequested);
}

TEST_F(Ds5250Records, LargeReplyGoesOutInPiecesWithOneEndOfRecord) {
  Get_session_record(0)->send_block_size = 512;
  Feed(Record(OPCODE_READ_SCREEN, {}));
  // Three full pieces of 512 make 1536 bytes, and the fourth takes the remaining 394.
  ASSERT_EQ(4u, sent_.size());  // 1930 bytes
  for (size_t i = 0; i < sent_.size(); ++i) EXPECT_EQ(i + 1 == sent_.size(), sent_[i].endOfRecord);
  ASSERT_EQ(1u, Records().size());
  // Ten header bytes and 24 x 80 = 1920 positions. The length field holds the whole record's size,
  // 0x078A = 1930, not that of the first piece.
  EXPECT_EQ(1930u, Records()[0].size());
  EXPECT_EQ(0x07, Records()[0][0]);
  EXPECT_EQ(0x8A, Records()[0][1]);
}

TEST_F(Ds5250Records, ReplyThatEndsAnInvitationBeepsOnTheActiveSession) {
  Feed(Record(OPCODE_INVITE, {}));
  Send_5250_aid_only(S(), kAidHelp);
  EXPECT_EQ(1, Message_beep_count());
  // The first reply used up the invitation, so this one must leave the count at 1.
  Send_5250_aid_only(S(), kAidHelp);
  EXPECT_EQ(1, Message_beep_count());
}

// Bytes that no host should send must neither crash nor hang the layer.
TEST_F(Ds5250Records, PseudoRandomBlocksLeaveTheSessionUsable) {
  // A fixed seed gives the same blocks on every run, so a failing round can be repeated. The
  // unsigned arithmetic wraps at 32 bits by definition.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<BYTE>(seed >> 16);
  };
  for (int round = 0; round < 400; ++round) {
    // At most 200 bytes, so the length with the ten header bytes, 210, still fits the single low
    // byte set below.
    Bytes block(1 + next() % 200);
    for (BYTE& byte : block) byte = next();
    if (round % 2) {
      // Mostly a plausible header, so the body reaches the parser.
      block.insert(block.begin(), {static_cast<BYTE>(0), static_cast<BYTE>(block.size() + 10),
                                   0x12, 0xA0, 0, 0, 4, 0, 0, static_cast<BYTE>(next() % 13)});
    }
    Feed(block);
    const Screen5250* screen = S();
    // The session isn't reset between rounds, so damage may build up. These bounds keep the field
    // table and cursor usable as indexes, and ASSERT stops at the first round that breaks them.
    ASSERT_LE(screen->field_count, kMaxFields5250);
    ASSERT_LT(screen->cursor_row, Get_5250_rows(screen));
    ASSERT_LT(screen->cursor_column, Get_5250_columns(screen));
  }
  // The last block may have left a partial record that would swallow the good one.
  Reset_5250_session(0);
  Feed(Record(OPCODE_PUT, Wtd(0, 0, Cat({Sba(3, 3), E("FINE")}))));
  EXPECT_EQ("FINE", Text(3, 3, 4));
}

// Random host data repeats the same few warnings dozens of times a second:
// each is logged once in the stall and counted, and the counts are logged
// when a whole record invites input again, so the log is not rotated away.
TEST_F(Ds5250Records, WarningsRepeatedByRandomDataAreLoggedOnceWithACount) {
  Reset_logging_state();
  Set_log_options(LOG_INFO, kLogOff, "\\ds5250-warnings.log", 1 << 22, 1);
  uint32_t seed = 777;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<BYTE>(seed >> 16);
  };
  for (int round = 0; round < 2000; ++round) {
    // At least four bytes, so that the type at 2 and 3 can be written.
    Bytes block(4 + next() % 60);
    for (BYTE& byte : block) byte = next();
    block[2] = 0x12;
    block[3] = round % 2 ? 0xA1 : 0x00;  // never a GDS record: its type is wrong
    Feed(block);
    // Ends the record whatever length its random first two bytes claimed.
    End_5250_record_at_mark(0);
  }
  // The log is closed before it is read back.
  Shutdown_logging();
  const std::string stalled = ReadDeviceFile(u"\\ds5250-warnings.log");
  const auto lines = [](const std::string& text, const char* word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
  };
  EXPECT_EQ(lines(stalled, "GDS record type doesn't match"), 1u) << stalled.substr(0, 2000);
  EXPECT_LT(lines(stalled, "\n"), 60u) << stalled.substr(0, 2000);
  Set_log_options(LOG_INFO, kLogOff, "\\ds5250-warnings.log", 1 << 22, 1);
  // Both records are whole and carry PUT_GET, which invites input, so the counts held back are
  // written now.
  Feed(TwoRecords());
  Shutdown_logging();
  const std::string told = ReadDeviceFile(u"\\ds5250-warnings.log");
  // The summary quotes the warning's format string, with %04X left unfilled, and the count follows
  // "came ".
  const char kCounted[] = "GDS record type doesn't match pass through type, received %04X\" came ";
  const size_t at = told.find(kCounted);
  ASSERT_NE(at, std::string::npos) << told.substr(told.size() > 3000 ? told.size() - 3000 : 0);
  // sizeof includes the closing null, so the - 1 puts atoi on the first digit. The bound is a
  // floor, half of the 2000 blocks, not an exact count.
  EXPECT_GE(std::atoi(told.c_str() + at + sizeof kCounted - 1), 1000);
  Reset_logging_state();
}

}  // namespace
}  // namespace qx::test
