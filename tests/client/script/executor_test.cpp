// The executor: flow control by tables of scripts and the comments they
// pass, value evaluation and type checks with their exact log lines, the
// nesting limit, the WEB warning, the ending actions, and Call with its
// exchange, Return and the limit of 200 nested scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/net/tcp_session.h"
#include "client/script/script_activation.h"
#include "client/script/script_requests.h"
#include "platform/ui/messagebox.h"
#include "tests/client/script/script_run_fixture.h"
#include "tests/support/socket_layer_up.h"

namespace {

using namespace qx::test;

// One action of a table's script: its code and its first value.
struct Step {
  uint32_t code;
  // The kind decides which of the two fields below counts: text for 's', number for 'n', and
  // number as 1 or 0 for 'b'. With 0 the action's values stay as the builder made them.
  char kind;  // 0 none, 's' text, 'b' boolean, 'n' number
  const char* text;
  int number;
};
Step Op(uint32_t code) { return {code, 0, nullptr, 0}; }
// Comments have a helper of their own because they mark the path: a table says what ran by the
// comments that reached the log.
Step C(const char* text) { return {kComment, 's', text, 0}; }
Step Text(uint32_t code, const char* text) { return {code, 's', text, 0}; }
Step Cond(uint32_t code, bool test) { return {code, 'b', nullptr, test ? 1 : 0}; }
Step Number(uint32_t code, int number) { return {code, 'n', nullptr, number}; }

class ExecutorTest : public ScriptRunTest {
 protected:
  // The connect scripts are started while no script of the test is loaded yet, so this call cannot
  // start one of them.
  void SetUp() override {
    ScriptRunTest::SetUp();
    Start_connect_scripts(0);
  }

  // Only the first value of an action can be set from a step. Scripts that need more values,
  // variables or nested actions are built by hand in their tests.
  QX_Macro* Load_steps(const char* name, const std::vector<Step>& steps) {
    ScriptBuilder script(name);
    for (const Step& step : steps) {
      QX_Macro_Action* action = script.Action(step.code);
      if (step.kind == 's') Set_text(action->values[0], step.text);
      if (step.kind == 'b') Set_boolean(action->values[0], step.number != 0);
      if (step.kind == 'n') Set_number(action->values[0], step.number);
    }
    return Load(script);
  }
  // Runs the script in the first free slot until it ends (at most a few
  // passes); its log.
  std::vector<std::string> Run(QX_Macro* script, const char* logName = "run.log") {
    // The slot is looked up before the activation, because that is the one the new script will
    // take. With another script running in slot 0 this is slot 1.
    const int slot = Find_free_script_slot(0);
    EXPECT_EQ(Activate_script(script, nullptr, 0, 0), 1);
    // The instance exists only after the activation, and nothing of it has run before the first
    // pass, so a log attached here misses no action.
    const std::u16string log = Log_to(Slot(0, slot), logName);
    // The limit of five passes keeps a script that loops or waits from hanging the test. The
    // caller sees such a script by its slot, which is then still taken.
    for (int pass = 0; pass < 5 && Slot(0, slot); ++pass) Pass();
    return Log_lines(log);
  }
  // The comments the log shows executed, joined by blanks.
  static std::string Trail(const std::vector<std::string>& lines) {
    // The two blanks at the start belong to a value of a top-level action. A comment nested in
    // another action's value is indented further and does not count towards the trail.
    const std::string marker = "  \"Comment\" - Constant String: \"";
    std::string trail;
    for (const std::string& line : lines) {
      if (line.rfind(marker, 0) != 0) continue;
      // What remains after the marker is the text and its closing quote, hence one character less:
      // a line ending in "then" with its quotes adds the bare word then.
      trail += (trail.empty() ? "" : " ") + line.substr(marker.size(), line.size() - marker.size() - 1);
    }
    return trail;
  }
  // The line that aborted the scripts; empty when none did.
  static std::string Failure(const std::vector<std::string>& lines) {
    // The last nine characters are compared with "Aborting!", and the two blanks of the indent are
    // dropped from the result. Only the first such line is returned.
    for (const std::string& line : lines)
      if (line.size() > 9 && line.compare(line.size() - 9, 9, "Aborting!") == 0) return line.substr(2);
    return {};
  }
};

// Each row gives the comments that must run, in order, and the line that stops the script, if any.
// With switch 2 and cases 1, 2 and 3, case 2 matches, its comment runs, and without a Break the
// comments of case 3 and the default follow: "two three default after". Searches skip whole inner
// blocks, so an inner Else or Case never serves the outer If or Switch.
TEST_F(ExecutorTest, FlowControlTakesThePathsOfItsBlocks) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    const char* trail;
    const char* failure;
  } cases[] = {
      {"goto the label of the same text",
       {Text(kGoto, "Here"), C("skipped"), Text(kLabel, "Here"), C("after"), Op(kReturn)}, "after", ""},
      {"goto a label that differs in case",
       {Text(kGoto, "Here"), C("skipped"), Text(kLabel, "here"), C("after"), Op(kReturn)}, "",
       "Label \"Here\" Not Found - Aborting!"},
      {"if TRUE runs its branch",
       {Cond(kIf, true), C("then"), Op(kElse), C("else"), Op(kEndIf), C("end"), Op(kReturn)}, "then end", ""},
      {"if FALSE runs the else branch",
       {Cond(kIf, false), C("then"), Op(kElse), C("else"), Op(kEndIf), C("end"), Op(kReturn)}, "else end", ""},
      {"if_not FALSE runs its branch",
       {Cond(kIfNot, false), C("then"), Op(kEndIf), C("end"), Op(kReturn)}, "then end", ""},
      {"an if inside a skipped branch is skipped whole",
       {Cond(kIf, false), Cond(kIf, true), C("inner"), Op(kElse), C("inner else"), Op(kEndIf), C("outer then"),
        Op(kElse), C("outer else"), Op(kEndIf), Op(kReturn)},
       "outer else", ""},
      {"if FALSE without end_if", {Cond(kIf, false), C("then"), Op(kReturn)}, "", "End_If Not Found - Aborting!"},
      {"while FALSE goes on after its end_while",
       {Cond(kWhile, false), C("body"), Op(kEndWhile), C("after"), Op(kReturn)}, "after", ""},
      {"break leaves the loop",
       {Cond(kWhile, true), C("body"), Op(kBreak), C("never"), Op(kEndWhile), C("after"), Op(kReturn)},
       "body after", ""},
      {"break leaves only the inner loop",
       {Cond(kWhile, true), Cond(kWhileNot, false), C("inner"), Op(kBreak), Op(kEndWhile), C("outer"), Op(kBreak),
        Op(kEndWhile), C("after"), Op(kReturn)},
       "inner outer after", ""},
      {"while without end_while", {Cond(kWhile, false), C("body"), Op(kReturn)}, "",
       "End_While Not Found - Aborting!"},
      {"end_while without while", {C("body"), Op(kEndWhile), Op(kReturn)}, "body", "While Not Found - Aborting!"},
      {"continue without a loop", {Op(kContinue), Op(kReturn)}, "", "End_While Not Found - Aborting!"},
      {"break outside loops and switches", {Op(kBreak), Op(kReturn)}, "",
       "End_While or End_Switch Not Found - Aborting!"},
      {"a matching case runs the later cases and the default too",
       {Number(kSwitch, 2), Number(kCase, 1), C("one"), Number(kCase, 2), C("two"), Number(kCase, 3), C("three"),
        Op(kDefault), C("default"), Op(kEndSwitch), C("after"), Op(kReturn)},
       "two three default after", ""},
      {"break ends the switch",
       {Text(kSwitch, "b"), Text(kCase, "a"), C("a"), Op(kBreak), Text(kCase, "b"), C("b"), Op(kBreak),
        Text(kCase, "c"), C("c"), Op(kEndSwitch), C("after"), Op(kReturn)},
       "b after", ""},
      {"a switch inside a skipped case is never tested",
       {Number(kSwitch, 1), Number(kCase, 2), Number(kSwitch, 1), Number(kCase, 1), C("inner"), Op(kEndSwitch),
        Number(kCase, 1), C("outer"), Op(kEndSwitch), C("after"), Op(kReturn)},
       "outer after", ""},
      {"no case matches: the default",
       {Number(kSwitch, 9), Number(kCase, 1), C("one"), Op(kBreak), Op(kDefault), C("default"), Op(kEndSwitch),
        Op(kReturn)},
       "default", ""},
      {"a text case never matches a number",
       {Number(kSwitch, 1), Text(kCase, "1"), C("text"), Op(kDefault), C("default"), Op(kEndSwitch), Op(kReturn)},
       "default", ""},
      {"case without end_switch", {Number(kSwitch, 9), Number(kCase, 1), C("one"), Op(kReturn)}, "",
       "End_Switch Not Found - Aborting!"},
      {"a case after a switch left by goto is outside any switch",
       {Number(kSwitch, 1), Text(kGoto, "Out"), Number(kCase, 1), Op(kEndSwitch), Text(kLabel, "Out"),
        Number(kCase, 2), C("after"), Op(kReturn)},
       "after", ""},
      {"a value of the wrong type", {Text(kIf, "TRUE"), Op(kEndIf), Op(kReturn)}, "",
       "Value 1 is the wrong type - Aborting!"},
      {"an action of another family", {Cond(kBooleanSet, true), C("after"), Op(kReturn)}, "after", ""},
      {"a code above the table", {Op(183), Op(kReturn)}, "", "Action value 183 not supported - Aborting!"},
      {"a body without an ending action ends after its last, not over again", {C("only")}, "only", ""},
  };
  // Trail and failure come from the same log, so a row that aborts also shows how far it got
  // before that: End_While without While still runs "body".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = Run(Load_steps("Flow", c.steps));
    EXPECT_EQ(Trail(lines), c.trail);
    EXPECT_EQ(Failure(lines), c.failure);
    // The slot is empty after every row, whether the script returned, aborted or ran out of
    // actions, so the next row starts in slot 0 again.
    EXPECT_EQ(Slot(0, 0), nullptr);
  }
}

// Both loops are endless, and the Continue belongs to the inner one. If it went back to the outer
// While, "body" would come again between the "inner" entries.
TEST_F(ExecutorTest, ContinueGoesBackToItsWhile) {
  QX_Macro* script = Load_steps("Again", {Cond(kWhile, true), C("body"), Cond(kWhile, true), C("inner"),
                                          Op(kContinue), C("never"), Op(kEndWhile), Op(kEndWhile), Op(kReturn)});
  // This script never ends, so it is given a single pass instead of going through Run, which would
  // log five passes of the same loop.
  ASSERT_EQ(Activate_script(script, nullptr, 0, 0), 1);
  const std::u16string log = Log_to(Slot(0, 0), "again.log");
  Pass();
  // The inner loop: While, the comment, Continue, again and again.
  const std::string trail = Trail(Log_lines(log));
  // The 23 characters are "body" and three times "inner", each with its blank. The last blank also
  // shows that a further comment follows.
  EXPECT_EQ(trail.substr(0, 23), "body inner inner inner ");
  EXPECT_EQ(trail.find("never"), std::string::npos);
}

// A switch left by any road but its End_Switch is closed all the same: a
// polling loop keeps at most the switch it is in, however long it runs.
TEST_F(ExecutorTest, LoopsThatLeaveASwitchKeepNoEntryOfIt) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // This is an upper bound, not an exact count: a pass may stop before the Switch or inside it.
    int most;  // switches open at once
  } cases[] = {
      {"continue",
       {Cond(kWhile, true), Number(kSwitch, 1), Number(kCase, 1), Op(kContinue), Op(kEndSwitch), Op(kEndWhile)},
       1},
      {"goto back", {Text(kLabel, "Top"), Number(kSwitch, 1), Number(kCase, 1), Text(kGoto, "Top"), Op(kEndSwitch)},
       1},
      {"continue from a switch inside a switch",
       {Cond(kWhile, true), Number(kSwitch, 1), Number(kCase, 1), Number(kSwitch, 2), Op(kDefault),
        Op(kContinue), Op(kEndSwitch), Op(kEndSwitch), Op(kEndWhile)},
       2},
      {"an inner loop's exit past the end_switch",
       {Cond(kWhile, true), Number(kSwitch, 1), Number(kCase, 1), Cond(kWhileNot, true), Op(kEndSwitch),
        Op(kEndWhile), Op(kEndWhile)},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Activate_script(Load_steps("Poll", c.steps), nullptr, 0, 0), 1);
    // A pass is long enough to go round many times. At 100 actions a pass, the four actions While,
    // Switch, Case and Continue repeat about 25 times, so an entry left behind in each round would
    // far exceed the row's limit.
    Pass();
    QX_Macro_Instance* instance = Slot(0, 0);
    // These loops have no way out, so the instance must still be in its slot; its list of open
    // switches is read from there.
    ASSERT_NE(instance, nullptr);
    int open = 0;
    for (const ScriptSwitchEntry* entry = instance->switches; entry; entry = entry->next) ++open;
    EXPECT_LE(open, c.most);
    // The endless script is removed here, or it would still hold slot 0 when the next row looks
    // there.
    Free_all_scripts();
  }
}

// The expected log is compared whole, from the first stamp to the termination line, so a change in
// indent, blank lines or wording shows up here. Each action begins with its stamp and ends with an
// empty line.
TEST_F(ExecutorTest, ValuesAreLoggedAsTheyAreEvaluated) {
  ScriptBuilder script("Values");
  QX_Macro_Variable* flag = script.Boolean("Flag");
  QX_Macro_Action* test = script.Action(kIf);
  Set_variable(test->values[0], flag);
  script.Action(kEndIf);
  QX_Macro_Action* label = script.Action(kLabel);
  // The tab must come out as a backslash and its two hex digits, 09, so that the value stays on
  // one line of the log.
  Set_text(label->values[0], "a\tb");
  QX_Macro_Action* sw = script.Action(kSwitch);
  Set_number(sw->values[0], -7);
  script.Action(kEndSwitch);
  // A nested action without a result is evaluated, and its missing type
  // then stops the If.
  QX_Macro_Action* nested = script.Action(kIf);
  QX_Macro_Action* inner = Set_nested(nested->values[0], kComment);
  // The kind is set by hand to that of a boolean action although a Comment gives no boolean. The
  // If therefore evaluates the Comment, which is logged, and then finds no boolean to test.
  nested->values[0].valueKind = VALUE_BOOLEAN_ACTION;
  Set_text(inner->values[0], "inside");
  script.Action(kEndIf);
  script.Action(kReturn);
  QX_Macro* loaded = Load(script);
  // The argument string sets the variable by name before the script runs; "Yes" is read as TRUE,
  // as the first logged value shows.
  ASSERT_EQ(Activate_script(loaded, "Flag=Yes", 0, 0), 1);
  const std::u16string log = Log_to(Slot(0, 0), "values.log");
  Pass();
  EXPECT_EQ(Log_lines(log), (std::vector<std::string>{
      kStartStamp, "Action \"If\":", "  \"Test\" - Variable (Flag) Boolean: TRUE", "",
      kStartStamp, "Action \"End_If\":", "",
      kStartStamp, "Action \"Label\":", "  \"Label\" - Constant String: \"a\\09b\"", "",
      kStartStamp, "Action \"Switch\":", "  \"Test\" - Constant Number: -7", "",
      kStartStamp, "Action \"End_Switch\":", "",
      kStartStamp, "Action \"If\":", "  \"Test\" - Getting Value From Action:",
      "    Action \"Comment\":", "      \"Comment\" - Constant String: \"inside\"", "",
      "  Value 1 is the wrong type - Aborting!",
      "Script(s) Aborted", "", "Logging Terminated for script \"Values\" at 2023-11-14 22:13:20"}));
}

// A log line stops at 3990 characters, indent and escapes counted, never
// inside a character.
TEST_F(ExecutorTest, LogLinesAreCutWholeAt3990Characters) {
  FILE* file = Open_script_log_file("\\cut.log", true);
  ASSERT_NE(file, nullptr);
  // The return becomes three characters in the log, a backslash and 0D, and each accented letter
  // takes two bytes. The second letter would bring the line to 3991.
  const std::string text = std::string(3980, 'x') + "\r" + "\xC3\xA9\xC3\xA9";
  Script_log(file, 2, "%s", text.c_str());  // 4 + 3980 + 3 + 2 = 3989: the second character does not fit
  // Without an indent the whole limit is left for the text, so exactly 3990 of the 5000 letters
  // remain.
  Script_log(file, 0, "%s", std::string(5000, 'y').c_str());
  // A short line after two cut ones shows that the cut lines were still closed by their line ends.
  Script_log(file, 1, "ok\x1B");
  // Closing the file writes out what the stream still buffers, so it has to come before the lines
  // are read.
  fclose(file);
  const std::vector<std::string> lines = Log_lines(u"\\cut.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "    " + std::string(3980, 'x') + "\\0D\xC3\xA9");
  EXPECT_EQ(lines[1], std::string(3990, 'y'));
  EXPECT_EQ(lines[2], "  ok\\1B");
}

// The value points at a variable that belongs to "Other". That script is loaded too, yet a
// variable is looked up only among those of the running script, so the If fails when its value is
// fetched.
TEST_F(ExecutorTest, AVariableOfAnotherScriptIsNotFound) {
  ScriptBuilder other("Other");
  QX_Macro_Variable* foreign = other.Boolean("Foreign");
  ScriptBuilder script("Strange");
  QX_Macro_Action* test = script.Action(kIf);
  Set_variable(test->values[0], foreign);
  script.Action(kEndIf);
  script.Action(kReturn);
  Load(other);
  const std::vector<std::string> lines = Run(Load(script));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "  \"Test\" - ERROR: Variable Not Found!");
  EXPECT_EQ(lines[3], "  Error Getting Value \"Test\" - Aborting!");
}

// Actions nest in values 30 levels deep at most; a deeper one fails before
// anything runs.
TEST_F(ExecutorTest, ValuesNestedPastTheLimitFail) {
  // Both sides of the limit are tested: 30 levels must work and 31 must fail.
  for (int depth : {kScriptNestingLimit, kScriptNestingLimit + 1}) {
    SCOPED_TRACE(depth);
    ScriptBuilder script("Deep");
    QX_Macro_Action* action = script.Action(kIf);
    // Each round puts an action into the first value of the one before and moves on to it. After
    // the loop the variable is the deepest action, which gets the TRUE that all the outer ones
    // hand up.
    for (int level = 0; level < depth; ++level) action = Set_nested(action->values[0], kBooleanSet);
    Set_boolean(action->values[0], true);
    script.Action(kEndIf);
    script.Action(kReturn);
    const std::vector<std::string> lines = Run(Load(script), depth == kScriptNestingLimit ? "deep30.log" : "deep31.log");
    // The 31st is refused where the 30th's value is logged.
    const std::string refused =
        std::string(2 * (2 * depth - 1), ' ') + "\"Test\" - ERROR: Actions nested more than 30 levels deep";
    // The returned TRUE is logged only once an action has run. If it is missing at 31 levels, not
    // even the deepest action was executed.
    bool sawRefusal = false;
    bool ranDeepest = false;
    for (const std::string& line : lines) {
      sawRefusal = sawRefusal || line.find("nested more than 30 levels") != std::string::npos;
      ranDeepest = ranDeepest || line.find("Boolean Returned: TRUE") != std::string::npos;
    }
    EXPECT_EQ(sawRefusal, depth > kScriptNestingLimit);
    EXPECT_EQ(ranDeepest, depth == kScriptNestingLimit);
    if (depth > kScriptNestingLimit) {
      // Each level of nesting adds two steps of indent, one for the action and one for its value.
      // At depth 31 the refusal stands at 2 * 31 - 1 = 61 steps, which is 122 blanks, the place of
      // the 30th action's value.
      EXPECT_NE(std::find(lines.begin(), lines.end(), refused), lines.end());
    }
    EXPECT_EQ(Slot(0, 0), nullptr);
    Free_all_scripts();
  }
}

// The warning depends on the session's socket record, so the socket layer is brought up and record
// 0 is marked as a web session before the script runs.
TEST_F(ExecutorTest, TheWebWarningAsksOnceUnlessTurnedOff) {
  BringSocketLayerUp();
  ASSERT_EQ(Tcp_init(1, 0), 1);
  TcpSocketRecord* record = Get_socket_record(0);
  ASSERT_NE(record, nullptr);
  record->web_session = 1;
  ScriptBuilder script("Web");
  // Two cursor actions are needed to tell Yes from No: after Yes the second one asks again, after
  // No it stays silent.
  for (int i = 0; i < 2; ++i) {
    QX_Macro_Action* cursor = script.Action(kSetCursorPosition);
    Set_number(cursor->values[0], 1);
    Set_number(cursor->values[1], 1);
  }
  script.Action(kReturn);
  QX_Macro* loaded = Load(script);

  struct Case {
    int answer;
    const char* logged;
  } cases[] = {
      {IDCANCEL, "  User Aborted Script After WEB Emulation Warning."},
      {IDNO, "  User Turned Off WEB Emulation Warnings."},
      {IDYES, "  User Ignored WEB Emulation Warning."},
  };
  // The same loaded script runs three times. No comes before Yes on purpose of the check: the Yes
  // run still gets its two boxes, so turning the warnings off lasts only for the run in which it
  // was chosen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Boxes recorded earlier are dropped, so the count below belongs to this run alone.
    qx::ui::TakeMessageBoxes();
    qx::ui::QueueMessageBoxAnswer(c.answer);
    const std::vector<std::string> lines = Run(loaded);
    const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
    // Yes asks again at the next such action (answered there by its
    // default, Cancel).
    ASSERT_EQ(boxes.size(), c.answer == IDYES ? 2u : 1u);
    EXPECT_EQ(boxes[0].caption, u"WEB Emulation Warning");
    EXPECT_EQ(boxes[0].text,
              u"The action \"Set_Cursor_Position\" is not valid when using WEB emulation.\n\n"
              u"Select \"Yes\" to continue executing the script with warnings.\n"
              u"Select \"No\" to continue executing the script without warnings.\n"
              u"Select \"Cancel\" to exit the script.");
    // The third button is the default, which here is Cancel; a box without a queued answer
    // therefore ends the script.
    EXPECT_EQ(boxes[0].style, UINT(MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3));
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end());
    // Cancel ends this script alone; otherwise the action runs.
    EXPECT_TRUE(Failure(lines).empty());
  }
  // The socket layer and its flag are global, so they are taken down again. The records are reset
  // while Winsock is still up, and only then is it released.
  Reset_tcp_layer();
  WSACleanup();
  g_NetworkStatus.socketLayerUp = 0;
}

// A looping script in slot 0 stands beside the one that ends in slot 1. Abort and Return leave it
// running; Abort All and Exit Application take it down with them.
TEST_F(ExecutorTest, EndingActionsEndTheirScriptOrAllOfTheSession) {
  struct Case {
    uint32_t code;
    bool bystanderEnds;
  } cases[] = {{kAbort, false}, {kReturn, false}, {kAbortAll, true}, {kExitApplication, true}};
  // The exit code is a global that the last row changes, so it is kept here and put back at the
  // end for the tests that follow.
  const int savedExitCode = g_nExitCode;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The bystander loops because a script that finished by itself would leave its slot empty and
    // look as if it had been ended.
    ScriptBuilder bystander = Looping_script("Bystander");
    ASSERT_EQ(Activate_script(Load(bystander), nullptr, 0, 0), 1);
    ScriptBuilder ending("Ending");
    QX_Macro_Action* action = ending.Action(c.code);
    if (c.code == kExitApplication) Set_number(action->values[0], 42);
    // Slot 0 is taken, so Run finds slot 1, and the log it returns is that of the ending script.
    const std::vector<std::string> lines = Run(Load(ending));
    EXPECT_EQ(Slot(0, 1), nullptr);
    EXPECT_EQ(Slot(0, 0) == nullptr, c.bystanderEnds);
    // An abort of all scripts closes the log with three lines: "Script(s) Aborted", an empty one
    // and the termination line. The third from the end therefore tells the two ways of ending
    // apart.
    EXPECT_EQ(lines[lines.size() - 3] == "Script(s) Aborted", c.bystanderEnds);
    Free_all_scripts();
  }
  // The value of the Exit Application action has become the exit code; the rows before it set
  // none.
  EXPECT_EQ(g_nExitCode, 42);
  g_nExitCode = savedExitCode;
}

// Calls: the callee's parameters and variables, its Return, and what the
// caller's log shows when it resumes.
class CallTest : public ExecutorTest {
 protected:
  // A script that takes Name (string), Count (number), Flag (boolean) by
  // position and returns the text "done".
  QX_Macro* Load_callee(bool loops) {
    ScriptBuilder callee("Callee");
    // The character gives the parameter's type and goes with the declaration below: '!' with the
    // string, the double quote with the number and '$' with the boolean. The order of these calls
    // is the order in which positional values are matched.
    callee.Parameter('!', "Name");
    callee.Parameter('"', "Count");
    callee.Parameter('$', "Flag");
    // A parameter also needs a variable of the same name and type that holds its value; the flag
    // marks it as one.
    callee.String("Name")->parameter = 1;
    callee.Number("Count")->parameter = 1;
    callee.Boolean("Flag")->parameter = 1;
    // "In" is an ordinary variable and no parameter, so a caller reaches it only by naming it in
    // the exchange.
    callee.String("In");
    // The endless loop keeps the callee from reaching its Return, so a test can look into its
    // variables after the pass.
    if (loops) {
      Add_test_action(callee, kWhile, true);
      callee.Action(kEndWhile);
    }
    QX_Macro_Action* ret = callee.Action(kReturn);
    Set_text(ret->values[0], "done");
    return Load(callee);
  }
};

// The first value, 7, is a number meant for the string Name and is ignored, so Name stays empty.
// The second, 5, goes to Count. Flag gets nothing, and the count of 2 against 3 is logged without
// stopping the call.
TEST_F(CallTest, PositionalValuesFillTheParametersAndMismatchesAreLoggedOnly) {
  Load_callee(true);
  ScriptBuilder caller("Caller");
  QX_Macro_Action* call = Add_text_action(caller, kCall, "Callee");
  // A null name makes the entry positional: its place in the list decides which parameter it goes
  // to.
  Set_number(Add_exchange(call, nullptr, false)->value, 7);
  Set_number(Add_exchange(call, nullptr, false)->value, 5);
  caller.Action(kReturn);
  ASSERT_EQ(Activate_script(Load(caller), nullptr, 0, 0), 1);
  const std::u16string log = Log_to(Slot(0, 0), "caller.log");
  Pass();
  // The callee takes over the caller's slot while it runs, so slot 0 now gives the callee's
  // instance.
  QX_Macro_Instance* callee = Slot(0, 0);
  ASSERT_NE(callee, nullptr);
  EXPECT_STREQ(callee->script->name, "Callee");
  EXPECT_EQ(Get_number_value(Find_number_slot(callee, Find_script_variable(callee->script->numbers, "Count"))), 5);
  EXPECT_EQ(Get_string_value(Find_string_slot(callee, Find_script_variable(callee->script->strings, "Name"))),
            std::string());
  // The first line, the stamp, is left out of the comparison. The log is still the caller's, which
  // is suspended as soon as the callee starts.
  const std::vector<std::string> lines = Log_lines(log);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{
                "Action \"Call\":", "  \"Script\" - Constant String: \"Callee\"",
                "  Called script \"Callee\" parameter-1 type(String) doesn't match type passed(Number) - Ignoring!",
                "  Called script \"Callee\" number of parameters(3) doesn't match number passed(2) - Ignoring!",
                "  \"Variable Exchange\" - Constant Number: 5", "    Value assigned to number variable \"Count\".",
                "", "Logging Suspended for script \"Caller\" at 2023-11-14 22:13:20"}));
}

TEST_F(CallTest, ReturnGivesItsValueAndCopiesMarkedVariablesBack) {
  Load_callee(false);
  ScriptBuilder caller("Caller");
  QX_Macro_Variable* got = caller.String("Got");
  QX_Macro_Variable* result = caller.String("Result");
  QX_Macro_Action* call = Add_text_action(caller, kCall, "Callee");
  // The Return's value goes into this variable of the caller, apart from whatever the exchange
  // copies back.
  call->assigned = result;
  // The entry marked true copies "In" back into Got on return. Got is empty when the call starts;
  // the second entry then puts "hello" into the same variable, since "in" matches "In" regardless
  // of case, and that is the value that comes back.
  Set_variable(Add_exchange(call, "In", true)->value, got);
  Set_text(Add_exchange(call, "in", false)->value, "hello");
  caller.Action(kReturn);
  ASSERT_EQ(Activate_script(Load(caller), nullptr, 0, 0), 1);
  QX_Macro_Instance* instance = Slot(0, 0);
  const std::u16string log = Log_to(instance, "caller.log");
  Pass();  // the call, the callee's Return, then the caller waits for the next pass
  // The caller has its slot back, as the same instance with its variables kept, so they can be
  // read from the pointer taken before the call.
  ASSERT_EQ(Slot(0, 0), instance);
  EXPECT_EQ(Get_string_value(Find_string_slot(instance, got)), std::string("hello"));
  EXPECT_EQ(Get_string_value(Find_string_slot(instance, result)), std::string("done"));
  std::vector<std::string> lines = Log_lines(log);
  const auto resumed = std::find(lines.begin(), lines.end(),
                                 "Logging Resumed for script \"Caller\" at 2023-11-14 22:13:20");
  ASSERT_NE(resumed, lines.end());
  // The lines after the resume show the order: the returned value is assigned first, then the
  // marked variable is copied back.
  EXPECT_EQ(std::vector<std::string>(resumed + 1, lines.end()),
            (std::vector<std::string>{"", "Return Value \"done\" assigned to variable Result", "",
                                      "Returned value \"hello\" to variable \"Got\".", ""}));
  // The caller's own Return runs only in this second pass and empties the slot.
  Pass();
  EXPECT_EQ(Slot(0, 0), nullptr);
}

// The returned type is 0 where the caller expects a number, so the assignment is skipped with a
// log line and Result keeps its value.
TEST_F(CallTest, AReturnedValueOfTheWrongKindLeavesTheCallersVariable) {
  ScriptBuilder callee("Nested");
  QX_Macro_Action* ret = callee.Action(kReturn);
  QX_Macro_Action* inner = Set_nested(ret->values[0], kComment);
  ret->values[0].valueKind = VALUE_STRING_ACTION;  // a nested action gives no value back
  Set_text(inner->values[0], "nothing");
  Load(callee);
  ScriptBuilder caller("Caller");
  QX_Macro_Variable* result = caller.Number("Result");
  Add_text_action(caller, kCall, "Nested")->assigned = result;
  caller.Action(kReturn);
  // The start value is given in hexadecimal, and 0x10 is read as 16. A value other than 0 shows
  // that the variable was left alone and not cleared.
  ASSERT_EQ(Activate_script(Load(caller), "Result=0x10", 0, 0), 1);
  QX_Macro_Instance* instance = Slot(0, 0);
  const std::u16string log = Log_to(instance, "caller.log");
  Pass();
  EXPECT_EQ(Get_number_value(Find_number_slot(instance, result)), 16);
  const std::vector<std::string> lines = Log_lines(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Return type mismatch from script \"Nested\". Expected type Number(0x2) but was returned "
                      "type 0 - Ignoring!"),
            lines.end());
}

// A script that calls itself stops at 200 nested instances: the refusal is
// shown in a box, and once it is answered the scripts of the session end.
TEST_F(CallTest, TwoHundredNestedCallsAreTheLimit) {
  ScriptBuilder self("Self");
  Add_text_action(self, kCall, "Self");
  self.Action(kReturn);
  ASSERT_EQ(Activate_script(Load(self), nullptr, 0, 0), 1);
  // No answer is queued for the box that follows; older records are dropped so that exactly one is
  // counted at the end.
  qx::ui::TakeMessageBoxes();
  Pass();
  // A pass runs 100 actions and here each one is a Call, so the first script and 100 nested ones
  // give a depth of 101.
  EXPECT_EQ(Script_call_depth(Slot(0, 0)), 101);
  Pass();
  ASSERT_NE(Slot(0, 0), nullptr);
  // The second pass adds 99 more and reaches 200 with one action left, the Call that is refused
  // and opens the box.
  EXPECT_EQ(Script_call_depth(Slot(0, 0)), 200);
  ASSERT_NE(g_apScriptMessageBoxes[0], nullptr);
  // The log is attached after the refusal, so it shows only the waiting Call and the abort, not
  // the message about the threshold.
  const std::u16string log = Log_to(Slot(0, 0), "deepest.log");
  // The box may take several passes to be answered; the limit keeps the test from hanging if it
  // never is.
  for (int pass = 0; pass < 50 && Slot(0, 0); ++pass) Pass();
  // The slot is empty because the whole chain has ended; a return to a caller would have left the
  // 199th script there.
  EXPECT_EQ(Slot(0, 0), nullptr);
  const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Script Error");
  EXPECT_EQ(boxes[0].text, u"Recursion limit was exceeded when script \"Self\" called script \"Self\".");
  const std::vector<std::string> lines = Log_lines(log);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"Action \"Call\":", "Script(s) Aborted", "",
                                      "Logging Terminated for script \"Self\" at 2023-11-14 22:13:20"}));
}

// The deepest script logs the refusal of its own Call. Ninety-nine blank
// lines before the Call make each pass go exactly one level deeper, so the
// 200th script can be given a log before its Call runs.
TEST_F(CallTest, TheDeepestScriptLogsTheRefusedCall) {
  ScriptBuilder self("Self");
  // Code 0 makes a blank line, which still counts as one of the 100 actions of a pass: 99 of them
  // and the Call fill it exactly.
  for (int i = 0; i < 99; ++i) self.Action(0);
  Add_text_action(self, kCall, "Self");
  self.Action(kReturn);
  ASSERT_EQ(Activate_script(Load(self), nullptr, 0, 0), 1);
  // Starting at depth 1, 199 passes lead to depth 200, with the last script created but none of
  // its actions run. The missing box confirms that its Call is still to come.
  for (int pass = 0; pass < 199; ++pass) Pass();
  ASSERT_NE(Slot(0, 0), nullptr);
  ASSERT_EQ(Script_call_depth(Slot(0, 0)), 200);
  ASSERT_EQ(g_apScriptMessageBoxes[0], nullptr);
  const std::u16string log = Log_to(Slot(0, 0), "deepest.log");
  // This pass runs the 99 blank lines of the deepest script and then its Call, which is refused
  // and starts to wait.
  Pass();
  const std::vector<std::string> lines = Log_lines(log);
  // The check makes sure the blank lines were logged as well, and that there are six lines to step
  // back from the end.
  ASSERT_GE(lines.size(), 300u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
            (std::vector<std::string>{kStartStamp, "Action \"Call\":", "  \"Script\" - Constant String: \"Self\"",
                                      "  Script nesting threshold (200) passed.",
                                      "  Waiting for a response from the user.", ""}));
  // These passes let the box be answered and the chain end, so no script is left in the session.
  for (int pass = 0; pass < 5 && Slot(0, 0); ++pass) Pass();
  EXPECT_EQ(Slot(0, 0), nullptr);
}

}  // namespace
