// Real 3270 traffic: recorded host flows replayed into the emulation must
// give the screens the host showed, and the client's recorded answers must
// come out byte for byte; hercules' logo screen must read as s3270 reads it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/emulation/recorded_screens.h"
#include "tests/client/emulation/session3270_fixture.h"
#include "tests/peers/peer_process.h"
#include "tests/support/device_test.h"
#include "tests/tools/qxreplay/replay_adapter.h"
#include "tests/tools/qxreplay/trace.h"

namespace qx::test {
namespace {

std::string Fixture(const std::string& name) { return std::string(QX_TN3270_FIXTURES) + "/" + name; }

// ASSERT_TRUE would not compile in a function that returns a value, so a failed read only marks
// the test failed, with the path, and the caller goes on with whatever text it got.
std::string Read_text(const std::string& path) {
  std::string text;
  EXPECT_TRUE(replay::Read_file(path, &text)) << path;
  return text;
}

// The screen rows of the adapter's dump (the lines between bars).
std::vector<std::string> Dump_rows(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    // The size check keeps a line of one lone bar out: it is both front and back, and size() - 2
    // would wrap around. "|AB  |" gives "AB  ", with the trailing blanks kept.
    if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
      rows.push_back(line.substr(1, line.size() - 2));
    }
  }
  return rows;
}

// Session 0 as the replay tool sets it up, fed through the 3270 adapter.
class Recorded3270Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_session_runtime();
    Reset_telnet_sessions();
    Release_code_page_states();
    Reset_terminal_config();
    Alloc_session_records();
    g_pHostSendBuffer = static_cast<BYTE*>(calloc(1, kHostSendBufferSize));
    g_nActiveSession = 0;
    SessionRecord* record = Get_session_record(0);
    record->connect_state = kConnectStateConnected;
    record->send_block_size = 1024;
    // The sink takes a plain function, so the static Capture gets the fixture back through the
    // context pointer. TearDown must clear it before this object goes away.
    Set_host_data_sink(&Recorded3270Test::Capture, this);
  }

  void TearDown() override {
    // adapter_ is null when a test never started one or has already reset it.
    if (adapter_) adapter_->Stop(0);
    Set_host_data_sink(nullptr, nullptr);
    Reset_session_runtime();
    Release_code_page_states();
  }

  void Start(bool tn3270e, int terminalType = -1) {
    // A new adapter and a new unwrapper for each start, so a second replay in the same test
    // inherits no half-read telnet data from the first.
    adapter_ = replay::Make_3270_adapter();
    replay::ReplayOptions options;
    options.tn3270e = tn3270e;
    options.terminalTypeIndex = terminalType;
    std::string reason;
    ASSERT_TRUE(adapter_->Start(0, options, &reason)) << reason;
    unwrapper_ = std::make_unique<replay::TelnetUnwrapper>(true);
  }

  void Feed(const std::vector<uint8_t>& bytes) {
    for (const auto& block : unwrapper_->Push(bytes.data(), bytes.size())) {
      // An empty block still counts when it ends a record: the record's bytes went in with earlier
      // blocks and the adapter has yet to hear that it is complete.
      if (block.bytes.empty() && !block.endOfRecord) continue;
      adapter_->Feed(0, block.bytes.data(), static_cast<int>(block.bytes.size()),
                     block.endOfRecord);
    }
  }

  // Replays a flow's host steps; stops after `hostSteps` of them (-1 all).
  void Replay(const std::string& flow, bool tn3270e, int hostSteps) {
    Start(tn3270e);
    std::vector<replay::TraceStep> steps;
    std::string error;
    ASSERT_TRUE(replay::Read_flow(Read_text(Fixture(flow)), &steps, &error)) << error;
    int fed = 0;
    for (const auto& step : steps) {
      // The client's own steps are skipped without being counted: for host, client, host and a
      // limit of 2, both host steps are fed.
      if (!step.fromServer) continue;
      if (hostSteps >= 0 && fed >= hostSteps) break;
      Feed(step.bytes);
      ++fed;
    }
  }

  std::vector<std::string> Rows() { return Dump_rows(adapter_->DumpScreen(0)); }

  // What the client sends, as it would go on the wire: IAC doubled and
  // IAC EOR after each record.
  std::vector<BYTE> Wire() {
    // A reply 7D FF that ends its record becomes 7D FF FF FF EF. Sends without the end flag simply
    // run on into the next one, so a record sent in parts gets a single IAC EOR.
    std::vector<BYTE> wire;
    for (const SentReply& reply : replies_) {
      for (BYTE b : reply.bytes) {
        wire.push_back(b);
        if (b == 0xFF) wire.push_back(0xFF);
      }
      if (reply.endOfRecord) {
        wire.push_back(0xFF);
        wire.push_back(0xEF);
      }
    }
    return wire;
  }

  void TypeAt(int address, const std::string& text) {
    // Addresses count along 80 columns: 579 is row 7, column 19. The keys then go through the
    // normal key handling, which moves the cursor on by itself.
    Set_3270_cursor(0, address / 80, address % 80);
    for (char c : text) Process_3270_key(0, static_cast<WORD>(c), 1);
  }

  std::unique_ptr<replay::EmulationAdapter> adapter_;
  std::unique_ptr<replay::TelnetUnwrapper> unwrapper_;
  std::vector<SentReply> replies_;

 private:
  static void Capture(void* context, int session, int appendEor, const BYTE* data, int length) {
    // The bytes are copied, so a test can look at them after the sender has reused its buffer.
    static_cast<Recorded3270Test*>(context)->replies_.push_back(
        {appendEor != 0, std::vector<BYTE>(data, data + length)});
  }
};

// The 32 small Latin letters from U+00E0 lie above the display bytes the
// 3270 screen keeps, so they sit in lent bytes: the dump shows them by
// their host character as the client's screen does.
TEST_F(Recorded3270Test, LettersInLentDisplayBytesDumpAsTheirHostCharacters) {
  Start(false);
  std::vector<uint8_t> write = {0xF5, 0xC3};  // Erase/Write, keyboard restored
  for (uint8_t e : {0x44, 0x45, 0x42, 0x46, 0x43, 0x47, 0x9C, 0x48, 0x54, 0x51, 0x52,
                    0x53, 0x58, 0x55, 0x56, 0x57, 0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF,
                    0xCC, 0xE1, 0x70, 0xDD, 0xDE, 0xDB, 0xDC, 0x8D, 0x8E, 0xDF})
    write.push_back(e);
  // Feed goes through the telnet unwrapper, so the record needs its IAC EOR to be seen as
  // complete.
  write.insert(write.end(), {0xFF, 0xEF});
  Feed(write);
  const std::vector<std::string> rows = Rows();
  ASSERT_FALSE(rows.empty());
  // Each of these letters takes two bytes in UTF-8, so 32 letters are the first 64 bytes of the
  // row.
  EXPECT_EQ(rows[0].substr(0, 64),
            "\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB"
            "\u00EC\u00ED\u00EE\u00EF\u00F0\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F7"
            "\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FE\u00FF");
}

TEST_F(Recorded3270Test, ReplayedFlowsShowTheRecordedScreens) {
  for (const RecordedScreen& c : kRecorded3270Screens) {
    SCOPED_TRACE(std::string(c.flow) + " -> " + c.page);
    Replay(c.flow, c.tn3270e, c.hostSteps);
    std::vector<std::string> expected = replay::Recorded_page_rows(Read_text(Fixture(c.page)));
    ASSERT_EQ(expected.size(), 24u);
    EXPECT_EQ(Rows(), expected);
    adapter_->Stop(0);
    // With the pointer reset, TearDown does not stop the session again after the last flow.
    adapter_.reset();
  }
}

TEST_F(Recorded3270Test, TheLoginAnswersMatchTheRecordedClient) {
  Replay("login.yml", false, 7);
  TypeAt(26, "testusr");
  Process_3270_key(0, KEY3270_ENTER, 1);
  // Enter (7D), the cursor, then SBA and the typed text. The low six bits of each address byte
  // count: 40 61 is 0 * 64 + 33 = 33, seven places after the field at 40 5A = 26.
  EXPECT_EQ(Hex_of(Wire()), Hex_of(Hex("7D406111405AA385A2A3A4A299FFEF")));
  replies_.clear();
  adapter_->Stop(0);
  // The replay starts over from the first host step and goes four steps further than before, to
  // the password screen. Here the cursor C9 4A is 9 * 64 + 10 = 586, which is 579 + 7.
  Replay("login.yml", false, 11);
  TypeAt(7 * 80 + 19, "testpsw");
  Process_3270_key(0, KEY3270_ENTER, 1);
  EXPECT_EQ(Hex_of(Wire()), Hex_of(Hex("7DC94A11C9C3A385A2A397A2A6FFEF")));
}

TEST_F(Recorded3270Test, TheTn3270eAnswersMatchTheRecordedClientBehindTheirHeader) {
  Replay("sscplu-login.yml", true, 9);
  TypeAt(11 * 80 + 20, "testusr");
  Process_3270_key(0, KEY3270_TAB, 1);
  // Tab has put the cursor into the password field, so these keys are sent without setting an
  // address. The expected SBA 4F D4 (15 * 64 + 20 = 980) proves where Tab landed, and the cursor
  // 4F 5B = 987 is seven further.
  for (char c : std::string("testpsw")) Process_3270_key(0, static_cast<WORD>(c), 1);
  Process_3270_key(0, KEY3270_ENTER, 1);
  // The recorded client numbers its records; this client sends 0.
  std::vector<BYTE> expected = Hex(
      "0000000000 7D4F5B1140C1E3C5E2E37EE3C5E2E3C9D5C7114EC4A385A2A3A4A29940114FD4A385A2A397A2A6"
      "4011D1F4404040404040404011D3C44040404040404040FFEF");
  EXPECT_EQ(Hex_of(Wire()), Hex_of(expected));
  // The rest of the flow: the login success screen, then PF12 with "XXX".
  replies_.clear();
  adapter_->Stop(0);
  Replay("sscplu-login.yml", true, -1);
  TypeAt(1, "XXX");
  // The PF key codes are consecutive, so PF1 + 11 is PF12, whose AID is 7C. Three characters typed
  // from address 1 leave the cursor at 4, sent as 40 C4.
  Process_3270_key(0, KEY3270_PF1 + 11, 1);
  EXPECT_EQ(Hex_of(Wire()), Hex_of(Hex("0000000000 7C40C41140C1E7E7E7FFEF")));
}

TEST_F(Recorded3270Test, AVmScreenWithSetAttributeOrdersReadsCleanly) {
  Replay("login-and-disconnect.yml", false, -1);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[0].substr(0, 6), "Ready;");
  EXPECT_EQ(rows[1].substr(0, 6), "LOGOFF");
  EXPECT_EQ(rows[3].substr(0, 40), "LOGOFF AT 11:55:06 EST THURSDAY 02/11/21");
  // From column 60 to the end are 20 characters, so the two trailing blanks also check that the
  // row is a full 80 wide.
  EXPECT_EQ(rows[23].substr(60), "RUNNING   USILDAVV  ");
  // The host's query was answered with the full Query Reply.
  ASSERT_FALSE(replies_.empty());
  EXPECT_EQ(replies_[0].bytes[0], 0x88);
}

// ------------------------------------------------------------ hercules

// hercules' logo record as s3270 received it, with s3270's Ascii() of it.
TEST_F(Recorded3270Test, HerculesLogoReadsAsS3270ReadIt) {
  std::string record = Read_text(Fixture("hercules-logo.bin"));
  std::vector<std::string> expected;
  std::istringstream lines(Read_text(Fixture("hercules-logo.s3270.txt")));
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 24u);
  Start(false, 12);
  // The file holds a record already freed of its telnet framing, so it goes straight to the
  // adapter with the end of record given as a flag. Through Feed it would never be seen to end.
  adapter_->Feed(0, reinterpret_cast<const BYTE*>(record.data()), static_cast<int>(record.size()),
                 true);
  EXPECT_EQ(Rows(), expected);
}

bool On_path(const char* program) {
  const char* path = getenv("PATH");
  // Without a PATH the stream is empty, the loop does not run and the program counts as not found.
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A hercules on loopback, stopped by its process id.
class HerculesPeer {
 public:
  // A failed ASSERT leaves the test early; the destructor still ends the process then.
  ~HerculesPeer() { Stop(); }

  bool Start(const std::string& folder, int port) {
    log_ = folder + "/hercules.log";
    std::string config = folder + "/hercules.cnf";
    // The temporary stream closes at the end of this statement, so the configuration is completely
    // written before the child starts.
    std::ofstream(config) << "CPUSERIAL 000611\nCPUMODEL  3090\nMAINSIZE  16\nNUMCPU    1\n"
                             "ARCHMODE  S/370\nPANRATE   SLOW\nCNSLPORT  127.0.0.1:"
                          << port << "\n0009    3215-C  / noprompt\n0010.4  3270\n001F    3215\n";
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      // _exit, not exit: the child must not run the test program's exit handlers or flush its
      // copied output buffers.
      if (chdir(folder.c_str()) != 0) _exit(127);
      int in = open("/dev/null", O_RDONLY);
      int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execlp("hercules", "hercules", "-f", config.c_str(), "-d", static_cast<char*>(nullptr));
      // Reached only when hercules could not be started, since a successful execlp does not
      // return.
      _exit(127);
    }
    // Ready once it waits for console connections.
    for (int i = 0; i < 300; ++i) {
      // The child's output goes to the log file, which is read afresh every 100 ms for up to 30
      // seconds. On a timeout pid_ stays set, so Stop can still end the process.
      if (Read_log().find("Waiting for console connection") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void Stop() {
    // Makes a second call harmless, as when the destructor follows an explicit Stop. It also keeps
    // -1 from kill, which would signal every process the user may signal.
    if (pid_ <= 0) return;
    // Its shutdown can hang on a console that was used: a short grace, then
    // the hard way.
    kill(pid_, SIGTERM);
    for (int i = 0; i < 20; ++i) {
      // WNOHANG returns 0 while the process still runs, so this polls for up to 2 seconds; a match
      // means it has ended and been reaped.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this wait ends, and it leaves no zombie behind.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string Read_log() {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

// The host's bytes in an s3270 trace file: the "< offset hex" lines.
std::vector<uint8_t> Host_bytes_of_trace(const std::string& trace) {
  std::vector<uint8_t> bytes;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // rfind from position 0 tests the prefix only. A line "< 0x20 0d11" then splits into the
    // offset, which is dropped, and the bytes 0D 11.
    if (line.rfind("< 0x", 0) != 0) continue;
    std::istringstream fields(line.substr(2));
    std::string offset, hex;
    fields >> offset >> hex;
    std::vector<BYTE> chunk = Hex(hex);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  }
  return bytes;
}

TEST_F(Recorded3270Test, LiveHerculesScreenReadsAsS3270ReadsIt) {
  if (!On_path("hercules") || !On_path("s3270")) {
    GTEST_FAIL() << "hercules or s3270 is not installed (apt-get install hercules s3270)";
  }
  std::string folder = MakeScratchFolder("hercules");
  const qx::test::KeptLoopbackPort kept;
  const int port = kept.Port();
  ASSERT_GT(port, 0);
  // Declared after the kept port, so it is destroyed first: hercules is gone before the port
  // object is.
  HerculesPeer hercules;
  ASSERT_TRUE(hercules.Start(folder, port)) << hercules.Read_log();

  std::string script = folder + "/s3270.script";
  std::string trace = folder + "/s3270.trace";
  std::ofstream(script) << "Connect(127.0.0.1:" << port << ")\nWait(10,Output)\nAscii()\n"
                        << "Disconnect()\n";
  std::string command = "s3270 -model 3279-2 -trace -tracefile " + trace + " < " + script;
  std::vector<std::string> shown;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      // s3270 marks screen rows with "data: "; its status and "ok" lines are passed over. If popen
      // fails, no rows are collected and the count check below ends the test.
      if (text.rfind("data: ", 0) == 0) shown.push_back(text.substr(6));
    }
    pclose(pipe);
  }
  hercules.Stop();
  ASSERT_EQ(shown.size(), 24u) << "s3270 showed no screen";

  replay::TelnetUnwrapper unwrapper(true);
  // pclose has waited for s3270 to exit, so its trace is complete by now.
  std::vector<uint8_t> host = Host_bytes_of_trace(Read_text(trace));
  std::vector<replay::HostBlock> blocks = unwrapper.Push(host.data(), host.size());
  ASSERT_FALSE(blocks.empty());
  ASSERT_TRUE(blocks[0].endOfRecord);
  // With this variable set to a folder, the run writes both fixtures of the recorded logo test
  // from the same screen, so they stay a matching pair. They are written before the comparison
  // below, whatever its result.
  if (const char* keep = getenv("QX_RECORD_HERCULES_FIXTURE")) {
    std::ofstream(std::string(keep) + "/hercules-logo.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(blocks[0].bytes.data()),
               static_cast<std::streamsize>(blocks[0].bytes.size()));
    std::ofstream rows(std::string(keep) + "/hercules-logo.s3270.txt");
    for (const std::string& row : shown) rows << row << "\n";
  }
  Start(false, 12);
  adapter_->Feed(0, blocks[0].bytes.data(), static_cast<int>(blocks[0].bytes.size()), true);
  EXPECT_EQ(Rows(), shown);
}

}  // namespace
}  // namespace qx::test
