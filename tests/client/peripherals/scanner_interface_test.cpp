// The scanner interface against the tests' scanner libraries: binding and
// initialisation, the choice among several scanners, the state machine and
// its transition waits, scan delivery and the scan interval, scan keys and
// the "Scanner Error" path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "client/display/terminal_display.h"
#include "client/peripherals/reader_work.h"
#include "client/peripherals/scan_beep.h"
#include "client/peripherals/scan_key.h"
#include "client/peripherals/scanner_control.h"
#include "client/peripherals/symbology_settings.h"
#include "client/shell/app.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "tests/client/peripherals/scanner_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class ScannerInterfaceTest : public ScannerFixture {};

TEST_F(ScannerInterfaceTest, APlainLibraryIsInitialisedWithEventsAndItsExportsBound) {
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  EXPECT_EQ(control_->TakeCalls(), Calls{"ScnInitializeEvents(9244,9344)"});
  EXPECT_TRUE(g_pScannerExtension->m_bInitialised);
  EXPECT_NE(g_pScannerExtension->m_hHelperWindow, nullptr);
  EXPECT_EQ(control_->window, g_pScannerExtension->m_hHelperWindow);
  EXPECT_EQ(g_bScannerRestoresSettings, 0);  // the library's answer
  EXPECT_FALSE(Scan_interval_thread_running());
}

TEST_F(ScannerInterfaceTest, InitialisationFallsBackAndFailsCleanly) {
  // The events entry fails, so the plain entry is tried with the first message number alone, and
  // the library is still kept.
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) { c.failEventsInitialize = true; }));
  EXPECT_EQ(control_->TakeCalls(),
            (Calls{"ScnInitializeEvents(9244,9344)", "ScnInitialize(9244)"}));

  // The fixture's own reference keeps the library loaded here, so the control and its settings
  // survive. failEventsInitialize is therefore still set, and with failInitialize both ways of
  // initialising fail.
  g_ExtensionManager.DestroyExtensions();
  control_->failInitialize = true;
  EXPECT_FALSE(Load(u"qxtestscan.dll"));
  // A library that failed to initialise must not stay in the manager's list.
  EXPECT_EQ(g_ExtensionManager.m_pFirst, nullptr);

  control_->failInitialize = false;
  // config_ is what g_pSettings points at, so the next load sees the change without being told of
  // it.
  config_->Scanner.bDisableScanner = 1;
  // Drops the calls of the failed load, so that the empty list below speaks for the disabled
  // scanner alone.
  control_->TakeCalls();
  EXPECT_FALSE(Load(u"qxtestscan.dll"));
  EXPECT_TRUE(control_->TakeCalls().empty());  // not even asked
}

// One row of the state machine's table: the state the scanner is in, the state asked for, and the
// steps expected between them.
struct TransitionCase {
  const char* name;
  LONG reported;
  LONG request;
  BYTE forwardTrigger;  // global parameter 20
  Calls calls;          // the library's state calls and events, in order
  BOOL result;
};

TEST_F(ScannerInterfaceTest, TransitionTable) {
  // An event must follow each request before the next one is made. Going from 3 to 1, state 2 is
  // requested, its event handled, and then state 1 is requested, which gives two pairs. A request
  // for 4 first reads parameter 20: with 0 the scanner is sent to state 0 instead, with 1 it goes
  // to 4. Going from 5 to 1 makes no call and still counts as success.
  const TransitionCase cases[] = {
      {"equal", 2, 2, 0, {}, TRUE},
      {"no change possible", 5, 1, 0, {}, TRUE},
      {"off", 2, 1, 0, {"SetScannerState(1)", "HandleScannerEvent(1)"}, TRUE},
      {"reading to off passes through 2", 3, 1, 0,
       {"SetScannerState(2)", "HandleScannerEvent(2)", "SetScannerState(1)",
        "HandleScannerEvent(1)"},
       TRUE},
      {"disabled to reading passes through 2", 0, 3, 0,
       {"SetScannerState(2)", "HandleScannerEvent(2)", "SetScannerState(3)",
        "HandleScannerEvent(3)"},
       TRUE},
      {"forward trigger unsupported", 1, 4, 0,
       {"GetGlobalParameter(20)", "SetScannerState(0)", "HandleScannerEvent(0)"}, TRUE},
      {"forward trigger supported", 1, 4, 1,
       {"GetGlobalParameter(20)", "SetScannerState(4)", "HandleScannerEvent(4)"}, TRUE},
  };
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each row, because the control keeps the value of the row before.
    control_->globalParameters[20] = c.forwardTrigger;
    ReportState(0, c.reported);
    // The request below waits on the manual clock in this thread, so the clock has to be moved
    // from another one.
    StartTicker();
    const BOOL result = g_pScannerExtension->SetScannerState(c.request, TRUE);
    StopTicker();
    // Handles an event that is still queued, so that it is in the list compared below.
    Settle();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(control_->TakeCalls(), c.calls);
  }
}

TEST_F(ScannerInterfaceTest, ATransitionWithoutAnEventEndsAfterThreeSeconds) {
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  // One reported event is needed first: it tells the state machine that this library reports
  // events, which makes the silence that follows worth waiting out.
  ReportState(0, SCNS_READY_FOR_REQUESTS);
  control_->postEvents = false;
  const DWORD before = GetTickCount();
  StartTicker();
  // The wait running out is not a failure: the library accepted the request, so the result is
  // still TRUE.
  EXPECT_TRUE(g_pScannerExtension->SetScannerState(SCNS_READY_TO_SCAN, TRUE));
  StopTicker();
  // The unsigned difference stays right even if the tick count wraps between the two readings. It
  // is a lower bound, as the ticker may move the clock further before it is stopped.
  EXPECT_GE(GetTickCount() - before, 3000u);
  // A single entry shows that the request is not repeated when the wait ends without an event.
  EXPECT_EQ(control_->TakeCalls(), Calls{"SetScannerState(2)"});
}

TEST_F(ScannerInterfaceTest, AnExplicitOffHoldsTheScannerOffAgainstImplicitRequests) {
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  // Without events the scanner's state is not reported back, so a repeated request cannot be
  // recognised as already met. That is why the two accepted requests below both reach the library
  // as SetScannerState(2).
  control_->postEvents = false;
  EXPECT_TRUE(Turn_scanner_off(1));
  control_->TakeCalls();
  EXPECT_FALSE(Turn_scanner_on(0));  // refused while the last request is 1
  EXPECT_TRUE(control_->TakeCalls().empty());
  EXPECT_TRUE(Turn_scanner_on(1));  // explicit: clears the hold
  EXPECT_TRUE(Turn_scanner_on(0));
  EXPECT_EQ(control_->TakeCalls(), (Calls{"SetScannerState(2)", "SetScannerState(2)"}));
  EXPECT_TRUE(Turn_scanner_off_forward_trigger(1));  // holds again
  EXPECT_FALSE(Turn_scanner_on(0));
}

TEST_F(ScannerInterfaceTest, ACancelledRequestTriesTheLowerScannersThenReinitialises) {
  // The map in failSetState goes from scanner index to error code. 1223 is ERROR_CANCELLED, given
  // here for scanners 2 and 1, while scanner 0 has no entry and accepts. The switching index of 2
  // makes scanner 2 the current one to begin with.
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    c.scannerCount = 3;
    c.switchingIndex = 2;
    c.postEvents = false;
    c.failSetState = {{2, 1223}, {1, 1223}};
  }));
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 2);
  EXPECT_TRUE(g_pScannerExtension->m_bLibrarySwitches);
  control_->TakeCalls();
  EXPECT_TRUE(g_pScannerExtension->SetScannerState(SCNS_READY_TO_SCAN, TRUE));
  // The same state is offered to 2, then 1, then 0. The first one that accepts ends the search and
  // becomes the current scanner, and the request as a whole succeeds.
  EXPECT_EQ(control_->TakeCalls(),
            (Calls{"SetScannerStateForScanner(2,2)", "SetScannerStateForScanner(1,2)",
                   "SetScannerStateForScanner(0,2)"}));
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 0);

  // At index 0 a failure re-initialises once, then gives up.
  control_->failSetState = {{0, 5}};
  EXPECT_FALSE(g_pScannerExtension->SetScannerState(SCNS_READY_FOR_REQUESTS, TRUE));
  // The request is refused, the library is shut down and initialised anew, and the same request is
  // refused once more. The second refusal must end it, or a lasting error would keep the client
  // initialising for ever.
  EXPECT_EQ(control_->TakeCalls(),
            (Calls{"SetScannerStateForScanner(0,1)", "Shutdown()",
                   "ScnInitializeEventsMultipleScanners(9244,9344,100)",
                   "SetScannerStateForScanner(0,1)"}));
}

TEST_F(ScannerInterfaceTest, ParameterTwentyFourGoesAheadOfSeveralScannerInitialisation) {
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll"));
  const Calls calls = control_->TakeCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "SetGlobalParameterForScanner(0,24)");
  EXPECT_EQ(calls[1], "ScnInitializeEventsMultipleScanners(9244,9344,100)");
  EXPECT_EQ(calls[2], "UsingDisableTrigger(1)");

  // Not while the configuration leaves the scanner's settings alone.
  g_ExtensionManager.DestroyExtensions();
  config_->Scanner.bLeaveScannerSettings = 1;
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll"));
  EXPECT_EQ(control_->TakeCalls()[0], "ScnInitializeEventsMultipleScanners(9244,9344,100)");
}

TEST_F(ScannerInterfaceTest, ThePersonChoosesAmongSeveralScanners) {
  // Scanner 1 repeats scanner 0's description and is skipped; scanner 2's
  // description is empty but is one, so it is asked about. The person
  // declines scanner 2, takes scanner 3 and is not asked about scanner 4.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  // The answers are queued ahead of Load because the questions are asked during initialisation.
  // They are used in the order queued: No for scanner 2, Yes for scanner 3.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    c.scannerCount = 5;
    c.descriptions = {u"Imager", u"Imager"};
    // The explicit count keeps the null character, so this string has size 1; built from the
    // pointer alone it would have size 0.
    c.descriptions.push_back(std::u16string(u"\0", 1));  // an empty description
    c.descriptions.push_back(u"Ring");
    c.descriptions.push_back(u"Laser");
  }));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);  // an empty description is one: it is asked
  EXPECT_EQ(boxes[0].text,
            u"Do you want to use the scanner \"\" instead of the default scanner \"Imager?\"");
  EXPECT_EQ(boxes[1].text,
            u"Do you want to use the scanner \"Ring\" instead of the default scanner \"Imager?\"");
  EXPECT_EQ(boxes[1].caption, u"Scanner Selection");
  // The style word packs several fields, so each is masked out before it is compared. With
  // MB_YESNO the second button is No, which makes keeping the default scanner the preset answer.
  EXPECT_EQ(boxes[1].style & MB_TYPEMASK, MB_YESNO);
  EXPECT_EQ(boxes[1].style & MB_DEFMASK, MB_DEFBUTTON2);
  EXPECT_TRUE(boxes[1].style & MB_SETFOREGROUND);
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 3);
  // The choice replaces the default as well as the current scanner, so a later switch to the
  // default leads to scanner 3 and not back to 0.
  EXPECT_EQ(g_pScannerExtension->m_nDefaultScanner, 3);
}

TEST_F(ScannerInterfaceTest, ThePersonAnswersTheScannerQuestionThroughTheBox) {
  // Set before Load, which does not return until the box has been answered. Here a button of the
  // box is clicked, where the test above queues its answers in advance.
  qx::ui::OnDialog(qx::ui::AnyMessageBox(), [](HWND box) { qx::ui::ClickButton(box, IDYES); });
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    // Scanner 1 has the description of scanner 0 and is passed over, so the single box is the one
    // for scanner 2.
    c.scannerCount = 3;
    c.descriptions = {u"Imager", u"Imager", u"Ring"};
  }));
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 2);
  EXPECT_EQ(g_pScannerExtension->m_nDefaultScanner, 2);
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].result, IDYES);
  EXPECT_FALSE(ended[0].dismissed);
}

TEST_F(ScannerInterfaceTest, TheConfiguredScannerNameChoosesWithoutAsking) {
  // Lower case on purpose: it has to match the description "Ring" regardless of case.
  std::u16string name = u"ring";
  // Copies the four letters without a terminator, so the end of the name comes from what the fresh
  // configuration already holds there.
  std::copy(name.begin(), name.end(), config_->Scanner.szScannerName);
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    c.scannerCount = 3;
    c.descriptions = {u"Imager", u"Laser", u"Ring"};
  }));
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 2);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(ScannerInterfaceTest, WhatALibraryReportsIsBounded) {
  // The library was told to report at most 100 scanners.
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    c.scannerCount = 500;
    c.nullDescriptions = true;
  }));
  // The 500 the library claims is cut to the 100 it was given as the limit at initialisation. With
  // null descriptions there is nothing to ask the person about.
  EXPECT_EQ(g_pScannerExtension->m_nScannerCount, 100);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());

  // A switching index without a scanner means the first scanner.
  g_ExtensionManager.DestroyExtensions();
  // Set on the control itself, because `configure` would not be run for a library that is already
  // held.
  control_->scannerCount = 3;
  control_->nullDescriptions = false;
  control_->switchingIndex = 7;
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll"));
  EXPECT_TRUE(g_pScannerExtension->m_bLibrarySwitches);
  // Index 7 is outside 0 to 2, so scanner 0 is used, yet the library still counts as one that
  // switches scanners itself.
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 0);
  EXPECT_EQ(g_pScannerExtension->m_nDefaultScanner, 0);

  // A description that does not end within 256 characters counts as none:
  // that scanner is skipped, the next one is asked about.
  g_ExtensionManager.DestroyExtensions();
  // Takes back the 7 from above, so that the choice goes by descriptions and questions again.
  control_->switchingIndex = -1;
  // 300 characters exceed the limit of 256. The one queued answer must go to the question about
  // "Ring"; a box for scanner 1 would have used it up.
  control_->descriptions = {u"Imager", std::u16string(300, u'x'), u"Ring"};
  qx::ui::QueueMessageBoxAnswer(IDNO);
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll"));
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"Do you want to use the scanner \"Ring\" instead of the default scanner \"Imager?\"");
  EXPECT_EQ(g_pScannerExtension->GetScannerDescription(1), nullptr);
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 0);
}

TEST_F(ScannerInterfaceTest, TheScannerErrorBoxesAreAcknowledgedThroughTheBox) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) { c.postEvents = false; }));
  // Set after Load, so that loading succeeds and the failure meets the actions below. The code
  // appears in the texts in hexadecimal, as 2A.
  control_->failSetState = {{0, 0x2A}};
  struct Case {
    void (*action)();
    const char16_t* text;
    bool supportEnds;
  };
  // The order matters: the second action ends scanner support, and the first needs a scanner that
  // is still loaded.
  const Case cases[] = {
      // Restoring the defaults tells it and keeps scanner support.
      {[] { Restore_symbology_defaults(g_pSettings); }, u"Error 2A enabling scanner", false},
      {[] { Setup_the_scanner(); },
       u"Error 2A enabling scanner.  Scanner support has been disabled.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + 20));
    qx::ui::OnDialog(qx::ui::AnyMessageBox(), [](HWND box) { qx::ui::ClickButton(box, IDOK); });
    c.action();
    const auto ended = qx::ui::TakeEndedDialogs();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].caption, u"Scanner Error");
    EXPECT_EQ(ended[0].text, c.text);
    EXPECT_EQ(ended[0].result, IDOK);
    EXPECT_FALSE(ended[0].dismissed);
    // Compares the loss of the scanner with what the row expects, so keeping it in the first case
    // is checked as strictly as losing it in the second.
    EXPECT_EQ(g_pScannerExtension == nullptr, c.supportEnds);
  }
}

TEST_F(ScannerInterfaceTest, SwitchingScanners) {
  ASSERT_TRUE(Load(u"qxtestmultiscan.dll", [](TestScannerControl& c) {
    c.scannerCount = 3;
    c.postEvents = false;
    c.nullDescriptions = true;  // no question: every other scanner is skipped
  }));
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  // Makes 2 the last requested state, which the switch below has to carry over to the newly chosen
  // scanner.
  ASSERT_TRUE(Turn_scanner_on(1));
  control_->TakeCalls();
  // Switching to the default while it is current beeps and fails.
  EXPECT_EQ(Switch_to_default_scanner(), 0);
  EXPECT_EQ(Error_beep_count(), 1);
  // With three scanners the valid indices are 0 to 2. This refusal differs from the next line,
  // where the wanted scanner is already current and the call succeeds without doing anything.
  EXPECT_EQ(g_pScannerExtension->SwitchScanners(3), 0);  // no such scanner
  EXPECT_EQ(g_pScannerExtension->SwitchScanners(0), 1);  // already current

  // The library asks for scanner 2 through its message.
  control_->askSwitch(2);
  Settle();
  EXPECT_EQ(g_pScannerExtension->m_nCurrentScanner, 2);
  // The scanner being left is sent to state 1 before the new one gets state 2, so the two are not
  // asked to read at the same time.
  EXPECT_EQ(control_->TakeCalls(),
            (Calls{"SetScannerStateForScanner(0,1)", "SetScannerStateForScanner(2,2)"}));
  EXPECT_EQ(Switch_to_default_scanner(), 1);
  // On the way back scanner 2 gets two requests, 0 and then 1, before scanner 0 takes over the
  // state 2.
  EXPECT_EQ(control_->TakeCalls(),
            (Calls{"SetScannerStateForScanner(2,0)", "SetScannerStateForScanner(2,1)",
                   "SetScannerStateForScanner(0,2)"}));
}

TEST_F(ScannerInterfaceTest, ScansOfAReaderThreadArriveAtOnceAndNotWhilePaused) {
  // This test does not move the manual clock, so the arrival of both scans shows that the interval
  // of 1000 ms does not hold back a library with its own thread.
  config_->Scanner.bScanInterval = 1;
  config_->Scanner.dwScanIntervalMs = 1000;  // only for libraries without a thread
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  control_->scan(0, 55, "ABC123");
  control_->scan(0, 60, "X");
  auto inputs = WaitForQueuedScans(2);
  ASSERT_EQ(inputs.size(), 2u);
  // The types fit the identifier's character code less 48, the code of "0": 55 - 48 = 7, and below
  // 60 - 48 = 12.
  EXPECT_EQ(inputs[0].type, 7);  // identifier "7"
  EXPECT_EQ(inputs[0].data, "ABC123");
  EXPECT_EQ(inputs[1].data, "X");
  EXPECT_EQ(inputs[1].type, 12);  // identifier "<"
  // The library's thread sent its records: nothing was fetched.
  for (const std::string& call : control_->TakeCalls()) EXPECT_EQ(call.find("GetDecodedData"), std::string::npos);

  g_bScannerPaused = 1;
  // Written straight into the control, with no event, so the library has a scanner that is ready
  // while the client believes it paused.
  control_->states[0] = SCNS_READY_TO_SCAN;
  control_->postEvents = false;
  control_->TakeCalls();
  control_->scan(0, 55, "DROPPED");
  Settle();
  EXPECT_TRUE(TakeQueuedScans().empty());
  // The scan is dropped and the scanner is paused once more. Parameter 41 is read first because it
  // decides how: state 1 here, the released state once it is set to 1 below.
  EXPECT_EQ(control_->TakeCalls(), (Calls{"GetGlobalParameter(41)", "SetScannerState(1)"}));

  control_->globalParameters[41] = 1;  // pausing releases the device
  control_->scan(0, 55, "DROPPED");
  Settle();
  EXPECT_EQ(control_->states[0], SCNS_PAUSED_RELEASED);
}

// One interval setting and the ticks at which three scans, made at 0, 40 and 80, must come out of
// the queue.
struct IntervalCase {
  DWORD intervalMs;
  std::vector<DWORD> deliveredAt;  // ticks after the first scan
};

TEST_F(ScannerInterfaceTest, TheScanIntervalSpacesOutScansOfALibraryWithoutAThread) {
  // Without an interval each scan is delivered at the tick it was made. With 1000 the first goes
  // out at once and the others follow 1000 apart, at 1000 and 2000, although they were made at 40
  // and 80.
  const IntervalCase cases[] = {
      {0, {0, 40, 80}}, {1000, {0, 1000, 2000}}, {2000, {0, 2000, 4000}}};
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(c.intervalMs);
    config_->Scanner.bScanInterval = c.intervalMs != 0;
    config_->Scanner.dwScanIntervalMs = c.intervalMs;
    // Each case loads anew because the last one destroyed its extension. The lambda runs in the
    // first case only; noThread then stays set in the control.
    ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& control) { control.noThread = true; }));
    EXPECT_EQ(Scan_interval_thread_running(), c.intervalMs != 0);
    Reset_beep_counts();
    const DWORD start = GetTickCount();
    std::vector<QueuedScan> inputs;
    // The interval thread reckons its wait from the clock when it gets to
    // run, which on a busy machine can be after the clock was to move: the
    // clock moves only while the thread waits.
    const auto advance = [&](DWORD ms) {
      // Without an interval there is no such thread to wait for. A failed assertion leaves this
      // lambda alone, not the test, and the clock then stays where it is.
      if (c.intervalMs) {
        ASSERT_TRUE(qx::kernel::WaitForBlockedThread(Scan_interval_thread_id()));
      }
      qx::time::AdvanceManualClock(ms);
    };
    for (const char* label : {"one", "two", "three"}) {
      control_->scan(0, 50, label);
      Settle();
      // Taken before the clock moves, because a scan gets its tick when it is taken: the first
      // must read 0, not 40.
      for (QueuedScan& scan : TakeQueuedScans()) inputs.push_back(std::move(scan));
      advance(40);  // three scans within 100 ms
    }
    // The clock is at 120 here. With an interval just one scan has been delivered by now, but all
    // three have sounded, so the person need not wait for the queue.
    EXPECT_EQ(Message_beep_count(), c.intervalMs ? 3 : 0);  // each good-read sound at once
    while (inputs.size() < 3) {
      const DWORD due = c.deliveredAt[inputs.size()];
      const DWORD now = GetTickCount() - start;
      // Moves straight to the next due tick. For 1000 the clock goes from 120 by 880 to 1000, then
      // by 1000 to 2000; without an interval all three scans are already there and the loop is not
      // entered.
      if (due > now) advance(due - now);
      std::vector<QueuedScan> more = WaitForQueuedScans(1);
      // Leaves the loop when nothing came within the real-time limit; the count checked below then
      // reports it.
      if (more.empty()) break;
      inputs.insert(inputs.end(), more.begin(), more.end());
    }
    ASSERT_EQ(inputs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(inputs[i].tick - start, c.deliveredAt[i]) << i;
    EXPECT_EQ(inputs[0].data, "one");
    EXPECT_EQ(inputs[2].data, "three");
    // Shutdown by itself must end the interval thread, before the extension is destroyed. The next
    // case can then start one with its own interval, or none.
    g_pScannerExtension->Shutdown();
    EXPECT_FALSE(Scan_interval_thread_running());
    g_pScannerExtension = nullptr;
    g_ExtensionManager.DestroyExtensions();
  }
}

TEST_F(ScannerInterfaceTest, SetupFailureShowsScannerErrorAndEndsScannerSupport) {
  // The error the library gives for the state request, whether the client is closing at that
  // moment, and the text the person gets to see.
  struct Case {
    int error;
    BYTE shuttingDown;
    const char16_t* text;  // null: no box
  };
  // 0x1F is shown as the hexadecimal 1F. A refusal with code 0 has no error to show and is told as
  // a cancellation. While the client is shutting down the failure stays silent, but scanner
  // support ends all the same.
  const Case cases[] = {
      {0x1F, 0, u"Error 1F enabling scanner.  Scanner support has been disabled."},
      {0, 0, u"Scanner support was cancelled, and has been disabled."},
      {5, 1, nullptr},
  };
  for (const Case& c : cases) {
    g_bShuttingDown = c.shuttingDown;
    // A new load for each case, since the failure before it removed the scanner from the manager.
    ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& control) {
      control.postEvents = false;
    }));
    control_->failSetState = {{0, c.error}};
    // Clears a code left by the case before, which matters most for the row whose own error is 0.
    control_->lastError = 0;
    EXPECT_EQ(Setup_the_scanner(), 0);
    EXPECT_EQ(g_pScannerExtension, nullptr);
    // The scanner has to be gone from the manager as well as from the global pointer.
    EXPECT_EQ(g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0), nullptr);
    const auto boxes = qx::ui::TakeMessageBoxes();
    if (!c.text) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.text);
      EXPECT_EQ(boxes[0].caption, u"Scanner Error");
    }
    // Every later call is a quiet no-op.
    EXPECT_EQ(Turn_scanner_on(1), 0);
    // The control outlives the reload, so the failure would otherwise carry over into the next
    // case.
    control_->failSetState.clear();
  }
}

TEST_F(ScannerInterfaceTest, ScanKeysAreAskedOncePerScannerAndAnUnendedListCountsAsNone) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) { c.scanKeys = {0x2A, 0x99}; }));
  control_->TakeCalls();
  EXPECT_EQ(Scanner_is_scan_key(0x99), 1);
  EXPECT_EQ(Scanner_is_scan_key(0x2A), 1);
  EXPECT_EQ(Scanner_is_scan_key(0x41), 0);
  EXPECT_EQ(Scanner_scan_key_pressed(), 1);
  EXPECT_EQ(Scanner_scan_key_released(), 1);
  // Three key questions led to one GetScanKeyList call: the list is kept after the first question,
  // and the answer for 0x41, which is not in it, comes from the kept list too.
  EXPECT_EQ(control_->TakeCalls(),
            (Calls{"GetScanKeyList()", "ScanKeyPressed()", "ScanKeyReleased()"}));

  // The kept list goes with the extension, so the reloaded scanner has to ask the library again
  // and meets the list without an end.
  g_ExtensionManager.DestroyExtensions();
  control_->unterminatedKeys = true;
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  EXPECT_EQ(Scanner_is_scan_key(0xFFFF), 0);
  // 0x2A was a scan key before the reload. It no longer is, so nothing of the earlier list is
  // still in use.
  EXPECT_EQ(Scanner_is_scan_key(0x2A), 0);
}

TEST_F(ScannerInterfaceTest, LeavingTheScannersSettingsAloneKeepsParameterCallsAway) {
  config_->Scanner.bLeaveScannerSettings = 1;
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  control_->TakeCalls();
  BYTE value = 1;
  DecoderParameters parameters = {};
  DecoderList list = {};
  // This call and the five after it are refused inside the interface: the list checked at the end
  // holds no trace of them.
  EXPECT_FALSE(g_pScannerExtension->GetGlobalParameter(3, &value));
  EXPECT_FALSE(g_pScannerExtension->SetGlobalParameter(3, &value));
  EXPECT_FALSE(g_pScannerExtension->GetDecoderParameters(55, &parameters));
  EXPECT_FALSE(g_pScannerExtension->SetDecoderParameters(55, &parameters));
  EXPECT_FALSE(g_pScannerExtension->SetEnabledDecoders(&list));
  EXPECT_FALSE(g_pScannerExtension->SetScanBeep(TRUE));
  // The one exception, let through in spite of the setting. The recorded value 1 also shows that
  // the refused read above left `value` unchanged.
  EXPECT_TRUE(g_pScannerExtension->SetGlobalParameter(kScannerParamEnabledAtExit, &value));
  EXPECT_EQ(control_->TakeCalls(), Calls{"SetGlobalParameter(1,1)"});
}

TEST_F(ScannerInterfaceTest, ScanBeepHoldAndExitState) {
  struct Case {
    BYTE beepsItself;
    Calls calls;
  };
  // The first argument follows bScannerBeeps both when holding and when releasing, so the two
  // calls of a row are equal.
  const Case cases[] = {
      {0, {"SetScanBeep(0,100,1000)", "SetScanBeep(0,100,1000)"}},
      {1, {"SetScanBeep(1,100,1000)", "SetScanBeep(1,100,1000)"}},
  };
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) { c.postEvents = false; }));
  for (const Case& c : cases) {
    config_->Scanner.bScannerBeeps = c.beepsItself;
    control_->TakeCalls();
    Hold_scan_beep();
    // A hold takes effect when the scanner does not beep itself; for one that does, the call is
    // made but nothing counts as held.
    EXPECT_EQ(Scan_beep_held(), !c.beepsItself);
    Release_scan_beep();
    EXPECT_FALSE(Scan_beep_held());
    EXPECT_EQ(control_->TakeCalls(), c.calls);
  }
  config_->ScannerEnabledOnExit = 1;
  Set_scanner_exit_state();
  // The parameter that outlasts the session is set first, then the scanner goes to the matching
  // state: 2 for enabled, 1 for disabled.
  EXPECT_EQ(control_->TakeCalls(), (Calls{"SetGlobalParameter(1,1)", "SetScannerState(2)"}));
  config_->ScannerEnabledOnExit = 0;
  Set_scanner_exit_state();
  EXPECT_EQ(control_->TakeCalls(), (Calls{"SetGlobalParameter(1,0)", "SetScannerState(1)"}));
}

TEST_F(ScannerInterfaceTest, ScansFromOtherProgramsAreReadFromTheBlockTheyName) {
  // Programs that register the same text get the same message number, which is how a sender and
  // the client agree on it without sharing a constant.
  g_uMsgScanData = RegisterWindowMessageW(u"Quorvane Telnet Scan Data");
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  // Each block: identifier "7", the length, the text.
  std::vector<HANDLE> blocks;
  // The number is both part of the block's name and the lParam of the message: 4096 is 0x1000, so
  // its block is QXScanPage00001000 and the reader can build that name from the message alone.
  for (auto [number, text] : {std::pair<int, std::string>{4096, "first"}, {8192, "second"}, {12288, "third"}}) {
    WCHAR name[32];
    StringCchPrintfW(name, 32, u"QXScanPage%08X", static_cast<unsigned>(number));
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
    ASSERT_NE(block, nullptr);
    BYTE* page = static_cast<BYTE*>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(page, nullptr);
    // A new mapping backed by the paging file is all zeros, so the bytes between these fields need
    // no writing. The length at offset 4 fits in one byte because the texts are short; the text
    // starts at offset 8.
    page[0] = '7';
    page[4] = static_cast<BYTE>(text.size());
    memcpy(page + 8, text.data(), text.size());
    UnmapViewOfFile(page);
    // The open handle keeps the named block in existence after its view is unmapped, so it must
    // stay open until the messages below have been handled.
    blocks.push_back(block);
  }
  HWND window = g_pScannerExtension->Window();
  // SendMessageW returns after the window has handled the message, so the result tells at once
  // whether the scan was taken.
  EXPECT_EQ(SendMessageW(window, g_uMsgScanData, 3, 4096), 1);
  g_bScannerPaused = 1;
  EXPECT_EQ(SendMessageW(window, g_uMsgScanData, 0, 8192), 0);  // dropped while paused
  // The test has not cleared the pause: the wParam of 1 gets this scan through where the 0 above
  // did not.
  EXPECT_EQ(SendMessageW(window, g_uMsgScanData, 1, 12288), 1);
  const auto inputs = TakeQueuedScans();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].data, "first");
  EXPECT_EQ(inputs[0].type, 7);
  EXPECT_EQ(inputs[1].data, "third");
  for (HANDLE block : blocks) CloseHandle(block);
}

TEST_F(ScannerInterfaceTest, TheLibrarysRegisteredMessages) {
  ASSERT_TRUE(Load(u"qxtestscan.dll", [](TestScannerControl& c) {
    c.noThread = true;
    c.announceWithDataMessage = true;
    c.postEvents = false;
  }));
  // The newer registration wins over the older one.
  ASSERT_NE(control_->dataMessage, 0u);
  // The interface must listen to the numbers this library registered, as the messages sent below
  // use these globals.
  EXPECT_EQ(g_uScanDataMessage, control_->dataMessage);
  EXPECT_EQ(g_uScanTimeoutMessage, control_->timeoutMessage);
  control_->TakeCalls();

  // Without a reader thread the data message fetches the current scanner's scan.
  control_->scan(0, 55, "DATA");
  const auto inputs = WaitForQueuedScans(1);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].data, "DATA");
  EXPECT_EQ(control_->TakeCalls(), Calls{"GetDecodedData(82)"});

  // While the client holds the scanner paused it is paused again and
  // nothing is fetched.
  HWND window = g_pScannerExtension->Window();
  g_bScannerPaused = 1;
  control_->states[0] = SCNS_READY_TO_SCAN;
  // 0x52 is 82, the same number as in the GetDecodedData call recorded above, yet no such call
  // appears in the list that follows.
  SendMessageW(window, g_uScanDataMessage, 0x52, 0);
  EXPECT_EQ(control_->TakeCalls(), (Calls{"GetGlobalParameter(41)", "SetScannerState(1)"}));
  // Ended here so that the checks below do not pass merely because the client is paused.
  g_bScannerPaused = 0;

  // The time-out message sounds the error beep.
  SendMessageW(window, g_uScanTimeoutMessage, 0, 0);
  EXPECT_EQ(Error_beep_count(), 1);

  // A library with a reader thread sends its records itself: the data
  // message is ignored.
  g_ExtensionManager.DestroyExtensions();
  control_->noThread = false;
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  control_->TakeCalls();
  // The same message that led to a fetch earlier. Settling afterwards gives a wrongly queued scan
  // the time to show up before the lists are checked.
  SendMessageW(g_pScannerExtension->Window(), g_uScanDataMessage, 0x52, 0);
  Settle();
  EXPECT_TRUE(control_->TakeCalls().empty());
  EXPECT_TRUE(TakeQueuedScans().empty());
}

namespace {
// Offers each message to the scanner code first and passes it to DefWindowProcW if `handled` stays
// FALSE. The flag decides and not the result, since a handled message may well return 0. It also
// runs for the messages that CreateWindowExW sends, before this test has a scanner.
LRESULT CALLBACK Test_main_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL handled = FALSE;
  const LRESULT result = Scanner_window_message(window, message, wParam, lParam, &handled);
  return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

TEST_F(ScannerInterfaceTest, WithoutAHelperWindowTheMainWindowTakesTheScannersMessages) {
  WNDCLASSW mainClass = {};
  mainClass.lpfnWndProc = Test_main_window;
  mainClass.lpszClassName = u"QxTestScannerMain";
  RegisterClassW(&mainClass);
  HWND main = CreateWindowExW(0, u"QxTestScannerMain", u"Main", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  const HWND savedMain = g_hMainWnd;
  // Has to be set before Initialize, which hands the library the window to post to.
  g_hMainWnd = main;

  // Load is bypassed because it would make a scanner with its helper window. This reference stands
  // in for held_ and keeps control_ usable, and is freed by the test itself.
  HMODULE module = LoadLibraryW(u"qxtestscan.dll");
  ASSERT_NE(module, nullptr);
  control_ = reinterpret_cast<QxTestScannerControlFunction>(
      GetProcAddress(module, "QxTestScannerControl"))();
  auto* scanner = new CScannerExtensionInterface;
  DestroyWindow(scanner->m_hHelperWindow);  // as if it could not be made
  scanner->m_hHelperWindow = nullptr;
  // Initialize gets a module reference of its own, apart from `module`, which the test keeps to
  // the end.
  ASSERT_TRUE(scanner->Initialize(LoadLibraryW(u"qxtestscan.dll"), TRUE));
  g_ExtensionManager.Append(scanner);
  g_pScannerExtension = scanner;
  EXPECT_EQ(control_->window, main);
  EXPECT_EQ(scanner->Window(), main);

  // The library's events and scans reach the scanner through the main window.
  ReportState(0, SCNS_READY_TO_SCAN);
  // SetUp cleared these times, so a value other than 0 proves that the event came through the main
  // window.
  EXPECT_NE(g_adwScannerEventTime[0], 0u);
  control_->scan(0, 60, "MAIN");
  const auto inputs = WaitForQueuedScans(1);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].data, "MAIN");
  // The state the events reported is known: an equal request is done at once.
  control_->TakeCalls();
  EXPECT_TRUE(scanner->SetScannerState(SCNS_READY_TO_SCAN, TRUE));
  EXPECT_TRUE(control_->TakeCalls().empty());

  // The scanner is shut down while its window and library still exist. Then the extension goes,
  // and after it the test's own module reference.
  g_pScannerExtension->Shutdown();
  g_pScannerExtension = nullptr;
  g_ExtensionManager.DestroyExtensions();
  FreeLibrary(module);
  // It pointed into the library released above.
  control_ = nullptr;
  // Restored before the window is destroyed, so that g_hMainWnd does not name a window that is
  // gone.
  g_hMainWnd = savedMain;
  DestroyWindow(main);
}

TEST_F(ScannerInterfaceTest, AfterShutdownAndAReloadTheIntervalThreadRunsAgain) {
  config_->Scanner.bScanInterval = 1;
  config_->Scanner.dwScanIntervalMs = 500;
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  // The thread runs whenever an interval is configured, even for this library, which has a reader
  // thread of its own.
  EXPECT_TRUE(Scan_interval_thread_running());
  g_pScannerExtension->Shutdown();
  EXPECT_FALSE(Scan_interval_thread_running());
  g_pScannerExtension = nullptr;
  // Drops the scanner extensions from the manager, so the next Load builds a new interface instead
  // of finding the one shut down.
  g_ExtensionManager.UnloadExtensions(EXTENSION_SCANNER);
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  // Nothing that Shutdown left behind may keep a new thread from starting.
  EXPECT_TRUE(Scan_interval_thread_running());
}

}  // namespace
