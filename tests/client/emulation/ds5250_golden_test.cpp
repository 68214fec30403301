// The recorded TN5250 sessions replayed through the replay tool's 5250
// adapter: the screens must read exactly as the host showed them, and our
// replies are held against the recorded client's.
#include <algorithm>
#include <memory>
#include <sstream>

#include "tests/client/emulation/ds5250_fixture.h"
#include "tests/tools/qxreplay/replay_adapter.h"
#include "tests/tools/qxreplay/trace.h"

namespace qx::test {
namespace {

std::string Fixture(const char* name) { return std::string(QX_TN5250_FIXTURES) + "/" + name; }

// The row texts of an adapter dump.
std::vector<std::string> Dump_rows(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    size_t bar = line.find('|');
    if (bar == 2 && line.back() == '|') rows.push_back(line.substr(3, line.size() - 4));
  }
  return rows;
}

class Ds5250Golden : public Ds5250Test {
 protected:
  // Replays the first `hostSteps` host steps of a flow; the client's
  // records of the flow are kept in recordedReplies_.
  std::string Replay(const char* flow, int hostSteps) {
    std::string contents;
    EXPECT_TRUE(replay::Read_file(Fixture(flow), &contents));
    std::vector<replay::TraceStep> steps;
    std::string error;
    EXPECT_TRUE(replay::Read_flow(contents, &steps, &error)) << error;
    adapter_ = replay::Make_5250_adapter();
    std::string reason;
    EXPECT_TRUE(adapter_->Start(0, replay::ReplayOptions(), &reason)) << reason;
    replay::TelnetUnwrapper host(true);
    replay::TelnetUnwrapper client(true);
    int taken = 0;
    for (const replay::TraceStep& step : steps) {
      if (!step.fromServer) {
        for (const auto& block : client.Push(step.bytes.data(), step.bytes.size()))
          if (!block.bytes.empty()) recordedReplies_.push_back(block.bytes);
        continue;
      }
      if (taken++ == hostSteps) break;
      for (const auto& block : host.Push(step.bytes.data(), step.bytes.size()))
        adapter_->Feed(0, block.bytes.data(), static_cast<int>(block.bytes.size()),
                       block.endOfRecord);
    }
    return adapter_->DumpScreen(0);
  }

  std::vector<std::string> Expected(const char* page) {
    std::string html;
    EXPECT_TRUE(replay::Read_file(Fixture(page), &html));
    return replay::Recorded_page_rows(html);
  }

  std::unique_ptr<replay::EmulationAdapter> adapter_;
  std::vector<Bytes> recordedReplies_;
};

// The 32 small Latin letters from U+00E0 lie above the display bytes the
// 5250 screen keeps, so they sit in lent bytes: the dump shows them by
// their host character as the client's screen does.
TEST_F(Ds5250Golden, LettersInLentDisplayBytesDumpAsTheirHostCharacters) {
  adapter_ = replay::Make_5250_adapter();
  std::string reason;
  ASSERT_TRUE(adapter_->Start(0, replay::ReplayOptions(), &reason)) << reason;
  const Bytes letters = {0x44, 0x45, 0x42, 0x46, 0x43, 0x47, 0x9C, 0x48, 0x54, 0x51, 0x52,
                         0x53, 0x58, 0x55, 0x56, 0x57, 0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF,
                         0xCC, 0xE1, 0x70, 0xDD, 0xDE, 0xDB, 0xDC, 0x8D, 0x8E, 0xDF};
  const Bytes record = Record(OPCODE_PUT_GET, Wtd(0, 0, Cat({Sba(1, 1), letters})));
  adapter_->Feed(0, record.data(), static_cast<int>(record.size()), true);
  const std::vector<std::string> rows = Dump_rows(adapter_->DumpScreen(0));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].substr(0, 64),
            "\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB"
            "\u00EC\u00ED\u00EE\u00EF\u00F0\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F7"
            "\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FE\u00FF");
}

TEST_F(Ds5250Golden, SignOnScreen) {
  std::string dump = Replay("login.yml", 4);
  std::vector<std::string> expected = Expected("login-welcome-screen.html");
  ASSERT_EQ(24u, expected.size());
  EXPECT_EQ(expected, Dump_rows(dump));
  EXPECT_NE(std::string::npos, dump.find("screen 24x80 cursor 6,53 keyboard unlocked"));
  EXPECT_NE(std::string::npos, dump.find("field 1 row 6 col 53 length 10 ffw 4020 input"));
  EXPECT_NE(std::string::npos, dump.find("field 5 row 10 col 53 length 10 ffw 4000 input"));
}

TEST_F(Ds5250Golden, MainMenuScreen) {
  std::string dump = Replay("login.yml", 7);
  EXPECT_EQ(Expected("user-menu-screen.html"), Dump_rows(dump));
  EXPECT_NE(std::string::npos, dump.find("cursor 20,7"));
  EXPECT_NE(std::string::npos, dump.find("field 1 row 20 col 7 length 153 ffw 5000 input"));
}

TEST_F(Ds5250Golden, EveryFlowReplaysToTheSameMenu) {
  for (const char* flow : {"login.yml", "login-immediate-responses.yml", "login-and-disconnect.yml"}) {
    SCOPED_TRACE(flow);
    sent_.clear();
    EXPECT_EQ(Expected("user-menu-screen.html"), Dump_rows(Replay(flow, 7)));
  }
}

// The recorded client answered the query with its own product data; our
// reply differs only where the query reply of this client says otherwise.
TEST_F(Ds5250Golden, QueryReplyAgainstTheRecordedClient) {
  Replay("login.yml", 5);
  std::vector<Bytes> ours = Records();
  ASSERT_EQ(1u, ours.size());
  const Bytes* recorded = nullptr;
  for (const Bytes& reply : recordedReplies_) {
    if (reply.size() > 12 && reply[12] == kAidStructuredField) recorded = &reply;
  }
  ASSERT_NE(nullptr, recorded);
  ASSERT_EQ(recorded->size(), ours[0].size());
  // Header byte 9: the recorded client sent opcode 0; ours repeats the
  // Put/Get that invited it. Data 11: the version's minor number. Data 37
  // (keyboard), 40-43 (serial number), 44-45 (maximum input fields: ours
  // 250, the size of our field table) and 49-50: fixed values of ours.
  const std::vector<size_t> differing = {9, 10 + 11, 10 + 37, 10 + 40, 10 + 41, 10 + 42,
                                         10 + 43, 10 + 44, 10 + 45, 10 + 49, 10 + 50};
  for (size_t i = 0; i < ours[0].size(); ++i) {
    bool mayDiffer = std::find(differing.begin(), differing.end(), i) != differing.end();
    if (!mayDiffer) {
      EXPECT_EQ((*recorded)[i], ours[0][i]) << "byte " << i;
    }
  }
  EXPECT_EQ(OPCODE_PUT_GET, ours[0][9]);
}

}  // namespace
}  // namespace qx::test
