// The triggers: activation and its argument text, names, hot keys and key
// captures, host profiles, screen updates, scan data and the scan data
// kept for later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/script/hot_key_scripts.h"
#include "client/script/script_activation.h"
#include "client/script/script_menu.h"
#include "client/script/script_triggers.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/script/script_run_fixture.h"

namespace {

using namespace qx::test;

// Starts each test with session 0 connected as far as scripts are concerned, and with no message
// boxes left over from the setup.
class TriggersTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    // Activation is refused in a session that is not connected, so this call has to come before a
    // test activates a script. No test has loaded its scripts yet, so none of them is started by
    // it.
    Start_connect_scripts(0);
    qx::ui::TakeMessageBoxes();
  }
  static int Used_slots(int session) {
    int used = 0;
    for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) used += Slot(session, slot) != nullptr;
    return used;
  }
  static std::vector<std::u16string> Box_texts() {
    std::vector<std::u16string> texts;
    // Taking the boxes also empties the record, so a second call in the same test reports just
    // what was shown since the first.
    for (const qx::ui::MessageBoxRecord& box : qx::ui::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  void Fill_slots(int session) {
    // Ends because a looping script keeps the slot it was given and no pass runs in between. If an
    // activation fails, the ASSERT returns from this helper, so the loop cannot spin forever.
    while (Find_free_script_slot(session) >= 0) {
      ScriptBuilder loop = Looping_script("Filler");
      ASSERT_EQ(Activate_script(Load(loop), nullptr, session, 0), 1);
    }
  }
};

TEST_F(TriggersTest, ArgumentTextsAreReadAssignmentByAssignment) {
  // The cases fix where reading stops. "Name, Other=1" ends at Name, so Other is not reached, and
  // "A='x' y, B=1" ends at A because text follows the closing quote. An unclosed quote runs to the
  // end of the text, and a trailing comma as in "A=1," adds no empty assignment.
  struct Case {
    const char* text;
    std::vector<std::string> read;  // "name=value" per assignment, then the end or the fault
  } cases[] = {
      {"Count=0x1F, Name='a, b' , Flag=yes", {"Count=0x1F", "Name=a, b", "Flag=yes", "end"}},
      {"  A = \"x,y\"  ,B=  two words  ", {"A=x,y", "B=two words", "end"}},
      {"Name", {"no value: Name"}},
      {"Name, Other=1", {"no value: Name"}},
      {"A='open", {"A=open", "end"}},
      {"A='x' y, B=1", {"bad format: A"}},
      {"A=1,", {"A=1", "end"}},
      {"", {"end"}},
      {"A=", {"A=", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> read;
    ActivationAssignment assignment;
    // The reader moves the cursor itself. Only a complete assignment goes round again; the end and
    // both faults leave the loop, so each list closes with exactly one such entry.
    for (const char* cursor = c.text;;) {
      const int result = Read_activation_assignment(&cursor, &assignment);
      if (result == ACTIVATION_END) {
        read.push_back("end");
      } else if (result == ACTIVATION_NO_VALUE) {
        read.push_back(std::string("no value: ") + assignment.name);
      } else if (result == ACTIVATION_BAD_FORMAT) {
        read.push_back(std::string("bad format: ") + assignment.name);
      } else {
        read.push_back(std::string(assignment.name) + "=" + assignment.value);
        continue;
      }
      break;
    }
    EXPECT_EQ(read, c.read);
  }

  // Over-long names and values are cut to their fields, whole characters.
  const std::string name = std::string(98, 'n') + "\xC3\xA9" + "tail";
  // The two-byte é follows 98 bytes of name and 4298 bytes of value. Neither result may hold half
  // of it, so both end just before it, and the shorter text behind it is not pulled forward to
  // fill the gap.
  const std::string value = std::string(4298, 'v') + "\xC3\xA9" + std::string(800, 'w');
  const std::string text = name + "=" + value;
  const char* cursor = text.c_str();
  ActivationAssignment assignment;
  ASSERT_EQ(Read_activation_assignment(&cursor, &assignment), ACTIVATION_ASSIGNMENT);
  EXPECT_EQ(std::string(assignment.name), std::string(98, 'n'));
  EXPECT_EQ(std::string(assignment.value), std::string(4298, 'v'));
  // The cursor must stand at the end although the value was cut. If the excess stayed unread, the
  // next call would take the remaining w's for another assignment.
  EXPECT_EQ(*cursor, 0);
}

TEST_F(TriggersTest, ActivationSetsTheNewScriptsVariables) {
  ScriptBuilder script("Args");
  QX_Macro_Variable* count = script.Number("Count");
  QX_Macro_Variable* name = script.String("Name");
  QX_Macro_Variable* flag = script.Boolean("Flag");
  QX_Macro* loaded = Load(script);
  ASSERT_EQ(Activate_script(loaded, "Count=0x1F, Name='a, b' , Flag=yes", 0, 0), 1);
  QX_Macro_Instance* instance = Slot(0, 0);
  // 0x1F is 1 * 16 + 15 = 31, so the argument text accepts hexadecimal numbers. The values are
  // looked up through the instance, since they belong to the running copy and not to the loaded
  // script.
  EXPECT_EQ(Get_number_value(Find_number_slot(instance, count)), 31);
  EXPECT_EQ(std::string(Get_string_value(Find_string_slot(instance, name))), "a, b");
  EXPECT_EQ(Get_boolean_value(Find_boolean_slot(instance, flag)), 1);
  EXPECT_TRUE(Box_texts().empty());
  EXPECT_EQ(g_abScriptSlotCancel[0], 0);

  // In the first case count is written in lower case and the fault reported is Name's, so variable
  // names match without regard to case, and a good assignment before a bad one does not hide the
  // fault.
  struct Case {
    const char* text;
    const char16_t* error;
  } faults[] = {
      {"count=-12, Name", u"The variable \"Name\" for script \"Args\" has no value."},
      {"Missing=1", u"The variable \"Missing\" does not exist in script \"Args\"."},
      {"Name='x' y", u"The variable \"Name\" for script \"Args\" has an invalid value format."},
  };
  for (const Case& c : faults) {
    SCOPED_TRACE(c.text);
    // The slot must be asked for before the activation, which takes it; afterwards the same call
    // would give a different one.
    const int slot = Find_free_script_slot(0);
    // A faulty argument text does not make the activation fail: it returns 1 and occupies a slot,
    // and the fault shows in the box and the cancel flag.
    ASSERT_EQ(Activate_script(loaded, c.text, 0, 0), 1);
    const std::u16string log = Log_to(Slot(0, slot), "faulty.log");
    const std::vector<qx::ui::MessageBoxRecord> boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.error);
    EXPECT_EQ(boxes[0].caption, u"Scripting Error");
    EXPECT_EQ(boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
    // The cancel flags form one flat array over the sessions, so session and slot have to be
    // turned into an index first.
    EXPECT_EQ(g_abScriptSlotCancel[Script_slot_index(0, slot)], 1);
    // The scheduler finds the cancel flag in this pass and empties the slot before running an
    // action of the script.
    Pass();
    EXPECT_EQ(Slot(0, slot), nullptr);
    EXPECT_EQ(Body_actions(Log_lines(log)), 0);  // it never ran an action
  }

  // Refusals.
  Abort_script_capture(0);
  EXPECT_EQ(Activate_script(loaded, nullptr, 0, 0), 0);
  // Connects the session again, so that the next refusal can come from the full slots alone.
  Start_connect_scripts(0);
  Fill_slots(0);
  EXPECT_EQ(Activate_script(loaded, nullptr, 0, 0), 0);
  EXPECT_EQ(Box_texts(), (std::vector<std::u16string>{
                             u"Unable to activate the script \"Args\".  The session is not connected.",
                             u"Unable to activate the script \"Args\".  Too many scripts are still running."}));
}

TEST_F(TriggersTest, NamesAreFoundExactlyFirstThenIgnoringCase) {
  ScriptBuilder lower("logon");
  ScriptBuilder upper("LOGON");
  ScriptBuilder exact("Logon");
  // The load order matters: "logon" is first and the exact "Logon" last. An exact match therefore
  // has to win against earlier entries, while "lOGON", which matches none exactly, falls back to
  // the first one loaded.
  QX_Macro* first = Load(lower);
  Load(upper);
  QX_Macro* third = Load(exact);
  EXPECT_EQ(Find_script_by_name("Logon"), third);
  // Blanks around the name and an argument text in parentheses do not take part in the comparison.
  EXPECT_EQ(Find_script_by_name("  Logon ( user=a, b=c )"), third);
  EXPECT_EQ(Find_script_by_name("lOGON"), first);
  EXPECT_EQ(Find_script_by_name("Log"), nullptr);
  EXPECT_EQ(Find_script_by_name(""), nullptr);
  EXPECT_EQ(Find_script_by_name((std::string("Logon") + std::string(200, 'x')).c_str()), nullptr);

  ScriptBuilder onUpdate("Watcher");
  onUpdate->runOnScreenUpdate = 1;
  // A script that runs on screen updates is refused for links, while one without such a trigger is
  // accepted.
  EXPECT_EQ(Script_can_run_from_link(Load(onUpdate)), 0);
  EXPECT_EQ(Script_can_run_from_link(third), 1);
}

TEST_F(TriggersTest, AScriptForAnotherHostProfileDoesNotStart) {
  ScriptBuilder script("Limited");
  script.Host("HOSTA");
  QX_Macro* loaded = Load(script);
  TelnetSession* telnet = Get_telnet_session(0);
  // Differs from the script's host in case alone, and that is enough to refuse it: unlike script
  // names, host profiles have no second comparison that ignores case.
  std::strcpy(telnet->display_name, "hosta");
  EXPECT_EQ(Script_can_start_in_session(loaded, 0, 0), 0);
  std::strcpy(telnet->display_name, "HOSTA");
  EXPECT_EQ(Script_can_start_in_session(loaded, 0, 0), 1);
  g_bScriptEditorBusy = 1;
  EXPECT_EQ(Script_can_start_in_session(loaded, 0, 0), 0);
  // Cleared again, or the two refusals below would be caused by the busy editor instead of by
  // their session.
  g_bScriptEditorBusy = 0;
  EXPECT_EQ(Script_can_start_in_session(loaded, 4, 0), 0);
  EXPECT_EQ(Script_can_start_in_session(loaded, 1, 0), 0);  // not connected
}

TEST_F(TriggersTest, AHotKeyStartsItsScriptEachTimeUnlessAScriptCapturesIt) {
  ScriptBuilder script("Hot");
  script->hotKey = 0x70;
  script->hotKeyModifier = kScriptModifierControl;
  // An endless loop keeps a started copy in its slot, so the number of used slots equals the
  // number of starts.
  Add_test_action(script, kWhile, true);
  script.Action(kEndWhile);
  script.Action(kReturn);
  Load(script);
  // The key alone is not enough; the modifier has to match as well.
  EXPECT_EQ(Start_hot_key_scripts(0, 0x70, kScriptModifierNone), 0);
  EXPECT_EQ(Start_hot_key_scripts(0, 0x70, kScriptModifierControl), 1);
  EXPECT_EQ(Start_hot_key_scripts(0, 0x70, kScriptModifierControl), 1);
  // A second press starts a second copy while the first is still there. Screen updates behave
  // differently, as the next test shows.
  EXPECT_EQ(Used_slots(0), 2);

  // A key capture takes the key: its variable turns TRUE and the script's
  // wait for a screen update ends.
  QX_Macro_Instance* instance = Slot(0, 0);
  ScriptBooleanValue pressed{};
  // The instance will point at this capture, and the capture at pressed. Both live on the test's
  // stack.
  ScriptKeyCapture capture{0x70, kScriptModifierControl, &pressed, nullptr};
  instance->keyCaptures = &capture;
  instance->waitingForScreenUpdate = 1;
  // The result is 1 again although no script starts: it tells that the key was used, whether by a
  // start or by a capture. The unchanged slot count tells the two apart.
  EXPECT_EQ(Start_hot_key_scripts(0, 0x70, kScriptModifierControl), 1);
  EXPECT_EQ(pressed.value, 1);
  EXPECT_EQ(instance->waitingForScreenUpdate, 0);
  EXPECT_EQ(Used_slots(0), 2);
  // Unhooked before the locals go out of scope, because the instance outlives this function and
  // would keep a dangling pointer.
  instance->keyCaptures = nullptr;
}

TEST_F(TriggersTest, AScreenUpdateStartsItsScriptOnlyWhenItIsNotRunning) {
  ScriptBuilder watcher = Looping_script("Watcher");
  watcher->runOnScreenUpdate = 1;
  Load(watcher);
  Start_screen_update_scripts(0);
  EXPECT_EQ(Used_slots(0), 1);
  // A pass lies between the two updates, so the second one meets a script that has already run and
  // not just been activated.
  Pass();
  Start_screen_update_scripts(0);
  EXPECT_EQ(Used_slots(0), 1);
  // Cancelling only marks the slot. The pass after it empties the slot, and from then on an update
  // may start the script again.
  Cancel_script_slot(0, 0);
  Pass();
  EXPECT_EQ(Used_slots(0), 0);
  Start_screen_update_scripts(0);
  EXPECT_EQ(Used_slots(0), 1);
}

TEST_F(TriggersTest, ConnectingStartsTheRunAtConnectScriptsOnce) {
  ScriptBuilder first = Looping_script("First");
  first->runAtConnect = 1;
  ScriptBuilder second = Looping_script("Second");
  second->runAtConnect = 1;
  ScriptBuilder other = Looping_script("Other");
  Load(first);
  Load(second);
  Load(other);
  // Raised by hand to show that connecting gives the keyboard back, even if an earlier script had
  // disabled it.
  g_abKeyboardDisabledByScripts[1] = 1;
  // Uses session 1, which the setup leaves unconnected; session 0 already counts as connected, and
  // a repeated connect starts nothing, as the second call below shows.
  Start_connect_scripts(1);
  EXPECT_EQ(g_abKeyboardDisabledByScripts[1], 0);
  // Two of the three loaded scripts are marked to run at connect. Slot 0 holds the one loaded
  // first.
  EXPECT_EQ(Used_slots(1), 2);
  EXPECT_STREQ(Slot(1, 0)->script->name, "First");
  EXPECT_TRUE(Session_has_running_scripts(1));
  Start_connect_scripts(1);
  EXPECT_EQ(Used_slots(1), 2);
  // The session stops reporting running scripts at once, but the slots are counted empty only
  // after the next pass.
  Abort_script_capture(1);
  EXPECT_FALSE(Session_has_running_scripts(1));
  Pass();
  EXPECT_EQ(Used_slots(1), 0);
}

TEST_F(TriggersTest, SeveralScanScriptsAreWarnedAboutOncePerStretch) {
  ScriptBuilder first("ScanA");
  // Setting both scan variables is what makes a script a candidate for scan data. With no hosts
  // given, both scripts qualify in session 0.
  first->scanDataVariable = first.String("Data");
  first->scanTypeVariable = first.Number("Type");
  ScriptBuilder second("ScanB");
  second->scanDataVariable = second.String("Data");
  second->scanTypeVariable = second.Number("Type");
  Load(first);
  QX_Macro* other = Load(second);
  const std::u16string warning =
      u"More than one script is configured to handle the scan data, so none of them will be used.";
  // Both calls are refused but leave a single box between them, since the warning is not repeated
  // while the situation stays the same.
  EXPECT_EQ(Start_scan_data_script(0, "123", 3, 8), 0);
  EXPECT_EQ(Start_scan_data_script(0, "123", 3, 8), 0);
  EXPECT_EQ(Box_texts(), std::vector<std::u16string>{warning});

  // Once only one may start, it takes the scans; with two again, the
  // warning comes again.
  other->hosts = static_cast<QX_Macro_Host*>(std::calloc(1, sizeof(QX_Macro_Host)));
  // With a host that is not this session's profile, ScanB can no longer start here and ScanA is
  // the sole candidate. The entry came from calloc, so its remaining fields are zero.
  Copy_script_name(other->hosts->name, "elsewhere");
  EXPECT_EQ(Start_scan_data_script(0, "4711", 4, 8), 1);
  QX_Macro_Instance* instance = Slot(0, 0);
  ASSERT_NE(instance, nullptr);
  EXPECT_STREQ(instance->script->name, "ScanA");
  EXPECT_EQ(std::string(Get_string_value(Find_string_slot(instance, instance->script->scanDataVariable))), "4711");
  EXPECT_EQ(Get_number_value(Find_number_slot(instance, instance->script->scanTypeVariable)), 8);
  std::free(other->hosts);
  // The pointer is cleared along with the free, as the next call looks at the script's hosts
  // again.
  other->hosts = nullptr;
  EXPECT_EQ(Start_scan_data_script(0, "123", 3, 8), 0);
  EXPECT_EQ(Box_texts(), std::vector<std::u16string>{warning});
  // One character beyond the longest script text: the scan is refused as a whole and not
  // shortened.
  EXPECT_EQ(Start_scan_data_script(0, std::string(kScriptTextMax + 1, '9').c_str(), kScriptTextMax + 1, 8), 0);
}

// With every slot busy the scan is kept when the user agrees, and started
// once a slot is free; the kept data points at a loaded script, so freeing
// the scripts drops it, its open question closed first.
TEST_F(TriggersTest, ScanDataKeptForAScriptWaitsForASlotOrIsDropped) {
  ScriptBuilder scan("Scan");
  scan->scanDataVariable = scan.String("Data");
  scan->scanTypeVariable = scan.Number("Type");
  // The endless loop keeps the script in its slot once it has started, so its variables can still
  // be read afterwards.
  Add_test_action(scan, kWhile, true);
  scan.Action(kEndWhile);
  scan.Action(kReturn);
  Load(scan);
  Fill_slots(0);

  // The answer is queued before the call that asks, and Yes makes the call return 1 although no
  // script was started.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(Start_scan_data_script(0, "kept", 4, 3), 1);
  const std::vector<std::u16string> asked = Box_texts();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], u"The script \"Scan\" cannot be run to handle the scan data because too many scripts are "
                      u"already running.\n\nDo you want to save the scan data for the script to use at the next "
                      u"opportunity?");
  // Several passes with each slot taken must neither start the script nor lose the data.
  for (int pass = 0; pass < 3; ++pass) Pass();
  EXPECT_EQ(Is_script_running_in_session(0, Find_script_by_name("Scan")), 0);  // no slot yet
  // Frees slot 4 and no other, so the kept scan has just one place to appear.
  Cancel_script_slot(0, 4);
  Pass();  // the slot empties in this pass, the kept scan starts in the next
  Pass();
  QX_Macro_Instance* started = Slot(0, 4);
  ASSERT_NE(started, nullptr);
  EXPECT_STREQ(started->script->name, "Scan");
  EXPECT_EQ(std::string(Get_string_value(Find_string_slot(started, started->script->scanDataVariable))), "kept");

  // A question still open when the scripts are freed.
  {
    // While this object lives, message boxes stay open instead of being answered. The slots are
    // full again, with Scan now in slot 4, so the call below raises the same question.
    qx::ui::HoldDialogs hold;
    EXPECT_EQ(Start_scan_data_script(0, "late", 4, 3), 1);
    ASSERT_NE(qx::ui::WaitForDialog(qx::ui::ByCaption(u"Script Error")), nullptr);
    // Discards dialogs that ended earlier, so that the list taken after freeing holds only what
    // the freeing closed.
    qx::ui::TakeEndedDialogs();
    Free_all_scripts();
    const std::vector<qx::ui::EndedDialog> ended = qx::ui::TakeEndedDialogs();
    ASSERT_EQ(ended.size(), 1u);
    // IDCANCEL stands for a question closed without an answer, neither the Yes nor the No it
    // offered.
    EXPECT_EQ(ended[0].result, IDCANCEL);
  }
  Pass();  // nothing left to point at freed scripts
}

}  // namespace
