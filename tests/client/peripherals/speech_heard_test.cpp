// Speech as a person hears it: the text-to-speech engine on espeak-ng
// plays through the sound device the client's tones use. SDL's disk audio
// driver writes what the device got to a file; sox measures its length and
// loudness, and pocketsphinx hears the words back. Without a device the
// call says it failed. A program of its own: SDL reads its audio driver's
// settings once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/loader/loader.h"
#include "tests/client/peripherals/speech_fixture.h"
#include "tests/support/real_speech_engines.h"

namespace {

using qx::test::SpeechEngineTest;

std::string Run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

// One figure of sox's statistics of the raw samples the device got.
double Sox_stat(const std::string& raw, const char* figure) {
  const std::string output =
      Run_command("sox -t raw -r 22050 -e signed -b 16 -c 1 '" + raw + "' -n stat 2>&1");
  std::smatch match;
  if (!std::regex_search(output, match, std::regex(std::string(figure) + R"(:\s+([0-9.]+))"))) return -1;
  return std::stod(match[1]);
}

class SpeechHeardTest : public SpeechEngineTest {
 protected:
  void SetUp() override {
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_FAIL() << "sox is not installed (Debian sox)";
    SpeechEngineTest::SetUp();
    const std::string why = qx::test::Install_real_speech_engines(Root(), QX_BUILT_BIN_DIR, QX_SOURCE_DIR);
    if (!why.empty()) GTEST_FAIL() << why;
    raw_ = qx::test::MakeScratchFolder("speech-heard") + "/device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
    if (waveOutGetNumDevs() == 0) GTEST_FAIL() << "no SDL audio module (libsdl2-dev) to play through";
    BOOL reboot = FALSE;
    ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
  }

  std::string raw_;
};

// Spoken with no file named: the device gets about a second of speech, and
// pocketsphinx hears the words in it.
TEST_F(SpeechHeardTest, ASpokenTextIsPlayedOnTheSoundDevice) {
  ASSERT_EQ(Tts_engine_speak(0, u"yes please", 1, 0), 1);
  const double seconds = Sox_stat(raw_, R"(Length \(seconds\))");
  EXPECT_GT(seconds, 0.5) << "the speech reached the device";
  EXPECT_LT(seconds, 5.0);
  EXPECT_GT(Sox_stat(raw_, R"(RMS\s+amplitude)"), 0.02) << "and is loud enough to hear";
  // The words, from what the device got, as the recogniser hears a file.
  const std::string wave = Root() + "/heard.wav";
  Run_command("sox -t raw -r 22050 -e signed -b 16 -c 1 '" + raw_ + "' '" + wave + "'");
  BOOL reboot = FALSE;
  ASSERT_EQ(Load_speech_to_text_engine(&reboot), 1);
  ASSERT_EQ(Stt_engine_set_audio_test_file(0, u"\\heard.wav", 1, 0), 1);
  WCHAR heard[100] = {};
  LONG confidence = 0;
  ASSERT_TRUE(Stt_engine_speech_to_text(0, heard, 100, "YesNoPolite", nullptr, 0, &confidence, nullptr, 1, nullptr,
                                        nullptr, "played"));
  EXPECT_EQ(std::u16string(heard), u"yes please");
}

// A device that cannot open: the call fails and says why.
TEST_F(SpeechHeardTest, WithoutASoundDeviceTheCallFailsAndSaysWhy) {
  setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/device.raw", 1);
  EXPECT_EQ(Tts_engine_speak(0, u"nobody hears this", 1, 0), 0);
  EXPECT_EQ(Tts_error_text(), "No sound output device could play the speech.");
  setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
}

}  // namespace
