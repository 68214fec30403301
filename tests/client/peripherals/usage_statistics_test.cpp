// The usage statistics against a listener of the tests' own
// (tests/peers/stats_agent.py) on UDP port 1777 of a loopback address,
// which recomputes both checksums and decodes each datagram; the agent's
// property file is a map of the test's; time is the manual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "client/config/terminal_config.h"
#include "client/peripherals/session_statistics.h"
#include "client/peripherals/usage_counters.h"
#include "client/peripherals/usage_statistics.h"
#include "tests/peers/peer_process.h"
#include "tests/support/device_test.h"
#include "tests/support/socket_layer_up.h"
#include "tests/support/wait_scale.h"

namespace {

// The agent's property file of a test.
struct Properties {
  // What Load answers; false plays a device without the file. The two counters below let a test
  // see that a round read or saved the file even when no datagram was sent.
  bool present = true;
  std::map<std::u16string, std::u16string> values;
  int loads = 0;
  int saves = 0;
};
// Kept outside TestProperties because the factory makes a new object at each call. The values and
// counts have to outlive those objects for the tests to set them beforehand and check them
// afterwards.
Properties g_properties;

class TestProperties final : public CStatisticsProperties {
 public:
  bool Load() override {
    ++g_properties.loads;
    return g_properties.present;
  }
  std::optional<std::u16string> GetValue(const char16_t* name) override {
    auto it = g_properties.values.find(name);
    if (it == g_properties.values.end()) return std::nullopt;
    return it->second;
  }
  bool SetValue(const char16_t* name, const std::u16string& value) override {
    // The value is in the map at once, without waiting for Save, which just counts. A test that
    // cares about the saving has to check the counter too.
    g_properties.values[name] = value;
    return true;
  }
  bool Save() override {
    ++g_properties.saves;
    return true;
  }
};

std::unique_ptr<CStatisticsProperties> Test_properties() { return std::make_unique<TestProperties>(); }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// One decoded datagram.
struct Datagram {
  std::string line;
  // The marker includes the opening quote of the key, so "length" does not match inside
  // "payload_length". A quoted value runs to the next quote, any other to the next comma or brace.
  // A list is therefore cut after its first element and has to be looked for in the line itself.
  std::string Text(const char* key) const {
    const std::string marker = std::string("\"") + key + "\": ";
    const size_t at = line.find(marker);
    if (at == std::string::npos) return "(none)";
    size_t start = at + marker.size();
    if (line[start] == '"') {
      const size_t end = line.find('"', start + 1);
      return line.substr(start + 1, end - start - 1);
    }
    const size_t end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
  }
};

class UsageStatisticsTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::test::BringSocketLayerUp();
    qx::time::UseManualClock(1715094240000, 100000, 0);  // 2024-05-07 15:04 UTC
    g_properties = Properties();
    // An address of this process's own: tests run side by side, each with
    // a listener on port 1777.
    static int counter = 0;
    // The process number fills the address: bits 14 to 19 go to the second octet, bits 6 to 13 to
    // the third, and the low six to the fourth above two bits of the counter. Number 12345 in its
    // first test gives 64, 192 and 57 * 4 + 1 = 229. The counter repeats after four tests, when
    // the earlier listener has been stopped.
    const unsigned pid = static_cast<unsigned>(getpid());
    address_ = "127." + std::to_string(64 + (pid >> 14 & 63)) + "." + std::to_string(pid >> 6 & 255) + "." +
               std::to_string((pid & 63) << 2 | (++counter & 3));
    g_properties.values[u"AgentAddress"] = Wide(address_);
    g_properties.values[u"e.guid"] = u"GUID-1";
    Set_statistics_properties_factory(Test_properties);
    Set_statistics_sequence(0);
    savedSettings_ = g_pSettings;
    settings_ = std::make_unique<TerminalConfig>();
    g_pSettings = settings_.get();
    output_ = qx::test::Make_temp_folder() + "/datagrams";
    ASSERT_TRUE(agent_.Start({QX_SOURCE_DIR "/tests/peers/stats_agent.py", address_, output_}));
    // The listener writes one line of its own once it runs. A datagram sent before that would be
    // lost, since UDP does not repeat it. Round_names skips this line by starting at index 1.
    ASSERT_TRUE(Wait_lines(1)) << "the listener did not start";
  }
  void TearDown() override {
    // A test may have pointed this at a statistics object on its own stack, which is gone by the
    // time TearDown runs.
    g_pUsageStatistics = nullptr;
    agent_.Stop();
    Set_statistics_properties_factory(nullptr);
    g_pSettings = savedSettings_;
    WSACleanup();
    DeviceTest::TearDown();
  }

  std::vector<std::string> Lines() {
    std::ifstream in(output_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Wait_lines(size_t count) {
    // Real time, because the manual clock stands still unless a test moves it and the wait would
    // have no end.
    const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
    while (Lines().size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The names and values of a round's datagrams (also kept in last_): a
  // datagram of the test's own closes the round, so that nothing is
  // missed and nothing later is taken for it.
  std::vector<std::string> Round_names(CUsageStatistics& statistics) {
    BYTE buffer[kStatisticsDatagramSize] = {};
    // The two bytes, low one first, make 0x01E2 = 482, the payload length that the first-round
    // test expects in each datagram. Send_statistic_datagram is called directly here, so the
    // caller has to fill them in.
    buffer[14] = 0xE2;
    buffer[15] = 0x01;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // The statistics object supplies the address and identifier, so it must have its agent set
    // already. The closing datagram goes to the same listener after the round's own, and its name
    // must not be one that a round uses.
    Send_statistic_datagram(&statistics, s, buffer, "end", "");
    closesocket(s);
    std::vector<std::string> names;
    last_.clear();
    const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
    for (;;) {
      const std::vector<std::string> lines = Lines();
      for (size_t i = 1 + taken_; i < lines.size(); ++i) {
        const Datagram d{lines[i]};
        taken_ = i;
        if (d.Text("name") == "end") return names;
        names.push_back(d.Text("name") + "=" + d.Text("value"));
        last_.push_back(d);
      }
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the round's datagrams did not all arrive";
        return names;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::string address_;
  std::string output_;
  qx::test::PeerProcess agent_;
  size_t taken_ = 0;
  std::vector<Datagram> last_;
  std::unique_ptr<TerminalConfig> settings_;
  TerminalConfig* savedSettings_ = nullptr;
};

TEST(StatisticsChecksumTest, IsOnePlusTheSumOfTheBytesKeptToSixteenBits) {
  const std::vector<BYTE> zeros(16, 0), twoFull = {0xFF, 0xFF};
  const std::vector<BYTE> many(300, 0xFF);
  EXPECT_EQ(Statistics_checksum(nullptr, 0), 1);
  EXPECT_EQ(Statistics_checksum(zeros.data(), 16), 1) << "a header of zeros";
  EXPECT_EQ(Statistics_checksum(twoFull.data(), 2), 511);
  // 300 * 255 + 1 = 76501, which is past sixteen bits and leaves 76501 - 65536 = 10965.
  EXPECT_EQ(Statistics_checksum(many.data(), 300), static_cast<WORD>((1 + 300 * 255) & 0xFFFF));
}

TEST(ElapsedTimeTextTest, SecondsMinutesHoursAndDaysWithOneTruncatedDecimal) {
  // The pairs sit at the edges of the units. 119 seconds are 1.98 minutes and must read 1.9, and
  // 3599 are 59.98 and must read 59.9: rounding would give 2.0 and 60.0.
  const std::pair<DWORD, const char*> cases[] = {{0, "0 Seconds"},       {59, "59 Seconds"},
                                                 {60, "1.0 Minutes"},    {119, "1.9 Minutes"},
                                                 {3599, "59.9 Minutes"}, {5400, "1.5 Hours"},
                                                 {86400, "1.0 Days"},    {129600, "1.5 Days"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Elapsed_time_text(seconds), text) << seconds;
}

TEST_F(UsageStatisticsTest, TheFirstRoundSendsTheDeviceAndWritesWhatThePropertyFileLacks) {
  WriteDeviceFile(u"\\Program Files\\Sablirox.PMF", "");
  CUsageStatistics statistics(2);
  EXPECT_EQ(statistics.Send(), 1);
  EXPECT_EQ(Round_names(statistics),
            (std::vector<std::string>{"Telnet.Time Running=0 Seconds", "Telnet.Version=", "Telnet.SSL Supported=No",
                                      "Telnet.SSH Supported=No", "Telnet.Battery Power=Unknown",
                                      "e.SessionMonitor=Sablirox"}))
      << "no session has connected";
  // Holds for each datagram of the round, whatever its value: the size is fixed at 512 with 482 of
  // payload, and one sequence number is shared by the whole round.
  for (const Datagram& d : last_) {
    SCOPED_TRACE(d.line);
    EXPECT_EQ(d.Text("length"), "512");
    EXPECT_EQ(d.Text("header_ok"), "true");
    EXPECT_EQ(d.Text("payload_ok"), "true");
    EXPECT_EQ(d.Text("payload_length"), "482");
    EXPECT_EQ(d.Text("zero_padded"), "true");
    EXPECT_EQ(d.Text("mac"), "001a2b3c4d5e");
    EXPECT_EQ(d.Text("sequence"), "0");
    EXPECT_EQ(d.Text("has_id"), "1");
    EXPECT_EQ(d.Text("id"), "GUID-1");
  }
  EXPECT_NE(last_[0].line.find("\"fixed\": [13, 1, 0, 0, 4]"), std::string::npos) << last_[0].line;
  EXPECT_EQ(g_properties.values[u"RealTimeStatsInterval"], u"300");
  EXPECT_EQ(g_properties.values[u"Telnet.Average Time Total"], u"600");
  EXPECT_EQ(g_properties.values[u"Telnet.Average Time Display"], u"60");
  EXPECT_EQ(g_properties.values[u"e.SessionMonitor"], u"Sablirox");
  EXPECT_EQ(g_properties.saves, 1);
}

TEST_F(UsageStatisticsTest, NamesValuesAndIdentifiersAreCutToFitTheirFieldsWithTheirTerminators) {
  CUsageStatistics statistics(0);
  // The object has not run a round, which would have read these from the property file, so the
  // agent and the identifier are set by hand.
  std::strcpy(statistics.m_szAgent, address_.c_str());
  std::strcpy(statistics.m_szDeviceId, std::string(32, 'i').c_str());
  BYTE buffer[kStatisticsDatagramSize];
  std::memset(buffer, 0xAA, sizeof buffer);  // whatever the buffer held before
  buffer[14] = 0xE2;
  buffer[15] = 0x01;
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_EQ(Send_statistic_datagram(&statistics, s, buffer, std::string(100, 'n').c_str(),
                                    std::string(500, 'v').c_str()),
            1);
  closesocket(s);
  Round_names(statistics);
  ASSERT_EQ(last_.size(), 1u);
  // 100 characters are cut to 63 and 500 to 383, which with a terminator makes 64 and 384 bytes.
  // The identifier of 32 is kept whole.
  EXPECT_EQ(last_[0].Text("name"), std::string(63, 'n'));
  EXPECT_EQ(last_[0].Text("value"), std::string(383, 'v'));
  EXPECT_EQ(last_[0].Text("id"), std::string(32, 'i'));
  EXPECT_EQ(last_[0].Text("payload_ok"), "true");
  EXPECT_EQ(last_[0].Text("zero_padded"), "true");
}

TEST_F(UsageStatisticsTest, RoundsComeAtTheIntervalOfTheConfigurationElseOfThePropertyFile) {
  CUsageStatistics statistics(1);
  statistics.Send();
  Round_names(statistics);
  qx::time::AdvanceManualClock(299999);
  // Send answers 1 also when no round is due. That nothing went out shows below: one call of
  // Round_names collects what both calls sent and finds five datagrams, a single round, with
  // sequence 1.
  EXPECT_EQ(statistics.Send(), 1) << "not due: nothing is sent";
  qx::time::AdvanceManualClock(1);
  EXPECT_EQ(statistics.Send(), 1);
  EXPECT_EQ(Round_names(statistics).size(), 5u);
  EXPECT_EQ(last_.back().Text("sequence"), "1");

  settings_->StatisticsSetting = 10;
  qx::time::AdvanceManualClock(9999);
  // A round that is due loads the property file, so the load counter tells whether it ran without
  // waiting for datagrams. The configuration's 10 seconds win over the 300 of the file.
  const int loads = g_properties.loads;
  statistics.Send();
  EXPECT_EQ(g_properties.loads, loads);
  qx::time::AdvanceManualClock(1);
  statistics.Send();
  EXPECT_EQ(g_properties.loads, loads + 1);

  settings_->StatisticsSetting = 0;
  // With 0 in the configuration the property file decides, and its 0 turns the rounds off. The
  // interval then falls to a minute, after which the file is looked at again.
  g_properties.values[u"RealTimeStatsInterval"] = u"0";
  qx::time::AdvanceManualClock(300000);
  EXPECT_EQ(statistics.Send(), 0) << "real-time statistics switched off";
  EXPECT_EQ(statistics.m_dwSendInterval, 60000u);
}

TEST_F(UsageStatisticsTest, WithoutThePropertyFileTheStatisticsAreOffAndLookForItOnceAMinute) {
  g_properties.present = false;
  CUsageStatistics statistics(1);
  EXPECT_EQ(statistics.Send(), 0);
  qx::time::AdvanceManualClock(59999);
  // The answer is 1 because the next look is not due yet, not because the file was found; the load
  // counter still stands at 1.
  EXPECT_EQ(statistics.Send(), 1);
  EXPECT_EQ(g_properties.loads, 1);
  qx::time::AdvanceManualClock(1);
  EXPECT_EQ(statistics.Send(), 0);
  EXPECT_EQ(g_properties.loads, 2);
  EXPECT_EQ(Statistics_sequence(), 0) << "no datagram was made";
}

TEST_F(UsageStatisticsTest, AnAgentThatIsNoUnicastAddressOrAMissingIdentifierEndsTheRound) {
  struct Case {
    const char* what;
    std::optional<std::u16string> agent;
    std::optional<std::u16string> id;
  };
  const Case cases[] = {{"no agent", std::nullopt, u"G"},
                        {"an agent that does not parse", u"agent.example", u"G"},
                        {"the broadcast address", u"255.255.255.255", u"G"},
                        {"no address", u"0.0.0.0", u"G"},
                        {"no identifier", Wide(address_), std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one map, so both entries go first and a missing one stays missing. Each case
    // also makes its own statistics object, whose first Send is due at once.
    g_properties.values.erase(u"AgentAddress");
    g_properties.values.erase(u"e.guid");
    if (c.agent) g_properties.values[u"AgentAddress"] = *c.agent;
    if (c.id) g_properties.values[u"e.guid"] = *c.id;
    CUsageStatistics statistics(1);
    EXPECT_EQ(statistics.Send(), 0);
    EXPECT_EQ(Statistics_sequence(), 0) << "no datagram was made";
  }
  g_properties.values[u"AgentAddress"] = Wide(address_);
  // The last case left e.guid erased, so this is the only identifier. The sequence of 0 below
  // shows that the rounds that ended early used up no number.
  g_properties.values[u"DeviceID"] = u"DEVICE-7";
  CUsageStatistics statistics(1);
  EXPECT_EQ(statistics.Send(), 1) << "DeviceID stands in for e.guid";
  Round_names(statistics);
  EXPECT_EQ(last_[0].Text("id"), "DEVICE-7");
  EXPECT_EQ(last_[0].Text("sequence"), "0");
}

TEST_F(UsageStatisticsTest, AConnectedSessionIsReportedWholeAndAfterItEndsOnlyItsExitTime) {
  CUsageStatistics statistics(1);
  g_pUsageStatistics = &statistics;
  statistics.Send();
  Round_names(statistics);
  // The session is number 0 here but "Session 1" in the names. SSL 1 means without verification
  // and 2, used further down, with it. The last three flags are SSH, private key and tunnel, as
  // the table of texts below shows.
  Statistics_session_connected(0, 1, 1, 1, 1);
  Round_names(statistics);  // the disconnect before it sends a round
  qx::time::AdvanceManualClock(75000);
  // Makes the next Send due at once, since 75 of the 300 seconds have passed. Those 75 seconds are
  // 1.25 minutes and read 1.2.
  statistics.m_dwLastSend = 0;
  statistics.Send();
  const std::vector<std::string> connected = Round_names(statistics);
  const std::vector<std::string> session(connected.begin() + 5, connected.end());
  EXPECT_EQ(session, (std::vector<std::string>{"Telnet.Session 1.Connect Time=1.2 Minutes",
                                               "Telnet.Session 1.SSL In Use=Yes (No Verification)",
                                               "Telnet.Session 1.SSH In Use=Yes (Tunnel with Private Key)",
                                               "Telnet.Session 1.Emulation Screen Size=N/A",
                                               "Telnet.Session 1.Device Visible Area=N/A",
                                               "Telnet.Session 1.Transactions=0.0 per Minute"}));
  Statistics_session_disconnected(0);
  const std::vector<std::string> ended = Round_names(statistics);
  // Five lines of the client and one of the session: once it has ended, its other items are left
  // out.
  ASSERT_EQ(ended.size(), 6u);
  EXPECT_EQ(ended[5], "Telnet.Session 1.Connect Time=Exited 5/7/2024 at 3:05 PM");
  const std::pair<std::tuple<int, int, int>, const char*> ssh[] = {
      {{0, 0, 0}, "No"}, {{1, 0, 0}, "Yes (Login)"}, {{1, 1, 0}, "Yes (Login with Private Key)"},
      {{1, 0, 1}, "Yes (Tunnel)"}};
  for (const auto& [flags, text] : ssh) {
    Statistics_session_connected(0, 2, std::get<0>(flags), std::get<1>(flags), std::get<2>(flags));
    // The connect call sends a round of its own, which has to be collected here or it would be
    // mistaken for the next one's.
    Round_names(statistics);
    auto* item = static_cast<CTextStatItem*>(statistics.FindItem(1, "ssh in use", CStatItem::kText));
    EXPECT_EQ(item->m_strValue, text);
    EXPECT_EQ(static_cast<CTextStatItem*>(statistics.FindItem(1, "SSL In Use", CStatItem::kText))->m_strValue,
              "Yes (With Verification)");
  }
}

TEST_F(UsageStatisticsTest, ScansInTheFirstHalfMinuteAreExtrapolatedToTheirWindow) {
  CRateStatItem scans(1, "Barcode Scans", "Scans", 600000, 60000, 200);
  char text[80];
  // Fifteen scans, one every two seconds, cover 30 seconds, which makes 30 a minute. Divided by
  // the full window of ten minutes they would read 1.5.
  for (int i = 0; i < 15; ++i) {
    scans.Count();
    qx::time::AdvanceManualClock(2000);
  }
  scans.FormatValue(text, sizeof text);
  EXPECT_STREQ(text, "30.0 Scans per Minute");
  qx::time::AdvanceManualClock(600000);
  scans.FormatValue(text, sizeof text);
  EXPECT_STREQ(text, "0.0 Scans per Minute") << "the scans have left the window";
  // The window is five minutes and the rate is shown per hour. The first transaction is just out
  // of the window when the second comes, so one remains: 1 * 3600000 / 300000 = 12.0.
  CRateStatItem transactions(1, "Transactions", "", 300000, 3600000, 100);
  transactions.Count();
  qx::time::AdvanceManualClock(300000);
  transactions.Count();
  transactions.FormatValue(text, sizeof text);
  EXPECT_STREQ(text, "12.0 per Hour") << "one in the window of five minutes, shown an hour";
}

TEST_F(UsageStatisticsTest, AveragingPropertiesReconfigureEveryRateItem) {
  g_properties.values[u"Telnet.Average Time Total"] = u"300";
  g_properties.values[u"Telnet.Average Time Display"] = u"3600";
  CUsageStatistics statistics(2);
  g_pUsageStatistics = &statistics;
  statistics.Send();
  Round_names(statistics);
  for (int session = 1; session <= 2; ++session) {
    auto* rate = static_cast<CRateStatItem*>(statistics.FindItem(session, "Transactions", CStatItem::kRate));
    // The properties are in seconds and the items keep milliseconds: 300 becomes 300000, and 3600
    // for the display gives the period its name, Hour. A slot of 1500 divides the window into 200.
    EXPECT_EQ(rate->m_dwWindow, 300000u);
    EXPECT_EQ(rate->m_dwSlotLength, 1500u);
    EXPECT_EQ(rate->m_strPeriod, "Hour");
  }
  // Counts from 0, so this is the second session, while FindItem counts from 1. It reaches the
  // object through g_pUsageStatistics, set above.
  Count_transaction(1);
  EXPECT_EQ(static_cast<CRateStatItem*>(statistics.FindItem(2, "Transactions", CStatItem::kRate))->Sum(), 1u);
}

TEST_F(UsageStatisticsTest, AFailedSendEndsTheRoundAndTheFirstRoundsExtrasWaitForOneThatGetsThrough) {
  WriteDeviceFile(u"\\Program Files\\Sablirox.PMF", "");
  g_properties.values[u"AgentAddress"] = u"127.255.255.255";  // refused by the host
  CUsageStatistics statistics(1);
  EXPECT_EQ(statistics.Send(), 0);
  EXPECT_EQ(g_properties.values.count(u"e.SessionMonitor"), 0u);
  EXPECT_EQ(g_properties.saves, 0);

  g_properties.values[u"AgentAddress"] = Wide(address_);
  qx::time::AdvanceManualClock(300000);
  EXPECT_EQ(statistics.Send(), 1);
  const std::vector<std::string> names = Round_names(statistics);
  EXPECT_EQ(names.back(), "e.SessionMonitor=Sablirox");
  // The round that failed had already used number 0, so the first one that gets through carries 1
  // and still brings the extras.
  EXPECT_EQ(last_.back().Text("sequence"), "1");

  // The first round is over for good, also when the sequence starts again.
  g_properties.values.erase(u"e.SessionMonitor");
  // Puts the number at its sixteen-bit end, so that it starts again during the two rounds. Rounds
  // told apart by their number alone would send the extras a second time; five datagrams instead
  // of six show that they do not.
  Set_statistics_sequence(0xFFFF);
  for (int round = 0; round < 2; ++round) {
    qx::time::AdvanceManualClock(300000);
    statistics.Send();
    EXPECT_EQ(Round_names(statistics).size(), 5u);
  }
  EXPECT_EQ(g_properties.values.count(u"e.SessionMonitor"), 0u);
}

TEST_F(UsageStatisticsTest, TheLastRoundAtTheEndTellsHowLongTheClientAndItsSessionsRan) {
  auto statistics = std::make_unique<CUsageStatistics>(1);
  g_pUsageStatistics = statistics.get();
  statistics->Send();
  Round_names(*statistics);
  Statistics_session_connected(0, 0, 0, 0, 0);
  Round_names(*statistics);
  qx::time::AdvanceManualClock(120000);
  CUsageStatistics* raw = statistics.get();
  CUsageStatistics copyForNames(0);
  // Copied while the object still exists, because its last round is sent as it is destroyed and
  // Round_names needs an object that knows the listener's address afterwards. The copy has no
  // sessions and just sends the closing datagram.
  std::strcpy(copyForNames.m_szAgent, raw->m_szAgent);
  statistics.reset();
  g_pUsageStatistics = nullptr;
  // One round for the session's end, one last round.
  std::vector<std::string> names = Round_names(copyForNames);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.front(), "Telnet.Time Running=Exited 5/7/2024 at 3:06 PM");
  EXPECT_EQ(names.back(), "Telnet.Session 1.Connect Time=Exited 5/7/2024 at 3:06 PM");
}

}  // namespace

// The rounds of the device itself read and complete the agent's file, found
// through the registry as the agent leaves it.
TEST_F(UsageStatisticsTest, ARoundReadsAndCompletesTheAgentsOwnPropertyFile) {
  // Without a factory of the test's own, the statistics use the property file on the device. The
  // first Send finds no agent there and sets the next look for a minute later.
  Set_statistics_properties_factory(nullptr);
  CUsageStatistics statistics(1);
  EXPECT_EQ(statistics.Send(), 0) << "no agent on the device";
  EXPECT_EQ(statistics.m_dwSendInterval, 60000u);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Oskerwind", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t folder[] = u"\\Agent";
  ASSERT_EQ(RegSetValueExW(key, u"YRK", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Blanks in a name are written with a backslash before them. DeviceID is given without e.guid,
  // so it has to serve as the identifier, and both given lines must come back unchanged in the
  // saved file.
  WriteDeviceFile(u"\\Agent\\_DEVPROP.PRF", "# agent\nAgentAddress=" + address_ +
                                                "\nDeviceID=DEV-7\nTelnet.Average\\ Time\\ Display=30\n");
  qx::time::AdvanceManualClock(60000);
  EXPECT_EQ(statistics.Send(), 1);
  const std::vector<std::string> names = Round_names(statistics);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Telnet.Time Running=1.0 Minutes");
  for (const Datagram& d : last_) EXPECT_EQ(d.Text("id"), "DEV-7") << d.line;
  const std::string saved = ReadDeviceFile(u"\\Agent\\_DEVPROP.PRF");
  // The interval the agent lacked is the one the round ran at: a minute
  // after the round without the file.
  for (const char* line : {"DeviceID=DEV-7\n", "Telnet.Average\\ Time\\ Display=30\n",
                           "RealTimeStatsInterval=60\n", "Telnet.Average\\ Time\\ Total=600\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
  EXPECT_EQ(statistics.m_dwAverageDisplay, 30000u) << "read from the file";
}
