// Speech from scripts against the test engines: one script taking
// recognition over from another, the refusal of the loser within 30 s, a
// No_Wait recognition finished by the scheduler, and a request the engine
// is told to let go of before it is freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/messagebox.h"
#include "tests/client/reformat/speech_fakes.h"
#include "tests/client/script/action_fixture.h"

namespace {

using namespace qx::test;

// These numbers go straight into the actions' code field and select what runs, so they must agree
// with the codes the script engine uses.
enum Code : uint32_t {
  kSpeechFromText = 141, kSpeechToText = 143, kSpeechToTextNoWait = 152, kSpeechToTextCancel = 153,
  kSttErrorDesc = 155,
};

// gtest builds a new fixture object for each test, so the fake recogniser starts without requests
// and the indexes 0 and 1 used below count from the start of the test.
class SpeechActionsTest : public ActionTest {
 protected:
  // A script that recognises into Text twice (the results in First and
  // Second), logging to `log`.
  QX_Macro* Twice(const char* name) {
    ScriptBuilder script(name);
    QX_Macro_Variable* text = script.String("Text");
    QX_Macro_Variable* first = script.Boolean("First");
    QX_Macro_Variable* second = script.Boolean("Second");
    // Both recognitions write to Text but assign their own boolean. The takeover test needs the
    // pair: the first ends FALSE through the conflict, and the second is the attempt that gets
    // refused.
    for (QX_Macro_Variable* result : {first, second}) {
      QX_Macro_Action* listen = script.Action(kSpeechToText);
      Set_variable(listen->values[0], text);
      Set_text(listen->values[1], "digits");
      listen->assigned = result;
    }
    // A marker for the log: the text "after" appears there only if the script got past both
    // recognitions.
    Add_text_action(script, kComment, "after");
    script.Action(kReturn);
    return Load(script);
  }
  static bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

  FakeRecogniser recogniser_;
};

TEST_F(SpeechActionsTest, ASecondScriptTakesRecognitionOverAndTheFirstIsRefusedAfterwards) {
  qx::ui::ResetMessageBoxes();
  ASSERT_EQ(Activate_script(Twice("Alpha"), nullptr, 0, 0), 1);
  QX_Macro_Instance* alpha = Slot(0, 0);
  // The log is attached between activation and the first pass, so that it covers the script from
  // its first action.
  const std::u16string alphaLog = Log_to(alpha, "alpha.log");
  Pass();
  // One pass brings Alpha to its first recognition, where it stays waiting, hence a single request
  // although the script holds two.
  ASSERT_EQ(recogniser_.requests.size(), 1u);
  EXPECT_EQ(recogniser_.requests[0].label, "Started by Script: Alpha");
  EXPECT_EQ(recogniser_.requests[0].grammar, "digits");

  ASSERT_EQ(Activate_script(Twice("Beta"), nullptr, 0, 0), 1);
  QX_Macro_Instance* beta = Slot(0, 1);
  const std::u16string betaLog = Log_to(beta, "beta.log");
  Pass();  // Alpha still waits; Beta takes recognition over
  ASSERT_EQ(recogniser_.requests.size(), 2u);
  // The conflict is recorded in two places: a flag on the losing instance, and the loser's name in
  // the global, which is kept for the refusal that follows.
  EXPECT_EQ(alpha->speechConflict, 1);
  EXPECT_STREQ(g_SpeechConflict.scriptName, "Alpha");

  Pass();  // Alpha: FALSE for the conflict, then refused and cancelled
  EXPECT_TRUE(recogniser_.requests[0].released) << "the engine let go of Alpha's request before it was freed";
  EXPECT_EQ(recogniser_.requests.size(), 2u) << "Alpha did not start again";
  // Alpha's request has been let go of, so its done pointer is not read any more. Beta's is still
  // valid, and 0 there means that the recognition goes on.
  EXPECT_EQ(*recogniser_.requests[1].done, 0) << "dropping Alpha's ended request leaves Beta's recognition alone";
  // The boxes were reset at the start of the test, so a count of one also shows that the takeover
  // itself, two passes ago, raised no box.
  const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"Script \"Alpha\" cancelled for performing Speech-to-Text at the same time as script \"Beta\".");
  EXPECT_EQ(boxes[0].caption, u"Conflict Detected");
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONSTOP);
  // The refusal only marks Alpha as cancelled; its slot is emptied in a further pass. Alpha's log
  // is read after that, without a Close_log.
  Pass();
  EXPECT_EQ(Slot(0, 0), nullptr) << "Alpha ended";
  const std::string alphaText = Log_text(alphaLog);
  EXPECT_TRUE(Has(alphaText, "Speech-To-Text cancelled due to a conflict.")) << alphaText;
  EXPECT_FALSE(Has(alphaText, "\"after\"")) << alphaText;

  // Beta hears its text.
  ASSERT_TRUE(recogniser_.Finish(u"one two"));
  Pass();
  // Beta still has its second recognition to run and so has not ended. Its log has to be closed by
  // hand before it can be read.
  Close_log(beta);
  const std::string betaText = Log_text(betaLog);
  EXPECT_TRUE(Has(betaText, "Speech-To-Text completed with a return value of \"TRUE\", confidence 80")) << betaText;
  EXPECT_TRUE(Has(betaText, "Speech-To-Text returned string \"one two\".")) << betaText;
}

TEST_F(SpeechActionsTest, ANoWaitRecognitionIsFinishedByTheScheduler) {
  ScriptBuilder script("Listener");
  QX_Macro_Variable* done = script.Boolean("Done");
  QX_Macro_Variable* text = script.String("Text");
  // The argument order differs from the waiting form: here the Done variable comes first, then the
  // text variable, then the grammar. The action's own result tells whether recognition started, so
  // Done is needed to tell when it finished.
  QX_Macro_Action* listen = script.Action(kSpeechToTextNoWait);
  Set_variable(listen->values[0], done);
  Set_variable(listen->values[1], text);
  Set_text(listen->values[2], "yesno");
  // Nothing in the loop body changes Done, so the script can reach its Return only if the
  // scheduler sets the variable from outside.
  QX_Macro_Action* loop = script.Action(kWhileNot);
  Set_variable(loop->values[0], done);
  Add_text_action(script, kComment, "waiting");
  script.Action(kEndWhile);
  script.Action(kReturn);
  ASSERT_EQ(Activate_script(Load(script), nullptr, 0, 0), 1);
  QX_Macro_Instance* instance = Slot(0, 0);
  const std::u16string log = Log_to(instance, "nowait.log");
  Pass();
  ASSERT_EQ(recogniser_.requests.size(), 1u);
  // The pointer is asserted before it is followed in the next line; a null request would otherwise
  // crash the test instead of failing it.
  ASSERT_NE(instance->speechRequest, nullptr);
  EXPECT_EQ(instance->speechRequest->blocking, 0);
  ASSERT_TRUE(recogniser_.Finish(u"yes"));
  // This one pass has to do three things: store the result, let the loop see Done as TRUE, and
  // carry the script through its Return. That is why the slot is expected to be empty right after
  // it.
  Pass();
  EXPECT_EQ(Slot(0, 0), nullptr);
  EXPECT_TRUE(recogniser_.requests[0].released);
  const std::string all = Log_text(log);
  EXPECT_TRUE(Has(all, "Speech-To-Text No Wait started.")) << all;
  EXPECT_TRUE(Has(all, "Speech-to-Text completed with value \"yes\", confidence 80")) << all;
}

TEST_F(SpeechActionsTest, CancellingANoWaitRecognitionReleasesItAndSetsDone) {
  ScriptBuilder script("Canceller");
  QX_Macro_Variable* done = script.Boolean("Done");
  QX_Macro_Variable* text = script.String("Text");
  // The script holds variables but no actions. The actions are made and executed one by one on its
  // instance, with no pass between them, so nothing but the cancel can change Done.
  Start(script);
  QX_Macro_Action* listen = Make(kSpeechToTextNoWait, {V(done), V(text), S("digits")});
  EXPECT_EQ(Execute(listen), SCRIPT_NEXT);
  // TRUE here means that recognition was started, while Done is still 0 because nothing has been
  // heard.
  EXPECT_TRUE(result().boolean);
  ASSERT_EQ(recogniser_.requests.size(), 1u);
  EXPECT_EQ(Get_boolean_value(Find_boolean_slot(instance(), done)), 0);
  EXPECT_EQ(Run(kSpeechToTextCancel, {}), SCRIPT_NEXT);
  EXPECT_TRUE(recogniser_.requests[0].released);
  EXPECT_FALSE(recogniser_.Finish(u"late")) << "nothing is written after the engine let go";
  EXPECT_EQ(instance()->speechRequest, nullptr);
  // Done turns 1 on a cancel too, so a loop waiting for it, like the one in the test above, comes
  // to an end. The empty Text shows that nothing was recognised.
  EXPECT_EQ(Get_boolean_value(Find_boolean_slot(instance(), done)), 1);
  EXPECT_STREQ(Get_string_value(Find_string_slot(instance(), text)), "");
}

// Speech_From_Text with temporary settings of fewer than three characters
// speaks without them.
TEST_F(SpeechActionsTest, ShortTemporarySettingsAreIgnored) {
  FakeSpeaker speaker;
  EXPECT_TRUE(Boolean(kSpeechFromText, {S("Hello"), B(false), S("ab")}));
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was spoken.
  ASSERT_FALSE(speaker.said.empty());
  EXPECT_EQ(speaker.said.back(), "speak \"Hello\"");
  // Without the third argument at all.
  EXPECT_TRUE(Boolean(kSpeechFromText, {S("Bye"), B(false)}));
  EXPECT_EQ(speaker.said.back(), "speak \"Bye\"");
}

TEST_F(SpeechActionsTest, TheErrorTextTellsAConflict) {
  recogniser_.errorText = u"Recognition stopped because timeout occurred.";
  EXPECT_EQ(Text(kSttErrorDesc, {}), "Recognition stopped because timeout occurred.");
  // The flag replaces the timeout text with the conflict text. It stays set for the last check,
  // where a different engine error still comes through unchanged, so the flag alone does not
  // decide the answer.
  instance()->speechConflict = 1;
  EXPECT_EQ(Text(kSttErrorDesc, {}), "Speech-To-Text conflict detected.");
  recogniser_.errorText = u"Microphone unplugged";
  EXPECT_EQ(Text(kSttErrorDesc, {}), "Microphone unplugged");
}

}  // namespace
