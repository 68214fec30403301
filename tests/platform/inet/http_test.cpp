// Requests against the test web server, with curl's answers as the
// reference: callbacks, headers and bodies, redirects, cookies, the HTTP
// version rule, keep-alive, the cache written while reading, limits.
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/inet/cache.h"
#include "tests/platform/inet/cache_files.h"
#include "tests/platform/inet/inet_test.h"
#include "tests/support/wait_scale.h"

namespace qx::test {
namespace {

class HttpTest : public InetTest {
 protected:
  void SetUp() override {
    InetTest::SetUp();
    ASSERT_TRUE(server_.Start()) << server_.Failure();
  }
  void TearDown() override {
    server_.Stop();
    InetTest::TearDown();
  }
  // A whole exchange: the error, the response headers and the body.
  DWORD Get(const char16_t* object, std::string& headers, std::string& body, bool async = true, DWORD flags = 0) {
    HINTERNET session = Open(async);
    HINTERNET request = Request(session, server_.Port(), object, flags);
    DWORD error = Send(request);
    if (!error) {
      headers = Query(request, HTTP_QUERY_RAW_HEADERS_CRLF);
      error = ReadAll(request, body);
    }
    InternetCloseHandle(session);
    return error;
  }

  WebServer server_;
};

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The cookies of a Cookie header or document.cookie text, in name order.
template <class Text>
std::vector<std::string> CookieSet(const Text& text) {
  std::vector<std::string> cookies;
  std::string narrow(text.begin(), text.end());
  for (size_t at = 0; at < narrow.size();) {
    size_t end = narrow.find("; ", at);
    cookies.push_back(narrow.substr(at, end - at));
    at = end == std::string::npos ? narrow.size() : end + 2;
  }
  std::sort(cookies.begin(), cookies.end());
  return cookies;
}

// Header blocks without the lines that change with each request.
std::string Steady(const std::string& block) {
  std::string out;
  std::istringstream in(block);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Date:", 0) != 0) out += line + "\n";
  return out;
}

// curl --raw keeps the chunk framing; the body as a reader gets it has none.
std::string Unchunk(const std::string& raw) {
  std::string body;
  size_t at = 0;
  while (at < raw.size()) {
    size_t end = raw.find("\r\n", at);
    size_t size = std::stoul(raw.substr(at, end - at), nullptr, 16);
    if (size == 0) break;
    body += raw.substr(end + 2, size);
    at = end + 2 + size + 2;
  }
  return body;
}

// The bytes /big sends: 0, 1, ... 255 over and over.
bool IsBigBody(const std::string& body, size_t size) {
  if (body.size() != size) return false;
  for (size_t i = 0; i < size; ++i)
    if (static_cast<unsigned char>(body[i]) != i % 256) return false;
  return true;
}

std::u16string BigObject(size_t size, int number = 0) {
  return u"/big?size=" + Wide(std::to_string(size)) + u"&n=" + Wide(std::to_string(number));
}

// A server that cannot start fails the test with what it printed (here
// its refusal of an option it does not know), not a skip: in CI a skipped
// web test tests nothing.
TEST(WebServerStart, AFailedStartSaysWhatTheServerPrinted) {
  WebServer broken;
  EXPECT_FALSE(broken.Start({"--no-such-option"}));
  EXPECT_NE(broken.Failure().find("unrecognized arguments: --no-such-option"), std::string::npos) << broken.Failure();
  WebServer working;
  ASSERT_TRUE(working.Start()) << working.Failure();
  EXPECT_EQ(working.Failure(), "");
}

TEST_F(HttpTest, AsyncGetReportsEachStepOnTheModulesThreadInOrder) {
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), u"/hello.html");
  SetLastError(0);
  EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  ASSERT_TRUE(recorder_.WaitForCompletions(1));
  std::string body;
  EXPECT_EQ(ReadAll(request, body), 0u);
  EXPECT_EQ(body, ProgramOutput({"cat", std::string(QX_FIXTURES_DIR) + "/web/hello.html"}));
  InternetCloseHandle(session);
  const std::vector<DWORD> want = {
      INTERNET_STATUS_HANDLE_CREATED,       INTERNET_STATUS_HANDLE_CREATED,    INTERNET_STATUS_RESOLVING_NAME,
      INTERNET_STATUS_NAME_RESOLVED,        INTERNET_STATUS_CONNECTING_TO_SERVER, INTERNET_STATUS_CONNECTED_TO_SERVER,
      INTERNET_STATUS_SENDING_REQUEST,      INTERNET_STATUS_REQUEST_SENT,      INTERNET_STATUS_RECEIVING_RESPONSE,
      INTERNET_STATUS_RESPONSE_RECEIVED,    INTERNET_STATUS_REQUEST_COMPLETE};
  std::vector<DWORD> got = recorder_.Statuses();
  ASSERT_GE(got.size(), want.size() + 2);
  EXPECT_EQ(std::vector<DWORD>(got.begin(), got.begin() + want.size()), want);
  // Then only the completions of reads that had to wait, and the closing of both handles.
  for (size_t i = want.size(); i + 2 < got.size(); ++i) EXPECT_EQ(got[i], INTERNET_STATUS_REQUEST_COMPLETE) << i;
  EXPECT_EQ(got[got.size() - 2], INTERNET_STATUS_HANDLE_CLOSING);
  EXPECT_EQ(got.back(), INTERNET_STATUS_HANDLE_CLOSING);
  auto threads = recorder_.Threads();
  for (size_t i = 0; i + 2 < threads.size(); ++i) EXPECT_NE(threads[i], std::this_thread::get_id()) << i;
  EXPECT_EQ(threads.back(), std::this_thread::get_id());  // closing is reported by the closing thread
}

TEST_F(HttpTest, AsyncPostSendsItsBodyBeforeReportingItSent) {
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), u"/echo", 0, u"POST");
  const std::string form = "name=Ada&lang=en";
  ASSERT_EQ(Send(request, form, u"Content-Type: application/x-www-form-urlencoded\r\n"), 0u);
  std::string body;
  EXPECT_EQ(ReadAll(request, body), 0u);
  EXPECT_EQ(body, "POST " + form);
  auto logged = server_.Requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].raw.substr(0, 17), "POST /echo HTTP/1");
  EXPECT_NE(logged[0].raw.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_NE(logged[0].raw.find("Content-Length: 16\r\n"), std::string::npos);
  EXPECT_EQ(logged[0].raw.find("Expect:"), std::string::npos);
  EXPECT_EQ(logged[0].raw.substr(logged[0].raw.size() - form.size()), form);
  std::vector<DWORD> got = recorder_.Statuses();
  auto sent = std::find(got.begin(), got.end(), static_cast<DWORD>(INTERNET_STATUS_REQUEST_SENT));
  auto complete = std::find(got.begin(), got.end(), static_cast<DWORD>(INTERNET_STATUS_REQUEST_COMPLETE));
  ASSERT_NE(sent, got.end());
  EXPECT_LT(sent, complete);
  EXPECT_EQ(Query(request, HTTP_QUERY_RAW_HEADERS_CRLF | HTTP_QUERY_FLAG_REQUEST_HEADERS).substr(0, 17),
            "POST /echo HTTP/1");
  InternetCloseHandle(session);
}

TEST_F(HttpTest, PendedReadIsAnsweredIntoTheCallersBufferWhenDataArrives) {
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), u"/slow?chunks=3&delay=300");
  ASSERT_EQ(Send(request), 0u);
  char buffer[100];
  DWORD got = 12345;
  std::string body;
  int pended = 0;
  size_t completions = 1;
  while (true) {
    if (!InternetReadFile(request, buffer, sizeof buffer, &got)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
      ++pended;
      ASSERT_TRUE(recorder_.WaitForCompletions(++completions));
      EXPECT_EQ(recorder_.Completions().back().dwResult, static_cast<DWORD_PTR>(TRUE));
    }
    if (got == 0) break;
    body.append(buffer, got);
  }
  EXPECT_EQ(body, "piece 0\r\npiece 1\r\npiece 2\r\n");
  EXPECT_GE(pended, 2);
  InternetCloseHandle(session);
}

TEST_F(HttpTest, SynchronousReadsFillTheBufferAndBlockUntilTheEnd) {
  std::string headers, body;
  ASSERT_EQ(Get(u"/slow?chunks=3&delay=100", headers, body, false), 0u);
  EXPECT_EQ(body, "piece 0\r\npiece 1\r\npiece 2\r\n");
  HINTERNET session = Open(false);
  HINTERNET request = Request(session, server_.Port(), u"/sized");
  ASSERT_TRUE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  char buffer[1000];
  DWORD got = 0;
  ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &got));
  EXPECT_EQ(got, sizeof buffer);
  // A buffer larger than the body buffer fills too: the reader is woken by
  // each piece, not only at the end, while the transfer stops and goes on
  // under it.
  const size_t size = 4 * qx::inet::kBodyBufferLimit;
  request = Request(session, server_.Port(), BigObject(size).c_str(), INTERNET_FLAG_NO_CACHE_WRITE);
  ASSERT_TRUE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  std::string big(size, '\0');
  ASSERT_TRUE(InternetReadFile(request, big.data(), static_cast<DWORD>(size), &got));
  EXPECT_EQ(got, size);
  EXPECT_TRUE(IsBigBody(big, size));
  InternetCloseHandle(session);
  EXPECT_EQ(recorder_.Count(INTERNET_STATUS_REQUEST_COMPLETE), 0u);  // nothing pended
}

// curl --raw -s -D - gives what HttpQueryInfo(RAW_HEADERS_CRLF) and
// InternetReadFile must give: nothing followed, nothing decoded.
TEST_F(HttpTest, HeadersAndBodiesAreThoseCurlGets) {
  if (Find_program("curl").empty()) GTEST_FAIL() << "curl is not installed (apt-get install curl)";
  for (const char* path : {"/hello.html", "/sized", "/chunked", "/gzip", "/zlib", "/deflate", "/status/404",
                           "/status/404-empty", "/status/500", "/status/500-empty", "/redirect/301?to=/a",
                           "/redirect/302?to=/b", "/redirect/303?to=/c", "/redirect/307?to=/d", "/nostore",
                           "/no/such/file"}) {
    std::string reference = ProgramOutput({"curl", "--raw", "-s", "-D", "-", server_.Url(path)});
    size_t split = reference.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos) << path;
    std::string wantHeaders = reference.substr(0, split + 4);
    std::string wantBody = reference.substr(split + 4);
    if (wantHeaders.find("Transfer-Encoding: chunked") != std::string::npos) wantBody = Unchunk(wantBody);
    std::string headers, body;
    ASSERT_EQ(Get(Wide(path).c_str(), headers, body), 0u) << path;
    EXPECT_EQ(Steady(headers), Steady(wantHeaders)) << path;
    EXPECT_EQ(body, wantBody) << path;
  }
  // Every one of them was a single request: no redirect was followed.
  for (const auto& logged : server_.Requests()) EXPECT_EQ(logged.raw.find("GET /a "), std::string::npos);
}

TEST_F(HttpTest, AutomaticRedirectIsFollowedOnlyWhenAskedAndReported) {
  HINTERNET session = Open(true);
  HINTERNET connect = InternetConnectW(session, u"127.0.0.1", server_.Port(), nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, recorder_.Context());
  HINTERNET request = HttpOpenRequestW(connect, u"GET", u"/redirect/302?to=/hello.html", nullptr, nullptr, nullptr,
                                       0, recorder_.Context());
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "200");
  EXPECT_EQ(recorder_.Count(INTERNET_STATUS_REDIRECT), 1u);
  WCHAR url[200];
  DWORD size = sizeof url;
  ASSERT_TRUE(InternetQueryOptionW(request, INTERNET_OPTION_URL, url, &size));
  EXPECT_EQ(std::u16string(url), Wide(server_.Url("/hello.html")));
  InternetCloseHandle(session);
}

TEST_F(HttpTest, HttpQueryInfoAnswersEachFormWithoutOverrunningTheBuffer) {
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), u"/cookies/set?name=a&value=1");
  ASSERT_EQ(Send(request), 0u);
  DWORD number = 0, size = sizeof number;
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &size, nullptr));
  EXPECT_EQ(number, 200u);
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &size, nullptr));
  EXPECT_EQ(number, 5u);
  SYSTEMTIME date{};
  size = sizeof date;
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_DATE | HTTP_QUERY_FLAG_SYSTEMTIME, &date, &size, nullptr));
  EXPECT_GE(date.wYear, 2020);
  EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_TEXT), "OK");
  EXPECT_EQ(Query(request, HTTP_QUERY_VERSION), "HTTP/1.1");
  EXPECT_EQ(Query(request, HTTP_QUERY_SET_COOKIE), "a=1; Path=/");
  EXPECT_EQ(Query(request, HTTP_QUERY_LOCATION), "<none>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
  WCHAR custom[64] = u"content-type";
  size = sizeof custom;
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CUSTOM, custom, &size, nullptr));
  EXPECT_EQ(std::u16string(custom), u"text/plain");
  // Repeated fields by index; the index moves on.
  DWORD index = 0;
  size = sizeof custom;
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_SERVER, custom, &size, &index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(HttpQueryInfoW(request, HTTP_QUERY_SERVER, custom, &size, &index));
  // Raw headers: lines ended by zeros, one more at the end.
  std::string raw = Query(request, HTTP_QUERY_RAW_HEADERS);
  EXPECT_EQ(raw.substr(0, 16), std::string("HTTP/1.1 200 OK\0", 16));
  EXPECT_EQ(raw.substr(raw.size() - 2), std::string("\0\0", 2));
  // Too small: the size needed, and not one unit written.
  WCHAR small[4] = {u'#', u'#', u'#', u'#'};
  size = 5;
  EXPECT_FALSE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_TEXT, small, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 6u);  // "OK" and its terminator
  EXPECT_EQ(small[0], u'#');
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_TEXT, small, &size, nullptr));
  EXPECT_EQ(std::u16string(small), u"OK");
  EXPECT_EQ(small[3], u'#');
  InternetCloseHandle(session);
}

TEST_F(HttpTest, AddedRequestHeadersFollowTheirModifiers) {
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), u"/hello.html");
  const struct {
    const char16_t* line;
    DWORD modifiers;
    DWORD error;
  } steps[] = {
      {u"X-One: a\r\n", HTTP_ADDREQ_FLAG_ADD, 0},
      {u"X-One: b", HTTP_ADDREQ_FLAG_ADD_IF_NEW, ERROR_HTTP_HEADER_ALREADY_EXISTS},
      {u"X-One: c", HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA, 0},
      {u"X-Two: z", HTTP_ADDREQ_FLAG_REPLACE, ERROR_HTTP_HEADER_NOT_FOUND},
      {u"X-Two: z", HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD, 0},
      {u"X-Three: 3", HTTP_ADDREQ_FLAG_ADD, 0},
      {u"X-Three:", HTTP_ADDREQ_FLAG_REPLACE, 0},  // an empty value takes it away
      {u"no colon", HTTP_ADDREQ_FLAG_ADD, ERROR_HTTP_INVALID_HEADER},
  };
  for (const auto& step : steps) {
    BOOL ok = HttpAddRequestHeadersW(request, step.line, static_cast<DWORD>(-1), step.modifiers);
    EXPECT_EQ(ok, step.error == 0);
    if (!ok) {
      EXPECT_EQ(GetLastError(), step.error);
    }
  }
  ASSERT_EQ(Send(request, "", u"X-Four: 4\r\n"), 0u);
  std::string raw = server_.Requests().at(0).raw;
  EXPECT_NE(raw.find("\r\nX-One: a, c\r\n"), std::string::npos);
  EXPECT_NE(raw.find("\r\nX-Two: z\r\n"), std::string::npos);
  EXPECT_NE(raw.find("\r\nX-Four: 4\r\n"), std::string::npos);
  EXPECT_EQ(raw.find("X-Three"), std::string::npos);
  EXPECT_NE(raw.find("\r\nUser-Agent: curl/7.88.1\r\n"), std::string::npos);
  InternetCloseHandle(session);
}

TEST_F(HttpTest, SecondRequestReusesTheKeptConnection) {
  HINTERNET session = Open(true);
  for (const char16_t* object : {u"/hello.html", u"/sized"}) {
    HINTERNET request = Request(session, server_.Port(), object);
    ASSERT_EQ(Send(request), 0u);
    std::string body;
    ASSERT_EQ(ReadAll(request, body), 0u);
    InternetCloseHandle(request);
  }
  auto logged = server_.Requests();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].port, logged[1].port);
  EXPECT_EQ(recorder_.Count(INTERNET_STATUS_CONNECTING_TO_SERVER), 1u);
  InternetCloseHandle(session);
}

// The registry's "EnableHttp1_1" chooses the version of requests that name
// none; it is read again when the settings are said to have changed.
TEST_F(HttpTest, VersionOfRequestsWithoutOneFollowsTheRegistry) {
  auto requestLine = [&](const char16_t* version) {
    HINTERNET session = Open(true);
    HINTERNET request = Request(session, server_.Port(), u"/hello.html", 0, u"GET", version);
    EXPECT_EQ(Send(request), 0u);
    InternetCloseHandle(session);
    std::string raw = server_.Requests().back().raw;
    return raw.substr(0, raw.find("\r\n"));
  };
  EXPECT_EQ(requestLine(nullptr), "GET /hello.html HTTP/1.1");
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD off = 0;
  RegSetValueExW(key, u"EnableHttp1_1", 0, REG_DWORD, reinterpret_cast<BYTE*>(&off), sizeof off);
  RegCloseKey(key);
  EXPECT_EQ(requestLine(nullptr), "GET /hello.html HTTP/1.1");  // not yet told
  ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0));
  std::string ours = requestLine(nullptr);
  EXPECT_EQ(ours, "GET /hello.html HTTP/1.0");
  EXPECT_EQ(requestLine(u"HTTP/1.1"), "GET /hello.html HTTP/1.1");  // a named version wins
  if (!Find_program("curl").empty()) {
    ProgramOutput({"curl", "-s", "--http1.0", server_.Url("/hello.html")});
    std::string raw = server_.Requests().back().raw;
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), ours);
  }
}

// Access type 0 takes the system's proxy from the registry, and
// "ProxyHttp1.1" chooses the version of proxied requests that name none.
// A bypass text sends the hosts it names around the proxy.
TEST_F(HttpTest, ProxySettingsAndTheirVersionComeFromTheRegistry) {
  WebServer& proxy = Serve({"--proxy"});
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto setNumber = [&](const char16_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value);
  };
  const std::u16string address = Wide("127.0.0.1:" + std::to_string(proxy.Port()));
  setNumber(u"ProxyEnable", 1);
  setNumber(u"ProxyHttp1.1", 0);
  RegSetValueExW(key, u"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                 static_cast<DWORD>((address.size() + 1) * sizeof(WCHAR)));
  ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0));
  auto proxied = [&](DWORD accessType, const char16_t* proxyText, const char16_t* bypass) {
    HINTERNET session = InternetOpenW(u"test", accessType, proxyText, bypass, INTERNET_FLAG_ASYNC);
    InternetSetStatusCallbackW(session, StatusRecorder::Callback);
    HINTERNET request = Request(session, server_.Port(), u"/hello.html");
    InternetSetOptionW(request, INTERNET_OPTION_PROXY_USERNAME, const_cast<char16_t*>(u"ada"), 4);
    InternetSetOptionW(request, INTERNET_OPTION_PROXY_PASSWORD, const_cast<char16_t*>(u"secret"), 7);
    EXPECT_EQ(Send(request), 0u);
    EXPECT_EQ(Query(request, HTTP_QUERY_STATUS_CODE), "200");
    InternetCloseHandle(session);
    auto logged = proxy.Requests();
    if (logged.empty()) return std::string("direct");
    std::string raw = logged.back().raw;
    return raw.substr(0, raw.find("\r\n"));
  };
  const std::string line = "GET " + server_.Url("/hello.html");
  EXPECT_EQ(proxied(INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr), line + " HTTP/1.0");
  setNumber(u"ProxyHttp1.1", 1);
  ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0));
  EXPECT_EQ(proxied(INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr), line + " HTTP/1.1");
  RegCloseKey(key);
  // The proxy texts of access type 3, as the WEB session makes them.
  const size_t before = proxy.Requests().size();
  EXPECT_EQ(proxied(INTERNET_OPEN_TYPE_PROXY, address.c_str(), u"<local>"), line + " HTTP/1.1");
  EXPECT_EQ(proxy.Requests().size(), before + 1);
  proxied(INTERNET_OPEN_TYPE_PROXY, address.c_str(), u"localhost 127.*");
  proxied(INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr);
  EXPECT_EQ(proxy.Requests().size(), before + 1);  // both went around it
}

// HttpEndRequest drops what the send still has going; the handle can be
// sent again.
TEST_F(HttpTest, EndedRequestReportsNothingMoreAndCanBeSentAgain) {
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), u"/slow?chunks=2&delay=700");
  EXPECT_FALSE(HttpEndRequestW(request, nullptr, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
  ASSERT_EQ(Send(request), 0u);
  // What is in is taken until a read has to wait, into a buffer of its own.
  char pending[100];
  std::memset(pending, 'Z', sizeof pending);
  DWORD pendingGot = 0;
  while (InternetReadFile(request, pending, sizeof pending, &pendingGot)) {
    ASSERT_NE(pendingGot, 0u) << "the body ended before a read had to wait";
    std::memset(pending, 'Z', sizeof pending);
  }
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  pendingGot = 777;
  ASSERT_TRUE(HttpEndRequestW(request, nullptr, 0, 0));
  char buffer[100];
  DWORD got = 0;
  EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
  EXPECT_FALSE(HttpEndRequestW(request, nullptr, 0, 0));
  // Sent again, it answers afresh; the read of the ended send never gets
  // a byte of it.
  std::string body;
  ASSERT_EQ(Send(request), 0u);
  EXPECT_EQ(ReadAll(request, body), 0u);
  EXPECT_EQ(body, "piece 0\r\npiece 1\r\n");
  EXPECT_EQ(std::string(pending, sizeof pending), std::string(sizeof pending, 'Z'));
  EXPECT_EQ(pendingGot, 777u);
  InternetCloseHandle(session);
}

TEST_F(HttpTest, CookiesAreReturnedSuppressedAndDroppedAtTheEndOfTheSession) {
  std::string headers, body;
  ASSERT_EQ(Get(u"/cookies/set?name=s&value=1", headers, body), 0u);
  ASSERT_EQ(Get(u"/cookies/set?kind=maxage&name=p&value=2", headers, body), 0u);
  body.clear();
  ASSERT_EQ(Get(u"/cookies/echo", headers, body), 0u);
  EXPECT_EQ(CookieSet(body), (std::vector<std::string>{"p=2", "s=1"}));
  body.clear();
  ASSERT_EQ(Get(u"/cookies/echo", headers, body, true, INTERNET_FLAG_NO_COOKIES), 0u);
  EXPECT_EQ(body, "");
  ASSERT_EQ(Get(u"/cookies/set?name=n&value=3", headers, body, true, INTERNET_FLAG_NO_COOKIES), 0u);
  // document.cookie sees the same jar.
  WCHAR text[100];
  DWORD size = 100;
  ASSERT_TRUE(InternetGetCookieW(Wide(server_.Url("/any")).c_str(), nullptr, text, &size));
  EXPECT_EQ(CookieSet(std::u16string(text)), (std::vector<std::string>{"p=2", "s=1"}));
  ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_END_BROWSER_SESSION, nullptr, 0));
  body.clear();
  ASSERT_EQ(Get(u"/cookies/echo", headers, body), 0u);
  EXPECT_EQ(body, "p=2");
}

TEST_F(HttpTest, PersistentCookiesAreCookieEntriesOfTheCache) {
  std::string headers, body;
  ASSERT_EQ(Get(u"/cookies/set?kind=expires&name=e&value=9", headers, body), 0u);
  qx::inet::CacheEntry entry;
  ASSERT_TRUE(qx::inet::FindCacheEntry(u"cookie:127.0.0.1/", entry));
  EXPECT_TRUE(entry.type & COOKIE_CACHE_ENTRY);
  std::string stored = ReadDeviceFile(entry.file.c_str());
  // The entry holds the cookie as curl's own cookie file does.
  if (!Find_program("curl").empty()) {
    std::string jar = Make_temp_folder() + "/jar.txt";
    ProgramOutput({"curl", "-s", "-c", jar, server_.Url("/cookies/set?kind=expires&name=e&value=9")});
    std::ifstream in(jar);
    std::string line, want;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') want += line + "\n";
    EXPECT_EQ(stored, want);
  }
  // A new process reads it back; deleting the entry forgets the cookie.
  qx::inet::ResetForTest();
  body.clear();
  ASSERT_EQ(Get(u"/cookies/echo", headers, body), 0u);
  EXPECT_EQ(body, "e=9");
  ASSERT_TRUE(DeleteUrlCacheEntryW(u"cookie:127.0.0.1/"));
  body.clear();
  ASSERT_EQ(Get(u"/cookies/echo", headers, body), 0u);
  EXPECT_EQ(body, "");
  // Set from a page script: persistent ones make their entry too.
  ASSERT_TRUE(InternetSetCookieW(Wide(server_.Url("/app/page.html")).c_str(), u"js",
                                 u"v; expires=Fri, 01 Jan 2100 00:00:00 GMT"));
  EXPECT_TRUE(qx::inet::FindCacheEntry(u"cookie:127.0.0.1/app", entry));
  ASSERT_TRUE(InternetSetCookieW(Wide(server_.Url("/app/page.html")).c_str(), u"js", u"gone; max-age=0"));
  EXPECT_FALSE(qx::inet::FindCacheEntry(u"cookie:127.0.0.1/app", entry));
}

TEST_F(HttpTest, CacheIsWrittenAsTheBodyIsReadUnlessTheResponseOrRequestSaysNo) {
  std::string headers, body;
  ASSERT_EQ(Get(u"/sized", headers, body), 0u);
  qx::inet::CacheEntry entry;
  ASSERT_TRUE(qx::inet::FindCacheEntry(Wide(server_.Url("/sized")), entry));
  EXPECT_EQ(ReadDeviceFile(entry.file.c_str()), body);
  EXPECT_EQ(std::string(entry.headers.begin(), entry.headers.end()), headers);
  ASSERT_EQ(Get(u"/nostore", headers, body), 0u);
  EXPECT_FALSE(qx::inet::FindCacheEntry(Wide(server_.Url("/nostore")), entry));
  ASSERT_EQ(Get(u"/hello.html", headers, body, true, INTERNET_FLAG_NO_CACHE_WRITE), 0u);
  EXPECT_FALSE(qx::inet::FindCacheEntry(Wide(server_.Url("/hello.html")), entry));
  ASSERT_EQ(Get(u"/status/404", headers, body), 0u);
  EXPECT_FALSE(qx::inet::FindCacheEntry(Wide(server_.Url("/status/404")), entry));
  // A body left unread leaves no entry and no file.
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), u"/big?size=3000000");
  ASSERT_EQ(Send(request), 0u);
  char buffer[1000];
  DWORD got = 0;
  InternetReadFile(request, buffer, sizeof buffer, &got);
  InternetCloseHandle(session);
  EXPECT_FALSE(qx::inet::FindCacheEntry(Wide(server_.Url("/big?size=3000000")), entry));
  EXPECT_EQ(qx::inet::CacheEntries(u"").size(), 1u);  // /sized only
  // An offline request is answered from the cache.
  body.clear();
  ASSERT_EQ(Get(u"/sized", headers, body, true, INTERNET_FLAG_OFFLINE), 0u);
  EXPECT_EQ(body, ReadDeviceFile(entry.file.c_str()));
  EXPECT_EQ(Get(u"/hello.html", headers, body, true, INTERNET_FLAG_OFFLINE),
            static_cast<DWORD>(ERROR_INTERNET_ITEM_NOT_FOUND));
  // So is one whose server is gone, when it asks for that.
  server_.Stop();
  body.clear();
  ASSERT_EQ(Get(u"/sized", headers, body, true, INTERNET_FLAG_CACHE_IF_NET_FAIL), 0u);
  EXPECT_EQ(body, ReadDeviceFile(entry.file.c_str()));
  EXPECT_EQ(Get(u"/sized", headers, body), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  DWORD error = 0;
  WCHAR text[300];
  DWORD length = 300;
  ASSERT_TRUE(InternetGetLastResponseInfoW(&error, text, &length));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  EXPECT_GT(length, 0u);
}

// A server puts markup into a header of a cacheable answer, to have a page
// of its own at the index's fixed device path: the index holds the header
// with every character of markup escaped, and the entry gives it back as
// it came, also after a restart.
TEST_F(HttpTest, AServersHeaderStandsInTheCacheIndexWithNoMarkup) {
  const std::string note = "<script>x=\"1\" & y='2'</script>";
  std::string object = "/typed?type=text/plain&body=ok&note=%3Cscript%3Ex%3D%221%22%20%26%20y%3D%272%27%3C%2Fscript%3E";
  std::string headers, body;
  ASSERT_EQ(Get(Wide(object).c_str(), headers, body), 0u);
  ASSERT_NE(headers.find("X-Note: " + note), std::string::npos) << headers;
  std::u16string index = std::u16string(qx::inet::kCacheFolder) + qx::inet::kCacheIndexName;
  std::string text = ReadDeviceFile(index.c_str());
  ASSERT_NE(text.find("X-Note: "), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("<>&\"'"), std::string::npos) << text;
  for (bool restarted : {false, true}) {
    if (restarted) qx::inet::ResetForTest();
    qx::inet::CacheEntry entry;
    ASSERT_TRUE(qx::inet::FindCacheEntry(Wide(server_.Url(object)), entry));
    EXPECT_EQ(std::string(entry.headers.begin(), entry.headers.end()), headers);
  }
}

// A server answers many distinct URLs with large bodies: the cache folder
// stays within the limit however many come, and the newest answers are
// still there to be read offline.
TEST_F(HttpTest, ManyLargeAnswersKeepTheCacheWithinItsLimit) {
  const int count = 200;
  const size_t size = 200 * 1000;
  HINTERNET session = Open(false);
  uint64_t peak = 0;
  for (int i = 0; i < count; ++i) {
    HINTERNET request = Request(session, server_.Port(), BigObject(size, i).c_str());
    ASSERT_EQ(Send(request), 0u) << i;
    std::string body;
    ASSERT_EQ(ReadAll(request, body, 64 * 1024), 0u) << i;
    ASSERT_EQ(body.size(), size) << i;
    InternetCloseHandle(request);
    peak = std::max(peak, CacheFolderBytes());
  }
  InternetCloseHandle(session);
  EXPECT_LE(peak, qx::inet::kCacheLimit);
  EXPECT_GT(CacheFolderBytes(), qx::inet::kCacheLimit - size) << "the cache is kept full, not emptied";
  server_.Stop();
  std::string headers, body;
  ASSERT_EQ(Get(BigObject(size, count - 1).c_str(), headers, body, true, INTERNET_FLAG_OFFLINE), 0u);
  EXPECT_TRUE(IsBigBody(body, size));
  EXPECT_EQ(Get(BigObject(size, 0).c_str(), headers, body, true, INTERNET_FLAG_OFFLINE),
            static_cast<DWORD>(ERROR_INTERNET_ITEM_NOT_FOUND));
}

// An answer the cache cannot keep, larger than the whole cache or with the
// rest of it locked, reaches its reader whole and leaves no entry and no
// file.
TEST_F(HttpTest, AnAnswerTheCacheCannotKeepIsReadWholeAndLeavesNoFile) {
  std::string headers, body;
  ASSERT_EQ(Get(BigObject(qx::inet::kCacheLimit + 1).c_str(), headers, body), 0u);
  EXPECT_TRUE(IsBigBody(body, qx::inet::kCacheLimit + 1));
  EXPECT_TRUE(qx::inet::CacheEntries(u"").empty());
  EXPECT_TRUE(CacheFolderFiles().empty());

  const size_t size = 200 * 1000;
  CacheLimitForTest limit(3 * size / 2);
  body.clear();
  ASSERT_EQ(Get(BigObject(size, 1).c_str(), headers, body), 0u);
  const std::u16string first = Wide(server_.Url("/big?size=200000&n=1"));
  std::vector<BYTE> buffer(4096);
  DWORD length = static_cast<DWORD>(buffer.size());
  ASSERT_TRUE(RetrieveUrlCacheEntryFileW(first.c_str(), reinterpret_cast<LPINTERNET_CACHE_ENTRY_INFOW>(buffer.data()),
                                         &length, 0));
  body.clear();
  ASSERT_EQ(Get(BigObject(size, 2).c_str(), headers, body), 0u);
  EXPECT_TRUE(IsBigBody(body, size));
  ASSERT_EQ(qx::inet::CacheEntries(u"").size(), 1u);
  EXPECT_EQ(qx::inet::CacheEntries(u"")[0].url, first);
  EXPECT_EQ(CacheFolderFiles().size(), 1u);
  EXPECT_TRUE(UnlockUrlCacheEntryFileW(first.c_str(), 0));

  // Its file is not written past the limit: once the reader has more, the
  // partial file is gone before the body ends.
  HINTERNET session = Open(false);
  HINTERNET request = Request(session, server_.Port(), BigObject(2 * size, 3).c_str());
  ASSERT_EQ(Send(request), 0u);
  std::string part(3 * size / 2 + 1, '\0');
  DWORD got = 0;
  ASSERT_TRUE(InternetReadFile(request, part.data(), static_cast<DWORD>(part.size()), &got));
  ASSERT_EQ(got, part.size());
  EXPECT_EQ(CacheFolderFiles().size(), 1u) << "the locked entry's only";
  body = part;
  ASSERT_EQ(ReadAll(request, body), 0u);
  EXPECT_TRUE(IsBigBody(body, 2 * size));
  InternetCloseHandle(session);
}

TEST_F(HttpTest, LargeBodyStreamsThroughABoundedBuffer) {
  const size_t size = 20 * 1000 * 1000;
  HINTERNET session = Open(true);
  HINTERNET request = Request(session, server_.Port(), (u"/big?size=" + Wide(std::to_string(size))).c_str(),
                              INTERNET_FLAG_NO_CACHE_WRITE);
  ASSERT_EQ(Send(request), 0u);
  // A slow reader: the network gets far ahead of it before it starts.
  auto until = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(20));
  while (qx::inet::PeakBufferedBytes(request) < qx::inet::kBodyBufferLimit / 2 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_GE(qx::inet::PeakBufferedBytes(request), qx::inet::kBodyBufferLimit / 2);
  std::vector<char> buffer(64 * 1024);
  size_t total = 0;
  bool pattern = true;
  while (true) {
    DWORD got = 0;
    size_t before = recorder_.Completions().size();
    if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
      ASSERT_TRUE(recorder_.WaitForCompletions(before + 1));
    }
    if (got == 0) break;
    for (DWORD i = 0; i < got; ++i) pattern = pattern && static_cast<unsigned char>(buffer[i]) == (total + i) % 256;
    total += got;
  }
  EXPECT_EQ(total, size);
  EXPECT_TRUE(pattern);
  EXPECT_LE(qx::inet::PeakBufferedBytes(request), qx::inet::kBodyBufferLimit);
  InternetCloseHandle(session);
}

TEST_F(HttpTest, OversizedHeadersAndCookiesEndTheRequestWithAnError) {
  std::string headers, body;
  EXPECT_EQ(Get(u"/headers/big?size=70000", headers, body), static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE));
  EXPECT_EQ(Get(u"/headers/big?size=1000", headers, body), 0u);
  EXPECT_EQ(Get(u"/cookies/long?size=4100", headers, body), static_cast<DWORD>(ERROR_HTTP_COOKIE_DECLINED));
  body.clear();
  EXPECT_EQ(Get(u"/cookies/echo", headers, body), 0u);
  EXPECT_EQ(body, "");  // the declined cookie did not stay in the jar
}

TEST_F(HttpTest, FailuresHaveTheDevicesErrorNumbers) {
  HINTERNET session = Open(true);
  HINTERNET connect = InternetConnectW(session, u"no-such-host.invalid", 80, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, recorder_.Context());
  HINTERNET request = HttpOpenRequestW(connect, nullptr, nullptr, nullptr, nullptr, nullptr, 0, recorder_.Context());
  EXPECT_EQ(Send(request), static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED));
  const qx::test::RefusingLoopbackPort refusing;
  HINTERNET refused = Request(session, refusing.Port(), u"/");
  EXPECT_EQ(Send(refused), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  HINTERNET slow = Request(session, server_.Port(), u"/slow?chunks=2&delay=1500");
  DWORD timeout = 500;
  ASSERT_TRUE(InternetSetOptionW(slow, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
  ASSERT_EQ(Send(slow), 0u);
  std::string body;
  EXPECT_EQ(ReadAll(slow, body), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
  EXPECT_EQ(body, "piece 0\r\n");
  // Handles of the wrong kind or already closed.
  DWORD size = 4;
  EXPECT_FALSE(HttpQueryInfoW(session, HTTP_QUERY_STATUS_CODE, &timeout, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  InternetCloseHandle(session);
  EXPECT_FALSE(InternetCloseHandle(request));  // closed with its session
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(qx::inet::OpenHandleCount(), 0u);
}

// A callback never runs after InternetCloseHandle of its handle returned,
// even while the response is still arriving.
TEST_F(HttpTest, NoCallbackAfterCloseReturns) {
  for (int round = 0; round < 5; ++round) {
    HINTERNET session = Open(true);
    HINTERNET request = Request(session, server_.Port(), u"/slow?chunks=4&delay=20");
    HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 15));
    InternetCloseHandle(session);
    size_t after = recorder_.Statuses().size();
    // The module's thread works in order: once a later request has been
    // answered, whatever the closed one still had going has been handled.
    StatusRecorder fence;
    HINTERNET other = InternetOpenW(u"test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    InternetSetStatusCallbackW(other, StatusRecorder::Callback);
    HINTERNET connect = InternetConnectW(other, u"127.0.0.1", server_.Port(), nullptr, nullptr,
                                         INTERNET_SERVICE_HTTP, 0, fence.Context());
    HINTERNET later = HttpOpenRequestW(connect, u"GET", u"/sized", nullptr, nullptr, nullptr,
                                       INTERNET_FLAG_NO_CACHE_WRITE, fence.Context());
    HttpSendRequestW(later, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(fence.WaitForCompletions(1)) << round;
    InternetCloseHandle(other);
    EXPECT_EQ(recorder_.Statuses().size(), after) << round;
  }
}

}  // namespace
}  // namespace qx::test
