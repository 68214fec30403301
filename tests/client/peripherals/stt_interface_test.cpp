// The speech-to-text interface with the scripted engine: where the engine
// is found, recognitions queued for its thread or run at once, the result
// message, cancelling, withdrawn results, recognised local actions (on the
// main thread), the engine speaking through the text-to-speech engine, and
// the stt_ settings lists.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "client/reformat/local_actions.h"
#include "client/shell/app.h"
#include "client/shell/startup.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "tests/client/peripherals/speech_fixture.h"

namespace {

using qx::test::SpeechEngineTest;

// The tests place a scripted engine library at this path, load it through the interface under test
// and steer it with Control strings, while Log hands over and empties the engine's record of
// calls. Outcomes come back two ways: through fields the caller lends by address, and as a message
// to a window made for each test. The waiting helpers pump this thread's messages, because part of
// the work, such as recognised actions, is handed to the window's thread and stops until it is
// served.
constexpr const char16_t* kEnginePath = u"\\Program Files\\Quorvane\\SpeechToText\\SpeechToText.dll";

// A main window that hands message 9464 to Perform_speech_request and keeps
// the result messages 9465.
std::vector<std::pair<WPARAM, LPARAM>> g_results;
// A result message is noted and still passed on to DefWindowProcW; a speech request ends here,
// because its return value is the answer its sender gets.
LRESULT CALLBACK Main_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgSpeechRequest) return Perform_speech_request(reinterpret_cast<const SpeechRequest*>(lParam));
  if (message == kMsgSpeechConfidence) g_results.emplace_back(wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

class SpeechToTextInterfaceTest : public SpeechEngineTest {
 protected:
  // The window must exist before a recognition starts, since results are addressed to g_hMainWnd.
  // g_results is a global that outlives each test, so it is emptied here and g_results[0] belongs
  // to the current test.
  void SetUp() override {
    SpeechEngineTest::SetUp();
    WNDCLASSW main = {};
    main.lpfnWndProc = Main_procedure;
    main.lpszClassName = u"SpeechTestMain";
    RegisterClassW(&main);
    g_hMainWnd = CreateWindowExW(0, u"SpeechTestMain", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_results.clear();
  }
  // The base fixture is torn down while the main window still exists. Only then is the window
  // destroyed and the handle cleared, so that no later test sees a stale one.
  void TearDown() override {
    SpeechEngineTest::TearDown();
    DestroyWindow(g_hMainWnd);
    g_hMainWnd = nullptr;
  }

  // Reading the log once after loading throws away the calls made by the load itself, which lets
  // tests compare the whole log with exact text.
  HMODULE Load_engine(const char* library = "qxteststt") {
    HMODULE engine = Install(kEnginePath, library);
    BOOL reboot = FALSE;
    EXPECT_EQ(Load_speech_to_text_engine(&reboot), 1);
    Log(engine);
    return engine;
  }

  // One queued recognition's fields.
  struct Request {
    WCHAR text[100] = {};
    WCHAR second[20] = {};
    // Both values start at -1 and result does too, so a field nobody wrote can be told from an
    // answer of 0. The interface writes to these members by address from its own thread, so a
    // Request must stay alive until done is set.
    LONG confidence = -1;
    LONG secondValue = -1;
    std::atomic<LONG> done{0};
    std::atomic<LONG> result{-1};
    // The return value says only whether the request was accepted: 1 when queued, 0 without an
    // engine. The outcome arrives later in result, and is valid once done is nonzero.
    int Start(int session, const char* grammar, int mode = kLocalActionFromScript) {
      return Stt_engine_speech_to_text(session, text, 100, grammar, second, 20, &confidence, &secondValue, mode, &done,
                                       &result, "Started by Script: test");
    }
  };
  // Blocking here instead of pumping would deadlock the local action tests: the recognition waits
  // for this thread to perform the action, and done is set only afterwards.
  bool Wait_done(Request& request) {
    return Pump_until([&] { return request.done != 0; });
  }
};

TEST_F(SpeechToTextInterfaceTest, WithoutAnEngineEveryWrapperAnswersItsFixedResult) {
  BOOL reboot = FALSE;
  EXPECT_EQ(Load_speech_to_text_engine(&reboot), 0);
  EXPECT_FALSE(reboot);
  EXPECT_EQ(Stt_engine_available(0), 0);
  EXPECT_EQ(Stt_engine_cancel(0), 0);
  EXPECT_EQ(Stt_engine_is_setting_available(0, "rate"), 0);
  EXPECT_EQ(Stt_engine_get_setting(0, "rate"), -1);
  EXPECT_EQ(Stt_engine_get_setting_max(0, "rate"), -1);
  EXPECT_STREQ(Stt_engine_get_setting_value_desc(0, "rate", 0), "");
  EXPECT_EQ(Stt_engine_change_setting(0, "rate", 0), 0);
  EXPECT_EQ(Stt_engine_find_setting_value(0, "rate", "fast", 0), -1);
  EXPECT_EQ(std::u16string(Stt_engine_get_user(0, 0, 0)), u"");
  EXPECT_EQ(Stt_engine_change_user(0, u"me"), 0);
  // The buffer starts with text, so the check below proves that the wrapper empties it even
  // without an engine.
  WCHAR wide[4] = u"abc";
  Stt_engine_get_error_desc(0, wide, 4);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(Stt_engine_has_microphone_calibration(), 0);
  EXPECT_EQ(Stt_engine_do_microphone_calibration(nullptr), 0);
  EXPECT_EQ(Stt_engine_get_last_confidence_value(0), 0);
  EXPECT_EQ(Stt_engine_set_audio_test_file(0, u"\\a.wav", 1, 0), 0);
  EXPECT_EQ(Stt_engine_apply_settings(0, u"stt_rate=1"), 0);
  Request request;
  EXPECT_EQ(request.Start(0, "YesNo"), 0);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

// The old key names a library that is installed, yet loading answers 0: the mere presence of the
// _v2 key, here without an ExtensionDllPath, shuts the old key out. With the registry unchanged, a
// library at the default path is then found.
TEST_F(SpeechToTextInterfaceTest, TheSecondVersionKeyWinsEvenWhenItNamesNothing) {
  Install(u"\\Engines\\Old.dll", "qxteststt");
  Set_machine_text(u"SOFTWARE\\Quorvane\\SpeechToText", u"ExtensionDllPath", u"\\Engines\\Old.dll");
  Set_machine_text(u"SOFTWARE\\Quorvane\\SpeechToText_v2", u"Other", u"x");
  BOOL reboot = FALSE;
  EXPECT_EQ(Load_speech_to_text_engine(&reboot), 0);

  Install(kEnginePath, "qxteststt");
  ASSERT_EQ(Load_speech_to_text_engine(&reboot), 1) << "then the default path";
  // The remembered path is stored as raw UTF-16 including its terminating zero: 53 characters and
  // the zero make 54 units, or 108 bytes.
  const std::u16string remembered(kEnginePath);
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Sablirox\\Config\\SpeechToTextDir.txt"),
            std::string(reinterpret_cast<const char*>(remembered.c_str()), (remembered.size() + 1) * 2));
}

TEST_F(SpeechToTextInterfaceTest, AQueuedRecognitionFillsTheCallersFieldsAndTellsTheMainWindow) {
  HMODULE engine = Load_engine();
  EXPECT_EQ(Stt_engine_available(0), 1);
  Control(engine, "heard=yes please");
  Request request;
  ASSERT_EQ(request.Start(2, "YesNoPolite.BNF"), 1);
  ASSERT_TRUE(Wait_done(request));
  EXPECT_EQ(request.result, 1);
  EXPECT_EQ(std::u16string(request.text), u"yes please");
  EXPECT_EQ(std::u16string(request.second), u"second");
  EXPECT_EQ(request.confidence, 77);
  EXPECT_EQ(request.secondValue, 5);
  // The log holds no cancel line: queueing leaves other work alone, unlike a recognition run at
  // once. The grammar has already lost its .BNF when it reaches the engine.
  EXPECT_EQ(Log(engine), "STT log 2 \"Started by Script: test\" 2\nSTT recognise 2 YesNoPolite\n");
  // The message is waited for separately, because done may be seen before the window has received
  // it.
  ASSERT_TRUE(Pump_until([] { return !g_results.empty(); }));
  EXPECT_EQ(g_results[0], (std::pair<WPARAM, LPARAM>{1, 2}));
}

TEST_F(SpeechToTextInterfaceTest, GrammarNamesLoseAFinalBnfInAnyCaseAndNothingElse) {
  HMODULE engine = Load_engine();
  const std::pair<const char*, const char*> cases[] = {
      {"Digits.bnf", "Digits"}, {"Digits.BnF", "Digits"}, {"abc", "abc"}, {"bnf", "bnf"}, {"a.bnf.x", "a.bnf.x"}};
  for (const auto& [given, passed] : cases) {
    WCHAR text[10];
    // With null for done and result the call runs the recognition before it returns, so the log
    // can be read straight away. "bnf" keeps its name because it has no dot, and "a.bnf.x" because
    // the suffix is not at the end.
    EXPECT_EQ(Stt_engine_speech_to_text(0, text, 10, given, nullptr, 0, nullptr, nullptr, 1, nullptr, nullptr, ""), 1);
    EXPECT_EQ(Log(engine), std::string("STT cancel 0\nSTT log 0 \"\" 2\nSTT recognise 0 ") + passed + "\n")
        << "a recognition run at once first cancels what was queued or running";
  }
}

TEST_F(SpeechToTextInterfaceTest, NothingRecognisedStillTellsTheMainWindowButGivesResultZero) {
  HMODULE engine = Load_engine();
  Control(engine, "recognised=0");
  Request request;
  request.Start(0, "YesNo");
  ASSERT_TRUE(Wait_done(request));
  EXPECT_EQ(request.result, 0);
  ASSERT_TRUE(Pump_until([] { return !g_results.empty(); }));
  WCHAR error[100];
  Stt_engine_get_error_desc(0, error, 100);
  EXPECT_EQ(std::u16string(error), u"Nothing was recognised; a timeout occurred.");

  // Unlike recognised=0, where the engine call succeeds but hears nothing, this makes the call
  // itself fail. Both give result 0; only the message tells them apart.
  Control(engine, "result=0");
  g_results.clear();
  Request failed;
  failed.Start(0, "YesNo");
  ASSERT_TRUE(Wait_done(failed));
  EXPECT_EQ(failed.result, 0);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, g_hMainWnd, kMsgSpeechConfidence, kMsgSpeechConfidence, PM_REMOVE))
      << "a call that failed posts nothing";
}

TEST_F(SpeechToTextInterfaceTest, CancellingOneSessionEndsTheWholeQueueAndTheRunningRecognition) {
  HMODULE engine = Load_engine();
  Control(engine, "hold=1");
  Control(engine, "heard=late");
  Request running, second, third;
  running.Start(0, "A");
  // Until the engine reports that it is holding, request A might still be in the queue, and the
  // cancellation would not meet a running recognition.
  ASSERT_TRUE(Wait_holding(engine));
  second.Start(1, "B");
  third.Start(2, "C");
  third.text[0] = u'x';
  Stt_engine_cancel(0);
  // The queued requests are checked without waiting, since they are finished by the time the
  // cancel call returns. The running one ends on the engine's thread and needs Wait_done.
  EXPECT_EQ(second.done, 1);
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(third.done, 1);
  EXPECT_EQ(third.text[0], 0) << "a cancelled request's text is emptied";
  ASSERT_TRUE(Wait_done(running));
  EXPECT_EQ(running.result, 0);
  WCHAR error[100];
  Stt_engine_get_error_desc(0, error, 100);
  EXPECT_EQ(std::u16string(error), u"Recognition cancelled");
  EXPECT_NE(Log(engine).find("STT cancel 0"), std::string::npos);
}

TEST_F(SpeechToTextInterfaceTest, WithdrawingTheRunningRequestWaitsForItsEnd) {
  HMODULE engine = Load_engine();
  Control(engine, "hold=1");
  Request running;
  running.Start(0, "A");
  ASSERT_TRUE(Wait_holding(engine));
  // The withdrawal blocks until the recognition ends, so it runs on another thread; called from
  // here, it would never let the line that releases the engine be reached.
  auto withdraw = std::async(std::launch::async, [&] {
    Stt_engine_delete_memory_references(&running.done, &running.result, running.text);
    return running.done.load();
  });
  Control(engine, "hold=0");
  EXPECT_EQ(withdraw.get(), 1) << "it returned only once the recognition had ended";
}

TEST_F(SpeechToTextInterfaceTest, AnEngineWithOnlyTheNarrowCallGivesUtf16AndItsLastConfidence) {
  HMODULE engine = Load_engine("qxteststta");
  // The engine's bytes are UTF-8: C3 BC becomes the single unit U+00FC and C3 9F becomes U+00DF,
  // so 11 bytes arrive as 9 UTF-16 units.
  Control(engine, "heard=gr\xc3\xbc\xc3\x9f dich");
  Control(engine, "confidence=61");
  Request request;
  request.Start(0, "G");
  ASSERT_TRUE(Wait_done(request));
  EXPECT_NE(request.result, 0);
  EXPECT_EQ(std::u16string(request.text), u"gr\u00fc\u00df dich");
  EXPECT_EQ(request.confidence, 61);
  // The narrow call has no second text or value to give, so both are cleared instead of keeping
  // the -1 they started with.
  EXPECT_EQ(request.secondValue, 0);
  EXPECT_EQ(request.second[0], 0);
  EXPECT_EQ(Stt_engine_has_microphone_calibration(), 0);
}

TEST_F(SpeechToTextInterfaceTest, ARecognisedLocalActionIsPerformedOnTheMainThreadAndNotReturned) {
  HMODULE engine = Load_engine();
  Control(engine, "heard=action:stt:rate=fast");
  Request request;
  request.Start(0, "Commands");
  ASSERT_TRUE(Wait_done(request));
  EXPECT_EQ(request.result, 0);
  // The setting value "fast" is stored as 8. Finding it here shows that the action was complete
  // before done was set.
  EXPECT_EQ(Control(engine, "?rate"), 8);
  // The recognition waited for this thread, which ran the action: the
  // settings box of a failing action would have come from here too.
  Control(engine, "heard=action:stt:rate=zzz");
  Request failing;
  failing.Start(0, "Commands");
  ASSERT_TRUE(Wait_done(failing));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The value \"zzz\" is not supported for setting stt_rate.");
}

TEST_F(SpeechToTextInterfaceTest, TheEngineSpeaksThroughTheMainWindowWhileItRecognises) {
  HMODULE speaker = Install(u"\\Program Files\\Vendor\\TextToSpeech.dll", "qxtesttts");
  Set_machine_text(u"SOFTWARE\\Quorvane\\TextToSpeech", u"ExtensionDllPath", u"\\Program Files\\Vendor\\TextToSpeech.dll");
  BOOL reboot = FALSE;
  ASSERT_EQ(Load_text_to_speech_engine(&reboot), 1);
  HMODULE engine = Load_engine();
  Keep_available_speech_engines();
  Log(speaker);
  Control(engine, "say=Say a number");
  Request request;
  request.Start(0, "Digits");
  ASSERT_TRUE(Wait_done(request));
  EXPECT_EQ(Control(engine, "?said"), 1);
  // The engine's rate is raised to 8 for this sentence and put back to 3 afterwards, so the log is
  // complete only when all speech has ended.
  ASSERT_TRUE(Pump_until([] { return Tts_engine_all_complete() == 1; }));
  EXPECT_EQ(Log(speaker), "TTS change rate=8\nTTS speak 0 \"Say a number\" wait=1\nTTS change rate=3\n");
}

TEST_F(SpeechToTextInterfaceTest, SettingsListsShowEveryErrorButStayQuietWhileTheMicrophoneIsCalibrated) {
  HMODULE engine = Load_engine();
  // The unsupported first setting brings up a box but does not stop the list: slow is still
  // applied as rate 1, and the call answers 1. Names work with or without the stt_ prefix, and
  // messages show them with it.
  EXPECT_EQ(Stt_engine_apply_settings(0, u"volume=3; stt_rate=slow"), 1);
  EXPECT_EQ(Control(engine, "?rate"), 1);
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The setting stt_volume is not supported.");
  EXPECT_EQ(boxes[0].caption, u"Setting Error");

  EXPECT_EQ(Stt_engine_apply_settings(0, u"rate"), 0);
  boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The setting \"stt_rate\" must be followed by an equal sign ('=').");

  // The engine's current error text decides whether a box appears. The setting still fails with 0,
  // only silently.
  Control(engine, "error=Microphone calibration in progress");
  EXPECT_EQ(Stt_engine_apply_settings(0, u"voice=zed"), 0);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(SpeechToTextInterfaceTest, ShutdownEndsTheRecognitionAndEveryQueuedRequest) {
  HMODULE engine = Load_engine();
  EXPECT_EQ(Stt_engine_has_microphone_calibration(), 1);
  Control(engine, "hold=1");
  Request running, queued;
  running.Start(0, "A");
  ASSERT_TRUE(Wait_holding(engine));
  queued.Start(1, "B");
  Shutdown_speech_engines();
  // No pumping is needed before these checks, because the shutdown itself waits until the running
  // request and the queued one are finished.
  EXPECT_EQ(running.done, 1);
  EXPECT_EQ(queued.done, 1);
  EXPECT_EQ(queued.result, 0);
  const std::string log = Log(engine);
  EXPECT_NE(log.find("STT cancel 0"), std::string::npos) << log;
  EXPECT_NE(log.find("STT shutdown"), std::string::npos) << log;
}

TEST_F(SpeechToTextInterfaceTest, ARecognitionThatIgnoresItsCancellationOutlivesTheShutdown) {
  HMODULE engine = Load_engine();
  Control(engine, "cancel_ends=0");
  Control(engine, "hold=1");
  Control(engine, "heard=late");
  Request running, queued;
  running.Start(0, "A");
  ASSERT_TRUE(Wait_holding(engine));
  queued.Start(1, "B");
  // The manual clock must be in place before the shutdown starts its wait. Each real millisecond
  // or so then counts as 100, so the 20000 ms limit is reached in about 200 steps.
  qx::time::UseManualClock(0, 1000, 0);
  auto shutdown = std::async(std::launch::async, [] { Shutdown_speech_engines(); });
  DWORD waited = 0;
  while (shutdown.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    qx::time::AdvanceManualClock(100);
    waited += 100;
  }
  EXPECT_GE(waited, 20000u);
  EXPECT_EQ(running.done, 0) << "still with the engine";
  EXPECT_EQ(Log(engine).find("STT shutdown"), std::string::npos) << "an engine in use is not shut down";
  // The recognition is still inside the library here, so unloading the extension must not pull the
  // code from under it; the engine is released and finishes only afterwards.
  g_ExtensionManager.UnloadExtensions(EXTENSION_SPEECH_TO_TEXT);
  // When the engine lets go the request ends as usual; the queued one ends
  // with the thread, never started.
  Control(engine, "hold=0");
  EXPECT_TRUE(Pump_until([&] { return running.done != 0 && queued.done != 0; }));
  EXPECT_EQ(std::u16string(running.text), u"late");
  EXPECT_EQ(queued.result, 0);
  EXPECT_EQ(Log(engine).find("recognise 1"), std::string::npos);
}

}  // namespace
