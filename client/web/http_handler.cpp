/*
 * Answers URL requests through the pluggable protocol interfaces: Start chooses the source of the
 * answer, and repeated calls of Read hand its bytes out. The source is either a stored web item,
 * which may be an access error page made on the spot, or a record that a pool worker fills while
 * Read drains it; a page read to its end then moves from the record into the store. Records, items
 * and the access list are shared between threads under the handler mutex, a record's fields also
 * under its own lock taken second, and the browser pointer under m_browserLock. CloseConnection
 * lets go of sink, record, item and browser and may be called again at any time.
 * StartupHttpHandler and ShutdownHttpHandler are counted and must come in pairs around all of
 * this.
 */
#include "client/web/http_handler.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "client/net/network_status.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/web/browser.h"
#include "client/web/handler_threads.h"
#include "client/web/http_errors.h"
#include "client/web/ida_links.h"
#include "client/web/request_worker.h"
#include "client/web/web_items.h"
#include "platform/net/winsock.h"

namespace {

constexpr char kMutexName[] = "CHttpHandler Quorvane Telnet Mutex";
// Counted in UTF-16 units as the URL is split: 199 pass and 200 are refused. Access_list_admits
// measures the name again once it is UTF-8.
constexpr DWORD kLongestHostName = 199;

// In this process the named mutex is held through this recursive lock
// first, so the store's callers may nest and every holder has one order.
std::recursive_mutex g_handlerLock;
// Held for the whole of startup and shutdown, so a startup that comes during the last shutdown
// waits until everything is torn down and then builds it anew.
std::mutex g_usersLock;
// Every live handler, for a browser's close; a handler's own lock is only
// tried under it.
std::mutex g_handlersLock;
// The list runs through m_pNextHandler, newest first, and holds no references; the destructor must
// therefore unlink the handler.
CHttpHandler* g_firstHandler = nullptr;
int g_users = 0;
// Written only with both g_usersLock and g_handlerLock held, so either one is enough for reading
// it. Null before startup, after shutdown and when its creation failed.
HANDLE g_namedMutex = nullptr;

std::string Narrow(const WCHAR* text) { return qx::NarrowUtf8(text ? text : u""); }

// A text shorter than the prefix differs at its terminator and gives false, so no length test is
// needed first.
bool Begins_no_case(const WCHAR* text, const WCHAR* prefix) {
  return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

}  // namespace

// The URL is escaped so that it shows as text whatever it holds.
std::string Access_error_page(const WCHAR* url) {
  // The URL goes in as UTF-8, which is why Check_access stores this page with that charset in its
  // type.
  return "<html>\r\n<head>\r\n<title>Access Error</title>\r\n</head>\r\n<body>\r\n<h1>Access Error</h1>\r\n"
         "<hr noshade=\"3\" width=\"100%\">\r\n<p class=\"alert\">\r\nThe URL <b>" +
         Html_escape(Narrow(url)) +
         "</b> is in violation of the Access List.<br>Access is denied.\r\n</p>\r\n"
         "<a href=\"ida:IDA_BACK\">Return to previous page</a>\r\n<br>\r\n"
         "<a href=\"ida:IDA_HOME\">Return to home page</a>\r\n</body>\r\n</html>\r\n";
}

namespace {

// The caller owns the copy and frees it with delete[]. Null means out of memory; the text itself
// must not be null.
WCHAR* Copy_wide(const WCHAR* text) {
  WCHAR* copy = new (std::nothrow) WCHAR[wcslen(text) + 1];
  if (copy) wcscpy(copy, text);
  return copy;
}

// The calls that only say they came.
HRESULT Logged_ok(const char* line) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "%s", line);
  return S_OK;
}

// Copies what is left from `offset` (at most `size`), advancing it.
ULONG Hand_out(BYTE* buffer, ULONG size, const BYTE* data, DWORD length, DWORD* offset) {
  // Needs *offset <= length, or the unsigned subtraction would wrap. With 1000 bytes, offset 900
  // and a buffer of 512, 100 bytes are copied and the offset becomes 1000.
  const ULONG count = size < length - *offset ? size : length - *offset;
  // Read lets a null buffer through when its size is 0, and memcpy must not get a null pointer
  // even for no bytes.
  if (count) std::memcpy(buffer, data + *offset, count);
  *offset += count;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Read %d bytes (buffer is %d bytes)", int(count), int(size));
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Read total is %d of %d bytes", int(*offset), int(length));
  return count;
}

}  // namespace

// ---- the handler mutex ----

Handler_mutex_hold::Handler_mutex_hold() {
  g_handlerLock.lock();
  // Remembered here so that the destructor releases the very handle that was waited for. Without a
  // named mutex the lock within the process does the work alone.
  m_hNamed = g_namedMutex;
  if (m_hNamed) WaitForSingleObject(m_hNamed, INFINITE);
}

// Releases in the reverse order of taking, so the named mutex is free again before another thread
// of this process can go for it.
Handler_mutex_hold::~Handler_mutex_hold() {
  if (m_hNamed) ReleaseMutex(m_hNamed);
  g_handlerLock.unlock();
}

void StartupHttpHandler() {
  std::lock_guard<std::mutex> users(g_usersLock);
  // Only the call that finds the count at 0 goes on; later ones just raise it and need a shutdown
  // of their own.
  if (g_users++ > 0) return;
  {
    // The block ends this lock before the pool starts, so new workers do not find it held by the
    // starting thread.
    std::lock_guard<std::recursive_mutex> hold(g_handlerLock);
    g_namedMutex = CreateMutexW(nullptr, FALSE, qx::Widen(kMutexName).c_str());
  }
  Start_http_handler_pool();
}

void ShutdownHttpHandler() {
  std::lock_guard<std::mutex> users(g_usersLock);
  // A shutdown without a startup does nothing, and the count never falls below zero. After two
  // startups the first shutdown only lowers it from 2 to 1.
  if (g_users == 0 || --g_users > 0) return;
  // The workers first, without the named mutex, which they take.
  Stop_http_handler_pool();
  // What the workers share is freed only after they have stopped; the other way round a running
  // worker could still use a freed item or handle.
  Free_accepted_certificate_hosts();
  Close_internet_open_handles();
  Free_all_web_items();
  ClearSessionCookies();
  std::lock_guard<std::recursive_mutex> hold(g_handlerLock);
  if (g_namedMutex) {
    // Taking the mutex once lets a present holder finish first. It is released again before the
    // close, because closing a handle does not give up ownership.
    WaitForSingleObject(g_namedMutex, INFINITE);
    ReleaseMutex(g_namedMutex);
    CloseHandle(g_namedMutex);
    g_namedMutex = nullptr;
  }
}

// Waits while a startup or shutdown is running, so the answer does not come from the middle of
// one.
bool Http_handler_mutex_exists() {
  std::lock_guard<std::mutex> users(g_usersLock);
  return g_namedMutex != nullptr;
}

// ---- CHttpHandler ----

CHttpHandler::CHttpHandler(CBrowser* browser) : m_pBrowser(browser) {
  std::lock_guard<std::mutex> handlers(g_handlersLock);
  m_pNextHandler = g_firstHandler;
  g_firstHandler = this;
}

CHttpHandler::~CHttpHandler() {
  // Must come before g_handlersLock is taken: it locks m_browserLock outright, which under the
  // list's lock may only be tried.
  CloseConnection();
  std::lock_guard<std::mutex> handlers(g_handlersLock);
  // Walks the links rather than the handlers, so the first handler is unlinked in the same way as
  // one further down.
  for (CHttpHandler** link = &g_firstHandler; *link; link = &(*link)->m_pNextHandler) {
    if (*link == this) {
      *link = m_pNextHandler;
      break;
    }
  }
}

// False means that at least one factory or handler still names the browser, so the browser must
// not go yet. The rest are asked even after one refuses, which leaves less to do for a repeated
// call.
bool Let_handlers_go_of_browser(const CBrowser* browser) {
  // Its factories first: a handler made after names no browser.
  bool all = true;
  for (CHttpHandlerFactory* factory :
       {browser->m_apHttpFactories[0], browser->m_apHttpFactories[1], browser->m_pActionFactory}) {
    if (factory && !factory->Let_go_of(browser)) all = false;
  }
  std::lock_guard<std::mutex> handlers(g_handlersLock);
  for (CHttpHandler* handler = g_firstHandler; handler; handler = handler->m_pNextHandler) {
    if (!Let_go_of_browser(handler->m_browserLock, handler->m_pBrowser, browser)) all = false;
  }
  return all;
}

// Null detaches the handler. It locks m_browserLock, which is not recursive, so it must not be
// called by a thread that already holds it.
void CHttpHandler::Serve(CBrowser* browser) {
  std::lock_guard<std::mutex> calls(m_browserLock);
  m_pBrowser = browser;
}

HRESULT CHttpHandler::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Each interface has its own base pointer within the object, hence the two casts. IUnknown takes
  // the same one every time, as COM compares objects by that pointer.
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IInternetProtocolRoot) ||
      IsEqualGUID(iid, IID_IInternetProtocol)) {
    *object = static_cast<IInternetProtocol*>(this);
  } else if (IsEqualGUID(iid, IID_IInternetPriority)) {
    *object = static_cast<IInternetPriority*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CHttpHandler::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_nReferences)); }

ULONG CHttpHandler::Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  const LONG count = InterlockedDecrement(&m_nReferences);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT Access_list_admits(BrowserSettings& settings, const WCHAR* url, std::string* address) {
  if (address) address->clear();
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = QX_URL_COMPONENTS_DEVICE_SIZE;
  // A null pointer with a length other than 0 asks InternetCrackUrlW to point into `url` instead
  // of copying. The parts are therefore not terminated and must be read with their lengths.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength =
      parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlW(url, 0, 0, &parts)) return INET_E_INVALID_URL;
  // A host name that does not fit is turned away rather than cut to
  // another host's name.
  if (parts.dwHostNameLength > kLongestHostName) return INET_E_INVALID_URL;
  const std::string host =
      Narrow(std::u16string(parts.lpszHostName ? parts.lpszHostName : u"", parts.dwHostNameLength).c_str());
  // Characters outside ASCII take more than one byte in UTF-8, so a name that passed the first
  // test can still be too long here.
  if (host.size() > kLongestHostName + 1) return INET_E_INVALID_URL;

  // The workers check their redirects against the same list the browser
  // thread grows: it is read and grown under the handler mutex, the name
  // resolved outside it.
  bool listed = false;
  // With an empty list no name can match by its address, so the lookup below is skipped.
  bool anyEntry = false;
  {
    Handler_mutex_hold hold;
    anyEntry = settings.m_pFirstAccessHost != nullptr;
    for (const AccessHost* entry = settings.m_pFirstAccessHost; entry && !listed; entry = entry->next)
      listed = Compare_no_case(entry->host, host.c_str()) == 0;
  }
  if (listed) return S_OK;
  // A name admitted by the address it resolves to now is admitted for this
  // request alone, and only to that address: it may resolve elsewhere the
  // next time (a rebinding name), so it never joins the list.
  const bool literal = !host.empty() && inet_addr(host.c_str()) != INADDR_NONE;
  char resolved[100] = {};
  if (anyEntry && !host.empty() && !std::isdigit(static_cast<unsigned char>(host[0]))) {
    // Once the list has entries, a name that does not resolve ends the check here, before the
    // local subnet rules are tried.
    if (!ResolveHostAddress(resolved, sizeof resolved, host.c_str(), true)) return INET_E_RESOURCE_NOT_FOUND;
    // The list is walked from its head again under a new hold, since it may have grown while the
    // name was being resolved.
    Handler_mutex_hold hold;
    for (const AccessHost* entry = settings.m_pFirstAccessHost; entry; entry = entry->next) {
      if (std::strcmp(entry->host, resolved) == 0) {
        if (address) *address = resolved;
        return S_OK;
      }
    }
  }
  // An address written out in the URL cannot point elsewhere later, so it may join the list; the
  // next check then finds it in the first pass.
  if (settings.m_bAllowLocalSubnet && literal && IsHostOnLocalSubnet(host.c_str())) {
    Handler_mutex_hold hold;
    Push_access_host(&settings.m_pFirstAccessHost, host.c_str());
    return S_OK;
  }
  if (settings.m_bAllowLocalSubnet && !literal && !host.empty()) {
    const DWORD named = Resolve_host_address(host.c_str());
    if (named != INADDR_NONE) {
      in_addr in = {};
      in.s_addr = named;
      // inet_ntoa returns a buffer that its next call overwrites, so the text is copied at once.
      const std::string dotted = inet_ntoa(in);
      if (IsHostOnLocalSubnet(dotted.c_str())) {
        if (address) *address = dotted;
        return S_OK;
      }
    }
  }
  // S_FALSE is a success code: FAILED does not catch it, so callers must compare with it outright.
  return S_FALSE;
}

// A refused URL still gives S_OK when its error page could be stored: m_pWebItem then holds that
// page, and Start_request serves it like any cached item. Failures of the check itself go back
// unchanged.
HRESULT CHttpHandler::Check_access(CBrowser* browser, LPCWSTR url) {
  const HRESULT admitted = Access_list_admits(browser->m_sSettings, url);
  if (admitted != S_FALSE) return admitted;

  Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "Invalid Access Detected!");
  const std::string page = Access_error_page(url);
  WCHAR* storedUrl = Copy_wide(url);
  WCHAR* mime = Copy_wide(u"text/html; charset=UTF-8");
  BYTE* data = new (std::nothrow) BYTE[page.size()];
  if (data) std::memcpy(data, page.data(), page.size());
  // The store takes over all three blocks when it succeeds. If it fails, or one of them could not
  // be allocated, they are still owned here and are freed; delete[] accepts the null ones.
  if (!storedUrl || !mime || !data ||
      !StoreWebItem(browser->GetSessionIndex(), storedUrl, mime, data, DWORD(page.size()), 0)) {
    delete[] storedUrl;
    delete[] mime;
    delete[] data;
  }
  m_pWebItem = FindWebItem(browser->GetSessionIndex(), url);
  if (!m_pWebItem) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "Using alternate Invalid Access support.");
    return INET_E_DATA_NOT_AVAILABLE;
  }
  return S_OK;
}

HRESULT CHttpHandler::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD,
                            ULONG_PTR) {
  if (!url) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "CHttpHandler::Start( %s )", Narrow(url).c_str());
  // Such a link is a command and not a page: the sink hears E_ABORT so that the binding ends, and
  // S_OK tells the caller that the URL was dealt with.
  if (ParseIdaLink(url, nullptr, 0, IdaLinkSource::kUrl) != kIdaNone) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "CHttpHandler IDA Abort");
    if (sink) sink->ReportResult(E_ABORT, 0, nullptr);
    return S_OK;
  }
  if (Begins_no_case(url, u"qxs:")) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "CHttpHandler QXS Abort");
    if (sink) sink->ReportResult(E_ABORT, 0, nullptr);
    return S_OK;
  }
  // Room for the URL, up to 100 characters of the address that ConvertSubnetUrl puts in, and the
  // terminator. A URL of 30 characters gets 131.
  const size_t convertedSize = wcslen(url) + 101;
  std::u16string converted(convertedSize, u'\0');
  if (ConvertSubnetUrl(url, converted.data(), convertedSize)) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "URL Changed To: %s", Narrow(converted.c_str()).c_str());
    // From here `url` points into `converted`, which must therefore live until Start returns.
    url = converted.c_str();
  }
  bool close = false;
  HRESULT result;
  {
    // The browser's close waits for the calls into it and for its hand-over
    // to a worker's record (at most the wait for a free worker).
    Browser_call browser(m_browserLock, m_pBrowser);
    result = Start_request(browser.get(), url, sink, bindInfo, &close);
  }
  // Waits until the block above has ended its Browser_call, because CloseConnection ends in Serve,
  // which locks m_browserLock.
  if (close) CloseConnection();
  return result;
}

// Start from the access check on; `browser` is null once it closed.
HRESULT CHttpHandler::Start_request(CBrowser* browser, LPCWSTR url, IInternetProtocolSink* sink,
                                    IInternetBindInfo* bindInfo, bool* close) {
  // Without list entries and without the subnet setting there is no restriction to check.
  if (browser && (browser->m_sSettings.m_pFirstAccessHost || browser->m_sSettings.m_bAllowLocalSubnet)) {
    const HRESULT access = Check_access(browser, url);
    if (FAILED(access)) return access;
  }

  // A shared handler is started again and again, so the sink of an earlier request is let go and
  // the read position reset. m_pWebItem is left alone, as Check_access may just have set it.
  if (m_pSink) m_pSink->Release();
  m_pSink = sink;
  if (m_pSink) m_pSink->AddRef();
  m_nReadOffset = 0;
  m_bDone = 0;

  if (!m_pWebItem && browser) {
    if (WebItem* pending = browser->ReservedOperation2()) {
      // The fragment takes no part in the comparison: "a.htm#top" is compared as "a.htm".
      const WCHAR* hash = wcschr(url, u'#');
      const size_t compared = hash ? size_t(hash - url) : wcslen(url);
      // The second test makes the stored URL end at the same place, so "page" does not match
      // "page2". The index is in range because the first test has matched that many characters.
      if (wcsncmp(pending->url, url, compared) == 0 && pending->url[compared] == 0) {
        Handler_mutex_hold hold;
        // This use is given back by ReleaseWebItem in CloseConnection.
        ++pending->useCount;
        m_pWebItem = pending;
      } else {
        m_pWebItem = FindWebItem(browser->GetSessionIndex(), url);
      }
    }
  }
  if (m_pWebItem) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "CHttpHandler Using Cached Information");
    SendWebItemToMonitor(m_pWebItem);
    if (m_pSink) {
      if (m_pWebItem->mimeType) m_pSink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, m_pWebItem->mimeType);
      // The data is there in full, so one report is both the first and the last, with progress
      // equal to the total.
      m_pSink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, m_pWebItem->length,
                          m_pWebItem->length);
    }
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::Start() Done");
    return S_OK;
  }

  if (!Begins_no_case(url, u"http:") && !Begins_no_case(url, u"https:")) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "Unsupported protocol -- using default");
    *close = true;
    return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
  }
  CHttpHandlerThreadData* request = GetHttpHandlerThread(this, browser, url, sink, bindInfo, m_nPriority);
  if (!request) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Thread failed");
    *close = true;
    return INET_E_RESOURCE_NOT_FOUND;
  }
  // No web item is set on this path, so Read takes its bytes from this record.
  m_pRequestData = request;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::Start() Done");
  return S_OK;
}

HRESULT CHttpHandler::Continue(PROTOCOLDATA* data) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::Continue()");
  if (!data || data->grfFlags != 1) return S_OK;
  // The headers' block is used and freed only while its request still
  // holds it: a request that ended first freed it with itself.
  bool ours = false;
  {
    Handler_mutex_hold hold;
    // Only a true answer makes the block this method's to use and free. The notification comes
    // after the mutex is released, as it runs the host's code.
    if (m_pRequestData) ours = m_pRequestData->Take_switched(data->pData);
  }
  if (!ours) return S_OK;
  if (m_pSink) {
    IServiceProvider* provider = nullptr;
    if (SUCCEEDED(m_pSink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider))) && provider) {
      IHttpNegotiate* negotiate = nullptr;
      if (SUCCEEDED(provider->QueryService(IID_IHttpNegotiate, IID_IHttpNegotiate,
                                           reinterpret_cast<void**>(&negotiate))) &&
          negotiate) {
        negotiate->OnResponse(data->dwState, static_cast<LPCWSTR>(data->pData), nullptr, nullptr);
        negotiate->Release();
      }
      provider->Release();
    }
  }
  // Freed whether or not a listener was found, since ownership has passed here.
  CoTaskMemFree(data->pData);
  data->pData = nullptr;
  return S_OK;
}

// The result is reported first because CloseConnection drops the sink. After Finish there is none
// left, so a late abort reports nothing more.
HRESULT CHttpHandler::Abort(HRESULT reason, DWORD options) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::Abort( 0x%08X, 0x%08X )", unsigned(reason),
           unsigned(options));
  if (m_pSink) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportResult(0x%08X, 0, NULL)", unsigned(reason));
    m_pSink->ReportResult(reason, 0, nullptr);
  }
  CloseConnection();
  return S_OK;
}

HRESULT CHttpHandler::Terminate(DWORD) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::Terminate()");
  CloseConnection();
  return S_OK;
}

HRESULT CHttpHandler::Suspend() { return Logged_ok("CHttpHandler::Suspend()"); }

HRESULT CHttpHandler::Resume() { return Logged_ok("CHttpHandler::Resume()"); }

// Not under the handler mutex: a browser's close waits for the call.
void CHttpHandler::Report_progress(int done) {
  {
    // The handler mutex comes first and the record's lock second, the same order as in
    // Read_request_data and CloseConnection; turning it round could deadlock.
    Handler_mutex_hold hold;
    if (!m_pRequestData) return;
    std::lock_guard<std::mutex> record(m_pRequestData->m_lock);
    if (m_pRequestData->m_nLastReported < 0) return;
  }
  Browser_call browser(m_browserLock, m_pBrowser);
  // 10000 stands for the whole, so 9500 is 95 percent.
  if (browser) browser->OnProgressChange(done, 10000);
}

void CHttpHandler::Finish(HRESULT result) {
  if (!m_pSink) return;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportResult(0x%08X, 0, NULL)", unsigned(result));
  IInternetProtocolSink* sink = m_pSink;
  // Cleared before the call, because the host may come back into Terminate from within
  // ReportResult, and CloseConnection would then release the same sink. It also keeps the result
  // from being reported twice.
  m_pSink = nullptr;
  sink->ReportResult(result, 0, nullptr);
  sink->Release();
}

HRESULT CHttpHandler::Read_web_item(BYTE* buffer, ULONG size, ULONG* read) {
  const DWORD length = m_pWebItem->length;
  // The end is told by a read of its own: 1000 bytes with a buffer of 600 give 600, then 400, and
  // the third call finishes the request with S_FALSE.
  if (m_nReadOffset >= length) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Providing 0-byte read");
    m_bDone = 1;
    Report_progress(10000);
    Finish(S_OK);
    return S_FALSE;
  }
  *read = Hand_out(buffer, size, m_pWebItem->data, length, &m_nReadOffset);
  return S_OK;
}

// Gives S_OK with bytes, E_PENDING while the worker has nothing new, or S_FALSE at the end or
// after a cut-off. Bytes can be read before the page is complete.
HRESULT CHttpHandler::Read_request_data(BYTE* buffer, ULONG size, ULONG* read) {
  // The session a whole page is stored for; none once the browser closed.
  int session = -1;
  {
    Browser_call browser(m_browserLock, m_pBrowser);
    if (browser) session = browser->GetSessionIndex();
  }
  bool cutOff = false;
  {
    // The pool's shutdown detaches a record from its handler under this.
    Handler_mutex_hold hold;
    CHttpHandlerThreadData* request = m_pRequestData;
    // Declared after the hold, so it is unlocked first when the block ends.
    std::unique_lock<std::mutex> record;
    if (request) record = std::unique_lock<std::mutex>(request->m_lock);
    // Only the bytes the worker has published under the record's lock,
    // and only while the record is still this handler's.
    if (!request || request->m_pOwner != this) {
      cutOff = true;
    } else {
      const DWORD length = request->m_nDataLength;
      if (m_nReadOffset < length) {
        *read = Hand_out(buffer, size, request->m_pData, length, &m_nReadOffset);
        return S_OK;
      }
      // All published bytes are used up but more may come, so the caller has to read again later;
      // the offset stays as it is.
      if (!request->m_bComplete) {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Not ready to read.");
        return E_PENDING;
      }
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Providing 0-byte read");
      // A page without a type is stored with an empty one, since the store is only tried with both
      // strings present.
      if (!request->m_pwszMimeType) request->m_pwszMimeType = new (std::nothrow) WCHAR[1]{0};
      // The cache entry files counted for the URL are unlocked while the
      // record still has it: the store takes it over.
      Unlock_cache_entries(request);
      if (request->m_pwszUrl && request->m_pwszMimeType && session >= 0 &&
          StoreWebItem(session, request->m_pwszUrl, request->m_pwszMimeType, request->m_pData,
                       request->m_nDataLength, 1)) {
        // The store owns these blocks now; cleared here, the record cannot free them as well. If
        // the store fails they stay with the record.
        request->m_pwszUrl = nullptr;
        request->m_pwszMimeType = nullptr;
        request->m_pData = nullptr;
        request->m_nDataLength = 0;
      }
    }
  }
  // From here the mutex and the record's lock are free again, as the progress and the result call
  // out to the browser and the host.
  m_bDone = 1;
  if (cutOff) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "  Ignoring request");
    // Cut off from its record (its worker stopped with the last browser,
    // or gave up waiting): the binding still waits for a result.
    if (m_pSink) Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "The request's worker is gone; the request fails");
    Finish(E_FAIL);
    return S_FALSE;
  }
  Report_progress(9500);
  Report_progress(10000);
  Finish(S_OK);
  return S_FALSE;
}

HRESULT CHttpHandler::Read(void* buffer, ULONG size, ULONG* read) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::Read()");
  ULONG ignored = 0;
  // The helpers write through this pointer without testing it.
  if (!read) read = &ignored;
  *read = 0;
  // Without a sink nothing serves this handler: never started, or ended.
  if (m_bDone || (!m_pWebItem && !m_pSink)) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "  Ignoring request");
    return S_FALSE;
  }
  // A null buffer of size 0 is allowed and copies nothing.
  if (!buffer && size) return E_POINTER;
  if (m_pWebItem) return Read_web_item(static_cast<BYTE*>(buffer), size, read);
  return Read_request_data(static_cast<BYTE*>(buffer), size, read);
}

HRESULT CHttpHandler::Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return E_FAIL; }

HRESULT CHttpHandler::LockRequest(DWORD) { return Logged_ok("CHttpHandler::LockRequest()"); }

HRESULT CHttpHandler::UnlockRequest() { return Logged_ok("CHttpHandler::UnlockRequest()"); }

HRESULT CHttpHandler::SetPriority(LONG priority) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::SetPriority(%d)", int(priority));
  m_nPriority = priority;
  // The new value is kept for the next Start in any case, and passed on to a running request only
  // while its record still names this handler.
  if (m_pRequestData) {
    std::lock_guard<std::mutex> record(m_pRequestData->m_lock);
    if (m_pRequestData->m_pOwner == this) m_pRequestData->m_nPriority = priority;
  }
  return S_OK;
}

HRESULT CHttpHandler::GetPriority(LONG* priority) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::GetPriority()");
  if (!priority) return E_INVALIDARG;
  *priority = m_nPriority;
  return S_OK;
}

void CHttpHandler::CloseConnection() {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::CloseConnection()");
  // The sink is let go without a result; whoever needs one reported must do it before this call.
  if (m_pSink) {
    m_pSink->Release();
    m_pSink = nullptr;
  }
  {
    Handler_mutex_hold hold;
    if (m_pRequestData) {
      std::lock_guard<std::mutex> record(m_pRequestData->m_lock);
      // A record that names another owner, or none, is no longer this handler's and is left
      // untouched.
      if (m_pRequestData->m_pOwner == this) {
        // The record must not name a handler that may be gone next: the
        // pool's stop reaches through it.
        m_pRequestData->m_pOwner = nullptr;
        // The flag is cleared together with the signal, so a second close does not set the event
        // again.
        if (m_pRequestData->m_bCallingClassAvailable) {
          m_pRequestData->m_bCallingClassAvailable = 0;
          if (m_pRequestData->m_hEvent) SetEvent(m_pRequestData->m_hEvent);
        }
      }
    }
    m_pRequestData = nullptr;
    ReleaseWebItem(m_pWebItem);
    m_pWebItem = nullptr;
  }
  // Comes after the block, so m_browserLock is not taken while the handler mutex is held.
  Serve(nullptr);
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandler::CloseConnection() - Done");
}

// ---- CHttpHandlerFactory ----

CHttpHandlerFactory* CHttpHandlerFactory::Create(CBrowser* browser, bool shared) {
  CHttpHandler* handler = nullptr;
  if (shared) {
    handler = new (std::nothrow) CHttpHandler(browser);
    if (!handler) return nullptr;
    // This is the factory's own reference, which its destructor gives back; it keeps the shared
    // handler alive between requests.
    handler->AddRef();
  }
  auto* factory = new (std::nothrow) CHttpHandlerFactory(browser, handler);
  // Without a factory to own it, the handler's only reference is dropped here, which deletes it.
  if (!factory && handler) handler->Release();
  return factory;
}

CHttpHandlerFactory::CHttpHandlerFactory(CBrowser* browser, CHttpHandler* shared)
    : m_pBrowser(browser), m_pShared(shared) {}

CHttpHandlerFactory::~CHttpHandlerFactory() {
  if (m_pShared) m_pShared->Release();
}

HRESULT CHttpHandlerFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CHttpHandlerFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_nReferences)); }

ULONG CHttpHandlerFactory::Release() {
  const LONG count = InterlockedDecrement(&m_nReferences);
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

bool CHttpHandlerFactory::Let_go_of(const CBrowser* browser) {
  return Let_go_of_browser(m_browserLock, m_pBrowser, browser);
}

HRESULT CHttpHandlerFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  std::lock_guard<std::mutex> made(m_browserLock);
  if (m_pShared) {
    // A Terminate detaches the shared handler from its browser; each new
    // request is this factory's browser's again.
    m_pShared->Serve(m_pBrowser);
    return m_pShared->QueryInterface(iid, object);
  }
  CHttpHandler* handler = new (std::nothrow) CHttpHandler(m_pBrowser);
  if (!handler) return E_OUTOFMEMORY;
  // Held only during the query. On success the caller's reference is the one that remains; if the
  // interface is not supported, the Release below deletes the new handler.
  handler->AddRef();
  const HRESULT result = handler->QueryInterface(iid, object);
  handler->Release();
  return result;
}

HRESULT CHttpHandlerFactory::LockServer(BOOL) { return S_OK; }

// ---- ConvertSubnetUrl ----

namespace {

bool Is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// A decimal number, kept below a bound so that it cannot overflow.
const WCHAR* Read_number(const WCHAR* p, unsigned* value) {
  unsigned n = 0;
  // Digits past the bound are skipped but still consumed, so n stays at or below 999999.
  // 4294967297 gives 429496, which the range check refuses, where plain arithmetic would have
  // wrapped to 1.
  for (; Is_digit(*p); ++p) n = n < 100000 ? n * 10 + unsigned(*p - u'0') : n;
  *value = n;
  return p;
}

}  // namespace

int ConvertSubnetUrl(const WCHAR* url, WCHAR* out, size_t outSize) {
  if (!url || !out) return 0;
  size_t schemeLength;
  if (Begins_no_case(url, u"http://")) schemeLength = 7;
  else if (Begins_no_case(url, u"https://")) schemeLength = 8;
  else return 0;
  const WCHAR* host = url + schemeLength;
  const WCHAR* rest = host;
  while (*rest && *rest != u'/' && *rest != u':') ++rest;

  unsigned numbers[4] = {};
  int count = 0;
  const WCHAR* p = host;
  while (Is_digit(*p)) {
    unsigned value;
    p = Read_number(p, &value);
    if (count < 4) numbers[count] = value;
    // Counted past four as well, so that 1.2.3.4.5 ends with 5 and is refused below.
    ++count;
    // A dot is passed only when a digit follows, so "1.2.3.4.|24" stops at the last dot and finds
    // no separator.
    if (*p == u'.' && Is_digit(p[1])) ++p;
    else break;
  }
  if (*p == u'|') {
    // The bar may come plain or percent-encoded as %7C; both lead to the same prefix.
    ++p;
  } else if (p[0] == u'%' && p[1] == u'7' && (p[2] == u'C' || p[2] == u'c')) {
    p += 3;
  } else {
    return 0;
  }
  if (!Is_digit(*p)) return 0;
  unsigned prefix;
  p = Read_number(p, &prefix);
  // The prefix ends the host: anything else there would be dropped unseen.
  if (p != rest) return 0;
  if (prefix < 1 || prefix > 31 || count != 4 || numbers[0] >= 255 || numbers[1] > 255 || numbers[2] > 255 ||
      numbers[3] == 0 || numbers[3] > 255)
    return 0;
  char subnet[64], answer[101];
  qx_snprintf(subnet, sizeof subnet, "%u.%u.%u.%u/%u", numbers[0], numbers[1], numbers[2], numbers[3], prefix);
  if (!ResolveHostAddress(answer, sizeof answer, subnet, false) || !answer[0]) return 0;
  const std::u16string converted = std::u16string(url, schemeLength) + qx::Widen(answer) + rest;
  // One more for the terminator, which the copy below includes. A result that does not fit is
  // given up, not cut.
  if (converted.size() + 1 > outSize) return 0;
  std::memcpy(out, converted.c_str(), (converted.size() + 1) * sizeof(WCHAR));
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Using converted URL: %s", Narrow(out).c_str());
  return 1;
}
