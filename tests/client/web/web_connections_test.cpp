// The connection table, the call-through functions, the life of the
// browsers, the idle pass and the browser base, with test browsers.
#include "client/web/web_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "client/net/telnet_session.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/idle.h"
#include "client/runtime/session.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_server.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connect.h"
#include "client/web/web_connection.h"
#include "client/web/web_items.h"
#include "client/web/web_keys.h"
#include "client/web/web_script_links.h"
#include "client/web/web_session_close.h"
#include "platform/core/codepage.h"
#include "platform/time/time.h"
#include "platform/ui/messagebox.h"
#include "tests/client/web/test_browser.h"
#include "tests/shared/script/script_builder.h"
#include "tests/client/web/web_fixture.h"

namespace {

using qx::test::TestBrowser;

// What the builder hands out, per kind: initialised or not, or nothing.
enum class Kind { kMissing, kUninitialised, kGood };
// Indexed by the kind number the builder is asked for.
Kind g_kinds[2] = {Kind::kGood, Kind::kGood};
// The state is the enum's number, so "1:2" means kind 1 was asked for and came out good, and "0:0"
// that kind 0 gave nothing.
std::vector<std::string> g_built;  // "kind:state" in build order
// Kept outside the browsers because they are read after the objects are gone. Slots follow build
// order and wrap after eight, so a test that builds more would share them.
bool g_destroyed[8] = {};
int g_destroyedNext = 0;

CBrowser* Build(int kind, int session, int, HWND) {
  // Noted before the check for a missing kind, so that an attempt yielding no browser shows up as
  // well.
  g_built.push_back(std::to_string(kind) + ":" + std::to_string(static_cast<int>(g_kinds[kind])));
  if (g_kinds[kind] == Kind::kMissing) return nullptr;
  auto* browser = new TestBrowser(session, kind, g_kinds[kind] == Kind::kGood);
  browser->destroyed = &g_destroyed[g_destroyedNext++ % 8];
  return browser;
}

// Gives each test an empty connection table, the builder above, four sessions and a working
// network. Tests open browsers through Open and leave them to the connection table, which deletes
// them on close.
class WebConnectionsTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    g_kinds[0] = g_kinds[1] = Kind::kGood;
    g_built.clear();
    std::fill(std::begin(g_destroyed), std::end(g_destroyed), false);
    g_destroyedNext = 0;
    // Must be in place before the first Open, since creating a connection asks this builder for
    // its browser.
    Set_browser_builder(Build);
    InitWebConnections();
    g_nActiveSession = 0;
    g_nSessionCount = 4;
    g_bShuttingDown = 0;
    g_dwNetworkAvailable = 1;
    Reset_beep_counts();
    qx::ui::ResetMessageBoxes();
    record_ = std::make_unique<TelnetSession>();
    // The record starts as all zeros, so the host address below is the one thing a connection
    // finds filled in.
    std::memset(record_.get(), 0, sizeof(TelnetSession));
    std::strcpy(record_->host_address, "http://host/start.htm");
  }
  void TearDown() override {
    // Browsers close first, while the configuration and the clock they may use are still the
    // test's own; the base fixture goes last.
    CloseAllWebConnections();
    Set_browser_builder(nullptr);
    Set_monitor_control_mode(0);
    ClearSessionCookies();
    qx::ui::ResetMessageBoxes();
    // A manual clock left running would stand still for the tests that follow.
    qx::time::UseRealClock();
    WebTest::TearDown();
  }
  // Null when no browser could be created. The cast holds because Build hands out nothing but
  // TestBrowser objects.
  TestBrowser* Open(int session) {
    if (!CreateWebConnection(session, record_.get())) return nullptr;
    return static_cast<TestBrowser*>(Web_browser(session));
  }
  std::unique_ptr<TelnetSession> record_;
};

TEST_F(WebConnectionsTest, CallThroughWithoutABrowserIsNeutral) {
  // Starts with text in it, so the later check for an empty string proves that the call clears the
  // buffer even without a browser.
  char buffer[8] = "x";
  EXPECT_EQ(WebConnectionGetTitle(1), nullptr);
  EXPECT_EQ(WebConnectionGetControlWindow(1), nullptr);
  EXPECT_EQ(WebConnectionGetDocumentWindow(1), nullptr);
  EXPECT_EQ(WebConnectionNavigate(1, "http://a/", nullptr, 1), 0);
  EXPECT_EQ(WebConnectionNavigateWide(1, u"http://a/"), 0);
  EXPECT_EQ(WebConnectionNavigatePostData(1, "f", "http://a/", nullptr, 0), 0);
  EXPECT_EQ(WebConnectionShowHtml(1, "<p>", 0), 0);
  EXPECT_EQ(WebConnectionGoBack(1), 0);
  EXPECT_EQ(WebConnectionGoForward(1), 0);
  EXPECT_EQ(WebConnectionGoHome(1), 0);
  EXPECT_EQ(WebConnectionFocusElement(1, "", "e"), 0);
  EXPECT_FALSE(WebConnectionRunPageScript(1, u"x()"));
  EXPECT_FALSE(WebConnectionSearchSource(1, "a", 0, 1));
  EXPECT_FALSE(WebConnectionGetSource(1, "", 0, 0, buffer, sizeof(buffer)));
  WebConnectionGetCurrentElement(1, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "");
  // Of the four sessions, -1 and 4 lie just outside the range; 0 and 1 are inside it but have no
  // browser. All must be ignored alike.
  for (int session : {-1, 0, 1, 4}) {
    WebConnectionUpdateLayout(session);
    WebConnectionCharTyped(session, u'a');
    WebConnectionStop(session);
    WebConnectionRefresh(session);
    WebConnectionExtraCommand(session);
    WebConnectionSetZoomLevel(session, 3, 0);
    WebConnectionSetScrollBars(session, 0, 0);
    WebConnectionSetDragScrolling(session, 1, 1);
    WebConnectionPrintComplete(session, 1);
    WebConnectionPowerOn(session);
  }
  EXPECT_EQ(Error_beep_count(), 0) << "no browser: nothing beeps";
}

TEST_F(WebConnectionsTest, CallThroughReachesTheSessionsBrowser) {
  TestBrowser* browser = Open(1);
  ASSERT_NE(browser, nullptr);
  browser->calls.clear();
  struct Case {
    std::function<void()> call;
    const char* expected;
  };
  // The two post data rows take different routes. With no data the call becomes a navigation of
  // the frame S0; with data it becomes a full navigation carrying the three bytes, and the frame
  // is not passed on.
  const Case cases[] = {
      {[] { WebConnectionUpdateLayout(1); }, "UpdateLayout"},
      {[] { WebConnectionCharTyped(1, u'A'); }, "CharTyped:65"},
      {[] { WebConnectionStop(1); }, "Stop"},
      {[] { WebConnectionRefresh(1); }, "Refresh"},
      {[] { WebConnectionGoBack(1); }, "GoBack"},
      {[] { WebConnectionGoForward(1); }, "GoForward"},
      {[] { WebConnectionSetZoomLevel(1, 3, 1); }, "SetZoomLevel:3"},
      {[] { WebConnectionNavigateWide(1, u"http://w/", u"top"); }, "Navigate:http://w/|top"},
      {[] { WebConnectionNavigatePostData(1, "S0", "http://p/", nullptr, 0); }, "NavigateFrame:S0|http://p/"},
      {[] { WebConnectionNavigatePostData(1, "S0", "http://p/", reinterpret_cast<const BYTE*>("a=1"), 3); },
       "Navigate:http://p/|a=1"},
      {[] { WebConnectionShowHtml(1, "<p>", 1); }, "ShowHtml:<p>"},
      {[] { WebConnectionFocusElement(1, "f", "e"); }, "FocusElement:f|e"},
      {[] { WebConnectionFocusAndSetElement(1, "f", "e", "v"); }, "FocusAndSetElement:f|e|v"},
      {[] { WebConnectionSetElement(1, "f", "e", "v"); }, "SetElement:f|e|v"},
  };
  for (const Case& c : cases) {
    browser->calls.clear();
    c.call();
    // Exactly one entry is required, so an operation performed twice or with a side call fails
    // too.
    ASSERT_EQ(browser->calls.size(), 1u) << c.expected;
    EXPECT_EQ(browser->calls[0], c.expected);
  }
  EXPECT_EQ(WebConnectionGetControlWindow(1), browser->GetControlWindow());
  browser->SetTitle(u"Page title that is long enough");
  EXPECT_EQ(std::u16string(WebConnectionGetTitle(1)), u"Page title that is long enough");
  // The extra command only when the browser has one.
  browser->calls.clear();
  // The first call finds extra at 0 and must record nothing; only the second one leaves the single
  // entry checked below.
  WebConnectionExtraCommand(1);
  browser->extra = 1;
  WebConnectionExtraCommand(1);
  EXPECT_EQ(browser->calls, (std::vector<std::string>{"ExtraCommand"}));
  // The value 2 must arrive as it is, not reduced to a yes or no.
  WebConnectionSetDragScrolling(1, 2, 1);
  EXPECT_EQ(browser->m_sSettings.m_nDragScrolling, 2);
  EXPECT_EQ(browser->m_sSettings.m_bDragFollowsStylus, 1);
}

// After the host's settings changed, the browser drags as configured (both
// options are on by default), not with dragging switched off.
TEST_F(WebConnectionsTest, ViewSettingsFromTheConfigurationReachTheBrowser) {
  TestBrowser* browser = Open(1);
  ASSERT_NE(browser, nullptr);
  for (BYTE drag : {1, 0}) {
    g_pSettings->view_drag_scrolling = drag;
    g_pSettings->view_reverse_drag = drag;
    // 5 is neither of the two configured values, so a field that is not written keeps it and fails
    // the check.
    browser->m_sSettings.m_nDragScrolling = 5;
    browser->m_sSettings.m_bDragFollowsStylus = 5;
    WebConnectionApplyViewSettings(1);
    EXPECT_EQ(browser->m_sSettings.m_nDragScrolling, drag);
    EXPECT_EQ(browser->m_sSettings.m_bDragFollowsStylus, drag);
  }
}

// Another session's progress bar keeps its idle work going for five
// seconds; closing a session does not wait for it. A watchdog moves the
// clock on should the close wait all the same.
TEST_F(WebConnectionsTest, ClosingASessionDoesNotWaitForAnothersProgressBar) {
  // The clock now moves only when told to, so the bar's five seconds cannot run out during a slow
  // test.
  qx::time::UseManualClock(1700000000000LL, 10000);
  TestBrowser* closing = Open(0);
  TestBrowser* loading = Open(1);
  ASSERT_TRUE(closing && loading);
  loading->m_bProgressShown = 1;
  // The bar is as fresh as it can be, which makes any wait for it last the full time.
  loading->m_dwProgressTime = GetTickCount();
  std::mutex lock;
  std::condition_variable done;
  bool closed = false;
  bool waited = false;
  // Turns a hang into a failure. If the close has not finished after five real seconds, the thread
  // notes that and moves the manual clock by 5000 ms, which lets the waiting close return.
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(lock);
    // The condition is checked under the lock before and after sleeping, so a close that finishes
    // before the thread gets here is not missed.
    if (done.wait_for(hold, std::chrono::seconds(5), [&] { return closed; })) return;
    waited = true;
    qx::time::AdvanceManualClock(5000);
  });
  EXPECT_TRUE(CloseWebConnection(0, 0));
  {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
  }
  done.notify_all();
  // After the join, waited can be read without the lock, as no other thread writes it any more.
  watchdog.join();
  EXPECT_FALSE(waited) << "the close waited for the other session's progress bar";
  EXPECT_EQ(loading->m_bProgressShown, 1) << "the other session's bar stays";
}

TEST_F(WebConnectionsTest, NavigateRemembersTheHomeAndHomeNeedsOne) {
  TestBrowser* browser = Open(0);
  ASSERT_NE(browser, nullptr);
  browser->calls.clear();
  EXPECT_EQ(WebConnectionGoHome(0), 0);
  EXPECT_EQ(Error_beep_count(), 1) << "no home address yet";
  // This first navigation supplies the address that the failed call above lacked.
  EXPECT_EQ(WebConnectionNavigate(0, "http://host/a.htm", nullptr, 1), 1);
  EXPECT_STREQ(browser->m_pszHomeUrl, "http://host/a.htm");
  EXPECT_EQ(WebConnectionGoHome(0), 1);
  // The two equal entries are the navigation itself and then the way home.
  EXPECT_EQ(browser->calls, (std::vector<std::string>{"Navigate:http://host/a.htm", "Navigate:http://host/a.htm"}));
  // Back and forward disabled by ida: actions beep and navigate nowhere.
  browser->m_bBackEnabled = 0;
  browser->calls.clear();
  EXPECT_EQ(WebConnectionGoBack(0), 0);
  EXPECT_TRUE(browser->calls.empty());
  // The count runs on from above: one beep for the missing home address and one for going back.
  EXPECT_EQ(Error_beep_count(), 2);
}

// The setting picks the kind tried first, 1 for a setting of 0 and 0 for a setting of 1, and the
// other kind is built only if the first fails. In the third row kind 1 comes out uninitialised, is
// dropped, and kind 0 is kept: "1:1", then "0:2".
TEST_F(WebConnectionsTest, CreateTriesTheOtherKindAndNeverKeepsAnUninitialisedBrowser) {
  struct Case {
    int ieSetting;  // WEB 26
    Kind ie, pie;
    bool created;
    int kind;
    std::vector<std::string> built;
  };
  const Case cases[] = {
      {0, Kind::kGood, Kind::kGood, true, 1, {"1:2"}},
      {1, Kind::kGood, Kind::kGood, true, 0, {"0:2"}},
      {0, Kind::kGood, Kind::kUninitialised, true, 0, {"1:1", "0:2"}},
      {1, Kind::kMissing, Kind::kGood, true, 1, {"0:0", "1:2"}},
      {0, Kind::kUninitialised, Kind::kUninitialised, false, -1, {"1:1", "0:1"}},
  };
  for (const Case& c : cases) {
    config_->WebKeySetting = static_cast<BYTE>(c.ieSetting);
    g_kinds[0] = c.ie;
    g_kinds[1] = c.pie;
    g_built.clear();
    EXPECT_EQ(CreateWebConnection(2, record_.get()) != 0, c.created);
    EXPECT_EQ(g_built, c.built);
    CBrowser* browser = Web_browser(2);
    if (c.created) {
      ASSERT_NE(browser, nullptr);
      EXPECT_TRUE(browser->IsInitialized());
      EXPECT_EQ(browser->GetBrowserKind(), c.kind);
    } else {
      EXPECT_EQ(browser, nullptr);
    }
    // Empties the slot, so that a row expecting no browser cannot find the previous row's.
    CloseWebConnection(2, 0);
  }
}

TEST_F(WebConnectionsTest, OpeningAgainClosesTheOldBrowserFirst) {
  ASSERT_NE(Open(0), nullptr);
  // The same session is opened again without a close in between, so creation itself has to remove
  // the old browser. Slot 0 belongs to the first one built, slot 1 to the second.
  ASSERT_NE(Open(0), nullptr);
  EXPECT_TRUE(g_destroyed[0]) << "the first browser went";
  EXPECT_FALSE(g_destroyed[1]);
  EXPECT_EQ(CloseWebConnection(0, 0), 1);
  EXPECT_TRUE(g_destroyed[1]);
  EXPECT_EQ(CloseWebConnection(0, 0), 0) << "no browser any more";
}

TEST_F(WebConnectionsTest, OnlyTheFirstSessionClearsCacheAndCookies) {
  config_->WebOption31 = 1;
  config_->WebOption34 = 1;
  // The expiry date makes this a lasting cookie, which would survive if nothing deleted it on
  // purpose.
  ASSERT_TRUE(InternetSetCookieW(u"http://host/", u"kept", u"1; expires=Fri, 01 Jan 2100 00:00:00 GMT"));
  ASSERT_NE(Open(0), nullptr);
  WCHAR text[200] = {};
  DWORD size = 200;
  EXPECT_FALSE(InternetGetCookieW(u"http://host/", nullptr, text, &size)) << "deleted by the first session";
  ASSERT_TRUE(InternetSetCookieW(u"http://host/", u"kept", u"2; expires=Fri, 01 Jan 2100 00:00:00 GMT"));
  ASSERT_NE(Open(1), nullptr);
  // The call takes the buffer size in and writes a length back, so the size is set again before
  // each use.
  size = 200;
  EXPECT_TRUE(InternetGetCookieW(u"http://host/", nullptr, text, &size)) << "a second session deletes nothing";
}

TEST_F(WebConnectionsTest, SessionCookiesAreExpiredInTheJarWhenTheLastBrowserCloses) {
  config_->WebOption34 = 1;
  ASSERT_NE(Open(0), nullptr);
  ASSERT_NE(Open(1), nullptr);
  // Kept in the jar beyond the browser session, as a page could leave it.
  ASSERT_TRUE(InternetSetCookieW(u"http://shop.test/cart/", u"sid",
                                 u"abc; path=/cart; expires=Fri, 01 Jan 2100 00:00:00 GMT"));
  // The jar entry has an expiry date and so does not look like a session cookie. The separate list
  // filled here is what tells the close which cookies to end.
  SaveSessionCookie(u"sid=abc; path=/cart", u"shop.test");
  // A server's HttpOnly one, which no page's script may end, ends too.
  ASSERT_EQ(InternetSetCookieExW(u"http://shop.test/cart/", u"auth",
                                 u"k; path=/cart; HttpOnly; expires=Fri, 01 Jan 2100 00:00:00 GMT",
                                 INTERNET_COOKIE_HTTPONLY, 0),
            COOKIE_STATE_ACCEPT);
  SaveSessionCookie(u"auth=k; path=/cart; HttpOnly", u"shop.test");
  // Without the HttpOnly flag the call may not replace an HttpOnly cookie. The same call succeeds
  // at the end of the test, which shows that the cookie itself has gone.
  EXPECT_FALSE(InternetSetCookieW(u"http://shop.test/cart/", u"auth", u"page; path=/cart"));
  WCHAR text[200] = {};
  DWORD size = 200;
  ASSERT_TRUE(InternetGetCookieW(u"http://shop.test/cart/", nullptr, text, &size));
  // The list and the jar must both survive this close, because session 0 still has its browser.
  CloseWebConnection(1, 0);
  EXPECT_TRUE(GetSessionCookie(0, nullptr)) << "another session still has a browser";
  size = 200;
  EXPECT_TRUE(InternetGetCookieW(u"http://shop.test/cart/", nullptr, text, &size));
  // Whatever session is active, with or without a page.
  g_nActiveSession = 3;
  // Session 3, now active, has no browser, so the clean-up cannot depend on the active session's
  // page.
  CloseWebConnection(0, 0);
  EXPECT_FALSE(GetSessionCookie(0, nullptr)) << "the list is freed";
  size = 200;
  EXPECT_FALSE(InternetGetCookieW(u"http://shop.test/cart/", nullptr, text, &size)) << qx::NarrowUtf8(text);
  EXPECT_TRUE(InternetSetCookieW(u"http://shop.test/cart/", u"auth", u"page; path=/cart")) << "no HttpOnly one left";
}

TEST_F(WebConnectionsTest, PageQueriesUseTheActiveSession) {
  TestBrowser* first = Open(0);
  TestBrowser* second = Open(1);
  ASSERT_TRUE(first && second);
  // A length of -1 takes the text up to its terminator.
  first->Page()->SetSource("<html>first page</html>", -1);
  second->Page()->SetSource("<html>Second PAGE</html>", -1);
  // Only this child frame contains "needle", so finding it shows whether a search went into the
  // frames.
  auto* frame = new qx::test::TestPage(second);
  frame->SetSource("<frame>needle here</frame>", -1);
  second->Page()->m_pFirstChildFrame = frame;
  g_nActiveSession = 1;
  EXPECT_FALSE(WebConnectionSearchSource(0, "first", 0, 0)) << "session 0 given, session 1 asked";
  // The third argument makes the search ignore case: "second page" matches "Second PAGE" with 1
  // and not with 0. The fourth one extends it to the child frames.
  EXPECT_TRUE(WebConnectionSearchSource(0, "second page", 1, 0));
  EXPECT_FALSE(WebConnectionSearchSource(0, "second page", 0, 0));
  EXPECT_FALSE(WebConnectionSearchSource(0, "needle", 0, 0));
  EXPECT_TRUE(WebConnectionSearchSource(0, "needle", 0, 1));
  char buffer[12] = {};
  // The copy starts after the text found. Twelve bytes hold eleven characters and the terminator,
  // which cuts "</frame>" after "fram".
  EXPECT_TRUE(WebConnectionGetSource(0, "needle", 0, 1, buffer, sizeof(buffer)));
  EXPECT_STREQ(buffer, " here</fram") << "what follows, cut to the buffer";
  EXPECT_TRUE(WebConnectionGetSource(0, "", 0, 0, buffer, 7));
  EXPECT_STREQ(buffer, "<html>");
  // A script over 1999 characters is passed whole.
  const std::u16string script(2500, u'x');
  EXPECT_TRUE(WebConnectionRunPageScript(0, script.c_str()));
  ASSERT_EQ(second->Page()->scripts.size(), 1u);
  EXPECT_EQ(second->Page()->scripts[0].size(), 2500u);
  // The page's failure code must come back as false, not as a script that ran.
  second->Page()->scriptResult = E_FAIL;
  EXPECT_FALSE(WebConnectionRunPageScript(0, u"f()"));
}

TEST_F(WebConnectionsTest, CurrentElementIsCopiedWithinItsField) {
  TestBrowser* browser = Open(0);
  ASSERT_NE(browser, nullptr);
  // Longer than the browser's field, which keeps 499 characters and a terminator.
  const std::string longText(800, 'e');
  browser->SetCurrentElementText(longText.c_str(), -1);
  // Larger than the field and filled with "#", so a copy sized by the caller's buffer instead of
  // the field's text would show at position 600.
  std::string big(1000, '#');
  WebConnectionGetCurrentElement(0, big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(std::strlen(big.c_str()), 499u) << "never more than the field holds";
  EXPECT_EQ(big[600], '#') << "nothing written past the field's text";
  char small[5];
  WebConnectionGetCurrentElement(0, small, sizeof(small));
  EXPECT_STREQ(small, "eeee");
  // A length of 0 clears the text, unlike -1. The buffer still holds "eeee", so the empty result
  // must have been written.
  browser->SetCurrentElementText("abc", 0);
  WebConnectionGetCurrentElement(0, small, sizeof(small));
  EXPECT_STREQ(small, "");
}

TEST_F(WebConnectionsTest, IdleStepsOutOfRangeAndLocked) {
  TestBrowser* browser = Open(0);
  ASSERT_NE(browser, nullptr);
  config_->WebConnectSetting = 1;
  g_dwNetworkAvailable = 0;
  // Showing the message is not counted as work: the pass returns 0, while a pass that takes a
  // queued action returns 1.
  EXPECT_EQ(WebConnectionIdle(), 0);
  EXPECT_TRUE(browser->IsOutOfRangeShown());
  EXPECT_TRUE(WebConnectionMessageShown());
  g_dwNetworkAvailable = 1;
  // Each pass compares the present state with what is shown, so one pass after the network returns
  // is enough to remove the message.
  WebConnectionIdle();
  EXPECT_FALSE(browser->IsOutOfRangeShown());
  EXPECT_FALSE(WebConnectionMessageShown());
  // The locked state has its own mark on the browser but shares the message flag with the out of
  // range state.
  Set_monitor_control_mode(1);
  WebConnectionIdle();
  EXPECT_TRUE(browser->IsLockedShown());
  EXPECT_TRUE(WebConnectionMessageShown());
  Set_monitor_control_mode(0);
  WebConnectionIdle();
  EXPECT_FALSE(browser->IsLockedShown());
  EXPECT_FALSE(WebConnectionMessageShown());
}

TEST_F(WebConnectionsTest, IdleRebuildsTheMenuOnceAfterAStateChange) {
  TestBrowser* browser = Open(0);
  ASSERT_NE(browser, nullptr);
  WebConnectionStateChanged();
  EXPECT_TRUE(browser->IsStateChanged());
  // The pass has to clear the mark, otherwise each later pass would find the same change again.
  WebConnectionIdle();
  EXPECT_FALSE(browser->IsStateChanged());
}

TEST_F(WebConnectionsTest, IdlePerformsOneDeferredActionPerPass) {
  TestBrowser* browser = Open(0);
  ASSERT_NE(browser, nullptr);
  browser->calls.clear();
  // The result tells whether the link was an action: 1 for the two ida links, 0 for the ordinary
  // address, which is not queued.
  EXPECT_EQ(WebConnectionIdaLink(0, u"ida:IDA_REFRESH"), 1);
  EXPECT_EQ(WebConnectionIdaLink(0, u"ida:IDA_STOP"), 1);
  EXPECT_EQ(WebConnectionIdaLink(0, u"http://x/"), 0);
  EXPECT_TRUE(browser->calls.empty()) << "queued, not performed";
  // The oldest entry goes first. Three passes give Refresh, Stop and then 0 for an empty queue.
  EXPECT_EQ(WebConnectionIdle(), 1);
  EXPECT_EQ(browser->calls, (std::vector<std::string>{"Refresh"}));
  EXPECT_EQ(WebConnectionIdle(), 1);
  EXPECT_EQ(WebConnectionIdle(), 0);
  EXPECT_EQ(browser->calls, (std::vector<std::string>{"Refresh", "Stop"}));
}

TEST_F(WebConnectionsTest, ClosingDrainsTheQueueAndDropsEntriesOfAGoneBrowser) {
  TestBrowser* first = Open(0);
  ASSERT_NE(first, nullptr);
  WebConnectionIdaLink(0, u"ida:IDA_ERROR_BEEP");
  // The beep was only queued above; closing has to perform it, since its browser will not be there
  // for a later pass.
  CloseWebConnection(0, 0);
  EXPECT_EQ(Error_beep_count(), 1) << "drained before the browser went";
  TestBrowser* second = Open(1);
  ASSERT_NE(second, nullptr);
  g_DeferredActions.Push(second, kIdaErrorBeep, nullptr);
  // The entry stays in the queue but loses its browser. The next pass therefore still takes it and
  // returns 1, yet the beep count stays at 1.
  g_DeferredActions.RemoveBrowser(second);
  EXPECT_EQ(WebConnectionIdle(), 1) << "taken";
  EXPECT_EQ(Error_beep_count(), 1) << "but not performed";
}

TEST_F(WebConnectionsTest, IdaLinksWithoutABrowserArePerformedAtOnce) {
  struct Case {
    const char16_t* link;
    int result;
    int errorBeeps;
    int messageBeeps;
  };
  // With no browser there is nothing to queue for, so the effects are checked right after the
  // call. The last row shows that the "ida:" prefix is optional.
  const Case cases[] = {
      {u"ida:IDA_ERROR_BEEP", 1, 1, 0},
      {u"ida:IDA_BEEP", 1, 0, 1},
      {u"ida:IDA_BACK", 1, 0, 0},  // needs a browser: nothing
      {u"ida:IDA_NOPE", 0, 0, 0},  // unsupported: not an action
      {u"IDA_BEEP", 1, 0, 1},
  };
  for (const Case& c : cases) {
    Reset_beep_counts();
    EXPECT_EQ(WebConnectionIdaLink(2, c.link), c.result);
    EXPECT_EQ(Error_beep_count(), c.errorBeeps);
    EXPECT_EQ(Message_beep_count(), c.messageBeeps);
  }
  // With two sessions the third does not exist. The link is still a valid action, so the result is
  // 1 and the user gets a message.
  g_nSessionCount = 2;
  EXPECT_EQ(WebConnectionIdaLink(2, u"ida:IDA_SESSION_S3"), 1);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Session 3 Is Not Available!");
  EXPECT_EQ(boxes[0].caption, u"IDA Error");
}

TEST_F(WebConnectionsTest, AnUnsupportedQueuedLinkReportsItsText) {
  TestBrowser* browser = Open(0);
  ASSERT_NE(browser, nullptr);
  WCHAR* argument = nullptr;
  // The code is pushed by hand because WebConnectionIdaLink turns an unsupported link away with 0
  // and it would not get into the queue. The argument carries the link's text for the message.
  const int code = ParseIdaLink(u"ida:IDA_NOPE", &argument, 0);
  g_DeferredActions.Push(browser, code, argument);
  WebConnectionIdle();
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The link ida:IDA_NOPE is not supported.");
  EXPECT_EQ(boxes[0].caption, u"IDA Error");
  // Not while the session monitor holds the device.
  Set_monitor_control_mode(1);
  ParseIdaLink(u"ida:IDA_NOPE", &argument, 0);
  g_DeferredActions.Push(browser, kIdaInvalid, argument);
  WebConnectionIdle();
  // The earlier box was already taken, so one found here could only come from the second link.
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

TEST_F(WebConnectionsTest, IdleStartsOneQueuedScriptRequestPerPass) {
  qx::test::ScriptBuilder first("Pay Now");
  first.Action(4);  // Return
  qx::test::ScriptBuilder second("Other");
  second.Action(4);
  // The scripts are held as raw pointers because they are linked into the program's list by hand.
  // The test has to free both itself.
  QX_Macro* pay = first.Take().release();
  QX_Macro* other = second.Take().release();
  pay->next = other;
  QX_Macro* saved = g_pLoadedScripts;
  g_pLoadedScripts = pay;
  char name[100] = {};
  // The name is decoded and separated from its arguments: "Pay%20Now(a=1)" finds and returns "Pay
  // Now".
  EXPECT_TRUE(RunScriptLink(0, "Pay%20Now(a=1)", 0, name));
  EXPECT_STREQ(name, "Pay Now");
  EXPECT_TRUE(RunScriptLink(0, "Other", 0, nullptr));
  EXPECT_TRUE(IsScriptLinkPending(pay));
  // Null asks whether a request for any script is waiting.
  EXPECT_TRUE(IsScriptLinkPending(nullptr));
  WebConnectionIdle();
  EXPECT_FALSE(IsScriptLinkPending(pay)) << "the oldest went first";
  EXPECT_TRUE(IsScriptLinkPending(other));
  WebConnectionIdle();
  EXPECT_FALSE(IsScriptLinkPending(nullptr));
  // Closing all frees what still waits.
  EXPECT_TRUE(RunScriptLink(0, "Other", 0, nullptr));
  // Neither pass has reached this last request, so closing must drop it, or it would point at a
  // script freed below.
  CloseAllWebConnections();
  EXPECT_FALSE(IsScriptLinkPending(nullptr));
  // The requests started above may have left scripts running in session 0. They are cancelled and
  // the runner gets ten passes before the scripts are deleted.
  Cancel_session_scripts(0, nullptr, nullptr);
  for (int pass = 0; pass < 10; ++pass) Run_session_scripts(1);
  // The global list is put back before the two scripts go, so it does not point at freed memory.
  g_pLoadedScripts = saved;
  qx::test::ScriptDeleter()(other);
  qx::test::ScriptDeleter()(pay);
}

TEST_F(WebConnectionsTest, ActivateShowsOnlyTheSessionsBrowser) {
  TestBrowser* first = Open(0);
  // Session 1 is left without a browser, so activation also has to cope with a gap in the table.
  TestBrowser* second = Open(2);
  ASSERT_TRUE(first && second);
  first->calls.clear();
  second->calls.clear();
  WebConnectionActivate(2);
  EXPECT_EQ(first->calls, (std::vector<std::string>{"Show:0"}));
  EXPECT_EQ(second->calls, (std::vector<std::string>{"Show:1"}));
}

}  // namespace

namespace {

TEST_F(WebConnectionsTest, ReportingPagesSendsTheirStoredItemsOnce) {
  TestBrowser* browser = Open(0);
  ASSERT_NE(browser, nullptr);
  // The stored item below carries the same address, which ties it to this page when the pages are
  // reported.
  browser->GetMainPage()->SetUrl(u"http://h/main");
  // Both arrays come from new[] and are not deleted here once they are stored. The address takes
  // 14 characters with its terminator and fits into the 16.
  WCHAR* url = new WCHAR[16];
  std::memcpy(url, u"http://h/main", sizeof(u"http://h/main"));
  BYTE* data = new BYTE[1]{'x'};
  // With the monitor client not ready, storing sends nothing, so the first item counted is the one
  // the report sends.
  Set_monitor_client_ready(0);
  ASSERT_TRUE(StoreWebItem(0, url, nullptr, data, 1, 1));
  Set_monitor_client_ready(1);
  WebConnectionReportPages(0, 0);
  EXPECT_EQ(Monitor_web_contents_sent(), 1);
  WebConnectionReportPages(0, 0);
  EXPECT_EQ(Monitor_web_contents_sent(), 1) << "sent already";
  // The last argument asks for everything again, even items already marked as sent. The counter is
  // a running total, hence 2.
  WebConnectionReportPages(0, 1);
  EXPECT_EQ(Monitor_web_contents_sent(), 2) << "sent afresh";
  Set_monitor_client_ready(0);
  CloseWebConnection(0, 0);
  EXPECT_EQ(Count_web_items(0), 0) << "the browser's end frees its session's items";
}

}  // namespace
