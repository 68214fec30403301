// The client's protocol handler: one CHttpHandler per request of the
// schemes a browser registers (http and https when the session uses the
// client's own stack, ida and qxs always), created by the class factories
// each browser makes. Start turns away ida: and qxs:, rewrites subnet
// hosts, enforces the access list and hands the request to a worker; Read
// hands out the bytes of the stored page or of the worker's record.
#pragma once

#include <mutex>
#include <string>

#include "platform/windows.h"

class CBrowser;
struct WebItem;
struct CHttpHandlerThreadData;

class CHttpHandler : public IInternetProtocol, public IInternetPriority {
 public:
  explicit CHttpHandler(CBrowser* browser);
  virtual ~CHttpHandler();
  CHttpHandler(const CHttpHandler&) = delete;
  CHttpHandler& operator=(const CHttpHandler&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD flags,
                ULONG_PTR reserved) override;
  HRESULT Continue(PROTOCOLDATA* data) override;
  HRESULT Abort(HRESULT reason, DWORD options) override;
  HRESULT Terminate(DWORD options) override;
  HRESULT Suspend() override;
  HRESULT Resume() override;
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT LockRequest(DWORD options) override;
  HRESULT UnlockRequest() override;
  HRESULT SetPriority(LONG priority) override;
  HRESULT GetPriority(LONG* priority) override;

  // Detaches the handler from its sink, worker record, stored page and
  // browser.
  void CloseConnection();
  // The browser the next request serves (the factory's shared handler).
  void Serve(CBrowser* browser);

  LONG m_nReferences = 0;
  // Set and cleared under m_browserLock, through which every call into the
  // browser goes: a browser's close clears it (Detach_browser_requests)
  // after a call in progress ended, whatever the handler's own life.
  CBrowser* m_pBrowser;
  std::mutex m_browserLock;
  CHttpHandler* m_pNextHandler = nullptr;  // the live handlers
  IInternetProtocolSink* m_pSink = nullptr;
  CHttpHandlerThreadData* m_pRequestData = nullptr;
  WebItem* m_pWebItem = nullptr;
  DWORD m_nReadOffset = 0;
  int m_bDone = 0;
  LONG m_nPriority = 3;
  // Guards the idle and busy lists of the request workers only.
  static HANDLE m_hThreadPoolMutex;

 private:
  HRESULT Check_access(CBrowser* browser, LPCWSTR url);
  HRESULT Start_request(CBrowser* browser, LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
                        bool* close);
  HRESULT Read_web_item(BYTE* buffer, ULONG size, ULONG* read);
  HRESULT Read_request_data(BYTE* buffer, ULONG size, ULONG* read);
  void Report_progress(int done);
  void Finish(HRESULT result);
};

// Hands out the protocol handler for the schemes it is registered for:
// a new one per request, or with `shared` always its one shared handler.
// Counted, not part of its browser: a binding that looked it up just
// before the browser's close may still call it after, and it then makes
// handlers that serve no browser.
class CHttpHandlerFactory : public IClassFactory {
 public:
  // With one reference for the caller; null when memory cannot be had.
  static CHttpHandlerFactory* Create(CBrowser* browser, bool shared);
  CHttpHandlerFactory(const CHttpHandlerFactory&) = delete;
  CHttpHandlerFactory& operator=(const CHttpHandlerFactory&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  // The browser's close: clears the factory's browser when it is that one;
  // false while a handler is being made (the close tries again).
  bool Let_go_of(const CBrowser* browser);
  CHttpHandler* SharedHandler() const { return m_pShared; }

 private:
  CHttpHandlerFactory(CBrowser* browser, CHttpHandler* shared);
  virtual ~CHttpHandlerFactory();

  // Under m_browserLock, which is held while a handler is made: a handler
  // is in the live list before the close looks there for it.
  CBrowser* m_pBrowser;
  std::mutex m_browserLock;
  LONG m_nReferences = 1;
  CHttpHandler* m_pShared;  // with its reference; null for a new one each time
};

// The protocol handler's shared state: the first user creates the named
// mutex "CHttpHandler Quorvane Telnet Mutex" and the worker pool; the last
// one stops the workers, closes the shared WinINet handles, forgets the
// accepted certificates, frees the web item store and the session cookies
// and closes the mutex.
void StartupHttpHandler();
void ShutdownHttpHandler();
// Whether the named mutex is still open (the shutdown is not finished).
bool Http_handler_mutex_exists();
// A browser's close: its factories, then every live handler that names the
// browser, let go of it; false while one of them is making a handler or in
// a call into it.
bool Let_handlers_go_of_browser(const CBrowser* browser);

// Holds the handler mutex, which guards the web item store, the session
// cookies and a handler's detachment from its worker; recursive, so a
// holder may call the store.
class Handler_mutex_hold {
 public:
  Handler_mutex_hold();
  ~Handler_mutex_hold();
  Handler_mutex_hold(const Handler_mutex_hold&) = delete;
  Handler_mutex_hold& operator=(const Handler_mutex_hold&) = delete;

 private:
  HANDLE m_hNamed;
};

// The access list's answer for the URL's host (the permitted hosts and the
// local subnet of the settings): S_OK admitted, S_FALSE turned away,
// INET_E_INVALID_URL when the URL cannot be split or its host is too long,
// INET_E_RESOURCE_NOT_FOUND when the name does not resolve. A listed host
// or an address of the subnet is admitted as it stands (an address of the
// subnet joins the list); a name admitted by the address it resolves to
// now is admitted for one request, and `address` (when given) gets that
// dotted address, the only one the request may connect to. Empty when the
// host itself was admitted. Any thread: the list is read and grown under
// the handler mutex. Every hop of a request passes it, its redirects as
// much as its first URL.
struct BrowserSettings;
HRESULT Access_list_admits(BrowserSettings& settings, const WCHAR* url, std::string* address = nullptr);
// The Access Error page that tells a person the access list turned the URL
// away.
std::string Access_error_page(const WCHAR* url);

// A URL whose host is written as a subnet-relative address ("0.0.0.5|24",
// also "%7C" for "|") becomes one with the address in the device's own
// network: 1 and the URL in `out` (room for the URL plus 100 characters,
// `outSize` characters), else 0 with `out` untouched.
int ConvertSubnetUrl(const WCHAR* url, WCHAR* out, size_t outSize);
