// Structured fields, the Query Reply, the buffer replies and the send path
// with its TN3270E header.
#include <gtest/gtest.h>

#include "tests/client/emulation/session3270_fixture.h"

namespace qx::test {
namespace {

// Each reply starts with its own length, these two bytes included: 000B is 2 + 2 + 7 = 11. The
// seven codes listed here are the replies of a full query, in the order they are sent.
const char kSummary[] = "000B 8180 8086878881A685";
const char kColor[] = "0016 8186 0008 00F4 F1F1 F2F2 F3F3 F4F4 F5F5 F6F6 F7F7";
const char kHighlighting[] = "000D 8187 04 00F0 F1F1 F2F2 F4F4";
const char kReplyModes[] = "0005 8188 00";
// 0050 by 0018 is 80 columns by 24 rows, and 0780 is their product, 1920. The 3278 form below
// differs only in its resolution and in one byte near the end.
const char kUsable3279[] = "0017 8181 0000 0050 0018 01 000A02E5 0002006F 09 0C 0780";
const char kUsable3278[] = "0017 8181 0000 0050 0018 01 00020089 00020085 09 10 0780";
const char kImplicitPartition[] = "0011 81A6 0000 0B 01 00 0050 0018 0050 0018";
// The last two bytes are the code page: 0025 is 37, so this holds only for a session on that page.
const char kCharacterSets37[] = "0014 8185 0000 080E 0000 0000 0700 0000 02B9 0025";

std::vector<BYTE> Query_reply(std::initializer_list<const char*> parts) {
  // One AID 88 opens the whole reply; the fields follow without one of their own.
  std::vector<BYTE> out = {0x88};
  for (const char* part : parts) {
    std::vector<BYTE> bytes = Hex(part);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

using Reply3270Test = Session3270Test;

TEST_F(Reply3270Test, FullQueryOnA3279GivesSevenRepliesInOrder) {
  StartSession(kType3279E, false);
  // Checked first because the expected character sets reply has this code page built in.
  ASSERT_EQ(Get_server_code_page(kSession), 37u);
  FeedHex("F3 0005 01 FF 02");
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_TRUE(replies_[0].endOfRecord);
  EXPECT_EQ(Hex_of(replies_[0].bytes),
            Hex_of(Query_reply({kSummary, kColor, kHighlighting, kReplyModes, kUsable3279,
                                kImplicitPartition, kCharacterSets37})));
}

TEST_F(Reply3270Test, A3278ReportsItsOwnResolution) {
  // Partition 00 is accepted here just as FF is in the test above.
  FeedHex("F3 0005 01 00 02");
  ASSERT_EQ(replies_.size(), 1u);
  std::string reply = Hex_of(replies_[0].bytes);
  EXPECT_NE(reply.find(Hex_of(Hex(kUsable3278))), std::string::npos) << reply;
}

TEST_F(Reply3270Test, QueryListsGiveTheListedRepliesOrTheNullReply) {
  struct Case {
    const char* name;
    const char* field;
    std::vector<BYTE> reply;
  } cases[] = {
      {"colour and highlighting", "F3 0008 01 FF 03 00 86 87", Query_reply({kColor, kHighlighting})},
      {"in the list's order", "F3 0008 01 FF 03 00 88 80", Query_reply({kReplyModes, kSummary})},
      {"only unsupported", "F3 0007 01 FF 03 00 99", Query_reply({"0004 81FF"})},
      {"empty list", "F3 0006 01 FF 03 00", Query_reply({"0004 81FF"})},
      {"request type 80 is a full query", "F3 0006 01 FF 03 80",
       Query_reply({kSummary, kColor, kHighlighting, kReplyModes, kUsable3278, kImplicitPartition,
                    kCharacterSets37})},
  };
  for (const Case& c : cases) {
    replies_.clear();
    FeedHex(c.field);
    ASSERT_EQ(replies_.size(), 1u) << c.name;
    EXPECT_EQ(Hex_of(replies_[0].bytes), Hex_of(c.reply)) << c.name;
  }
  // The four fields with request type 00 count as query lists; the one with type 80 does not.
  EXPECT_EQ(Get_3270_feature_count(FEATURE3270_QUERY_LIST), 4u);
}

TEST_F(Reply3270Test, ReadPartitionRefusesOtherPartitionsAndReads) {
  FeedHex("F3 0005 01 01 02");
  FeedHex("F3 0005 01 FF F2");
  FeedHex("F3 0005 01 FF 77");
  // This field ends before its request type. Of the four refused fields, one is counted as another
  // partition and one as a read inside a partition.
  FeedHex("F3 0004 01 FF");
  EXPECT_TRUE(replies_.empty());
  EXPECT_EQ(Get_3270_feature_count(FEATURE3270_PARTITION), 1u);
  EXPECT_EQ(Get_3270_feature_count(FEATURE3270_READ_IN_PARTITION), 1u);
}

TEST_F(Reply3270Test, SetReplyModeKeepsModesZeroAndOneOnly) {
  struct Case {
    const char* field;
    WORD mode;
  } cases[] = {{"F3 0005 09 00 01", 1}, {"F3 0005 09 00 02", 1}, {"F3 0005 09 00 03", 1},
               {"F3 0005 09 01 00", 1}, {"F3 0004 09 00", 1},    {"F3 0005 09 00 00", 0}};
  // The cases share one session and their order matters: the first sets mode 1, the refused ones
  // must leave it at 1, and only the last sets it back to 0.
  for (const Case& c : cases) {
    FeedHex(c.field);
    EXPECT_EQ(S()->reply_mode, c.mode) << c.field;
  }
  S()->reply_mode = 1;
  FeedHex("F3 0005 01 FF 02");
  ASSERT_EQ(replies_.size(), 1u);
  // The reply mode must not change what a query gets, so the reply has the same size as in mode 0.
  EXPECT_EQ(replies_[0].bytes.size(), Query_reply({kSummary, kColor, kHighlighting, kReplyModes,
                                                   kUsable3278, kImplicitPartition,
                                                   kCharacterSets37})
                                           .size());
}

TEST_F(Reply3270Test, AnOutbound3270DsFieldWritesAsAnEraseWriteWould) {
  // Gives the embedded Erase/Write something to clear. The field's length 000B is 2 + 1 + 1 + 2 +
  // 3 + 2 = 11, and its SBA C1 50 is 1 * 64 + 16 = 80.
  FeedHex("F5C3 C1C1C1");
  Feed(Join({Hex("F3 000B 40 00 F5C3 11C150"), Ebcdic("HI")}));
  EXPECT_EQ(Text(0, 3), "   ");
  EXPECT_EQ(Text(80, 2), "HI");
  EXPECT_EQ(S()->parse_state, k3270ExpectCommand);
  // Two fields in one command: the second is still read after the stream.
  Feed(Join({Hex("F3 000B 40 00 F1C3 11C150"), Ebcdic("OK"), Hex("0005 01 FF 02")}));
  EXPECT_EQ(Text(80, 2), "OK");
  EXPECT_EQ(replies_.size(), 1u);
  // The stream of another partition is refused.
  Feed(Join({Hex("F3 0008 40 01 F5C3"), Ebcdic("NO")}));
  EXPECT_EQ(Text(0, 2), "  ");
}

TEST_F(Reply3270Test, ReadBufferOfAFullScreenIsSentInPartsWithEorOnTheLast) {
  std::vector<BYTE> record = Hex("F5C3");
  // Nine different letters in turn, so a byte lost or repeated where two parts meet shifts the
  // rest and shows up.
  for (int i = 0; i < 1920; ++i) record.push_back(static_cast<BYTE>(0xC1 + i % 9));
  Feed(record);
  replies_.clear();
  FeedHex("F2");
  // 3 + 1920 bytes in parts of at most 536 need at least four sends.
  ASSERT_GT(replies_.size(), 3u);
  std::vector<BYTE> all;
  for (size_t i = 0; i < replies_.size(); ++i) {
    EXPECT_EQ(replies_[i].endOfRecord, i + 1 == replies_.size()) << i;
    EXPECT_LE(replies_[i].bytes.size(), 536u) << i;
    all.insert(all.end(), replies_[i].bytes.begin(), replies_[i].bytes.end());
  }
  ASSERT_EQ(all.size(), 3u + 1920u) << "AID, cursor and every position, no SBA";
  EXPECT_EQ(all[0], 0x60);
  for (int i = 0; i < 1920; ++i) ASSERT_EQ(all[3 + i], 0xC1 + i % 9) << i;
}

TEST_F(Reply3270Test, OnTn3270eOnlyTheFirstPartCarriesTheHeader) {
  StartSession(kType3278E, true);
  std::vector<BYTE> record = Hex("00 00 00 0000 F5C3");
  for (int i = 0; i < 1920; ++i) record.push_back(0xC1);
  Feed(record);
  replies_.clear();
  FeedHex("00 00 00 0001 F2");
  ASSERT_GT(replies_.size(), 1u);
  // Five header bytes and then the AID. The later parts must begin with screen data, as a repeated
  // header would put 00 there.
  EXPECT_EQ(Hex_of(std::vector<BYTE>(replies_[0].bytes.begin(), replies_[0].bytes.begin() + 6)),
            "00 00 00 00 00 60");
  for (size_t i = 1; i < replies_.size(); ++i) EXPECT_EQ(replies_[i].bytes[0], 0xC1) << i;
  // The next reply is a new record: its first send has the header again.
  replies_.clear();
  FeedHex("00 00 00 0002 F3 0005 01 FF 02");
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(Hex_of(std::vector<BYTE>(replies_[0].bytes.begin(), replies_[0].bytes.begin() + 6)),
            "00 00 00 00 00 88");
}

TEST_F(Reply3270Test, ReadModifiedLeavesNullsOutAndSendsFieldsAsStartFields) {
  FeedHex("F5C3 C1C2 114045 1DF0 C3 11C150 13");
  replies_.clear();
  FeedHex("F6");
  ASSERT_EQ(replies_.size(), 1u);
  // The cursor C1 50 is 80. "AB" comes without an SBA, the nulls at 2 to 4 are dropped, and the
  // SBA 40 C5 names address 5, where the field starts. Its attribute, received as F0, goes back as
  // the stored B0.
  EXPECT_EQ(LastReplyHex(), "60 C1 50 C1 C2 11 40 C5 1D B0 C3");
  replies_.clear();
  FeedHex("F2");
  size_t total = 0;
  for (const SentReply& reply : replies_) total += reply.bytes.size();
  // A field attribute fills one screen position but takes two bytes in the reply, hence the one
  // extra.
  EXPECT_EQ(total, 3u + 1920u + 1u) << "every position, the field as SF and its attribute";
}

TEST_F(Reply3270Test, AHeaderThatDoesNotFitGoesAlone) {
  StartSession(kType3278E, true);
  Get_session_record(kSession)->send_block_size = 64;
  std::vector<BYTE> data(100, 0xC1);
  Send_3270_reply(kSession, 1, data.data(), static_cast<int>(data.size()));
  // 5 + 100 bytes exceed the block of 64, so the header is sent first without an end of record.
  // The data follow whole, although they are longer than a block, and end the record both belong
  // to.
  ASSERT_EQ(replies_.size(), 2u);
  EXPECT_EQ(Hex_of(replies_[0].bytes), "00 00 00 00 00");
  EXPECT_FALSE(replies_[0].endOfRecord);
  EXPECT_EQ(replies_[1].bytes, data);
  EXPECT_TRUE(replies_[1].endOfRecord);
}

TEST_F(Reply3270Test, QueryRepliesThatDoNotFitAreLeftOutWhole) {
  Get_session_record(kSession)->send_block_size = 64;
  FeedHex("F3 0005 01 FF 02");
  ASSERT_EQ(replies_.size(), 1u);
  // The AID and the first four replies make 1 + 11 + 22 + 13 + 5 = 52 bytes. Each of the other
  // three, 23, 17 and 20 bytes long, would pass 64, so none is sent, not even in part.
  EXPECT_EQ(Hex_of(replies_[0].bytes),
            Hex_of(Query_reply({kSummary, kColor, kHighlighting, kReplyModes})));
}

}  // namespace
}  // namespace qx::test
