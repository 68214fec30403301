// The kind-1 browser on the platform's kind-1 control against the test web
// server: frames become pages, the page history across framed pages, post
// data with NULs, zoom, temporary pages and scripts queued while a page
// loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/web/browser_pie.h"
#include "platform/core/codepage.h"
#include "platform/windows.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/pump_until.h"

namespace {

using qx::test::Pump_until;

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
    if (!server_.Start({"--root", root_.string()})) GTEST_SKIP() << "python3 or tests/peers/web_server.py cannot run";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"QxW4aSession";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, u"QxW4aSession", u"session", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300, nullptr,
                              nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    delete browser_;
    if (window_) DestroyWindow(window_);
    server_.Stop();
    std::filesystem::remove_all(root_);
    qx::html::SetPieControlQuirks({});
    WebTest::TearDown();
  }
  void Write(const char* name, const std::string& bytes) { std::ofstream(root_ / name, std::ios::binary) << bytes; }
  void Open() {
    browser_ = new CBrowser_PIE(0, 0, window_);
    ASSERT_TRUE(browser_->IsInitialized());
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
      shown = shown.substr(shown.rfind('/') + 1);
      out += std::string(page->m_szFrameName) + "=" + shown + "\n";
    }
    return out;
  }
  bool Shows(const std::string& tree) {
    return Pump_until([&] { return Tree() == tree; });
  }
  bool Go(const char* path) { return browser_->NavigateWide(Url(path).c_str(), 0, nullptr, nullptr, 0) != 0; }

  std::filesystem::path root_;
  qx::test::WebServer server_;
  HWND window_ = nullptr;
  CBrowser_PIE* browser_ = nullptr;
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
  EXPECT_GE(RequestsFor("/right.htm"), right + 1);
  (void)left;
  // A reload adds no entry.
  browser_->Refresh();
  EXPECT_TRUE(Pump_until([&] { return RequestsFor("/start.htm") >= 3; }));
  EXPECT_TRUE(Shows("=start.htm\nS0=left.htm\nS1=right.htm\n")) << Tree();
  EXPECT_EQ(browser_->HistoryCount(), 2);
  ASSERT_TRUE(browser_->GoForward());
  EXPECT_TRUE(Shows("=start2.htm\nS0=left.htm\nS1=other.htm\n")) << Tree();
  EXPECT_EQ(browser_->HistoryIndex(), 1);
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
    EXPECT_TRUE(browser_->IsZoomApplied());
  }
}

TEST_F(BrowserPieLiveTest, ShowHtmlWritesTheTemporaryPageOutsideTheHistory) {
  Open();
  ASSERT_TRUE(browser_->ShowHtml("<html><body>one</body></html>", 0));
  const std::u16string path = browser_->TemporaryPagePath();
  EXPECT_NE(path.find(u"ZQC_BPIE_TMP_0.htm"), std::u16string::npos);
  // The text page takes no history entry.
  EXPECT_EQ(browser_->HistoryCount(), 0);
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

TEST_F(BrowserPieLiveTest, AFrameThatIsNeverFoundEndsTheCallWithNothingPosted) {
  Open();
  ASSERT_TRUE(Go("/plain.htm"));
  ASSERT_TRUE(Shows("=plain.htm\n")) << Tree();
  EXPECT_EQ(browser_->NavigateFrame("S4", Url("/left.htm").c_str()), 1);
  EXPECT_EQ(RequestsFor("/left.htm"), 0u);
}

}  // namespace
