// A host floods a VT or HP session with 50 MB (an endless page) and falls
// silent: the client goes back to rest. Rest is read from the work the idle passes do (screens
// displayed, requests left standing), not from the CPU clock, which a
// loaded machine would make flaky.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "client/config/host_profile.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_session.h"
#include "client/shell/idle.h"
#include "client/shell/screen_geometry.h"
#include "client/shell/view_window.h"
#include "client/runtime/session.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/net/tcp_fixture.h"
#include "tests/support/wait_scale.h"

namespace {

class IdleAfterFloodTest : public qx::test::LoopbackHostTest {
 protected:
  // 50 MB of lines (`inverse` and `normal` around a word of each), then a
  // last line; then the idle passes at rest.
  void Flood_then_rest(const char* terminalType, const std::string& inverse, const std::string& normal);
  qx::test::LoopbackPeer host_;
};

void IdleAfterFloodTest::Flood_then_rest(const char* terminalType, const std::string& inverse,
                                         const std::string& normal) {
  HostProfile profile = qx::test::Loopback_profile(host_.Port(), terminalType);
  Copy_host_profile_to_session(0, &profile);
  Telnet_connect(0);
  ASSERT_TRUE(Idle_until([] { return Get_telnet_session(0)->connect_state == kTelnetConnected; }));
  ASSERT_TRUE(host_.WaitAccepted());

  constexpr size_t kFlood = 50u * 1024u * 1024u;
  std::string block;
  for (int line = 0; block.size() < 64 * 1024; ++line)
    block += inverse + "flood" + normal + " line " + std::to_string(line) + " of a host that will not stop talking\r\n";
  std::atomic<bool> sent{false};
  std::thread flood([&] {
    for (size_t total = 0; total < kFlood; total += block.size()) host_.Send(block);
    host_.Send("flood over\r\n");
    sent = true;
  });
  // Passes as the timer runs them until the last bytes are on the screen;
  // the bound is generous for a loaded machine and never reached when well.
  const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(300));
  bool over = false;
  while (!over && std::chrono::steady_clock::now() < end) {
    emulator_->OnIdle();
    over = sent && qx::test::View_rows(*view_).find("flood over") != std::string::npos;
  }
  flood.join();
  ASSERT_TRUE(over) << qx::test::View_rows(*view_);

  // A few passes may still finish what the flood left; then none displays.
  for (int pass = 0; pass < 50 && g_bDisplayUpdateRequested; ++pass) emulator_->OnIdle();
  const unsigned long displayed = Display_screens_made();
  for (int pass = 0; pass < 500; ++pass) {
    emulator_->OnIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(Display_screens_made() - displayed, 0u) << "screens displayed by 500 idle passes at rest";
  EXPECT_FALSE(g_bDisplayUpdateRequested);
  EXPECT_NE(qx::test::View_rows(*view_).find("flood over"), std::string::npos);
}

TEST_F(IdleAfterFloodTest, AfterA50MegabyteFloodOfAVtSessionTheIdlePassesDisplayNothing) {
  Flood_then_rest("VT220", "\x1b[7m", "\x1b[0m");
}

TEST_F(IdleAfterFloodTest, AfterA50MegabyteFloodOfAnHpSessionTheIdlePassesDisplayNothing) {
  Flood_then_rest("HP", "\x1b&dB", "\x1b&d@");
}

// A host that changes the window's size and the column mode without
// pause (a window-size request, 132 and 80 columns, thousands of times in
// 400 KB, two hundred blocks read) has the window laid out and painted at
// most once a pass, never once a block, and the screen ends in the size
// asked last with the text written after it.
TEST_F(IdleAfterFloodTest, SizeChurnIsLaidOutOnceAPassAndEndsInTheSizeAskedLast) {
  HostProfile profile = qx::test::Loopback_profile(host_.Port(), "VT220");
  Copy_host_profile_to_session(0, &profile);
  Telnet_connect(0);
  ASSERT_TRUE(Idle_until([] { return Get_telnet_session(0)->connect_state == kTelnetConnected; }));
  ASSERT_TRUE(host_.WaitAccepted());
  ASSERT_EQ(Get_screen_columns(0), 80);
  std::string churn;
  const char* const steps[] = {"\x1b[8;9999;9999t", "\x1b[?3h", "\x1b[8;24;80t", "x\x1b[?3l", "\x1b[8;30;100t"};
  for (size_t i = 0; churn.size() < 400 * 1024; ++i) churn += steps[i % std::size(steps)];
  churn += "\x1b[?3h\x1b[8;24;132t\x1b[2;1Hwhat the host wrote at 132 columns\x1b[2;120Hend";
  const int before = View_resize_count();
  std::thread host([&] { host_.Send(churn); });
  int passes = 0;
  const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(60));
  while (qx::test::View_rows(*view_).find("at 132 columns") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    emulator_->OnIdle();
    ++passes;
  }
  host.join();
  for (int pass = 0; pass < 5; ++pass) emulator_->OnIdle();
  passes += 5;
  const int resizes = View_resize_count() - before;
  EXPECT_LE(resizes, passes) << "lay-outs for " << passes << " passes of " << churn.size() / 2000 << " blocks";
  EXPECT_EQ(Get_screen_columns(0), 132);
  EXPECT_EQ(view_->GetColumns(), 132);
  const std::string rows = qx::test::View_rows(*view_);
  EXPECT_NE(rows.find("what the host wrote at 132 columns"), std::string::npos) << rows;
  EXPECT_NE(rows.find("end"), std::string::npos) << rows;
  EXPECT_EQ(rows.find('x'), std::string::npos) << "the churn's own text was erased by the last change: " << rows;
}

}  // namespace
