/*
 * These tests play the part of a binding: they start a CHttpHandler with a recording sink, read
 * until S_FALSE, terminate and release it, then compare the sink's log and reference count. The
 * fixture's browser supplies the factories that make the handlers, the settings with the access
 * list, and optionally a stored page. Several tests fill in the handler's request record by hand,
 * which lets them fix what a worker has published at each step. The later tests delete the browser
 * while its handlers are still held, and run whole bindings through the platform's driver.
 */
#include "client/web/http_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/net/network_status.h"
#include "client/web/browser.h"
#include "client/web/handler_threads.h"
#include "client/web/web_items.h"
#include "platform/core/codepage.h"
#include "platform/inet/bind_request.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"
#include "tests/client/web/test_browser.h"
#include "tests/client/web/web_fixture.h"

namespace {

// A sink that records what the handler reports and offers the response
// negotiation a control would.
class RecordingSink : public IInternetProtocolSink, public IServiceProvider, public IHttpNegotiate {
 public:
  // The casts matter: each interface is a separate base with its own pointer, and IUnknown must
  // always give the same one. IHttpNegotiate is not offered here, only through QueryService.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IInternetProtocolSink)) {
      *object = static_cast<IInternetProtocolSink*>(this);
    } else if (IsEqualGUID(iid, IID_IServiceProvider)) {
      *object = static_cast<IServiceProvider*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++references); }
  // Never deletes, because the sinks live on the test's stack. The count is there to be read: back
  // at 1 means the handler gave back every reference it took.
  ULONG Release() override { return ULONG(--references); }
  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG status, LPCWSTR text) override {
    // A null text is logged as an empty one, so the entry then ends in a blank.
    log.push_back("progress " + std::to_string(status) + " " + qx::NarrowUtf8(text ? text : u""));
    return S_OK;
  }
  HRESULT ReportData(DWORD flags, ULONG progress, ULONG maximum) override {
    log.push_back("data " + std::to_string(flags) + " " + std::to_string(progress) + "/" + std::to_string(maximum));
    return S_OK;
  }
  HRESULT ReportResult(HRESULT result, DWORD, LPCWSTR) override {
    char text[32];
    // Eight hex digits, so an HRESULT reads the same in each expected log.
    std::snprintf(text, sizeof text, "result 0x%08X", unsigned(result));
    log.push_back(text);
    return S_OK;
  }
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override {
    // Both the service and the interface must be IHttpNegotiate. This is the way by which
    // Continue's headers reach OnResponse.
    if (!IsEqualGUID(service, IID_IHttpNegotiate) || !IsEqualGUID(iid, IID_IHttpNegotiate)) return E_NOINTERFACE;
    *object = static_cast<IHttpNegotiate*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR*) override { return S_OK; }
  HRESULT OnResponse(DWORD status, LPCWSTR headers, LPCWSTR, LPWSTR*) override {
    log.push_back("response " + std::to_string(status) + " " + qx::NarrowUtf8(headers ? headers : u""));
    return S_OK;
  }

  // The test's own reference, hence the checks for 1 and not 0.
  int references = 1;
  std::vector<std::string> log;
};

// A browser that offers a pending web item to the next request.
class PendingBrowser : public qx::test::TestBrowser {
 public:
  using TestBrowser::TestBrowser;
  // Hands out the item without adding a hold. The hold that FindWebItem took stays with the test,
  // which has to release it.
  WebItem* ReservedOperation2() override { return pending; }
  WebItem* pending = nullptr;
};

class HttpHandlerTest : public qx::test::WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    UseDeviceAddress("192.168.1.20", "255.255.255.0");
    // The 1 is the session under which the tests store, find and count web items.
    browser_ = new PendingBrowser(1, 0);
  }
  void TearDown() override {
    // The browser goes first, while the items and the host names it may use still exist.
    delete browser_;
    Free_all_web_items();
    qx::net::ResetForTest();
    Reset_network_status();
    WebTest::TearDown();
  }
  // The caller owns the one reference. The factory writes an interface pointer through a void**,
  // so it has to be received as IInternetProtocol and only then cast down to the class.
  CHttpHandler* NewHandler() {
    IInternetProtocol* protocol = nullptr;
    CHttpHandlerFactory* factory = browser_->HttpFactory();
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&protocol)), S_OK);
    return static_cast<CHttpHandler*>(protocol);
  }
  // Everything Read hands out until it stops, with its last result.
  static std::string ReadAll(CHttpHandler* handler, HRESULT* last, ULONG chunk = 100) {
    std::string body;
    std::vector<char> buffer(chunk);
    // Ends the loop after 10,000 calls if Read never stops, so a broken handler fails a test
    // instead of hanging it.
    for (int guard = 0; guard < 10000; ++guard) {
      // Preset to a wrong value, so Read has to set the count in each call, the last one included.
      ULONG count = 99;
      *last = handler->Read(buffer.data(), chunk, &count);
      // Appended before the result is checked, so bytes that come with the last result are kept.
      body.append(buffer.data(), count);
      if (*last != S_OK) break;
    }
    return body;
  }
  // Start on a new handler, released again; Start's answer.
  HRESULT NewHandlerStart(const WCHAR* url) {
    RecordingSink sink;
    CHttpHandler* handler = NewHandler();
    const HRESULT result = handler->Start(url, &sink, nullptr, 0, 0);
    // There is no Terminate here on purpose: the release alone must give the sink back.
    handler->Release();
    EXPECT_EQ(sink.references, 1) << "the sink is given back";
    return result;
  }
  // Stores the page for the browser's session and has the browser offer it
  // (held) to the next request.
  void OfferStoredPage(const std::u16string& url, const std::string& bytes) {
    // The copies are not freed here, as StoreWebItem takes over both arrays.
    BYTE* data = new BYTE[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    WCHAR* storedUrl = new WCHAR[url.size() + 1];
    std::memcpy(storedUrl, url.c_str(), (url.size() + 1) * sizeof(WCHAR));
    // A failed ASSERT leaves only this helper, so a caller may still find pending null.
    ASSERT_TRUE(StoreWebItem(1, storedUrl, nullptr, data, DWORD(bytes.size()), 1));
    // The lookup takes a hold on the item, so its use count is 1 from here until the test releases
    // it.
    browser_->pending = FindWebItem(1, url.c_str());
  }
  void Allow(const char* host) { Push_access_host(&browser_->m_sSettings.m_pFirstAccessHost, host); }

  PendingBrowser* browser_ = nullptr;
};

TEST_F(HttpHandlerTest, ActionAndScriptUrlsAreAbortedWithoutAWorker) {
  // Schemes and action names are matched without case. An http address whose last part is IDA_BACK
  // counts as an action too, as a relative link in a page would produce one.
  const WCHAR* aborted[] = {u"ida:IDA_BACK", u"IDA:ida_home", u"qxs:run", u"QXS:Run", u"QxS:", u"ida:IDA_COLDBOOT",
                            u"http://host/app/IDA_BACK"};
  for (const WCHAR* url : aborted) {
    SCOPED_TRACE(qx::NarrowUtf8(url));
    RecordingSink sink;
    CHttpHandler* handler = NewHandler();
    // Start itself succeeds; the abort reaches the binding only as a result on the sink.
    EXPECT_EQ(handler->Start(url, &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(sink.log, std::vector<std::string>{"result 0x80004004"});
    EXPECT_EQ(handler->m_pRequestData, nullptr);
    EXPECT_EQ(sink.references, 1) << "an aborted request holds no sink";
    handler->Release();
  }
  // A page address that merely ends in a boot action is no action.
  RecordingSink sink;
  CHttpHandler* handler = NewHandler();
  // Here IDA_COLDBOOT ends an address of another scheme, so the URL is passed on to the default
  // handler and the sink hears nothing.
  EXPECT_EQ(handler->Start(u"ftp://host/app/IDA_COLDBOOT", &sink, nullptr, 0, 0),
            INET_E_USE_DEFAULT_PROTOCOLHANDLER);
  EXPECT_TRUE(sink.log.empty());
  EXPECT_EQ(sink.references, 1);
  handler->Release();
  EXPECT_EQ(NewHandlerStart(u"ftp://host/x"), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
  EXPECT_EQ(NewHandlerStart(nullptr), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
}

struct SubnetCase {
  const WCHAR* url;
  const WCHAR* converted;  // null: unchanged
};

TEST_F(HttpHandlerTest, SubnetUrlsTakeTheDevicesNetwork) {
  const SubnetCase cases[] = {
      {u"http://0.0.0.5|24/app/start.html", u"http://192.168.1.5/app/start.html"},
      {u"HTTPS://0.0.0.5%7C24", u"HTTPS://192.168.1.5"},
      {u"http://10.0.0.9%7C8:8080/x", u"http://192.0.0.9:8080/x"},
      {u"http://10.0.0.9%7c8:8080/x", u"http://192.0.0.9:8080/x"},
      {u"http://10.0.0.9|32/x", nullptr},
      {u"http://10.0.0|8/x", nullptr},
      {u"http://10.0.0.0|8/x", nullptr},
      {u"http://255.0.0.1|8/x", nullptr},
      {u"http://1.2.3.256|8/x", nullptr},
      {u"http://1.2.3.4.5|8/x", nullptr},
      {u"http://0.0.0.5%2024/x", nullptr},
      {u"http://0.0.0.5|24.evil.test/x", nullptr},
      {u"http://0.0.0.5|/x", nullptr},
      {u"http://0.0.0.5|99999999999999999999/x", nullptr},
      {u"http://host/x", nullptr},
      {u"ftp://0.0.0.5|24/x", nullptr},
  };
  for (const SubnetCase& c : cases) {
    SCOPED_TRACE(qx::NarrowUtf8(c.url));
    WCHAR out[200] = u"untouched";
    EXPECT_EQ(ConvertSubnetUrl(c.url, out, 200), c.converted ? 1 : 0);
    EXPECT_EQ(std::u16string(out), std::u16string(c.converted ? c.converted : u"untouched"));
  }
  WCHAR small[10] = u"untouched";
  EXPECT_EQ(ConvertSubnetUrl(u"http://0.0.0.5|24/app", small, 10), 0) << "an output that cannot hold it";
  EXPECT_EQ(std::u16string(small), u"untouched");
}

// Admitted requests of a scheme the workers do not serve go to the default
// handler, which shows the admission without sending anything. A name is
// admitted by the address it resolves to each time, never kept: a name
// that resolves elsewhere later (rebinding) is asked again.
TEST_F(HttpHandlerTest, TheAccessListAdmitsNamesByTheAddressTheyResolveToEachTime) {
  Allow("192.168.1.5");
  qx::net::AddHostName("app-server", htonl(0xC0A80105));
  qx::net::AddHostName("elsewhere", htonl(0x0A000001));
  EXPECT_EQ(NewHandlerStart(u"ftp://192.168.1.5/x"), INET_E_USE_DEFAULT_PROTOCOLHANDLER) << "admitted";
  EXPECT_EQ(NewHandlerStart(u"ftp://app-server/x"), INET_E_USE_DEFAULT_PROTOCOLHANDLER) << "admitted";
  ASSERT_NE(browser_->m_sSettings.m_pFirstAccessHost, nullptr);
  EXPECT_STREQ(browser_->m_sSettings.m_pFirstAccessHost->host, "192.168.1.5") << "the name does not join the list";
  EXPECT_EQ(browser_->m_sSettings.m_pFirstAccessHost->next, nullptr);
  std::string address;
  // The name is matched without case, and the address it resolved to comes back to the caller.
  EXPECT_EQ(Access_list_admits(browser_->m_sSettings, u"http://APP-SERVER/y", &address), S_OK);
  EXPECT_EQ(address, "192.168.1.5") << "the one address the request may connect to";
  EXPECT_EQ(Access_list_admits(browser_->m_sSettings, u"http://192.168.1.5/y", &address), S_OK);
  // The string still held the address of the call before, so it must be cleared and not just left
  // alone.
  EXPECT_EQ(address, "") << "an address stands for itself";
  qx::net::FailNameResolution("unknown", WSAHOST_NOT_FOUND);
  // A name that does not resolve gives an error of its own, not the Access Error page.
  EXPECT_EQ(NewHandlerStart(u"http://unknown/x"), INET_E_RESOURCE_NOT_FOUND);
  EXPECT_EQ(NewHandlerStart((u"http://" + std::u16string(200, u'h') + u"/x").c_str()), INET_E_INVALID_URL)
      << "a host name too long for the check is turned away";
  EXPECT_EQ(Count_web_items(-1), 0);
  EXPECT_EQ(NewHandlerStart(u"http://elsewhere/x"), S_OK) << "served the Access Error page";
  // The Access Error page is stored as a web item of the session, so the count shows that it was
  // made.
  EXPECT_EQ(Count_web_items(1), 1);
  // Replaces the address the name had. An admission remembered by name would let this request
  // through.
  qx::net::AddHostName("app-server", htonl(0x0A000001));
  EXPECT_EQ(NewHandlerStart(u"http://app-server/y"), S_OK) << "rebound: the Access Error page";
  EXPECT_EQ(Count_web_items(1), 2);
  qx::net::FailNameResolution("app-server", WSAHOST_NOT_FOUND);
  EXPECT_EQ(NewHandlerStart(u"ftp://APP-SERVER/y"), INET_E_RESOURCE_NOT_FOUND) << "asked again";
}

TEST_F(HttpHandlerTest, TheLocalSubnetIsAllowedWhenAsked) {
  browser_->m_sSettings.m_bAllowLocalSubnet = 1;
  // The address shares the device's first 24 bits. Unlike a name, an address admitted this way
  // joins the list, as the next check shows.
  EXPECT_EQ(NewHandlerStart(u"ftp://192.168.1.77/x"), INET_E_USE_DEFAULT_PROTOCOLHANDLER);
  ASSERT_NE(browser_->m_sSettings.m_pFirstAccessHost, nullptr);
  EXPECT_STREQ(browser_->m_sSettings.m_pFirstAccessHost->host, "192.168.1.77");
  EXPECT_EQ(NewHandlerStart(u"http://192.168.2.1/x"), S_OK) << "the Access Error page";
  // A name of the subnet is admitted for its address of the moment alone.
  qx::net::AddHostName("shelf-printer", htonl(0xC0A80150));
  std::string address;
  EXPECT_EQ(Access_list_admits(browser_->m_sSettings, u"http://shelf-printer/x", &address), S_OK);
  EXPECT_EQ(address, "192.168.1.80");
  EXPECT_STREQ(browser_->m_sSettings.m_pFirstAccessHost->host, "192.168.1.77") << "the name does not join the list";
  qx::net::AddHostName("shelf-printer", htonl(0x0A000001));
  EXPECT_EQ(Access_list_admits(browser_->m_sSettings, u"http://shelf-printer/x", &address), S_FALSE);
}

TEST_F(HttpHandlerTest, ARejectedUrlIsServedTheEscapedAccessErrorPageThroughRead) {
  Allow("10.1.1.1");
  RecordingSink sink;
  CHttpHandler* handler = NewHandler();
  // Holds each of the characters that need escaping, and a fragment, which the page shows but the
  // store's key leaves out.
  const WCHAR* url = u"http://10.9.9.9/a?x=<b>&y=\"1\"#part";
  ASSERT_EQ(handler->Start(url, &sink, nullptr, 0, 0), S_OK);
  HRESULT last = S_OK;
  // Chunks of 64 bytes make Read hand the page out over many calls, so its position has to carry
  // over.
  const std::string page = ReadAll(handler, &last, 64);
  EXPECT_EQ(last, S_FALSE);
  EXPECT_NE(page.find("<title>Access Error</title>"), std::string::npos);
  EXPECT_NE(page.find("The URL <b>http://10.9.9.9/a?x=&lt;b&gt;&amp;y=&quot;1&quot;#part</b> is in violation of the "
                      "Access List.<br>Access is denied."),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<hr noshade=\"3\" width=\"100%\">"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"ida:IDA_HOME\">Return to home page</a>"), std::string::npos);
  ASSERT_GE(sink.log.size(), 3u);
  EXPECT_EQ(sink.log[0], "progress 13 text/html; charset=UTF-8");
  // The page is complete from the start, so progress and maximum both give its full length.
  EXPECT_EQ(sink.log[1], "data 12 " + std::to_string(page.size()) + "/" + std::to_string(page.size()));
  EXPECT_EQ(sink.log.back(), "result 0x00000000");
  // Preset, so the zero below must come from Read.
  ULONG count = 5;
  EXPECT_EQ(handler->Read(nullptr, 0, &count), S_FALSE) << "after the end Read is ignored";
  EXPECT_EQ(count, 0u);
  WebItem* item = FindWebItem(1, u"http://10.9.9.9/a?x=<b>&y=\"1\"");
  ASSERT_NE(item, nullptr) << "stored under the URL without its fragment";
  // One hold is the request's, the other was taken by the lookup just above. Releasing ours leaves
  // 1, and Terminate brings it to 0; the item itself stays in the store.
  EXPECT_EQ(item->useCount, 2);
  ReleaseWebItem(item);
  EXPECT_EQ(handler->Terminate(0), S_OK);
  EXPECT_EQ(item->useCount, 0) << "Terminate drops the request's hold";
  EXPECT_EQ(sink.references, 1);
  handler->Release();
}

TEST_F(HttpHandlerTest, APendingStoredItemIsServedWithoutARequest) {
  OfferStoredPage(u"http://h/page", "hello");
  ASSERT_NE(browser_->pending, nullptr);
  RecordingSink sink;
  CHttpHandler* handler = NewHandler();
  ASSERT_EQ(handler->Start(u"http://h/page#frag", &sink, nullptr, 0, 0), S_OK);
  // The test's hold from OfferStoredPage and the request's own.
  EXPECT_EQ(browser_->pending->useCount, 2);
  HRESULT last = S_OK;
  // Two bytes at a time: "he", "ll", "o".
  EXPECT_EQ(ReadAll(handler, &last, 2), "hello");
  EXPECT_EQ(last, S_FALSE);
  handler->Release();
  EXPECT_EQ(browser_->pending->useCount, 1) << "the handler's hold went with it";
  // Given back before pending is cleared, since the browser does not release it.
  ReleaseWebItem(browser_->pending);
  browser_->pending = nullptr;
}

TEST_F(HttpHandlerTest, ReadHandsOutOnlyWhatTheWorkerPublishedThenStoresThePage) {
  RecordingSink sink;
  CHttpHandler* handler = NewHandler();
  // Stands in for a worker's record. The URL and data are allocated with new[] because the record,
  // and later the store, take ownership of them.
  auto* request = new CHttpHandlerThreadData;
  request->m_pwszUrl = new WCHAR[20];
  std::memcpy(request->m_pwszUrl, u"http://h/w", sizeof(u"http://h/w"));
  request->m_pData = new BYTE[4];
  std::memcpy(request->m_pData, "abcd", 4);
  request->m_nDataLength = 2;  // two bytes published so far
  request->m_bCallingClassAvailable = 1;
  // The record must point back at the handler. If it names another owner, Read treats the handler
  // as cut off from it.
  request->m_pOwner = handler;
  handler->m_pRequestData = request;
  handler->m_pSink = &sink;
  // The handler releases its sink when it ends, so setting the field by hand needs the matching
  // reference.
  sink.AddRef();
  char buffer[10];
  ULONG count = 0;
  // The buffer has room for all four bytes, yet only the two published ones may be handed out.
  EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), S_OK);
  EXPECT_EQ(std::string(buffer, count), "ab");
  // Having run out of data is not the end while m_bComplete is 0, so the binding is told to wait.
  EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), E_PENDING);
  {
    // The length and the completion change together under the record's lock. If completion were
    // seen first, Read could end the request with two bytes still to come.
    std::lock_guard<std::mutex> hold(request->m_lock);
    request->m_nDataLength = 4;
    request->m_bComplete = 1;
  }
  EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), S_OK);
  EXPECT_EQ(std::string(buffer, count), "cd");
  // The Read that finds nothing left reports the result and moves the page from the record into
  // the store.
  EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), S_FALSE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(sink.log, std::vector<std::string>{"result 0x00000000"});
  EXPECT_EQ(request->m_pData, nullptr) << "the store owns the page now";
  EXPECT_EQ(request->m_nDataLength, 0u);
  BYTE* stored = nullptr;
  DWORD length = 0;
  ASSERT_TRUE(GetWebItemData(1, u"http://h/w", &stored, &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stored), length), "abcd");
  // GetWebItemData returned an array that belongs to the caller.
  delete[] stored;
  EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), S_FALSE) << "ignored after the end";
  handler->SetPriority(7);
  // While a record is attached, a new priority is passed on to it.
  EXPECT_EQ(request->m_nPriority, 7);
  handler->Terminate(0);
  EXPECT_EQ(request->m_bCallingClassAvailable, 0) << "the worker no longer waits for this handler";
  EXPECT_EQ(handler->m_pRequestData, nullptr);
  EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), S_FALSE) << "Read after Terminate";
  handler->Release();
  // Terminate only detached the record, so it is still the test's to delete.
  delete request;
}

// A handler cut off from its record (the workers stopped with the last
// browser, or its worker gave up waiting for it) ends its request with an
// error once, rather than leaving the binding without a result; one that
// never started, or already ended, is only ignored.
TEST_F(HttpHandlerTest, AHandlerCutOffFromItsRecordEndsItsRequestWithAnError) {
  struct Case {
    const char* name;
    bool sink;
    bool foreignRecord;  // the record serves another handler now
    // One entry at most, although Read is called twice: the error is reported once.
    std::vector<std::string> reported;
  };
  for (const Case& c : {Case{"cut off", true, false, {"result 0x80004005"}},
                        Case{"record taken over", true, true, {"result 0x80004005"}},
                        Case{"never started", false, false, {}}}) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    CHttpHandler* handler = NewHandler();
    // Its owner was never set to this handler, which is what makes it foreign.
    CHttpHandlerThreadData record;
    if (c.foreignRecord) handler->m_pRequestData = &record;
    if (c.sink) {
      handler->m_pSink = &sink;
      sink.AddRef();
    }
    char buffer[10];
    ULONG count = 9;
    // The failure goes through the sink; Read itself only says that there is nothing more.
    EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), S_FALSE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(handler->Read(buffer, sizeof buffer, &count), S_FALSE) << "ignored after the end";
    EXPECT_EQ(sink.log, c.reported);
    EXPECT_EQ(sink.references, 1) << "the sink is given back";
    // The record lives on this stack, so it is unhooked before the handler is released.
    handler->m_pRequestData = nullptr;
    handler->Release();
  }
}

TEST_F(HttpHandlerTest, AbortReportsTheReasonAndDetaches) {
  RecordingSink sink;
  CHttpHandler* handler = NewHandler();
  handler->m_pSink = &sink;
  sink.AddRef();
  EXPECT_EQ(handler->Abort(INET_E_DOWNLOAD_FAILURE, 0), S_OK);
  EXPECT_EQ(sink.log, std::vector<std::string>{"result 0x800C0008"});
  EXPECT_EQ(sink.references, 1);
  // An aborted handler must no longer reach the browser.
  EXPECT_EQ(handler->m_pBrowser, nullptr);
  handler->Release();
}

// The headers' block belongs to the request that switched it: Continue
// passes it on and frees it while the request holds it, and leaves alone a
// block its request no longer holds (freed when the request ended first).
TEST_F(HttpHandlerTest, ContinuePassesTheResponseHeaders) {
  RecordingSink sink;
  CHttpHandlerThreadData request;
  CHttpHandler* handler = NewHandler();
  handler->m_pSink = &sink;
  handler->m_pRequestData = &request;
  sink.AddRef();
  const char16_t headers[] = u"HTTP/1.1 200 OK\r\n";
  // Continue frees the block, so it has to come from the COM allocator and not from the stack or
  // new.
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc(sizeof headers));
  std::memcpy(copy, headers, sizeof headers);
  // Being listed here is what marks the block as still held by the request.
  request.m_switched.push_back(copy);
  PROTOCOLDATA data{1, 200, copy, sizeof headers};
  EXPECT_EQ(handler->Continue(&data), S_OK);
  EXPECT_EQ(sink.log, std::vector<std::string>{"response 200 HTTP/1.1 200 OK\r\n"});
  // Cleared along with the free, so the caller keeps no pointer to released memory.
  EXPECT_EQ(data.pData, nullptr);
  EXPECT_TRUE(request.m_switched.empty());
  // Another kind of message is accepted without a report to the sink.
  PROTOCOLDATA other{2, 0, nullptr, 0};
  EXPECT_EQ(handler->Continue(&other), S_OK);
  // A stack array that is not listed in m_switched. It must be neither passed on nor freed, so its
  // pointer stays and the log still has one entry.
  char16_t gone[] = u"HTTP/1.1 404 Not Found\r\n";
  PROTOCOLDATA late{1, 404, gone, sizeof gone};
  EXPECT_EQ(handler->Continue(&late), S_OK);
  EXPECT_EQ(late.pData, gone);
  EXPECT_EQ(sink.log.size(), 1u);
  handler->m_pRequestData = nullptr;
  handler->Release();
  EXPECT_EQ(sink.references, 1);
}

TEST_F(HttpHandlerTest, InterfacesAndPriority) {
  CHttpHandler* handler = NewHandler();
  IInternetPriority* priority = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_IInternetPriority, reinterpret_cast<void**>(&priority)), S_OK);
  LONG value = 0;
  EXPECT_EQ(priority->GetPriority(&value), S_OK);
  // The priority of a handler on which none was set.
  EXPECT_EQ(value, 3);
  EXPECT_EQ(priority->SetPriority(1), S_OK);
  EXPECT_EQ(handler->m_nPriority, 1);
  EXPECT_EQ(priority->GetPriority(nullptr), E_INVALIDARG);
  IUnknown* unknown = nullptr;
  // Asking through the priority interface must lead back to the same object.
  EXPECT_EQ(priority->QueryInterface(IID_IInternetProtocolRoot, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IInternetProtocol*>(handler));
  unknown->Release();
  void* none = &value;
  EXPECT_EQ(handler->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The creation and the priority interface. The failed query must not have added a reference.
  EXPECT_EQ(handler->m_nReferences, 2);
  priority->Release();
  LARGE_INTEGER move{};
  EXPECT_EQ(handler->Seek(move, 0, nullptr), E_FAIL);
  EXPECT_EQ(handler->Suspend(), S_OK);
  EXPECT_EQ(handler->Resume(), S_OK);
  EXPECT_EQ(handler->LockRequest(0), S_OK);
  EXPECT_EQ(handler->UnlockRequest(), S_OK);
  // Zero shows that each reference taken above was given back.
  EXPECT_EQ(handler->Release(), 0u);
}

TEST_F(HttpHandlerTest, TheActionFactorySharesOneHandler) {
  CHttpHandlerFactory& factory = *browser_->m_pActionFactory;
  IInternetProtocol* first = nullptr;
  IInternetProtocol* second = nullptr;
  ASSERT_EQ(factory.CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(factory.CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, static_cast<IInternetProtocol*>(factory.SharedHandler()));
  RecordingSink sink;
  EXPECT_EQ(first->Start(u"ida:IDA_BACK", &sink, nullptr, 0, 0), S_OK);
  first->Terminate(0);
  first->Release();
  second->Release();
  // Two callers took the handler and two gave it back, so only the factory's reference is left.
  EXPECT_EQ(factory.SharedHandler()->m_nReferences, 1) << "the factory's own, whatever its callers gave back";
  // The Terminate above cut the shared handler off from its browser, so handing it out again has
  // to attach it anew.
  EXPECT_EQ(factory.CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&first)), S_OK);
  EXPECT_EQ(factory.SharedHandler()->m_pBrowser, browser_) << "its browser again after a Terminate";
  first->Release();

  IInternetProtocol* a = nullptr;
  IInternetProtocol* b = nullptr;
  ASSERT_EQ(browser_->HttpFactory()->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&a)),
            S_OK);
  ASSERT_EQ(browser_->HttpFactory()->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&b)),
            S_OK);
  // The http factory makes a handler for each call, since each one carries a request of its own.
  EXPECT_NE(a, b);
  EXPECT_EQ(static_cast<CHttpHandler*>(a)->m_pBrowser, browser_);
  a->Release();
  b->Release();
  void* object = &a;
  EXPECT_EQ(browser_->HttpFactory()->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // A non-null outer object asks for aggregation, which is refused even for IID_IUnknown.
  EXPECT_EQ(browser_->HttpFactory()->CreateInstance(reinterpret_cast<IUnknown*>(&sink), IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
}

// A page's binding may hold a factory or a handler of either kind past its
// browser's close (a browser thread that outlives its browser): what it
// holds serves no browser then, and its calls, end and release are its own.
TEST_F(HttpHandlerTest, AFactoryOrHandlerHeldPastItsBrowsersCloseServesNoBrowser) {
  // Reads the pointer under the handler's own lock, which guards it while a browser closes.
  const auto served = [](IInternetProtocol* protocol) {
    auto* handler = static_cast<CHttpHandler*>(protocol);
    std::lock_guard<std::mutex> calls(handler->m_browserLock);
    return handler->m_pBrowser;
  };
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "the shared ida: handler" : "an http handler");
    CHttpHandlerFactory* factory = shared ? browser_->m_pActionFactory : browser_->HttpFactory();
    // Keeps the factory alive once the browser has dropped its own reference.
    factory->AddRef();
    IInternetProtocol* before = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&before)), S_OK);
    EXPECT_EQ(served(before), browser_);
    // Closing must clear the browser in a handler that is already out, and the factory must give
    // none to those it hands out later.
    delete browser_;
    browser_ = nullptr;
    EXPECT_EQ(served(before), nullptr);
    IInternetProtocol* after = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(&after)), S_OK);
    EXPECT_EQ(served(after), nullptr);
    RecordingSink sink;
    // An action is aborted without the help of a browser, so this works after the close.
    EXPECT_EQ(after->Start(u"ida:IDA_BACK", &sink, nullptr, 0, 0), S_OK);
    EXPECT_EQ(sink.log, std::vector<std::string>{"result 0x80004004"});
    for (IInternetProtocol* protocol : {before, after}) {
      EXPECT_EQ(protocol->Terminate(0), S_OK);
      protocol->Release();
    }
    EXPECT_EQ(sink.references, 1) << "the sink is given back";
    factory->Release();
    // The next round needs a browser again, and so does TearDown, which deletes the last one.
    browser_ = new PendingBrowser(1, 0);
  }
}

// The platform's binding driver runs the handler as the control does.
TEST_F(HttpHandlerTest, TheBindingDriverRunsTheRegisteredHandler) {
  Allow("10.1.1.1");
  qx::inet::BindRequest* request = qx::inet::BindRequest::Create({});
  {
    qx::inet::BindingRecorder actions;
    ASSERT_EQ(actions.Start(u"ida:IDA_BACK", request), S_OK);
    // The result and body are complete only after the wait.
    ASSERT_TRUE(actions.Wait());
    EXPECT_EQ(actions.Result(), E_ABORT);
    EXPECT_TRUE(actions.Body().empty());
  }
  {
    qx::inet::BindingRecorder scripts;
    ASSERT_EQ(scripts.Start(u"QXS:doSomething", request), S_OK);
    ASSERT_TRUE(scripts.Wait());
    EXPECT_EQ(scripts.Result(), E_ABORT);
  }
  {
    qx::inet::BindingRecorder denied;
    ASSERT_EQ(denied.Start(u"http://10.2.2.2/page#part", request), S_OK);
    ASSERT_TRUE(denied.Wait());
    // A denied page is a successful download: the refusal is in its text, not in the result.
    EXPECT_EQ(denied.Result(), S_OK);
    EXPECT_NE(denied.Body().find("The URL <b>http://10.2.2.2/page#part</b> is in violation"), std::string::npos)
        << denied.Body();
  }
  {
    // The subnet host is converted before the access check sees it.
    qx::inet::BindingRecorder subnet;
    ASSERT_EQ(subnet.Start(u"http://0.0.0.7|24/app", request), S_OK);
    ASSERT_TRUE(subnet.Wait());
    EXPECT_NE(subnet.Body().find("The URL <b>http://192.168.1.7/app</b>"), std::string::npos) << subnet.Body();
  }
  {
    OfferStoredPage(u"http://10.1.1.1/kept", "stored");
    qx::inet::BindingRecorder stored;
    ASSERT_EQ(stored.Start(u"http://10.1.1.1/kept", request), S_OK);
    ASSERT_TRUE(stored.Wait());
    EXPECT_EQ(stored.Result(), S_OK);
    EXPECT_EQ(stored.Body(), "stored") << "served from the store without a request";
    ReleaseWebItem(browser_->pending);
    browser_->pending = nullptr;
  }
  // Released last, after each recorder that was started with it has gone out of scope.
  request->Release();
}

}  // namespace
