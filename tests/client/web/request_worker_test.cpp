// The protocol handler's request workers on the whole path: a binding as
// the browser control makes it, CHttpHandler, a pooled worker, WinINet and
// the test web server (or lighttpd) on loopback, with curl's answers as
// the expectations.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/shell/app.h"
#include "client/runtime/runtime_folders.h"
#include "client/shell/startup.h"
#include "client/runtime/session.h"
#include "client/web/browser_settings.h"
#include "client/web/handler_threads.h"
#include "client/web/http_handler.h"
#include "client/web/insert_items.h"
#include "client/web/http_body.h"
#include "client/web/http_errors.h"
#include "client/web/request_worker.h"
#include "client/web/web_items.h"
#include "platform/core/codepage.h"
#include "platform/inet/urlmon.h"
#include "platform/kernel/kernel.h"
#include "platform/net/winsock.h"
#include "platform/ui/automation.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/hex_file.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::inet::BindingRecorder;
using qx::inet::BindRequest;

// Polls (real time, bounded) until the condition holds, pumping this
// thread's messages meanwhile as a browser thread does (a worker's box
// is owned by the browser's window).
bool Eventually(const std::function<bool()>& condition, int milliseconds = 10000) {
  return qx::inet::PumpMessagesUntil(condition, DWORD(milliseconds));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class RequestWorkerTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.Failure();
    browser_ = new qx::test::TestBrowser(1, 0);
  }
  void TearDown() override {
    delete browser_;  // the last browser: the pool stops
    Free_all_web_items();
    qx::inet::ResetForTest();
    server_.Stop();
    WebTest::TearDown();
  }

  // A binding of the URL as the control makes it, run to its result.
  struct Fetched {
    HRESULT result;
    DWORD error;
    std::string body;
    std::vector<std::string> transcript;
    std::vector<BindRequest::Response> responses;
  };
  Fetched Fetch(const std::string& url, const BindRequest::Settings& settings = {}, DWORD waitMs = 30000) {
    BindRequest* request = BindRequest::Create(settings);
    BindingRecorder recorder;
    Fetched fetched{E_FAIL, 0, {}, {}, {}};
    const std::u16string wide = qx::WidenUtf8(url);
    EXPECT_EQ(recorder.Start(wide.c_str(), request), S_OK);
    const bool ended = recorder.Wait(waitMs * qx::test::Wait_scale());
    EXPECT_TRUE(ended) << url;
    // The recorder starts at S_OK: a binding that never ended must not
    // pass for a good one, and a test must stop there, not wait on.
    fetched.result = ended ? recorder.Result() : E_PENDING;
    for (const auto& report : recorder.Reports()) {
      if (report.kind == BindingRecorder::Report::Kind::kResult) fetched.error = report.error;
    }
    fetched.body = recorder.Body();
    fetched.transcript = recorder.Transcript();
    fetched.responses = request->Responses();
    request->Release();
    // The worker goes back to the pool after the binding ended; the next
    // request takes it from there.
    EXPECT_TRUE(Eventually([] { return Busy_http_handler_workers() == 0; }));
    return fetched;
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
  static bool Have_curl() { return !qx::test::ProgramOutput({"curl", "--version"}).empty(); }
  // The curl body of the URL, inflated as the browser gets it.
  static std::string Curl(const std::string& url) {
    return qx::test::ProgramOutput({"curl", "-s", "--compressed", url});
  }
  // The raw request lines of the newest request the server logged.
  std::string LastRequest() const {
    const auto requests = server_.Requests();
    return requests.empty() ? std::string() : requests.back().raw;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  qx::test::WebServer server_;
  qx::test::TestBrowser* browser_ = nullptr;
};

struct BodyCase {
  const char* path;
  bool compressed;
};

TEST_F(RequestWorkerTest, BodiesReachTheBrowserAsCurlInflatesThem) {
  if (!Have_curl()) GTEST_FAIL() << "curl is not installed (apt-get install curl)";
  const BodyCase cases[] = {{"/sized", false}, {"/chunked", false}, {"/gzip", true}, {"/zlib", true},
                            {"/deflate", true}};
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.path);
    const Fetched fetched = Fetch(Url(c.path));
    EXPECT_EQ(fetched.result, S_OK);
    const std::string expected = Curl(Url(c.path));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(fetched.body, expected);
    ASSERT_FALSE(fetched.responses.empty()) << "the headers reach the browser";
    EXPECT_EQ(fetched.responses[0].status, 200u);
    const std::string headers = qx::NarrowUtf8(fetched.responses[0].headers);
    EXPECT_EQ(headers.find("Content-Encoding"), std::string::npos) << headers;
    if (c.compressed) {
      EXPECT_EQ(headers.find("Content-Length"), std::string::npos) << headers;
      // The cache entry holds the inflated page under headers that say so.
      std::vector<BYTE> buffer(16384);
      DWORD size = DWORD(buffer.size());
      auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
      const std::u16string url = qx::WidenUtf8(Url(c.path));
      ASSERT_TRUE(GetUrlCacheEntryInfoW(url.c_str(), info, &size));
      const std::string cached = qx::NarrowUtf8(std::u16string(info->lpHeaderInfo, info->dwHeaderInfoSize));
      EXPECT_EQ(cached.find("Content-Encoding"), std::string::npos) << cached;
      EXPECT_NE(cached.find("Content-Length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos)
          << cached;
      EXPECT_EQ(info->dwSizeLow, expected.size());
      EXPECT_TRUE(Has(fetched.transcript, "progress 14 ")) << "the cache file is offered";
    }
  }
}

WCHAR* New_text(const char16_t* text) {
  WCHAR* copy = new WCHAR[std::char_traits<char16_t>::length(text) + 1];
  std::memcpy(copy, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
  return copy;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The cache file offered to the browser is unlocked when the page goes to
// the web item store; an application's file stays locked for it.
TEST_F(RequestWorkerTest, CacheFilesAreUnlockedWhenThePageIsStored) {
  const Fetched page = Fetch(Url("/sized"));
  ASSERT_TRUE(Has(page.transcript, "progress 14 "));
  EXPECT_TRUE(DeleteUrlCacheEntryW(qx::WidenUtf8(Url("/sized")).c_str())) << "not locked any more";
  const Fetched file = Fetch(Url("/big?size=2000"));
  ASSERT_TRUE(Has(file.transcript, "progress 14 "));
  EXPECT_FALSE(DeleteUrlCacheEntryW(qx::WidenUtf8(Url("/big?size=2000")).c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << "kept for the application that opens it";
}

// An application's file keeps one lock for the application, the newest
// download's: each download ends the lock of the file before it, which then
// goes, and clearing the cache ends the last one and deletes every file.
TEST_F(RequestWorkerTest, RepeatedDownloadsOfAnApplicationFileLeaveNoLockedFileBehind) {
  const std::u16string url = qx::WidenUtf8(Url("/big?size=2000"));
  std::vector<std::u16string> files;
  for (int download = 0; download < 3; ++download) {
    ASSERT_TRUE(Has(Fetch(Url("/big?size=2000")).transcript, "progress 14 ")) << download;
    std::vector<BYTE> buffer(16384);
    DWORD size = DWORD(buffer.size());
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    ASSERT_TRUE(GetUrlCacheEntryInfoW(url.c_str(), info, &size));
    EXPECT_EQ(info->dwUseCount, 1u) << download;
    files.push_back(info->lpszLocalFileName);
  }
  EXPECT_FALSE(DeleteUrlCacheEntryW(url.c_str())) << "the newest stays the application's";
  ClearUrlCache();
  std::vector<BYTE> buffer(16384);
  DWORD size = DWORD(buffer.size());
  EXPECT_FALSE(GetUrlCacheEntryInfoW(url.c_str(), reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data()), &size))
      << "deleted by the clearing";
  for (const std::u16string& file : files)
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << qx::NarrowUtf8(file);
}

// Whatever a library throws inside a request ends that request with its
// error page; the worker serves the next one.
TEST_F(RequestWorkerTest, AnExceptionInARequestEndsItWithTheErrorPage) {
  const Fetched clean = Fetch(Url("/sized"));
  ASSERT_EQ(clean.result, S_OK);
  void (*throwers[])(const WCHAR*) = {
      [](const WCHAR*) { throw std::runtime_error("a library failed"); },
      [](const WCHAR*) { throw 42; },
  };
  for (auto* thrower : throwers) {
    Set_request_pass_hook(thrower);
    const Fetched faulted = Fetch(Url("/sized"));
    Set_request_pass_hook(nullptr);
    EXPECT_EQ(faulted.result, S_OK);
    EXPECT_NE(faulted.body.find("<html"), std::string::npos) << faulted.body;
    EXPECT_NE(faulted.body, clean.body);
    EXPECT_EQ(Fetch(Url("/sized")).body, clean.body) << "the worker lives on";
  }
}

TEST_F(RequestWorkerTest, TheRequestCarriesTheVersionTheTwoLinesAndTheUserAgent) {
  BrowserSettings& settings = browser_->m_sSettings;
  std::strcpy(settings.m_szUserAgent, "SablTest-Agent/2.0");
  ASSERT_EQ(Fetch(Url("/sized")).result, S_OK);
  std::string raw = LastRequest();
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET /sized HTTP/1.0");
  EXPECT_EQ(Count(raw, "UA-Language: JavaScript\r\n"), 1u) << raw;
  EXPECT_EQ(Count(raw, "Accept-Encoding: gzip, deflate\r\n"), 1u) << raw;
  EXPECT_NE(raw.find("User-Agent: SablTest-Agent/2.0\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("Accept: */*\r\n"), std::string::npos) << raw;

  settings.m_bHttp11 = 1;
  BindRequest::Settings own;
  own.extraHeaders = u"Accept-Encoding: identity\r\nUA-Language: VBScript\r\n";
  settings.m_bAcceptGzip = 1;
  ASSERT_EQ(Fetch(Url("/sized"), own).result, S_OK);
  raw = LastRequest();
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET /sized HTTP/1.1");
  EXPECT_EQ(Count(raw, "Accept-Encoding:"), 1u) << "the control's own line stands: " << raw;
  EXPECT_EQ(Count(raw, "UA-Language:"), 1u) << raw;

  // Through a named proxy the version follows the proxy setting.
  settings.m_nHttpsProxyType = 3;
  settings.m_bHttp11ViaProxy = 0;
  ASSERT_EQ(Fetch(Url("/sized")).result, S_OK);
  raw = LastRequest();
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET /sized HTTP/1.0");
}

TEST_F(RequestWorkerTest, OneWorkerKeepsItsConnectionAndConnectsAnewForAnotherPort) {
  browser_->m_sSettings.m_bHttp11 = 1;
  qx::test::WebServer other;
  ASSERT_TRUE(other.Start()) << other.Failure();
  ASSERT_EQ(Fetch(Url("/sized")).result, S_OK);
  ASSERT_EQ(Fetch(Url("/sized?again")).result, S_OK);
  ASSERT_EQ(Fetch(other.Url("/sized")).result, S_OK);
  ASSERT_EQ(Fetch(Url("/sized?third")).result, S_OK);
  const auto first = server_.Requests();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].port, first[1].port) << "the kept connection served the second request";
  ASSERT_EQ(other.Requests().size(), 1u) << "the other port got its own connection";
  CHttpHandlerThreadData* idle[4];
  EXPECT_EQ(Idle_http_handler_workers(idle, 4), 1) << "one worker served them all";
  other.Stop();
}

TEST_F(RequestWorkerTest, AFormPostKeepsItsTypeAnd303TurnsItIntoAGet) {
  BindRequest::Settings post;
  post.verb = BINDVERB_POST;
  post.body = "name=ada&code=7";
  post.postDataMime = u"application/x-www-form-urlencoded";
  post.bindFlags |= BINDF_FORMS_SUBMIT;
  Fetched fetched = Fetch(Url("/echo"), post);
  EXPECT_EQ(fetched.body, "POST name=ada&code=7");
  EXPECT_NE(LastRequest().find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_EQ(Fetch(Url("/redirect/303?to=/echo"), post).body, "GET ");
  EXPECT_EQ(Fetch(Url("/redirect/302?to=/echo"), post).body, "GET ");
  fetched = Fetch(Url("/redirect/307?to=/echo"), post);
  EXPECT_EQ(fetched.body, "POST name=ada&code=7");
  EXPECT_TRUE(Has(fetched.transcript, "progress 3 " + Url("/echo"))) << "the redirect is reported";
  post.medium = BindRequest::BodyMedium::kStream;
  EXPECT_EQ(Fetch(Url("/echo"), post).body, "POST name=ada&code=7") << "a stream body too";
}

TEST_F(RequestWorkerTest, RedirectsResolveRelativeLocationsAndStopAtTheLimit) {
  EXPECT_EQ(Fetch(Url("/redirect/302?to=../sized")).body, Fetch(Url("/sized")).body);
  std::string path = "/sized";
  for (int i = 0; i <= kHttpRedirectLimit; ++i) path = "/redirect/302?to=" + path;
  Fetched looped = Fetch(Url(path));
  EXPECT_EQ(looped.result, S_OK);
  EXPECT_NE(looped.body.find("<title>Redirect Failed</title>"), std::string::npos) << looped.body;
  path = "/sized";
  for (int i = 0; i < kHttpRedirectLimit; ++i) path = "/redirect/301?to=" + path;
  EXPECT_EQ(Fetch(Url(path)).body, Fetch(Url("/sized")).body) << "the limit itself is followed";
}

struct StatusCase {
  const char* path;
  const char16_t* notFound;  // m_pwszNotFoundPage; "SELF" for the failing URL
  int ownPages;
  const char* expected;  // a part of the body
};

TEST_F(RequestWorkerTest, ErrorStatusesShowTheServersPageOrOurs) {
  const StatusCase cases[] = {
      {"/status/404", u"Nothing to see here.", 0,
       "<title>404 Not Found</title>\r\n</head>\r\n<body>\r\n<h1>404 Not Found</h1>\r\n<hr noshade=\"3\" "
       "width=\"100%\">\r\n<p class=\"alert\">Nothing to see here.</p>"},
      {"/status/404", u"SELF", 0, "server says 404"},
      {"/status/404", u"SELF", 1, "<title>404 Not Found</title>"},
      {"/status/404", nullptr, 0, "server says 404"},
      {"/status/404-empty", nullptr, 0,
       "<p class=\"alert\">The server has not found anything matching the requested URI (Uniform Resource "
       "Identifier).</p>"},
      {"/status/500", nullptr, 0, "server says 500"},
      {"/status/500", nullptr, 1, "<title>500 Server Error</title>"},
      {"/status/500-empty", nullptr, 0, "<title>500 Server Error</title>"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + (c.notFound ? qx::NarrowUtf8(c.notFound) : "-") + " " +
                 std::to_string(c.ownPages));
    BrowserSettings& settings = browser_->m_sSettings;
    delete[] settings.m_pwszNotFoundPage;
    settings.m_pwszNotFoundPage = nullptr;
    if (c.notFound) {
      const std::u16string text =
          std::u16string(c.notFound) == u"SELF" ? qx::WidenUtf8(Url(c.path)) : std::u16string(c.notFound);
      settings.m_pwszNotFoundPage = New_text(text.c_str());
    }
    settings.m_bOwnErrorPages = c.ownPages;
    const Fetched fetched = Fetch(Url(c.path));
    EXPECT_EQ(fetched.result, S_OK);
    EXPECT_NE(fetched.body.find(c.expected), std::string::npos) << fetched.body;
  }
  // The not-found setting as a URL serves that page instead.
  BrowserSettings& settings = browser_->m_sSettings;
  delete[] settings.m_pwszNotFoundPage;
  settings.m_pwszNotFoundPage = New_text(qx::WidenUtf8(Url("/sized")).c_str());
  settings.m_bOwnErrorPages = 0;
  EXPECT_EQ(Fetch(Url("/status/404")).body, Fetch(Url("/sized")).body);
}

TEST_F(RequestWorkerTest, ARefusedPortShowsTheCannotConnectPage) {
  const qx::test::RefusingLoopbackPort refusing;
  const unsigned short port = refusing.Port();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page";
  Fetched fetched = Fetch(url);
  EXPECT_EQ(fetched.result, S_OK);
  EXPECT_NE(fetched.body.find("<title>Cannot Connect</title>"), std::string::npos) << fetched.body;
  EXPECT_NE(fetched.body.find("The attempt to connect to the server failed."), std::string::npos);
  EXPECT_NE(fetched.body.find("<a href=\"ida:IDA_REFRESH\">Retry loading the page</a>"), std::string::npos);
  browser_->m_sSettings.m_pwszCannotConnectText = New_text(u"The warehouse host is down.");
  fetched = Fetch(url);
  EXPECT_NE(fetched.body.find("<p class=\"alert\">The warehouse host is down.</p>"), std::string::npos)
      << fetched.body;
}

// A body that does not inflate is never shown: the request fails.
TEST_F(RequestWorkerTest, ABodyThatDoesNotInflateFailsTheRequest) {
  const Fetched fetched = Fetch(Url("/badgzip"));
  EXPECT_EQ(fetched.result, E_FAIL);
  EXPECT_EQ(fetched.body, "");
}

TEST_F(RequestWorkerTest, AByteOrderMarkGoesBeforeUtf8TextOnce) {
  const std::string page = "<html><body>caf\xc3\xa9</body></html>";
  EXPECT_EQ(Fetch(Url("/utf8")).body, "\xef\xbb\xbf" + page);
  EXPECT_EQ(Fetch(Url("/utf8?bom=1")).body, "\xef\xbb\xbf" + page);
  EXPECT_EQ(Fetch(Url("/utf8?gzip=1")).body, page) << "a compressed page is left as it is";
}

// Reports in the order the control sees them: "data F P/M" lines.
std::vector<std::pair<ULONG, ULONG>> Data_reports(const std::vector<std::string>& transcript) {
  std::vector<std::pair<ULONG, ULONG>> reports;
  for (const std::string& line : transcript) {
    unsigned flags = 0, progress = 0, maximum = 0;
    if (std::sscanf(line.c_str(), "data %u %u/%u", &flags, &progress, &maximum) == 3) {
      reports.emplace_back(flags, progress);
    }
  }
  return reports;
}

TEST_F(RequestWorkerTest, ANoStorePageIsReportedIn8192ByteSteps) {
  const Fetched fetched = Fetch(Url("/big?size=100000&nostore=1"));
  EXPECT_EQ(fetched.result, S_OK);
  EXPECT_EQ(fetched.body.size(), 100000u);
  const auto reports = Data_reports(fetched.transcript);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().first, unsigned(BSCF_FIRSTDATANOTIFICATION));
  EXPECT_EQ(reports.back().first, unsigned(BSCF_LASTDATANOTIFICATION));
  EXPECT_EQ(reports.back().second, 100000u);
  for (size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].first, unsigned(BSCF_INTERMEDIATEDATANOTIFICATION));
    EXPECT_GE(reports[i].second, reports[i - 1].second + 8192);
  }
  EXPECT_FALSE(Has(fetched.transcript, "progress 14 ")) << "no cache file for a no-store page";
}

TEST_F(RequestWorkerTest, ASlowPageWithoutTheCacheIsReportedAsItComes) {
  BindRequest::Settings settings;
  settings.bindFlags |= BINDF_NOWRITECACHE;
  const Fetched fetched = Fetch(Url("/slow?chunks=4&delay=150"), settings);
  EXPECT_EQ(fetched.body, "piece 0\r\npiece 1\r\npiece 2\r\npiece 3\r\n");
  const auto reports = Data_reports(fetched.transcript);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().first, unsigned(BSCF_FIRSTDATANOTIFICATION));
  EXPECT_LT(reports.front().second, fetched.body.size()) << "a first report before the page was whole";
  EXPECT_EQ(reports.back().first, unsigned(BSCF_LASTDATANOTIFICATION));
}

TEST_F(RequestWorkerTest, BodiesAboveTheLimitEndWithAPageThatSaysSo) {
  // The buffer grows to the limit step by step, a copy each time: under the
  // sanitizers one such body takes minutes.
  constexpr DWORD kLimitWaitMs = 600000;
  Fetched bomb = Fetch(Url("/bomb?size=" + std::to_string(kHttpBodyLimit + 1)), {}, kLimitWaitMs);
  EXPECT_NE(bomb.body.find("<title>Page Too Large</title>"), std::string::npos) << bomb.body.substr(0, 200);
  EXPECT_EQ(Fetch(Url("/bomb?size=1000")).body, std::string(1000, '\0')) << "a small one inflates";
  Fetched big = Fetch(Url("/big?size=" + std::to_string(kHttpBodyLimit + 1)), {}, kLimitWaitMs);
  EXPECT_NE(big.body.find("<title>Page Too Large</title>"), std::string::npos);
  // A body of no announced length reported in steps: the browser had a
  // part already when the limit was passed, so the request fails.
  big = Fetch(Url("/endless?nostore=1"), {}, kLimitWaitMs);
  EXPECT_EQ(big.result, INET_E_DOWNLOAD_FAILURE);
  EXPECT_EQ(big.body.find("<title>Page Too Large</title>"), std::string::npos);
}

// The most memory the process has held so far (VmHWM), in bytes.
size_t Peak_memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
  }
  return 0;
}

// AddressSanitizer keeps freed blocks aside to catch reads after a free
// (its quarantine, 256 MB unless set otherwise), and they stay resident:
// the freed bodies of earlier cases count in the peak there. With the
// quarantine off the sanitized run holds the plain bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kFreedKeptResident = size_t(256) << 20;
#else
constexpr size_t kFreedKeptResident = 0;
#endif

struct HostileCase {
  const char* path;
  const char* title;  // of the page the person is shown
};

// Hostile hosts on loopback (tests/peers/web_server.py): each request ends
// with a page that tells the person what went wrong, and the memory it
// takes stays near the body limit however much the host sends.
TEST_F(RequestWorkerTest, HostileHostsEndWithAPageThatSaysWhatWentWrongInBoundedMemory) {
  constexpr DWORD kHostileWaitMs = 600000;  // a bound for a loaded machine, never reached when well
  browser_->m_sSettings.m_nReceiveTimeout = 1500;
  const HostileCase cases[] = {
      {"/endless", "Page Too Large"},
      {"/headers/endless", "Invalid Server Response"},
      {"/headers/stall?delay=120", "The Page Cannot Be Displayed"},
      // Each line or byte in time, the whole never: headers must be whole
      // within the receive time-out of the request, and a body must keep
      // above a floor for it. Otherwise the host holds the page for as long
      // as it trickles (a minute here, then it closes and the page says
      // something else, or nothing).
      {"/headers/trickle?delay=0.2&for=60", "The Page Cannot Be Displayed"},
      {"/trickle?delay=0.2&for=60", "The Page Cannot Be Displayed"},
      {"/loop", "Redirect Failed"},
      {"/big?size=104857600", "Page Too Large"},
      // The announced length is refused before any of the body is read, so
      // a page that is not stored is told too, not cut off half-shown.
      {"/big?size=104857600&nostore=1", "Page Too Large"},
  };
  const size_t before = Peak_memory();
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.path);
    const Fetched fetched = Fetch(Url(c.path), {}, kHostileWaitMs);
    EXPECT_EQ(fetched.result, S_OK);
    EXPECT_NE(fetched.body.find(std::string("<title>") + c.title + "</title>"), std::string::npos)
        << fetched.body.substr(0, 300);
  }
  EXPECT_LT(Peak_memory() - before, size_t(3) * kHttpBodyLimit + kFreedKeptResident);
}

TEST_F(RequestWorkerTest, TheP3PHeaderAndItsPolicyAreReported) {
  const Fetched fetched = Fetch(Url("/p3p"));
  EXPECT_TRUE(Has(fetched.transcript, "progress 44 CP=\"NOI DSP\", policyref=\"/w3c/p3p.xml\""));
  EXPECT_TRUE(Has(fetched.transcript, "progress 43 /w3c/p3p.xml"));
}

// A sink without the negotiation service: a request fails at once, and
// its worker then waits for the handler's Terminate like any other.
class QuietSink : public IInternetProtocolSink {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IInternetProtocolSink)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ULONG(++references); }
  ULONG Release() override { return ULONG(--references); }
  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG, LPCWSTR) override { return S_OK; }
  HRESULT ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  HRESULT ReportResult(HRESULT, DWORD, LPCWSTR) override {
    ++results;
    // A sink that keeps its worker: it does not return while held.
    held = hold.load();
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return S_OK;
  }
  std::atomic<int> references{1};
  std::atomic<int> results{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> held{false};
};

std::vector<CHttpHandlerThreadData*> Idle_records() {
  CHttpHandlerThreadData* records[kHttpHandlerWorkerLimit];
  const int count = Idle_http_handler_workers(records, kHttpHandlerWorkerLimit);
  return std::vector<CHttpHandlerThreadData*>(records, records + count);
}

class PoolTest : public RequestWorkerTest {
 protected:
  void SetUp() override {
    RequestWorkerTest::SetUp();
    bindInfo_ = BindRequest::Create({});
  }
  void TearDown() override {
    for (CHttpHandler* handler : handlers_) {
      handler->Terminate(0);
      handler->Release();
    }
    if (bindInfo_) bindInfo_->Release();
    qx::time::UseRealClock();  // the pool's stop waits on it
    RequestWorkerTest::TearDown();
  }
  CHttpHandler* Started(HRESULT* result = nullptr) {
    IInternetProtocol* protocol = nullptr;
    CHttpHandlerFactory* factory = browser_->HttpFactory();
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)), S_OK);
    auto* handler = static_cast<CHttpHandler*>(protocol);
    const std::u16string url = qx::WidenUtf8(Url("/sized"));
    const HRESULT started = handler->Start(url.c_str(), &sink_, bindInfo_, 0, 0);
    if (result) *result = started;
    handlers_.push_back(handler);
    return handler;
  }
  void End(CHttpHandler* handler) { handler->Terminate(0); }

  QuietSink sink_;
  BindRequest* bindInfo_ = nullptr;
  std::vector<CHttpHandler*> handlers_;
};

TEST_F(PoolTest, IdleWorkersAreReusedInTheOrderTheyBecameIdle) {
  CHttpHandler* first = Started();
  CHttpHandler* second = Started();
  CHttpHandlerThreadData* a = first->m_pRequestData;
  CHttpHandlerThreadData* b = second->m_pRequestData;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b) << "a handler that was not terminated keeps its worker";
  EXPECT_EQ(Busy_http_handler_workers(), 2);
  ASSERT_TRUE(Eventually([&] { return sink_.results == 2; }));
  End(first);
  ASSERT_TRUE(Eventually([] { return Idle_records().size() == 1; }));
  End(second);
  ASSERT_TRUE(Eventually([] { return Idle_records().size() == 2; }));
  EXPECT_EQ(Idle_records(), (std::vector<CHttpHandlerThreadData*>{a, b}));
  EXPECT_EQ(Started()->m_pRequestData, a);
  EXPECT_EQ(Started()->m_pRequestData, b);
  EXPECT_EQ(Busy_http_handler_workers(), 2);
}

TEST_F(PoolTest, ARequestBeyondTheCapWaitsForAWorkerThenFails) {
  // The clock is the test's from the start: the busy workers measure their
  // own bound on it, and only the wait for a worker may see it move.
  qx::time::UseManualClock(1700000000000, 1000);
  for (int i = 0; i < kHttpHandlerWorkerLimit; ++i) ASSERT_NE(Started()->m_pRequestData, nullptr);
  EXPECT_EQ(Busy_http_handler_workers(), kHttpHandlerWorkerLimit);
  ASSERT_TRUE(Eventually([&] { return sink_.results == kHttpHandlerWorkerLimit; }));
  // One more waits until a worker is free.
  CHttpHandlerThreadData* freed = handlers_[3]->m_pRequestData;
  std::atomic<HRESULT> waiting{E_UNEXPECTED};
  CHttpHandler* late = nullptr;
  std::thread request([&] {
    HRESULT result = E_UNEXPECTED;
    late = Started(&result);
    waiting = result;
  });
  EXPECT_TRUE(Eventually([] { return Http_handler_worker_waiters() == 1; }));
  EXPECT_EQ(waiting, E_UNEXPECTED) << "still waiting";
  End(handlers_[3]);
  request.join();
  EXPECT_EQ(waiting, S_OK);
  EXPECT_EQ(late->m_pRequestData, freed);
  // With every worker busy for good, the wait ends on the clock, moved
  // past its bound once it waits and far short of the workers' own.
  ASSERT_TRUE(Eventually([&] { return sink_.results == kHttpHandlerWorkerLimit + 1; }));
  std::atomic<bool> done{false};
  HRESULT failed = E_UNEXPECTED;
  std::thread refused([&] {
    Started(&failed);
    done = true;
  });
  EXPECT_TRUE(Eventually([] { return Http_handler_worker_waiters() == 1; }));
  EXPECT_FALSE(done) << "waits for a worker";
  qx::time::AdvanceManualClock(kHttpHandlerWorkerWaitMs);
  EXPECT_TRUE(Eventually([&] { return done.load(); }));
  refused.join();
  EXPECT_EQ(failed, INET_E_RESOURCE_NOT_FOUND) << "Thread failed";
  EXPECT_EQ(Busy_http_handler_workers(), kHttpHandlerWorkerLimit);
  EXPECT_EQ(Http_handler_worker_waiters(), 0);
}

// A worker whose thread cannot be made is neither kept nor counted: the
// pool never fills with workers that do not exist, and the next request
// gets a worker.
TEST_F(PoolTest, AWorkerWhoseThreadCouldNotStartIsNotCounted) {
  for (int i = 0; i <= kHttpHandlerWorkerLimit; ++i) {
    qx::kernel::FailThreadCreationForTest(1);
    HRESULT result = S_OK;
    CHttpHandler* refused = Started(&result);
    EXPECT_NE(result, S_OK) << i;
    EXPECT_EQ(refused->m_pRequestData, nullptr) << i;
  }
  qx::kernel::FailThreadCreationForTest(0);
  EXPECT_EQ(Busy_http_handler_workers(), 0);
  HRESULT result = E_FAIL;
  CHttpHandler* served = Started(&result);
  EXPECT_EQ(result, S_OK);
  EXPECT_NE(served->m_pRequestData, nullptr);
  EXPECT_TRUE(Eventually([&] { return sink_.results == 1; }));
}

// A worker that does not leave when the pool stops is left running with
// its record, and frees both when its thread ends at last.
TEST_F(PoolTest, AWorkerThatOutlivesTheStopFreesItsRecordWhenItEnds) {
  sink_.hold = true;
  CHttpHandler* kept = Started();
  ASSERT_NE(kept->m_pRequestData, nullptr);
  ASSERT_TRUE(Eventually([&] { return sink_.held.load(); }));
  Stop_http_handler_pool();
  const int records = Registered_request_records();
  EXPECT_GE(records, 1) << "the worker still runs: its record stays";
  EXPECT_EQ(kept->m_pRequestData, nullptr) << "the handler is cut off from it";
  sink_.hold = false;
  EXPECT_TRUE(Eventually([&] { return Registered_request_records() == records - 1; }))
      << Registered_request_records();
  Start_http_handler_pool();  // as the fixture's end stops it again
}

// A handler that never ends its request holds its worker only a bounded
// time; then the worker goes back to the pool and the handler reads no more.
TEST_F(PoolTest, AWorkerLeavesAHandlerThatNeverEndsAfterTheBound) {
  qx::time::UseManualClock(1700000000000, 1000);
  CHttpHandler* forgotten = Started();
  CHttpHandlerThreadData* record = forgotten->m_pRequestData;
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(Eventually([&] { return sink_.results == 1; }));
  qx::time::AdvanceManualClock(kHttpHandlerTerminateWaitMs - 1000);
  EXPECT_EQ(Busy_http_handler_workers(), 1) << "still within the bound";
  EXPECT_TRUE(Eventually([] {
    qx::time::AdvanceManualClock(1000);
    return Idle_records().size() == 1;
  }));
  qx::time::UseRealClock();
  char buffer[16];
  ULONG count = 9;
  EXPECT_EQ(forgotten->Read(buffer, sizeof buffer, &count), S_FALSE) << "cut off from the record";
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Started()->m_pRequestData, record) << "the worker serves the next request";
}

// A loopback port whose accept queue is full: a connection to it never
// completes, so a request to it is never sent.
class Stalled_port {
 public:
  Stalled_port() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
  }
  ~Stalled_port() {
    for (int filler : fillers_) close(filler);
    if (listener_ >= 0) close(listener_);
  }
  unsigned short Port() const { return port_; }

 private:
  int listener_ = -1;
  unsigned short port_ = 0;
  std::vector<int> fillers_;
};

// The binding's own limit of silence, far beyond any test's clock: the
// clock moves on while a worker works in real time, by as much as a loaded
// machine delays it, and the binding would end the request first.
constexpr DWORD kNoSilenceLimit = 24 * 3600 * 1000;

// A request whose REQUEST_SENT never comes is tried once more after 70 s,
// then given up, and its worker is discarded.
TEST_F(RequestWorkerTest, ARequestNeverSentIsTriedOnceMoreThenItsWorkerIsDiscarded) {
  Stalled_port stalled;
  ASSERT_NE(stalled.Port(), 0);
  browser_->m_sSettings.m_nConnectTimeout = 3600000;  // the worker's own wait ends first
  qx::time::UseManualClock(1700000000000, 1000);
  BindRequest* request = BindRequest::Create({});
  {
    BindingRecorder recorder;
    const std::string url = "http://127.0.0.1:" + std::to_string(stalled.Port()) + "/page";
    ASSERT_EQ(recorder.Start(qx::WidenUtf8(url).c_str(), request, 0, kNoSilenceLimit), S_OK);
    uint64_t advanced = 0;
    EXPECT_TRUE(Eventually(
        [&] {
          qx::time::AdvanceManualClock(5000);
          advanced += 5000;
          return recorder.Wait(2);
        },
        60000));
    EXPECT_GE(advanced, 2 * uint64_t(kRequestSentWaitMs)) << "two waits of 70 s";
    EXPECT_EQ(recorder.Result(), E_FAIL);
  }
  request->Release();
  qx::time::UseRealClock();
  EXPECT_TRUE(Eventually([] { return Busy_http_handler_workers() == 0; }));
  EXPECT_TRUE(Idle_records().empty()) << "the worker was discarded";
  EXPECT_EQ(Fetch(Url("/sized")).result, S_OK) << "a new worker serves the next request";
}

TEST_F(RequestWorkerTest, ShuttingDownDuringADownloadEndsItWithEFail) {
  BindRequest::Settings settings;
  settings.bindFlags |= BINDF_NOWRITECACHE;
  BindRequest* request = BindRequest::Create(settings);
  {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(qx::WidenUtf8(Url("/slow?chunks=100&delay=50")).c_str(), request), S_OK);
    ASSERT_TRUE(recorder.WaitForReports(3));
    g_bShuttingDown = 1;
    EXPECT_TRUE(recorder.Wait(10000 * qx::test::Wait_scale()));
    g_bShuttingDown = 0;
    EXPECT_EQ(recorder.Result(), E_FAIL);
  }
  request->Release();
}

TEST_F(RequestWorkerTest, ClosingTheLastBrowserDuringADownloadDoesNotHang) {
  BindRequest::Settings settings;
  settings.bindFlags |= BINDF_NOWRITECACHE;
  BindRequest* request = BindRequest::Create(settings);
  {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(qx::WidenUtf8(Url("/slow?chunks=200&delay=50")).c_str(), request), S_OK);
    ASSERT_TRUE(recorder.WaitForReports(3));
    EXPECT_EQ(Busy_http_handler_workers(), 1);
    const DWORD start = GetTickCount();
    delete browser_;
    browser_ = nullptr;
    EXPECT_LT(GetTickCount() - start, 2 * kHttpHandlerStopWaitMs + 500) << "shutdown does not wait on the network";
    EXPECT_FALSE(Http_handler_mutex_exists());
    EXPECT_TRUE(recorder.Wait(10000 * qx::test::Wait_scale())) << Joined(recorder.Transcript());
    EXPECT_EQ(recorder.Result(), E_FAIL);
  }
  request->Release();
  browser_ = new qx::test::TestBrowser(1, 0);
}

std::atomic<int> g_readWakes{0};

// Another wake of a worker whose read pends (the one a browser's close
// gives) hands over no chunk: the body goes on to its end.
TEST_F(RequestWorkerTest, AWakeBeforeAReadCompletesDoesNotCutTheBodyShort) {
  g_readWakes = 0;
  Set_read_wait_hook([](CHttpHandlerThreadData* data) {
    if (data->m_nDataLength > 0 && g_readWakes.exchange(1) == 0) SetEvent(data->m_hEvent);
  });
  const Fetched fetched = Fetch(Url("/slow?chunks=4&delay=150"));
  Set_read_wait_hook(nullptr);
  EXPECT_EQ(g_readWakes, 1) << "a read pended after the first piece";
  EXPECT_EQ(fetched.result, S_OK);
  EXPECT_EQ(fetched.body, "piece 0\r\npiece 1\r\npiece 2\r\npiece 3\r\n");
}

std::atomic<CHttpHandlerThreadData*> g_endedRequest{nullptr};

// Polls (real time, bounded) without serving this thread's messages, so a
// binding on it reads nothing meanwhile.
bool Reached(const std::function<bool()>& condition, int milliseconds = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A browser closes once the worker has the whole body and before the
// binding has read any of it. Another browser leaves the record to the
// handler: the body and its result arrive, and nothing calls into the
// closed browser (the page is not stored for its session). The last one
// stops the workers: the request still ends, with its error.
TEST_F(RequestWorkerTest, ABrowserClosingBeforeAWholeBodyIsReadLeavesTheRequestItsResult) {
  const std::string url = Url("/sized");
  const std::string whole = Fetch(url).body;
  ASSERT_FALSE(whole.empty());
  Set_request_end_hook([](CHttpHandlerThreadData* data) { g_endedRequest = data; });
  struct Case {
    bool last;
    HRESULT result;
    bool body;
  };
  for (const Case& c : {Case{false, S_OK, true}, Case{true, E_FAIL, false}}) {
    SCOPED_TRACE(c.last ? "the last browser" : "another browser");
    // The newest browser's handler serves the request.
    qx::test::TestBrowser* serving = c.last ? browser_ : new qx::test::TestBrowser(2, 0);
    g_endedRequest = nullptr;
    BindRequest* request = BindRequest::Create({});
    {
      BindingRecorder recorder;
      ASSERT_EQ(recorder.Start(qx::WidenUtf8(url).c_str(), request), S_OK);
      ASSERT_TRUE(Reached([] { return g_endedRequest.load() != nullptr; }, 30000 * qx::test::Wait_scale()));
      CHttpHandler* handler = nullptr;
      {
        Handler_mutex_hold hold;
        CHttpHandlerThreadData* data = g_endedRequest;
        std::lock_guard<std::mutex> record(data->m_lock);
        handler = data->m_pOwner;
      }
      ASSERT_NE(handler, nullptr);
      handler->AddRef();
      delete serving;
      if (c.last) browser_ = nullptr;
      {
        std::lock_guard<std::mutex> calls(handler->m_browserLock);
        EXPECT_EQ(handler->m_pBrowser, nullptr) << "the handler names the closed browser no more";
      }
      EXPECT_TRUE(recorder.Wait(10000 * qx::test::Wait_scale())) << Joined(recorder.Transcript());
      EXPECT_EQ(recorder.Result(), c.result);
      EXPECT_EQ(recorder.Body(), c.body ? whole : std::string());
      handler->Release();
    }
    request->Release();
    BYTE* stored = nullptr;
    DWORD length = 0;
    EXPECT_FALSE(GetWebItemData(2, qx::WidenUtf8(url).c_str(), &stored, &length));
    delete[] stored;
    EXPECT_TRUE(Eventually([] { return Busy_http_handler_workers() == 0; }));
  }
  Set_request_end_hook(nullptr);
  browser_ = new qx::test::TestBrowser(1, 0);
}

std::atomic<bool> g_lookedUp{false};
std::atomic<bool> g_closed{false};

// Holds the binding that found a factory until the test closed its browser.
void Hold_the_lookup(IClassFactory*) {
  g_lookedUp = true;
  Reached([] { return g_closed.load(); }, 30000 * qx::test::Wait_scale());
}

// A binding on another thread finds a browser's factory, and the browser
// closes before the binding calls it. The factory outlives the browser and
// makes a handler that serves none: the request fails without a fetch
// (nothing falls back to an unchecked one), and the next one is served.
TEST_F(RequestWorkerTest, ABindingThatFoundAClosingBrowsersFactoryReachesNothingOfIt) {
  struct Case {
    const char* name;
    std::string url;
    bool last;
  };
  const Case cases[] = {
      {"http, another browser", Url("/sized"), false},
      {"http, the last browser", Url("/sized"), true},
      {"ida, another browser", "ida:IDA_BACK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The newest browser's factory is found first.
    qx::test::TestBrowser* closing = c.last ? browser_ : new qx::test::TestBrowser(2, 0);
    const size_t requests = server_.Requests().size();
    g_lookedUp = false;
    g_closed = false;
    qx::inet::SetNameSpaceLookupHookForTest(Hold_the_lookup);
    BindRequest* request = BindRequest::Create({});
    HRESULT result = S_OK;
    std::thread binding([&] {
      BindingRecorder recorder;
      result = recorder.Start(qx::WidenUtf8(c.url).c_str(), request);
      if (result != S_OK) return;
      EXPECT_TRUE(recorder.Wait(10000 * qx::test::Wait_scale())) << Joined(recorder.Transcript());
      result = recorder.Result();
    });
    EXPECT_TRUE(Reached([] { return g_lookedUp.load(); }, 30000 * qx::test::Wait_scale()));
    qx::inet::SetNameSpaceLookupHookForTest(nullptr);
    delete closing;
    if (c.last) browser_ = nullptr;
    g_closed = true;
    binding.join();
    request->Release();
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    EXPECT_EQ(server_.Requests().size(), requests) << "nothing was fetched for the closed browser";
    if (c.last) browser_ = new qx::test::TestBrowser(1, 0);
    EXPECT_TRUE(Eventually([] { return Busy_http_handler_workers() == 0; }));
    EXPECT_EQ(Fetch(Url("/sized")).result, S_OK) << "the browser left serves the next request";
  }
}

// The browser that serves the handler the session's http factory makes
// now; `found` says whether any factory serves http.
CBrowser* Http_served_by(bool* found) {
  IClassFactory* factory = qx::inet::FindNameSpaceHandler(u"http", 4);
  *found = factory != nullptr;
  if (!factory) return nullptr;
  IInternetProtocol* protocol = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)), S_OK);
  factory->Release();
  if (!protocol) return nullptr;
  auto* handler = static_cast<CHttpHandler*>(protocol);
  CBrowser* browser;
  {
    std::lock_guard<std::mutex> calls(handler->m_browserLock);
    browser = handler->m_pBrowser;
  }
  protocol->Release();
  return browser;
}

// A session's activation registers its browser's http again, in front of
// the other browsers'; at its close the session keeps no entry of it, so
// no later lookup finds a closed browser's factory.
TEST_F(RequestWorkerTest, ABrowserRegisteredAgainLeavesNoEntryAtItsClose) {
  for (const bool alone : {false, true}) {
    SCOPED_TRACE(alone ? "the last browser" : "another browser stays");
    qx::test::TestBrowser* closing = alone ? browser_ : new qx::test::TestBrowser(2, 0);
    // The same session activated twice in a row as well.
    const std::vector<CBrowser*> activations =
        alone ? std::vector<CBrowser*>{closing, closing, closing}
              : std::vector<CBrowser*>{browser_, closing, browser_, closing, closing};
    bool found = false;
    for (CBrowser* activated : activations) {
      activated->RegisterHttpAgain();
      EXPECT_EQ(Http_served_by(&found), activated) << "the activated browser serves http";
    }
    delete closing;
    if (alone) {
      browser_ = nullptr;
      EXPECT_EQ(Http_served_by(&found), nullptr);
      EXPECT_FALSE(found) << "no factory serves http once its browsers closed";
      browser_ = new qx::test::TestBrowser(1, 0);
    } else {
      EXPECT_EQ(Http_served_by(&found), browser_) << "the browser left serves http";
      const Fetched fetched = Fetch(Url("/sized"));
      EXPECT_EQ(fetched.result, S_OK) << Joined(fetched.transcript);
    }
  }
}

std::string Fixture(const char* name) {
  std::ifstream in(std::string(QX_FIXTURES_DIR) + "/web/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A person who types the right credentials into the dialog a worker shows.
std::thread Person_types_credentials() {
  return std::thread([] {
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(qx::inet::kCredentialsCaption), 20000);
    ASSERT_NE(dialog, nullptr);
    qx::ui::SetControlText(dialog, qx::inet::kDialogUserName, u"ada");
    qx::ui::SetControlText(dialog, qx::inet::kDialogPassword, u"secret");
    qx::ui::ClickButton(dialog, IDOK);
  });
}

TEST_F(RequestWorkerTest, AnAcceptedCertificatePassesLaterAndAnotherOneAsksAgain) {
  const std::string certs = qx::test::TestCertificates();
  if (certs.empty()) GTEST_FAIL() << "openssl (Debian openssl) cannot make the test certificates";
  qx::test::WebServer first, second;
  ASSERT_TRUE(first.Start({"--tls", "selfsigned", "--certs", certs})) << first.Failure();
  ASSERT_TRUE(second.Start({"--tls", "selfsigned2", "--certs", certs})) << second.Failure();
  qx::ui::HoldDialogs hold;
  qx::inet::TakeErrorDialogs();
  qx::ui::OnDialog(qx::ui::ByCaption(qx::inet::kCertificateCaption),
                   [](HWND dialog) { qx::ui::ClickButton(dialog, IDYES); });
  EXPECT_EQ(Fetch(first.Url("/hello.html", "https")).body, Fixture("hello.html"));
  auto dialogs = qx::inet::TakeErrorDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].shown);
  EXPECT_EQ(dialogs[0].error, DWORD(ERROR_INTERNET_SEC_CERT_ERRORS));
  EXPECT_TRUE(IsAcceptedCertificateHost(u"127.0.0.1"));

  EXPECT_EQ(Fetch(first.Url("/page.html", "https")).body, Fixture("page.html"));
  EXPECT_TRUE(qx::inet::TakeErrorDialogs().empty()) << "the accepted certificate passes without a dialog";

  // The same host with another certificate asks again; refused, it fails.
  qx::ui::OnDialog(qx::ui::ByCaption(qx::inet::kCertificateCaption),
                   [](HWND dialog) { qx::ui::ClickButton(dialog, IDNO); });
  const Fetched refused = Fetch(second.Url("/hello.html", "https"));
  dialogs = qx::inet::TakeErrorDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].shown);
  EXPECT_NE(refused.body.find("<title>Invalid Certificate Authority</title>"), std::string::npos) << refused.body;
  EXPECT_EQ(refused.body.find("hello"), std::string::npos);

  // The bind flag to ignore problems passes no certificate by itself.
  BindRequest::Settings ignoring;
  ignoring.bindFlags |= BINDF_IGNORESECURITYPROBLEM;
  qx::ui::OnDialog(qx::ui::ByCaption(qx::inet::kCertificateCaption),
                   [](HWND dialog) { qx::ui::ClickButton(dialog, IDNO); });
  EXPECT_EQ(Fetch(second.Url("/hello.html", "https"), ignoring).body.find("Hello"), std::string::npos);
  EXPECT_EQ(qx::inet::TakeErrorDialogs().size(), 1u);
  first.Stop();
  second.Stop();
}

TEST_F(RequestWorkerTest, AProxyAsksForCredentialsThroughTheDialog) {
  qx::test::WebServer proxy;
  ASSERT_TRUE(proxy.Start({"--proxy"})) << proxy.Failure();
  // The worker keeps the session handle of a direct request; a request
  // with a proxy must not go out on it.
  ASSERT_EQ(Fetch(Url("/sized")).result, S_OK);
  BrowserSettings& settings = browser_->m_sSettings;
  settings.m_nHttpProxyType = 3;
  settings.m_pszHttpProxyHost = new char[10];
  std::strcpy(settings.m_pszHttpProxyHost, "127.0.0.1");
  settings.m_nHttpProxyPort = proxy.Port();
  settings.m_bHttpProxyBypassLocal = 1;  // "<local>": 127.0.0.1 goes through the proxy
  settings.m_pwszHttpProxyUser = New_text(u"ada");
  settings.m_pwszHttpProxyPassword = New_text(u"secret");
  EXPECT_EQ(Fetch(Url("/sized")).body, Fetch(Url("/sized")).body);
  ASSERT_GE(proxy.Requests().size(), 2u) << "both went through the proxy";
  const std::string raw = proxy.Requests().back().raw;
  EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "GET " + Url("/sized") + " HTTP/1.0");
  EXPECT_NE(raw.find("Proxy-Authorization: Basic YWRhOnNlY3JldA==\r\n"), std::string::npos) << raw;

  // Wrong credentials: the proxy says 407, the person types the right ones.
  delete[] settings.m_pwszHttpProxyPassword;
  settings.m_pwszHttpProxyPassword = New_text(u"wrong");
  qx::ui::HoldDialogs hold;
  qx::inet::TakeErrorDialogs();
  std::thread person = Person_types_credentials();
  const Fetched fetched = Fetch(Url("/hello.html"));
  person.join();
  EXPECT_EQ(fetched.body, Fixture("hello.html"));
  const auto dialogs = qx::inet::TakeErrorDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].error, DWORD(ERROR_INTERNET_INCORRECT_PASSWORD));
  EXPECT_EQ(settings.m_pwszHttpProxyPassword, nullptr) << "the typed credentials are the ones sent from now on";
  proxy.Stop();
}

TEST_F(RequestWorkerTest, AServersChallengeIsAnsweredThroughTheDialogOnTheSameRequest) {
  qx::ui::HoldDialogs hold;
  qx::inet::TakeErrorDialogs();
  std::thread person = Person_types_credentials();
  const Fetched fetched = Fetch(Url("/auth/basic"));
  person.join();
  EXPECT_EQ(fetched.body, "<html><body>welcome</body></html>");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].port, requests[1].port) << "sent again on the same connection";
  EXPECT_NE(requests[1].raw.find("Authorization: Basic YWRhOnNlY3JldA==\r\n"), std::string::npos);
  // Cancelled, the request ends with the credentials error's page.
  std::thread cancel([] {
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(qx::inet::kCredentialsCaption), 20000);
    ASSERT_NE(dialog, nullptr);
    qx::ui::ClickButton(dialog, IDCANCEL);
  });
  const Fetched cancelled = Fetch(Url("/auth/basic?again"));
  cancel.join();
  EXPECT_NE(cancelled.body.find("<title>Incorrect Password</title>"), std::string::npos) << cancelled.body;
}

TEST_F(RequestWorkerTest, AnUnresolvableNameIsTriedAgainOnTheClockThenShown) {
  qx::time::UseManualClock(1700000000000, 1000);
  BindRequest* request = BindRequest::Create({});
  {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(u"http://no-such-host.invalid/page", request, 0, kNoSilenceLimit), S_OK);
    // Each retry waits 200 ms of the device's clock.
    int advanced = 0;
    EXPECT_TRUE(Eventually(
        [&] {
          qx::time::AdvanceManualClock(100);
          ++advanced;
          return recorder.Wait(5);
        },
        60000));
    EXPECT_GE(advanced * 100, 20 * 200) << "twenty retries, 200 ms apart";
    EXPECT_NE(recorder.Body().find("<title>Name Not Resolved</title>"), std::string::npos) << recorder.Body();
    EXPECT_NE(recorder.Body().find("The server name could not be resolved."), std::string::npos);
  }
  request->Release();
  qx::time::UseRealClock();
}

TEST(HttpErrorPageTest, TheServersTextIsEscapedAndTheSettingsReplaceTwoMessages) {
  const std::string extended = Http_error_page(ERROR_INTERNET_EXTENDED_ERROR, nullptr, "550 <script>x()</script> & no");
  EXPECT_NE(extended.find("<title>Extended Error</title>"), std::string::npos);
  EXPECT_NE(extended.find("An extended error has occurred.<br>Error: 12003, 550 &lt;script&gt;x()&lt;/script&gt; "
                          "&amp; no"),
            std::string::npos)
      << extended;
  EXPECT_EQ(extended.find("<script>"), std::string::npos);
  EXPECT_NE(Http_error_page(ERROR_INTERNET_EXTENDED_ERROR, nullptr, "").find("An internal error has occurred.<br>"
                                                                             "Error: 12003"),
            std::string::npos);
  EXPECT_NE(Http_error_page(12174, nullptr, "").find("<title>Internal Error</title>"), std::string::npos);
  EXPECT_NE(Http_error_page(12504, nullptr, "").find("The server has not found anything"), std::string::npos);
}

void Set_text_value(HKEY root, const char16_t* key, const char16_t* name, const char16_t* text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), ERROR_SUCCESS);
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 DWORD((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
}

std::vector<std::u16string> Temp_files(const char16_t* pattern) {
  WCHAR folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((std::u16string(folder) + pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

// The Pocket IE host hands a file its registry maps to an application to
// that application, after the person agreed; refused, or with nobody there
// to answer, the file goes unopened.
TEST_F(RequestWorkerTest, ASpecialDownloadIsOpenedOnlyWhenThePersonAgrees) {
  Set_text_value(HKEY_CLASSES_ROOT, u".qxa", nullptr, u"QxaFile");
  Set_text_value(HKEY_CLASSES_ROOT, u"QxaFile\\Shell\\Open\\Command", nullptr, u"\\Windows\\qxa_viewer.exe %1");
  WriteArgumentsProgram(u"\\Windows\\qxa_viewer", 0);
  qx::test::TestBrowser pocket(2, 1);
  qx::ui::TakeMessageBoxes();
  struct Case {
    int answer;  // the person's button; 0: nobody there
    bool opened;
  };
  for (const Case& c : {Case{IDNO, false}, Case{0, false}, Case{IDYES, true}}) {
    SCOPED_TRACE(c.answer);
    std::optional<qx::ui::HoldDialogs> hold;
    std::thread person;
    if (c.answer) {
      hold.emplace();
      person = std::thread([answer = c.answer] {
        HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox(), 20000);
        ASSERT_NE(box, nullptr);
        qx::ui::ClickButton(box, answer);
      });
    }
    const Fetched fetched = Fetch(Url("/big?size=3000&name=report.qxa"));
    if (person.joinable()) person.join();
    EXPECT_EQ(fetched.result, INET_E_DOWNLOAD_FAILURE) << "the browser leaves the file to the worker";
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, c.opened ? IDYES : IDNO);
    const std::string text = qx::NarrowUtf8(boxes[0].text);
    EXPECT_EQ(text.rfind("The file ", 0), 0u) << text;
    EXPECT_NE(text.find(".qxa (application/octet-stream) has been downloaded.  Do you want to open it?"),
              std::string::npos)
        << text;
    // Opened, the application gets the file and the file goes after it
    // has ended; else it goes at once.
    if (c.opened) {
      ASSERT_TRUE(WaitDeviceFile(u"\\Windows\\args.txt"));
      const std::string arguments = ReadDeviceFile(u"\\Windows\\args.txt");
      EXPECT_NE(arguments.find(".qxa\n"), std::string::npos) << arguments;
    }
    EXPECT_TRUE(Eventually([] { return Temp_files(u"*.qxa").empty(); }));
    EXPECT_EQ(DeviceFileExists(u"\\Windows\\args.txt"), c.opened);
  }
  // A page is shown, not downloaded.
  EXPECT_EQ(Fetch(Url("/sized")).result, S_OK);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

// The access list is asked at every hop, as at the first: a permitted
// host's redirect to a host the list does not name ends in the Access
// Error page, and that host is never asked; a redirect within the
// permitted host is followed.
TEST_F(RequestWorkerTest, TheAccessListIsAskedAtEveryRedirect) {
  Push_access_host(&browser_->m_sSettings.m_pFirstAccessHost, "localhost");
  const std::string permitted = "http://localhost:" + std::to_string(server_.Port());
  for (const char* status : {"301", "302", "303", "307"}) {
    SCOPED_TRACE(status);
    const Fetched away = Fetch(permitted + "/redirect/" + status + "?to=" + Url("/sized"));
    EXPECT_EQ(away.result, S_OK);
    EXPECT_NE(away.body.find("<title>Access Error</title>"), std::string::npos) << away.body;
    EXPECT_NE(away.body.find(Url("/sized") + "</b> is in violation of the Access List."), std::string::npos)
        << away.body;
  }
  for (const auto& request : server_.Requests())
    EXPECT_EQ(request.raw.find("GET /sized "), std::string::npos) << request.raw;
  const Fetched within = Fetch(permitted + "/redirect/302?to=/sized");
  EXPECT_EQ(within.result, S_OK);
  EXPECT_EQ(within.body.find("Access Error"), std::string::npos);
  EXPECT_NE(LastRequest().find("GET /sized "), std::string::npos);
}

// A name the list admits by the address it resolves to is admitted for one
// request, and that request connects to the address checked, whatever the
// name resolves to when the connection is made: a rebinding name never
// reaches an address the list does not hold. The list holds 127.0.0.2,
// where nothing listens; the test server on 127.0.0.1 stands for the host
// it keeps out. The client's resolver answers 127.0.0.2 for the name at
// first, while libcurl, asked again, answers 127.0.0.1 for any *.localhost
// name.
TEST_F(RequestWorkerTest, ARebindingNameNeverReachesAnAddressTheListDoesNotHold) {
  ASSERT_TRUE(StartSockets()) << "the browser's thread resolves the name too";
  Push_access_host(&browser_->m_sSettings.m_pFirstAccessHost, "127.0.0.2");
  qx::net::AddHostName("rebind.localhost", htonl(0x7F000002));
  const std::string url = "http://rebind.localhost:" + std::to_string(server_.Port()) + "/sized";
  const size_t before = server_.Requests().size();
  const Fetched admitted = Fetch(url);
  EXPECT_EQ(admitted.body.find("Access Error"), std::string::npos) << admitted.body;
  EXPECT_EQ(server_.Requests().size(), before) << "connected to the address checked alone";
  // The name now resolves to the address kept out for the client too: it
  // did not stay on the list.
  qx::net::AddHostName("rebind.localhost", htonl(0x7F000001));
  const Fetched refused = Fetch(url);
  EXPECT_NE(refused.body.find("<title>Access Error</title>"), std::string::npos) << refused.body;
  EXPECT_EQ(server_.Requests().size(), before);
  qx::net::ClearNameRules();
  StopSockets();
}

struct CallbackCase {
  int stateBefore;
  DWORD status;
  DWORD_PTR result;  // of the asynchronous result
  DWORD error;
  int stateAfter;
  bool signalled;
  DWORD errorAfter;
};

// The status callback in WinINet's order, as the worker's states see it.
TEST_F(RequestWorkerTest, TheStatusCallbackMovesTheStateAsWinInetReports) {
  const CallbackCase cases[] = {
      {kRequestAwaitingConnection, INTERNET_STATUS_HANDLE_CREATED, 0x100, 0, kRequestConnection, true, 0},
      {kRequestAwaitingRequest, INTERNET_STATUS_HANDLE_CREATED, 0x200, 0, kRequestHandle, true, 0},
      {kRequestAwaitingRequest, INTERNET_STATUS_HANDLE_CREATED, 0, 12004, kRequestFailed, true, 12004},
      {kRequestSendComplete, INTERNET_STATUS_HANDLE_CREATED, 0x300, 0, kRequestSendComplete, false, 0},
      {kRequestSending, INTERNET_STATUS_REQUEST_SENT, 0, 0, kRequestSent, true, 0},
      {kRequestSendComplete, INTERNET_STATUS_REQUEST_SENT, 0, 0, kRequestSendComplete, false, 0},
      {kRequestSent, INTERNET_STATUS_REQUEST_COMPLETE, 1, 0, kRequestSendComplete, true, 0},
      {kRequestSending, INTERNET_STATUS_REQUEST_COMPLETE, 1, 0, kRequestSendComplete, true, 0},
      {kRequestSent, INTERNET_STATUS_REQUEST_COMPLETE, 0, 12029, kRequestFailed, true, 12029},
      {kRequestReading, INTERNET_STATUS_REQUEST_COMPLETE, 1, 0, kRequestReading, true, 0},
      {kRequestReading, INTERNET_STATUS_REQUEST_COMPLETE, 0, 12030, kRequestFailed, true, 12030},
      {kRequestAllData, INTERNET_STATUS_REQUEST_COMPLETE, 1, 0, kRequestAllData, false, 0},
      {kRequestSending, INTERNET_STATUS_RESOLVING_NAME, 0, 0, kRequestSending, false, 0},
  };
  QuietSink sink;
  BindRequest* bindInfo = BindRequest::Create({});
  for (const CallbackCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.stateBefore << " status " << c.status);
    CHttpHandlerThreadData data;
    data.Initialize(browser_, u"http://127.0.0.1/x", &sink, bindInfo, 0);
    data.m_eState = c.stateBefore;
    ResetEvent(data.m_hEvent);
    INTERNET_ASYNC_RESULT result{c.result, c.error};
    HttpHandlerCallback(nullptr, reinterpret_cast<DWORD_PTR>(&data), c.status,
                        c.status == INTERNET_STATUS_RESOLVING_NAME ? static_cast<void*>(const_cast<char16_t*>(u"host"))
                                                                     : &result,
                        sizeof result);
    EXPECT_EQ(data.m_eState, c.stateAfter);
    EXPECT_EQ(WaitForSingleObject(data.m_hEvent, 0) == WAIT_OBJECT_0, c.signalled);
    EXPECT_EQ(data.m_dwError, c.errorAfter);
    if (c.status == INTERNET_STATUS_HANDLE_CREATED && c.result && c.signalled) {
      EXPECT_EQ(reinterpret_cast<DWORD_PTR>(c.stateAfter == kRequestConnection ? data.m_hConnection : data.m_hRequest),
                c.result);
      data.m_hConnection = data.m_hRequest = nullptr;  // made up: nothing to close
    }
  }
  // Late callbacks: a record without its sink, one that is gone, and none.
  {
    CHttpHandlerThreadData data;
    data.m_eState = kRequestSending;
    HttpHandlerCallback(nullptr, reinterpret_cast<DWORD_PTR>(&data), INTERNET_STATUS_REQUEST_SENT, nullptr, 0);
    EXPECT_EQ(data.m_eState, kRequestSending) << "no sink: the request has ended";
  }
  auto* gone = new CHttpHandlerThreadData;
  const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(gone);
  delete gone;
  HttpHandlerCallback(nullptr, context, INTERNET_STATUS_REQUEST_SENT, nullptr, 0);
  HttpHandlerCallback(nullptr, 0, INTERNET_STATUS_REQUEST_SENT, nullptr, 0);
  bindInfo->Release();
  EXPECT_EQ(sink.references, 1) << "every record gave its sink back";
}

// Debian's lighttpd compresses with mod_deflate: the browser gets what
// curl --compressed gets.
TEST_F(RequestWorkerTest, LighttpdsCompressedPagesReachTheBrowserInflated) {
  std::string lighttpd = qx::test::Find_program("lighttpd");
  if (lighttpd.empty()) lighttpd = qx::test::Find_program("/usr/sbin/lighttpd");
  if (lighttpd.empty() || qx::test::ProgramOutput({"curl", "--version"}).empty()) {
    GTEST_FAIL() << "lighttpd or curl is not installed (apt-get install lighttpd lighttpd-mod-deflate curl)";
  }
  qx::test::PeerProcess server;
  const unsigned short port = server.KeepPort();
  const std::string folder = qx::test::Make_temp_folder();
  std::ofstream(folder + "/lighttpd.conf")
      << "server.document-root = \"" << QX_FIXTURES_DIR << "/web\"\n"
      << "server.bind = \"127.0.0.1\"\nserver.port = " << port << "\n"
      << "server.modules = (\"mod_deflate\")\n"
      << "server.errorlog = \"" << folder << "/error.log\"\n"
      << "mimetype.assign = (\".html\" => \"text/html\", \".txt\" => \"text/plain\")\n"
      << "deflate.mimetypes = (\"text/html\", \"text/plain\")\n"
      << "deflate.allowed-encodings = (\"gzip\", \"deflate\")\n";
  ASSERT_TRUE(server.Start({lighttpd, "-D", "-f", folder + "/lighttpd.conf"}));
  ASSERT_TRUE(server.WaitListening(port)) << "lighttpd did not start; its log:\n"
                                          << qx::test::ProgramOutput({"cat", folder + "/error.log"});
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  for (const char* path : {"/page.html", "/plain.txt", "/missing.html"}) {
    SCOPED_TRACE(path);
    const Fetched fetched = Fetch(base + path);
    EXPECT_EQ(fetched.result, S_OK);
    EXPECT_EQ(fetched.body, Curl(base + path));
    ASSERT_FALSE(fetched.responses.empty());
    EXPECT_EQ(qx::NarrowUtf8(fetched.responses[0].headers).find("Content-Encoding"), std::string::npos);
  }
  server.Stop();
}

// The profile's insertion items from WEBDATA.BIN go into served pages,
// plain or compressed, and the rewritten page comes from memory.
TEST_F(RequestWorkerTest, ServedPagesGetTheProfilesInsertionItems) {
  if (!Have_curl()) GTEST_FAIL() << "curl is not installed (apt-get install curl)";
  bool ok = false;
  const std::string file = qx::test::Read_hex_file(std::string(QX_FIXTURES_DIR) + "/web/v2_two_orders.hex", &ok);
  ASSERT_TRUE(ok);
  CreateDirectoryW(u"\\Sablirox", nullptr);
  CreateDirectoryW(u"\\Sablirox\\Config", nullptr);
  WriteDeviceFile(u"\\Sablirox\\Config\\WEBDATA.BIN", file);
  char folder[] = "\\Sablirox\\Config";
  char* saved = g_pszConfigFolder;
  g_pszConfigFolder = folder;
  LoadWebInsertItems(&browser_->m_sSettings.m_pFirstInsertItem, "ORDERS");
  g_pszConfigFolder = saved;
  ASSERT_NE(browser_->m_sSettings.m_pFirstInsertItem, nullptr);
  for (const char* path : {"/page.html", "/gzip"}) {
    SCOPED_TRACE(path);
    std::string expected = Curl(Url(path));
    const size_t end = expected.find("</body>");
    ASSERT_NE(end, std::string::npos);
    expected.insert(end, "\r\n<c>\r\n");  // the item without conditions, at the bottom of the body
    const Fetched fetched = Fetch(Url(path));
    EXPECT_EQ(fetched.body, expected);
    EXPECT_FALSE(Has(fetched.transcript, "progress 14 ")) << "the rewritten page is not the cached one";
  }
}

std::atomic<LRESULT> g_associated{0};
std::atomic<int> g_networkAsked{0};

LRESULT CALLBACK Main_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgWirelessReady) {
    ++g_networkAsked;
    return g_associated;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The main window of these tests, which says there is no network until
// g_associated says otherwise.
class Main_window {
 public:
  Main_window() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Main_window_proc;
    windowClass.lpszClassName = u"WorkerTestMain";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, u"WorkerTestMain", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_hMainWnd = window_;
    g_associated = 0;
  }
  ~Main_window() {
    g_hMainWnd = nullptr;
    g_associated = 1;
    DestroyWindow(window_);
  }
  HWND Handle() const { return window_; }

 private:
  HWND window_;
};

// The main window says whether the device has its network; a request waits
// for it a bounded time on the device's clock, then shows why it stopped.
TEST_F(RequestWorkerTest, ARequestWaitsABoundedTimeForTheNetwork) {
  Main_window main;
  ASSERT_NE(main.Handle(), nullptr);
  qx::time::UseManualClock(1700000000000, 1000);
  BindRequest* request = BindRequest::Create({});
  {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(qx::WidenUtf8(Url("/sized")).c_str(), request, 0, kNoSilenceLimit), S_OK);
    uint64_t advanced = 0;
    EXPECT_TRUE(Eventually(
        [&] {
          qx::time::AdvanceManualClock(1000);
          advanced += 1000;
          return recorder.Wait(2);
        },
        60000));
    EXPECT_GE(advanced, uint64_t(kNetworkAssociationWaitMs));
    EXPECT_NE(recorder.Body().find("<title>Disconnected</title>"), std::string::npos) << recorder.Body();
    EXPECT_TRUE(server_.Requests().empty()) << "nothing was sent";
  }
  qx::time::UseRealClock();
  g_associated = 1;
  EXPECT_EQ(Fetch(Url("/sized")).body, Fetch(Url("/sized")).body) << "with the network the request goes out";
  EXPECT_EQ(server_.Requests().size(), 2u);
  request->Release();
}

// A request stopped while its worker waits for the network ends its
// worker's steps at once: the worker does not sit out its 70 s for a
// REQUEST_SENT that nobody wants, though the stop's wake-up came before
// the worker made ready for the next one.
TEST_F(RequestWorkerTest, ARequestStoppedBeforeItIsSentFreesItsWorkerAtOnce) {
  Stalled_port stalled;  // the request would wait for REQUEST_SENT
  ASSERT_NE(stalled.Port(), 0);
  browser_->m_sSettings.m_nConnectTimeout = 3600000;
  Main_window main;
  ASSERT_NE(main.Handle(), nullptr);
  qx::time::UseManualClock(1700000000000, 1000);
  BindRequest* request = BindRequest::Create({});
  {
    BindingRecorder recorder;
    const std::string url = "http://127.0.0.1:" + std::to_string(stalled.Port()) + "/page";
    const int asked = g_networkAsked;
    ASSERT_EQ(recorder.Start(qx::WidenUtf8(url).c_str(), request, 0, kNoSilenceLimit), S_OK);
    ASSERT_TRUE(Eventually([&] { return g_networkAsked > asked; })) << "the worker waits for the network";
    recorder.Abort();
    EXPECT_EQ(recorder.Result(), E_ABORT);
    g_associated = 1;
    // The clock only as far as the worker's next look at the network.
    const int waiting = g_networkAsked;
    uint64_t advanced = 0;
    ASSERT_TRUE(Eventually([&] {
      qx::time::AdvanceManualClock(100);
      advanced += 100;
      return g_networkAsked > waiting;
    }));
    ASSERT_LT(advanced, uint64_t(kRequestSentWaitMs));
    EXPECT_TRUE(Eventually([] { return Busy_http_handler_workers() == 0; }, 10000 * qx::test::Wait_scale()));
  }
  request->Release();
  qx::time::UseRealClock();
}

}  // namespace
