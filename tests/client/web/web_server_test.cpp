// The system settings and the cache and cookie clearing of WEB connections
// against the test web server, through the platform's http stack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <memory>
#include <string>

#include "client/net/telnet_session.h"
#include "client/runtime/session.h"
#include "client/web/browser_settings.h"
#include "client/web/web_connect.h"
#include "client/shell/power_notify.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_key_offer.h"
#include "platform/core/codepage.h"
#include "client/net/printer_jobs.h"
#include "client/shell/app.h"
#include "client/net/tcp_printer.h"
#include "tests/client/peripherals/scanner_fixture.h"
#include "tests/client/scan_test_support.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/wait_scale.h"

namespace {

// Drives WEB connections and the http stack against a local web server and compares what the
// server logged with what was expected. The builder makes each connection's browser a TestBrowser,
// which records navigations instead of fetching them; the tests then request those addresses
// themselves, so that the query reaches the server. Pages are fetched with Get and handed to the
// browser by Show, which also sets off the events they raise on loading. Cache and cookie tests
// read the url cache directly, and the last tests bring in a scanner library and a printer peer.
// The server and the builder must be in place before a connection is created.
constexpr const char16_t* kInternet = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The builder receives the kind first, while TestBrowser takes the session first. Since it makes
// nothing but TestBrowser objects, the tests may static_cast the result of Web_browser.
CBrowser* Build(int kind, int session, int, HWND) { return new qx::test::TestBrowser(session, kind); }

class WebServerTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    // A fatal failure here ends SetUp and skips the test body, but gtest still runs TearDown.
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    Set_browser_builder(Build);
    InitWebConnections();
    g_nActiveSession = 0;
    record_ = std::make_unique<TelnetSession>();
    std::memset(record_.get(), 0, sizeof(TelnetSession));
    internet_ = InternetOpenW(u"WebTest", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  }
  void TearDown() override {
    // The handle is still null when SetUp stopped early.
    if (internet_) InternetCloseHandle(internet_);
    // The connections were given a bare pointer to record_, which the fixture destroys after
    // TearDown, so they are closed while it is still valid.
    CloseAllWebConnections();
    // Put back so that later tests do not get browsers from this builder.
    Set_browser_builder(nullptr);
    server_.Stop();
    WebTest::TearDown();
  }
  // The body of a GET of the path; empty on failure.
  std::string Get(const std::string& path) {
    HINTERNET connection =
        InternetConnectW(internet_, u"127.0.0.1", server_.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) return {};
    const std::u16string object = qx::WidenUtf8(path);
    // The reload flag makes the request go to the server even when the page is in the cache;
    // LastRequestLine depends on that.
    HINTERNET request =
        HttpOpenRequestW(connection, u"GET", object.c_str(), nullptr, nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
    // The request handle may be null here, so only the handles that were opened are closed.
    if (!request || !HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
      if (request) InternetCloseHandle(request);
      InternetCloseHandle(connection);
      return {};
    }
    std::string body;
    char chunk[4096];
    // A successful read of 0 bytes marks the end of the body; a failed read ends the loop too.
    DWORD read = 0;
    while (InternetReadFile(request, chunk, sizeof(chunk), &read) && read) body.append(chunk, read);
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    return body;
  }
  // The page at `path`, fetched from the server, shown in the browser.
  void Show(qx::test::TestBrowser* browser, const std::string& path) {
    const std::string body = Get(path);
    EXPECT_FALSE(body.empty()) << path;
    // The address goes in before the source: parsing can raise navigations at once, and their
    // relative targets need the page's address.
    browser->Page()->SetUrl(qx::WidenUtf8(server_.Url(path)).c_str());
    browser->Page()->SetSource(body.c_str(), static_cast<int>(body.size()));
  }
  // The request line of the newest request the server logged.
  std::string LastRequestLine() {
    const auto requests = server_.Requests();
    if (requests.empty()) return {};
    // Cuts the raw request at its first line end, leaving for example "GET /sized HTTP/1.0".
    return requests.back().raw.substr(0, requests.back().raw.find("\r\n"));
  }
  // The URLs of the cache entries.
  static std::vector<std::string> CacheUrls() {
    std::vector<std::string> urls;
    std::vector<BYTE> buffer(8192);
    // The entry is laid over the buffer and its strings lie in the same memory, so the URL is
    // copied out before the next entry overwrites it. An entry has to fit the 8192 bytes.
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    DWORD size = static_cast<DWORD>(buffer.size());
    HANDLE find = FindFirstUrlCacheEntryW(nullptr, info, &size);
    if (!find) return urls;
    do {
      urls.push_back(qx::NarrowUtf8(info->lpszSourceUrlName ? info->lpszSourceUrlName : u""));
      // The size is both input and output: the call leaves the entry's size in it, so the full
      // room is stated again before the next one.
      size = static_cast<DWORD>(buffer.size());
    } while (FindNextUrlCacheEntryW(find, info, &size));
    FindCloseUrlCache(find);
    return urls;
  }
  static int CookieEntries() {
    int count = 0;
    // The stack lists stored cookies among the cache entries, with URLs that begin "cookie:".
    for (const std::string& url : CacheUrls()) count += url.rfind("cookie:", 0) == 0 ? 1 : 0;
    return count;
  }
  // The body kept as the URL's cache entry, as the protocol handler does.
  void Cache(const std::string& path, const std::string& body) {
    const std::u16string url = qx::WidenUtf8(server_.Url(path));
    WCHAR file[MAX_PATH] = {};
    // This only names a file for the body. The entry exists once CommitUrlCacheEntryW has run,
    // after the body is written and the handle closed.
    ASSERT_TRUE(CreateUrlCacheEntryW(url.c_str(), 0, u"htm", file, 0));
    HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(handle, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    CloseHandle(handle);
    // Zero times mean that no expiry and no modification date are recorded.
    FILETIME none = {};
    ASSERT_TRUE(CommitUrlCacheEntryW(url.c_str(), file, none, none, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr,
                                     nullptr));
  }

  qx::test::WebServer server_;
  std::unique_ptr<TelnetSession> record_;
  HINTERNET internet_ = nullptr;
};

TEST_F(WebServerTest, Http10WhileTheSessionIsOpenAnd11Afterwards) {
  // The registry allows 1.1, so the 1.0 seen below comes from the open connection, and the 1.1
  // after closing shows the setting restored. The internet handle was opened in SetUp, so the
  // change has to reach a handle already in use.
  SetValue(HKEY_CURRENT_USER, kInternet, u"EnableHttp1_1", 1);
  config_->WebOption3 = 0;
  ASSERT_TRUE(CreateWebConnection(0, record_.get()));
  ASSERT_EQ(Get("/sized").empty(), false);
  EXPECT_EQ(LastRequestLine(), "GET /sized HTTP/1.0");
  CloseAllWebConnections();
  ASSERT_EQ(Get("/sized").empty(), false);
  EXPECT_EQ(LastRequestLine(), "GET /sized HTTP/1.1");
}

TEST_F(WebServerTest, ClearingLeavesNoCacheEntryAndNoCookie) {
  // The cookie has an expiry date, so it is stored as an entry; a cookie for the session alone
  // would have none to count.
  ASSERT_EQ(Get("/cookies/set?kind=expires&name=kept&value=1"), "set\r\n");
  Cache("/sized", Get("/sized"));
  ASSERT_EQ(Get("/cookies/echo"), "kept=1");
  ASSERT_EQ(CookieEntries(), 1);
  // Counted before the deletion, so that the page entry can be shown to survive: the total must
  // fall by exactly one.
  const size_t entries = CacheUrls().size();
  ASSERT_GE(entries, 2u) << "the pages and the cookie entry";
  DeleteCookies();
  EXPECT_EQ(CookieEntries(), 0);
  EXPECT_EQ(CacheUrls().size(), entries - 1) << "only the cookie entry went";
  EXPECT_EQ(Get("/cookies/echo"), "");
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  // The echoed body is empty, and the server's raw request confirms that no cookie header was
  // sent.
  EXPECT_EQ(requests.back().raw.find("Cookie:"), std::string::npos) << requests.back().raw;
  ClearUrlCache();
  EXPECT_TRUE(CacheUrls().empty());
}

TEST_F(WebServerTest, TheFirstConnectionClearsBoth) {
  // Both options are set first because the clearing happens inside CreateWebConnection.
  config_->WebOption31 = 1;
  config_->WebOption34 = 1;
  ASSERT_EQ(Get("/cookies/set?kind=maxage&name=m&value=2"), "set\r\n");
  Cache("/sized", Get("/sized"));
  ASSERT_GE(CacheUrls().size(), 2u);
  ASSERT_TRUE(CreateWebConnection(0, record_.get()));
  EXPECT_TRUE(CacheUrls().empty());
  EXPECT_EQ(Get("/cookies/echo"), "");
}

// A fixture page fetched from the server commands the client; each
// navigation it causes is fetched again, and the server sees its query.
TEST_F(WebServerTest, FixturePagesSendTheirEventsToTheServer) {
  ASSERT_TRUE(CreateWebConnection(0, record_.get()));
  auto* browser = static_cast<qx::test::TestBrowser*>(Web_browser(0));
  ASSERT_NE(browser, nullptr);
  // Set before any page opens, since the device page reports these values while it loads.
  g_PowerNotify.acLineStatus = 0;
  g_PowerNotify.batteryPercent = 57;
  g_PowerNotify.backupPercent = 100;
  g_PowerNotify.batteryType = 255;
  const auto open = [&](const std::string& path) { Show(browser, path); };
  // Each navigation the browser was asked for, requested from the server.
  const auto requested = [&]() {
    std::vector<std::string> lines;
    for (const std::string& call : browser->calls) {
      if (call.rfind("Navigate:", 0) != 0) continue;
      const std::string url = call.substr(9);
      const std::string prefix = server_.Url("/");
      EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
      Get(url.substr(prefix.size() - 1));
      lines.push_back(LastRequestLine());
    }
    browser->calls.clear();
    return lines;
  };
  open("/commands_keys.html");
  // Uses up whatever the page did on loading, so the next comparison holds the keys' navigations
  // alone.
  requested();
  // Return arrives as 13 and 0x3B00 as its decimal value 15104 under f1. The x, 120, has no event
  // of its own here and falls to the catch-all.
  WebConnectionHandleKey(0, 13, 0);
  WebConnectionHandleKey(0, 0x3B00, 0);
  WebConnectionHandleKey(0, 'x', 0);
  EXPECT_EQ(requested(), (std::vector<std::string>{"GET /commands_done.htm?enter=13 HTTP/1.1",
                                                    "GET /commands_done.htm?f1=15104 HTTP/1.1",
                                                    "GET /commands_done.htm?other=120 HTTP/1.1"}));
  open("/commands_prefixed_keys.html");
  requested();
  WebConnectionHandleKey(0, 13, 0);
  // The same key code as before, but this page's event reports it as 112, the Win32 virtual key of
  // F1.
  WebConnectionHandleKey(0, 0x3B00, 0);
  EXPECT_EQ(requested(), (std::vector<std::string>{"GET /commands_done.htm?enter=13 HTTP/1.1",
                                                    "GET /commands_done.htm?f1=112 HTTP/1.1"}));
  open("/commands_scanner.html");
  requested();
  const std::string code = "4006381333931";
  // The identifier 53 is the character code of "5"; it reaches the page as the name EAN13.
  EXPECT_TRUE(WebConnectionHandleScanData(0, reinterpret_cast<const BYTE*>(code.data()),
                                          static_cast<int>(code.size()), 53, 0));
  EXPECT_EQ(requested(), (std::vector<std::string>{"GET /commands_done.htm?code=4006381333931&type=EAN13 HTTP/1.1"}));
  open("/commands_device.html");
  // No draining call comes before this one: the two navigations made on loading are what is
  // checked.
  EXPECT_EQ(requested(), (std::vector<std::string>{"GET /commands_done.htm?ac=0&main=57&backup=100&kind=255 HTTP/1.1",
                                                    "GET /commands_done.htm?quality=-2 HTTP/1.1"}));
  WebConnectionPowerOn(0);
  EXPECT_EQ(requested(), (std::vector<std::string>{"GET /commands_done.htm?power=on HTTP/1.1"}));
}

// A scan of the tests' scanner library goes the client's whole scan path
// (the scan input, the scan data entry) to the page, whose scanner command
// navigates; the navigation arrives at the server with the scan in its
// query.
TEST_F(WebServerTest, AScanOfTheScannerLibraryReachesThePageAndTheServer) {
  ASSERT_TRUE(CreateWebConnection(0, record_.get()));
  auto* browser = static_cast<qx::test::TestBrowser*>(Web_browser(0));
  ASSERT_NE(browser, nullptr);
  Show(browser, "/commands_scanner.html");
  // Cleared so that a navigation from loading the page cannot pass for the scan's.
  browser->calls.clear();

  TestScannerInScope library(u"qxtestscan.dll");
  ASSERT_TRUE(library.Loaded());
  g_bScannerPaused = 0;
  library.Control()->scan(0, 53, "4006381333931");  // identifier "5": EAN-13
  // The library's thread delivers it; this thread's messages carry it on.
  std::string navigated;
  const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  // Polls against a deadline, because the scan starts on another thread and moves on only while
  // this one pumps messages; the short sleep keeps the wait from spinning.
  while (navigated.empty() && std::chrono::steady_clock::now() < end) {
    qx::window::PumpUntilIdle();
    for (const std::string& call : browser->calls)
      if (call.rfind("Navigate:", 0) == 0) navigated = call.substr(9);
    if (navigated.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(navigated.empty()) << "the scan did not reach the page";
  const std::string prefix = server_.Url("/");
  // Checked before the substr below, which relies on the address starting with the prefix.
  ASSERT_EQ(navigated.rfind(prefix, 0), 0u) << navigated;
  Get(navigated.substr(prefix.size() - 1));
  EXPECT_EQ(LastRequestLine(), "GET /commands_done.htm?code=4006381333931&type=EAN13 HTTP/1.1");
}

// A page's Print_Final goes to the TCP/IP printer: a raw job that the
// printer peer (socat listening on loopback, Debian socat) writes to a file
// as it arrived, the page's escapes turned into their bytes.
TEST_F(WebServerTest, APagesFinalPrintArrivesAtTheNetworkPrinter) {
  const std::string socat = qx::test::Find_program("socat");
  if (socat.empty()) GTEST_FAIL() << "needs socat (Debian socat)";
  const std::string printed = qx::test::MakeScratchFolder("printer") + "/printed.bin";
  qx::test::PeerProcess printer;
  const unsigned short port = printer.KeepPort();
  // With -u data flows only from the socket to the file. Without a fork option socat serves a
  // single connection and exits when it closes, so its end tells that the job is complete.
  ASSERT_TRUE(printer.Start({socat, "-u", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                             "CREATE:" + printed}));
  // Waits for the listener, as a job sent earlier would find its connection refused.
  ASSERT_TRUE(printer.WaitListening(port));
  WSADATA data;
  // Winsock must be started before the printer code opens a socket.
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  g_pSettings->PrintSetting163 = kPrinterPortTcp;
  g_pSettings->PrinterMessagesEnabled = 0;
  g_pSettings->PingSetting76 = 0;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  Select_tcp_printer(address.c_str(), static_cast<int>(address.size()));
  // A destructor does the reset so that it also runs when an assertion below returns early.
  // Declared after printer, it runs first, while the peer object still exists.
  struct Reset {
    ~Reset() {
      Reset_tcp_printer();
      Reset_printer_jobs();
    }
  } reset;

  ASSERT_TRUE(CreateWebConnection(0, record_.get()));
  auto* browser = static_cast<qx::test::TestBrowser*>(Web_browser(0));
  ASSERT_NE(browser, nullptr);
  // Loading the page is enough to start the print; no key or scan is needed.
  Show(browser, "/commands_print.html");
  // The printer's connection goes on at the client's idle passes; the peer
  // ends when the job's connection closes.
  const std::string expected = "LABEL 42\r\nQTY 3\r\n";
  const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  // The loop ends when the peer has exited or the time is up. Each wake lets the client's side of
  // the connection take its next step.
  while (printer.Running() && std::chrono::steady_clock::now() < end) {
    TCPPrinterWake();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Read after the peer's exit, when the file is complete, and in binary so that the \r\n pairs
  // are compared as they arrived.
  std::ifstream file(printed, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  EXPECT_EQ(bytes.str(), expected);
  EXPECT_FALSE(printer.Running()) << "the job's connection was closed";
}

}  // namespace
