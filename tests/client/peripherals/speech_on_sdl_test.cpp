// The speech engines' boxes in front of a person: the sdl display on a
// desktop in memory (Xvfb), answered with the desktop's keys (XTest). What
// the display showed with each box open is kept beside the test's scratch
// files (reboot.png, setting-error-*.png).
#include <gtest/gtest.h>

#include <thread>

#include "client/peripherals/speech_engines.h"
#include "client/shell/static_objects.h"
#include "platform/ui/automation.h"
#include "tests/client/peripherals/speech_fixture.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/platform/display/sdl_person.h"

namespace qx::test {
namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class SpeechOnSdl : public SpeechEngineTest {
 protected:
  void SetUp() override {
    SpeechEngineTest::SetUp();
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    qx::time::UseRealClock();
  }

  // As a person: answers each box that comes with the keys.
  std::thread Person(int boxes, std::string picture, std::vector<KeySym> keys) {
    return std::thread([this, boxes, picture, keys] {
      for (int box = 0; box < boxes; ++box) {
        const std::string name = picture + (boxes > 1 ? "-" + std::to_string(box) : "") + ".png";
        HWND dialog = SdlPerson{desktop_}.Answer(qx::ui::AnyMessageBox(), name, keys);
        if (!dialog) return;
        qx::ui::WaitForDialogEnd(dialog);
      }
    });
  }

  SdlDesktop* desktop_ = nullptr;
};

TEST_F(SpeechOnSdl, ThePersonPutsTheRebootOffWithTheKeys) {
  // An engine whose own libraries are missing has its folder registered.
  WriteDeviceFile(u"\\Program Files\\Quorvane\\TextToSpeech\\speech\\components\\TextToSpeech.dll", "not a library");
  qx::ui::HoldDialogs hold;
  // Yes is the default button: Tab reaches No and Return presses it.
  std::thread person = Person(1, "reboot", {XK_Tab, XK_Return});
  EXPECT_EQ(Load_speech_engines(nullptr), 0);
  person.join();
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].caption, u"Speech Not Available");
  EXPECT_EQ(ended[0].text,
            u"The device needs to be rebooted before speech will be available.\n\nDo you want to reboot the device now?");
  EXPECT_EQ(ended[0].result, IDNO);
  EXPECT_FALSE(ended[0].dismissed);
}

TEST_F(SpeechOnSdl, ThePersonAcknowledgesEachSettingErrorWithReturn) {
  Install(u"\\Program Files\\Quorvane\\SpeechToText\\SpeechToText.dll", "qxteststt");
  BOOL reboot = FALSE;
  ASSERT_EQ(Load_speech_to_text_engine(&reboot), 1);
  qx::ui::HoldDialogs hold;
  std::thread person = Person(2, "setting-error", {XK_Return});
  EXPECT_EQ(Stt_engine_apply_settings(0, u"stt_volume=3; stt_rate=fast; voice=zed"), 1);
  person.join();
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].text, u"The setting stt_volume is not supported.");
  EXPECT_EQ(ended[1].text, u"The value \"zed\" is not supported for setting stt_voice.");
  for (const auto& box : ended) {
    EXPECT_EQ(box.caption, u"Setting Error");
    EXPECT_EQ(box.result, IDOK);
    EXPECT_FALSE(box.dismissed);
  }
}

}  // namespace
}  // namespace qx::test
