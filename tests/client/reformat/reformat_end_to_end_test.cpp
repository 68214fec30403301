// A reformatted screen the whole way, on the manual clock: the recorded
// 5250 sign-on served by replay.py on a loopback port, REFORMAT.BIN (from
// the fixture writer) recognising its screen and reshaping it, the client's
// idle passes doing the rest. The layout's cells are checked, a tap lands
// in the user field, the value the layout wrote into it reaches the host
// with the typed password, and the host's next screen leaves the layout
// and runs its closing actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/reformat/reformat_runtime.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/emulation/screen5250.h"
#include "client/shell/key_input.h"
#include "client/runtime/session.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/reformat/layout_view.h"
#include "tests/client/reformat/speech_fakes.h"
#include "tests/shared/reformat/reformat_fixture.h"
#include "tests/shared/script/script_builder.h"

namespace {

using namespace qx::test::reformat;
using qx::test::ScriptBuilder;

constexpr const char* kWithoutPython = "python3 with yaml is not installed (apt-get install python3-yaml)";
constexpr DisplayAttribute kRestyle = 0x0000001E;
constexpr WORD kKey5250Enter = 0x000A;
// Client steps of login.yml: six of telnet negotiation, then the sign-on.
constexpr size_t kSignOnStep = 6;

class ReformatEndToEndTest : public qx::test::LoopbackHostTest {
 protected:
  void SetUp() override {
    LoopbackHostTest::SetUp();
    if (HasFatalFailure()) return;
    qx::time::UseManualClock(1700000000000LL, 5000);
    Reset_reformat_runtime();
  }
  void TearDown() override {
    Reset_reformat_runtime();
    Free_all_scripts();
    LoopbackHostTest::TearDown();
  }
  static void Load_script(const char* name) {
    ScriptBuilder script(name);
    script.Action(4);  // Return
    QX_Macro** tail = &g_pLoadedScripts;
    while (*tail) tail = &(*tail)->next;
    *tail = script.Take().release();
  }
  std::string Layout_row(int row) { return qx::test::Layout_row(*view_, row); }
  void Type(const std::string& text) {
    for (char character : text) {
      EXPECT_EQ(AddKey(static_cast<WORD>(static_cast<unsigned char>(character))), 1);
      Idle_until_keys_taken();
    }
  }
};

TEST_F(ReformatEndToEndTest, TheRecordedSignOnIsReshapedFilledSentAndLeft) {
  if (!Serve_flow("tn5250/login.yml", {"--full"})) GTEST_FAIL() << kWithoutPython;
  Load_script("Greet");
  Load_script("Logoff");
  WriteDeviceFile(u"\\Program Files\\Sablirox\\REFORMAT.BIN",
                  Join({Screen(), Header("Sign On", "The recorded sign-on"),
                        Modifications(6, 50,
                                      {Text(0, 0, "Please sign on", 0x0000000E), Copy_region(5, 16, 2, 0, 2, 47, 2, kRestyle),
                                       Field_value(5, 52, 10, "TESTUSR")}),
                        Verification({Text_matches(0, 35, u"Sign On"), Field(5, 52, 10)}),
                        Support({Script("Greet", 1, 0), Tts_text("Please sign on")}),
                        Closing({Closing_script("Logoff", 0, 3000)}), End()}));
  ASSERT_EQ(Load_reformat_file(u"\\Program Files\\Sablirox\\REFORMAT.BIN"), 1);
  qx::test::FakeSpeaker speaker;
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() != 0; })) << qx::test::View_rows(*view_) << Peer_output();
  ASSERT_TRUE(Idle_until([&] { return Layout_row(2).find("TESTUSR") != std::string::npos; }));

  // The layout: its text, the two rows copied, the value in the user field,
  // restyled while the host cursor is in them.
  EXPECT_EQ(Layout_row(0), "Please sign on" + std::string(36, ' '));
  EXPECT_EQ(Layout_row(2).substr(0, 47), Row(5).substr(16, 47));
  EXPECT_EQ(Layout_row(2).substr(0, 14), "User  . . . . ");
  EXPECT_EQ(Layout_row(2).substr(36, 10), "TESTUSR   ");
  EXPECT_EQ(Layout_row(3).substr(0, 47), Row(6).substr(16, 47));
  EXPECT_EQ(qx::test::Layout_attribute(*view_, 2, 0) & ~0xFE600000u, kRestyle);
  // Its support actions: the script started and the text spoken.
  EXPECT_EQ(speaker.said, std::vector<std::string>{"speak \"Please sign on \""});
  EXPECT_NE(Log().find("Starting script \"Greet\""), std::string::npos);

  // A tap on the user field's third cell puts the host cursor there.
  qx::test::Tap_layout(*view_, 2, 38);
  const Screen5250* screen = Get_5250_screen(0);
  EXPECT_EQ(screen->cursor_row, 5);
  EXPECT_EQ(screen->cursor_column, 54);
  qx::test::Tap_layout(*view_, 3, 36);
  EXPECT_EQ(screen->cursor_row, 6);
  EXPECT_EQ(screen->cursor_column, 52);
  Type("TESTPSW");
  EXPECT_EQ(AddKey(kKey5250Enter), 1);
  Idle_until_keys_taken();

  // The host got the value with the password, as the recorded client sent
  // them; its next screen leaves the layout and runs the closing script.
  ASSERT_TRUE(Idle_until([&] { return qx::test::Replay_client_steps(Peer_output(), "C< got").size() > kSignOnStep; }))
      << Peer_output();
  const std::vector<std::string> ours = qx::test::Replay_client_steps(Peer_output(), "C< got");
  const std::vector<std::string> recorded = qx::test::Replay_client_steps(Peer_output(), "   want");
  // Byte 9 is the opcode, which the recorded client did not echo (see the
  // keys end-to-end test).
  EXPECT_EQ(ours[kSignOnStep].substr(0, 18), recorded[kSignOnStep].substr(0, 18));
  EXPECT_EQ(ours[kSignOnStep].substr(20), recorded[kSignOnStep].substr(20));
  EXPECT_NE(ours[kSignOnStep].find("110635e3c5e2e3e4e2d9"), std::string::npos) << "TESTUSR in the user field";
  ASSERT_TRUE(Idle_until([] { return Reformatted_screen_active() == 0; })) << qx::test::View_rows(*view_);
  EXPECT_EQ(view_->GetReformattedLayout(), nullptr);
  ASSERT_TRUE(Idle_until([&] { return Log().find("Starting script \"Logoff\"") != std::string::npos; }));
  EXPECT_NE(Log().find("Reformatting is being disabled, as the screen has changed."), std::string::npos);
  qx::time::AdvanceManualClock(3000);
  ASSERT_TRUE(Idle_until([&] { return Log().find("Reformatter moving to the next closing action") != std::string::npos; }));
}

}  // namespace
