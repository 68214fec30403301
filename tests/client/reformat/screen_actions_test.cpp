// The support actions of the recorded sign-on screen over idle steps, and
// the closing actions queued when a screen is left: what is spoken and in
// which utterances, which scripts start, what waits for what, restarts,
// the start delay and the re-check after the host changed a VT screen, all
// on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/reformat/closing_actions.h"
#include "client/script/script_activation.h"
#include "tests/client/reformat/actions_fixture.h"

namespace {

using namespace qx::test::reformat;
using Said = std::vector<std::string>;

using ScreenActionsTest = qx::test::ReformatSpeechTest;
using NoSpeechEngineTest = qx::test::ReformatActionsTest;

TEST_F(ScreenActionsTest, TextsWithoutSettingsAreOneUtteranceAndSettingsWaitUntilSpeakingEnds) {
  // A backslash with two hexadecimal digits is one character, so \41\42C becomes "ABC" with the C
  // left as it is; a doubled backslash becomes one, and \q, which is neither, stays as written.
  Enter_with({Tts_text("Welcome"), Tts_text("to \\41\\42C, 2 \\\\ 3 \\q"), Tts_text("Your name", "rate=5", "volume=9"),
              Tts_text("then Enter", "pitch=2"), Tts_copy(0, 35, 7)});
  // Each text is followed by a blank, which keeps the joined texts apart and leaves one at the
  // end.
  EXPECT_EQ(Heard(), (Said{"speak \"Welcome to ABC, 2 \\ 3 \\q \""})) << "spoken at once, in one utterance";
  speaker_.busy = true;
  Step();
  // The fake's list is read directly, because Heard also marks the speaker as finished and would
  // end the wait being tested.
  EXPECT_TRUE(speaker_.said.empty()) << "settings wait while the speaker talks";
  Heard();
  Step();
  // The fake reports 3 as the rate before the temporary list, and that value is queued behind the
  // text. The persistent rate=5 is not put back.
  EXPECT_EQ(Heard(), (Said{"persistent rate=5", "temporary volume=9", "speak \"Your name \"", "queue rate=3"}))
      << "temporary settings end the utterance; the value they replaced comes back after it";
  Step();
  // The pitch is persistent and needs no restoring, so the utterance stays open and takes in the
  // seven cells at row 0, column 35.
  EXPECT_EQ(Heard(), (Said{"persistent pitch=2", "speak \"then Enter Sign On \""})) << "a copy of the screen joins it";
  Step(3);
  EXPECT_TRUE(Heard().empty()) << "the list is done";
}

// Without an engine nothing is speaking, so texts with settings do not wait
// for it; the first that cannot be spoken is told, once.
TEST_F(NoSpeechEngineTest, WithoutASpeechEngineTheTextsAreToldOnceAndTheListEnds) {
  // Both texts carry settings, which would make them wait if a missing engine counted as one that
  // is speaking; the list could then never end.
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), Modifications(24, 80, {Text(0, 0, "x", 7)}),
                       Verification({qx::test::Sign_on_test()}),
                       Support({Tts_text("one", "rate=1"), Tts_text("two", "rate=2", "volume=1")}), End()})),
            1);
  Show_sign_on();
  Continue_screen_actions();
  Continue_screen_actions();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text-to-Speech Error: Text-to-Speech is not available."});
  // No action is left to perform: a failed text is passed over and not tried again.
  EXPECT_EQ(Get_screen_action_state(0)->next, nullptr);
  const std::string log = Log();
  size_t errors = 0;
  for (size_t at = log.find("Reformatter Text-to-Speech error"); at != std::string::npos;
       at = log.find("Reformatter Text-to-Speech error", at + 1))
    ++errors;
  EXPECT_EQ(errors, 2u) << "each failure is logged";
}

// The limit is checked after a text has been added: four texts with their blanks make 4004
// characters and the fifth makes 5005, which closes the utterance. The sixth starts the next one.
TEST_F(ScreenActionsTest, AnUtteranceEndsPast5000CharactersAndScreenRangesAreClipped) {
  const std::string thousand(1000, 'a');
  Enter_with({Tts_text(thousand), Tts_text(thousand), Tts_text(thousand), Tts_text(thousand), Tts_text(thousand),
              Tts_text(thousand), Tts_copy(0, 75, 20), Tts_copy(40, 0, 5), Tts_copy(0, 200, 5)});
  Said said = Heard();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].size(), std::string("speak \"\"").size() + 5 * 1001) << "five texts and their blanks";
  Step();
  // The range at column 75 asks for 20 cells and gets the 5 up to column 79. The ranges at row 40
  // and column 200 give no text but still add their blank, hence three blanks at the end.
  EXPECT_EQ(Heard(), Said{"speak \"" + thousand + " " + Row(0).substr(75, 5) + "   \""})
      << "the rest: a range cut at the row's end, then two outside the screen";
}

TEST_F(ScreenActionsTest, ScriptsStartOnceAndTheFollowingActionsWaitForAScriptToEnd) {
  Add_script("Greet", true);
  Add_script("Busy", true);
  Sign_on();
  // Loaded scripts stay in the order they were added, so the one after the head is "Busy".
  ASSERT_EQ(Activate_script(g_pLoadedScripts->next, "", 0, 0), 1);
  // The last argument of "Greet" makes the actions after it wait for its end; "Busy" has none and
  // holds nothing up.
  Enter_with({Script("Busy", 1, 0), Tts_text("first"), Script("Greet", 1, 0, 1), Tts_text("after Greet"),
              Script("Missing", 0, 0), Tts_text("last")});
  EXPECT_EQ(Running(), (std::vector<std::string>{"Busy"})) << "a script already running is not started again";
  EXPECT_EQ(Heard(), Said{"speak \"first \""});
  Step();
  EXPECT_EQ(Running(), (std::vector<std::string>{"Busy", "Greet"}));
  Step(3);
  EXPECT_TRUE(Heard().empty()) << "waiting for Greet";
  // Only "Greet" is cancelled. "Busy" goes on running and the list still moves, so it is the
  // awaited script that counts and not just any running one.
  Cancel_session_scripts(0, "Greet", nullptr);
  End_scripts();
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"after Greet \""});
  EXPECT_TRUE(Boxes().empty());
  Step();
  // The missing script is dealt with in a step of its own, which is why no box was there one step
  // earlier.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Scripting Error: The script \"Missing\" is not available."});
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"last \""}) << "the list goes on after the missing script";
}

TEST_F(ScreenActionsTest, AScriptThatMayNotStartYetIsTriedAgain) {
  Add_script("Greet");
  Enter_with({Script("Greet", 0, 0), Tts_text("after")});
  // Entering the screen with a connected session has already started things, so the script is
  // cancelled and the list restarted from position 0 with the session disconnected.
  Cancel_scripts();
  Set_session_connected(0, 0);
  Restart_supporting_actions(0, 0, nullptr);
  // The action that cannot start keeps its place: "after" is not spoken ahead of it however many
  // steps pass.
  Step(2);
  EXPECT_TRUE(Running().empty());
  EXPECT_TRUE(Heard().empty());
  Set_session_connected(0, 1);
  Step();
  EXPECT_EQ(Running(), (std::vector<std::string>{"Greet"}));
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"after \""});
}

TEST_F(ScreenActionsTest, TheConfiguredDelayHoldsTheFirstAction) {
  Sign_on();
  // The delay is in milliseconds and is set before the screen is entered, since it runs from the
  // entry.
  g_pSettings->ScreenActionSetting = 2000;
  Enter_with({Tts_text("hello")});
  Step();
  // One millisecond short of the 2000, the action must still be held; the single one added below
  // releases it.
  qx::time::AdvanceManualClock(1999);
  Step();
  EXPECT_TRUE(Heard().empty());
  qx::time::AdvanceManualClock(1);
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"hello \""});
}

TEST_F(ScreenActionsTest, ARestartGoesOnAtItsPositionAndCancelsTheRestartedScripts) {
  Add_script("Greet", true);
  Add_script("Caller", true);
  // The temporary settings keep the two texts in separate utterances, so each position in the list
  // takes its own step: 0 is "one", 1 is "two" and 2 is the script.
  Enter_with({Tts_text("one", "", "volume=1"), Tts_text("two", "", "volume=2"), Script("Greet", 0, 0)});
  Heard();
  Step();
  Heard();
  Step();
  ASSERT_EQ(Running(), (std::vector<std::string>{"Greet"}));
  ASSERT_EQ(Activate_script(g_pLoadedScripts->next, "", 0, 0), 1);
  End_scripts();
  // "Greet" holds the session's first slot, so the script started after it is in the second, index
  // 1.
  QX_Macro_Instance* caller = g_apScriptSlots[Script_slot_index(0, 1)];
  ASSERT_NE(caller, nullptr);
  // The restart comes from a running script, which is passed along. "Greet" lies after position 1
  // and will be started again, so its running instance is cancelled first; otherwise it would be
  // found twice.
  EXPECT_EQ(Restart_supporting_actions(0, 1, caller), 1);
  EXPECT_NE(Log().find("Supporting actions restart caused 1 instance(s) of script \"Greet\" to be cancelled"),
            std::string::npos);
  End_scripts();
  EXPECT_EQ(Running(), (std::vector<std::string>{"Caller"}));
  Step();
  // The setting is applied anew along with its text, and "one" at position 0 is not spoken again.
  EXPECT_EQ(Heard(), (Said{"temporary volume=2", "speak \"two \"", "queue rate=3"})) << "position 1 is the second";
  Step();
  EXPECT_EQ(Running(), (std::vector<std::string>{"Greet", "Caller"}));
  EXPECT_EQ(Restart_supporting_actions(1, 0, nullptr), 0) << "session 2 has no support actions";
  // A position of -1 is accepted, as the 1 shows, but nothing is spoken after it.
  EXPECT_EQ(Restart_supporting_actions(0, -1, nullptr), 1);
  Step();
  EXPECT_TRUE(Heard().empty()) << "index 0 stops the list";
}

TEST_F(ScreenActionsTest, HostDataThatChangesAVtScreenRestartsItsActionsHalfASecondLater) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  Set_session_connected(0, 1);
  Host("Welcome", false);
  Display();
  ASSERT_EQ(Load(Join({Screen(), Header("Welcome", ""), Modifications(24, 80, {Text(0, 0, "x", 7)}),
                       Verification({Text_matches(0, 0, u"Welcome")}), Support({Tts_text("hello")}), End()})),
            1);
  Display();
  ASSERT_TRUE(Reformatted_screen_active());
  EXPECT_EQ(Heard(), Said{"speak \"hello \""});
  // The added text follows "Welcome", so the tested cells keep their content: the screen is not
  // left, and its actions run again only because of the noted change.
  Host(" back", false);
  Display();
  ASSERT_TRUE(Reformatted_screen_active()) << "the screen still verifies";
  // 499 milliseconds are too few and one more makes the 500 after which the actions restart.
  qx::time::AdvanceManualClock(499);
  Step();
  EXPECT_TRUE(Heard().empty());
  qx::time::AdvanceManualClock(1);
  Step();
  Step();
  EXPECT_EQ(Heard(), Said{"speak \"hello \""});
  // Far more than another half second passes without new host data: one change causes one restart,
  // not a repeated one.
  qx::time::AdvanceManualClock(5000);
  Step();
  EXPECT_TRUE(Heard().empty()) << "once";
}

// --- Closing actions -------------------------------------------------------

class ClosingActionsTest : public ScreenActionsTest {
 protected:
  void TearDown() override {
    // A test that stops before Queue leaves its actions in the list. After Queue the list is
    // already empty, and clearing it again does no harm.
    Clear_closing_action_list(&list_);
    ScreenActionsTest::TearDown();
  }
  // Adds a text action without persistent settings; the action is made with new and belongs to the
  // list from the Append on.
  void Say(const char16_t* text, const char* temporary = "") {
    auto* action = new CClosingActionTextToSpeech_Text;
    action->Set(text, "", temporary);
    list_.Append(action);
  }
  // Adds a script action without parameters. A waitMs of 0 lets the queue go straight on;
  // otherwise it is the longest time the queue is held.
  void Run(const char* name, int testRunning, DWORD waitMs) {
    auto* action = new CClosingActionScript;
    action->Set(name, "", "", testRunning, waitMs);
    list_.Append(action);
  }
  // The list is cleared as soon as it has been handed over, and the actions are still performed
  // afterwards, so the runtime's queue must not depend on the objects in list_.
  void Queue() {
    Set_supporting_actions(&list_);
    Clear_closing_action_list(&list_);
  }

  // The actions of one screen while a test puts them together; Queue leaves it empty for another
  // use.
  ClosingActionList list_;
};

TEST_F(ClosingActionsTest, TextsAreOneUtteranceAndTemporarySettingsWaitForTheEngine) {
  Sign_on();
  Say(u"one");
  Say(u"two");
  Say(u"three");
  Say(u"slow", "rate=1");
  Say(u"four");
  Queue();
  // The result is 0 while actions remain and 1 once the queue is empty. "slow" stays behind
  // because its setting needs a silent engine.
  EXPECT_EQ(Perform_reformatter_actions(), 0);
  EXPECT_EQ(Heard(), Said{"speak \"one two three \""});
  // Heard has just marked the speaker as finished, so it is made busy again by hand.
  speaker_.busy = true;
  EXPECT_EQ(Perform_reformatter_actions(), 0);
  EXPECT_TRUE(speaker_.said.empty()) << "the engine still speaks";
  speaker_.busy = false;
  EXPECT_EQ(Perform_reformatter_actions(), 0);
  // The old rate is queued right behind "slow", which closes its utterance and leaves "four" for
  // the next call.
  EXPECT_EQ(Heard(), (Said{"temporary rate=1", "speak \"slow \"", "queue rate=3"}));
  EXPECT_EQ(Perform_reformatter_actions(), 1);
  EXPECT_EQ(Heard(), Said{"speak \"four \""});
}

TEST_F(ClosingActionsTest, AScriptWithAWaitHoldsTheQueueUntilItEndsOrTheWaitIsOver) {
  Add_script("Logoff", true);
  Sign_on();
  // The same script is queued twice, once to be ended early and once to outlast its wait of 3000
  // milliseconds.
  Run("Logoff", 0, 3000);
  Say(u"bye");
  Run("Logoff", 0, 3000);
  Say(u"gone");
  Queue();
  EXPECT_EQ(Perform_reformatter_actions(), 0);
  EXPECT_EQ(Running(), (std::vector<std::string>{"Logoff"}));
  // Only 1000 of the 3000 milliseconds have gone, so neither the clock nor the script lets the
  // queue move.
  qx::time::AdvanceManualClock(1000);
  EXPECT_EQ(Perform_reformatter_actions(), 0);
  EXPECT_TRUE(Heard().empty()) << "waiting for Logoff";
  Cancel_scripts();
  EXPECT_EQ(Perform_reformatter_actions(), 0) << "the script ended: the queue moves on";
  EXPECT_EQ(Heard(), Said{"speak \"bye \""});
  // Starts the second "Logoff"; its wait is counted from this call and not from the first one.
  EXPECT_EQ(Perform_reformatter_actions(), 0);
  qx::time::AdvanceManualClock(3000);
  EXPECT_EQ(Perform_reformatter_actions(), 1) << "the wait is over while the script still runs";
  EXPECT_EQ(Heard(), Said{"speak \"gone \""});
  // The end of the wait frees the queue but does not cancel the script.
  EXPECT_EQ(Running(), (std::vector<std::string>{"Logoff"}));
}

TEST_F(ClosingActionsTest, AScriptThatRunsAlreadyOrIsMissingIsDroppedNeverRetried) {
  Add_script("Logoff", true);
  Sign_on();
  ASSERT_EQ(Activate_script(g_pLoadedScripts, "", 0, 0), 1);
  // The 1 asks for a check whether the script is running already. It is, so the action is dropped
  // together with its wait of 2000 milliseconds: the text below is spoken without the clock
  // moving.
  Run("Logoff", 1, 2000);
  Run("Missing", 0, 0);
  Say(u"done");
  Queue();
  // One call drops both scripts, as neither leaves anything to wait for; the 0 stands for the text
  // still queued.
  EXPECT_EQ(Perform_reformatter_actions(), 0);
  EXPECT_NE(Log().find("Script \"Logoff\" already running"), std::string::npos);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Scripting Error: The script \"Missing\" is not available."});
  EXPECT_NE(Log().find("Reformatter Script closing action error: \"Missing\" is not available"), std::string::npos)
      << "the name logged after the action was dropped";
  EXPECT_EQ(Perform_reformatter_actions(), 1);
  EXPECT_EQ(Heard(), Said{"speak \"done \""});
  EXPECT_EQ(Running(), (std::vector<std::string>{"Logoff"}));
}

TEST_F(ClosingActionsTest, AReloadAndTheNextScreensActionsWaitForRunningClosingActions) {
  Add_script("Logoff", true);
  // The wait of 60000 milliseconds never runs out, because the manual clock is not moved in this
  // test; only the end of "Logoff" can free what waits behind it.
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), Modifications(24, 80, {Text(0, 0, "x", 7)}),
                       Verification({qx::test::Sign_on_test()}), Closing({Closing_script("Logoff", 0, 60000)}),
                       Screen(), Header("Menu", ""), Modifications(24, 80, {Text(0, 0, "y", 7)}),
                       Verification({Text_different(0, 35, 7, "Sign On")}), Support({Tts_text("menu")}), End()})),
            1);
  Show_sign_on();
  ASSERT_EQ(std::u16string(Current_reformat_screen()->m_szName), u"Sign On");
  Heard();  // the blank screen before the sign-on was a menu too
  ReplayFlow("tn5250/login.yml", true, 7);
  Display();
  ASSERT_EQ(Current_reformat_screen() ? std::u16string(Current_reformat_screen()->m_szName) : u"", u"Menu");
  EXPECT_EQ(Running(), (std::vector<std::string>{"Logoff"})) << "the sign-on screen's closing script";
  Step(3);
  EXPECT_EQ(Heard(), Said{}) << "the menu's actions wait for it";
  Request_reformat_reload();
  // The request is kept but not carried out: the menu stays current until the closing actions are
  // over, and the later calls need no second request.
  EXPECT_EQ(Update_screen_reformatting(), 0);
  EXPECT_NE(Log().find("Waiting to reset Reformatting for closing actions."), std::string::npos);
  EXPECT_EQ(Current_reformat_screen() != nullptr, true);
  // With the script gone the queue can empty, and the reload then takes its usual two calls.
  Cancel_scripts();
  EXPECT_EQ(Update_screen_reformatting(), 1) << "the screen is dropped first";
  EXPECT_EQ(Update_screen_reformatting(), 1) << "then the file is read again";
  EXPECT_NE(Log().find("Screen Reformatting data has been reloaded"), std::string::npos);
}

}  // namespace
