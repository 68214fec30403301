// Local action texts on a connected 5250 session: what each form types,
// sounds or starts, from each source; script calls with parameter lists;
// speech results mapped through the recognised screen's list and the
// global one.
#include <gtest/gtest.h>

#include <string>

#include "client/script/script_menu.h"
#include "shared/terminal/key_codes.h"
#include "tests/client/reformat/actions_fixture.h"
#include "tests/client/sound_recorder.h"

namespace {

using namespace qx::test::reformat;
using qx::test::ScriptBuilder;

// Gives the tests one short call whose return value tells whether a text was taken as an action
// (1) or refused (0). Its effects are read back separately, through what was typed, the beep
// counts, the message boxes, the log and the running scripts.
class LocalActionsTest : public qx::test::ReformatActionsTest {
 protected:
  int Perform(int mode, const std::u16string& text) { return Perform_local_action(0, text.c_str(), mode); }
};

// The beep counts default to zero, so a row that leaves them out still asserts that the text made
// no sound.
struct ActionCase {
  // Where the text comes from. With 0 the "action:" prefix may be left out; with 1 a bare "key:0D"
  // is refused.
  int mode;
  std::u16string text;
  // 1 does not mean that something was typed: "cancel" and "ignore" return 1 and type nothing.
  int result;
  std::string typed;       // see Typed()
  int messageBeeps = 0;
  int errorBeeps = 0;
};

TEST_F(LocalActionsTest, EachFormTypesSoundsOrRefusesAsItsSourceAllows) {
  Sign_on();
  const std::string backspace = Hex("K", kKeyBackspace);
  const ActionCase cases[] = {
      {0, u"key:0D", 1, "KD"},
      {0, u"action:key:0D", 1, "KD"},
      {1, u"key:0D", 0, ""},  // a script's result is an action only with "action:"
      {1, u"action:key:0D", 1, "KD"},
      {3, u"action:key:0D", 1, "KD"},
      {0, u"ACTION:STRING:ab", 1, "U61 U62"},
      {0, u"text:a\\u0041\\\\b\\q", 1, "U61 U41 K5C U62 U5C U71"},
      {0, u"string:\\U00410\\0D0A", 1, "U41 U30 KD0A"},
      {0, u"text:\\u12", 1, "U5C U75 U31 U32"},  // an escape cut off at the end: plain characters
      {0, u"text:x\\", 1, "U78 U5C"},
      {0, u"key:Backspace", 1, backspace},
      {0, u"key:bACKSPACE", 1, backspace},
      {0, u"key:Close Session", 1, "K1400"},
      {0, u"key:3B00", 1, "K3B00"},
      {0, u"key:u0041", 1, "U41"},
      {0, u"key:0x0D", 0, ""},
      {0, u"key:ABC", 0, ""},
      {0, u"key:" + std::u16string(150, u'B') + u"ackspace", 0, ""},  // names are taken to 99 characters
      {0, u"beep", 1, "", 1, 0},
      {0, u"BEEP", 1, "", 1, 0},
      {0, u"beeps", 0, ""},
      {0, u"error", 1, "", 0, 1},
      {0, u"errors in the scan", 1, "", 0, 1},
      {1, u"action:restart", 0, ""},  // only a screen's speech result restarts its actions
      {0, u"restart", 0, ""},
      {0, u"cancel", 1, ""},
      {0, u"ignore", 1, ""},
      {0, u"action:", 0, ""},
      {0, u"nothing we know", 0, ""},
      {0, u"url:http://host/", 0, ""},  // no session has a page
      {0, u"ida:IDA_BACK", 1, ""},  // performed at once: without a browser it does nothing
      {0, u"stt:stt_volume=3", 1, ""},
      {0, u"tts:rate=5", 1, ""},
  };
  // Log position and beep counts are reset before each row, so that a row is judged by its own
  // effects and not by those of the row before.
  for (const ActionCase& c : cases) {
    Skip_log();
    Reset_beep_counts();
    EXPECT_EQ(Perform(c.mode, c.text), c.result) << Narrow(c.text) << " mode " << c.mode;
    EXPECT_EQ(Typed(), c.typed) << Narrow(c.text);
    EXPECT_EQ(Message_beep_count(), c.messageBeeps) << Narrow(c.text);
    EXPECT_EQ(Error_beep_count(), c.errorBeeps) << Narrow(c.text);
  }
  // Checked once after the loop: the refused texts return 0 without putting up a message box.
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(LocalActionsTest, AScriptCallWithParametersStartsTheScriptWithThemAsArguments) {
  Sign_on();
  // Each parameter is paired with a variable of the same name, which is where the test reads the
  // argument back. The marks '"', '!' and '$' go here with a number, a string and a boolean.
  ScriptBuilder pay("Pay");
  pay.Parameter('"', "amount");
  pay.Parameter('!', "note");
  pay.Parameter('$', "ok");
  pay.Number("amount");
  pay.String("note");
  pay.Boolean("ok");
  pay.Action(4);
  Add_script(pay);

  // Blanks around the name and the values are dropped, and the quotes keep the comma inside one
  // value, so three arguments arrive and note is "a,b".
  EXPECT_EQ(Perform(0, u"script:  Pay [ 12 , 'a,b' ,Y ] "), 1);
  ASSERT_EQ(Running(), std::vector<std::string>{"Pay"});
  EXPECT_EQ(Variable_text(0, "note"), "a,b");
  Cancel_scripts();

  // A "%" of a value stays what it is.
  EXPECT_EQ(Perform(0, u"qxs:Pay[1,100%20 off]"), 1);
  EXPECT_EQ(Variable_text(0, "note"), "100%20 off");
  Cancel_scripts();

  EXPECT_EQ(Perform(0, u"action:script:Pay"), 1) << "without brackets the call is handed on as it stands";
  EXPECT_EQ(Variable_text(0, "note"), "");
  Cancel_scripts();
  EXPECT_TRUE(Boxes().empty());

  // Arguments a script request cannot hold whole are refused, not cut:
  // more than 1999 bytes of them, or a request past 2999 bytes once its
  // "%" signs are escaped.
  for (const std::u16string& note : {std::u16string(2000, u'n'), std::u16string(1000, u'%')}) {
    Skip_log();
    EXPECT_EQ(Perform(0, u"script:Pay[1,'" + note + u"',Y]"), 0);
    EXPECT_TRUE(Running().empty());
    EXPECT_NE(Log().find("The arguments of the script \"Pay\" do not fit a script request", logRead_), std::string::npos);
  }
  EXPECT_EQ(Perform(0, u"script:Pay[1,'" + std::u16string(1970, u'n') + u"',Y]"), 1) << "the most that fits";
  // The full length shows that the longest accepted note arrives uncut.
  EXPECT_EQ(Variable_text(0, "note").size(), 1970u);
  Cancel_scripts();

  EXPECT_EQ(Perform(0, u"script:Nope[1]"), 0);
  EXPECT_EQ(Perform(0, u"script:Pay[x]"), 0);
  EXPECT_EQ(Perform(0, u"script:Nope"), 0);
  // The exact list also proves that the two oversized calls above raised no box; they are reported
  // in the log alone.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Script Error: The script \"Nope\" is not available.",
                                               "Scripting Error: Parameter 1 for script \"Pay\" is not a valid integer.",
                                               "Script Error: The script \"Nope\" is not available."}));
  EXPECT_TRUE(Running().empty());
}

TEST_F(LocalActionsTest, SpeechResultsOfAScreenAreMappedByItsListThenByTheGlobalOne) {
  // The list before Global() belongs to the screen and the one after it to all screens. "yes
  // please" stands in both with different keys, so the typed key tells which list was used: KD for
  // the screen's, K9 for the global one.
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), Modifications(24, 80, {Text(0, 0, "x", 7)}),
                       Verification({qx::test::Sign_on_test()}),
                       Speech_results({Speech_result("yes please", "action:key:0D")}), Global(),
                       Speech_results({Speech_result("help", "action:beep"), Speech_result("yes please", "action:key:09"),
                                       Speech_result("no", "key:09")}),
                       End()})),
            1);
  // The screen has to be recognised first, since its own list is consulted only while it is the
  // active one.
  Show_sign_on();
  ASSERT_TRUE(Reformatted_screen_active());
  Skip_log();
  Reset_beep_counts();
  // Remembers where the log stood, so that the messages of all the calls below can be searched
  // together at the end.
  const size_t logged = Log().size();
  EXPECT_EQ(Perform(kLocalActionFromSpeechResult, u"yes please"), 1);
  EXPECT_EQ(Typed(), "KD");
  EXPECT_EQ(Perform(kLocalActionFromSpeechResult, u"help"), 1);
  EXPECT_EQ(Message_beep_count(), 1);
  EXPECT_EQ(Perform(kLocalActionFromSpeechResult, u"Yes Please"), 0) << "results are compared case and all";
  EXPECT_EQ(Perform(kLocalActionFromSpeechResult, u"no"), 0) << "a mapped text without \"action:\" is no action";
  EXPECT_EQ(Perform(kLocalActionFromScript, u"yes please"), 0) << "only a screen's results are mapped";
  // Empty although "yes please" typed KD earlier: Typed() gives only what came since it was last
  // read, so this covers the calls after that one.
  EXPECT_EQ(Typed(), "");
  // The wording tells the lists apart: "local action" for the screen's own, "global action" for
  // the fallback.
  const std::string log = Log().substr(logged);
  EXPECT_NE(log.find("Converted Speech-to-Text result \"yes please\" into local action \"action:key:0D\"."),
            std::string::npos);
  EXPECT_NE(log.find("Converted Speech-to-Text result \"help\" into global action \"action:beep\"."), std::string::npos);
}

}  // namespace
