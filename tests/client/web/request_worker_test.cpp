// The protocol handler's request workers on the whole path: a binding as
// the browser control makes it, CHttpHandler, a pooled worker, WinINet and
// the test web server (or lighttpd) on loopback, with curl's answers as
// the expectations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/web/handler_threads.h"
#include "client/web/http_errors.h"
#include "client/web/request_worker.h"
#include "client/web/web_items.h"
#include "platform/core/codepage.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"
#include "tests/platform/inet/inet_test.h"

namespace {

using qx::inet::BindingRecorder;
using qx::inet::BindRequest;

class RequestWorkerTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    if (!server_.Start({"--log", Log_file()})) GTEST_SKIP() << "python3 or tests/peers/web_server.py cannot run";
    browser_ = new qx::test::TestBrowser(1, 0);
  }
  void TearDown() override {
    delete browser_;  // the last browser: the pool stops
    Free_all_web_items();
    qx::inet::ResetForTest();
    server_.Stop();
    WebTest::TearDown();
  }
  static std::string Log_file() { return qx::test::Make_temp_folder() + "/requests.log"; }

  // A binding of the URL as the control makes it, run to its result.
  struct Fetched {
    HRESULT result;
    DWORD error;
    std::string body;
    std::vector<std::string> transcript;
    std::vector<BindRequest::Response> responses;
  };
  Fetched Fetch(const std::string& url, const BindRequest::Settings& settings = {}) {
    BindRequest* request = BindRequest::Create(settings);
    BindingRecorder recorder;
    Fetched fetched{E_FAIL, 0, {}, {}, {}};
    const std::u16string wide = qx::WidenUtf8(url);
    EXPECT_EQ(recorder.Start(wide.c_str(), request), S_OK);
    EXPECT_TRUE(recorder.Wait(30000)) << url;
    fetched.result = recorder.Result();
    for (const auto& report : recorder.Reports()) {
      if (report.kind == BindingRecorder::Report::Kind::kResult) fetched.error = report.error;
    }
    fetched.body = recorder.Body();
    fetched.transcript = recorder.Transcript();
    fetched.responses = request->Responses();
    request->Release();
    return fetched;
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }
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
  if (qx::test::ProgramOutput({"curl", "--version"}).empty()) GTEST_SKIP() << "curl is not installed";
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

}  // namespace
