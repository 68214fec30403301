// The speech-to-text support action on the recorded sign-on screen, with a
// recogniser and a speaker the tests script: listening, the spoken
// confirmation, typing the result or handing it to a script, the engine's
// errors that only mean "try again" and those that are told, and the local
// actions a result may be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/shell/app.h"
#include "tests/client/reformat/actions_fixture.h"

namespace {

using namespace qx::test::reformat;
using qx::test::FakeRecogniser;
using qx::test::ScriptBuilder;
using Said = std::vector<std::string>;

// A recognition of digits, confirmed by "yes please".
SpeechToText Confirmed_digits() {
  // Key 13 is checked through Typed(), apart from the digits, which arrive as posted characters.
  // The timeout of 5 runs out after 5000 on the manual clock.
  SpeechToText action;
  action.grammar = "digits.bnf";
  action.key = 13;
  action.verify = 1;
  action.question = "Did you say #R#?";
  action.verifyGrammar = "yesno";
  action.expected = "yes please";
  action.confirmation = "Got #R#.";
  action.failure = "Sorry, not #R#.";
  action.timeout = 5;
  return action;
}

// Each test plays the engine's part: Finish() ends the open recognition, Step() lets the actions
// react, and the test then looks at what was said, shown, posted or requested. Heard() and Boxes()
// give what came since their last call, so a bare call to either discards earlier output.
class SpeechToTextTest : public qx::test::ReformatSpeechTest {
 protected:
  // The characters posted to the terminal window as typed, in order:
  // "+c" for a key-down, "-c" for its key-up.
  std::string Posted() {
    std::string posted;
    MSG message;
    // PM_REMOVE empties the queue as it reads, so a second call reports only what was posted in
    // between.
    while (PeekMessageW(&message, window_, kMsgImeKeyDown, kMsgImeKeyUp, PM_REMOVE)) {
      // Typed characters must carry bit 31 in wParam. The cast below keeps the low byte alone, so
      // 0x80000034 reads as '4'.
      EXPECT_EQ(message.wParam & 0x80000000u, 0x80000000u);
      EXPECT_EQ(message.lParam, 1);
      posted += (message.message == kMsgImeKeyDown ? "+" : "-") + std::string(1, static_cast<char>(message.wParam));
    }
    return posted;
  }
  size_t Requests() const { return recogniser_.requests.size(); }

  FakeRecogniser recogniser_;
};

TEST_F(SpeechToTextTest, AConfirmedResultIsTypedAndItsKeySent) {
  // The first recognition is already requested on entering the screen, before any Step().
  Enter_with({Speech_to_text(Confirmed_digits()), Tts_text("next")});
  ASSERT_EQ(Requests(), 1u);
  const FakeRecogniser::Request& first = recogniser_.requests[0];
  EXPECT_EQ(first.grammar, "digits.bnf");
  EXPECT_EQ(first.capacity, kSpeechResultSize) << "the result buffer's capacity in UTF-16 units";
  EXPECT_EQ(first.mode, kLocalActionFromSpeechResult);
  EXPECT_EQ(first.label, "Gridmorph Speech-to-Text");
  Step();
  EXPECT_TRUE(Heard().empty()) << "still listening";
  ASSERT_TRUE(recogniser_.Finish(u"42"));
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"Did you say 42? \""});
  // Question and answer take a step each: the question is spoken in one, and listening for the
  // answer starts in the next.
  Step();
  ASSERT_EQ(Requests(), 2u);
  EXPECT_EQ(recogniser_.requests[1].grammar, "yesno");
  EXPECT_EQ(recogniser_.requests[1].mode, kLocalActionFromVerification);
  EXPECT_EQ(recogniser_.requests[1].label, "Gridmorph Speech Verification");
  // The expected answer is "yes please", so this also checks that the comparison ignores case.
  ASSERT_TRUE(recogniser_.Finish(u"YES Please"));
  Skip_log();
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"Got 42. \""});
  // The confirmation is spoken a step before the typing. The step after it posts the digits, sends
  // the key and goes on to the next action.
  EXPECT_EQ(Posted(), "");
  Step();
  EXPECT_EQ(Posted(), "+4-4+2-2");
  EXPECT_EQ(Typed(), "KD") << "the key after the typed text";
  EXPECT_EQ(Heard(), Said{"speak \"next \""});
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(Log().find("Reformatter Speech-to-Text Result: \"42\", confidence: 80"), std::string::npos);
}

TEST_F(SpeechToTextTest, NoAnswerInTimeSpeaksTheFailureAndListensAgain) {
  SpeechToText action = Confirmed_digits();
  // With key 0 nothing follows the typed text, which the empty Typed() at the end checks.
  action.key = 0;
  Enter_with({Speech_to_text(action)});
  recogniser_.Finish(u"7");
  // The first step speaks the question, the second requests the answer and so starts the timeout.
  Step(2);
  Heard();
  ASSERT_EQ(Requests(), 2u);
  // One short of the timeout nothing may happen; the next tick makes it 5000 and the answer counts
  // as failed.
  qx::time::AdvanceManualClock(4999);
  Step();
  EXPECT_TRUE(Heard().empty());
  qx::time::AdvanceManualClock(1);
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"Sorry, not 7. \""});
  EXPECT_TRUE(recogniser_.requests[1].released) << "the answer's request was withdrawn";
  Step();
  ASSERT_EQ(Requests(), 3u);
  EXPECT_EQ(recogniser_.requests[2].grammar, "digits.bnf") << "listening for the result again";
  // A different answer fails it too; then a confirmed one is typed without a key.
  recogniser_.Finish(u"8");
  Step(2);
  recogniser_.Finish(u"no");
  // A wrong answer fails at once, without waiting for the timeout. Heard() was not called since
  // the result came, so it returns the question and the failure together.
  Step();
  EXPECT_EQ(Heard(), (Said{"speak \"Did you say 8? \"", "speak \"Sorry, not 8. \""}));
  Step();
  recogniser_.Finish(u"9");
  Step(2);
  recogniser_.Finish(u"yes please");
  Step(2);
  EXPECT_EQ(Posted(), "+9-9");
  EXPECT_EQ(Typed(), "");
}

TEST_F(SpeechToTextTest, WithoutAnEngineTheActionIsToldOnceAndLeft) {
  FakeRecogniser* engine = &recogniser_;
  // This has to be set before the screen is entered, because the error box already comes up during
  // Enter_with().
  engine->available = 0;
  Enter_with({Speech_to_text(Confirmed_digits()), Tts_text("next")});
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Speech-to-Text Error: Speech-to-Text is not available."});
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"next \""});
  // Running the list a second time shows that the action is skipped silently, while the actions
  // after it are still performed.
  Restart_supporting_actions(0, 0, nullptr);
  Step(2);
  EXPECT_TRUE(Boxes().empty()) << "once per run";
  EXPECT_EQ(Heard(), Said{"speak \"next \""});
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(SpeechToTextTest, ErrorsThatMeanTryAgainRestartTheRecognitionAndOthersAreTold) {
  struct ErrorCase {
    std::u16string text;
    bool told;
  };
  // The last case ends like "Recognition timeout occurred." but must be told, so a match on the
  // tail of the text would be too loose.
  const ErrorCase cases[] = {
      {u"Abnormal condition: buffer overrun", false}, {u"Microphone calibration required", false},
      {u"Recognition timeout occurred.", false},      {u"Recogniser not in the proper state.", false},
      {u"Recognition cancelled", false},              {u"A cancel occurred.", false},
      {u"", false},  // nothing wrong: the result was used as a local action
      {u"Grammar not found", true},                   {u"timeout occurred.", true},
  };
  Enter_with({Speech_to_text(Confirmed_digits()), Tts_text("next")});
  for (const ErrorCase& c : cases) {
    Boxes();
    Heard();
    // Every quiet case adds one request: the count is 1 for the first case and 8 after the
    // seventh.
    const size_t before = Requests();
    ASSERT_GE(before, 1u);
    recogniser_.errorText = c.text;
    recogniser_.Finish(u"", false);
    Step();
    if (c.told) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Speech-to-Text Error: " + Narrow(c.text)});
      Step();
      EXPECT_EQ(Heard(), Said{"speak \"next \""}) << "the list goes on";
      // A told error has ended the speech action, so the list is started over to give the next
      // case an open recognition to fail.
      Restart_supporting_actions(0, 0, nullptr);
      Step();
    } else {
      EXPECT_TRUE(Boxes().empty()) << Narrow(c.text);
      EXPECT_EQ(Requests(), before + 1) << "listening again: " << Narrow(c.text);
    }
  }
}

TEST_F(SpeechToTextTest, AnAnswerWithoutTextIsRequestedAgainUnlessTheEngineFailed) {
  Enter_with({Speech_to_text(Confirmed_digits()), Tts_text("next")});
  recogniser_.Finish(u"5");
  Step(2);
  Heard();
  ASSERT_EQ(Requests(), 2u);
  // While the answer is awaited, a timeout reported by the engine repeats that request alone. The
  // result "5" is kept and the question is not spoken again.
  recogniser_.errorText = u"Verification timeout occurred.";
  recogniser_.Finish(u"", false);
  Step();
  ASSERT_EQ(Requests(), 3u);
  EXPECT_EQ(recogniser_.requests[2].grammar, "yesno") << "the answer is asked for again, not the question";
  EXPECT_TRUE(Heard().empty());
  // The same text means "try again" while listening for the result, but is told while listening
  // for the answer, and the action is then left.
  recogniser_.errorText = u"Recogniser not in the proper state.";
  recogniser_.Finish(u"", false);
  Step();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Speech-to-Text Error: Recogniser not in the proper state."});
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"next \""});
}

TEST_F(SpeechToTextTest, AFailedRequestIsToldWithTheEnginesTextOrOurs) {
  // Both speech actions fail to start. The first does so during Enter_with(), with no engine text
  // set yet, and gets the general message; the second fails in the following step and shows the
  // engine's own text.
  recogniser_.starts = 0;
  Enter_with({Speech_to_text(Confirmed_digits()), Speech_to_text(Confirmed_digits()), Tts_text("next")});
  recogniser_.errorText = u"No microphone";
  Step();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Speech-to-Text Error: An error occurred with the speech-to-text action.",
                                               "Speech-to-Text Error: No microphone"}));
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"next \""});
}

TEST_F(SpeechToTextTest, AResultStartsTheNamedScriptAndStaysInsideTheValuesItStandsIn) {
  ScriptBuilder order("Order");
  order.Parameter('!', "code");
  order.String("item");
  order.String("note");
  order.String("code");
  order.Action(4);
  Add_script(order);
  SpeechToText action;
  action.grammar = "items";
  action.scriptName = "Order";
  // The result is put in once between quotes and once bare, the second time as a lower-case #r#,
  // which is replaced as well.
  action.scriptArguments = "item=\"#R#\", note=#r# more";
  action.scriptParameters = "#R#";
  SpeechToText missing = action;
  missing.scriptName = "Missing";
  Enter_with({Speech_to_text(action), Speech_to_text(missing), Tts_text("next")});
  // The result holds a quote, a comma and an equals sign, which could end a value or begin another
  // argument. The quote is dropped and the rest stays text, so item becomes a, b='c and b is not
  // taken as an argument.
  ASSERT_TRUE(recogniser_.Finish(u"a\", b='c"));
  Step();
  ASSERT_EQ(Running(), std::vector<std::string>{"Order"});
  EXPECT_EQ(Variable_text(0, "item"), "a, b='c");
  EXPECT_EQ(Variable_text(0, "note"), "a, b='c more");
  EXPECT_EQ(Variable_text(0, "code"), "a, b='c");
  EXPECT_NE(Log().find("left out of the script's arguments"), std::string::npos);
  EXPECT_EQ(Posted(), "") << "nothing typed";
  ASSERT_EQ(Requests(), 2u);
  recogniser_.Finish(u"x");
  // The missing script is told and the list goes on to "next" within the same step.
  Step();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Script Error: The script \"Missing\" is not available."});
  EXPECT_EQ(Heard(), Said{"speak \"next \""});
}

TEST_F(SpeechToTextTest, SpokenCancelDropsTheActionAndRestartBeginsAgain) {
  SpeechToText action;
  action.grammar = "commands";
  // The second list ties a spoken text to a local action. A result found there is performed
  // instead of typed, hence the empty Posted() at the end.
  Enter_with({Tts_text("hello"), Speech_to_text(action), Tts_text("bye")},
             {Speech_result("start over", "action:restart"), Speech_result("cancel", "action:cancel")});
  EXPECT_EQ(Heard(), Said{"speak \"hello \""});
  Step();
  ASSERT_EQ(Requests(), 1u);
  recogniser_.Finish(u"start over");
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"hello \""}) << "from the first action";
  Step();
  ASSERT_EQ(Requests(), 2u);
  recogniser_.Finish(u"cancel");
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"bye \""});
  EXPECT_EQ(Posted(), "");
}

// A spoken "scriptwait:" starts its script and the screen's actions listen
// again only after it has ended; from a scan it only starts the script.
TEST_F(SpeechToTextTest, ASpokenScriptWaitHoldsTheActionsUntilTheScriptEnds) {
  Add_script("Pay", true);
  SpeechToText action;
  action.grammar = "commands";
  Enter_with({Speech_to_text(action)}, {Speech_result("pay", "action:scriptwait:Pay"),
                                        Speech_result("nothing", "action:qxswait:Missing")});
  ASSERT_EQ(Requests(), 1u);
  ASSERT_TRUE(recogniser_.Finish(u"pay"));
  // The script is started and the wait recorded inside Finish() itself, before any step.
  EXPECT_EQ(Running(), std::vector<std::string>{"Pay"});
  EXPECT_STREQ(Get_screen_action_state(0)->waitForScript, "Pay");
  Step(3);
  EXPECT_EQ(Requests(), 1u) << "not listening while Pay runs";
  Cancel_scripts();
  Step();
  EXPECT_EQ(Requests(), 2u) << "listening again once it ended";
  EXPECT_STREQ(Get_screen_action_state(0)->waitForScript, "");

  // A script that cannot be started leaves waitForScript empty; otherwise the actions would be
  // held for a script that has no end to wait for.
  ASSERT_TRUE(recogniser_.Finish(u"nothing"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Script Error: The script \"Missing\" is not available."});
  EXPECT_STREQ(Get_screen_action_state(0)->waitForScript, "");
  EXPECT_EQ(Perform_local_action(0, u"scriptwait:Pay", kLocalActionFromScan), 1);
  EXPECT_EQ(Running(), std::vector<std::string>{"Pay"});
  EXPECT_STREQ(Get_screen_action_state(0)->waitForScript, "") << "only a screen's speech result waits";
}

// Loading the file has an engine that can load grammars ahead load those of
// every screen's speech-to-text actions, in file order (not the global
// record's); an engine that is not available is not asked.
TEST_F(SpeechToTextTest, LoadingTheFilePreloadsTheScreensGrammars) {
  auto listen = [](const char* grammar) {
    SpeechToText action;
    action.grammar = grammar;
    return Speech_to_text(action);
  };
  const std::string file = Join({Screen(), Verification({}), Support({listen("first"), Tts_text("x"), listen("second")}),
                                 Screen(), Verification({}), Support({listen("third")}), Global(),
                                 Support({listen("global")}), End()});
  ASSERT_EQ(Load(file), 1);
  EXPECT_EQ(recogniser_.preloaded, (std::vector<std::string>{"first", "second", "third"}));
  // The first load's screens and its recorded grammars are cleared, so the second check sees the
  // second load alone.
  Free_reformat_screens();
  recogniser_.preloaded.clear();
  recogniser_.available = 0;
  ASSERT_EQ(Load(file), 1);
  EXPECT_TRUE(recogniser_.preloaded.empty());
}

TEST_F(SpeechToTextTest, WithTheDelayFlagListeningWaitsUntilSpeakingEnds) {
  SpeechToText action = Confirmed_digits();
  action.delay = 1;
  Enter_with({Tts_text("Say a number"), Speech_to_text(action)});
  EXPECT_EQ(speaker_.said, Said{"speak \"Say a number \""});
  Step(2);
  EXPECT_EQ(Requests(), 0u);
  // The speaker stays busy until the test clears this, which stands for the end of the spoken
  // text.
  speaker_.busy = false;
  Step();
  EXPECT_EQ(Requests(), 1u);
}

TEST_F(SpeechToTextTest, ListeningTakesTheRecognitionFromAScriptAndSaysWho) {
  Sign_on();
  QX_Macro* script = Add_script("Listener", true);
  ASSERT_EQ(Activate_script(script, "", 0, 0), 1);
  QX_Macro_Instance* instance = g_apScriptSlots[Script_slot_index(0, 0)];
  // The script must hold a speech request before the screen is entered, or there would be nothing
  // to take over.
  Set_speech_request(instance, new ScriptSpeechRequest{});
  SpeechToText action;
  action.grammar = "g";
  action.settings = "stt_volume=4";
  Enter_with({Speech_to_text(action)});
  // The losing script's instance is flagged, and the shared conflict record names both that script
  // and the screen that took the recognition.
  EXPECT_EQ(instance->speechConflict, 1);
  EXPECT_STREQ(g_SpeechConflict.scriptName, "Listener");
  EXPECT_EQ(std::u16string(g_SpeechConflict.takenBy), u"Gridmorph screen \"Sign On\"");
  EXPECT_EQ(recogniser_.settings, std::vector<std::string>{"stt_volume=4"});
  EXPECT_EQ(Requests(), 1u);
}

}  // namespace
