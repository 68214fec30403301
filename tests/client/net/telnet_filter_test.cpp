// The receive filter: telnet commands out of the data, data bytes 255 kept
// escaped until the record is cut, commands cut across blocks held.
#include "client/net/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/net/tcp_poll.h"
#include "client/net/tcp_session.h"
#include "tests/client/net/telnet_test_support.h"

namespace {

using qx::test::Bytes;

// A socket record of no connection: the filter's answers go nowhere.
TcpSocketRecord Record() {
  // Value-initialising the record leaves held_count and iac_pending at 0, so a test starts with no
  // cut command waiting.
  TcpSocketRecord record{};
  record.session = 0;
  record.socket = -1;
  record.offered_terminal_type = 20;
  return record;
}

// The blocks through the filter, one after the other: the data kept.
std::string Filter(TcpSocketRecord& record, const std::vector<std::string>& blocks) {
  std::string kept;
  for (const std::string& block : blocks) {
    std::vector<unsigned char> buffer(block.begin(), block.end());
    // One spare byte, with the full size passed as capacity: a block may come out longer than it
    // went in, as {239} does when the 255 before it was held back. It also gives an empty block a
    // real buffer.
    buffer.resize(block.size() + 1);
    int count = int(block.size());
    // The buffer is filtered in place. count goes in as the block's length and comes out as the
    // number of bytes kept, so only that many are appended.
    Telnet_end_of_record(&record, buffer.data(), &count, int(buffer.size()));
    kept.append(reinterpret_cast<const char*>(buffer.data()), size_t(count));
  }
  return kept;
}

std::string Undone(std::string bytes) {
  // The undoing shortens the bytes in place and returns the new length, so the stale tail has to
  // be cut off: {255, 255} comes back as length 1.
  int length = Telnet_undo_iac_doubling(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
  return bytes.substr(0, size_t(length));
}

TEST(TelnetFilter, CommandsLeaveTheDataAndEscapesStay) {
  struct Case {
    const char* name;
    std::string in;
    std::string kept;
  } cases[] = {
      {"plain data", "login: ", "login: "},
      {"a data byte 255 stays doubled", Bytes({'A', 255, 255, 'B'}), Bytes({'A', 255, 255, 'B'})},
      {"end of record stays", Bytes({'A', 255, 239}), Bytes({'A', 255, 239})},
      {"an option request goes", Bytes({'A', 255, 251, 1, 'B'}), "AB"},
      {"a subnegotiation goes", Bytes({'A', 255, 250, 24, 1, 255, 240, 'B'}), "AB"},
      {"NOP to GO AHEAD go", Bytes({255, 241, 'A', 255, 249, 255, 246, 'B'}), "AB"},
      {"an unknown command goes", Bytes({'A', 255, 7, 'B'}), "AB"},
      {"a stray SE goes", Bytes({'A', 255, 240, 'B'}), "AB"},
      {"255 inside a subnegotiation is no end", Bytes({255, 250, 99, 255, 255, 240, 255, 240, 'C'}), "C"},
      {"a subnegotiation cut by a command", Bytes({255, 250, 99, 1, 255, 251, 3, 'D'}), "D"},
  };
  // A fresh record per case keeps one case's state out of the next. In the case with 99, the pair
  // 255, 255 is a data byte, so the 240 after it is a plain parameter and only the later 255, 240
  // ends the subnegotiation. In the last case 255, 251 ends it early, and that command is dropped
  // too.
  for (const Case& c : cases) {
    TcpSocketRecord record = Record();
    EXPECT_EQ(Filter(record, {c.in}), c.kept) << c.name;
    EXPECT_EQ(record.held_count, 0) << c.name;
  }
}

TEST(TelnetFilter, ALone255BeforeABlockStartingWith255IsOneDataByte) {
  TcpSocketRecord record = Record();
  std::string kept = Filter(record, {Bytes({'A', 255}), Bytes({255, 'B'})});
  // Compared after undoing, because the filter leaves the data byte 255 doubled for the record
  // cutter.
  EXPECT_EQ(Undone(kept), Bytes({'A', 255, 'B'}));
  record = Record();
  kept = Filter(record, {Bytes({'A', 255}), Bytes({239})});
  EXPECT_EQ(kept, Bytes({'A', 255, 239})) << "an end of record cut between the blocks";
}

TEST(TelnetFilter, EverySplitOfTheStreamGivesTheSameData) {
  // Commands, a subnegotiation longer than the 50 bytes held, doubled 255s
  // inside and outside, and an end of record.
  std::string longParameters(70, 'x');
  const std::string stream = Bytes({'a', 255, 253, 24, 'b', 255, 250, 39, 1}) + longParameters +
                             Bytes({255, 255, 'y', 255, 240, 'c', 255, 255, 'd', 255, 250, 24, 1, 255, 240,
                                    'e', 255, 239, 'f', 255, 252, 1});
  // The uncut stream gives the reference, which is itself checked against a hand-written result,
  // so that the splits below are not merely compared with an equally wrong answer.
  TcpSocketRecord whole = Record();
  const std::string expected = Filter(whole, {stream});
  EXPECT_EQ(expected, Bytes({'a', 'b', 'c', 255, 255, 'd', 'e', 255, 239, 'f'}));
  for (size_t first = 0; first <= stream.size(); ++first) {
    // Three blocks per run: the first cut takes every position, the second every seventh from
    // there. Equal cuts make the middle block empty, and a cut at 0 makes the first one empty.
    for (size_t second = first; second <= stream.size(); second += 7) {
      TcpSocketRecord record = Record();
      std::string kept = Filter(record, {stream.substr(0, first), stream.substr(first, second - first),
                                         stream.substr(second)});
      ASSERT_EQ(kept, expected) << "cut at " << first << " and " << second;
      // The stream ends on a complete command, so nothing may still be waiting, wherever the cuts
      // fell.
      ASSERT_EQ(record.held_count, 0);
      ASSERT_EQ(record.iac_pending, 0);
    }
  }
}

TEST(TelnetFilter, EachSessionHoldsItsOwnCutCommand) {
  TcpSocketRecord first = Record();
  TcpSocketRecord second = Record();
  second.session = 1;
  // The first session's subnegotiation stays open while the second session runs a whole one. If
  // the held bytes were shared, the 255, 240 of the second would end the wrong command and the
  // first's remaining 2 would show up as data.
  EXPECT_EQ(Filter(first, {Bytes({'1', 255, 250, 40, 8})}), "1");
  EXPECT_EQ(Filter(second, {Bytes({'2', 255, 250, 40, 3, 7, 255, 240, '2'})}), "22");
  EXPECT_EQ(Filter(first, {Bytes({2, 255, 240, '1'})}), "1");
  EXPECT_EQ(first.held_count, 0);
}

TEST(TelnetFilter, RawModeLeavesTheDataAlone) {
  TcpSocketRecord record = Record();
  record.raw_mode = 1;
  // The same request, 255, 251, 1, is removed when raw_mode is 0; here all four bytes come
  // through.
  EXPECT_EQ(Filter(record, {Bytes({'A', 255, 251, 1})}), Bytes({'A', 255, 251, 1}));
}

TEST(TelnetFilter, UndoingTheDoubling) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {Bytes({255, 255}), Bytes({255})},
      {Bytes({255, 255, 255, 255, 1}), Bytes({255, 255, 1})},
      {Bytes({1, 255, 239}), Bytes({1, 255, 239})},
  };
  // Pairs are taken from left to right, so four 255s become two. A 255 followed by 239 is no pair
  // and stays, which keeps the end of record mark intact.
  for (const Case& c : cases) EXPECT_EQ(Undone(c.in), c.out);
}

// Over a real connection: the record cutter sees the escaped bytes.
class RecordCutTest : public qx::test::PeerSessionTest {
 protected:
  std::vector<qx::test::SeenEvent> Records() {
    std::vector<qx::test::SeenEvent> records;
    for (const auto& seen : events_) {
      if (seen.event == TCP_EVENT_HOST_DATA) records.push_back(seen);
    }
    return records;
  }
  std::vector<qx::test::SeenEvent> Wait_records(size_t count) {
    // The result of the wait is dropped: if too few records arrive, the caller gets those there
    // are and must check the size before indexing.
    Poll_until([&] { return Records().size() >= count; });
    return Records();
  }
};

TEST_F(RecordCutTest, AData255Before239DoesNotCutA3270Record) {
  Connect("IBM-3278-2");
  // The pair 255, 255 is one data byte, so the first 239 is data as well and the record runs on to
  // 0x40. Undoing the doubling before cutting would turn these bytes into a false end of record.
  peer_.Send(Bytes({0xF5, 0xC3, 255, 255, 239, 0x40, 255, 239, 0xF1, 255, 239}));
  auto records = Wait_records(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].data, Bytes({0xF5, 0xC3, 255, 239, 0x40}));
  EXPECT_EQ(records[0].eor, 1);
  EXPECT_EQ(records[0].more, 1);
  EXPECT_EQ(records[1].data, Bytes({0xF1}));
}

TEST_F(RecordCutTest, A5250RecordLengthCountsAData255Once) {
  Connect("IBM-3179-2");
  // The leading 0, 7 is the record's length: seven bytes with the 255 counted once, although eight
  // are sent ahead of the end of record.
  const std::string record = Bytes({0, 7, 0x12, 0xA0, 255, 239, 1});
  peer_.Send(Bytes({0, 7, 0x12, 0xA0, 255, 255, 239, 1, 255, 239}));
  auto records = Wait_records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].data, record);
  EXPECT_EQ(records[0].eor, 1);
}

TEST_F(RecordCutTest, NegotiationCutAcrossReadsNeverReachesTheData) {
  Connect("VT220");
  peer_.Send(Bytes({'A', 255, 250, 24}));
  // The condition is never true, so this just polls until its limit runs out, giving the client a
  // chance to read the first piece before the next is sent.
  Poll_until([] { return false; }, 10);
  peer_.Send(Bytes({1, 255}));
  Poll_until([] { return false; }, 10);
  peer_.Send(Bytes({240, 'B'}));
  Poll_until([&] { return peer_.Received().find("VT220") != std::string::npos; });
  std::string data;
  // The data may arrive in one event or several, so the pieces are joined before comparing.
  for (const auto& seen : Records()) data += seen.data;
  EXPECT_EQ(data, "AB");
  EXPECT_NE(peer_.Received().find(Bytes({255, 250, 24, 0}) + "VT220" + Bytes({255, 240})), std::string::npos);
}

}  // namespace
