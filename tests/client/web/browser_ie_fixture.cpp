/*
 * Sets up a browser in a session window beside a web server that serves a temporary folder. A test
 * writes pages into the folder, opens the browser, navigates, then polls until the wanted state
 * shows. The browser works on its own thread, so its page tree and title are copied while that
 * thread is held. SetUp makes no browser, which lets a test set control quirks before the control
 * exists.
 */
#include "tests/client/web/browser_ie_fixture.h"

#include <unistd.h>

#include <fstream>

#include "platform/core/codepage.h"
#include "platform/html/web_browser.h"
#include "tests/support/pump_until.h"

namespace qx::test {

std::vector<WPARAM> g_sessionChars;
std::vector<LPARAM> g_sessionCharParams;
std::vector<WPARAM> g_sessionKeyDowns;

namespace {

// Characters stop here, while key-downs are recorded and still get default handling.
LRESULT CALLBACK Session_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHAR) {
    g_sessionChars.push_back(wParam);
    g_sessionCharParams.push_back(lParam);
    return 0;
  }
  if (message == WM_KEYDOWN) g_sessionKeyDowns.push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void BrowserIeTest::SetUp() {
  WebTest::SetUp();
  root_ = std::filesystem::temp_directory_path() / ("w1b_pages_" + std::to_string(getpid()));
  std::filesystem::create_directories(root_);
  ASSERT_TRUE(server_.Start({"--root", root_.string()})) << server_.Failure();
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Session_proc;
  windowClass.lpszClassName = u"QxW1bSession";
  // From the second test in a process the name is already registered and this call fails; the
  // window is then made from the earlier registration.
  RegisterClassW(&windowClass);
  window_ = CreateWindowExW(0, u"QxW1bSession", u"session", WS_POPUP | WS_VISIBLE, 0, 0, 240, 300, nullptr, nullptr,
                            nullptr, nullptr);
  g_sessionChars.clear();
  g_sessionCharParams.clear();
  g_sessionKeyDowns.clear();
}

void BrowserIeTest::TearDown() {
  // The browser goes before the window it was given. A test that closed it early leaves null here,
  // which delete accepts.
  delete browser_;
  browser_ = nullptr;
  if (window_) DestroyWindow(window_);
  server_.Stop();
  std::filesystem::remove_all(root_);
  // Quirks outlive the fixture, so they are reset for the next test.
  qx::html::SetWebBrowserQuirks({});
  WebTest::TearDown();
}

void BrowserIeTest::Write(const char* name, const std::string& bytes) {
  std::ofstream(root_ / name, std::ios::binary) << bytes;
}

void BrowserIeTest::Open(int option5, int option6) {
  browser_ = new CBrowser_IE(0, 0, window_, 0, 0);
  browser_->m_sSettings.m_nControlOption5 = option5;
  browser_->m_sSettings.m_nControlOption6 = option6;
  ASSERT_TRUE(browser_->IsInitialized());
}

std::u16string BrowserIeTest::Url(const char* path) { return WidenUtf8(server_.Url(path)); }

size_t BrowserIeTest::RequestsFor(const std::string& path) {
  size_t n = 0;
  // The spaces match a whole request target: "GET /right.htm?1 HTTP/1.1" does not count for
  // "/right.htm".
  for (const auto& r : server_.Requests())
    if (r.raw.find(" " + path + " ") != std::string::npos) ++n;
  return n;
}

std::string BrowserIeTest::Tree() {
  // Held for the whole walk, since the browser thread can rebuild and free pages.
  auto hold = browser_->HoldThread();
  std::string out;
  for (CBrowserPage* page = browser_->GetMainPage(); page; page = browser_->GetNextPage(page)) {
    out += std::string(page->m_szFrameName) + "=" +
           std::string(page->GetSource() ? page->GetSource() : "", page->GetSourceLength()) + "\n";
  }
  return out;
}

std::u16string BrowserIeTest::Title() {
  auto hold = browser_->HoldThread();
  const WCHAR* title = browser_->GetTitle();
  return title ? title : u"";
}

bool BrowserIeTest::Shows(const std::string& tree) {
  return Pump_until([&] { return Tree() == tree; });
}

bool BrowserIeTest::Load(const char* name, const std::string& html) {
  Write(name, html);
  const std::string path = std::string("/") + name;
  if (!browser_->NavigateWide(Url(path.c_str()).c_str(), 0, nullptr, nullptr, 0)) return false;
  return Pump_until([&] {
    auto hold = browser_->HoldThread();
    CBrowserPage* main = browser_->GetMainPage();
    return main && main->GetSource() && std::string(main->GetSource(), main->GetSourceLength()) == html &&
           browser_->GetDocumentWindow() != nullptr && !browser_->m_bNavigating;
  });
}

std::u16string BrowserIeTest::RunAndWait(const std::u16string& code) {
  // A new number each run keeps an earlier run's title from ending the wait.
  const std::u16string mark = u"mark" + WidenUtf8(std::to_string(++mark_));
  const std::u16string script = code + u"; document.title = document.title + '|" + mark + u"';";
  if (browser_->GetMainPage()->CallScript(script.c_str(), 0) < 0) return u"";
  std::u16string title;
  Pump_until([&] {
    title = Title();
    return title.size() >= mark.size() && title.compare(title.size() - mark.size(), mark.size(), mark) == 0;
  });
  // Cuts the mark and its separator: "l|mark1" has 7 characters, the mark 5, so 7 - 5 - 1 leaves
  // "l".
  return title.size() > mark.size() ? title.substr(0, title.size() - mark.size() - 1) : u"";
}

}  // namespace qx::test
