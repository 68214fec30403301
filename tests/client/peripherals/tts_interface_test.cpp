// The text-to-speech interface with the scripted engine: where the engine
// is found, the settings lists, the queue that its thread speaks, the
// per-call settings, cancelling, the requests of message 9464 and the
// shutdown of an engine that does not give its call up.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "tests/client/peripherals/speech_fixture.h"

namespace {

using qx::test::SpeechEngineTest;

constexpr const char16_t* kEnginePath = u"\\Program Files\\Vendor\\Speech\\TextToSpeech.dll";

// A test loads the engine, calls the wrappers and compares the engine's whole log. Queued texts
// are spoken on another thread, so Wait_idle has to come before the log is read; a log read too
// early would lack its last lines.
class TextToSpeechInterfaceTest : public SpeechEngineTest {
 protected:
  // The scripted engine named by the registry, loaded.
  HMODULE Load_engine(const char* library = "qxtesttts") {
    HMODULE engine = Install(kEnginePath, library);
    Set_machine_text(u"SOFTWARE\\Quorvane\\TextToSpeech", u"ExtensionDllPath", kEnginePath);
    BOOL reboot = FALSE;
    EXPECT_EQ(Load_text_to_speech_engine(&reboot), 1);
    EXPECT_FALSE(reboot);
    // Reading the log also empties it. This drops whatever the engine wrote while loading, so that
    // a test compares nothing but the lines of its own calls.
    Log(engine);
    return engine;
  }
  bool Wait_idle() {
    return Pump_until([] { return Tts_engine_all_complete() == 1; });
  }
  // Taking the boxes empties their list, so a call returns those shown since the last one. Caption
  // and style are checked here and the tests compare the texts alone.
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const auto& box : qx::ui::TakeMessageBoxes()) {
      EXPECT_EQ(box.caption, u"Setting Error");
      EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
      texts.push_back(box.text);
    }
    return texts;
  }
};

TEST_F(TextToSpeechInterfaceTest, WithoutAnEngineNothingLoadsAndEveryWrapperAnswersItsFixedResult) {
  BOOL reboot = FALSE;
  EXPECT_EQ(Load_text_to_speech_engine(&reboot), 0);
  EXPECT_FALSE(reboot);
  EXPECT_EQ(g_pTextToSpeech, nullptr);
  EXPECT_EQ(Tts_engine_available(0), 0);
  EXPECT_EQ(Tts_engine_cancel(0), 0);
  EXPECT_EQ(Tts_engine_is_setting_available(0, "rate"), 0);
  // -1 stands for no value, because 0 is a value that a setting can have: the list test sets the
  // rate to 0.
  EXPECT_EQ(Tts_engine_get_setting(0, "rate"), -1);
  EXPECT_EQ(Tts_engine_get_setting_max(0, "rate"), -1);
  EXPECT_STREQ(Tts_engine_get_setting_value_desc(0, "rate", 1), "");
  EXPECT_EQ(Tts_engine_change_setting(0, "rate", 1), 0);
  EXPECT_EQ(Tts_engine_find_setting_value(0, "rate", "fast", 0), -1);
  // Mended: 0 here would keep a script that waits for speech waiting for
  // ever.
  EXPECT_EQ(Tts_engine_all_complete(), 1);
  // Starts non-empty, so that the empty string expected below proves that the function wrote its
  // terminator and did not just leave the buffer alone.
  char error[8] = "x";
  Tts_engine_get_error_desc_ansi(0, error, sizeof error);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(Tts_engine_has_speaker_calibration(), 0);
  EXPECT_EQ(Tts_engine_do_speaker_calibration(nullptr), 0);
  EXPECT_EQ(Tts_engine_add_setting_to_queue(0, "rate", 1), 0);
  EXPECT_EQ(Tts_engine_speak_ansi(0, "a", 0, 0), 0);
  EXPECT_EQ(Tts_engine_speak(0, u"a", 0, 0), 0);
  EXPECT_EQ(Tts_engine_speak_with_settings(0, u"a", 0, 0, "tts_rate=1"), 0);
  EXPECT_EQ(Perform_speech_request(nullptr), 0);
  // One unsupported setting does not end the list: both items get their box. The second is
  // reported as tts_voice, so a name without the prefix is given it.
  EXPECT_EQ(Tts_engine_apply_settings(0, u"tts_rate=1; voice=bob", nullptr, nullptr, nullptr, 0, 1), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"The setting tts_rate is not supported.",
                                                  u"The setting tts_voice is not supported."}));
}

TEST_F(TextToSpeechInterfaceTest, TheEngineIsFoundWhereTheRegistryOrTheDefaultsSayInOrder) {
  struct Case {
    const char* what;
    std::u16string key, path, alternative;  // registry (key empty: none)
    std::u16string installed;               // where the library lies
  };
  const std::u16string defaultPath = u"\\Program Files\\Quorvane\\TextToSpeech\\speech\\components\\TextToSpeech.dll";
  const std::u16string secondDefault = u"\\Program Files\\Nuance\\Vocalizer\\common\\speech\\components\\TextToSpeechVoc.dll";
  const Case cases[] = {
      {"the registry path", u"SOFTWARE\\Quorvane\\TextToSpeech", kEnginePath, u"", kEnginePath},
      {"the alternative when the path names nothing", u"SOFTWARE\\Quorvane\\TextToSpeech", u"\\nowhere.dll",
       kEnginePath, kEnginePath},
      {"the first default", u"", u"", u"", defaultPath},
      {"the second flavour's key", u"SOFTWARE\\Quorvane\\TextToSpeechVoc", kEnginePath, u"", kEnginePath},
      {"the second flavour's last default", u"", u"", u"", secondDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a device without the files and registry values of the case before, or an
    // earlier engine could be found first. The pair sits between the framework's own SetUp and
    // TearDown, so the calls stay balanced.
    TearDown();
    SetUp();
    Install(c.installed.c_str(), "qxtesttts");
    if (!c.key.empty()) {
      Set_machine_text(c.key.c_str(), u"ExtensionDllPath", c.path);
      if (!c.alternative.empty()) Set_machine_text(c.key.c_str(), u"ExtensionDllPathAlt", c.alternative);
    }
    BOOL reboot = FALSE;
    ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
    std::u16string loaded;
    ASSERT_TRUE(qx::loader::ModuleFileName(g_pTextToSpeech->m_hModule, loaded));
    EXPECT_EQ(_wcsicmp(loaded.c_str(), c.installed.c_str()), 0) << std::string(loaded.begin(), loaded.end());
  }
}

TEST_F(TextToSpeechInterfaceTest, ASecondFlavourEngineOutsideProgramFilesIsCopiedAndRememberedInTheConfigurationFolder) {
  Install(u"\\Engines\\Voc\\Engine.dll", "qxtesttts");
  Set_machine_text(u"SOFTWARE\\Quorvane\\TextToSpeechVoc", u"ExtensionDllPath", u"\\Engines\\Voc\\Engine.dll");
  BOOL reboot = FALSE;
  ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
  std::u16string loaded;
  ASSERT_TRUE(qx::loader::ModuleFileName(g_pTextToSpeech->m_hModule, loaded));
  EXPECT_EQ(_wcsicmp(loaded.c_str(), u"\\Program Files\\Sablirox\\TextToSpeechVoc.dll"), 0);
  const std::u16string remembered = u"\\Engines\\Voc\\Engine.dll";
  const std::string bytes = ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\TextToSpeechVocDir.txt");
  // The path has 23 units, so the file holds (23 + 1) * 2 = 48 bytes. The raw bytes are compared
  // because a comparison as text could hide a mark at the start or a lost terminator.
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(remembered.c_str()), (remembered.size() + 1) * 2))
      << "UTF-16 with its terminator, no byte-order mark";

  // The remembered path is found again without the registry.
  TearDown();
  SetUp();
  Install(u"\\Engines\\Voc\\Engine.dll", "qxtesttts");
  WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\TextToSpeechVocDir.txt", bytes);
  ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
}

// The folder that the loader's SystemPath holds.
std::vector<std::u16string> System_path() {
  std::vector<std::u16string> strings;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Loader", 0, KEY_READ, &key) != ERROR_SUCCESS) return strings;
  char16_t data[2000] = {};
  // Two bytes are held back so that the last unit of the zeroed array stays 0 whatever is read,
  // and the walk over the strings below finds an end.
  DWORD size = sizeof data - 2, type = 0;
  RegQueryValueExW(key, u"SystemPath", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // A multi-string ends with the terminator of its last string and one more zero. A single folder
  // of 29 units takes 31, so units 29 and 30 are both 0.
  EXPECT_EQ(data[size / 2 - 1], 0);
  EXPECT_EQ(data[size / 2 - 2], 0) << "ends with its closing empty string";
  for (const char16_t* at = data; *at; at += std::u16string(at).size() + 1) strings.push_back(at);
  return strings;
}

TEST_F(TextToSpeechInterfaceTest, AnEngineThatCannotLoadHasItsFolderAddedOnceAndAsksForARebootOnEveryStart) {
  // The file is there to be found but is no library, so the search succeeds and the load fails.
  // That is the case that asks for a reboot.
  WriteDeviceFile(kEnginePath, "not a library");
  Set_machine_text(u"SOFTWARE\\Quorvane\\TextToSpeech", u"ExtensionDllPath", kEnginePath);
  // The device is not reset between the two starts. The second one meets the folder that the first
  // added and must not add it again, yet it still has to ask for the reboot.
  for (int start = 0; start < 2; ++start) {
    BOOL reboot = FALSE;
    EXPECT_EQ(Load_text_to_speech_engine(&reboot), 0);
    EXPECT_TRUE(reboot) << "start " << start;
    EXPECT_EQ(System_path(), (std::vector<std::u16string>{u"\\Program Files\\Vendor\\Speech\\"}));
  }
}

TEST_F(TextToSpeechInterfaceTest, TheSecondFlavourPutsItsFolderFirstAndDropsOldFoldersThatNoLongerFit) {
  // Each old folder takes 17 units and a terminator, so twelve of them and the closing zero make
  // 12 * 18 + 1 = 217 units. The new folder adds 58, which gives 275 units or 550 bytes. That is
  // more than the 520 checked below, so an old folder has to go.
  std::vector<char16_t> old;
  for (int i = 0; i < 12; ++i) {
    const std::u16string folder = u"\\Folder number " + std::u16string(1, u'A' + i) + u"\\";
    old.insert(old.end(), folder.begin(), folder.end());
    old.push_back(0);
  }
  old.push_back(0);
  HKEY key;
  DWORD disposition;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Loader", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
  RegSetValueExW(key, u"SystemPath", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(old.data()),
                 static_cast<DWORD>(old.size() * 2));
  RegCloseKey(key);
  WriteDeviceFile(u"\\Program Files\\Nuance\\Vocalizer\\common\\speech\\components\\TextToSpeechVoc.dll", "x");
  BOOL reboot = FALSE;
  EXPECT_EQ(Load_text_to_speech_engine(&reboot), 0);
  EXPECT_TRUE(reboot);
  const std::vector<std::u16string> path = System_path();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], u"\\Program Files\\Nuance\\Vocalizer\\common\\speech\\components\\");
  // Starts at 1 for the closing empty string. With eleven old folders the list takes 1 + 58 + 11 *
  // 18 = 257 units, 514 bytes.
  size_t units = 1;
  for (const auto& s : path) units += s.size() + 1;
  EXPECT_LE(units * 2, 520u);
  // The new folder is path[0], so the last of n strings is old folder n - 2, counted from A as 0.
  // Twelve strings end with number 10, which is K.
  EXPECT_EQ(path.back(), u"\\Folder number " + std::u16string(1, u'A' + static_cast<char16_t>(path.size() - 2)) +
                             u"\\")
      << "the old folders kept are the first ones";
}

TEST_F(TextToSpeechInterfaceTest, AnEngineThatIsNotReadyIsNotKept) {
  HMODULE engine = Install(kEnginePath, "qxtesttts");
  Set_machine_text(u"SOFTWARE\\Quorvane\\TextToSpeech", u"ExtensionDllPath", kEnginePath);
  // There are two stages at which an engine can drop out. One that fails to initialise is refused
  // by the load itself; one that initialises but is not available passes the load and goes with
  // Keep_available_speech_engines.
  Control(engine, "initialize=0");
  BOOL reboot = FALSE;
  EXPECT_EQ(Load_text_to_speech_engine(&reboot), 0);
  EXPECT_EQ(g_ExtensionManager.FindExtension(EXTENSION_TEXT_TO_SPEECH, 0), nullptr);

  Control(engine, "initialize=1");
  Control(engine, "available=0");
  ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
  Keep_available_speech_engines();
  EXPECT_EQ(g_pTextToSpeech, nullptr);
  EXPECT_NE(Log(engine).find("TTS shutdown"), std::string::npos);
}

TEST_F(TextToSpeechInterfaceTest, SettingsListsApplyByNumberOrByTextAndTellWhatTheyCannot) {
  HMODULE engine = Load_engine();
  struct Case {
    const char16_t* list;
    int result;
    const char* changes;
    std::vector<std::u16string> boxes;
  };
  // Commas and semicolons separate items except inside quotes, names match in either case, and a
  // value is a number or a text that the engine knows: fast is 8, bob 1, carl 2. The answer is 1
  // if something was applied, but an item without its equal sign makes it 0 even then: "rate=4,
  // pitch" changes the rate and answers 0.
  const Case cases[] = {
      {u"tts_rate=5; voice=bob", 1, "TTS change rate=5\nTTS change voice=1\n", {}},
      {u"  TTS_rate = fast ,voice=\"carl\"  ", 1, "TTS change rate=8\nTTS change voice=2\n", {}},
      {u"rate=12", 0, "", {u"The value \"12\" is not supported for setting tts_rate."}},
      {u"rate=9", 1, "TTS change rate=9\n", {}},
      {u"voice=\"b,o;b\", rate=2", 1, "TTS change rate=2\n",
       {u"The value \"b,o;b\" is not supported for setting tts_voice."}},
      {u"volume=3;rate=4", 1, "TTS change rate=4\n", {u"The setting tts_volume is not supported."}},
      {u"rate=4, pitch", 0, "TTS change rate=4\n",
       {u"The setting \"tts_pitch\" must be followed by an equal sign ('=')."}},
      {u"rate=", 1, "TTS change rate=0\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list, c.list + std::u16string(c.list).size()));
    EXPECT_EQ(Tts_engine_apply_settings(0, c.list, nullptr, nullptr, nullptr, 0, 1), c.result);
    EXPECT_EQ(Log(engine), c.changes);
    EXPECT_EQ(Boxes(), c.boxes);
  }
  // Without errors shown, the same lists say nothing.
  EXPECT_EQ(Tts_engine_apply_settings(0, u"volume=3; rate", nullptr, nullptr, nullptr, 0, 0), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(TextToSpeechInterfaceTest, ATemporaryListRecordsTheValuesItReplaced) {
  Load_engine();
  TtsSavedSettings saved{};
  EXPECT_EQ(Tts_engine_apply_settings(0, u"tts_rate=fast, tts_voice=anna, tts_language=de", saved.names,
                                      saved.values, &saved.count, 1, 0),
            1);
  ASSERT_EQ(saved.count, 1) << "the voice did not change and the table has one slot";
  // The name is kept without its prefix, and the value is the 3 from before the list, not the 8
  // that fast stands for.
  EXPECT_STREQ(saved.names[0], "rate");
  EXPECT_EQ(saved.values[0], 3);
}

TEST_F(TextToSpeechInterfaceTest, TextsAreSpokenInTurnByTheSpeechThread) {
  HMODULE engine = Load_engine();
  // With 0 as the third argument the call just queues the text. The thread itself calls the engine
  // with wait=1, so the second text cannot start before the first has ended. Wide and narrow texts
  // go to different exports.
  EXPECT_EQ(Tts_engine_speak(0, u"one", 0, 0), 1);
  EXPECT_EQ(Tts_engine_speak_ansi(1, "two", 0, 0), 1);
  ASSERT_TRUE(Wait_idle());
  EXPECT_EQ(Log(engine), "TTS speak 0 \"one\" wait=1\nTTS speakA 1 \"two\" wait=1\n");
}

TEST_F(TextToSpeechInterfaceTest, PerCallSettingsHoldExactlyWhileTheirTextIsSpoken) {
  HMODULE engine = Load_engine();
  // Two of the four items take effect. The log shows the later one first, voice before rate, then
  // the text, then the old values 0 and 3 behind it. The quotes and the blanks around the equal
  // sign of the second item do no harm.
  EXPECT_EQ(Tts_engine_speak_with_settings(0, u"hi", 0, 0, "tts_rate=fast, \"tts_voice = bob\", pitch=1, tts_rate=3"), 1);
  ASSERT_TRUE(Wait_idle());
  EXPECT_EQ(Log(engine),
            "TTS change voice=1\nTTS change rate=8\nTTS speak 0 \"hi\" wait=1\nTTS change voice=0\nTTS change rate=3\n")
      << "an item without the prefix and one that changes nothing are left out";
}

TEST_F(TextToSpeechInterfaceTest, CancellingEmptiesTheQueuedTextsButStillRestoresTheSettings) {
  HMODULE engine = Load_engine();
  Control(engine, "hold=1");
  Tts_engine_speak(0, u"first", 0, 0);
  // Without this wait the cancel could meet the first text while it is still queued and remove it,
  // and the log would lack its line.
  ASSERT_TRUE(Wait_holding(engine));
  Tts_engine_speak_with_settings(0, u"a", 0, 0, "tts_rate=fast");
  Tts_engine_speak(0, u"b", 0, 0);
  Tts_engine_speak(1, u"c", 0, 0);
  EXPECT_EQ(Tts_engine_all_complete(), 0);
  // Behind the held text wait rate=8, a, rate=3, b and c. The texts go, also c, which was queued
  // for number 1, but both changes still run. Were the restoring change dropped as well, the rate
  // could be left at 8.
  EXPECT_EQ(Tts_engine_cancel(0), 1);
  ASSERT_TRUE(Wait_idle());
  EXPECT_EQ(Log(engine),
            "TTS speak 0 \"first\" wait=1\nTTS cancel 0\nTTS change rate=8\nTTS change rate=3\n");
}

TEST_F(TextToSpeechInterfaceTest, ASynchronousSpeakWaitsForTheQueueAndTheEngineThenSpeaks) {
  HMODULE engine = Load_engine();
  EXPECT_EQ(Tts_engine_speak(0, u"now", 1, 0), 1);
  EXPECT_EQ(Log(engine), "TTS speak 0 \"now\" wait=1\n") << "spoken before the call returned";

  qx::time::UseManualClock(0, 1000, 0);
  Control(engine, "hold=1");
  Tts_engine_speak(0, u"queued", 0, 0);
  ASSERT_TRUE(Wait_holding(engine));
  // Runs on a thread of its own because the call blocks until the queued text is done, while this
  // thread has to release the engine and move the clock.
  auto waiting = std::async(std::launch::async, [] { return g_pTextToSpeech->TextToSpeechW(0, u"after", 1, 0, nullptr); });
  Control(engine, "hold=0");
  while (waiting.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) qx::time::AdvanceManualClock(50);
  EXPECT_EQ(waiting.get(), 1);
  EXPECT_EQ(Log(engine), "TTS speak 0 \"queued\" wait=1\nTTS speak 0 \"after\" wait=1\n");
}

TEST_F(TextToSpeechInterfaceTest, AnEngineWithoutTheWideExportGetsTheTextInTheSystemCodePage) {
  HMODULE engine = Load_engine("qxtestttsa");
  Tts_engine_speak(0, u"caf\u00e9", 0, 0);
  ASSERT_TRUE(Wait_idle());
  EXPECT_EQ(Log(engine), "TTS speakA 0 \"caf\xe9\" wait=1\n");
  EXPECT_EQ(Tts_engine_has_speaker_calibration(), 0);
  EXPECT_EQ(Tts_engine_apply_settings(0, u"voice=bob", nullptr, nullptr, nullptr, 0, 1), 0)
      << "a value text cannot be looked up without the wide export";
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"The value \"bob\" is not supported for setting tts_voice."}));
}

TEST_F(TextToSpeechInterfaceTest, ARequestOfTheRecogniserAppliesItsSettingsAndQueuesTheOldValuesBehindItsText) {
  HMODULE engine = Load_engine();
  EXPECT_EQ(Tts_engine_has_speaker_calibration(), 1);
  // The first list outlasts the text and the second does not: the voice stays 1, while the rate
  // goes to 8 and returns to 3 behind the text.
  const SpeechRequest request{0, u"tts_voice=bob", u"tts_rate=fast", u"hello", 0};
  EXPECT_EQ(Perform_speech_request(&request), 1);
  ASSERT_TRUE(Wait_idle());
  EXPECT_EQ(Log(engine), "TTS change voice=1\nTTS change rate=8\nTTS speak 0 \"hello\" wait=1\nTTS change rate=3\n");
  const SpeechRequest nothingApplies{0, u"tts_volume=3", nullptr, nullptr, 0};
  EXPECT_EQ(Perform_speech_request(&nothingApplies), 0);
}

TEST_F(TextToSpeechInterfaceTest, ShutdownEndsTheEngineCallInProgressAndThenTheEngine) {
  HMODULE engine = Load_engine();
  Control(engine, "hold=1");
  Tts_engine_speak(0, u"long", 0, 0);
  ASSERT_TRUE(Wait_holding(engine));
  Shutdown_speech_engines();
  EXPECT_EQ(Log(engine), "TTS speak 0 \"long\" wait=1\nTTS cancel 0\nTTS shutdown\n");
}

TEST_F(TextToSpeechInterfaceTest, AnEngineCallThatIgnoresItsCancellationKeepsTheEngineLoadedAfterTwentySeconds) {
  HMODULE engine = Load_engine();
  // From here a cancel no longer ends the held call, so the shutdown can do no more than wait. The
  // second text is queued to show whether the thread goes on afterwards.
  Control(engine, "cancel_ends=0");
  Control(engine, "hold=1");
  Tts_engine_speak(0, u"stuck", 0, 0);
  Tts_engine_speak(0, u"never", 0, 0);
  ASSERT_TRUE(Wait_holding(engine));
  qx::time::UseManualClock(0, 1000, 0);
  auto shutdown = std::async(std::launch::async, [] { Shutdown_speech_engines(); });
  DWORD waited = 0;
  while (shutdown.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    qx::time::AdvanceManualClock(100);
    // Counts manual time, not real time: each turn waits up to a real millisecond and moves the
    // clock by 100, so twenty seconds take about 200 turns.
    waited += 100;
  }
  EXPECT_GE(waited, 20000u);
  EXPECT_EQ(Control(engine, "?holding"), 1) << "the engine call still runs";
  g_ExtensionManager.UnloadExtensions(EXTENSION_TEXT_TO_SPEECH);
  // The thread, its queue and the library outlive the interface; once the
  // engine lets go the thread ends without speaking what was queued.
  Control(engine, "hold=0");
  EXPECT_TRUE(Pump_until([&] { return Control(engine, "?holding") == 0; }));
  const std::string log = Log(engine);
  EXPECT_EQ(log.find("TTS shutdown"), std::string::npos) << log;
  EXPECT_EQ(log.find("never"), std::string::npos) << log;
}

}  // namespace
