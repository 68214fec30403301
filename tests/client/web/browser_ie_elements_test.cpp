// The kind-0 browser's form elements, keys and document window on the
// platform's control against the test web server: the tab order a person
// gets, typing through the key translation, scans into fields, the session
// monitor's element requests and value reports, dragging, tap-and-hold and
// the scroll bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/net/monitor_notify.h"
#include "client/net/telnet_session.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_input.h"
#include "client/shell/power_notify.h"
#include "client/runtime/session.h"
#include "client/web/web_connect.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_key_offer.h"
#include "client/web/web_session_close.h"
#include "client/net/monitor_protocol.h"
#include "client/web/browser_ie.h"
#include "platform/core/codepage.h"
#include "platform/html/web_browser.h"
#include "platform/loader/loader.h"
#include "platform/time/time.h"
#include "platform/ui/gesture.h"
#include "platform/windows.h"
#include "tests/client/sound_recorder.h"
#include "tests/client/web/browser_ie_fixture.h"
#include "tests/client/web/client_pump.h"
#include "tests/support/pump_until.h"

namespace {

using qx::test::ClientPump;
using qx::test::Pump_until;

constexpr DWORD kTab = 9;
constexpr DWORD kShiftTab = 0x0F00;

// A page: its fields in a form, a key log the page keeps of keydown codes.
std::string Page(const std::string& body) {
  return "<html><head><title>t</title><script>var keys = [];</script></head><body><form>" + body +
         "</form></body></html>";
}

class BrowserIeElementsTest : public qx::test::BrowserIeTest {
 protected:
  void SetUp() override {
    BrowserIeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Open();
  }
  void TearDown() override {
    Set_monitor_client_ready(0);
    qx::loader::ShowAllLibraries();
    BrowserIeTest::TearDown();
  }
  std::string CurrentId() {
    auto hold = browser_->HoldThread();
    return qx::NarrowUtf8(browser_->CurrentElementId());
  }
  // Focuses a field through the session monitor's request, as the console
  // would (the field's start tag, or an input with only its id), and waits
  // until it is the current element.
  bool Focus(const char* id, std::string tag = "") {
    if (tag.empty()) tag = std::string("<input id=\"") + id + "\">";
    browser_->FocusElement("", tag.c_str());
    return Pump_until([&] { return CurrentId() == id; });
  }
  std::string Value(const char* id) {
    return qx::NarrowUtf8(RunAndWait(u"document.title = document.getElementById('" + qx::WidenUtf8(id) + u"').value"));
  }
  std::string Keys() { return qx::NarrowUtf8(RunAndWait(u"document.title = keys.join(',')")); }
  void Type(const std::string& text) {
    for (unsigned char c : text) ASSERT_TRUE(browser_->HandleKey(c, 0));
  }
};

// ---- the tab order ----

struct TabCase {
  const char* name;
  std::string body;
  const char* start;
  std::vector<DWORD> keys;
  std::vector<const char*> expected;  // the current field after each key
};

TEST_F(BrowserIeElementsTest, TabMovesAsAPersonExpects) {
  const std::string frameInner = Page("<input id=\"inner\">");
  Write("inner_field.htm", frameInner);
  const TabCase cases[] = {
      {"tabindex 2 among fields without one", "<input id=\"a\"><input id=\"b\" tabindex=\"2\"><input id=\"c\">", "a",
       {kTab, kTab, kTab}, {"c", "b", "a"}},
      {"Shift-Tab goes back, wrapping", "<input id=\"a\"><input id=\"b\"><input id=\"c\">", "a",
       {kShiftTab, kShiftTab}, {"c", "b"}},
      {"a single field stays", "<input id=\"only\">", "only", {kTab}, {"only"}},
      {"radio group with none checked: its first button", 
       "<input id=\"t1\"><input type=\"radio\" name=\"r\" id=\"r1\"><input type=\"radio\" name=\"r\" id=\"r2\">"
       "<input id=\"t2\">",
       "t1", {kTab, kTab, kTab}, {"r1", "t2", "t1"}},
      {"radio group with one checked: that one",
       "<input id=\"t1\"><input type=\"radio\" name=\"r\" id=\"r1\"><input type=\"radio\" name=\"r\" id=\"r2\" "
       "checked><input id=\"t2\">",
       "t1", {kTab, kTab}, {"r2", "t2"}},
      {"tabindex -1 is never reached", "<input id=\"a\"><input id=\"x\" tabindex=\"-1\"><input id=\"b\">", "a",
       {kTab, kTab}, {"b", "a"}},
      {"a disabled field is passed over", "<input id=\"a\"><input id=\"d\" disabled><input id=\"b\">", "a",
       {kTab, kTab}, {"b", "a"}},
      {"fields inside frames", "<input id=\"m\"><iframe src=\"inner_field.htm\"></iframe><input id=\"n\">", "m",
       {kTab, kTab, kTab}, {"inner", "n", "m"}},
  };
  int page = 0;
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "tab" + std::to_string(page++) + ".htm";
    ASSERT_TRUE(Load(name.c_str(), Page(c.body)));
    if (c.body.find("iframe") != std::string::npos) {
      ASSERT_TRUE(Pump_until([&] { return Tree().find("\nS0=") != std::string::npos; }));
    }
    ASSERT_TRUE(Focus(c.start)) << CurrentId();
    for (size_t i = 0; i < c.keys.size(); ++i) {
      ASSERT_TRUE(browser_->HandleKey(c.keys[i], 0));
      Settle();
      EXPECT_TRUE(Pump_until([&] { return CurrentId() == c.expected[i]; })) << i << ": " << CurrentId();
    }
  }
}

TEST_F(BrowserIeElementsTest, TabWithoutAFocusedFieldDoesNothing) {
  ASSERT_TRUE(Load("nofocus.htm", Page("<input id=\"a\"><input id=\"b\">")));
  ASSERT_TRUE(browser_->HandleKey(kTab, 0));
  Settle();
  EXPECT_EQ(CurrentId(), "");
}

TEST_F(BrowserIeElementsTest, ShiftTabPostsNothingToThePage) {
  ASSERT_TRUE(Load("shifttab.htm", Page("<input id=\"a\" onkeydown=\"keys.push(event.keyCode)\">"
                                         "<input id=\"b\" onkeydown=\"keys.push(event.keyCode)\">")));
  ASSERT_TRUE(Focus("b"));
  ASSERT_TRUE(browser_->HandleKey(kShiftTab, 0));
  EXPECT_TRUE(Pump_until([&] { return CurrentId() == "a"; }));
  EXPECT_EQ(Keys(), "");
}

// ---- keys ----

TEST_F(BrowserIeElementsTest, TypedKeysReachTheFieldWithTheirKeyDowns) {
  ASSERT_TRUE(Load("typing.htm", Page("<input id=\"f\" onkeydown=\"keys.push(event.keyCode)\">")));
  ASSERT_TRUE(Focus("f"));
  Type("a?");
  EXPECT_EQ(Value("f"), "a?");
  // 'a' is its key; '?' Shift with the slash key.
  // Shift comes down twice: pressed on the keyboard, then posted.
  EXPECT_EQ(Keys(), "65,16,16,191");
  // Both of the last key's downs were recorded and recognised again.
  const auto downs = browser_->RecordedKeys(true);
  ASSERT_EQ(downs.size(), 2u);
  for (const auto& pair : downs) EXPECT_EQ(pair, std::make_pair(DWORD{0}, DWORD{0}));
}

TEST_F(BrowserIeElementsTest, PunctuationWithShiftArrivesAsTyped) {
  ASSERT_TRUE(Load("punct.htm", Page("<input id=\"f\">")));
  ASSERT_TRUE(Focus("f"));
  const std::string typed = "!@#$%^&*()_+{}|:\"<>~ -=[]\\;',./`";
  Type(typed);
  EXPECT_EQ(Value("f"), typed);
}

TEST_F(BrowserIeElementsTest, EnterSubmitsTheFormOnce) {
  ASSERT_TRUE(Load("enter.htm", "<html><body><form method=\"post\" action=\"/echo\"><input id=\"f\" name=\"f\">"
                                "</form></body></html>"));
  ASSERT_TRUE(Focus("f", "<input id=\"f\" name=\"f\">"));
  Type("x");
  ASSERT_EQ(Value("f"), "x");
  ASSERT_TRUE(browser_->HandleKey(13, 0));
  EXPECT_TRUE(Pump_until([&] { return RequestsFor("/echo") == 1; }));
  Settle();
  EXPECT_EQ(RequestsFor("/echo"), 1u);
  const auto requests = server_.Requests();
  EXPECT_EQ(requests.back().raw.substr(requests.back().raw.size() - 3), "f=x");
}

TEST_F(BrowserIeElementsTest, FunctionKeysBecomeCtrlDigitsOnAConsolePage) {
  browser_->m_sSettings.m_nControlOption18 = 1;
  std::filesystem::create_directories(root_ / "webconsole");
  ASSERT_TRUE(Load("webconsole/run", Page("<input id=\"f\" onkeydown=\"keys.push(event.keyCode)\">")));
  ASSERT_TRUE(Focus("f"));
  ASSERT_TRUE(browser_->HandleKey(0x3D00, 0));  // F3
  EXPECT_EQ(Keys(), "17,17,51");
  EXPECT_EQ(Value("f"), "") << "no character goes with it";
  // Elsewhere F3 stays F3.
  ASSERT_TRUE(Load("plainpage.htm", Page("<p>plain</p><input id=\"f\" onkeydown=\"keys.push(event.keyCode)\">")));
  ASSERT_TRUE(Focus("f"));
  ASSERT_TRUE(browser_->HandleKey(0x3D00, 0));
  EXPECT_EQ(Keys(), "114");
}

TEST_F(BrowserIeElementsTest, CharactersOnlyModeSendsNoKeyDowns) {
  browser_->m_sSettings.m_nControlOption23 = 1;
  ASSERT_TRUE(Load("charsonly.htm", Page("<input id=\"f\" onkeydown=\"keys.push(event.keyCode)\">")));
  ASSERT_TRUE(Focus("f"));
  Type("x");
  EXPECT_EQ(Value("f"), "x");
  EXPECT_EQ(Keys(), "");
}

TEST_F(BrowserIeElementsTest, APasswordFieldTakesCharactersOnlyAndReportsNoValue) {
  browser_->m_sSettings.m_bUseInternetExplorer = 1;
  ASSERT_TRUE(Load("password.htm", Page("<input id=\"p\" type=\"password\" onkeydown=\"keys.push(event.keyCode)\">")));
  Set_monitor_client_ready(1);
  Take_monitor_element_notices();
  ASSERT_TRUE(Focus("p", "<input id=\"p\" type=\"password\">"));
  Type("s3");
  EXPECT_EQ(Value("p"), "s3");
  EXPECT_EQ(Keys(), "");
  // The next check reports the field: never its value.
  ASSERT_TRUE(browser_->HandleKey(0x0F00, 0));
  Settle();
  const auto notices = Take_monitor_element_notices();
  ASSERT_FALSE(notices.empty());
  for (const auto& notice : notices) {
    EXPECT_EQ(notice.payload.find("s3"), std::string::npos) << notice.payload;
  }
}

TEST_F(BrowserIeElementsTest, AKeyWithoutAnEntryIsDroppedButTaken) {
  ASSERT_TRUE(Load("dropped.htm", Page("<input id=\"f\" onkeydown=\"keys.push(event.keyCode)\">")));
  ASSERT_TRUE(Focus("f"));
  EXPECT_TRUE(browser_->HandleKey(0x3A00, 0));
  EXPECT_EQ(Keys(), "");
  EXPECT_EQ(Value("f"), "");
}

TEST_F(BrowserIeElementsTest, TheFirstPassOnlyOffersThePagesKeyCommands) {
  ASSERT_TRUE(Load("firstpass.htm", Page("<input id=\"f\">")));
  ASSERT_TRUE(Focus("f"));
  EXPECT_FALSE(browser_->HandleKey('q', 1));
  EXPECT_EQ(Value("f"), "");
}

TEST_F(BrowserIeElementsTest, ACharacterTheControlDoublesIsMended) {
  qx::html::WebBrowserQuirks quirks;
  quirks.doubleTypedCharacter = true;
  qx::html::SetWebBrowserQuirks(quirks);
  delete browser_;
  browser_ = nullptr;
  Open();
  ASSERT_TRUE(Load("doubled.htm", Page("<input id=\"f\">")));
  ASSERT_TRUE(Focus("f"));
  Type("a");
  EXPECT_TRUE(Pump_until([&] { return Value("f") == "a"; })) << Value("f");
  Type("b");
  EXPECT_EQ(Value("f"), "ab");
}

// HandleKey from two worker threads on the manual clock, while the test
// reads the page under the browser thread's lock.
TEST_F(BrowserIeElementsTest, ASecondKeyWaitsWhileTheFirstIsSimulated) {
  ASSERT_TRUE(Load("busy.htm", Page("<textarea id=\"f\" onkeydown=\"keys.push(event.keyCode)\"></textarea>")));
  ASSERT_TRUE(Focus("f", "<textarea id=\"f\">"));
  qx::time::UseManualClock(1700000000000LL, 5000);
  // The simulation pauses a millisecond of the clock between its posts.
  std::atomic<bool> firstDone{false}, secondDone{false};
  std::thread first([&] {
    browser_->HandleKey(13, 0);
    firstDone = true;
  });
  EXPECT_TRUE(Pump_until([&] { return Keys() == "13"; }));
  std::thread second([&] {
    browser_->HandleKey('x', 0);
    secondDone = true;
  });
  // Time stands still: the second key waits for the first simulation.
  Settle();
  EXPECT_EQ(Keys(), "13");
  EXPECT_FALSE(secondDone);
  // As the clock moves on the first ends, then the second goes.
  EXPECT_TRUE(Pump_until([&] {
    qx::time::AdvanceManualClock(1);
    return firstDone && secondDone;
  }));
  first.join();
  second.join();
  qx::time::UseRealClock();
  EXPECT_EQ(Keys(), "13,88");
}

// ---- the client's key road and its fixture pages, in the real host ----

HWND g_connectionWindow = nullptr;
CBrowser* Build_on_test_window(int, int session, int registerHttp, HWND) {
  return new CBrowser_IE(session, registerHttp, g_connectionWindow, 0, 0);
}

// The session's connection as the TCP layer opens it, with the kind-0
// browser in the test's window; keys go in as the client queues them.
class BrowserIeConnectionTest : public qx::test::BrowserIeTest {
 protected:
  void SetUp() override {
    BrowserIeTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    g_connectionWindow = window_;
    Set_browser_builder(Build_on_test_window);
    InitWebConnections();
    g_nActiveSession = 0;
    g_nSessionCount = 1;
    Alloc_session_records();
    ASSERT_NE(Get_session_record(0), nullptr);
    Get_session_record(0)->type = EMULATION_WEB;
    record_ = std::make_unique<TelnetSession>();
    std::memset(record_.get(), 0, sizeof(TelnetSession));
    ASSERT_TRUE(CreateWebConnection(0, record_.get()));
    browser_ = static_cast<CBrowser_IE*>(Web_browser(0));
    ASSERT_TRUE(browser_ && browser_->IsInitialized());
    Reset_key_queue();
  }
  void TearDown() override {
    browser_ = nullptr;  // the connection's
    CloseAllWebConnections();
    Set_browser_builder(nullptr);
    Free_session_records();
    BrowserIeTest::TearDown();
  }
  // Keys as the key queue hands the WEB session its keys.
  void Key(WORD key) {
    PutKey(key, kKeySourceWeb);
    while (Key_queue_not_empty()) Process_keyboard_input();
  }
  std::string Requested(const std::string& path) {
    std::string line;
    Pump_until([&] {
      for (const auto& r : server_.Requests())
        if (r.raw.rfind("GET " + path, 0) == 0) line = r.raw.substr(0, r.raw.find("\r\n"));
      return !line.empty();
    });
    return line;
  }
  // What the browser shows and has read of its page, and what the server
  // was asked, for a failure's message.
  std::string State() {
    std::string state;
    {
      auto hold = browser_->HoldThread();
      CBrowserPage* page = browser_->GetMainPage();
      int commands = 0;
      for (const KeyCommand* c = page->m_pFirstKeyCommand; c; c = c->next) ++commands;
      state = "shown " + qx::NarrowUtf8(page->GetUrl() ? page->GetUrl() : u"") + ", navigating " +
              std::to_string(browser_->m_bNavigating) + ", source " + std::to_string(page->GetSourceLength()) +
              " bytes, " + std::to_string(commands) + " key commands\n";
    }
    for (const auto& r : server_.Requests()) state += r.raw.substr(0, r.raw.find("\r\n")) + "\n";
    return state;
  }
  void Copy_fixture(const char* name) {
    std::ifstream in(std::string(QX_FIXTURES_DIR) + "/web/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Write(name, bytes.str());
  }
  std::unique_ptr<TelnetSession> record_;
};

// A window of the main thread that closes the session when told, as the
// client's main window does for a browser window gone (or the menu, or the
// console); whether that ran inside a call into the browser.
constexpr UINT kCloseSession = WM_APP + 78;
bool g_insideCall = false;
bool g_closedInsideCall = false;
LRESULT CALLBACK Closer_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kCloseSession) return DefWindowProcW(window, message, wParam, lParam);
  g_closedInsideCall = g_insideCall;
  CloseWebConnection(0, 0);
  return 0;
}

// Whether a close of the session, posted before `call` with the client's
// pump in place, ran after the call (not inside it) and closed the
// session's browser.
template <class Call>
bool Closed_after(Call call) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Closer_proc;
  windowClass.lpszClassName = u"QxIeCloser";
  RegisterClassW(&windowClass);
  HWND closer = CreateWindowExW(0, u"QxIeCloser", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!closer) return false;
  ClientPump pump;
  g_closedInsideCall = false;
  PostMessageW(closer, kCloseSession, 0, 0);
  g_insideCall = true;
  call();
  g_insideCall = false;
  const bool after = !g_closedInsideCall && Pump_until([] { return Web_browser(0) == nullptr; });
  DestroyWindow(closer);
  return after;
}

// A frame navigated by name waits for the frame to come, serving only what
// the browser thread sends: the wait ran every waiting message, so a
// session closed by one of them destroyed the browser under the call.
TEST_F(BrowserIeConnectionTest, AWaitForAFrameRunsNothingPostedInsideIt) {
  ASSERT_TRUE(Load("plain.htm", Page("<input id=\"a\">")));
  EXPECT_TRUE(Closed_after([&] {
    // The page has no such frame: the call waits its whole second.
    EXPECT_EQ(WebConnectionNavigatePostData(0, "S4", server_.Url("/left.htm").c_str(), nullptr, 0), 1);
  }));
  EXPECT_EQ(RequestsFor("/left.htm"), 0u);
}

// A key is simulated in posts to the page's thread with pauses between
// them, in which nothing waiting for the main thread runs: they ran every
// waiting message, so a session closed by one of them destroyed the
// browser under the key, which then went on in freed memory.
TEST_F(BrowserIeConnectionTest, AKeySimulatedRunsNothingWaitingInsideIt) {
  ASSERT_TRUE(Load("road.htm", Page("<input id=\"a\">")));
  ASSERT_TRUE(Pump_until([&] {
    browser_->FocusElement("", "<input id=\"a\">");
    Settle();
    auto hold = browser_->HoldThread();
    return browser_->CurrentElementId() == u"a";
  }));
  // The focus outside the page: the key gives the page the focus first.
  auto key = [&] {
    SetFocus(window_);
    Key('x');
  };
  {
    ClientPump pump;
    key();
    EXPECT_EQ(RunAndWait(u"document.title = '[' + document.getElementById('a').value + ']'"), u"[x]");
  }
  EXPECT_TRUE(Closed_after(key));
}

// A browser made for the session waits for its thread to start, serving
// only what the thread sends: a close of the session run there found no
// browser yet, and the browser stored after it outlived the close.
TEST_F(BrowserIeConnectionTest, ABrowserMadeForTheSessionRunsNothingPostedWhileItsThreadStarts) {
  browser_ = nullptr;
  ASSERT_TRUE(CloseWebConnection(0, 0));
  EXPECT_TRUE(Closed_after([&] { EXPECT_TRUE(CreateWebConnection(0, record_.get())); }));
}

TEST_F(BrowserIeConnectionTest, KeysOfTheClientsKeyRoadAreTypedIntoTheField) {
  ASSERT_TRUE(Load("road.htm", Page("<input id=\"a\"><input id=\"b\" onkeydown=\"keys.push(event.keyCode)\">")));
  ASSERT_TRUE(Pump_until([&] {
    browser_->FocusElement("", "<input id=\"a\">");
    Settle();
    auto hold = browser_->HoldThread();
    return browser_->CurrentElementId() == u"a";
  }));
  Key(kTab);
  ASSERT_TRUE(Pump_until([&] {
    auto hold = browser_->HoldThread();
    return browser_->CurrentElementId() == u"b";
  }));
  for (char c : std::string("Hi, 5?")) Key(static_cast<BYTE>(c));
  EXPECT_EQ(qx::NarrowUtf8(RunAndWait(u"document.title = document.getElementById('b').value")), "Hi, 5?");
}

// A character of any script typed into a field is kept: the key road hands
// the browser those above 0xFF as characters, not as the key of that code.
TEST_F(BrowserIeConnectionTest, CharactersOfAnyScriptAreTypedIntoTheField) {
  ASSERT_TRUE(Load("road.htm", Page("<input id=\"a\">")));
  ASSERT_TRUE(Pump_until([&] {
    browser_->FocusElement("", "<input id=\"a\">");
    Settle();
    auto hold = browser_->HoldThread();
    return browser_->CurrentElementId() == u"a";
  }));
  // As the key road queues a WEB session's typing: ASCII as keys, the
  // rest as browser characters.
  for (char16_t c : std::u16string(u"n\u00E9\u4E2D\u0416\u3042\u4E00")) {
    if (c < 0x80) PutKey(c, kKeySourceWeb);
    else PutWebUnicodeKey(c);
    while (Key_queue_not_empty()) Process_keyboard_input();
  }
  EXPECT_EQ(RunAndWait(u"document.title = document.getElementById('a').value"), u"n\u00E9\u4E2D\u0416\u3042\u4E00");
}

// The person typed into the page and then switched to another session:
// the keys the page's thread still held when the switch was taken go to
// the client (the session window), which hands them where the person now
// types; none goes into the page the person left.
TEST_F(BrowserIeConnectionTest, KeysTypedInThePageReachTheClientAfterASwitch) {
  ASSERT_TRUE(Load("road.htm", Page("<input id=\"a\">")));
  ASSERT_TRUE(Pump_until([&] {
    browser_->FocusElement("", "<input id=\"a\">");
    Settle();
    auto hold = browser_->HoldThread();
    return browser_->CurrentElementId() == u"a";
  }));
  SetForegroundWindow(window_);
  g_nActiveSession = 1;
  keybd_event('X', 0x2D, 0, 0);
  keybd_event('X', 0x2D, KEYEVENTF_KEYUP, 0);
  EXPECT_TRUE(Pump_until([&] {
    return std::find(qx::test::g_sessionKeyDowns.begin(), qx::test::g_sessionKeyDowns.end(), 'X') !=
           qx::test::g_sessionKeyDowns.end();
  })) << "the key reached the client";
  g_nActiveSession = 0;
  EXPECT_EQ(RunAndWait(u"document.title = '[' + document.getElementById('a').value + ']'"), u"[]");
}

// The pages with commands (tests/fixtures/web) in the kind-0 host: the
// page's own key, scan and device commands navigate, and the server sees
// each navigation.
TEST_F(BrowserIeConnectionTest, FixturePagesCommandTheRealHost) {
  for (const char* name : {"commands_keys.html", "commands_prefixed_keys.html", "commands_scanner.html",
                           "commands_device.html"})
    Copy_fixture(name);
  Write("commands_done.htm", "<html><body><p>done</p></body></html>");
  // A page commands once its source, where its commands are, is read: the
  // browser shows the address and ends navigating already when the page
  // begins to arrive, and again when it is complete.
  const auto open = [&](const char* path) {
    const std::u16string url = Url(path);
    std::ifstream in(root_ / (path + 1), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(browser_->NavigateWide(url.c_str(), 0, nullptr, nullptr, 0));
    ASSERT_TRUE(Pump_until([&] {
      auto hold = browser_->HoldThread();
      CBrowserPage* page = browser_->GetMainPage();
      const WCHAR* shown = page->GetUrl();
      return shown && std::u16string(shown) == url && !browser_->m_bNavigating &&
             page->GetSourceLength() == static_cast<int>(bytes.size()) &&
             std::memcmp(page->GetSource(), bytes.data(), bytes.size()) == 0;
    })) << State();
  };
  // Through the client's key road, whose first pass marks the key above
  // its 16-bit code: the page's commands still see the key itself.
  open("/commands_keys.html");
  Key(13);
  EXPECT_EQ(Requested("/commands_done.htm?enter="), "GET /commands_done.htm?enter=13 HTTP/1.1") << State();
  open("/commands_keys.html");
  Key(0x3B00);
  EXPECT_EQ(Requested("/commands_done.htm?f1="), "GET /commands_done.htm?f1=15104 HTTP/1.1") << State();
  open("/commands_prefixed_keys.html");
  Key(0x3B00);
  EXPECT_EQ(Requested("/commands_done.htm?f1=112"), "GET /commands_done.htm?f1=112 HTTP/1.1") << State();
  open("/commands_scanner.html");
  const std::string code = "4006381333931";
  EXPECT_TRUE(WebConnectionHandleScanData(0, reinterpret_cast<const BYTE*>(code.data()),
                                          static_cast<int>(code.size()), 53, 0));
  EXPECT_EQ(Requested("/commands_done.htm?code="), "GET /commands_done.htm?code=4006381333931&type=EAN13 HTTP/1.1") << State();
  g_PowerNotify.acLineStatus = 0;
  g_PowerNotify.batteryPercent = 57;
  g_PowerNotify.backupPercent = 100;
  g_PowerNotify.batteryType = 255;
  // The device events' commands navigate as their page loads: the battery's
  // on a page of its own, since on the device page the signal's navigation
  // comes right after it and takes its place, whether or not its request
  // left first.
  Write("commands_battery.htm",
        "<html><head><meta http-equiv=\"BatteryNavigate\" content=\"commands_done.htm?ac=%s&main=%s&backup=%s&kind=%s\">"
        "</head><body></body></html>");
  const std::u16string battery = Url("/commands_battery.htm");
  ASSERT_TRUE(browser_->NavigateWide(battery.c_str(), 0, nullptr, nullptr, 0));
  EXPECT_EQ(Requested("/commands_done.htm?ac="), "GET /commands_done.htm?ac=0&main=57&backup=100&kind=255 HTTP/1.1")
      << State();
  const std::u16string device = Url("/commands_device.html");
  ASSERT_TRUE(browser_->NavigateWide(device.c_str(), 0, nullptr, nullptr, 0));
  EXPECT_EQ(Requested("/commands_done.htm?quality="), "GET /commands_done.htm?quality=-2 HTTP/1.1") << State();
}

// ---- the session monitor's requests and reports ----

TEST_F(BrowserIeElementsTest, SetRequestsFillFieldsAndTwoMakesACheckBoxIndeterminate) {
  ASSERT_TRUE(Load("requests.htm",
                   Page("<input id=\"t\" name=\"t\" value=\"old\"><input type=\"checkbox\" id=\"c\" name=\"c\">"
                        "<select id=\"s\" name=\"s\"><option>x</option><option>y</option></select>"
                        "<textarea id=\"a\" name=\"a\"></textarea>")));
  // The text field's value attribute no longer matches: found without it.
  browser_->SetElement("", "<input id=\"t\" name=\"t\" value=\"stale\">", "new");
  browser_->SetElement("", "<select id=\"s\" name=\"s\">", "1");
  browser_->SetElement("", "<textarea id=\"a\" name=\"a\">", "lines");
  browser_->FocusAndSetElement("", "<input type=\"checkbox\" id=\"c\" name=\"c\">", "2");
  EXPECT_TRUE(Pump_until([&] { return CurrentId() == "c"; }));
  EXPECT_EQ(Value("t"), "new");
  EXPECT_EQ(qx::NarrowUtf8(RunAndWait(u"document.title = document.getElementById('s').selectedIndex")), "1");
  EXPECT_EQ(Value("a"), "lines");
  auto hold = browser_->HoldThread();
  auto* main = static_cast<CBrowserPage_IE*>(browser_->GetMainPage());
  IHTMLDocument2* document = main->GetDocument();
  ASSERT_NE(document, nullptr);
  IHTMLElementCollection* all = nullptr;
  document->get_all(&all);
  VARIANT name, index;
  VariantInit(&index);
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(u"c");
  IDispatch* item = nullptr;
  ASSERT_EQ(all->item(name, index, &item), S_OK);
  IHTMLOptionButtonElement* box = nullptr;
  item->QueryInterface(IID_IHTMLOptionButtonElement, reinterpret_cast<void**>(&box));
  ASSERT_NE(box, nullptr);
  VARIANT_BOOL indeterminate = VARIANT_FALSE;
  box->get_indeterminate(&indeterminate);
  EXPECT_NE(indeterminate, VARIANT_FALSE);
  box->Release();
  item->Release();
  VariantClear(&name);
  all->Release();
  document->Release();
}

TEST_F(BrowserIeElementsTest, ValuesAreReportedWhenTheyChangeAndAsTheFieldIsLeft) {
  ASSERT_TRUE(Load("reports.htm", Page("<input id=\"a\" name=\"a\"><input id=\"b\" name=\"b\">")));
  Set_monitor_client_ready(1);
  Take_monitor_element_notices();
  ASSERT_TRUE(Focus("a", "<input id=\"a\" name=\"a\">"));
  auto notices = Take_monitor_element_notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().id, DWORD{kMonitorFocusAndSetElement});
  EXPECT_EQ(notices.back().payload, std::string("\0<INPUT id=a name=a>\0\0", 22)) << "page, start tag, value";
  // Checked again without a change: nothing; with one: the new value.
  browser_->SetElement("", "<input id=\"a\" name=\"a\">", "");
  Settle();
  Type("q");
  ASSERT_EQ(Value("a"), "q");
  ASSERT_TRUE(browser_->HandleKey(kTab, 0));
  EXPECT_TRUE(Pump_until([&] { return CurrentId() == "b"; }));
  notices = Take_monitor_element_notices();
  // The last value of the field left (156), then the new field (155).
  ASSERT_GE(notices.size(), 2u);
  EXPECT_EQ(notices[notices.size() - 2].id, DWORD{156});
  EXPECT_NE(notices[notices.size() - 2].payload.find(std::string("\0q\0", 3)), std::string::npos);
  EXPECT_EQ(notices.back().id, DWORD{155});
  // Unchanged, the next checks report nothing.
  Settle();
  browser_->FocusElement("", "<input id=\"b\" name=\"b\">");
  Settle();
  EXPECT_TRUE(Take_monitor_element_notices().empty());
}

// ---- scans ----

TEST_F(BrowserIeElementsTest, ScansGoIntoTheCurrentFieldOrTheFirstTextField) {
  ASSERT_TRUE(Load("scans.htm", Page("<input type=\"checkbox\" id=\"c\"><input id=\"first\" value=\"\">"
                                      "<input id=\"second\" value=\"old\">")));
  const BYTE code[] = "4006381333931";
  // No field has the focus: the first text field gets it, but it becomes
  // the current one only at the next check, so the scan is typed as keys.
  browser_->PrepareScanTarget(code, 13, 0);
  EXPECT_EQ(browser_->PutScanData(code, 13, 0), 0);
  Type(reinterpret_cast<const char*>(code));
  EXPECT_EQ(Value("first"), "4006381333931");
  // Into the current field, replacing, then appending.
  ASSERT_TRUE(Focus("second"));
  EXPECT_EQ(browser_->PutScanData(code, 4, 0), 1);
  EXPECT_EQ(Value("second"), "4006");
  browser_->m_sSettings.m_nDisplayOption = 1;
  EXPECT_EQ(browser_->PutScanData(code + 4, 3, 0), 1);
  EXPECT_EQ(Value("second"), "4006381");
}

// A download leaves the page there was: a scan after it goes into that
// page's field at once, not kept for a page that is not coming.
TEST_F(BrowserIeElementsTest, AScanAfterADownloadGoesIntoThePageThatStayed) {
  ASSERT_TRUE(Load("stays.htm", Page("<input id=\"f\">")));
  ASSERT_TRUE(Focus("f"));
  ASSERT_TRUE(browser_->NavigateWide(Url("/big?size=1000").c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Pump_until([&] { return RequestsFor("/big?size=1000") == 1 && !browser_->m_bNavigating; }));
  Settle();
  const BYTE code[] = "12345";
  EXPECT_EQ(browser_->PutScanData(code, 5, 0), 1);
  EXPECT_EQ(Value("f"), "12345");
}

// Stop ends a load the server holds (the page's image, or the next page
// itself): a scan after it goes into the field of the page shown at once,
// not kept for a load that is not coming, and the browser no longer
// navigates.
TEST_F(BrowserIeElementsTest, AfterStopAScanGoesIntoThePageShown) {
  const struct {
    const char* name;
    std::string page;   // loaded first, its field focused
    const char* next;   // then asked for, or none
  } cases[] = {
      {"its image held", Page("<input id=\"f\"><img src=\"/headers/stall?delay=60\">"), nullptr},
      {"the next page held", Page("<input id=\"f\">"), "/headers/stall?delay=61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stall = c.next ? c.next : "/headers/stall?delay=60";
    const size_t stalls = RequestsFor(stall);
    ASSERT_TRUE(Load("held.htm", c.page));
    ASSERT_TRUE(Focus("f"));
    if (c.next) {
      ASSERT_TRUE(browser_->NavigateWide(Url(c.next).c_str(), 0, nullptr, nullptr, 0));
    }
    ASSERT_TRUE(Pump_until([&] { return RequestsFor(stall) == stalls + 1; }));
    browser_->Stop();
    // The thread takes the Stop, then what the Stop posted behind it.
    Settle();
    Settle();
    EXPECT_EQ(browser_->m_bNavigating, 0);
    const BYTE code[] = "12345";
    EXPECT_EQ(browser_->PutScanData(code, 5, 0), 1);
    EXPECT_EQ(Value("f"), "12345");
  }
}

TEST_F(BrowserIeElementsTest, AScanAppendedToAPasswordKeepsTheOldTextInFront) {
  browser_->m_sSettings.m_nDisplayOption = 1;
  ASSERT_TRUE(Load("scanpw.htm", Page("<input id=\"p\" type=\"password\" value=\"pin\">")));
  ASSERT_TRUE(Focus("p", "<input id=\"p\" type=\"password\">"));
  const BYTE code[] = "77";
  EXPECT_EQ(browser_->PutScanData(code, 2, 0), 1);
  EXPECT_EQ(Value("p"), "pin77");
}

TEST_F(BrowserIeElementsTest, AScanLongerThanAFieldTakesIsRefusedWholeAndTaken) {
  ASSERT_TRUE(Load("longscan.htm", Page("<input id=\"f\" value=\"kept\">")));
  ASSERT_TRUE(Focus("f"));
  const std::string fits(5000, '7');
  const std::string tooLong(5001, '8');
  Reset_beep_counts();
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>(tooLong.data()), 5001, 0), 1)
      << "taken, so it is not typed as keys";
  EXPECT_EQ(Value("f"), "kept");
  EXPECT_EQ(Error_beep_count(), 1);
  // Appended, the whole value counts.
  browser_->m_sSettings.m_nDisplayOption = 1;
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>(fits.data()), 5000, 0), 1);
  EXPECT_EQ(Value("f"), "kept");
  browser_->m_sSettings.m_nDisplayOption = 0;
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>(fits.data()), 5000, 0), 1);
  EXPECT_EQ(qx::NarrowUtf8(RunAndWait(u"var v = document.getElementById('f').value; "
                                      u"document.title = v.length + v.substr(0, 2) + v.substr(4998)")),
            "50007777");
  // Without a current field the scan is not the field's: typed as keys.
  ASSERT_TRUE(Load("nofield.htm", Page("<p>text</p>")));
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>(fits.data()), 3, 0), 0);
}

// ---- the document window ----

std::string Long_page(const std::string& top) {
  std::string body = top;
  for (int i = 0; i < 80; ++i) body += "<p>line " + std::to_string(i) + " of a long page to scroll through</p>";
  return Page(body);
}

class BrowserIeWindowTest : public BrowserIeElementsTest {
 protected:
  // The larger of the root element's and the body's scrollTop (the page's)
  // of the main page, or of its first frame.
  // Without `settle`, what the page holds now (a script would wait for a
  // page that is loading).
  LONG ScrollTop(bool firstFrame = false, bool settle = true) {
    if (settle) Settle();
    auto hold = browser_->HoldThread();
    CBrowserPage* page = browser_->GetMainPage();
    if (firstFrame) page = page->m_pFirstChildFrame;
    IHTMLDocument2* document = page ? static_cast<CBrowserPage_IE*>(page)->GetDocument() : nullptr;
    if (!document) return -1;
    LONG top = 0;
    IHTMLElement* elements[2] = {};
    document->get_documentElement(&elements[0]);
    document->get_body(&elements[1]);
    for (IHTMLElement* element : elements) {
      IHTMLElement2* element2 = nullptr;
      if (element) element->QueryInterface(IID_IHTMLElement2, reinterpret_cast<void**>(&element2));
      LONG value = 0;
      if (element2) element2->get_scrollTop(&value);
      if (value > top) top = value;
      if (element2) element2->Release();
      if (element) element->Release();
    }
    document->Release();
    return top;
  }
  void ScrollTo(LONG top) {
    HWND control = browser_->GetControlWindow();
    SendMessage(control, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, top), 0);
  }
  POINT Screen(int x, int y) {
    POINT point{x, y};
    ClientToScreen(browser_->GetDocumentWindow(), &point);
    return point;
  }
  // Waits until the hold's time has surely passed.
  void WaitPast(DWORD ms) {
    const DWORD begin = GetTickCount();
    Pump_until([&] { return GetTickCount() - begin >= ms; });
  }
  void Press(POINT at) {
    // Far enough from the last tap to be no double tap.
    WaitPast(GetDoubleClickTime() + 50);
    SetCursorPos(at.x, at.y);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  }
  void MoveTo(POINT at) {
    POINT now{};
    GetCursorPos(&now);
    mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(at.x - now.x), static_cast<DWORD>(at.y - now.y), 0, 0);
  }
  void Lift() { mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0); }
};

TEST_F(BrowserIeWindowTest, DraggingPageTextScrollsButDraggingAFieldDoesNot) {
  browser_->m_sSettings.m_nDragScrolling = 1;
  browser_->m_sSettings.m_bDragFollowsStylus = 0;
  ASSERT_TRUE(Load("drag.htm", Long_page("<input id=\"f\" style=\"width:200px\"><br><a href=\"x.htm\">link</a>")));
  auto drag = [&](POINT from) {
    Press(from);
    MoveTo(POINT{from.x, from.y + 20});
    MoveTo(POINT{from.x, from.y + 40});
    Lift();
  };
  // Input is handled in order: once the second drag has scrolled the page
  // by its 40 pixels, the first one has been handled, and moved nothing.
  drag(Screen(20, 10));
  drag(Screen(100, 120));
  EXPECT_TRUE(Pump_until([&] { return ScrollTop() == 40; })) << ScrollTop();
  // With the page following the stylus, moving down scrolls back up.
  browser_->m_sSettings.m_bDragFollowsStylus = 1;
  drag(Screen(100, 120));
  EXPECT_TRUE(Pump_until([&] { return ScrollTop() == 0; })) << ScrollTop();
}

// A navigation begins while the stylus drags the page: the drag ends there,
// and the stylus moving on scrolls nothing, neither the page still shown
// while the next one loads nor, later, the one that replaced it. A new drag
// of the page shown scrolls it from where the first left it.
TEST_F(BrowserIeWindowTest, ANavigationDuringADragEndsTheDrag) {
  browser_->m_sSettings.m_nDragScrolling = 1;
  browser_->m_sSettings.m_bDragFollowsStylus = 0;
  ASSERT_TRUE(Load("drag.htm", Long_page("<p>drag</p>")));
  const POINT from = Screen(100, 120);
  Press(from);
  MoveTo(POINT{from.x, from.y + 20});
  ASSERT_TRUE(Pump_until([&] { return ScrollTop() == 20; })) << ScrollTop();
  // A page whose answer never comes: the one there stays shown. The
  // thread takes the stylus's next move after the navigation's start.
  ASSERT_TRUE(browser_->NavigateWide(Url("/headers/stall?delay=120").c_str(), 0, nullptr, nullptr, 0));
  ASSERT_TRUE(Pump_until([&] { return browser_->m_bNavigating != 0; }));
  MoveTo(POINT{from.x, from.y + 60});
  Lift();
  Press(from);
  MoveTo(POINT{from.x, from.y + 5});
  Lift();
  // The second drag is taken after the first's last move: its 5 pixels
  // land on 20 when that move scrolled nothing, on 60 when it did.
  auto now = [&] { return ScrollTop(false, false); };
  EXPECT_TRUE(Pump_until([&] { return now() == 25 || now() == 65; })) << now();
  EXPECT_EQ(now(), 25);
  browser_->Stop();
}

TEST_F(BrowserIeWindowTest, ScrollBarLinesStopAtTheBottom) {
  ASSERT_TRUE(Load("bars.htm", Long_page("")));
  HWND control = browser_->GetControlWindow();
  SendMessage(control, WM_VSCROLL, SB_LINEDOWN, 0);
  Settle();
  EXPECT_EQ(ScrollTop(), 8);
  SendMessage(control, WM_VSCROLL, SB_BOTTOM, 0);
  Settle();
  const LONG bottom = ScrollTop();
  EXPECT_GT(bottom, 8);
  SendMessage(control, WM_VSCROLL, SB_LINEDOWN, 0);
  Settle();
  EXPECT_EQ(ScrollTop(), bottom);
  SendMessage(control, WM_VSCROLL, SB_TOP, 0);
  Settle();
  EXPECT_EQ(ScrollTop(), 0);
}

TEST_F(BrowserIeWindowTest, AFramesetScrollsItsRootElement) {
  Write("top.htm", Long_page("<p>top</p>"));
  Write("bottom.htm", Long_page("<p>bottom</p>"));
  ASSERT_TRUE(Load("frameset.htm",
                   "<html><frameset rows=\"50%,50%\"><frame src=\"top.htm\"><frame src=\"bottom.htm\"></frameset></html>"));
  ASSERT_TRUE(Pump_until([&] { return Tree().find("\nS1=") != std::string::npos; }));
  // The frames keep their place: the bar moves the frameset's root, which
  // the window holds whole.
  SendMessage(browser_->GetControlWindow(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(ScrollTop(true), 0);
  EXPECT_EQ(ScrollTop(), 0);
  // A page of its own scrolls by the line.
  ASSERT_TRUE(Load("top_alone.htm", Long_page("<p>alone</p>")));
  SendMessage(browser_->GetControlWindow(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(ScrollTop(), 8);
}

TEST_F(BrowserIeWindowTest, HoldingStillOpensTheMenuAndMovingCancelsIt) {
  // Both roads: the shell's gesture, and timer 720 when the shell's library
  // is not there.
  for (bool withShell : {true, false}) {
    SCOPED_TRACE(withShell ? "gesture" : "timer 720");
    if (!withShell) qx::loader::HideLibrary(u"aygshell");
    for (bool moved : {false, true}) {
      SCOPED_TRACE(moved ? "moved 11 pixels" : "held still");
      delete browser_;
      browser_ = nullptr;
      Open();
      const std::string name = std::string("hold") + (withShell ? "g" : "t") + (moved ? "m" : "s") + ".htm";
      ASSERT_TRUE(Load(name.c_str(), Long_page("<p>" + name + "</p>")));
      const POINT at = Screen(100, 100);
      Press(at);
      if (moved) {
        MoveTo(POINT{at.x + 11, at.y});
        WaitPast(kGestureLongHoldMs + 300);
        EXPECT_FALSE(browser_->ContextMenuPending(nullptr));
        Lift();
        continue;
      }
      EXPECT_TRUE(Pump_until([&] { return browser_->ContextMenuPending(nullptr); }));
      Lift();
      POINT menu{};
      ASSERT_TRUE(browser_->ContextMenuPending(&menu));
      EXPECT_EQ(menu.x, at.x - 3);
      EXPECT_EQ(menu.y, at.y + 3);
    }
  }
}

}  // namespace
