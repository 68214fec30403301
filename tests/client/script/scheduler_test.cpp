// The scheduler on the manual clock: the budget of a turn, sessions that
// wait for their turn, cancelling, aborting, waits across the tick wrap,
// the message timeout, the locked snapshot, and the boxes every emptied
// slot closes first.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/script/script_activation.h"
#include "client/script/script_requests.h"
#include "client/script/script_triggers.h"
#include "platform/ui/automation.h"
#include "tests/client/script/script_run_fixture.h"

namespace {

using qx::test::Add_text_action;
using qx::test::kCall;
using qx::test::kStartStamp;
using qx::test::Looping_script;
using qx::test::ScriptBuilder;

// Session 0 is connected for each test, so scripts activated in it can run at the next Pass;
// another session has to be connected by the test that uses it.
class SchedulerTest : public qx::test::ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    Start_connect_scripts(0);
  }
  // "Caller" calls "Callee", which loops; the caller.
  QX_Macro* Load_caller_and_callee() {
    // The callee never returns, so the call stays open and the caller's own Return is not reached.
    ScriptBuilder caller("Caller");
    Add_text_action(caller, kCall, "Callee");
    caller.Action(qx::test::kReturn);
    ScriptBuilder callee = Looping_script("Callee");
    QX_Macro* first = Load(caller);
    Load(callee);
    return first;
  }
};

TEST_F(SchedulerTest, ALoopGetsOneHundredActionsAPassAndTheLogShowsEach) {
  ScriptBuilder loop = Looping_script("Loop");
  QX_Macro* script = Load(loop);
  ASSERT_EQ(Activate_script(script, nullptr, 0, 0), 1);
  // The log is opened between the activation and the first Pass, so it holds the script's actions
  // from the very first one.
  const std::u16string log = Log_to(Slot(0, 0), "loop.log");
  Pass();
  std::vector<std::string> lines = Log_lines(log);
  EXPECT_EQ(Body_actions(lines), 100);
  // Ten lines cover two full records, each closed by a blank line, and the first two lines of the
  // third.
  const std::vector<std::string> first(lines.begin(), lines.begin() + 10);
  EXPECT_EQ(first, (std::vector<std::string>{
                       kStartStamp, "Action \"While\":", "  \"Test\" - Constant Boolean: TRUE", "",
                       kStartStamp, "Action \"Comment\":", "  \"Comment\" - Constant String: \"tick\"", "",
                       kStartStamp, "Action \"End_While\":"}));
  Pass();
  EXPECT_EQ(Body_actions(Log_lines(log)), 200);
  // A script stopped by its budget is not marked as waiting; it simply goes on in the next pass.
  EXPECT_EQ(g_abScriptSlotWaiting[0], 0);
}

TEST_F(SchedulerTest, AScriptOfAnotherSessionWaitsUntilItsSessionIsActive) {
  Start_connect_scripts(1);
  ScriptBuilder loop = Looping_script("Loop");
  QX_Macro* script = Load(loop);
  ASSERT_EQ(Activate_script(script, nullptr, 1, 0), 1);
  const std::u16string log = Log_to(Slot(1, 0), "session1.log");
  Pass();
  Pass();
  // Two passes ran nothing, yet the instance keeps its slot. Making its session the active one is
  // enough to give it a full turn of 100 actions.
  EXPECT_EQ(Body_actions(Log_lines(log)), 0);
  ASSERT_NE(Slot(1, 0), nullptr);
  g_nActiveSession = 1;
  Pass();
  EXPECT_EQ(Body_actions(Log_lines(log)), 100);
}

TEST_F(SchedulerTest, CancellingACalledScriptsSlotEndsItsCallerToo) {
  QX_Macro* first = Load_caller_and_callee();
  ASSERT_EQ(Activate_script(first, nullptr, 0, 0), 1);
  const std::u16string callerLog = Log_to(Slot(0, 0), "caller.log");
  Pass();
  ASSERT_NE(Slot(0, 0), nullptr);
  // A call puts the callee into the caller's slot instead of taking a second one. The snapshot
  // still gives the caller's name, which is how the pair can be recognised.
  EXPECT_STREQ(Slot(0, 0)->script->name, "Callee");
  SessionScriptsSnapshot snapshot;
  Snapshot_session_scripts(0, &snapshot);
  EXPECT_STREQ(snapshot.slots[0].name, "Callee");
  EXPECT_STREQ(snapshot.slots[0].caller, "Caller");
  const std::u16string calleeLog = Log_to(Slot(0, 0), "callee.log");

  // Cancelling only raises a flag, which the snapshot shows at once; the slot itself is emptied by
  // the next Pass.
  Cancel_script_slot(0, 0);
  Snapshot_session_scripts(0, &snapshot);
  EXPECT_EQ(snapshot.slots[0].cancelled, 1);
  Pass();
  EXPECT_EQ(Slot(0, 0), nullptr);
  EXPECT_EQ(g_abSessionHasScripts[0], 0);
  // The flag is cleared along with the slot, so it doesn't cancel the next script that lands
  // there.
  EXPECT_EQ(g_abScriptSlotCancel[0], 0);
  std::vector<std::string> lines = Log_lines(calleeLog);
  ASSERT_GE(lines.size(), 3u);
  // The message is third from the end because a blank line and the log's closing line follow it.
  EXPECT_EQ(lines[lines.size() - 3], "Script Cancelled by User");
  // The caller's log was closed by the call and stays closed.
  lines = Log_lines(callerLog);
  EXPECT_EQ(lines.back(), "Logging Suspended for script \"Caller\" at 2023-11-14 22:13:20");
}

TEST_F(SchedulerTest, OneFailingActionEndsTheScriptsOfAllTenSlots) {
  std::vector<std::u16string> logs;
  // Nine loops take slots 0 to 8, so the failing script gets slot 9 and has its turn last.
  for (int slot = 0; slot < 9; ++slot) {
    ScriptBuilder loop = Looping_script(("Loop" + std::to_string(slot)).c_str());
    ASSERT_EQ(Activate_script(Load(loop), nullptr, 0, 0), 1);
    logs.push_back(Log_to(Slot(0, slot), ("loop" + std::to_string(slot) + ".log").c_str()));
  }
  ScriptBuilder failing("Failing");
  // The label exists nowhere in the script, so the Goto fails and aborts.
  Add_text_action(failing, qx::test::kGoto, "Nowhere");
  failing.Action(qx::test::kReturn);
  ASSERT_EQ(Activate_script(Load(failing), nullptr, 0, 0), 1);
  const std::u16string failingLog = Log_to(Slot(0, 9), "failing.log");
  EXPECT_EQ(Find_free_script_slot(0), -1);

  // Within this single pass slots 0 to 8 each use up their 100 actions before slot 9 fails. That
  // is why their logs hold a full turn followed by the abort message.
  Pass();
  for (int slot = 0; slot < kScriptSlotsPerSession; ++slot) EXPECT_EQ(Slot(0, slot), nullptr) << slot;
  EXPECT_EQ(g_abSessionHasScripts[0], 0);
  for (const std::u16string& log : logs) {
    const std::vector<std::string> lines = Log_lines(log);
    EXPECT_EQ(Body_actions(lines), 100);
    EXPECT_EQ(lines[lines.size() - 3], "Script(s) Aborted");
  }
  EXPECT_EQ(Log_lines(failingLog),
            (std::vector<std::string>{kStartStamp, "Action \"Goto\":",
                                      "  \"Label\" - Constant String: \"Nowhere\"",
                                      "  Label \"Nowhere\" Not Found - Aborting!", "Script(s) Aborted", "",
                                      "Logging Terminated for script \"Failing\" at 2023-11-14 22:13:20"}));
}

// Deadlines are stored as ticks; 0 means none and the last tick a message
// that waits for the scripts to end, so neither is ever a deadline.
TEST_F(SchedulerTest, DeadlinesHoldAcrossTheTickWrap) {
  // The second case starts 512 ms before the wrap, so 1000 ms ends at 1000 - 512 = 488, or 0x1E8.
  // The third starts exactly 1000 ms before it and would give 0; the fourth starts 1001 ms before
  // it and would give 0xFFFFFFFF. Both are moved to 1, so a deadline may come a tick or two late
  // but is not mistaken for a mark.
  struct Case {
    uint32_t now;
    DWORD delay;
    DWORD deadline;
  } cases[] = {
      {5000, 1000, 6000},
      {0xFFFFFE00u, 1000, 0x1E8},      // wraps
      {0xFFFFFC18u, 1000, 1},          // would be 0: none
      {0xFFFFFC17u, 1000, 1},          // would be the until-idle mark
  };
  for (const Case& c : cases) {
    qx::time::UseManualClock(1700000000000LL, c.now);
    const DWORD deadline = Script_deadline(c.delay);
    EXPECT_EQ(deadline, c.deadline) << c.now;
    EXPECT_TRUE(Script_tick_ahead(deadline) || c.deadline == 1) << c.now;
  }

  // The clock starts 512 ms before the wrap, so the deadline set below is tick 488. After 999 ms
  // the tick is 487: a plain comparison with the start would be misled by the wrap, and the script
  // still has to sleep.
  qx::time::UseManualClock(1700000000000LL, 0xFFFFFE00u);
  ScriptBuilder loop = Looping_script("Sleeper");
  ASSERT_EQ(Activate_script(Load(loop), nullptr, 0, 0), 1);
  const std::u16string log = Log_to(Slot(0, 0), "sleeper.log");
  Pass();
  ASSERT_EQ(Body_actions(Log_lines(log)), 100);
  Slot(0, 0)->wakeTick = Script_deadline(1000);  // as a Delay of 1000 ms sets it
  Pass();
  qx::time::AdvanceManualClock(999);  // past the wrap, 1 ms short
  Pass();
  EXPECT_EQ(Body_actions(Log_lines(log)), 100);
  EXPECT_EQ(g_abScriptSlotWaiting[0], 1);
  qx::time::AdvanceManualClock(1);
  Pass();
  EXPECT_EQ(Body_actions(Log_lines(log)), 200);
  // The pass that wakes the script clears its tick, so the script runs freely from then on.
  EXPECT_EQ(Slot(0, 0)->wakeTick, 0u);
  EXPECT_EQ(g_abScriptSlotWaiting[0], 0);

  // A timed wait for a screen update: the update ends it with the tick
  // still set; without one the tick ends it and is cleared.
  QX_Macro_Instance* sleeper = Slot(0, 0);
  sleeper->waitingForScreenUpdate = 1;
  sleeper->timedWait = 1;
  sleeper->wakeTick = Script_deadline(500);
  Pass();
  // With the clock standing still neither the update nor the deadline has come, so no action was
  // added.
  EXPECT_EQ(Body_actions(Log_lines(log)), 200);
  Start_screen_update_scripts(0);
  Pass();
  EXPECT_EQ(Body_actions(Log_lines(log)), 300);
  // The tick left behind tells a wait ended by an update from one that ran out, where it is 0.
  EXPECT_NE(sleeper->wakeTick, 0u);
  sleeper->waitingForScreenUpdate = 1;
  // The second wait reuses the deadline left by the first. The clock has not moved since that was
  // set, so 500 ms reaches it exactly.
  qx::time::AdvanceManualClock(500);
  Pass();
  EXPECT_EQ(Body_actions(Log_lines(log)), 400);
  EXPECT_EQ(sleeper->wakeTick, 0u);
}

TEST_F(SchedulerTest, TheScriptMessageGoesAtItsTimeoutOrWhenTheScriptsEnd) {
  // The tick is 4096 ms before the wrap, so a timeout of 5000 ms falls at 904 beyond it.
  qx::time::UseManualClock(1700000000000LL, 0xFFFFF000u);
  g_dwScriptMessageTimeout = Script_deadline(5000);
  Pass();
  qx::time::AdvanceManualClock(4999);
  Pass();
  EXPECT_NE(g_dwScriptMessageTimeout, 0u);
  qx::time::AdvanceManualClock(1);
  Pass();
  EXPECT_EQ(g_dwScriptMessageTimeout, 0u);

  ScriptBuilder loop = Looping_script("Loop");
  ASSERT_EQ(Activate_script(Load(loop), nullptr, 0, 0), 1);
  // This mark is no deadline: an hour on the clock leaves it alone as long as the loop runs.
  g_dwScriptMessageTimeout = kScriptMessageUntilIdle;
  Pass();
  qx::time::AdvanceManualClock(3600 * 1000);
  Pass();
  EXPECT_EQ(g_dwScriptMessageTimeout, kScriptMessageUntilIdle);
  Cancel_script_slot(0, 0);
  // The slot has to be emptied before the session counts as idle. The message is checked after two
  // passes, so the test leaves open which of them clears it.
  Pass();
  Pass();
  EXPECT_EQ(g_dwScriptMessageTimeout, 0u);
}

TEST_F(SchedulerTest, TheRunningScriptsReportNamesTheSlotsAndTheirCancelFlags) {
  ScriptBuilder loop = Looping_script("Loop");
  QX_Macro* script = Load(loop);
  // A name of the greatest length checks that the report keeps it whole.
  ScriptBuilder other = Looping_script(std::string(kScriptNameMax, 'n').c_str());
  QX_Macro* longName = Load(other);
  ASSERT_EQ(Activate_script(script, nullptr, 0, 0), 1);
  ASSERT_EQ(Activate_script(script, nullptr, 0, 0), 1);
  ASSERT_EQ(Activate_script(longName, nullptr, 0, 0), 1);
  Cancel_script_slot(0, 1);
  std::string expected(kRunningScriptsReportSize, '\0');
  expected[0] = 1;
  expected[1] = 1;
  // Cancel flags take one byte a slot from offset 2, so slot 1 is byte 3. Names follow from offset
  // 12 at 100 bytes a slot, which puts slot 2 at 12 + 200 = 212. Unused bytes have to be 0, as the
  // whole payload is compared.
  expected[2 + 1] = 1;
  expected.replace(12, 4, "Loop");
  expected.replace(112, 4, "Loop");
  expected.replace(212, kScriptNameMax, std::string(kScriptNameMax, 'n'));
  BYTE payload[kRunningScriptsReportSize];
  Build_running_scripts_report(0, payload);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), sizeof payload), expected);
  // The buffer still holds session 0's report, so the zeros expected here show that the function
  // overwrites all of it.
  Build_running_scripts_report(1, payload);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), sizeof payload),
            std::string(kRunningScriptsReportSize, '\0'));
}

// The running-scripts window reads the slots from its own thread while the
// main thread starts and ends scripts: every snapshot is whole.
TEST_F(SchedulerTest, SnapshotsTakenOnAnotherThreadSeeWholeSlots) {
  QX_Macro* first = Load_caller_and_callee();
  // These are atomic because the reader thread and the main thread use them at the same time.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> seen{0};
  std::thread reader([&] {
    while (!stop) {
      SessionScriptsSnapshot snapshot;
      Snapshot_session_scripts(0, &snapshot);
      for (const ScriptSlotSnapshot& row : snapshot.slots) {
        if (!row.used) continue;
        ++seen;
        // A used slot can be in two states: the caller before its call, or the callee with the
        // caller's name beside it. A mixture, such as "Callee" without a caller, means that a
        // snapshot caught a slot half changed.
        const bool known = std::strcmp(row.name, "Caller") == 0 ||
                           (std::strcmp(row.name, "Callee") == 0 && std::strcmp(row.caller, "Caller") == 0);
        if (!known) ++torn;
      }
    }
  });
  // Each round starts three callers, lets a pass replace them with their callees, then cancels
  // them and lets a pass empty the slots for the next round. The reader thus meets starts, calls
  // and ends.
  for (int round = 0; round < 300; ++round) {
    for (int slot = 0; slot < 3; ++slot) Activate_script(first, nullptr, 0, 0);
    Pass();
    for (int slot = 0; slot < 3; ++slot) Cancel_script_slot(0, slot);
    Pass();
  }
  stop = true;
  // The reader's lambda uses locals of this test, so it has to be joined before they go. The last
  // check makes sure it saw at least one used slot; without that, no torn rows would prove
  // nothing.
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(seen, 0);
}

// Each way a slot is emptied closes the slot's pending box as Cancel first,
// so the box's thread never writes into a freed request.
TEST_F(SchedulerTest, EveryWayOfEmptyingASlotClosesItsBoxFirst) {
  struct Case {
    const char* path;
    std::function<void(SchedulerTest&)> empty;
  } cases[] = {
      {"cancel", [](SchedulerTest&) { Cancel_script_slot(0, 0); Pass(); }},
      {"abort", [](SchedulerTest& test) {
         ScriptBuilder abort("AbortAll");
         abort.Action(qx::test::kAbortAll);
         Activate_script(test.Load(abort), nullptr, 0, 0);
         Pass();
       }},
      {"disconnect", [](SchedulerTest& test) {
         ScriptBuilder disconnect("Hangup");
         disconnect.Action(qx::test::kDisconnect);
         Activate_script(test.Load(disconnect), nullptr, 0, 0);
         Pass();
       }},
      {"unconnected", [](SchedulerTest&) { Abort_script_capture(0); Pass(); }},
      {"freed", [](SchedulerTest&) { Free_all_scripts(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Session 0 is connected anew for each case, so one that disconnects it doesn't stop the next
    // from starting its script.
    Start_connect_scripts(0);
    // Dialogs are held open, so the box is still unanswered when the slot is emptied.
    qx::ui::HoldDialogs hold;
    ScriptBuilder caller("Caller");
    // No script of this name is loaded, so the call raises the error box and the caller waits for
    // its answer with the request pending in its slot.
    Add_text_action(caller, kCall, "Missing");
    caller.Action(qx::test::kReturn);
    ASSERT_EQ(Activate_script(Load(caller), nullptr, 0, 0), 1);
    Pass();
    ScriptMessageBoxRequest* request = g_apScriptMessageBoxes[0];
    ASSERT_NE(request, nullptr);
    HWND box = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Script Error"));
    ASSERT_NE(box, nullptr);
    Pass();  // still waiting
    ASSERT_NE(Slot(0, 0), nullptr);
    // Forgets dialogs that ended earlier, so the list taken after the slot is emptied has just
    // this box.
    qx::ui::TakeEndedDialogs();

    c.empty(*this);
    // The slot and the request pointer both have to be empty, and the box has to have ended as
    // Cancel with its text intact; a slot emptied without closing its box would fail on the
    // pointer or on the count.
    EXPECT_EQ(Slot(0, 0), nullptr);
    EXPECT_EQ(g_apScriptMessageBoxes[0], nullptr);
    const std::vector<qx::ui::EndedDialog> ended = qx::ui::TakeEndedDialogs();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].caption, u"Script Error");
    EXPECT_EQ(ended[0].text, u"Script \"Caller\" tried to call script \"Missing\", but that script is not available.");
    EXPECT_EQ(ended[0].result, IDCANCEL);
    // Unloads this round's "Caller" and any helper script before the next round loads its own; in
    // the last case it runs a second time on empty lists.
    Free_all_scripts();
  }
}

// A script's input dialog (a request only the dialog actions make) goes
// the same way when its slot is cancelled.
TEST_F(SchedulerTest, ACancelledScriptsInputDialogIsClosedAsCancel) {
  Load_resource_module();
  ScriptBuilder loop = Looping_script("Asking");
  ASSERT_EQ(Activate_script(Load(loop), nullptr, 0, 0), 1);
  Pass();  // started: a start clears what the slot had pending
  qx::ui::HoldDialogs hold;
  ScriptInputRequest* request = Start_script_input_box(nullptr, u"Name:", u"Question", u"abc", 0, 20,
                                                       kScriptInputUpperCase, 0, 0, nullptr, 0, nullptr);
  ASSERT_NE(request, nullptr);
  // The test puts the request into the slot's entry itself, in place of a dialog action; from
  // there the scheduler finds it.
  g_apScriptInputs[0] = request;
  ASSERT_NE(qx::ui::WaitForDialog(qx::ui::ByCaption(u"Question")), nullptr);
  Pass();
  // An open request marks the slot as waiting, so the loop takes no turn while the dialog is up.
  EXPECT_EQ(g_abScriptSlotWaiting[0], 1);
  qx::ui::TakeEndedDialogs();
  Cancel_script_slot(0, 0);
  Pass();
  EXPECT_EQ(Slot(0, 0), nullptr);
  EXPECT_EQ(g_apScriptInputs[0], nullptr);
  const std::vector<qx::ui::EndedDialog> ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].caption, u"Question");
  EXPECT_EQ(ended[0].result, IDCANCEL);
}

}  // namespace
