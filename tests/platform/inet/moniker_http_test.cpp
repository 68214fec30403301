// The default http handler over the module's WinINet, against the test
// web server and curl.
#include <cstdio>

#include "platform/core/codepage.h"
#include "tests/platform/inet/moniker_test.h"

namespace qx::test {
namespace {

using qx::inet::BindingRecorder;
using qx::inet::BindRequest;

// The server's life lies inside that of the base fixture: it starts after the base is up and stops
// before the base compares its count of live objects.
class HttpMonikerTest : public MonikerTest {
 protected:
  void SetUp() override {
    MonikerTest::SetUp();
    // A failed start is fatal here, so googletest skips the test body but still calls TearDown;
    // Stop therefore also runs for a server that did not start.
    ASSERT_TRUE(server_.Start()) << server_.Failure();
  }
  void TearDown() override {
    server_.Stop();
    MonikerTest::TearDown();
  }
  std::u16string Url(const char* path) { return WidenUtf8(server_.Url(path)); }
  WebServer server_;
};

// The lines of a transcript with what depends on timing taken out: the
// sizes of single reads, and whether a read found the body not there yet
// (then an intermediate data notification tells when it came). The reads
// and intermediate notifications of a row become one "bytes" line; such a
// notification's progress never passes the length it names.
std::vector<std::string> Steps(const std::vector<std::string>& transcript) {
  std::vector<std::string> steps;
  for (const auto& line : transcript) {
    std::string step = line;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (step.rfind("bytes", 0) == 0) step = "bytes";
    // Both numbers must parse for the line to count as an intermediate notification; "data 1 0/20"
    // fails at the literal 2 and stays as it is.
    if (unsigned progress = 0, length = 0; std::sscanf(line.c_str(), "data 2 %u/%u", &progress, &length) == 2) {
      // A length of 0 gives no bound to compare with, so "data 2 512/0" is folded without a check
      // while "data 2 512/1024" is checked.
      if (length) {
        EXPECT_LE(progress, length) << line;
      }
      step = "bytes";
    }
    if (step.rfind("progress 14 ", 0) == 0) step = "progress 14 <cache file>";
    if (step.rfind("progress 2 ", 0) == 0) continue;   // connecting: only for a new connection
    // Only neighbouring "bytes" lines merge. Any other repeated line stays, so a report delivered
    // twice still shows up as a difference.
    if (!steps.empty() && steps.back() == step && step == "bytes") continue;
    steps.push_back(step);
  }
  return steps;
}

// Follows one successful download from every side: the bytes, the order of reports, the thread
// they came on, the negotiation callbacks, the request on the wire and the cache file.
TEST_F(HttpMonikerTest, DefaultHandlerDeliversTheBytesCurlGetsInTheDevicesReportOrder) {
  // Without curl there is nothing to compare with, so the test fails instead of passing unnoticed.
  if (Find_program("curl").empty()) GTEST_FAIL() << "curl is not installed (apt-get install curl)";
  BindRequest::Settings settings;
  settings.extraHeaders = u"X-Session: 2\r\n";
  BindRequest* request = Request(settings);
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(Url("/hello.html").c_str(), request), S_OK);
  ASSERT_TRUE(recorder.Wait());
  // Curl runs only after the binding has ended, which is why the server's log below holds our
  // request first.
  EXPECT_EQ(recorder.Body(), ProgramOutput({"curl", "-s", server_.Url("/hello.html")}));
  std::string size = std::to_string(recorder.Body().size());
  EXPECT_EQ(Steps(recorder.Transcript()),
            (std::vector<std::string>{"progress 1 127.0.0.1", "progress 11", "switch 1 200", "progress 13 text/html", "data 1 0/" + size,
                                      "bytes", "progress 14 <cache file>", "data 12 " + size + "/" + size,
                                      "result 0x00000000 0"}));
  // Reports must arrive on the thread that called Start and Wait, not on a worker thread.
  for (const auto& report : recorder.Reports()) EXPECT_EQ(report.thread, GetCurrentThreadId());

  // The engine heard the transaction and the response through IHttpNegotiate.
  ASSERT_EQ(request->TransactionUrls().size(), 1u);
  auto responses = request->Responses();
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].status, 200u);
  EXPECT_EQ(NarrowUtf8(responses[0].headers).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  auto logged = server_.Requests();
  ASSERT_EQ(logged.size(), 2u) << "ours, then curl's";
  // The leading line break proves the extra header begins a line of its own and is not the tail of
  // another header.
  EXPECT_NE(logged[0].raw.find("\r\nX-Session: 2\r\n"), std::string::npos);
  EXPECT_NE(logged[0].raw.find("User-Agent: Mozilla/4.0 (compatible; "), std::string::npos);

  // The cache file it named holds the same bytes.
  std::u16string cacheFile;
  // The loop does not stop at the first match, so the last reported name would win. If none was
  // reported, the name stays empty.
  for (const auto& report : recorder.Reports())
    if (report.kind == BindingRecorder::Report::Kind::kProgress && report.code == BINDSTATUS_CACHEFILENAMEAVAILABLE)
      cacheFile = report.text;
  EXPECT_EQ(ReadDeviceFile(cacheFile.c_str()), recorder.Body());
}

// Covers transfer forms and statuses whose body must still arrive with S_OK, a 404 included. Curl
// needs -L because the binding is expected to follow the redirect to /hello.html; without it curl
// would return the redirect's own body.
TEST_F(HttpMonikerTest, BodiesOfEveryShapeAreThoseCurlGets) {
  if (Find_program("curl").empty()) GTEST_FAIL() << "curl is not installed (apt-get install curl)";
  for (const char* path : {"/chunked", "/gzip", "/big?size=300000", "/status/404", "/redirect/302?to=/hello.html"}) {
    BindingRecorder recorder;
    ASSERT_EQ(recorder.Start(Url(path).c_str(), Request()), S_OK) << path;
    ASSERT_TRUE(recorder.Wait()) << path;
    EXPECT_EQ(recorder.Result(), S_OK) << path;
    EXPECT_EQ(recorder.Body(), ProgramOutput({"curl", "-s", "-L", server_.Url(path)})) << path;
  }
}

TEST_F(HttpMonikerTest, RegisteredHttpHandlerSeesTheFormPostThatTheDefaultHandlerSends) {
  const std::string form = "sku=A1&qty=3&note=fragile+goods";
  // The same form travels once as a memory block and once as a stream; the handler below has to
  // read either one.
  for (auto medium : {BindRequest::BodyMedium::kGlobal, BindRequest::BodyMedium::kStream}) {
    ScriptedProtocol::Script looking;
    std::string seenBody, seenType;
    // 99 is no bind verb, so the check further down fails if the handler never ran.
    DWORD seenVerb = 99;
    // Runs inside Start and writes to locals of this loop pass through references, so the factory
    // must not outlive the pass as a registered handler. An ASSERT in here leaves only the lambda,
    // not the test.
    looking.onStart = [&](ScriptedProtocol& p) {
      DWORD flags = 0;
      BINDINFO info{};
      info.cbSize = sizeof info;
      ASSERT_EQ(p.bindInfo->GetBindInfo(&flags, &info), S_OK);
      seenVerb = info.dwBindVerb;
      // The length comes from cbstgmedData because a global memory block may be larger than the
      // data put into it.
      seenBody.resize(info.cbstgmedData);
      if (info.stgmedData.tymed == TYMED_HGLOBAL) {
        memcpy(seenBody.data(), GlobalLock(info.stgmedData.hGlobal), info.cbstgmedData);
        GlobalUnlock(info.stgmedData.hGlobal);
      } else {
        ASSERT_EQ(info.stgmedData.tymed, static_cast<DWORD>(TYMED_ISTREAM));
        // Seeking to 0 makes the read cover the whole body wherever the stream's position stood.
        LARGE_INTEGER start{};
        info.stgmedData.pstm->Seek(start, STREAM_SEEK_SET, nullptr);
        ULONG got = 0;
        info.stgmedData.pstm->Read(seenBody.data(), info.cbstgmedData, &got);
      }
      // This frees the medium, so it has to follow the copy into seenBody.
      ReleaseBindInfo(&info);
      LPOLESTR type = nullptr;
      ULONG fetched = 0;
      ASSERT_EQ(p.bindInfo->GetBindString(BINDSTRING_POST_DATA_MIME, &type, 1, &fetched), S_OK);
      seenType = NarrowUtf8(type);
      CoTaskMemFree(type);
    };
    // It looks, then leaves the sending to the default handler.
    looking.startResult = INET_E_USE_DEFAULT_PROTOCOLHANDLER;
    ScriptedFactory* factory = Register(u"http", looking);
    BindingRecorder recorder;
    BindRequest::Settings settings;
    settings.verb = BINDVERB_POST;
    settings.body = form;
    settings.medium = medium;
    settings.postDataMime = u"application/x-www-form-urlencoded";
    BindRequest* request = Request(settings);
    ASSERT_EQ(recorder.Start(Url("/echo").c_str(), request), S_OK);
    ASSERT_TRUE(recorder.Wait());
    // Read before Unregister, which gives up the fixture's reference to the factory.
    EXPECT_EQ(factory->made, 1);
    EXPECT_EQ(recorder.Body(), "POST " + form);
    EXPECT_EQ(seenVerb, static_cast<DWORD>(BINDVERB_POST));
    EXPECT_EQ(seenBody, form);
    EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
    // Removed in each pass so that the next medium meets its own handler and not one whose script
    // refers to variables already gone.
    Unregister(factory, u"http");
  }
  auto logged = server_.Requests();
  // Two passes and two requests: looking at the bind information sent nothing by itself.
  ASSERT_EQ(logged.size(), 2u);
  for (const auto& request : logged) {
    EXPECT_EQ(request.raw.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.raw.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // The body starts 4 characters after the blank line's "\r\n\r\n" is found.
    EXPECT_EQ(request.raw.substr(request.raw.find("\r\n\r\n") + 4), form);
  }
}

TEST_F(HttpMonikerTest, AbortDuringASlowResponseEndsAtOnceAndGivesEverythingBack) {
  BindingRecorder recorder;
  ASSERT_EQ(recorder.Start(Url("/slow?chunks=50&delay=200").c_str(), Request()), S_OK);
  // Wait for the first bytes, then stop.
  auto gotBytes = [&] {
    for (const auto& r : recorder.Reports())
      if (r.kind == BindingRecorder::Report::Kind::kData) return true;
    return false;
  };
  // Each pass waits for one more report than the last, since progress reports may come before
  // data. Ended stops the loop if the binding finishes without delivering any.
  for (size_t n = 1; !gotBytes() && !recorder.Ended(); ++n) ASSERT_TRUE(recorder.WaitForReports(n));
  ASSERT_FALSE(recorder.Ended());
  recorder.Abort();
  EXPECT_TRUE(recorder.Ended());
  EXPECT_EQ(recorder.Result(), E_ABORT);
  size_t reports = recorder.Reports().size();
  // Asking for one report more than there are must time out; a late one would make this return
  // true.
  EXPECT_FALSE(recorder.WaitForReports(reports + 1, 500)) << "nothing after the abort";
  // 50 is the number of chunks asked for; staying below 450 bytes shows that the transfer was cut
  // short.
  EXPECT_LT(recorder.Body().size(), 50u * 9u);
}

TEST_F(HttpMonikerTest, FailuresEndWithTheMonikerResultAndTheInternetError) {
  BindingRecorder recorder;
  // Kept in a local so the object lives until the binding has failed.
  const qx::test::RefusingLoopbackPort refusing;
  std::string closed = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/";
  // Start itself succeeds; the refused connection is only reported through the binding's final
  // result.
  ASSERT_EQ(recorder.Start(WidenUtf8(closed).c_str(), Request()), S_OK);
  ASSERT_TRUE(recorder.Wait());
  // The result pairs INET_E_CANNOT_CONNECT with WinINet's own ERROR_INTERNET_CANNOT_CONNECT,
  // 12029.
  EXPECT_EQ(recorder.Transcript().back(), "result 0x800C0004 12029");
}

}  // namespace
}  // namespace qx::test
