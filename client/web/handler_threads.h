// The request workers of the protocol handler: a pool of threads, each
// with the record (CHttpHandlerThreadData) that carries one request from
// CHttpHandler::Start to its last Read, the registry of live records that
// the WinINet status callback checks, and the pool's start and stop.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows.h"

class CBrowser;
class CHttpHandler;

// The pool's bounds. At most this many workers exist; a request beyond
// them waits for an idle one at most kHttpHandlerWorkerWaitMs, then fails
// as "Thread failed".
constexpr int kHttpHandlerWorkerLimit = 16;
constexpr DWORD kHttpHandlerWorkerWaitMs = 10000;
// A worker waits this long for its handler's Terminate after the request
// ended, then returns to the pool (the page stays readable until the
// record is reset for the next request).
constexpr DWORD kHttpHandlerTerminateWaitMs = 300000;
// Shutdown waits this long for a worker to leave after it was told to,
// once more after its WinINet handles were closed, then leaves it.
constexpr DWORD kHttpHandlerStopWaitMs = 1000;

// Request states (m_eState).
enum HttpRequestState : int {
  kRequestNone = 0,
  kRequestAwaitingConnection = 1,
  kRequestConnection = 2,
  kRequestAwaitingRequest = 3,
  kRequestHandle = 4,
  kRequestSending = 5,
  kRequestSent = 6,
  kRequestSendComplete = 7,
  kRequestReading = 8,
  kRequestAllData = 9,
  kRequestFailed = 10,
};

// One worker's record. The status callback changes the state, the handles
// and the error under `m_lock`; the worker grows the body and publishes
// its length and the complete flag under it; Read copies under it.
struct CHttpHandlerThreadData {
  CHttpHandlerThreadData();
  virtual ~CHttpHandlerThreadData();
  CHttpHandlerThreadData(const CHttpHandlerThreadData&) = delete;
  CHttpHandlerThreadData& operator=(const CHttpHandlerThreadData&) = delete;

  void Initialize(CBrowser* browser, LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
                  LONG priority);
  // Clears everything of the last request; the session handle, the
  // connection handle and its key survive.
  void Reset();
  // Replaces the URL under the handler mutex (Read hands it to the store
  // under the same mutex); false without memory.
  bool Replace_url(const WCHAR* url);

  CHttpHandlerThreadData* m_pNextRegistered = nullptr;
  // The browser the request serves: set and cleared under m_browserLock,
  // and reached by the worker only through Browser_call.
  CBrowser* m_pBrowser = nullptr;
  std::mutex m_browserLock;
  // The handler that reads this record; null once it was cut off.
  CHttpHandler* m_pOwner = nullptr;
  WCHAR* m_pwszUrl = nullptr;       // new[]
  WCHAR* m_pwszMimeType = nullptr;  // new[], or null
  IInternetProtocolSink* m_pSink = nullptr;
  IInternetBindInfo* m_pIBindInfo = nullptr;
  std::atomic<int> m_eState{kRequestNone};
  HANDLE m_hEvent = nullptr;
  std::mutex m_lock;
  std::atomic<int> m_bCallingClassAvailable{1};
  HRESULT m_hrResult = S_OK;
  std::atomic<DWORD> m_dwError{0};
  DWORD m_dwSavedError = 0;
  BYTE* m_pData = nullptr;  // new[], one byte more than the length
  DWORD m_nDataLength = 0;
  DWORD m_nDataCapacity = 0;
  DWORD m_nContentLength = 0;
  int m_bComplete = 0;
  int m_nLastReported = 0;
  DWORD m_nCacheLocks = 0;
  int m_bCacheable = 1;
  int m_bReportPartialData = 0;
  HINTERNET m_hSession = nullptr;
  HINTERNET m_hConnection = nullptr;
  HINTERNET m_hRequest = nullptr;
  BYTE m_ConnectionKey[20] = {};
  // The key of the kept session handle's parameters.
  BYTE m_SessionKey[20] = {};
  std::u16string m_ResponseHeaders;
  LONG m_nPriority = 0;
  int m_bDiscard = 0;
  // Set by the pool's shutdown: the worker leaves at its next wait.
  std::atomic<int> m_bStopping{0};
  // Set by the completion of a pending body read: the event is set for
  // other reasons too (a browser's close), which hand over no chunk.
  std::atomic<int> m_bReadDone{0};
  // Header blocks handed to the sink with Switch (under m_lock), until the
  // handler's Continue takes one back; the rest go with the request, since
  // a binding that ends first never hands them back.
  std::vector<void*> m_switched;
  // Lists a block about to be handed to the sink.
  void Keep_switched(void* block);
  // Takes a block back from the list: false when it is not there (freed
  // with its request, or never this record's).
  bool Take_switched(void* block);
};

// The record's browser for the calls a worker makes into it, held under
// the record's browser lock; null once the browser began to close. A
// browser's close (Detach_browser_requests) waits for a call in progress
// and lets go of the record, so that no call reaches a browser whose
// destructor runs. Keep a call short: no network waits or dialogs under it.
class Browser_call {
 public:
  explicit Browser_call(CHttpHandlerThreadData* data) : Browser_call(data->m_browserLock, data->m_pBrowser) {}
  // Any other holder of a browser pointer that a close clears under `lock`.
  Browser_call(std::mutex& lock, CBrowser* const& browser) : m_hold(lock), m_pBrowser(browser) {}
  explicit operator bool() const { return m_pBrowser != nullptr; }
  CBrowser* operator->() const { return m_pBrowser; }
  CBrowser* get() const { return m_pBrowser; }

 private:
  std::unique_lock<std::mutex> m_hold;
  CBrowser* m_pBrowser;
};

// A browser's close, before any of its parts go: every protocol handler
// and every record that serves it lets go of it, after a call into it in
// progress ended, and the record's worker is woken to end the request.
void Detach_browser_requests(CBrowser* browser);
// Clears `pointer` under `lock` when it names `browser` (`cleared` says
// whether it did); false when a call holds the lock (the close tries again).
bool Let_go_of_browser(std::mutex& lock, CBrowser*& pointer, const CBrowser* browser, bool* cleared = nullptr);

struct HttpHandlerWorker {
  HttpHandlerWorker* next = nullptr;
  HANDLE m_hEvent = nullptr;
  HANDLE thread = nullptr;
  CHttpHandlerThreadData* data = nullptr;
  std::atomic<int> run{0};
  // Its thread as it leaves and the pool's stop each count here; the
  // second frees the worker, so that one whose thread outlived the stop's
  // wait is freed when that thread ends.
  std::atomic<int> ends{0};
};

// The record of the worker that now serves the request, or null (no pool,
// no memory, no thread, or no worker free within the wait at the cap).
CHttpHandlerThreadData* GetHttpHandlerThread(CHttpHandler* handler, CBrowser* browser, LPCWSTR url,
                                             IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
                                             LONG priority);

// The pool's shared state; called by StartupHttpHandler for the first
// user and by ShutdownHttpHandler for the last one, before the named
// mutex goes.
void Start_http_handler_pool();
void Stop_http_handler_pool();

// The registry: whether the record is alive and still has a sink and bind
// information; then its lock is taken (the caller unlocks m_lock).
bool Lock_registered_request_data(CHttpHandlerThreadData* data);

// Waits on the record's event at most `milliseconds` (INFINITE allowed),
// also woken by the pool's shutdown; false when the pool is stopping.
bool Wait_for_request_event(CHttpHandlerThreadData* data, DWORD milliseconds);
// Sleeps, woken early by the pool's shutdown; false when it is stopping.
bool Pause_request(CHttpHandlerThreadData* data, DWORD milliseconds);

// Test control: idle and busy workers, in list order.
int Idle_http_handler_workers(CHttpHandlerThreadData** records, int capacity);
int Busy_http_handler_workers();
// Test control: the records alive (registered), in the pool or not.
int Registered_request_records();
// Requests blocked at the cap in the wait for a worker.
int Http_handler_worker_waiters();
