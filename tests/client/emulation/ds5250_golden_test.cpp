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
