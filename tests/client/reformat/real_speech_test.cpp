// The speech-to-text action with the device's real speech engines: an
// audio file of "yes please" made by espeak-ng is recognised, confirmed by
// the same file as the answer and typed; "cancel", which the action's
// grammars also accept, goes through the screen's speech-result list and
// drops the recognition. Fails, with the reason, where the engines or
// espeak-ng are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "client/peripherals/speech_engines.h"
#include "client/shell/app.h"
#include "client/shell/static_objects.h"
#include "tests/client/reformat/actions_fixture.h"
#include "tests/support/real_speech_engines.h"
#include "tests/support/wait_scale.h"

namespace {

using namespace qx::test::reformat;

class RealSpeechTest : public qx::test::ReformatActionsTest {
 protected:
  void SetUp() override {
    ReformatActionsTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string why = qx::test::Install_real_speech_engines(Root(), QX_BUILT_BIN_DIR, QX_SOURCE_DIR);
    if (!why.empty()) GTEST_FAIL() << why;
    if (std::system("command -v espeak-ng > /dev/null 2>&1") != 0)
      GTEST_FAIL() << "espeak-ng is not installed (apt-get install espeak-ng)";
    BOOL reboot = FALSE;
    Load_text_to_speech_engine(&reboot);
    Load_speech_to_text_engine(&reboot);
    // The recogniser hears files here, never a microphone.
    Stt_engine_set_audio_test_file(0, u"\\said.wav", 1, 0);
    ASSERT_TRUE(Tts_engine_available(0) && Stt_engine_available(0)) << "the installed engines did not start";
  }
  void TearDown() override {
    Shutdown_speech_engines();
    g_ExtensionManager.UnloadExtensions(EXTENSION_TEXT_TO_SPEECH);
    g_ExtensionManager.UnloadExtensions(EXTENSION_SPEECH_TO_TEXT);
    ReformatActionsTest::TearDown();
  }
  // The words as an audio file that the recogniser hears instead of the
  // microphone.
  void Say(const char* words) {
    const std::string path = WriteDeviceFile(u"\\said.wav", "");
    ASSERT_EQ(std::system(("espeak-ng -w '" + path + "' '" + words + "'").c_str()), 0);
    ASSERT_TRUE(Stt_engine_set_audio_test_file(0, u"\\said.wav", 1, 0));
  }
  // Idle steps until `done`, or about fifteen seconds of real time; the
  // recogniser's local actions run on this thread, so its messages are
  // handled as the client's loop handles them.
  bool Step_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(15));
    while (std::chrono::steady_clock::now() < end) {
      Continue_screen_actions();
      Pump_sent_messages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static void Pump_sent_messages() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  std::string Typed_characters() {
    MSG message;
    while (PeekMessageW(&message, window_, kMsgImeKeyDown, kMsgImeKeyDown, PM_REMOVE))
      typed_ += static_cast<char>(message.wParam);
    return typed_;
  }

  std::string typed_;
};

TEST_F(RealSpeechTest, YesPleaseIsRecognisedConfirmedAndTyped) {
  SpeechToText listen;
  listen.grammar = "YesNoPolite+Commands";
  listen.verify = 1;
  listen.question = "Did you say #R#?";
  listen.verifyGrammar = "YesNoPolite";
  listen.expected = "yes please";
  listen.confirmation = "Thank you.";
  listen.failure = "Again please.";
  listen.timeout = 10;
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), Modifications(24, 80, {Text(0, 0, "x", 7)}),
                       Verification({qx::test::Sign_on_test()}), Support({Speech_to_text(listen), Tts_text("done")}),
                       Speech_results({Speech_result("cancel", "action:cancel"), Speech_result("restart", "action:restart")}),
                       End()})),
            1);
  Say("yes please");
  Show_sign_on();
  EXPECT_TRUE(Step_until([&] { return Typed_characters() == "yes please"; })) << Typed_characters();

  // Said while the actions listen again, "cancel" drops the recognition:
  // the list goes on to its end.
  Say("cancel");
  Restart_supporting_actions(0, 0, nullptr);
  EXPECT_TRUE(Step_until([] { return Get_screen_action_state(0)->next == nullptr; }));
  EXPECT_EQ(Typed_characters(), "yes please") << "nothing more typed";
}

}  // namespace
