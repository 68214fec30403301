// The real engines through the client's wrappers: espeak-ng says a phrase
// into a WAV file, pocketsphinx hears it back with the closed grammars of
// grammar.gcf; the settings the client's start-up and scripts use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/devices/sound_signs.h"
#include "platform/loader/loader.h"
#include "tests/client/peripherals/speech_fixture.h"
#include "tests/support/mapped_libraries.h"
#include "tests/support/real_speech_engines.h"

namespace {

using qx::test::SpeechEngineTest;

class RealSpeechEnginesTest : public SpeechEngineTest {
 protected:
  void SetUp() override {
    SpeechEngineTest::SetUp();
    const std::string why = qx::test::Install_real_speech_engines(Root(), QX_BUILT_BIN_DIR, QX_SOURCE_DIR);
    if (!why.empty()) GTEST_FAIL() << why;
    BOOL reboot = FALSE;
    ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
    ASSERT_EQ(Load_speech_to_text_engine(&reboot), 1);
    EXPECT_FALSE(reboot);
    speakInto_ = reinterpret_cast<SttSetAudioTestFileWFunction>(
        GetProcAddress(g_pTextToSpeech->m_hModule, "TTS_SetAudioTestFileW"));
    ASSERT_NE(speakInto_, nullptr);
  }

  // The phrase spoken into a WAV file; its size in bytes.
  size_t Say(const char16_t* phrase) {
    speakInto_(0, u"\\said.wav", 0, 0);
    EXPECT_EQ(Tts_engine_speak(0, phrase, 1, 0), 1);
    return ReadDeviceFile(u"\\said.wav").size();
  }

  std::u16string Hear(const char* grammar, LONG* confidence = nullptr) {
    EXPECT_EQ(Stt_engine_set_audio_test_file(0, u"\\said.wav", 1, 0), 1);
    WCHAR heard[100] = {};
    LONG unused = 0;
    if (!Stt_engine_speech_to_text(0, heard, 100, grammar, nullptr, 0, confidence ? confidence : &unused, nullptr, 1,
                                   nullptr, nullptr, "round trip"))
      return u"(nothing)";
    return heard;
  }

  SttSetAudioTestFileWFunction speakInto_ = nullptr;
};

// A machine without a sound card or server has no microphone: the look
// answers so without loading sphinxbase's capture library and the sound
// servers' libraries it brings.
TEST_F(RealSpeechEnginesTest, WithoutASoundDeviceTheMicrophoneLookLoadsNothing) {
  char folder[] = "/tmp/qx-no-sound-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string server = getenv("PULSE_SERVER") ? getenv("PULSE_SERVER") : "";
  for (const char* name : {"PULSE_SERVER", "SDL_AUDIODRIVER", "AUDIODEV", "PIPEWIRE_REMOTE", "JACK_DEFAULT_SERVER",
                           "AUDIODEVICE", "AUDIOSERVER", "ALSA_CONFIG_PATH", "XDG_CONFIG_HOME"})
    unsetenv(name);
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  qx::devices::SetAudioSignsRoot(folder);
  EXPECT_EQ(Stt_engine_available(0), 0);
  EXPECT_EQ(qx::test::Mapped_libraries().find("libsphinxad"), std::string::npos);
  qx::devices::SetAudioSignsRoot("");
  setenv("PULSE_SERVER", server.c_str(), 1);
  rmdir(folder);
}

// pocketsphinx and sphinxbase (with BLAS, LAPACK and the Fortran run-time)
// are loaded when the decoder is first needed: engines loaded and set up as
// every start does them, with nothing recognised yet, have not loaded them.
TEST_F(RealSpeechEnginesTest, TheRecognisersLibrariesAreLoadedAtTheFirstRecognitionNotAtStart) {
  for (const char* library : {"libpocketsphinx", "libsphinxbase", "liblapack"})
    EXPECT_FALSE(qx::test::Library_mapped(library)) << library;
  Say(u"yes");
  EXPECT_EQ(Hear("YesNoPolite"), u"yes");
  EXPECT_TRUE(qx::test::Library_mapped("libpocketsphinx"));
}

// espeak-ng's own audio output and sphinxbase's microphone library brought
// the sound servers' client libraries (some twenty, about 2 MB) into every
// start, though the engines speak into the wave output and hear files.
TEST_F(RealSpeechEnginesTest, TheEnginesLoadNoSoundServerLibraryUntilAMicrophoneIsWanted) {
  Say(u"yes");
  EXPECT_EQ(Stt_engine_set_audio_test_file(0, u"\\said.wav", 0, 0), 1);
  WCHAR heard[20] = {};
  EXPECT_EQ(Stt_engine_speech_to_text(0, heard, 20, "YesNoPolite", nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr, ""),
            1);
  EXPECT_EQ(std::u16string(heard), u"yes");
  std::istringstream lines(qx::test::Mapped_libraries());
  for (std::string line; std::getline(lines, line);) {
    for (const char* name : {"libpulse", "libasound", "libsphinxad", "libsndfile"})
      EXPECT_EQ(line.find(name), std::string::npos) << line;
    if (line.find("libpcaudio") != std::string::npos) {
      EXPECT_NE(line.find(QX_BUILT_BIN_DIR), std::string::npos) << "espeak-ng's own audio output: " << line;
    }
  }
  Stt_engine_available(0);
  EXPECT_NE(qx::test::Mapped_libraries().find("libsphinxad"), std::string::npos) << "the microphone's library, once wanted";
}

// "Speech is available" at every start was synthesised on a machine with
// no sound device, then found nowhere to play: the call fails as it did,
// and espeak-ng is not asked.
TEST_F(RealSpeechEnginesTest, WithNoSoundDeviceATextFailsAsBeforeWithoutBeingSynthesised) {
  setenv("SDL_AUDIODRIVER", "qx-none", 1);
  using Count = LONG (*)();
  auto syntheses = reinterpret_cast<Count>(GetProcAddress(g_pTextToSpeech->m_hModule, "TTS_SynthesesForTest"));
  ASSERT_NE(syntheses, nullptr);
  const LONG before = syntheses();
  EXPECT_EQ(Tts_engine_speak(0, u"Speech is available", 1, 0), 0);
  EXPECT_EQ(Tts_error_text(), "No sound output device could play the speech.");
  EXPECT_EQ(syntheses(), before);
  EXPECT_GT(Say(u"yes"), 44u) << "a text spoken into a file is synthesised still";
  EXPECT_EQ(syntheses(), before + 1);
  unsetenv("SDL_AUDIODRIVER");
}

// Speech shut down and started again while its library stays loaded (a
// second user holds it, as a sanitized build holds every library): each
// start speaks and each shut-down returns. espeak-ng, ended at a shut-down
// and started again in the same process, never returned from the next end.
TEST_F(RealSpeechEnginesTest, SpeechStartsAndShutsDownAgainWhileItsLibraryStaysLoaded) {
  char16_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(g_pTextToSpeech->m_hModule, path, MAX_PATH), 0u);
  const HMODULE kept = LoadLibraryW(path);
  ASSERT_NE(kept, nullptr);
  EXPECT_GT(Say(u"yes"), 44u);
  for (int again = 0; again < 2; ++again) {
    SCOPED_TRACE(again);
    Shutdown_speech_engines();
    g_ExtensionManager.UnloadExtensions(EXTENSION_TEXT_TO_SPEECH);
    BOOL reboot = FALSE;
    ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
    ASSERT_EQ(g_pTextToSpeech->m_hModule, kept) << "the same library, still loaded";
    EXPECT_GT(Say(u"yes"), 44u);
  }
  Shutdown_speech_engines();
  FreeLibrary(kept);
}

// espeak-ng starts (its phoneme data, every voice file listed) when a text
// is first synthesised or the language is first read or set, not with the
// engine: a start asks only the other settings and, with no sound device,
// a text that nothing could play.
TEST_F(RealSpeechEnginesTest, EspeakStartsAtTheFirstTextOrLanguageNotWithTheEngine) {
  using Started = LONG (*)();
  auto started = reinterpret_cast<Started>(GetProcAddress(g_pTextToSpeech->m_hModule, "TTS_StartedForTest"));
  ASSERT_NE(started, nullptr);
  setenv("SDL_AUDIODRIVER", "qx-none", 1);
  EXPECT_EQ(Tts_engine_available(0), 1);
  EXPECT_EQ(Tts_engine_speak(0, u"Speech is available", 1, 0), 0);
  for (const char* name : {"rate", "volume", "pitch"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Tts_engine_is_setting_available(0, name), 1);
    const int value = Tts_engine_get_setting(0, name);
    EXPECT_EQ(Tts_engine_get_setting_max(0, name), 10);
    EXPECT_EQ(Tts_engine_change_setting(0, name, value), 1);
    EXPECT_EQ(Tts_engine_find_setting_value(0, name, Tts_engine_get_setting_value_desc(0, name, value), 0), value);
  }
  EXPECT_EQ(started(), 0);
  unsetenv("SDL_AUDIODRIVER");
  const int language = Tts_engine_get_setting(0, "language");
  EXPECT_EQ(started(), 1);
  EXPECT_STREQ(Tts_engine_get_setting_value_desc(0, "language", language), "en-us");
  EXPECT_GT(Tts_engine_get_setting_max(0, "language"), 0);
}

TEST_F(RealSpeechEnginesTest, TheFirstTextStartsEspeakAndIsSpokenWhole) {
  using Started = LONG (*)();
  auto started = reinterpret_cast<Started>(GetProcAddress(g_pTextToSpeech->m_hModule, "TTS_StartedForTest"));
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started(), 0);
  EXPECT_GT(Say(u"yes"), 44u);
  EXPECT_EQ(started(), 1);
  EXPECT_EQ(Hear("YesNoPolite"), u"yes");
}

TEST_F(RealSpeechEnginesTest, WhatIsSpokenIsHeardBackWithTheClosedGrammars) {
  struct Case {
    const char16_t* phrase;
    const char* grammar;
  };
  const Case cases[] = {{u"yes please", "YesNoPolite"},        {u"no thank you", "YesNoPolite"},
                        {u"cancel", "Commands"},               {u"restart", "Commands"},
                        {u"restart", "YesNoPolite+Commands"}, {u"yes", "yesnopolite.bnf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grammar);
    Say(c.phrase);
    LONG confidence = -1;
    EXPECT_EQ(Hear(c.grammar, &confidence), c.phrase);
    EXPECT_GT(confidence, 0);
    EXPECT_LE(confidence, 100);
  }
}

TEST_F(RealSpeechEnginesTest, ASpokenTextIsWholeInItsFileWhenTheCallReturns) {
  const size_t size = Say(u"Speech is available");
  ASSERT_GT(size, 44u);
  const std::string wave = ReadDeviceFile(u"\\said.wav");
  auto number = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(wave[at]) | static_cast<unsigned char>(wave[at + 1]) << 8 |
                                 static_cast<unsigned char>(wave[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<unsigned char>(wave[at + 3])) << 24);
  };
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  EXPECT_EQ(number(4), size - 8);
  EXPECT_EQ(number(24), 22050u);
  EXPECT_EQ(number(40), size - 44);
}

TEST_F(RealSpeechEnginesTest, TheStartUpFindsAnEnglishVoiceAndTheSettingsApplyByIndexOrText) {
  const int language = Tts_engine_get_setting(0, "language");
  EXPECT_STREQ(Tts_engine_get_setting_value_desc(0, "language", language), "en-us");
  EXPECT_EQ(Tts_engine_apply_settings(0, u"tts_rate=250, tts_volume=3; pitch = \"60\"", nullptr, nullptr, nullptr, 0, 1), 1);
  EXPECT_STREQ(Tts_engine_get_setting_value_desc(0, "rate", Tts_engine_get_setting(0, "rate")), "250");
  EXPECT_STREQ(Tts_engine_get_setting_value_desc(0, "volume", Tts_engine_get_setting(0, "volume")), "60");
  EXPECT_STREQ(Tts_engine_get_setting_value_desc(0, "pitch", Tts_engine_get_setting(0, "pitch")), "60");
  EXPECT_EQ(Tts_engine_find_setting_value(0, "language", "EN-US", 0), language);
  EXPECT_EQ(Stt_engine_apply_settings(0, u"stt_timeout=5"), 1);
  EXPECT_STREQ(Stt_engine_get_setting_value_desc(0, "timeout", Stt_engine_get_setting(0, "timeout")), "6");
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(RealSpeechEnginesTest, TheRecogniserIsAvailableOnlyWithAFileWhereNoMicrophoneOpens) {
  // The microphone that does not open leaves nothing on the standard error,
  // which is the person's screen under the text display.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Stt_engine_available(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Say(u"no");
  EXPECT_EQ(Stt_engine_set_audio_test_file(0, u"\\said.wav", 0, 0), 1);
  EXPECT_EQ(Stt_engine_available(0), 1);
  WCHAR heard[20] = {};
  EXPECT_EQ(Stt_engine_speech_to_text(0, heard, 20, "YesNoPolite", nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr, ""),
            1);
  EXPECT_EQ(std::u16string(heard), u"no");
  EXPECT_EQ(Stt_engine_available(0), 0) << "a file given once serves one recognition";
}

// The model and its dictionary, most of a start-up's time and memory, load
// when a recognition first needs them, not when the engine starts.
TEST_F(RealSpeechEnginesTest, TheRecognisersModelLoadsOnlyWhenARecognitionNeedsIt) {
  using Loaded = LONG (*)();
  auto loaded = reinterpret_cast<Loaded>(GetProcAddress(g_pSpeechToText->m_hModule, "STT_ModelLoadedForTest"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded(), 0) << "started, nothing heard yet";
  EXPECT_EQ(Stt_engine_available(0), 0);
  EXPECT_EQ(loaded(), 0) << "asking whether it can listen loads nothing";
  Say(u"yes");
  EXPECT_EQ(Hear("YesNoPolite"), u"yes");
  EXPECT_EQ(loaded(), 1);
}

TEST_F(RealSpeechEnginesTest, AGrammarThatIsNotInTheCollectionIsAnErrorOfTheRequest) {
  Say(u"yes");
  EXPECT_EQ(Hear("Digits"), u"(nothing)");
  WCHAR error[200];
  Stt_engine_get_error_desc(0, error, 200);
  EXPECT_EQ(std::u16string(error), u"The grammar \"digits\" is not known.");
}

}  // namespace
