// The request a pool thread runs for each http or https request, over
// WinINet in asynchronous mode: the shared session handles, the kept
// connection, the request and its retries (request_worker.cpp), the
// response, body, reports and error pages (request_response.cpp).
#pragma once

#include <string>

#include "platform/windows.h"

struct BrowserSettings;
struct CHttpHandlerThreadData;

// The most redirects one request follows; the next one shows the
// "Redirect Failed" page.
constexpr int kHttpRedirectLimit = 10;
// The most re-sends of one request after a dialog's answer.
constexpr int kHttpResendLimit = 10;
// A request waits this long for the device's network association.
constexpr DWORD kNetworkAssociationWaitMs = 60000;
// A request waits this long for REQUEST_SENT, twice before it gives up.
constexpr DWORD kRequestSentWaitMs = 70000;

// Runs the request of the record to its end (the body ready for the
// handler, or the result reported).
void RunHttpRequest(CHttpHandlerThreadData* data);

// The WinINet status callback of every handle of the workers; the context
// is the record.
void HttpHandlerCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information, DWORD length);

// The shared session handles, keyed by the SHA-1 of their parameters.
HINTERNET GetInternetOpenHandle(DWORD accessType, const WCHAR* proxy, const WCHAR* bypass, const char* userAgent,
                                DWORD flags);
void ReleaseInternetOpenHandle(HINTERNET handle, bool close);
// Closes every shared session handle (shutdown).
void Close_internet_open_handles();
// Open shared session handles (test control).
int Internet_open_handle_count();
void ComputeInternetOpenKey(DWORD accessType, const WCHAR* proxy, const WCHAR* bypass, const char* userAgent,
                            DWORD flags, BYTE key[20]);
void ComputeConnectKey(HINTERNET session, const WCHAR* host, WORD port, const WCHAR* user, const WCHAR* password,
                       DWORD flags, const void* context, BYTE key[20]);

// The hosts whose certificate problem a person accepted in this run.
void AddAcceptedCertificateHost(const WCHAR* host);
bool IsAcceptedCertificateHost(const WCHAR* host);
void Free_accepted_certificate_hosts();

// The WinINet request flags for these bind flags and settings.
DWORD Http_request_flags(DWORD bindFlags, bool https, bool acceptedHost, bool cookiesEnabled, int retries,
                         bool* cacheable);

// Closing a record's handles, each with its status callback removed first.
void Close_request_handle(CHttpHandlerThreadData* data);
void Close_request_handles(CHttpHandlerThreadData* data);
// Unlocks the cache entry files counted for the record's URL.
void Unlock_cache_entries(CHttpHandlerThreadData* data);
// Ends the one lock each downloaded application file keeps for its
// application (clearing the cache, which then deletes the files).
void Release_application_cache_locks();

// The page a proxy's credentials dialog leads to: it reloads the page.
extern const char kPasswordRequiredPage[];

// What one run of a request keeps between its steps; shared by the two
// halves.
struct RequestRun {
  explicit RequestRun(CHttpHandlerThreadData* record) : data(record) {}
  CHttpHandlerThreadData* data;
  BINDINFO bindInfo = {};
  bool bindInfoHeld = false;
  DWORD bindFlags = 0;
  std::u16string verb = u"GET";
  std::u16string host, user, password, object;
  WORD port = 0;
  bool https = false;
  bool redirected = false;  // this pass follows a redirect
  std::string address;      // the only address this pass may connect to, or empty
  DWORD redirectStatus = 0;
  int retries = 0;          // open and send failures, together
  int statusQueries = 0;    // failed status queries and unresolved names, together
  int redirects = 0;
  int resends = 0;
  DWORD status = 0;
  std::u16string headers;   // the extra request headers
  BYTE* postData = nullptr;
  DWORD postLength = 0;
  bool compressed = false;
  std::u16string encoding;
  bool mimeReported = false;
  bool specialDownload = false;
  bool rewritten = false;
};

// The document window of the browser the request serves, the owner of its
// dialogs; null once the browser closed.
HWND Document_window(CHttpHandlerThreadData* data);
// Whether the access list admits this hop's URL (the first one or a
// redirect's target); a name admitted by its address leaves that address in
// `run.address` for the pass to connect to. A refused hop gets the Access
// Error page, or `refusedError` when that cannot be made or the name does
// not resolve.
bool Hop_admitted(RequestRun& run, const std::u16string& url, DWORD refusedError);
// The second half: from a sent request with its status to the body. True
// asks for a new pass (a redirect), the URL replaced.
bool Read_http_response(RequestRun& run);
// The end of every request: the body, an error page or the result.
void End_http_request(RequestRun& run);
// The end of a request whose own end was cut short by an exception: the
// result (E_FAIL) and the bind information given back.
void End_after_fault(RequestRun& run);
// Test control: called at the start of each pass of every request, on the
// worker's thread (null: none); a test makes a library's failure throw
// there.
void Set_request_pass_hook(void (*hook)(const WCHAR* url));
// Test control: called on the worker's thread when a request has ended
// (its body whole for the handler, or its result reported), before the
// worker waits for the handler's Terminate (null: none).
void Set_request_end_hook(void (*hook)(CHttpHandlerThreadData* data));
// Test control: called on the worker's thread when a body read pends,
// before the worker waits for its completion (null: none).
void Set_read_wait_hook(void (*hook)(CHttpHandlerThreadData* data));
// The generic page of an error: the table's title and message (the
// settings' texts for 12504 and 12029), else the extended error with the
// server's `response` text or the internal error.
std::string Http_error_page(DWORD error, const BrowserSettings* settings, const std::string& response);
// Puts a page of the client's own in place of the body, complete.
bool Set_generated_page(CHttpHandlerThreadData* data, const std::string& page);
