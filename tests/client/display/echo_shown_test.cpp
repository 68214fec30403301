// A host's echo reaches the person without waiting for a timer: the
// host-data watch tells the main window when a session's socket has data
// (and then waits until it is armed again, so that unread data never
// brings pass after pass), and a pass that shows a host's screen hands the
// cells to the terminal in that pass. Against a shell behind Debian's
// telnetd on loopback; every wait is on the state it needs.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "client/display/terminal_cells.h"
#include "client/net/host_data_watch.h"
#include "client/net/tcp_session.h"
#include "client/runtime/app_messages.h"
#include "client/shell/key_input.h"
#include "platform/display/memory_backend.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/support/wait_scale.h"

namespace {

constexpr const char* kWithoutTelnetd = "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
// The host echoes what comes, as a shell's prompt does.
constexpr const char* kEchoHost = "printf 'QX-READY'\nexec cat >/dev/null\n";

// The headless display, counting the times it is told that the cells
// changed (the text display shows them when told).
class CellCountingDisplay : public qx::display::MemoryBackend {
 public:
  using MemoryBackend::MemoryBackend;
  const char* Name() const override { return "cell counting"; }
  void CellsChanged() override { ++told; }
  int told = 0;
};

class EchoShownTest : public qx::test::LoopbackHostTest {
 protected:
  void SetUp() override {
    auto display = std::make_unique<CellCountingDisplay>(SIZE{240, 320});
    display_ = display.get();
    qx::display::Use(std::move(display));
    LoopbackHostTest::SetUp();
  }
  void TearDown() override {
    Host_data_watch_stop();
    LoopbackHostTest::TearDown();
    qx::display::Use(qx::display::MakeHeadless());
  }

  // Connected to the echoing host, its prompt shown.
  bool Ready() {
    if (!Serve_telnetd(kEchoHost)) return false;
    Connect("VT220");
    return Idle_until_view_shows("QX-READY");
  }

  // Waits (bounded, on the state) until the socket of session 0 has data.
  static bool Host_answered() {
    const TcpSocketRecord* record = Get_socket_record(0);
    if (!record) return false;
    qx_fd_set readable;
    FD_ZERO(&readable);
    FD_SET(SOCKET(record->socket), &readable);
    timeval wait{10 * qx::test::Wait_scale(), 0};
    return select(0, &readable, nullptr, nullptr, &wait) == 1;
  }

  // Waits (bounded) for the watch's message to the test window.
  bool Told() {
    MSG message;
    for (int i = 0; i < 1000 * qx::test::Wait_scale(); ++i) {
      if (PeekMessageW(&message, window_, kMsgHostData, kMsgHostData, PM_REMOVE)) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    }
    return false;
  }

  CellCountingDisplay* display_ = nullptr;
};

TEST_F(EchoShownTest, TheWatchTellsWhenTheHostAnswersAndWaitsToBeArmedAgain) {
  ASSERT_TRUE(Ready()) << kWithoutTelnetd << Peer_output();
  ASSERT_TRUE(Host_data_watch_start(window_, kMsgHostData));
  Host_data_watch_arm();
  EXPECT_TRUE(Host_data_watch_armed()) << "the connected session is watched";

  ASSERT_EQ(AddKey('q'), 1);
  emulator_->OnIdle();  // the key goes out; the host echoes it
  ASSERT_TRUE(Told()) << "the echo was told without any pass reading it";
  EXPECT_FALSE(Host_data_watch_armed()) << "once told, the watch waits for the pass";

  // The pass reads the echo; armed again, the watch is quiet until more comes.
  ASSERT_TRUE(Idle_until_view_shows("QX-READYq"));
  Host_data_watch_arm();
  EXPECT_TRUE(Host_data_watch_armed());
  ASSERT_EQ(AddKey('z'), 1);
  emulator_->OnIdle();
  ASSERT_TRUE(Told());
}

TEST_F(EchoShownTest, ThePassThatShowsTheEchoHandsItToTheTerminal) {
  ASSERT_TRUE(Ready()) << kWithoutTelnetd << Peer_output();
  ASSERT_EQ(AddKey('q'), 1);
  emulator_->OnIdle();
  ASSERT_TRUE(Host_answered());
  // A showing owed from the prompt's passes is given first (its timer).
  for (int i = 0; i < 10000 && Terminal_cells_showing_owed(); ++i) {
    qx::window::PumpUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int before = display_->told;
  emulator_->OnIdle();  // reads the echo and shows it
  ASSERT_NE(qx::test::View_rows(*view_).find("QX-READYq"), std::string::npos) << qx::test::View_rows(*view_);
  // Told at once, or, a few milliseconds after the last showing, by the
  // showing owed then.
  EXPECT_TRUE(display_->told > before || Terminal_cells_showing_owed())
      << "the pass that drew the echo left the terminal showing the cells before it";
}

}  // namespace
