// The byte layers on their own: this program links only the runtime, the
// configuration, the connection layer and the emulations, and fills their
// services tables with its own recording doubles. The recorded 5250, 3270
// and VT sessions, replayed through the replay tool's adapters, must show
// the screens the emulations' own tests hold them to, and what the parsers
// ask of the layers above must arrive at the doubles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/config_services.h"
#include "client/config/terminal_config.h"
#include "client/emulation/codepage.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/vt_config.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_screen.h"
#include "client/emulation/vt_vendor.h"
#include "client/net/auto_login.h"
#include "client/net/com_data.h"
#include "client/net/host_send.h"
#include "client/net/net_services.h"
#include "client/net/rf_wait.h"
#include "client/net/telnet_session.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/session.h"
#include "platform/time/time.h"
#include "tests/client/emulation/recorded_screens.h"
#include "tests/client/emulation/vt_reference.h"
#include "tests/support/device_test.h"
#include "tests/tools/qxreplay/replay_adapter.h"
#include "tests/tools/qxreplay/trace.h"
#include "tests/tools/vt_dump/vt_screen_dump.h"

namespace qx::test {
namespace {

// What the parsers asked of the layers above them, counted by the doubles.
struct AskedAbove {
  int screenChecks = 0;        // the shell's checks of a received screen
  int reformatterNotices = 0;  // the reformatter told that the host changed a screen
  int transactions = 0;        // the usage counters' transactions
  int defaultColours = 0;      // the VT colours of a cleared cell
  int recordReads = 0;         // the runtime read the settings record
};
AskedAbove g_asked;

// The VT colour pair of an unconfigured session: green on black.
constexpr BYTE kDefaultVtColours = 0x02;

void Install_recording_doubles() {
  EmulationServices emulation;
  emulation.terminal_id_matches = [](int, const BYTE*) {
    ++g_asked.screenChecks;
    return 0;
  };
  emulation.note_screen_changed_for_reformatter = [](int) { ++g_asked.reformatterNotices; };
  emulation.count_transaction = [](int) { ++g_asked.transactions; };
  emulation.get_vthp_default_colors = [] {
    ++g_asked.defaultColours;
    return kDefaultVtColours;
  };
  Set_emulation_services(emulation);
  RuntimeServices runtime;
  runtime.settings = [] {
    ++g_asked.recordReads;
    return RuntimeSettings{};
  };
  Set_runtime_services(runtime);
  // Nothing above answers the connection layer or the configuration.
  Set_net_services(NetServices());
  Set_config_services(ConfigServices());
}

// The screen rows of an adapter's dump: the text between the bars of the
// 5250 form ("NN|...|") and of the 3270 form ("|...|").
std::vector<std::string> Dump_rows(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 2 || line.back() != '|') continue;
    size_t bar = line.find('|');
    if (bar == 0 || bar == 2) rows.push_back(line.substr(bar + 1, line.size() - bar - 2));
  }
  return rows;
}

std::string Read_text(const std::string& path) {
  std::string text;
  EXPECT_TRUE(replay::Read_file(path, &text)) << path;
  return text;
}

class ByteLayersTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 100000);
    Forget_what_was_asked();
    Install_recording_doubles();
    Reset_session_runtime();
    Reset_terminal_config();
    Reset_telnet_sessions();
    Release_code_page_states();
    Alloc_session_records();
    g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
    g_nActiveSession = 0;
    for (int session = 0; session < kMaxSessions; ++session) {
      SessionRecord* record = Get_session_record(session);
      record->connect_state = kConnectStateConnected;
      record->send_block_size = 1024;
    }
    previousSink_ = Set_host_data_sink(&ByteLayersTest::Keep, this);
  }

  void TearDown() override {
    Stop();
    Set_host_data_sink(previousSink_, nullptr);
    Reset_session_runtime();
    Reset_terminal_config();
    Release_code_page_states();
    Set_emulation_services(EmulationServices());
    Set_runtime_services(RuntimeServices());
    DeviceTest::TearDown();
  }

  void Start(std::unique_ptr<replay::EmulationAdapter> adapter, const replay::ReplayOptions& options) {
    Stop();
    adapter_ = std::move(adapter);
    std::string reason;
    ASSERT_TRUE(adapter_->Start(0, options, &reason)) << reason;
  }

  void Stop() {
    if (adapter_) adapter_->Stop(0);
    adapter_.reset();
  }

  // Feeds the first `hostSteps` host steps of a recorded flow (-1: all) as
  // the connection layer hands them on.
  void Replay(const std::string& flow, int hostSteps) {
    std::vector<replay::TraceStep> steps;
    std::string error;
    ASSERT_TRUE(replay::Read_flow(Read_text(flow), &steps, &error)) << error;
    replay::TelnetUnwrapper host(true);
    int fed = 0;
    for (const replay::TraceStep& step : steps) {
      if (!step.fromServer) continue;
      if (hostSteps >= 0 && fed++ >= hostSteps) break;
      for (const replay::HostBlock& block : host.Push(step.bytes.data(), step.bytes.size())) {
        adapter_->Feed(0, block.bytes.data(), static_cast<int>(block.bytes.size()), block.endOfRecord);
      }
    }
  }

  // A recorded flow replayed up to a host step, held to the page the host
  // showed then; the doubles count what this replay asked.
  void Expect_recorded_screen(std::unique_ptr<replay::EmulationAdapter> adapter,
                              const replay::ReplayOptions& options, const std::string& fixtures,
                              const RecordedScreen& recorded) {
    Forget_what_was_asked();
    Start(std::move(adapter), options);
    Replay(fixtures + "/" + recorded.flow, recorded.hostSteps);
    const std::vector<std::string> expected =
        replay::Recorded_page_rows(Read_text(fixtures + "/" + recorded.page));
    ASSERT_EQ(24u, expected.size());
    EXPECT_EQ(expected, Dump_rows(adapter_->DumpScreen(0)));
    // The screen went up for a redisplay, to the shell's checks and to the
    // reformatter, and the runtime read the record in force for its beep.
    EXPECT_TRUE(g_bDisplayUpdateRequested);
    EXPECT_GT(g_asked.screenChecks, 0);
    EXPECT_GT(g_asked.reformatterNotices, 0);
    EXPECT_GT(g_asked.recordReads, 0);
  }

  // Before each replay: nothing asked, nothing sent, no redisplay pending.
  void Forget_what_was_asked() {
    g_asked = AskedAbove();
    repliesSent_ = 0;
    g_bDisplayUpdateRequested = 0;
  }

  std::unique_ptr<replay::EmulationAdapter> adapter_;
  int repliesSent_ = 0;

 private:
  static void Keep(void* context, int, int, const BYTE*, int) {
    ++static_cast<ByteLayersTest*>(context)->repliesSent_;
  }

  HostDataSink previousSink_ = nullptr;
};

TEST_F(ByteLayersTest, Recorded5250SessionsShowTheHostsScreens) {
  for (const RecordedScreen& c : kRecorded5250Screens) {
    SCOPED_TRACE(std::string(c.flow) + " -> " + c.page);
    Expect_recorded_screen(replay::Make_5250_adapter(), replay::ReplayOptions(), QX_TN5250_FIXTURES, c);
    // The host's query, its fifth step, was answered.
    EXPECT_EQ(c.hostSteps >= 5, repliesSent_ > 0);
  }
}

TEST_F(ByteLayersTest, Recorded3270SessionsShowTheHostsScreens) {
  for (const RecordedScreen& c : kRecorded3270Screens) {
    SCOPED_TRACE(std::string(c.flow) + " -> " + c.page);
    replay::ReplayOptions options;
    options.tn3270e = c.tn3270e;
    Expect_recorded_screen(replay::Make_3270_adapter(), options, QX_TN3270_FIXTURES, c);
    // A 3270 screen is also a transaction for the usage counters.
    EXPECT_GT(g_asked.transactions, 0);
  }
}

// hercules' logo record as s3270 received it reads as s3270 read it.
TEST_F(ByteLayersTest, HerculesLogoReadsAsS3270ReadIt) {
  const std::string fixtures = QX_TN3270_FIXTURES;
  const std::string record = Read_text(fixtures + "/hercules-logo.bin");
  std::vector<std::string> expected;
  std::istringstream lines(Read_text(fixtures + "/hercules-logo.s3270.txt"));
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  ASSERT_EQ(24u, expected.size());
  replay::ReplayOptions options;
  options.terminalTypeIndex = 12;  // IBM-3279-2-E, as s3270 was started
  Start(replay::Make_3270_adapter(), options);
  adapter_->Feed(0, reinterpret_cast<const BYTE*>(record.data()), static_cast<int>(record.size()), true);
  EXPECT_EQ(expected, Dump_rows(adapter_->DumpScreen(0)));
}

// The VT recordings against libvterm (where it is built in) and the screens
// real xterm printed, step by step, as the emulation's differential run.
class ByteLayersVtTest : public ByteLayersTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ByteLayersTest::SetUp();
    Reset_vthp_layer();
    Reset_vt_output();
    Reset_vt_vendor();
    // No serial port: the serial pass-through stays off.
    Reset_com_data();
    g_ComData.enabled = 0;
    Reset_login_pairs();
    Reset_display_tables();
    Simulate_rf_out_of_range(0);
    for (int session = 0; session < kMaxSessions; ++session) Get_telnet_session(session)->connect_state = 3;
    WriteDeviceFile(u"\\Program Files\\Sablirox\\CHARSET.BIN", qx::vtdump::Test_charset_file("US"));
  }

  void TearDown() override {
    Stop();
    Reset_vthp_layer();
    Reset_vt_output();
    ByteLayersTest::TearDown();
  }

  VtScreen Our_screen(const std::string& bytes) {
    replay::ReplayOptions options;
    options.vtClass = terminalClass_;
    if (Vt_recording_is_utf8(name_)) {
      options.utf8Host = true;
      options.displayCodePage = Vt_recording_display_page(name_);
    } else if (Vt_recording_is_double_byte(name_)) {
      options.displayCodePage = options.serverCodePage = kVtDoubleBytePage;
    }
    Start(replay::Make_vt_adapter(), options);
    qx::vtdump::Load_test_display_table();
    for (size_t offset = 0; offset < bytes.size(); offset += kVtChunk) {
      const std::string block = bytes.substr(offset, kVtChunk);
      adapter_->Feed(0, reinterpret_cast<const BYTE*>(block.data()), static_cast<int>(block.size()), false);
    }
    const ScreenVthp* record = Get_vthp_screen(0);
    return record ? Vt_screen_of(record, Emulation_services().get_vthp_default_colors()) : VtScreen();
  }

  int terminalClass_ = VT_CLASS_VT220;
  std::string name_;
};

TEST_P(ByteLayersVtTest, MatchesTheReferenceAtEveryStep) {
  const std::string name = GetParam();
  terminalClass_ = Vt_recording_class(name);
  name_ = name;
  bool recorded = false;
  const std::string failures =
      Vt_recording_differences(name, [this](const std::string& bytes) { return Our_screen(bytes); }, &recorded);
  ASSERT_TRUE(recorded) << name;
  EXPECT_EQ("", failures) << name;
  // A cleared cell's colours were asked of the table.
  EXPECT_GT(g_asked.defaultColours, 0);
}

INSTANTIATE_TEST_SUITE_P(Recordings, ByteLayersVtTest, ::testing::ValuesIn(kVtRecordings),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace qx::test
