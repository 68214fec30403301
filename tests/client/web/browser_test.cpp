// The browser base: pages and frames, the source, the print buffer, the
// busy cursor, the progress bar, the scanner mode and the action queue.
#include "client/web/browser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/session.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connections.h"
#include "platform/time/time.h"
#include "platform/ui/dialog.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"

namespace {

using qx::test::TestBrowser;
using qx::test::TestPage;

// Gives each test a known start for what browsers share across the process: the connection table,
// the active session, the beep counts and the cursor. The connections are set up before a test
// builds its first browser.
class BrowserTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    InitWebConnections();
    g_nActiveSession = 0;
    Reset_beep_counts();
    // The cursor tests compare with the arrow, so it has to be in place before the first browser
    // is made.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
  void TearDown() override {
    // The queue is global and its actions carry browser pointers. The tests' browsers are local
    // and already gone here, so nothing may stay queued.
    g_DeferredActions.Clear();
    qx::time::UseRealClock();
    WebTest::TearDown();
  }
};

TEST_F(BrowserTest, ConstructionRegistersOrNot) {
  TestBrowser registered(0, 1);
  EXPECT_TRUE(registered.IsInitialized());
  EXPECT_NE(registered.m_pInternetSession, nullptr);
  // The last argument, 0 here, leaves out the internet session, and the browser must still count
  // as initialised.
  TestBrowser plain(1, 1, true, 0);
  EXPECT_TRUE(plain.IsInitialized()) << "initialised without an internet session";
  EXPECT_EQ(plain.m_pInternetSession, nullptr);
  EXPECT_EQ(plain.m_nScannerMode, 2);
  EXPECT_EQ(plain.CanGoBack(), 1);
  EXPECT_EQ(plain.CanGoHome(), 0) << "no home address";
}

TEST_F(BrowserTest, FindFrameByPathSteps) {
  TestBrowser browser(0, 1);
  TestPage* main = browser.Page();
  auto* child0 = new TestPage(&browser);
  auto* child1 = new TestPage(&browser);
  auto* grandchild0 = new TestPage(&browser);
  // Builds a main page with two frames, the second of which has a frame of its own. Children hang
  // on the first-child link and are chained by the neighbour link.
  main->m_pFirstChildFrame = child0;
  child0->m_pNextNeighborFrame = child1;
  child1->m_pFirstChildFrame = grandchild0;
  struct Case {
    const char* path;
    CBrowserPage* page;
  };
  // Each S with a number steps to the child at that position, counted from 0, and steps can follow
  // each other: S1S0 is the second frame's first frame. A path without such a step stays on the
  // page itself, while a step to a missing child gives null. The long number does not fit 32 bits
  // and must not wrap round to a frame that exists.
  const Case cases[] = {{nullptr, main}, {"", main},       {"X1", main},        {"S0", child0},
                        {"S1", child1},  {"S2", nullptr},  {"S1S0", grandchild0}, {"S0S0", nullptr},
                        {"S1S0S0", nullptr}, {"S99999999999", nullptr}};
  for (const Case& c : cases) EXPECT_EQ(main->FindFrameByPath(c.path), c.page) << (c.path ? c.path : "null");
  // The depth-first order of the page tree.
  EXPECT_EQ(browser.GetNextPage(main), child0);
  // The first frame has no children, so the walk goes on to its neighbour, and from there down
  // before it ends with null.
  EXPECT_EQ(browser.GetNextPage(child0), child1);
  EXPECT_EQ(browser.GetNextPage(child1), grandchild0);
  EXPECT_EQ(browser.GetNextPage(grandchild0), nullptr);
}

TEST_F(BrowserTest, SetSourceParsesOnlyNewText) {
  TestBrowser browser(0, 1);
  TestPage* page = browser.Page();
  EXPECT_TRUE(page->SetSource("<html>a</html>", -1));
  EXPECT_TRUE(page->SetSource("<html>a</html>", -1));
  // The second call brought the same text, so it succeeded without parsing again.
  EXPECT_EQ(page->parses, 1);
  EXPECT_TRUE(page->SetSource("<html>b</html>", 14));
  EXPECT_EQ(page->parses, 2);
  EXPECT_EQ(page->GetSourceLength(), 14);
  EXPECT_STREQ(page->GetSource(), "<html>b</html>");
  EXPECT_TRUE(page->SetSource(nullptr, 0));
  EXPECT_EQ(page->GetSource(), nullptr);
  // Long enough to show that the source is not cut to a small fixed size.
  const std::string big(9000, 'z');
  EXPECT_TRUE(page->SetSource(big.c_str(), -1));
  EXPECT_EQ(page->GetSourceLength(), 9000);
  // The URL.
  EXPECT_TRUE(page->SetUrl(u"http://h/p"));
  EXPECT_EQ(std::u16string(page->GetUrl()), u"http://h/p");
  page->ClearUrl();
  EXPECT_EQ(page->GetUrl(), nullptr);
}

TEST_F(BrowserTest, PrintBufferAppendsAndReprintBeepsWhenEmpty) {
  TestBrowser browser(0, 1);
  // Nothing has been printed yet, so there is no job to repeat and the error beep sounds once.
  browser.Reprint();
  EXPECT_EQ(Error_beep_count(), 1);
  // The third argument, 1, starts a new job and 0 adds to the running one: "ab" and "cd" become
  // "abcd", and the later "e" with 1 leaves a length of 1.
  EXPECT_TRUE(browser.AppendPrintData("ab", 2, 1, 0));
  EXPECT_TRUE(browser.AppendPrintData("cd", 2, 0, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(browser.m_pPrintBuffer), browser.m_nPrintLength), "abcd");
  EXPECT_TRUE(browser.AppendPrintData("e", 1, 1, 0));
  EXPECT_EQ(browser.m_nPrintLength, 1) << "a new job starts over";
  const std::string big(10000, 'p');
  EXPECT_TRUE(browser.AppendPrintData(big.data(), static_cast<int>(big.size()), 0, 0));
  // The 1 byte of the new job and the 10000 added make 10001, and the buffer has to grow with
  // them.
  EXPECT_EQ(browser.m_nPrintLength, 10001);
  EXPECT_GT(browser.m_nPrintCapacity, 10001);
}

TEST_F(BrowserTest, BusyDepthAndTheWaitCursor) {
  TestBrowser browser(0, 1);
  // The setting is still off here, so the call neither counts nor changes the cursor.
  browser.BeginBusy();
  EXPECT_EQ(browser.BusyDepth(), 0) << "without the setting no depth is kept";
  // 32512 is the arrow, IDC_ARROW, and 32514 below is the wait cursor, IDC_WAIT.
  EXPECT_EQ(qx::window::CurrentCursorId(), 32512);
  browser.m_sSettings.m_bShowBusyCursor = 1;
  browser.BeginBusy();
  browser.BeginBusy();
  EXPECT_EQ(browser.BusyDepth(), 2);
  EXPECT_EQ(qx::window::CurrentCursorId(), 32514);
  // Busy calls nest: the first end takes the depth from 2 to 1 and the wait cursor stays. The
  // arrow returns with the last end.
  browser.EndBusy(0);
  EXPECT_EQ(browser.BusyDepth(), 1);
  EXPECT_EQ(qx::window::CurrentCursorId(), 32514);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));  // the control reset it
  // Sets the wait cursor again without adding to the depth, as the single end after it shows by
  // reaching 0.
  browser.RefreshBusyCursor();
  EXPECT_EQ(qx::window::CurrentCursorId(), 32514);
  browser.EndBusy(0);
  EXPECT_EQ(browser.BusyDepth(), 0);
  EXPECT_EQ(qx::window::CurrentCursorId(), 32512);
  browser.EndBusy(0);
  EXPECT_EQ(browser.BusyDepth(), 0) << "an unmatched end stays at 0";
  browser.BeginBusy();
  browser.BeginBusy();
  // An argument of 1 drops the whole depth at once, here from 2 to 0, whatever number of begins is
  // still open.
  browser.EndBusy(1);
  EXPECT_EQ(browser.BusyDepth(), 0) << "reset";
  EXPECT_EQ(qx::window::CurrentCursorId(), 32512);
}

TEST_F(BrowserTest, ProgressBarPositionAndIdleHiding) {
  // Set before the browser is made, so the time the bar was shown is taken from the clock the test
  // moves.
  qx::time::UseManualClock(1700000000000LL, 100000);
  TestBrowser browser(0, 1);
  browser.ShowProgress(5, 10);
  ASSERT_TRUE(browser.IsProgressShown());
  ASSERT_NE(browser.m_hProgressBar, nullptr);
  // The position is a share of 10000: 5 of 10 gives 5000, and 1 of 3 gives 3333, rounded down.
  EXPECT_EQ(SendMessageW(browser.m_hProgressBar, PBM_GETPOS, 0, 0), 5000);
  EXPECT_EQ(browser.Idle(), 1) << "shown and recent";
  qx::time::AdvanceManualClock(4999);
  EXPECT_EQ(browser.Idle(), 1);
  // Makes 5001 since the bar was shown, and the next idle call hides it. The idle call at 4999 did
  // not start the time again, or the bar would still be up.
  qx::time::AdvanceManualClock(2);
  EXPECT_EQ(browser.Idle(), 0);
  EXPECT_FALSE(browser.IsProgressShown());
  browser.ShowProgress(1, 3);
  EXPECT_EQ(SendMessageW(browser.m_hProgressBar, PBM_GETPOS, 0, 0), 3333);
  // A negative position hides the bar at once, without waiting for the idle time.
  browser.ShowProgress(-1, 10);
  EXPECT_FALSE(browser.IsProgressShown());
  browser.m_sSettings.m_bShowProgress = 0;
  browser.ShowProgress(5, 10);
  EXPECT_FALSE(browser.IsProgressShown());
}

TEST_F(BrowserTest, ScannerModeAndItsRestoring) {
  TestBrowser browser(0, 1);
  browser.RestoreScannerMode();
  EXPECT_EQ(g_DeferredActions.Count(), 0) << "mode 2 queues nothing";
  // Each round sets a mode and queues one action to restore it. The queue drops a repeat of its
  // last entry, so a count of 3 also means that neighbouring entries differ.
  for (int action : {kIdaScannerEnable, kIdaScannerDisable, kIdaScannerPauseForward}) {
    browser.OnScannerAction(action);
    browser.RestoreScannerMode();
  }
  EXPECT_EQ(browser.m_nScannerMode, 3);
  EXPECT_EQ(g_DeferredActions.Count(), 3);
}

TEST_F(BrowserTest, QueueDropsRepeatsAndOverflow) {
  TestBrowser browser(0, 1);
  // Makes a heap copy for each push, because the argument is handed to the queue and the test does
  // not free it.
  auto text = [](const char16_t* t) {
    WCHAR* copy = new WCHAR[wcslen(t) + 1];
    std::memcpy(copy, t, (wcslen(t) + 1) * sizeof(WCHAR));
    return copy;
  };
  g_DeferredActions.Push(&browser, kIdaBack, nullptr);
  g_DeferredActions.Push(&browser, kIdaBack, nullptr);
  EXPECT_EQ(g_DeferredActions.Count(), 1) << "the same link twice in a row runs once";
  g_DeferredActions.Push(&browser, kIdaStop, nullptr);
  g_DeferredActions.Push(&browser, kIdaBack, nullptr);
  EXPECT_EQ(g_DeferredActions.Count(), 3) << "with another action between, twice";
  g_DeferredActions.Push(&browser, kIdaInvalid, text(u"The link x is not supported."));
  g_DeferredActions.Push(&browser, kIdaInvalid, text(u"The link x is not supported."));
  EXPECT_EQ(g_DeferredActions.Count(), 4) << "equal argument texts are one action";
  // Two actions take turns so that no entry equals the one before it. Equal ones would be dropped
  // as repeats and the queue would never fill up. What comes after the limit is refused, and the
  // count stays at the capacity.
  for (int i = 0; i < 60; ++i) g_DeferredActions.Push(nullptr, i % 2 ? kIdaBeep : kIdaErrorBeep, text(u"a"));
  EXPECT_EQ(g_DeferredActions.Count(), CDeferredActionQueue::kCapacity);
  g_DeferredActions.Clear();
  EXPECT_EQ(g_DeferredActions.Count(), 0);
  // An empty queue answers false and runs nothing.
  EXPECT_FALSE(g_DeferredActions.PerformNext());
}

TEST_F(BrowserTest, ZoomActionsStayInRange) {
  TestBrowser browser(0, 1);
  browser.zoom = 0;
  PerformIdaAction(&browser, kIdaZoomOut, nullptr);
  EXPECT_TRUE(browser.calls.empty()) << "minus at level 0 does nothing";
  browser.zoom = 4;
  PerformIdaAction(&browser, kIdaZoomIn, nullptr);
  // The action passes on the current level plus one without checking an upper limit. The list
  // holds this one call because zooming out at level 0 made none.
  EXPECT_EQ(browser.calls, (std::vector<std::string>{"SetZoomLevel:5"})) << "the host clamps";
  PerformIdaAction(&browser, kIdaBackDisable, nullptr);
  EXPECT_EQ(browser.m_bBackEnabled, 0);
  PerformIdaAction(nullptr, kIdaRefresh, nullptr);  // needs a browser: nothing
}

}  // namespace
