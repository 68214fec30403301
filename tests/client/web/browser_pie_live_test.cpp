// The kind-1 browser on the platform's kind-1 control against the test web
// server: frames become pages, the page history across framed pages, post
// data with NULs, zoom, temporary pages and scripts queued while a page
// loads.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shared/log/logging.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_server.h"
#include "client/net/telnet_session.h"
#include "client/config/terminal_config.h"
#include "shared/sip/sip.h"
#include "client/shell/key_dispatch.h"
#include "client/shell/key_input.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "client/web/web_connect.h"
#include "client/web/web_session_close.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_keys.h"
#include "client/web/browser_pie.h"
#include "client/web/browser_thread_support.h"
#include "client/web/ida_actions.h"
#include "client/web/web_items.h"
#include "client/web/web_key_offer.h"
#include "platform/core/codepage.h"
#include "platform/html/document.h"
#include "platform/time/time.h"
#include "platform/ui/menu.h"
#include "platform/ui/messagebox.h"
#include "platform/windows.h"
#include "tests/client/web/ida_page_roads.h"
#include "tests/client/web/client_pump.h"
#include "tests/client/web/key_command_race.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/pump_until.h"

namespace {

using qx::test::ClientPump;
using qx::test::Pump_until;

std::vector<std::pair<WPARAM, LPARAM>> g_sessionChars;

LRESULT CALLBACK Session_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    g_sessionChars.emplace_back(wParam, lParam);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The first window of the class under `parent`, depth first.
HWND Find_window(HWND parent, const char16_t* className) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(child, name, 31);
    if (std::u16string(name) == className) return child;
    if (HWND found = Find_window(child, className)) return found;
  }
  return nullptr;
}

DISPPARAMS Params(std::vector<VARIANT>& arguments) {
  DISPPARAMS p{};
  p.rgvarg = arguments.data();
  p.cArgs = static_cast<UINT>(arguments.size());
  return p;
}
VARIANT Text(const std::u16string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text.c_str());
  return v;
}
VARIANT Bool(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
void Clear(std::vector<VARIANT>& arguments) {
  for (VARIANT& v : arguments) VariantClear(&v);
}

const std::string kFrameset =
    "<html><frameset cols=\"50%,50%\"><frame src=\"left.htm\"><frame src=\"right.htm\"></frameset></html>";
const std::string kFrameset2 =
    "<html><frameset cols=\"50%,50%\"><frame src=\"left.htm\"><frame src=\"other.htm\"></frameset></html>";
const std::string kLeft = "<html><body><p>left</p></body></html>";
const std::string kRight = "<html><body><p>right</p></body></html>";
const std::string kOther = "<html><body><p>other</p></body></html>";
const std::string kPlain = "<html><head><title>Plain</title></head><body><p>plain</p></body></html>";

class BrowserPieLiveTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    root_ = std::filesystem::temp_directory_path() / ("w4a_pages_" + std::to_string(getpid()));
    std::filesystem::create_directories(root_);
    Write("start.htm", kFrameset);
    Write("start2.htm", kFrameset2);
    Write("left.htm", kLeft);
    Write("right.htm", kRight);
    Write("other.htm", kOther);
    Write("plain.htm", kPlain);
    ASSERT_TRUE(server_.Start({"--root", root_.string()})) << server_.Failure();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Session_proc;
    windowClass.lpszClassName = u"QxW4aSession";
    RegisterClassW(&windowClass);
    g_sessionChars.clear();
    g_DeferredActions.Clear();
    window_ = CreateWindowExW(0, u"QxW4aSession", u"session", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300, nullptr,
                              nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    delete browser_;
    if (window_) DestroyWindow(window_);
    server_.Stop();
    std::filesystem::remove_all(root_);
    qx::html::SetPieControlQuirks({});
    g_DeferredActions.Clear();
    Reset_logging_state();
    WebTest::TearDown();
  }
  void Write(const char* name, const std::string& bytes) { std::ofstream(root_ / name, std::ios::binary) << bytes; }
  void Open() {
    browser_ = new CBrowser_PIE(0, 0, window_);
    ASSERT_TRUE(browser_->IsInitialized());
  }
  // Every line from here on goes to the log file.
  void LogAll() {
    WriteDeviceFile(u"\\Program Files\\Sablirox\\qxlogcfg.txt", "level=0\r\nfilter=0xFFFFFFFF\r\n");
    Init_logging("\\Program Files\\Sablirox\\test.exe", nullptr);
  }
  std::string LogText() { return ReadDeviceFile(u"\\Program Files\\Sablirox\\qxlog.log"); }
  bool Logged(const std::string& line) {
    return Pump_until([&] { return LogText().find(line) != std::string::npos; });
  }
  // An event as the control fires it (with the page loaded, the control
  // fires none meanwhile; the thread may serve what the event sends it).
  void Fire(DISPID id, std::vector<VARIANT> arguments) {
    DISPPARAMS p = Params(arguments);
    browser_->OnBrowserEvent(id, IID_NULL, 0, 0, &p, nullptr, nullptr, nullptr);
    Clear(arguments);
  }
  std::u16string Url(const char* path) { return qx::WidenUtf8(server_.Url(path)); }
  size_t RequestsFor(const std::string& path) {
    size_t n = 0;
    for (const auto& r : server_.Requests())
      if (r.raw.find(" " + path + " ") != std::string::npos) ++n;
    return n;
  }
  // The page tree as "name=URL" lines, read while the thread waits.
  std::string Tree() {
    auto hold = browser_->HoldThread();
    std::string out;
    for (CBrowserPage* page = browser_->GetMainPage(); page; page = browser_->GetNextPage(page)) {
      const WCHAR* url = page->GetUrl();
      std::string shown = url ? qx::NarrowUtf8(url) : "";
      shown = shown.substr(shown.find_last_of("/\\") + 1);
      out += std::string(page->m_szFrameName) + "=" + shown + "\n";
    }
    return out;
  }
  bool Shows(const std::string& tree) {
    return Pump_until([&] { return Tree() == tree; });
  }
  // Whether the main page's source is the text, read while the thread
  // waits.
  bool Source(const std::string& text) {
    return Pump_until([&] {
      auto hold = browser_->HoldThread();
      CBrowserPage* main = browser_->GetMainPage();
      return std::string(main->m_pszSource ? main->m_pszSource : "", main->m_nSourceLength) == text;
    });
  }
  bool Go(const char* path) { return browser_->NavigateWide(Url(path).c_str(), 0, nullptr, nullptr, 0) != 0; }
  // The page's load has run to its end, focus moves included: a person's
  // scan or key sent before may be typed after the load or lose its focus.
  bool Loaded() {
    return Pump_until([&] {
      auto hold = browser_->HoldThread();
      return hold.owns_lock() && browser_->m_bNavigating == 0;
    });
  }
  // The plain page completed, then slow.htm shown while the server holds
  // its image (kStall, asked for `stalls` times before) unanswered.
  void FromPlainToAPageStillLoading(const std::string& html, size_t stalls = 0) {
    Write("slow.htm", html);
    ASSERT_TRUE(Go("/plain.htm"));
    ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(Go("/slow.htm"));
    ASSERT_TRUE(Shows("=slow.htm\n")) << Tree();
    ASSERT_TRUE(Pump_until([&] { return RequestsFor(kStall) == stalls + 1; }));
  }
  static constexpr const char* kStall = "/headers/stall?delay=60";
  // Goes between pages of many commands thirty times, calling `offer` all
  // the while (tests/client/web/key_command_race.h).
  void OfferWhilePagesComplete(const std::function<int(CBrowser_PIE*)>& offer, int offers) {
    qx::test::Offer_while_pages_complete<CBrowser_PIE>(
        [&](const char* name, const std::string& html) { Write(name, html); },
        [&](const char* path) { return Url(path); },
        [&] {
          Open();
          return browser_;
        },
        [&] {
          delete browser_;
          browser_ = nullptr;
        },
        offer, offers);
  }

  std::filesystem::path root_;
  qx::test::WebServer server_;
  HWND window_ = nullptr;
  CBrowser_PIE* browser_ = nullptr;
};

// A browser whose title change fires another event from inside the first.
class ReenteringBrowser : public CBrowser_PIE {
 public:
  using CBrowser_PIE::CBrowser_PIE;
  void SetTitle(const WCHAR* title) override {
    CBrowser_PIE::SetTitle(title);
    std::vector<VARIANT> inner{Text(u"inner")};
    DISPPARAMS p = Params(inner);
    OnBrowserEvent(113, IID_NULL, 0, 0, &p, nullptr, nullptr, nullptr);
    Clear(inner);
  }
};

// A browser whose title change fires an event of another browser from
// inside its own, as two sessions' threads do when they load at once.
class CrossingBrowser : public CBrowser_PIE {
 public:
  using CBrowser_PIE::CBrowser_PIE;
  void SetTitle(const WCHAR* title) override {
    CBrowser_PIE::SetTitle(title);
    std::vector<VARIANT> inner{Text(u"other's")};
    DISPPARAMS p = Params(inner);
    if (other) other->OnBrowserEvent(113, IID_NULL, 0, 0, &p, nullptr, nullptr, nullptr);
    Clear(inner);
  }
  CBrowser_PIE* other = nullptr;
};

TEST_F(BrowserPieLiveTest, EitherClassIdStartsTheBrowser) {
  for (const bool refuseNew : {false, true}) {
    SCOPED_TRACE(refuseNew);
    qx::html::SetPieControlQuirks({refuseNew, false});
    Open();
    EXPECT_EQ(browser_->GetBrowserKind(), 1);
    EXPECT_EQ(browser_->IsNewControl(), !refuseNew);
    if (refuseNew) {
      EXPECT_FALSE(browser_->IsPlatformFlag());
    }
    ASSERT_TRUE(Go("/plain.htm"));
    EXPECT_TRUE(Shows("=plain.htm\n")) << Tree();
    delete browser_;
    browser_ = nullptr;
  }
}

TEST_F(BrowserPieLiveTest, FramesGetPagesAndHistoryRefetchesOnlyTheFramesThatDiffer) {
  Open();
  ASSERT_TRUE(Go("/start.htm"));
  ASSERT_TRUE(Shows("=start.htm\nS0=left.htm\nS1=right.htm\n")) << Tree();
  {
    auto hold = browser_->HoldThread();
    auto* s0 = static_cast<CBrowserPage_PIE*>(browser_->GetMainPage()->FindFrameByPath("S0"));
    auto* s1 = static_cast<CBrowserPage_PIE*>(browser_->GetMainPage()->FindFrameByPath("S1"));
    ASSERT_TRUE(s0 && s1);
    EXPECT_NE(s0->m_hWnd, nullptr);
    EXPECT_NE(s1->m_hWnd, nullptr);
    EXPECT_NE(s0->m_hWnd, s1->m_hWnd);
  }
  ASSERT_TRUE(Go("/start2.htm"));
  ASSERT_TRUE(Shows("=start2.htm\nS0=left.htm\nS1=other.htm\n")) << Tree();
  EXPECT_TRUE(Pump_until([&] { return browser_->HistoryCount() == 2; })) << browser_->HistoryCount();
  EXPECT_EQ(browser_->HistoryIndex(), 1);
  EXPECT_TRUE(browser_->CanGoBack());
  EXPECT_FALSE(browser_->CanGoForward());
  const size_t left = RequestsFor("/left.htm");
  const size_t right = RequestsFor("/right.htm");
  // Back: the top page differs first, then the frames that still differ.
  ASSERT_TRUE(browser_->GoBack());
  EXPECT_TRUE(Shows("=start.htm\nS0=left.htm\nS1=right.htm\n")) << Tree();
  EXPECT_EQ(browser_->HistoryCount(), 2);
  EXPECT_EQ(browser_->HistoryIndex(), 0);
  EXPECT_TRUE(browser_->CanGoForward());
  // The top page's own load fetches both frames once; the frames, then
  // the same as the entry's, are not fetched again.
  EXPECT_EQ(RequestsFor("/right.htm"), right + 1);
  EXPECT_EQ(RequestsFor("/left.htm"), left + 1);
  // A reload adds no entry.
  browser_->Refresh();
  EXPECT_TRUE(Pump_until([&] { return RequestsFor("/start.htm") >= 3; }));
  EXPECT_TRUE(Shows("=start.htm\nS0=left.htm\nS1=right.htm\n")) << Tree();
  EXPECT_EQ(browser_->HistoryCount(), 2);
  ASSERT_TRUE(browser_->GoForward());
  EXPECT_TRUE(Shows("=start2.htm\nS0=left.htm\nS1=other.htm\n")) << Tree();
  EXPECT_TRUE(Pump_until([&] { return browser_->HistoryIndex() == 1; })) << browser_->HistoryIndex();
}

// Back to a page whose load is cut short by the next page the person goes
// to: that page is a new entry after the one gone back to, and Back is
// offered from it. It used to be taken for the entry gone back to (its
// completion awaited), so the history kept the first page and Back was off.
TEST_F(BrowserPieLiveTest, APageGoneToWhileBackStillLoadsIsANewEntry) {
  Write("first.htm", "<html><body>First</body></html>");
  Open();
  ASSERT_TRUE(Go("/first.htm"));
  ASSERT_TRUE(Shows("=first.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return browser_->HistoryCount() == 1; }));
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return browser_->HistoryCount() == 2; }));
  ASSERT_TRUE(Loaded());
  // The first page, fetched again, now waits for an image that never comes.
  Write("first.htm", "<html><body>First<img src=\"/headers/stall?delay=60\"></body></html>");
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(Shows("=first.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return RequestsFor("/headers/stall?delay=60") == 1; }));
  ASSERT_TRUE(Go("/other.htm"));
  ASSERT_TRUE(Shows("=other.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(browser_->HistoryCount(), 2);
  EXPECT_EQ(browser_->HistoryIndex(), 1);
  EXPECT_EQ(browser_->HistoryUrl(1, ""), Url("/other.htm"));
  EXPECT_TRUE(browser_->CanGoBack());
  EXPECT_FALSE(browser_->CanGoForward());
}

// A page whose image the server never answers is in the history from the
// moment it shows: Back from it goes to the page before, Forward comes to
// it again, and a reload of it adds no entry. It used to be recorded only
// once it had completed, so Back from it was off.
TEST_F(BrowserPieLiveTest, APageStillLoadingIsInTheHistoryForBackAndForward) {
  Open();
  ASSERT_NO_FATAL_FAILURE(
      FromPlainToAPageStillLoading("<html><body>Slow<img src=\"/headers/stall?delay=60\"></body></html>"));
  EXPECT_TRUE(Pump_until([&] { return browser_->HistoryCount() == 2; })) << browser_->HistoryCount();
  EXPECT_EQ(browser_->HistoryIndex(), 1);
  EXPECT_EQ(browser_->HistoryUrl(1, ""), Url("/slow.htm"));
  EXPECT_TRUE(browser_->CanGoBack());
  browser_->Refresh();
  ASSERT_TRUE(Pump_until([&] { return RequestsFor(kStall) == 2; }));
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(browser_->HistoryCount(), 2);
  EXPECT_EQ(browser_->HistoryIndex(), 0);
  EXPECT_TRUE(browser_->CanGoForward());
  ASSERT_TRUE(browser_->GoForward());
  EXPECT_TRUE(Shows("=slow.htm\n")) << Tree();
  EXPECT_TRUE(Pump_until([&] { return RequestsFor(kStall) == 3; }));
  EXPECT_EQ(browser_->HistoryCount(), 2);
  EXPECT_EQ(browser_->HistoryIndex(), 1);
}

// Without the client's http handler (the kind-1 browser built not to
// register http and https) the control fetches the pages itself, and the
// session's store holds only the pages it cached: an answer other than 200,
// or one not to be stored, is held nowhere. Such a page is in the history
// all the same: Back from it leads to the page before, Forward comes to it
// again, and Back from the page after it reaches it. It never entered the
// history: on it Back was off, and from the page after it Back skipped it.
TEST_F(BrowserPieLiveTest, APageTheStoreDoesNotHoldIsInTheHistoryWithoutTheHttpHandler) {
  Open();
  const auto held = [](const std::u16string& url) {
    WebItem* item = FindWebItem(0, url.c_str());
    if (item) ReleaseWebItem(item);
    return item != nullptr;
  };
  const struct {
    const char* path;
    const char* shown;
  } pages[] = {{"/missing.htm", "=missing.htm\n"}, {"/nostore", "=nostore\n"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.path);
    ASSERT_TRUE(Go("/plain.htm"));
    ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(Go(page.path));
    ASSERT_TRUE(Shows(page.shown)) << Tree();
    ASSERT_TRUE(Loaded());
    EXPECT_FALSE(held(Url(page.path)));
    EXPECT_EQ(browser_->HistoryUrl(browser_->HistoryIndex(), ""), Url(page.path));
    EXPECT_TRUE(browser_->CanGoBack());
    ASSERT_TRUE(Go("/other.htm"));
    ASSERT_TRUE(Shows("=other.htm\n")) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(browser_->GoBack());
    ASSERT_TRUE(Shows(page.shown)) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(browser_->GoBack());
    ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(browser_->CanGoForward());
    ASSERT_TRUE(browser_->GoForward());
    EXPECT_TRUE(Shows(page.shown)) << Tree();
    ASSERT_TRUE(Loaded());
  }
}

// A framed page left before a frame's image came holds only its top page
// in the history; gone back to, it completes and the entry learns its
// frames, so Back after a frame's own navigation brings that frame back.
TEST_F(BrowserPieLiveTest, AFramedPageLeftWhileLoadingLearnsItsFramesWhenItCompletesLater) {
  Write("framed.htm",
        "<html><frameset cols=\"50%,50%\"><frame src=\"left.htm\"><frame src=\"late.htm\"></frameset></html>");
  Write("late.htm", "<html><body>late<img src=\"/headers/stall?delay=60\"></body></html>");
  Open();
  ASSERT_TRUE(Go("/framed.htm"));
  ASSERT_TRUE(Shows("=framed.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return RequestsFor(kStall) == 1; }));
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(browser_->HistoryCount(), 2);
  Write("late.htm", "<html><body>late</body></html>");
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(Shows("=framed.htm\nS0=left.htm\nS1=late.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(browser_->HistoryUrl(0, "S1"), Url("/late.htm"));
  ASSERT_TRUE(browser_->NavigateFrame("S1", Url("/other.htm").c_str()));
  ASSERT_TRUE(Shows("=framed.htm\nS0=left.htm\nS1=other.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return browser_->HistoryUrl(1, "S1") == Url("/other.htm"); }));
  EXPECT_EQ(browser_->HistoryCount(), 2);
  ASSERT_TRUE(browser_->GoBack());
  EXPECT_TRUE(Shows("=framed.htm\nS0=left.htm\nS1=late.htm\n")) << Tree();
  EXPECT_EQ(browser_->HistoryIndex(), 0);
}

// A framed page stopped while a frame's image was held ends its load with
// its frames as far as they came: they join its history entry, and a frame
// navigated alone afterwards completes the page as on a page that had
// completed, the history taking the frame's page.
TEST_F(BrowserPieLiveTest, AFrameNavigatedAfterAStopCompletesThePage) {
  Write("framed.htm", "<html><frameset cols=\"100%\"><frame src=\"late.htm\"></frameset></html>");
  Write("late.htm", "<html><body>late<img src=\"/headers/stall?delay=60\"></body></html>");
  Open();
  ASSERT_TRUE(Go("/framed.htm"));
  ASSERT_TRUE(Pump_until([&] { return RequestsFor(kStall) == 1; }));
  browser_->Stop();
  ASSERT_TRUE(Loaded());
  ASSERT_TRUE(Shows("=framed.htm\nS0=late.htm\n")) << Tree();
  EXPECT_EQ(browser_->HistoryUrl(0, "S0"), Url("/late.htm"));
  ASSERT_TRUE(browser_->NavigateFrame("S0", Url("/other.htm").c_str()));
  ASSERT_TRUE(Shows("=framed.htm\nS0=other.htm\n")) << Tree();
  EXPECT_TRUE(Loaded());
  EXPECT_TRUE(Pump_until([&] { return browser_->HistoryUrl(1, "S0") == Url("/other.htm"); }));
  EXPECT_EQ(browser_->HistoryCount(), 2);
}

// Back to a page whose server then takes the request and never answers,
// stopped before the page came: the page shown stays where it is in the
// history, the page after it still there for Forward.
TEST_F(BrowserPieLiveTest, ABackStoppedBeforeItsPageCameKeepsTheHistoryWhereThePageIs) {
  Open();
  for (const char* path : {"/plain.htm", "/other.htm", "/left.htm"}) {
    ASSERT_TRUE(Go(path));
    ASSERT_TRUE(Pump_until([&] { return browser_->HistoryUrl(browser_->HistoryIndex(), "") == Url(path); }));
    ASSERT_TRUE(Loaded());
  }
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(Shows("=other.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  // The server's port now takes connections and reads nothing.
  const unsigned short port = server_.Port();
  server_.Stop();
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  ASSERT_TRUE(browser_->GoBack());
  ASSERT_TRUE(Pump_until([&] { return browser_->m_bNavigating != 0; }));
  browser_->Stop();
  EXPECT_TRUE(Loaded());
  EXPECT_EQ(Tree(), "=other.htm\n");
  EXPECT_EQ(browser_->HistoryCount(), 3);
  EXPECT_EQ(browser_->HistoryIndex(), 1);
  EXPECT_TRUE(browser_->CanGoBack());
  EXPECT_TRUE(browser_->CanGoForward());
  close(listener);
}

TEST_F(BrowserPieLiveTest, ABinaryPostBodyReachesTheServerWhole) {
  Open();
  const std::string body("a=\0\x01\xff\0z", 7);
  ASSERT_TRUE(browser_->NavigateWide(Url("/echo").c_str(), 0, nullptr, reinterpret_cast<const BYTE*>(body.data()),
                                     static_cast<int>(body.size())));
  ASSERT_TRUE(Pump_until([&] { return RequestsFor("/echo") == 1; }));
  const auto requests = server_.Requests();
  EXPECT_EQ(requests.back().raw.substr(0, 4), "POST");
  ASSERT_GE(requests.back().raw.size(), body.size());
  EXPECT_EQ(requests.back().raw.substr(requests.back().raw.size() - body.size()), body);
}

TEST_F(BrowserPieLiveTest, ZoomIsClampedAndMinusOneWithoutALevelStoresTwo) {
  Open();
  struct Case {
    int asked;
    int stored;
  };
  for (const Case c : {Case{-1, 2}, Case{7, 4}, Case{1, 1}, Case{-1, 1}}) {
    browser_->SetZoomLevel(c.asked, 0);
    EXPECT_EQ(browser_->CachedZoomLevel(), c.stored) << c.asked;
    EXPECT_EQ(browser_->GetZoomLevel(1), c.stored) << c.asked;
    // The control reaches the level on its own thread.
    EXPECT_TRUE(Pump_until([&] { return SendMessageW(browser_->GetDocumentWindow(), BDW_GET_ZOOM, 99, 0) == c.stored; }))
        << c.asked;
    EXPECT_TRUE(browser_->IsZoomApplied());
  }
}

// The browser closes while its thread lays the page out at a new zoom (a
// message sent to the page, which the thread serves outside its lock): the
// close gives up waiting for the thread and goes. Once the layout ends, the
// thread counts the zoom done, serves a key sent to the page after the
// close, ends and destroys its windows: none of it reaches the freed
// browser (under the sanitizer a read of it is a use after free).
TEST_F(BrowserPieLiveTest, AZoomThatOutlastsACloseReachesNothingOfTheBrowser) {
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  HWND page = browser_->GetDocumentWindow();
  ASSERT_NE(page, nullptr);
  qx::test::HeldLayout layout;
  browser_->SetZoomLevel(browser_->CachedZoomLevel() == 4 ? 3 : 4, 0);
  ASSERT_TRUE(Pump_until([&] { return layout.Holding(); })) << "the zoom laid nothing out";
  qx::test::Close_on_a_running_clock(browser_);
  SendNotifyMessageW(page, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  layout.Let_go();
  EXPECT_TRUE(Pump_until([&] { return !IsWindow(page); })) << "the thread ended";
}

TEST_F(BrowserPieLiveTest, ShowHtmlWritesItsTemporaryPageOutsideTheHistoryAndRefreshesIt) {
  LogAll();
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return browser_->HistoryCount() == 1; }));
  ASSERT_TRUE(browser_->ShowHtml("<html><body>one</body></html>", 0));
  EXPECT_EQ(std::u16string(browser_->TemporaryPagePath()), u"\\Temp\\ZQC_BPIE_TMP_0.htm");
  EXPECT_TRUE(Shows("=ZQC_BPIE_TMP_0.htm\n")) << Tree();
  EXPECT_TRUE(Source("<html><body>one</body></html>"));
  const size_t starts = RequestsFor("/plain.htm");
  // A second text while the first is shown: the page is read again.
  ASSERT_TRUE(browser_->ShowHtml("<html><body>two</body></html>", 0));
  EXPECT_TRUE(Source("<html><body>two</body></html>"));
  // The text pages took no history entry, once the page read again has
  // completed too; back goes to the page before.
  ASSERT_TRUE(Pump_until([&] {
    const std::string log = LogText();
    size_t completed = 0;
    for (size_t at = 0; (at = log.find("HandleDocumentComplete - Done", at)) != std::string::npos; ++at) ++completed;
    return completed == 3;
  }));
  EXPECT_EQ(browser_->HistoryCount(), 1);
  EXPECT_EQ(RequestsFor("/plain.htm"), starts);
  // No text: a blank page, outside the history too.
  ASSERT_TRUE(browser_->ShowHtml("", 0));
  EXPECT_TRUE(Shows("=about:blank\n")) << Tree();
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(browser_->HistoryCount(), 1);
  EXPECT_FALSE(browser_->CanGoBack());
}

TEST_F(BrowserPieLiveTest, ScriptsQueuedWhileAPageLoadsRunInOrderWhenItCompletes) {
  Open();
  CBrowserPage* main = browser_->GetMainPage();
  ASSERT_TRUE(Go("/plain.htm"));
  {
    auto hold = browser_->HoldThread();
    static_cast<CBrowserPage_PIE*>(main)->SetUnloaded();
    EXPECT_EQ(main->CallScript(u"document.title = 'a'", 0), S_OK);
    EXPECT_EQ(main->CallScript(u"document.title = document.title + 'b'", 0), S_OK);
    EXPECT_EQ(static_cast<CBrowserPage_PIE*>(main)->QueuedScripts(), 2);
  }
  auto title = [&] {
    auto hold = browser_->HoldThread();
    return std::u16string(browser_->GetTitle() ? browser_->GetTitle() : u"");
  };
  EXPECT_TRUE(Pump_until([&] { return static_cast<CBrowserPage_PIE*>(main)->QueuedScripts() == 0; }));
  EXPECT_TRUE(Pump_until([&] { return title() == u"ab"; })) << qx::NarrowUtf8(title());
  // Loaded: a script from this thread goes to the browser thread.
  EXPECT_EQ(main->CallScript(u"document.title = 'c'", 0), S_OK);
  EXPECT_TRUE(Pump_until([&] { return title() == u"c"; })) << qx::NarrowUtf8(title());
}

// A page that sets a thousand timers from each of its timers: the main
// thread still reads the page tree and its navigation still goes out. The
// page holds at most a thousand timers, so the storm is at its height from
// the first timer on and stays so; the title says it has run two
// thousand of them (each refused 999 more), a second or two of the thread's time
// with the main thread asking for its lock between them. Five thousand took
// 8-11 s of a busy machine and ran past the wait for the title.
TEST_F(BrowserPieLiveTest, APageTimerStormLeavesTheMainThreadAnswering) {
  Write("storm.htm",
        "<html><body><script>var n=0;"
        "function t(){if(++n==2000)document.title='storming';for(var i=0;i<1000;i++)setTimeout(t,0);} t();"
        "</script></body></html>");
  Open();
  ASSERT_TRUE(Go("/storm.htm"));
  auto title = [&] {
    auto hold = browser_->HoldThread();
    return std::u16string(browser_->GetTitle() ? browser_->GetTitle() : u"");
  };
  ASSERT_TRUE(Pump_until([&] { return title() == u"storming"; })) << qx::NarrowUtf8(title());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(Go(round % 2 ? "/storm.htm" : "/plain.htm"));
    EXPECT_TRUE(Shows(round % 2 ? "=storm.htm\n" : "=plain.htm\n")) << round << Tree();
  }
  EXPECT_EQ(RequestsFor("/plain.htm"), 2u);
}

TEST_F(BrowserPieLiveTest, AFrameThatIsNeverFoundEndsTheCallWithNothingPosted) {
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  EXPECT_EQ(browser_->NavigateFrame("S4", Url("/left.htm").c_str()), 1);
  EXPECT_EQ(RequestsFor("/left.htm"), 0u);
}

TEST_F(BrowserPieLiveTest, TheNewControlsEventsAreConvertedAndOthersIgnored) {
  LogAll();
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  // 259 is document complete: the page is read for its URL.
  Fire(259, {Text(Url("/left.htm")), Bool(true)});
  EXPECT_TRUE(Shows("=left.htm\n")) << Tree();
  EXPECT_TRUE(Logged("PIE Event Callback After Conversion:  102"));
  Fire(104, {});
  EXPECT_TRUE(Logged("PIE Event Callback:  104"));
  EXPECT_EQ(LogText().find("After Conversion:  104"), std::string::npos);
  // A document complete whose arguments are not as the control sends them
  // reads no URL.
  Fire(259, {Text(Url("/right.htm")), Text(u"x")});
  Fire(259, {Text(Url("/other.htm")), Bool(true)});
  EXPECT_TRUE(Shows("=other.htm\n")) << Tree();
  EXPECT_EQ(RequestsFor("/right.htm"), 0u);
}

TEST_F(BrowserPieLiveTest, AnIdaLinkIsQueuedAndItsDocumentCompleteReadsNoUrl) {
  Open();
  browser_->m_sSettings.m_nPageLoadScannerState = 2;
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return browser_->HistoryCount() == 1; }));
  std::vector<VARIANT> before;
  for (int i = 0; i < 7; ++i) {
    VARIANT v;
    VariantInit(&v);
    before.push_back(v);
  }
  before[5] = Text(u"ida:IDA_BACK");
  Fire(250, before);
  EXPECT_EQ(g_DeferredActions.Count(), 1);
  Fire(259, {Text(Url("/left.htm")), Bool(true)});
  ASSERT_TRUE(Pump_until([&] { return !browser_->IsNavigationCancelled(); }));
  // The next document completes normally: the one before read nothing.
  Fire(259, {Text(Url("/right.htm")), Bool(true)});
  EXPECT_TRUE(Shows("=right.htm\n")) << Tree();
  EXPECT_EQ(RequestsFor("/left.htm"), 0u);
  // Boot and suspend only by the scheme: an address ending in the name is
  // a navigation.
  std::vector<VARIANT> address(7);
  for (VARIANT& v : address) VariantInit(&v);
  address[5] = Text(Url("/IDA_REBOOT"));
  Fire(250, address);
  EXPECT_EQ(g_DeferredActions.Count(), 1);
}

TEST_F(BrowserPieLiveTest, AnEventArrivingWhileAnotherIsHandledIsDropped) {
  LogAll();
  browser_ = new ReenteringBrowser(0, 0, window_);
  ASSERT_TRUE(browser_->IsInitialized());
  Fire(113, {Text(u"outer")});
  auto hold = browser_->HoldThread();
  EXPECT_EQ(std::u16string(browser_->GetTitle()), u"outer");
  EXPECT_NE(LogText().find("FALSE"), std::string::npos);
}

// Only the browser's own events are dropped meanwhile: another browser's
// event, handled while this one handles its own, is taken.
TEST_F(BrowserPieLiveTest, AnotherBrowsersEventIsTakenWhileOneIsHandled) {
  HWND otherWindow = CreateWindowExW(0, u"QxW4aSession", u"other", WS_POPUP, 0, 0, 240, 300, nullptr, nullptr,
                                     nullptr, nullptr);
  auto other = std::make_unique<CBrowser_PIE>(1, 0, otherWindow);
  ASSERT_TRUE(other->IsInitialized());
  auto* crossing = new CrossingBrowser(0, 0, window_);
  browser_ = crossing;
  ASSERT_TRUE(browser_->IsInitialized());
  crossing->other = other.get();
  Fire(113, {Text(u"own")});
  {
    auto hold = other->HoldThread();
    EXPECT_EQ(std::u16string(other->GetTitle() ? other->GetTitle() : u""), u"other's");
  }
  auto hold = browser_->HoldThread();
  EXPECT_EQ(std::u16string(browser_->GetTitle()), u"own");
  hold.unlock();
  other.reset();
  DestroyWindow(otherWindow);
}

// The first ask of a page's parse whether to give up is held until
// something replaces the page (at most a minute): the parse is then surely
// under way when the test asks for a navigation or a close.
std::atomic<int> g_pageWorkAsks{0};
void Hold_the_first_ask(const BrowserThreadShared& shared) {
  if (++g_pageWorkAsks != 1) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!shared.closing && shared.replacesAsked == shared.replacesTaken && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A page being parsed gives way: a navigation or a close asked meanwhile
// is taken at once, not after the parse of the largest page allowed
// (300,000 tags), which gives up; the close returns with the parse already
// given up, where it waited for the whole parse before.
TEST_F(BrowserPieLiveTest, APageBeingParsedGivesWayToANavigationOrAClose) {
  std::string big = "<html><body>";
  for (int i = 0; i < 150000; ++i) big += "<i>x</i>\n";
  Write("big.htm", big + "</body></html>");
  struct Unhook {
    ~Unhook() { Browser_page_work_hook_for_test(nullptr); }
  } unhook;
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "navigation");
    Open();
    ASSERT_TRUE(Go("/plain.htm"));
    ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
    ASSERT_TRUE(Loaded());
    const size_t givenUp = qx::html::ParsesGivenUp();
    g_pageWorkAsks = 0;
    Browser_page_work_hook_for_test(&Hold_the_first_ask);
    ASSERT_TRUE(Go("/big.htm"));
    ASSERT_TRUE(Pump_until([] { return g_pageWorkAsks > 0; })) << "the big page's parse began";
    if (close) {
      delete browser_;
      browser_ = nullptr;
      EXPECT_EQ(qx::html::ParsesGivenUp(), givenUp + 1);
    } else {
      ASSERT_TRUE(Go("/other.htm"));
      EXPECT_TRUE(Shows("=other.htm\n")) << Tree();
      EXPECT_EQ(qx::html::ParsesGivenUp(), givenUp + 1);
      Browser_page_work_hook_for_test(nullptr);
      delete browser_;
      browser_ = nullptr;
    }
  }
}

TEST_F(BrowserPieLiveTest, TheSeventeenthPageDropsTheOldest) {
  for (int i = 0; i < 17; ++i)
    Write(("p" + std::to_string(i) + ".htm").c_str(), "<html><body>" + std::to_string(i) + "</body></html>");
  Open();
  for (int i = 0; i < 17; ++i) {
    const std::string name = "p" + std::to_string(i) + ".htm";
    ASSERT_TRUE(Go(("/" + name).c_str()));
    ASSERT_TRUE(Shows("=" + name + "\n")) << Tree();
    // The entry may come after the page is shown; from the seventeenth on
    // the count alone cannot tell that it came.
    ASSERT_TRUE(Pump_until([&] {
      return browser_->HistoryCount() == std::min(i + 1, 16) &&
             browser_->HistoryUrl(browser_->HistoryIndex(), "") == Url(("/" + name).c_str());
    })) << i;
  }
  EXPECT_EQ(browser_->HistoryIndex(), 15);
  EXPECT_EQ(browser_->HistoryUrl(0, ""), Url("/p1.htm"));
  EXPECT_EQ(browser_->HistoryUrl(15, ""), Url("/p16.htm"));
  EXPECT_FALSE(browser_->CanGoForward());
  EXPECT_FALSE(browser_->GoForward());
  EXPECT_TRUE(browser_->CanGoBack());
}

TEST_F(BrowserPieLiveTest, TypedCharactersGoToTheSessionWindowFirstAndTabsOnButtonsAreDropped) {
  LogAll();
  Write("fields.htm",
        "<html><body><form action=\"/echo\" method=\"post\"><input name=\"a\" value=\"1\">"
        "<input type=\"submit\" value=\"Send\"></form></body></html>");
  Open();
  ASSERT_TRUE(Go("/fields.htm"));
  ASSERT_TRUE(Shows("=fields.htm\n")) << Tree();
  HWND edit = nullptr, button = nullptr;
  ASSERT_TRUE(Pump_until([&] {
    edit = Find_window(browser_->GetControlWindow(), u"ATL:EDIT");
    button = Find_window(browser_->GetControlWindow(), u"ATL:BUTTON");
    return edit && button;
  }));
  PostMessageW(edit, WM_CHAR, 'x', 1);
  ASSERT_TRUE(Pump_until([&] { return !g_sessionChars.empty(); }));
  EXPECT_EQ(g_sessionChars[0], std::make_pair(WPARAM{'x'}, static_cast<LPARAM>(0xFFFFFFFF)));
  // The page never saw it: it comes back only as BTM_CHAR.
  auto text = [&] {
    WCHAR buffer[16] = {};
    GetWindowTextW(edit, buffer, 16);
    return std::u16string(buffer);
  };
  EXPECT_EQ(text(), u"1");
  PostMessageW(edit, BTM_KEYDOWN + 2, 'y', 1);
  EXPECT_TRUE(Pump_until([&] { return text().find(u'y') != std::u16string::npos; })) << qx::NarrowUtf8(text());
  PostMessageW(button, WM_CHAR, 9, 1);
  EXPECT_TRUE(Logged("Ignoring Tab keypress"));
  PostMessageW(edit, WM_CHAR, 9, 1);
  EXPECT_TRUE(Pump_until([&] { return g_sessionChars.size() == 2; }));
  EXPECT_EQ(g_sessionChars.back(), std::make_pair(WPARAM{9}, static_cast<LPARAM>(0xFFFFFFFF)));
}

// A Tab typed into a field while the main thread hands the page a Tab of
// its own goes the key road as every Tab does: the main thread's mark of
// its own Tab, read by the browser thread, dropped the typed one that the
// thread took meanwhile (a Tab pressed quickly after another was lost, or
// moved twice, under load). Each round types a Tab and hands one over at
// once, so that the thread takes the typed one while the other is on its way.
TEST_F(BrowserPieLiveTest, ATabTypedWhileTheClientHandsThePageATabIsNeverDropped) {
  LogAll();
  Write("fields.htm", "<html><body><form><input name=\"a\"><input name=\"b\"></form></body></html>");
  Open();
  ASSERT_TRUE(Go("/fields.htm"));
  HWND edit = nullptr;
  ASSERT_TRUE(Pump_until([&] { return (edit = Find_window(browser_->GetControlWindow(), u"ATL:EDIT")) != nullptr; }));
  ASSERT_TRUE(Loaded());
  constexpr size_t kRounds = 400;
  for (size_t round = 0; round < kRounds; ++round) {
    PostMessageW(edit, WM_CHAR, 9, 1);
    browser_->HandleKey(9, 0);
  }
  const auto typed = [&] {
    return static_cast<size_t>(std::count(g_sessionChars.begin(), g_sessionChars.end(),
                                          std::make_pair(WPARAM{9}, static_cast<LPARAM>(0xFFFFFFFF))));
  };
  EXPECT_TRUE(Pump_until([&] { return typed() == kRounds; })) << typed() << " of " << kRounds;
}

TEST_F(BrowserPieLiveTest, PageSourcesComeFromTheFileOrTheCacheEntryWithoutItsFragment) {
  LogAll();
  Open();
  auto* page = static_cast<CBrowserPage_PIE*>(browser_->GetMainPage());
  auto hold = browser_->HoldThread();
  // A missing local file.
  EXPECT_EQ(page->UpdatePageSource(u"file://\\Temp\\missing.htm", 1), 0);
  EXPECT_NE(LogText().find("hUrlFile != INVALID_HANDLE_VALUE"), std::string::npos);
  EXPECT_NE(LogText().find("FALSE"), std::string::npos);
  // A cache entry whose header names the type in lower case.
  const std::u16string url = u"http://cache.test/page.htm";
  WCHAR file[MAX_PATH] = {};
  ASSERT_TRUE(CreateUrlCacheEntryW(url.c_str(), 0, u"htm", file, 0));
  const std::string body = "<html><body>cached</body></html>";
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(handle, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
  CloseHandle(handle);
  std::u16string headers = u"HTTP/1.1 200 OK\r\nx-other: 1\r\ncontent-type:  text/html\r\n\r\n";
  FILETIME none{};
  ASSERT_TRUE(CommitUrlCacheEntryW(url.c_str(), file, none, none, NORMAL_CACHE_ENTRY, headers.data(),
                                   static_cast<DWORD>(headers.size()), u"htm", nullptr));
  EXPECT_EQ(page->UpdatePageSource((url + u"#top").c_str(), 0), 1);
  EXPECT_EQ(std::string(page->m_pszSource, page->m_nSourceLength), body);
  EXPECT_EQ(page->ContentType(), u"text/html");
  // Asked again without force: nothing is read (the file may be gone).
  DeleteFileW(file);
  EXPECT_EQ(page->UpdatePageSource((url + u"#end").c_str(), 0), 1);
  EXPECT_EQ(std::string(page->m_pszSource, page->m_nSourceLength), body);
  // The page went to the web items, which come first even with force.
  EXPECT_EQ(page->UpdatePageSource(url.c_str(), 1), 1);
  EXPECT_EQ(std::string(page->m_pszSource, page->m_nSourceLength), body);
  // Without the item the cache entry is read again, and its file is gone.
  DeleteSessionWebItems(0);
  EXPECT_EQ(page->UpdatePageSource(url.c_str(), 1), 0);
}

TEST_F(BrowserPieLiveTest, FunctionKeyPagesGetTheirKeyCommandsInKeyModeOneOnly) {
  std::filesystem::create_directories(root_ / "bc/gui/sap/its");
  Write("bc/gui/sap/its/page.htm",
        "<html><head><script>function setFKey(n) { document.forms[0].fkey.value = n; document.forms[0].submit(); }"
        "function setOkCodeEnter() {} function processKeyEvent(e) { return true; }</script></head>"
        "<body onkeydown=\"return processKeyEvent(event);\"><form action=\"/echo\" method=\"post\">"
        "<input type=\"hidden\" name=\"fkey\" value=\"\"></form></body></html>");
  auto commands = [&] {
    auto hold = browser_->HoldThread();
    int count = 0;
    for (const KeyCommand* c = browser_->GetMainPage()->m_pFirstKeyCommand; c; c = c->next) ++count;
    return count;
  };
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Open();
    browser_->m_sSettings.m_nControlOption18 = mode;
    ASSERT_TRUE(Go("/bc/gui/sap/its/page.htm"));
    ASSERT_TRUE(Shows("=page.htm\n")) << Tree();
    EXPECT_TRUE(Pump_until([&] { return commands() == (mode == 1 ? 29 : 0); })) << commands();
    if (mode == 1) {
      // F2 runs setFKey(2) in the page, whose submit reaches the server.
      EXPECT_EQ(browser_->HandleKey(0x3C00, 0), 1);
      EXPECT_TRUE(Pump_until([&] { return RequestsFor("/echo") == 1; }));
      const auto requests = server_.Requests();
      EXPECT_EQ(requests.back().raw.substr(requests.back().raw.size() - 6), "fkey=2");
    }
    delete browser_;
    browser_ = nullptr;
  }
}

TEST_F(BrowserPieLiveTest, TheClientsMenuIsShownAndTheControlsOwnNever) {
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  HWND control = browser_->GetDocumentWindow();
  ASSERT_NE(control, nullptr);
  qx::ui::TakeTrackedMenus();
  // The right button (or a person's context key) asks for a menu: the
  // client's browser commands.
  PostMessageW(control, WM_RBUTTONUP, 0, MAKELPARAM(20, 30));
  std::vector<qx::ui::TrackedMenu> menus;
  ASSERT_TRUE(Pump_until([&] {
    auto taken = qx::ui::TakeTrackedMenus();
    menus.insert(menus.end(), taken.begin(), taken.end());
    return !menus.empty();
  }));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_NE(std::find(menus[0].items.begin(), menus[0].items.end(), u"&Back"), menus[0].items.end());
  // A tap-and-hold's notice never reaches the control: it shows no menu.
  NMHDR notice{control, 0, qx::html::kTapAndHoldCode};
  EXPECT_EQ(SendMessageW(control, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice)), 0);
  qx::html::PieControlState state;
  {
    auto hold = browser_->HoldThread();
    ASSERT_TRUE(qx::html::PieStateOf(browser_->Control(), state));
  }
  EXPECT_TRUE(state.contextMenu);
  EXPECT_EQ(state.contextMenus, 0);
  EXPECT_TRUE(qx::ui::TakeTrackedMenus().empty());
}

TEST_F(BrowserPieLiveTest, AStylusHeldOnThePageOpensTheClientsMenu) {
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  HWND control = browser_->GetDocumentWindow();
  ASSERT_NE(control, nullptr);
  qx::ui::TakeTrackedMenus();
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
  std::vector<qx::ui::TrackedMenu> menus;
  EXPECT_TRUE(Pump_until([&] {
    auto taken = qx::ui::TakeTrackedMenus();
    menus.insert(menus.end(), taken.begin(), taken.end());
    return !menus.empty();
  }));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_NE(std::find(menus[0].items.begin(), menus[0].items.end(), u"&Back"), menus[0].items.end());
  qx::html::PieControlState state;
  {
    auto hold = browser_->HoldThread();
    ASSERT_TRUE(qx::html::PieStateOf(browser_->Control(), state));
  }
  EXPECT_EQ(state.contextMenus, 0);
  // A tap is no hold.
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
  std::this_thread::sleep_for(qx::test::Scaled(std::chrono::milliseconds(900)));
  EXPECT_TRUE(qx::ui::TakeTrackedMenus().empty());
}

TEST_F(BrowserPieLiveTest, DisplaySettingsReachTheControl) {
  struct Case {
    int images, sounds, hideVertical, hideHorizontal;
    bool verticalBar;
  } cases[] = {{0, 1, 1, 0, false}, {1, 0, 0, 0, true}, {1, 1, 1, 1, true}};
  for (const Case& c : cases) {
    Open();
    browser_->m_sSettings.m_nControlOption5 = c.images;
    browser_->m_sSettings.m_nControlOption6 = c.sounds;
    browser_->m_sSettings.m_bHideVScrollBar = c.hideVertical;
    browser_->m_sSettings.m_bHideHScrollBar = c.hideHorizontal;
    browser_->OnConnectionCreated();
    qx::html::PieControlState state;
    EXPECT_TRUE(Pump_until([&] {
      auto hold = browser_->HoldThread();
      return qx::html::PieStateOf(browser_->Control(), state) && state.images == (c.images != 0) &&
             state.sounds == (c.sounds != 0) && state.verticalBar == c.verticalBar;
    })) << c.images << c.sounds << c.hideVertical << c.hideHorizontal;
    // The start calls: context menu, ClearType, fit to window.
    EXPECT_TRUE(state.contextMenu && state.clearType && state.fitToWindow);
    delete browser_;
    browser_ = nullptr;
  }
}

TEST_F(BrowserPieLiveTest, LinksToActionsAndScriptsAreTakenOverAndTheScannerGoesOffOnTheMainThread) {
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  // The page is shown before its load has ended.
  ASSERT_TRUE(Pump_until([&] { return browser_->m_bNavigating == 0; }));
  g_DeferredActions.Clear();
  qx::ui::TakeMessageBoxes();
  auto before = [&](const std::u16string& url) {
    std::vector<VARIANT> arguments(7);
    for (VARIANT& v : arguments) VariantInit(&v);
    arguments[5] = Text(url);
    Fire(250, arguments);
  };
  // A script link goes to the client's scripts: this one names none.
  before(u"qxs:NoSuchScript");
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Script Error");
  EXPECT_EQ(browser_->m_bNavigating, 0);
  EXPECT_EQ(g_DeferredActions.Count(), 0);
  // A real navigation: the scanner is turned off through the main thread's
  // queue, never on the browser thread.
  browser_->m_sSettings.m_nPageLoadScannerState = 0;
  before(Url("/left.htm"));
  EXPECT_EQ(g_DeferredActions.Count(), 1);
  EXPECT_EQ(browser_->m_bNavigating, 1);
}

// Read without the commands' own lock, the sanitizer build stops on
// commands or frames freed under the read; a key never waits for the
// browser thread meanwhile.
TEST_F(BrowserPieLiveTest, KeyCommandsAreReadWhilePagesCompleteWithoutMeetingOneHalfMade) {
  OfferWhilePagesComplete(qx::test::Offer_keys<CBrowser_PIE>, 200);
}

// An event raised on the main thread reads the pages' sources and walks
// their frames: without the pages' lock, the sanitizer build stops on
// sources or frames freed under the read.
TEST_F(BrowserPieLiveTest, PageEventsAreRaisedWhilePagesCompleteWithoutMeetingAFreedPage) {
  OfferWhilePagesComplete(qx::test::Raise_events<CBrowser_PIE>, 10);
}

TEST_F(BrowserPieLiveTest, LoginAndPasswordPagesGetTheirReturnCommand) {
  std::filesystem::create_directories(root_ / "zwm_rf");
  struct Case {
    const char* name;
    const char* body;
    int mode;
    const char* enter;  // the OnKey13 content, or none
  } cases[] = {
      {"login.htm", "<body onkeydown=\"return MobileKeyEvent(event, 'onLogin');\">", 1,
       "Javascript:setActionAndSubmit('onLogin');"},
      {"pwd.htm", "<body onkeydown=\"return MobileKeyEvent(event, 'onDoChangePwd');\">", 3,
       "Javascript:MobileSubmitChangePwd('onDoChangePwd');"},
      {"other.htm", "<body onkeydown=\"return other(event);\">", 3, nullptr},
      {"plain.htm", "<body>", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write((std::string("zwm_rf/") + c.name).c_str(), std::string("<html>") + c.body + "<p>x</p></body></html>");
    Open();
    browser_->m_sSettings.m_nControlOption18 = c.mode;
    ASSERT_TRUE(Go((std::string("/zwm_rf/") + c.name).c_str()));
    ASSERT_TRUE(Shows(std::string("=") + c.name + "\n")) << Tree();
    std::string enter;
    int count = 0;
    ASSERT_TRUE(Pump_until([&] {
      auto hold = browser_->HoldThread();
      count = 0;
      for (const KeyCommand* k = browser_->GetMainPage()->m_pFirstKeyCommand; k; k = k->next) {
        ++count;
        if (k->key == 13) enter = k->content;
      }
      return count == (c.enter ? 1 : 0);
    })) << count;
    EXPECT_EQ(enter, c.enter ? c.enter : "");
    delete browser_;
    browser_ = nullptr;
  }
}

}  // namespace

TEST_F(BrowserPieLiveTest, ScansGoIntoTheFirstEditAndAreNeverCut) {
  Write("scan.htm",
        "<html><body><form action=\"/echo\"><input type=\"submit\" value=\"Go\"><input name=\"a\" value=\"\">"
        "<input name=\"b\" value=\"\"></form></body></html>");
  Open();
  ASSERT_TRUE(Go("/scan.htm"));
  ASSERT_TRUE(Shows("=scan.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  HWND first = nullptr;
  ASSERT_TRUE(Pump_until([&] { return (first = Find_window(browser_->GetControlWindow(), u"ATL:EDIT")) != nullptr; }));
  auto text = [](HWND window) {
    std::u16string buffer(6000, u'\0');
    buffer.resize(static_cast<size_t>(GetWindowTextW(window, buffer.data(), 6000)));
    return buffer;
  };
  // With no field focused the first edit takes the scan, and the focus.
  SetFocus(window_);
  const std::string scan = "123456789";
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>(scan.data()), 9, 0), 1);
  EXPECT_EQ(text(first), u"123456789");
  EXPECT_EQ(GetFocus(), first);
  // A focused edit takes it.
  HWND second = GetWindow(first, GW_HWNDNEXT);
  for (; second; second = GetWindow(second, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(second, name, 31);
    if (std::u16string(name) == u"ATL:EDIT") break;
  }
  ASSERT_NE(second, nullptr);
  SetFocus(second);
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>("42"), 2, 0), 1);
  EXPECT_EQ(text(second), u"42");
  EXPECT_EQ(text(first), u"123456789");
  // The append setting keeps the text; 4990 characters and 9 fill the field.
  browser_->m_sSettings.m_nDisplayOption = 1;
  SetFocus(first);
  SetWindowTextW(first, std::u16string(4990, u'x').c_str());
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>(scan.data()), 9, 0), 1);
  EXPECT_TRUE(text(first) == std::u16string(4990, u'x') + u"123456789");
  // One more character would be cut: the scan is refused whole, the field
  // keeps its text and the scan still counts as taken.
  SetWindowTextW(first, std::u16string(4990, u'x').c_str());
  const std::string longer = "1234567890";
  EXPECT_EQ(browser_->PutScanData(reinterpret_cast<const BYTE*>(longer.data()), 10, 0), 1);
  EXPECT_TRUE(text(first) == std::u16string(4990, u'x'));
}

// The main page's fields as "type class tag" lines, read while the thread
// waits.
std::string Field_table(CBrowser_PIE* browser) {
  auto hold = browser->HoldThread();
  auto* page = static_cast<CBrowserPage_PIE*>(browser->GetMainPage());
  std::string out;
  int formNumber = 0;
  for (PieForm* form = page->FirstForm(); form; form = form->next.get(), ++formNumber) {
    for (PieElement* e = form->firstElement.get(); e; e = e->next.get()) {
      WCHAR name[32] = {};
      if (e->window) GetClassNameW(e->window, name, 31);
      std::string tag = e->tag ? std::string(e->tag, strcspn(e->tag, ">") + 1) : "-";
      out += std::to_string(formNumber) + " " + std::to_string(e->type) + " " +
             (e->window ? qx::NarrowUtf8(name) : "-") + " " + tag + "\n";
    }
  }
  return out;
}

TEST_F(BrowserPieLiveTest, EveryFieldGetsItsTypeWindowAndTag) {
  Write("kinds.htm",
        "<html><body><form name=\"f\" action=\"/echo\">"
        "<input name=\"t\" value=\"1\"><input type=\"password\" name=\"p\">"
        "<input type=\"checkbox\" name=\"c\" value=\"on\"><input type=\"radio\" name=\"r\" value=\"a\">"
        "<input type=\"hidden\" name=\"h\" value=\"x\">"
        "<select name=\"s\"><option>one</option><option>two</option></select>"
        "<textarea name=\"ta\">text</textarea>"
        "<input type=\"text\" name=\"same\" value=\"v\"><input type=\"text\" name=\"same\" value=\"v\">"
        "<button name=\"b\">B</button><input type=\"submit\" value=\"Go\"><input type=\"reset\" value=\"R\">"
        "</form></body></html>");
  Open();
  ASSERT_TRUE(Go("/kinds.htm"));
  ASSERT_TRUE(Shows("=kinds.htm\n")) << Tree();
  std::string table;
  ASSERT_TRUE(Pump_until([&] { return !(table = Field_table(browser_)).empty(); }));
  EXPECT_EQ(table,
            "0 14 ATL:EDIT <input name=\"t\" value=\"1\">\n"
            "0 14 ATL:EDIT <input type=\"password\" name=\"p\">\n"
            "0 8 ATL:BUTTON <input type=\"checkbox\" name=\"c\" value=\"on\">\n"
            "0 9 ATL:BUTTON <input type=\"radio\" name=\"r\" value=\"a\">\n"
            "0 17 - <input type=\"hidden\" name=\"h\" value=\"x\">\n"
            "0 12 ATL:COMBOBOX <select name=\"s\">\n"
            "0 15 ATL:sbedit <textarea name=\"ta\">\n"
            "0 14 ATL:EDIT <input type=\"text\" name=\"same\" value=\"v\">\n"
            "0 14 ATL:EDIT <input type=\"text\" name=\"same\" value=\"v\">\n"
            // A button's caption is its content, not its value: no window.
            "0 3 - <button name=\"b\">\n"
            "0 3 ATL:BUTTON <input type=\"submit\" value=\"Go\">\n"
            "0 4 ATL:BUTTON <input type=\"reset\" value=\"R\">\n");
  // The two equal fields have windows and tags of their own, in order.
  auto hold = browser_->HoldThread();
  auto* page = static_cast<CBrowserPage_PIE*>(browser_->GetMainPage());
  PieElement* e = page->FirstForm()->firstElement.get();
  for (int i = 0; i < 7; ++i) e = e->next.get();
  EXPECT_NE(e->window, e->next->window);
  EXPECT_NE(e->tag, e->next->tag);
}

TEST_F(BrowserPieLiveTest, ElementRequestsFocusAndSetTheFieldsWindows) {
  Write("set.htm",
        "<html><body><form action=\"/echo\"><input name=\"t\" value=\"abc\">"
        "<input type=\"checkbox\" name=\"c\" value=\"on\" checked>"
        "<select name=\"s\"><option>0</option><option>1</option><option>2</option></select>"
        "</form></body></html>");
  Open();
  ASSERT_TRUE(Go("/set.htm"));
  ASSERT_TRUE(Shows("=set.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return Field_table(browser_).find("12 ATL:COMBOBOX") != std::string::npos; }));
  HWND edit = Find_window(browser_->GetControlWindow(), u"ATL:EDIT");
  HWND check = Find_window(browser_->GetControlWindow(), u"ATL:BUTTON");
  HWND list = Find_window(browser_->GetControlWindow(), u"ATL:COMBOBOX");
  ASSERT_TRUE(edit && check && list);
  auto text = [&] {
    WCHAR buffer[64] = {};
    GetWindowTextW(edit, buffer, 64);
    return std::u16string(buffer);
  };
  // The tag as the page has it, attributes in any order.
  browser_->SetElement("", "<input value=\"abc\" name=\"t\">", "typed");
  EXPECT_TRUE(Pump_until([&] { return text() == u"typed"; })) << qx::NarrowUtf8(text());
  // An empty value is set too: the text is emptied and the box unchecked.
  browser_->SetElement("", "<input name=\"t\" value=\"abc\">", "");
  EXPECT_TRUE(Pump_until([&] { return text().empty(); }));
  ASSERT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  browser_->SetElement("", "<input type=\"checkbox\" name=\"c\" value=\"on\" checked>", "");
  EXPECT_TRUE(Pump_until([&] { return SendMessageW(check, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
  // A list takes an index, and anything else clears its choice.
  browser_->SetElement("", "<select name=\"s\">", "2");
  EXPECT_TRUE(Pump_until([&] { return SendMessageW(list, CB_GETCURSEL, 0, 0) == 2; }));
  browser_->SetElement("", "<select name=\"s\">", "x");
  EXPECT_TRUE(Pump_until([&] { return SendMessageW(list, CB_GETCURSEL, 0, 0) == CB_ERR; }));
  // Focusing moves the keyboard focus to the field's window; an unknown
  // field gives it to the browser.
  EXPECT_TRUE(browser_->FocusElement("", "<select name=\"s\">"));
  EXPECT_TRUE(Pump_until([&] { return GetFocus() == list; }));
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"none\">"));
  EXPECT_TRUE(Pump_until([&] { return GetFocus() == browser_->GetDocumentWindow(); }));
  browser_->FocusAndSetElement("", "<input name=\"t\" value=\"abc\">", "both");
  EXPECT_TRUE(Pump_until([&] { return GetFocus() == edit && text() == u"both"; }))
      << qx::NarrowUtf8(text()) << " " << (GetFocus() == edit);
}

// The element notices sent so far in this test, "155 page tag value" a
// line (the payload's three texts).
std::string Monitor_element_notices_sent() {
  static std::string seen;
  for (const MonitorNotice& notice : Take_monitor_element_notices()) {
    std::string line = std::to_string(notice.id);
    size_t at = 0;
    for (int part = 0; part < 3; ++part) {
      const size_t end = notice.payload.find('\0', at);
      line += " " + notice.payload.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? notice.payload.size() : end + 1;
    }
    seen += line + "\n";
  }
  return seen;
}

TEST_F(BrowserPieLiveTest, TheActiveFieldIsFollowedAndItsValuesReportedWithoutPasswords) {
  LogAll();
  Write("active.htm",
        "<html><body><form action=\"/echo\"><input name=\"t\" value=\"abc\">"
        "<input type=\"password\" name=\"p\" value=\"secret\"></form></body></html>");
  Open();
  ASSERT_TRUE(Go("/active.htm"));
  ASSERT_TRUE(Shows("=active.htm\n")) << Tree();
  ASSERT_TRUE(Pump_until([&] { return Field_table(browser_).find("14 ATL:EDIT <input type") != std::string::npos; }));
  HWND edit = Find_window(browser_->GetControlWindow(), u"ATL:EDIT");
  ASSERT_NE(edit, nullptr);
  Set_monitor_client_ready(1);
  const std::string text = "155  <input name=\"t\" value=\"abc\"> abc\n";
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"t\" value=\"abc\">"));
  EXPECT_TRUE(Pump_until([&] { return Monitor_element_notices_sent() == text; })) << Monitor_element_notices_sent();
  EXPECT_TRUE(Logged("New Active Element: <input name=\"t\" value=\"abc\">"));
  EXPECT_TRUE(Logged("TestActiveElement() detected focus on child window"));
  EXPECT_EQ(browser_->FocusTarget(), edit);
  // The page window hands the focus on to the field it came from.
  SetFocus(window_);
  SetFocus(browser_->GetDocumentWindow());
  EXPECT_TRUE(Logged("Browser Window passing focus to child"));
  EXPECT_EQ(GetFocus(), edit);
  // An edit is reported again as the same field (155) from the idle loop,
  // and once more when it is left (156, only when changed since).
  SetWindowTextW(edit, u"abcd");
  browser_->Idle();
  EXPECT_EQ(Monitor_element_notices_sent(), text + "155  <input name=\"t\" value=\"abc\"> abcd\n");
  browser_->Idle();
  EXPECT_EQ(Monitor_element_notices_sent(), text + "155  <input name=\"t\" value=\"abc\"> abcd\n");
  SetWindowTextW(edit, u"abcde");
  EXPECT_TRUE(browser_->FocusElement("", "<input type=\"password\" name=\"p\" value=\"secret\">"));
  // The new text goes once: when the field is left, or as the same field
  // when the browser's 100 ms look comes first (a slow run can let it).
  // The password field's value is never sent.
  const std::string before = text + "155  <input name=\"t\" value=\"abc\"> abcd\n";
  const std::string password = "155  <input type=\"password\" name=\"p\" value=\"secret\"> \n";
  EXPECT_TRUE(Pump_until([&] {
    const std::string sent = Monitor_element_notices_sent();
    return sent == before + "156  <input name=\"t\" value=\"abc\"> abcde\n" + password ||
           sent == before + "155  <input name=\"t\" value=\"abc\"> abcde\n" + password;
  })) << Monitor_element_notices_sent();
  Set_monitor_client_ready(0);
}

TEST_F(BrowserPieLiveTest, AScanIsAimedAtTheEditAfterTheFocusedFieldOrTheFirst) {
  Write("aim.htm",
        "<html><body><form action=\"/echo\"><input name=\"a\" value=\"\"><input type=\"submit\" value=\"Go\">"
        "<input name=\"b\" value=\"\"></form></body></html>");
  Open();
  ASSERT_TRUE(Go("/aim.htm"));
  ASSERT_TRUE(Shows("=aim.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  ASSERT_TRUE(Pump_until([&] { return Field_table(browser_).find("3 ATL:BUTTON") != std::string::npos; }));
  HWND first = Find_window(browser_->GetControlWindow(), u"ATL:EDIT");
  HWND button = Find_window(browser_->GetControlWindow(), u"ATL:BUTTON");
  HWND second = nullptr;
  for (HWND w = GetWindow(button, GW_HWNDNEXT); w && !second; w = GetWindow(w, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(w, name, 31);
    if (std::u16string(name) == u"ATL:EDIT") second = w;
  }
  ASSERT_TRUE(first && button && second);
  const struct {
    HWND focus;
    HWND expected;
  } cases[] = {{button, second}, {window_, first}, {second, second}};
  for (const auto& c : cases) {
    SetFocus(c.focus);
    browser_->PrepareScanTarget(reinterpret_cast<const BYTE*>("1"), 1, 0);
    EXPECT_TRUE(Pump_until([&] { return GetFocus() == c.expected; }));
  }
}

// ---- keys, focus and the page windows ----

namespace {

HWND g_keysWindow = nullptr;
CBrowser* Build_pie_on_test_window(int, int session, int registerHttp, HWND) {
  return new CBrowser_PIE(session, registerHttp, g_keysWindow);
}

std::u16string Window_text(HWND window) {
  std::u16string buffer(200, u'\0');
  buffer.resize(static_cast<size_t>(GetWindowTextW(window, buffer.data(), 200)));
  return buffer;
}

// The children of the class under `parent`, in window order.
std::vector<HWND> Windows_of(HWND parent, const char16_t* className) {
  std::vector<HWND> out;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR name[32] = {};
    GetClassNameW(child, name, 31);
    if (std::u16string(name) == className) out.push_back(child);
  }
  return out;
}

int Scroll_position(HWND window, int bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  GetScrollInfo(window, bar, &info);
  return info.nPos;
}

}  // namespace

// The session's connection with the kind-1 browser in the test's window;
// keys go in as the client's key queue hands a WEB session its keys.
class BrowserPieKeysTest : public BrowserPieLiveTest {
 protected:
  void SetUp() override {
    BrowserPieLiveTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Write("done.htm", "<html><body><p>done</p></body></html>");
    g_keysWindow = window_;
    Set_browser_builder(Build_pie_on_test_window);
    InitWebConnections();
    g_nActiveSession = 0;
    g_nSessionCount = 1;
    Alloc_session_records();
    Get_session_record(0)->type = EMULATION_WEB;
    record_ = std::make_unique<TelnetSession>();
    std::memset(record_.get(), 0, sizeof(TelnetSession));
    ASSERT_TRUE(CreateWebConnection(0, record_.get()));
    browser_ = static_cast<CBrowser_PIE*>(Web_browser(0));
    ASSERT_TRUE(browser_ && browser_->IsInitialized());
    Reset_key_queue();
  }
  void TearDown() override {
    qx::time::UseRealClock();
    Set_monitor_client_ready(0);
    if (record_) {
      browser_ = nullptr;  // the connection's
      CloseAllWebConnections();
      Set_browser_builder(nullptr);
      Free_session_records();
    }
    BrowserPieLiveTest::TearDown();
  }
  void Key(WORD key) {
    PutKey(key, kKeySourceWeb);
    while (Key_queue_not_empty()) Process_keyboard_input();
  }
  void Type(const std::string& text) {
    for (char c : text) Key(static_cast<BYTE>(c));
  }
  // The page loaded and its fields listed: `fields` lines of the table.
  void Load(const char* name, const std::string& html, size_t fields) {
    Write(name, html);
    ASSERT_TRUE(Go((std::string("/") + name).c_str()));
    ASSERT_TRUE(Pump_until([&] {
      const std::string table = Field_table(browser_);
      return static_cast<size_t>(std::count(table.begin(), table.end(), '\n')) == fields;
    })) << Field_table(browser_);
  }
  // The first request line for the path, waiting for it.
  std::string Requested(const std::string& path) {
    std::string line;
    Pump_until([&] {
      for (const auto& r : server_.Requests())
        if (r.raw.rfind("GET " + path, 0) == 0) line = r.raw.substr(0, r.raw.find("\r\n"));
      return !line.empty();
    });
    return line;
  }
  bool Focused(HWND window) {
    return Pump_until([&] { return GetFocus() == window; });
  }
  // A drag posts the positions it scrolls to, and the browser thread takes
  // them after whatever the test sends meanwhile: one more posted scroll,
  // a pixel on, shows when the earlier ones are handled; the page is then
  // put back where it was.
  void Handle_posted_scrolls(HWND control) {
    const int at = Scroll_position(control, SB_VERT);
    PostMessageW(control, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, at + 1), 0);
    ASSERT_TRUE(Pump_until([&] { return Scroll_position(control, SB_VERT) == at + 1; }));
    SendMessageW(control, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, at), 0);
  }
  // The idle pass's actions, done now (the idle pass defers them while a
  // progress bar shows).
  static bool ActionsDone() {
    while (g_DeferredActions.PerformNext()) {
    }
    return g_DeferredActions.Count() == 0;
  }
  std::unique_ptr<TelnetSession> record_;
};

// A script's search of the sources, and its copy of one, read them while
// the browser thread frees and rebuilds them (and the frames) as pages
// complete: without the pages' lock the sanitizer build stops on a source
// or frame freed under the read.
TEST_F(BrowserPieKeysTest, ScriptsSearchTheSourcesWhilePagesComplete) {
  qx::test::Offer_while_pages_complete<CBrowser_PIE>(
      [&](const char* name, const std::string& html) { Write(name, html); },
      [&](const char* path) { return Url(path); }, [&] { return browser_; }, [] {},
      [](CBrowser_PIE*) {
        char copied[32];
        EXPECT_FALSE(WebConnectionSearchSource(0, "no such text", 0, 1));
        EXPECT_FALSE(WebConnectionGetSource(0, "no such text", 0, 1, copied, sizeof copied));
        if (!WebConnectionGetSource(0, "OnKey3000", 0, 1, copied, sizeof copied)) return 0;
        EXPECT_EQ(std::string(copied).substr(0, 11), "\" content=\"");
        return WebConnectionSearchSource(0, "OnKey3000", 0, 1) ? 1 : 0;
      },
      10);
}

// The monitor's page report (asked again on the main thread) walks the
// pages and reads their addresses while the browser thread frees the
// frames of a frameset left and grows the main page's address for each
// longer one: without the pages' lock the sanitizer build stops on a frame
// or address freed under the read.
TEST_F(BrowserPieKeysTest, TheMonitorsReportReadsThePagesWhileTheyComplete) {
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::string path =
        round % 2 ? std::string("/start.htm") : "/plain.htm?" + std::string(300 + 100 * round, 'q');
    const std::u16string url = Url(path.c_str());
    ASSERT_TRUE(Go(path.c_str()));
    ASSERT_TRUE(Pump_until([&] {
      for (int offered = 0; offered < 20; ++offered) WebConnectionReportPages(0, 1);
      auto hold = browser_->HoldThread();
      CBrowserPage* main = browser_->GetMainPage();
      int pages = 0;
      for (CBrowserPage* page = main; page; page = browser_->GetNextPage(page)) ++pages;
      return hold.owns_lock() && !browser_->m_bNavigating && main->GetUrl() && url == main->GetUrl() &&
             pages == (round % 2 ? 3 : 1);
    }));
  }
}

TEST_F(BrowserPieKeysTest, TypingTabsAndReturnOfTheKeyRoadReachTheFieldsAndTheServer) {
  Load("form.htm",
       "<html><body><form action=\"/done.htm\"><input name=\"a\" value=\"\"><input name=\"b\" value=\"\">"
       "<input type=\"submit\" name=\"go\" value=\"Send\"></form></body></html>",
       3);
  const std::vector<HWND> edits = Windows_of(browser_->GetDocumentWindow(), u"ATL:EDIT");
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"a\" value=\"\">"));
  ASSERT_TRUE(Focused(edits[0]));
  Type("Hi");
  EXPECT_TRUE(Pump_until([&] { return Window_text(edits[0]) == u"Hi"; })) << qx::NarrowUtf8(Window_text(edits[0]));
  // One Tab moves one field on: the key the page gets back is never a
  // character for the client again.
  Key(9);
  ASSERT_TRUE(Focused(edits[1]));
  Type("x");
  EXPECT_TRUE(Pump_until([&] { return Window_text(edits[1]) == u"x"; })) << qx::NarrowUtf8(Window_text(edits[1]));
  EXPECT_EQ(GetFocus(), edits[1]);
  // Back on the first field its text is selected, to be typed over; End
  // goes past it.
  Key(0x0F00);
  ASSERT_TRUE(Focused(edits[0]));
  Key(0x4F00);
  Type("!");
  EXPECT_TRUE(Pump_until([&] { return Window_text(edits[0]) == u"Hi!"; })) << qx::NarrowUtf8(Window_text(edits[0]));
  EXPECT_EQ(Window_text(edits[1]), u"x");
  // Return on a field submits its form through the submit button.
  Key(13);
  EXPECT_EQ(Requested("/done.htm"), "GET /done.htm?a=Hi%21&b=x&go=Send HTTP/1.1");
}

// A link followed by Tab and Return on a page whose image the server holds
// unanswered: Back brings that page again, not the one before it, whether
// the link's page came or failed (the session's error pages).
TEST_F(BrowserPieKeysTest, ALinkFollowedOnAPageStillLoadingLeavesThePageForBack) {
  const struct {
    std::string href;
    const char* shown;
  } links[] = {{"/other.htm", "=other.htm\n"},
               {"/missing.htm", "=missing.htm\n"},
               {"/status/500", "=500\n"},
               {"http://127.0.0.1:1/gone.htm", "=gone.htm\n"}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.href);
    const size_t stalls = RequestsFor(kStall);
    ASSERT_NO_FATAL_FAILURE(FromPlainToAPageStillLoading(
        "<html><body><a href=\"" + link.href + "\">On</a><img src=\"/headers/stall?delay=60\"></body></html>",
        stalls));
    Key(9);
    Key(13);
    ASSERT_TRUE(Shows(link.shown)) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(WebConnectionGoBack(0));
    EXPECT_TRUE(Shows("=slow.htm\n")) << Tree();
    // Shown again, it asks for its image again.
    EXPECT_TRUE(Pump_until([&] { return RequestsFor(kStall) == stalls + 2; }));
    EXPECT_TRUE(browser_->CanGoBack());
    EXPECT_TRUE(browser_->CanGoForward());
  }
}

// Stop on a page whose image the server holds unanswered ends its load:
// the page stays as it came, the browser no longer navigates, the scanner
// the load turned off is on again, and a scan reaches the page's focused
// field, whether it came before the Stop (held back, then let go) or
// after. Back and Forward then go between the page before and this one.
// The browser used to navigate until the next page, holding every scan
// meanwhile, and a load long enough for the idle pass to turn the scanner
// off left it off when the load ended.
TEST_F(BrowserPieKeysTest, StopOnAPageStillLoadingLetsScansReachItsFocusedField) {
  browser_->m_sSettings.m_nPageLoadScannerState = 0;
  const struct {
    const char* code;
    bool beforeStop;
  } scans[] = {{"4006381333931", true}, {"123456", false}};
  for (const auto& scan : scans) {
    SCOPED_TRACE(scan.code);
    const size_t stalls = RequestsFor(kStall);
    ASSERT_NO_FATAL_FAILURE(FromPlainToAPageStillLoading(
        "<html><body><input name=\"a\"><input name=\"b\"><img src=\"/headers/stall?delay=60\"></body></html>",
        stalls));
    // The load's scanner off is done while the page loads.
    ASSERT_TRUE(ActionsDone());
    std::vector<HWND> edits;
    ASSERT_TRUE(Pump_until([&] {
      HWND first = Find_window(browser_->GetControlWindow(), u"ATL:EDIT");
      edits = first ? Windows_of(GetParent(first), u"ATL:EDIT") : std::vector<HWND>();
      return edits.size() == 2;
    }));
    SetFocus(edits[1]);
    ASSERT_NE(browser_->m_bNavigating, 0);
    const auto give = [&] {
      EXPECT_TRUE(WebConnectionHandleScanData(0, reinterpret_cast<const BYTE*>(scan.code),
                                              static_cast<int>(std::strlen(scan.code)), 53, 0));
    };
    if (scan.beforeStop) give();
    WebConnectionStop(0);
    ASSERT_TRUE(Loaded());
    if (!scan.beforeStop) give();
    EXPECT_TRUE(Pump_until([&] {
      WebConnectionIdle();
      return Window_text(edits[1]) == qx::WidenUtf8(scan.code);
    })) << qx::NarrowUtf8(Window_text(edits[1]));
    EXPECT_EQ(Window_text(edits[0]), u"");
    EXPECT_EQ(Tree(), "=slow.htm\n");
    ASSERT_TRUE(ActionsDone());
    EXPECT_EQ(browser_->m_nScannerMode, 0);
    EXPECT_TRUE(browser_->CanGoBack());
    ASSERT_TRUE(WebConnectionGoBack(0));
    ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(browser_->CanGoForward());
    ASSERT_TRUE(browser_->GoForward());
    EXPECT_TRUE(Shows("=slow.htm\n")) << Tree();
    EXPECT_TRUE(Pump_until([&] { return RequestsFor(kStall) == stalls + 2; }));
    WebConnectionStop(0);
    EXPECT_TRUE(Loaded());
  }
}

// Stop on a page whose image the server holds unanswered leaves the
// session monitor, and all else that tells of the page, as the same page
// complete would: the monitor hears the page, its web item and the
// browser's state (zoom, Back, Forward, Home, zoom enabled, the scanner
// put back), the page's title and active element are read, and the busy
// mark, the progress bar and the navigating flag end.
TEST_F(BrowserPieKeysTest, StopDuringALoadReportsThePageAsItsCompletionDoes) {
  const auto notices = [] {
    std::string out;
    for (const MonitorNotice& notice : Take_monitor_page_notices())
      out += std::to_string(notice.id) + " " + std::to_string(notice.session) + " " + notice.payload + "\n";
    for (const MonitorNotice& notice : Take_monitor_element_notices())
      out += std::to_string(notice.id) + " " + std::to_string(notice.session) + " " + notice.payload + "\n";
    return out;
  };
  Set_monitor_client_ready(1);
  const struct {
    const char* load;
    bool stopped;
  } loads[] = {{"completed", false}, {"stopped", true}};
  std::string reports[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(loads[i].load);
    const size_t stalls = RequestsFor(kStall);
    Write("page.htm", std::string("<html><head><title>Form</title></head><body><form><input name=\"a\"></form>") +
                          (loads[i].stopped ? "<img src=\"/headers/stall?delay=60\">" : "") + "</body></html>");
    ASSERT_TRUE(Go("/plain.htm"));
    ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(ActionsDone());
    notices();
    ASSERT_TRUE(Go("/page.htm"));
    ASSERT_TRUE(Shows("=page.htm\n")) << Tree();
    if (loads[i].stopped) {
      ASSERT_TRUE(Pump_until([&] { return RequestsFor(kStall) == stalls + 1; }));
      ASSERT_NE(browser_->m_bNavigating, 0);
      WebConnectionStop(0);
    }
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(ActionsDone());
    char element[500] = {};
    browser_->GetCurrentElementText(element, sizeof element);
    const WCHAR* title = browser_->GetTitle();
    reports[i] = notices() + "title " + (title ? qx::NarrowUtf8(title) : "-") + "\nelement " + element +
                 "\nnavigating " + std::to_string(browser_->m_bNavigating) + " busy " +
                 std::to_string(browser_->BusyDepth()) + " progress " + std::to_string(browser_->IsProgressShown()) +
                 "\nback " + std::to_string(browser_->CanGoBack()) + " forward " +
                 std::to_string(browser_->CanGoForward()) + " scanner " + std::to_string(browser_->m_nScannerMode) +
                 "\n";
  }
  EXPECT_NE(reports[0].find("150 0  " + server_.Url("/page.htm") + "\n"), std::string::npos) << reports[0];
  EXPECT_EQ(reports[1], reports[0]);
}

// Stop while the next page has not begun to come leaves the page shown:
// the browser no longer navigates, a scan reaches the page's field, the
// history keeps one entry, and a reload reloads the page shown, not the
// one stopped.
TEST_F(BrowserPieKeysTest, StopBeforeThePageComesLeavesTheOneShown) {
  Write("form.htm", "<html><body><input name=\"a\"></body></html>");
  ASSERT_TRUE(Go("/form.htm"));
  ASSERT_TRUE(Shows("=form.htm\n")) << Tree();
  ASSERT_TRUE(Loaded());
  ASSERT_TRUE(Go(kStall));
  ASSERT_TRUE(Pump_until([&] { return RequestsFor(kStall) == 1; }));
  ASSERT_NE(browser_->m_bNavigating, 0);
  WebConnectionStop(0);
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(Tree(), "=form.htm\n");
  EXPECT_TRUE(WebConnectionHandleScanData(0, reinterpret_cast<const BYTE*>("777"), 3, 53, 0));
  HWND edit = Find_window(browser_->GetControlWindow(), u"ATL:EDIT");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(Pump_until([&] {
    WebConnectionIdle();
    return Window_text(edit) == u"777";
  })) << qx::NarrowUtf8(Window_text(edit));
  EXPECT_EQ(browser_->HistoryCount(), 1);
  EXPECT_FALSE(browser_->CanGoBack());
  WebConnectionRefresh(0);
  EXPECT_TRUE(Pump_until([&] { return RequestsFor("/form.htm") == 2; }));
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(RequestsFor(kStall), 1u);
  EXPECT_EQ(Tree(), "=form.htm\n");
}

TEST_F(BrowserPieKeysTest, ReturnBreaksATextAreaLineAndASecondWithin200MsIsDropped) {
  LogAll();
  Load("area.htm",
       "<html><body><form action=\"/done.htm\"><textarea name=\"t\"></textarea><input name=\"a\" value=\"\">"
       "<input type=\"submit\" name=\"go\" value=\"Send\"></form></body></html>",
       3);
  HWND area = Find_window(browser_->GetDocumentWindow(), u"ATL:sbedit");
  HWND edit = Find_window(browser_->GetDocumentWindow(), u"ATL:EDIT");
  ASSERT_TRUE(area && edit);
  EXPECT_TRUE(browser_->FocusElement("", "<textarea name=\"t\">"));
  ASSERT_TRUE(Focused(area));
  Type("1");
  Key(13);
  Type("2");
  EXPECT_TRUE(Pump_until([&] { return Window_text(area) == u"1\r\n2"; })) << qx::NarrowUtf8(Window_text(area));
  // A Return the client was told of (a typed one) is the page's already:
  // the same key through the key road is dropped within 200 ms.
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"a\" value=\"\">"));
  ASSERT_TRUE(Focused(edit));
  qx::time::UseManualClock(1700000000000LL, 5000);
  WebConnectionCharTyped(0, 13);
  qx::time::AdvanceManualClock(150);
  Key(13);
  EXPECT_TRUE(Logged("CBrowser_PIE::HandleKey Return Ignored"));
  qx::time::AdvanceManualClock(50);
  Key(13);
  // The form's fetch may start on the manual clock: the clock goes back
  // only once the page it brings is loaded, or the fetch's silence check
  // takes the jump for a silent server and stops it before it is sent.
  EXPECT_EQ(Requested("/done.htm"), "GET /done.htm?t=1%0D%0A2&a=&go=Send HTTP/1.1");
  ASSERT_TRUE(Loaded());
  qx::time::UseRealClock();
  EXPECT_EQ(RequestsFor("/done.htm?t=1%0D%0A2&a=&go=Send"), 1u);
}

namespace {

// A window of the main thread that closes the session when told, as the
// client's main window does for a browser window gone (or the menu, or the
// console); whether that ran inside a key's handling.
constexpr UINT kCloseSession = WM_APP + 77;
bool g_insideKey = false;
bool g_closedInsideKey = false;
LRESULT CALLBACK Closer_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kCloseSession) return DefWindowProcW(window, message, wParam, lParam);
  g_closedInsideKey = g_insideKey;
  CloseWebConnection(0, 0);
  return 0;
}

}  // namespace

// A key typed while the focus is outside the page gives the page the
// focus; what waits for the main thread meanwhile runs after the key, not
// inside it. The key's handling let the main thread's
// messages run while it gave the focus, so a session closed by one of them
// (its browser window gone) destroyed the browser under the key, which
// then went on in freed memory.
TEST_F(BrowserPieKeysTest, AKeyThatGivesThePageTheFocusRunsNothingWaitingInsideIt) {
  Load("one.htm", "<html><body><form><input name=\"a\" value=\"\"></form></body></html>", 1);
  HWND edit = Find_window(browser_->GetDocumentWindow(), u"ATL:EDIT");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"a\" value=\"\">"));
  ASSERT_TRUE(Focused(edit));
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Closer_proc;
  windowClass.lpszClassName = u"QxW4aCloser";
  RegisterClassW(&windowClass);
  HWND closer = CreateWindowExW(0, u"QxW4aCloser", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(closer, nullptr);
  ClientPump pump;
  const struct {
    const char* waiting;
    bool closes;
  } cases[] = {{"nothing", false}, {"the session's close", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waiting);
    SetFocus(window_);
    ASSERT_TRUE(Focused(window_));
    g_closedInsideKey = false;
    if (c.closes) PostMessageW(closer, kCloseSession, 0, 0);
    g_insideKey = true;
    Key('x');
    g_insideKey = false;
    if (c.closes) {
      EXPECT_TRUE(Pump_until([] { return Web_browser(0) == nullptr; }));
      EXPECT_FALSE(g_closedInsideKey);
      browser_ = nullptr;
    } else {
      HWND control = browser_->GetControlWindow();
      EXPECT_TRUE(Pump_until([&] {
        HWND focus = GetFocus();
        return focus == control || IsChild(control, focus);
      }));
    }
  }
  DestroyWindow(closer);
}

namespace {

// The terminal window's stand-in: a page's start is sent to it by the
// browser thread, which holds its lock meanwhile.
bool g_pageStartServed = false;
LRESULT CALLBACK Terminal_stand_in_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 9470) g_pageStartServed = true;
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND Make_window(const char16_t* className, WNDPROC procedure) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.lpszClassName = className;
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, className, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The Client Information key shows its page through the browser thread's
// lock. While the main thread waits for it, it serves what the thread sends
// it (the thread holds the lock as it sends), and nothing else: the wait
// ran every waiting message, so a session closed by one of them destroyed
// the browser while the key's call was still inside it.
TEST_F(BrowserPieKeysTest, AWaitForTheBrowserThreadServesItsSendsAndRunsNothingPostedInsideIt) {
  Write("one.htm", "<html><body><p>one</p></body></html>");
  ASSERT_TRUE(Go("/one.htm"));
  ASSERT_TRUE(Loaded());
  HWND closer = Make_window(u"QxW4aCloser", &Closer_proc);
  HWND terminal = Make_window(u"QxW4aTerminal", &Terminal_stand_in_proc);
  ASSERT_TRUE(closer && terminal);
  HWND savedTerminal = g_hTerminalWnd;
  g_hTerminalWnd = terminal;
  const unsigned runOut = Browser_waits_run_out();
  ClientPump pump;
  g_pageStartServed = g_closedInsideKey = false;
  ASSERT_TRUE(Go("/done.htm"));
  // The thread starts the page under its lock and waits on its send.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) && std::chrono::steady_clock::now() < end)
    std::this_thread::yield();
  ASSERT_TRUE(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE);
  PostMessageW(closer, kCloseSession, 0, 0);
  g_insideKey = true;
  EXPECT_EQ(WebConnectionHandleKey(0, 0x1900, 1), 1);
  g_insideKey = false;
  EXPECT_TRUE(g_pageStartServed);
  EXPECT_FALSE(g_closedInsideKey);
  EXPECT_EQ(Browser_waits_run_out(), runOut);
  EXPECT_TRUE(Pump_until([] { return Web_browser(0) == nullptr; }));
  browser_ = nullptr;
  g_hTerminalWnd = savedTerminal;
  DestroyWindow(terminal);
  DestroyWindow(closer);
}

namespace {

// Whether a close of the session, posted before `call` with the client's
// pump in place, ran after the call (not inside it) and closed the
// session's browser.
template <class Call>
bool Closed_after(Call call) {
  HWND closer = Make_window(u"QxW4aCloser", &Closer_proc);
  if (!closer) return false;
  ClientPump pump;
  g_closedInsideKey = false;
  PostMessageW(closer, kCloseSession, 0, 0);
  g_insideKey = true;
  call();
  g_insideKey = false;
  const bool after = !g_closedInsideKey && Pump_until([] { return Web_browser(0) == nullptr; });
  DestroyWindow(closer);
  return after;
}

}  // namespace

// A frame navigated by name waits for the frame to come; meanwhile the
// main thread serves what the browser thread sends it, and nothing posted:
// the wait ran every waiting message, so a session closed by one of them
// destroyed the browser while the call was still inside it.
TEST_F(BrowserPieKeysTest, AWaitForAFrameRunsNothingPostedInsideIt) {
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Loaded());
  EXPECT_TRUE(Closed_after([&] {
    // The page has no such frame: the call waits its whole second.
    EXPECT_EQ(WebConnectionNavigatePostData(0, "S4", server_.Url("/left.htm").c_str(), nullptr, 0), 1);
  }));
  browser_ = nullptr;
  EXPECT_EQ(RequestsFor("/left.htm"), 0u);
}

// A browser made for the session waits for its thread to start, serving
// only what the thread sends: a close of the session run there found no
// browser yet, and the browser stored after it outlived the close.
TEST_F(BrowserPieKeysTest, ABrowserMadeForTheSessionRunsNothingPostedWhileItsThreadStarts) {
  browser_ = nullptr;
  ASSERT_TRUE(CloseWebConnection(0, 0));
  EXPECT_TRUE(Closed_after([&] { EXPECT_TRUE(CreateWebConnection(0, record_.get())); }));
}

TEST_F(BrowserPieKeysTest, ConsoleKeysClickTheirButtonsInModeTwoOrOnAConsoleAddress) {
  const std::string page =
      "<html><body><form action=\"/done.htm\"><input name=\"a\" value=\"\">"
      "<input type=\"submit\" name=\"k\" value=\"^ Up\"><input type=\"submit\" name=\"k\" value=\"F3 Save\">"
      "<input type=\"submit\" name=\"k\" value=\"v\"></form></body></html>";
  std::filesystem::create_directories(root_ / "webconsole");
  Write("webconsole/run", page);
  const struct {
    int mode;
    const char* path;
    WORD key;
    const char* clicked;  // the button's value, null for none
  } cases[] = {
      {2, "/console.htm", 0x3D00, "F3+Save"}, {2, "/console.htm", 0x5100, "v"},
      {2, "/console.htm", 0x4900, "%5E+Up"},  {1, "/console.htm", 0x3D00, nullptr},
      {1, "/webconsole/run", 0x3D00, "F3+Save"}, {0, "/webconsole/run", 0x3D00, nullptr},
      {2, "/console.htm", 0x3E00, nullptr},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.key));
    Write("console.htm", page);
    // A console's address is its own; the other page is fetched anew each
    // time.
    const std::string path =
        std::string(c.path) + (std::string(c.path) == "/console.htm" ? "?" + std::to_string(round++) : "");
    const size_t asked = server_.Requests().size();
    ASSERT_TRUE(Go(path.c_str()));
    // The page before has the same fields: the key waits for this page's
    // load to reach the server and run to its end, as a person sees it.
    ASSERT_TRUE(Pump_until([&] {
      const auto requests = server_.Requests();
      for (size_t i = asked; i < requests.size(); ++i)
        if (requests[i].raw.rfind("GET " + path + " ", 0) == 0) return true;
      return false;
    }));
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(Pump_until([&] {
      const std::string table = Field_table(browser_);
      return std::count(table.begin(), table.end(), '\n') == 4;
    }));
    browser_->m_sSettings.m_nControlOption18 = c.mode;
    const size_t before = server_.Requests().size();
    Key(c.key);
    if (c.clicked) {
      const std::string wanted = std::string("GET /done.htm?a=&k=") + c.clicked + " HTTP/1.1";
      EXPECT_TRUE(Pump_until([&] {
        const auto requests = server_.Requests();
        for (size_t i = before; i < requests.size(); ++i)
          if (requests[i].raw.rfind(wanted + "\r\n", 0) == 0) return true;
        return false;
      }));
    } else {
      // The button is clicked at once or never: a later navigation shows
      // that none was.
      ASSERT_TRUE(Go("/plain.htm"));
      ASSERT_TRUE(Shows("=plain.htm\n"));
      for (size_t i = before; i < server_.Requests().size(); ++i)
        EXPECT_EQ(server_.Requests()[i].raw.find("/done.htm"), std::string::npos);
    }
  }
}

TEST_F(BrowserPieKeysTest, OnlyFunctionKeysOfThePageAreTheClients) {
  Load("plain2.htm", "<html><body><form><input name=\"a\"></form></body></html>", 1);
  HWND control = browser_->GetDocumentWindow();
  HWND edit = Find_window(control, u"ATL:EDIT");
  const struct {
    HWND window;
    UINT message;
    WPARAM key;
    int taken;
  } cases[] = {{control, WM_KEYDOWN, VK_F1, 1},  {edit, WM_KEYUP, VK_F12, 1},     {edit, WM_SYSKEYDOWN, VK_F5, 1},
               {edit, WM_KEYDOWN, VK_F13, 0},    {edit, WM_KEYDOWN, VK_TAB, 0},    {edit, WM_KEYDOWN, 'A', 0},
               {edit, WM_CHAR, VK_F1, 0},        {window_, WM_KEYDOWN, VK_F1, 0}, {edit, WM_KEYDOWN, 0, 0}};
  for (const auto& c : cases) {
    MSG message{c.window, c.message, c.key, 1, 0, {}};
    int handled = 7;
    EXPECT_EQ(browser_->InterceptKey(&message, &handled), c.taken) << c.message << " " << c.key;
    EXPECT_EQ(handled, 0);
  }
}

TEST_F(BrowserPieKeysTest, DraggingThePageScrollsItEitherWayAndHiddenBarsStayHidden) {
  std::string paragraphs;
  for (int i = 0; i < 80; ++i) paragraphs += "<p>line " + std::to_string(i) + "</p>";
  Write("long.htm", "<html><body>" + paragraphs + "</body></html>");
  ASSERT_TRUE(Go("/long.htm"));
  ASSERT_TRUE(Shows("=long.htm\n"));
  HWND control = browser_->GetDocumentWindow();
  ASSERT_TRUE(Pump_until([&] { return (GetWindowLongW(control, GWL_STYLE) & WS_VSCROLL) != 0; }));
  // Page Down without a console scrolls the page, once its load has ended
  // (the load's end applies the zoom setting, whose layout puts the page
  // back at its top).
  ASSERT_TRUE(Loaded());
  SetFocus(control);
  Key(0x5100);
  int start = 0;
  ASSERT_TRUE(Pump_until([&] { return (start = Scroll_position(control, SB_VERT)) > 100; })) << start;
  browser_->m_sSettings.m_nDragScrolling = 1;
  const struct {
    int follows;
    int moved;  // by the stylus moving up 20 pixels
  } cases[] = {{1, 20}, {0, -20}};
  for (const auto& c : cases) {
    browser_->m_sSettings.m_bDragFollowsStylus = c.follows;
    const int from = Scroll_position(control, SB_VERT);
    // Sent, so that each is handled before the test reads the bar.
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 150));
    SendMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 130));
    EXPECT_EQ(Scroll_position(control, SB_VERT), from + c.moved) << c.follows;
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(100, 130));
    EXPECT_TRUE(Pump_until([&] { return Scroll_position(control, SB_VERT) == from + c.moved; }));
    Handle_posted_scrolls(control);
  }
  // Hidden bars are taken off the page windows as they move, and the
  // page's next layout leaves them off.
  browser_->m_sSettings.m_bHideHScrollBar = 1;
  browser_->m_sSettings.m_bHideVScrollBar = 1;
  SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(GetWindowLongW(control, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
  SendMessageW(control, WM_SIZE, SIZE_RESTORED, MAKELPARAM(240, 300));
  EXPECT_TRUE(Pump_until([&] { return (GetWindowLongW(control, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) == 0; }));
}

namespace {

// A panel that records what it was asked (on the browser thread).
std::mutex g_panelLock;
std::vector<DWORD> g_panelCalls;
std::vector<DWORD> Panel_calls() {
  std::lock_guard<std::mutex> hold(g_panelLock);
  return g_panelCalls;
}
DWORD Panel_status() { return 0; }
BOOL Panel_show(DWORD flags) {
  std::lock_guard<std::mutex> hold(g_panelLock);
  g_panelCalls.push_back(flags);
  return TRUE;
}
BOOL Panel_info(SIPINFO*) { return FALSE; }
BOOL Panel_method(ImClsid*) { return FALSE; }
BOOL Panel_methods(IMENUMPROC) { return FALSE; }
const SipFunctions kRecordingPanel{&Panel_status, &Panel_show, &Panel_info, &Panel_method, &Panel_methods, &Panel_info};

}  // namespace

TEST_F(BrowserPieKeysTest, TheAutomaticPanelIsRaisedAsTheActiveFieldChanges) {
  Load("panel.htm", "<html><body><form><input name=\"a\"><input name=\"b\"></form></body></html>", 2);
  Sip_reset_for_test();
  Sip_use_functions_for_test(&kRecordingPanel);
  {
    std::lock_guard<std::mutex> hold(g_panelLock);
    g_panelCalls.clear();
  }
  g_pSettings->WebOption20 = 0;
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"a\">"));
  ASSERT_TRUE(Focused(Find_window(browser_->GetDocumentWindow(), u"ATL:EDIT")));
  g_pSettings->WebOption20 = 1;
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"b\">"));
  EXPECT_TRUE(Pump_until([&] { return !Panel_calls().empty(); }));
  Sip_reset_for_test();
  for (DWORD flags : Panel_calls()) EXPECT_EQ(flags, static_cast<DWORD>(SIPF_ON));
}

// The active field is looked at again on a page window's messages at most
// every 100 ms of the clock (focus changes aside).
TEST_F(BrowserPieKeysTest, TheActiveFieldIsTestedAtMostEvery100Ms) {
  Load("rate.htm", "<html><body><form><input name=\"a\" value=\"\"></form></body></html>", 1);
  HWND edit = Find_window(browser_->GetDocumentWindow(), u"ATL:EDIT");
  EXPECT_TRUE(browser_->FocusElement("", "<input name=\"a\" value=\"\">"));
  ASSERT_TRUE(Focused(edit));
  Set_monitor_client_ready(1);
  EXPECT_TRUE(Pump_until([&] { return !Take_monitor_element_notices().empty(); }));
  qx::time::UseManualClock(1700000000000LL, 5000);
  // A message at the start of the clock's 100 ms runs the test; then the
  // field's own change reaches no report within the 100 ms.
  SendMessageW(browser_->GetDocumentWindow(), WM_NULL, 0, 0);
  Take_monitor_element_notices();
  qx::time::AdvanceManualClock(50);
  SetWindowTextW(edit, u"x");
  EXPECT_TRUE(Take_monitor_element_notices().empty());
  qx::time::AdvanceManualClock(50);
  SendMessageW(browser_->GetDocumentWindow(), WM_NULL, 0, 0);
  const std::vector<MonitorNotice> notices = Take_monitor_element_notices();
  qx::time::UseRealClock();
  Set_monitor_client_ready(0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].id, 155u);
  EXPECT_NE(notices[0].payload.find("x"), std::string::npos);
}

// Keys and taps on a page window reach the page unless the monitor controls
// the device or the out-of-range notice shows; the taps go on while
// dragging is on (dragging never swallows a tap).
TEST_F(BrowserPieKeysTest, InputIsSwallowedUnderMonitorControlAndTheOutOfRangeNotice) {
  std::string paragraphs;
  for (int i = 0; i < 80; ++i) paragraphs += "<p>line " + std::to_string(i) + "</p>";
  Load("swallow.htm", "<html><body><form><input name=\"a\"></form>" + paragraphs + "</body></html>", 1);
  HWND control = browser_->GetDocumentWindow();
  ASSERT_TRUE(Pump_until([&] { return (GetWindowLongW(control, GWL_STYLE) & WS_VSCROLL) != 0; }));
  const struct {
    const char* name;
    int monitor, outOfRange, dragging;
    bool reaches;
  } cases[] = {
      {"free", 0, 0, 0, true},      {"monitor", 1, 0, 0, false},  {"monitor 2", 2, 0, 1, false},
      {"out of range", 0, 1, 0, false}, {"dragging", 0, 0, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set_monitor_control_mode(c.monitor);
    browser_->SetOutOfRangeShown(c.outOfRange);
    browser_->m_sSettings.m_nDragScrolling = c.dragging;
    SetFocus(window_);
    ASSERT_TRUE(Focused(window_));
    const int from = Scroll_position(control, SB_VERT);
    SendMessageW(control, WM_KEYDOWN, VK_NEXT, 1);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 200));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
    Set_monitor_control_mode(0);
    browser_->SetOutOfRangeShown(0);
    if (c.reaches) {
      EXPECT_GT(Scroll_position(control, SB_VERT), from);
      EXPECT_TRUE(Pump_until([&] { return GetFocus() != window_; }));
    } else {
      EXPECT_EQ(Scroll_position(control, SB_VERT), from);
      EXPECT_EQ(GetFocus(), window_);
    }
    Handle_posted_scrolls(control);
    SendMessageW(control, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    ASSERT_EQ(Scroll_position(control, SB_VERT), 0);
  }
}

// A text answer that carries META tags: the kind-1 browser reads a page's
// commands from the cached answer, and one whose stated type is not a
// page's gives it none, so none of its tags commands the client.
TEST_F(BrowserPieLiveTest, ATextAnswersTagsCommandNothing) {
  Write("note.txt", "<html><head><meta http-equiv=\"OnLoaded\" content=\"next.htm\"></head></html>");
  Open();
  ASSERT_TRUE(Go("/note.txt"));
  ASSERT_TRUE(Shows("=note.txt\n")) << Tree();
  {
    auto hold = browser_->HoldThread();
    CBrowserPage* main = browser_->GetMainPage();
    EXPECT_EQ(std::string(main->m_pszSource ? main->m_pszSource : "", main->m_nSourceLength), "");
  }
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  EXPECT_EQ(RequestsFor("/next.htm"), 0u);
}

// An http page reached from a device start page asks for the host's Back,
// Forward and Home by every road a page has (tests/client/web/
// ida_page_roads.h): none leads into the device page; the person's own
// Back still does.
TEST_F(BrowserPieLiveTest, AnHttpPagesIdaMovesDoNotLeadIntoADevicePage) {
  Open();
  // The kind-1 history is the browser's own, and its entry moves at once
  // as a move is asked: the entry shown must not be a device page. (After
  // a page's ask the kind-1 browser reports no title for the next page,
  // and its history may hold the page asking twice: the completion after
  // a cancelled navigation is not read.)
  auto entry = [&] { return browser_->HistoryUrl(browser_->HistoryIndex(), nullptr); };
  qx::test::IdaRoadBrowser b{
      browser_, [&](const char* name, const std::string& html) { Write(name, html); },
      [&](const char16_t* path, const std::string& html) { WriteDeviceFile(path, html); },
      [&](const char* path) { return Url(path); },
      [&] {
        auto hold = browser_->HoldThread();
        return std::u16string(browser_->GetTitle() ? browser_->GetTitle() : u"");
      },
      [&] { return browser_->m_bNavigating != 0; },
      [&](const std::u16string&, int) {
        Pump_until([&] { return !browser_->m_bNavigating; });
        return !entry().starts_with(u"file:");
      },
      [&] {
        for (int backs = 0; backs < 3 && entry() != u"file:///start.htm"; ++backs) browser_->GoBack();
        return entry() == u"file:///start.htm";
      },
      [&](const std::u16string& url) {
        // The page shown is in the history once its entry is there.
        ASSERT_TRUE(Pump_until([&] { return entry() == url; }));
      }};
  qx::test::Drive_ida_page_roads(b);
}
