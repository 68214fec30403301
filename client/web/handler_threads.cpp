// The pool of request workers and the registry of live request records.
#include "client/web/handler_threads.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "shared/log/logging.h"
#include "client/web/browser.h"
#include "client/web/browser_thread_support.h"
#include "client/web/http_handler.h"
#include "client/web/request_worker.h"
#include "platform/kernel/kernel.h"
#include "platform/net/winsock.h"

HANDLE CHttpHandler::m_hThreadPoolMutex = nullptr;

namespace {

// The registry of live records, with its own lock.
std::mutex g_registryLock;
CHttpHandlerThreadData* g_firstRegistered = nullptr;

// The pool's lists live under CHttpHandler::m_hThreadPoolMutex.
HttpHandlerWorker* g_idle = nullptr;
HttpHandlerWorker* g_busy = nullptr;
int g_workers = 0;
// Set under the pool mutex when shutdown takes the lists: a worker that
// ends its request then leaves them alone.
bool g_stopping = false;
// Set (auto-reset) whenever a worker joins the idle list, for a request
// that waits at the cap; set for good (manual) when the pool stops.
HANDLE g_workerIdle = nullptr;
HANDLE g_poolStop = nullptr;
std::atomic<int> g_workerWaiters{0};

class Pool_hold {
 public:
  Pool_hold() : m_hMutex(CHttpHandler::m_hThreadPoolMutex) {
    if (m_hMutex) WaitForSingleObject(m_hMutex, INFINITE);
  }
  ~Pool_hold() {
    if (m_hMutex) ReleaseMutex(m_hMutex);
  }
  Pool_hold(const Pool_hold&) = delete;
  Pool_hold& operator=(const Pool_hold&) = delete;
  bool Held() const { return m_hMutex != nullptr; }

 private:
  HANDLE m_hMutex;
};

void Unlink(HttpHandlerWorker** first, HttpHandlerWorker* worker, bool assertFound) {
  for (HttpHandlerWorker** link = first; *link; link = &(*link)->next) {
    if (*link == worker) {
      *link = worker->next;
      worker->next = nullptr;
      return;
    }
  }
  if (assertFound) LOG_ASSERT_FAILED(LOGMOD_WEBHANDLER, "pCurrent != NULL");
}

void Append(HttpHandlerWorker** first, HttpHandlerWorker* worker) {
  HttpHandlerWorker** link = first;
  while (*link) link = &(*link)->next;
  worker->next = nullptr;
  *link = worker;
}

void Free_worker(HttpHandlerWorker* worker) {
  if (worker->thread) CloseHandle(worker->thread);
  if (worker->m_hEvent) CloseHandle(worker->m_hEvent);
  delete worker->data;
  delete worker;
}

// One of the two ends of a worker the pool's stop took (see `ends`).
void End_worker(HttpHandlerWorker* worker) {
  if (worker->ends.fetch_add(1) == 1) Free_worker(worker);
}

DWORD WINAPI HttpHandlerThread(LPVOID argument) {
  auto* worker = static_cast<HttpHandlerWorker*>(argument);
  if (!worker) {
    LOG_ASSERT_FAILED(LOGMOD_WEBHANDLER, "pThread");
    return 0;
  }
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) {
    End_worker(worker);
    return 0;
  }
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) ||
                   SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  bool discarded = false;
  for (;;) {
    if (!worker->m_hEvent) {
      LOG_ASSERT_FAILED(LOGMOD_WEBHANDLER, "pThread->m_hEvent");
      break;
    }
    WaitForSingleObject(worker->m_hEvent, INFINITE);
    if (!worker->run) break;
    CHttpHandlerThreadData* data = worker->data;
    RunHttpRequest(data);
    // The handler reads from this record until it is terminated; a bounded
    // wait, after which the handler is cut off from the record.
    bool abandoned = false;
    if (data->m_bCallingClassAvailable) {
      const DWORD start = GetTickCount();
      while (data->m_bCallingClassAvailable && worker->run) {
        const DWORD waited = GetTickCount() - start;
        if (waited >= kHttpHandlerTerminateWaitMs) break;
        if (!Wait_for_request_event(data, kHttpHandlerTerminateWaitMs - waited)) break;
      }
      if (data->m_bCallingClassAvailable && worker->run) {
        Handler_mutex_hold hold;
        std::lock_guard<std::mutex> record(data->m_lock);
        Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "The handler did not end its request; the worker goes on");
        // Cut both ways: the handler must not reach a record that serves
        // another request next, or is freed.
        if (data->m_pOwner) data->m_pOwner->m_pRequestData = nullptr;
        data->m_pOwner = nullptr;
        data->m_bCallingClassAvailable = 0;
        abandoned = true;
      }
    }
    // No report goes to the sink after its handler is gone; a late status
    // callback finds none and leaves the record alone.
    IInternetProtocolSink* sink;
    {
      std::lock_guard<std::mutex> record(data->m_lock);
      sink = data->m_pSink;
      data->m_pSink = nullptr;
    }
    if (sink) sink->Release();
    if (!worker->run) break;
    worker->run = 0;
    Pool_hold pool;
    if (!pool.Held()) LOG_ASSERT_FAILED(LOGMOD_WEBHANDLER, "CHttpHandler::m_hThreadPoolMutex != NULL");
    if (g_stopping) break;
    Unlink(&g_busy, worker, true);
    // A record a handler may still point to is kept, so it is never
    // discarded.
    if (data->m_bDiscard && !abandoned) {
      --g_workers;
      discarded = true;
      break;
    }
    Append(&g_idle, worker);
    if (g_workerIdle) SetEvent(g_workerIdle);
  }
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerThread Exiting");
  if (com) CoUninitialize();
  WSACleanup();
  if (discarded) {
    // Nobody else knows this worker any more.
    Free_worker(worker);
  } else {
    // The pool's stop has it (it was told to leave, or found the pool
    // stopping): the later of the two frees it. Nothing of the worker is
    // touched after this.
    End_worker(worker);
  }
  return 0;
}

// A new worker with its event, record and thread; null without memory or
// a thread (nothing of it is kept or counted: the next request tries again).
HttpHandlerWorker* CreateHttpHandlerThread() {
  auto* worker = new (std::nothrow) HttpHandlerWorker;
  if (!worker) return nullptr;
  worker->data = new (std::nothrow) CHttpHandlerThreadData;
  if (!worker->data) {
    delete worker;
    return nullptr;
  }
  worker->m_hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!worker->m_hEvent) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "CreateEvent failed with error %d", int(GetLastError()));
    Free_worker(worker);
    return nullptr;
  }
  worker->thread = CreateThread(nullptr, 0x40000, HttpHandlerThread, worker, 0, nullptr);
  if (!worker->thread) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "CreateThread failed with error %d", int(GetLastError()));
    Free_worker(worker);
    return nullptr;
  }
  SetThreadPriority(worker->thread, THREAD_PRIORITY_ABOVE_NORMAL);
  return worker;
}

CHttpHandlerThreadData* StartHttpHandlerThread(HttpHandlerWorker* worker, CHttpHandler* handler, CBrowser* browser,
                                               LPCWSTR url, IInternetProtocolSink* sink,
                                               IInternetBindInfo* bindInfo, LONG priority) {
  worker->data->Initialize(browser, url, sink, bindInfo, priority);
  {
    std::lock_guard<std::mutex> record(worker->data->m_lock);
    worker->data->m_pOwner = handler;
  }
  worker->run = 1;
  SetEvent(worker->m_hEvent);
  Sleep(0);
  return worker->data;
}

// Tells the worker to leave and waits a bounded time; its WinINet handles
// are closed when it does not leave at once, which ends what it waits for.
// A worker that still does not leave is left to its thread, which frees it
// with its record as it ends: nothing is freed that the thread may still
// use. True when it ended.
bool StopHttpHandlerThread(HttpHandlerWorker* worker) {
  worker->run = 0;
  worker->data->m_bStopping = 1;
  SetEvent(worker->m_hEvent);
  if (worker->data->m_hEvent) SetEvent(worker->data->m_hEvent);
  bool ended = WaitForSingleObject(worker->thread, kHttpHandlerStopWaitMs) == WAIT_OBJECT_0;
  if (!ended) {
    Close_request_handles(worker->data);
    ended = WaitForSingleObject(worker->thread, kHttpHandlerStopWaitMs) == WAIT_OBJECT_0;
  }
  if (!ended) Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "A request worker did not stop; it is left to end by itself");
  {
    // A handler still reading from the record is cut off before it goes.
    Handler_mutex_hold hold;
    std::lock_guard<std::mutex> record(worker->data->m_lock);
    if (worker->data->m_pOwner) worker->data->m_pOwner->m_pRequestData = nullptr;
    worker->data->m_pOwner = nullptr;
  }
  End_worker(worker);
  return ended;
}

}  // namespace

// ---- the record ----

CHttpHandlerThreadData::CHttpHandlerThreadData() {
  m_hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::lock_guard<std::mutex> registry(g_registryLock);
  m_pNextRegistered = g_firstRegistered;
  g_firstRegistered = this;
}

CHttpHandlerThreadData::~CHttpHandlerThreadData() {
  {
    // A status callback that found the record holds its lock until done.
    std::lock_guard<std::mutex> registry(g_registryLock);
    std::lock_guard<std::mutex> record(m_lock);
    for (CHttpHandlerThreadData** link = &g_firstRegistered; *link; link = &(*link)->m_pNextRegistered) {
      if (*link == this) {
        *link = m_pNextRegistered;
        break;
      }
    }
  }
  Reset();
  Close_request_handles(this);
  if (m_hSession) {
    ReleaseInternetOpenHandle(m_hSession, false);
    m_hSession = nullptr;
  }
  if (m_hEvent) CloseHandle(m_hEvent);
}

void CHttpHandlerThreadData::Keep_switched(void* block) {
  std::lock_guard<std::mutex> record(m_lock);
  m_switched.push_back(block);
}

bool CHttpHandlerThreadData::Take_switched(void* block) {
  std::lock_guard<std::mutex> record(m_lock);
  auto at = std::find(m_switched.begin(), m_switched.end(), block);
  if (at == m_switched.end()) return false;
  m_switched.erase(at);
  return true;
}

void CHttpHandlerThreadData::Initialize(CBrowser* browser, LPCWSTR url, IInternetProtocolSink* sink,
                                        IInternetBindInfo* bindInfo, LONG priority) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandlerThreadData::Initialize() - IN");
  Reset();
  {
    std::lock_guard<std::mutex> calls(m_browserLock);
    m_pBrowser = browser;
  }
  std::lock_guard<std::mutex> record(m_lock);
  if (url) {
    m_pwszUrl = new (std::nothrow) WCHAR[wcslen(url) + 1];
    if (m_pwszUrl) wcscpy(m_pwszUrl, url);
  }
  m_pSink = sink;
  if (m_pSink) m_pSink->AddRef();
  m_pIBindInfo = bindInfo;
  if (m_pIBindInfo) m_pIBindInfo->AddRef();
  m_nPriority = priority;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandlerThreadData::Initialize() - OUT");
}

void CHttpHandlerThreadData::Reset() {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandlerThreadData::Reset() - IN");
  if (m_pwszUrl) Unlock_cache_entries(this);
  m_nCacheLocks = 0;
  Close_request_handle(this);
  IInternetProtocolSink* sink;
  IInternetBindInfo* bindInfo;
  std::vector<void*> switched;
  {
    std::lock_guard<std::mutex> record(m_lock);
    switched.swap(m_switched);
    delete[] m_pwszUrl;
    delete[] m_pwszMimeType;
    delete[] m_pData;
    m_pwszUrl = nullptr;
    m_pwszMimeType = nullptr;
    m_pData = nullptr;
    sink = m_pSink;
    bindInfo = m_pIBindInfo;
    m_pSink = nullptr;
    m_pIBindInfo = nullptr;
    m_nPriority = 0;
    m_bCallingClassAvailable = 1;
    m_bCacheable = 1;
    m_pOwner = nullptr;
    m_eState = kRequestNone;
    m_hrResult = S_OK;
    m_dwError = 0;
    m_dwSavedError = 0;
    m_nDataLength = m_nDataCapacity = m_nContentLength = 0;
    m_bComplete = 0;
    m_nLastReported = 0;
    m_bReportPartialData = 0;
    m_bDiscard = 0;
    m_bReadDone = 0;
    m_ResponseHeaders.clear();
  }
  {
    std::lock_guard<std::mutex> calls(m_browserLock);
    m_pBrowser = nullptr;
  }
  for (void* block : switched) CoTaskMemFree(block);
  // Released outside the lock: a release may run the sink's own code.
  if (sink) sink->Release();
  if (bindInfo) bindInfo->Release();
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CHttpHandlerThreadData::Reset() - OUT");
}

bool CHttpHandlerThreadData::Replace_url(const WCHAR* url) {
  WCHAR* copy = new (std::nothrow) WCHAR[wcslen(url) + 1];
  if (!copy) return false;
  wcscpy(copy, url);
  Handler_mutex_hold hold;
  std::lock_guard<std::mutex> record(m_lock);
  delete[] m_pwszUrl;
  m_pwszUrl = copy;
  return true;
}

bool Let_go_of_browser(std::mutex& lock, CBrowser*& pointer, const CBrowser* browser, bool* cleared) {
  std::unique_lock<std::mutex> calls(lock, std::try_to_lock);
  if (!calls.owns_lock()) return false;
  const bool named = pointer == browser;
  if (named) pointer = nullptr;
  if (cleared) *cleared = named;
  return true;
}

void Detach_browser_requests(CBrowser* browser) {
  // The registry is let go while a call in progress ends: the call may
  // close a handle, whose status callback takes the registry. The handlers
  // go first: a handler hands its browser to a record under its own lock,
  // so a record has it by the time the handler is free.
  for (;;) {
    bool busy = !Let_handlers_go_of_browser(browser);
    {
      std::lock_guard<std::mutex> registry(g_registryLock);
      for (CHttpHandlerThreadData* entry = g_firstRegistered; entry; entry = entry->m_pNextRegistered) {
        bool served = false;
        if (!Let_go_of_browser(entry->m_browserLock, entry->m_pBrowser, browser, &served)) {
          busy = true;
        } else if (served && entry->m_hEvent) {
          SetEvent(entry->m_hEvent);
        }
      }
    }
    if (!busy) return;
    // Real time: the call's end does not move the platform clock.
    Browser_wait_step(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool Lock_registered_request_data(CHttpHandlerThreadData* data) {
  std::unique_lock<std::mutex> registry(g_registryLock);
  for (CHttpHandlerThreadData* entry = g_firstRegistered; entry; entry = entry->m_pNextRegistered) {
    if (entry != data) continue;
    data->m_lock.lock();
    if (!data->m_pSink || !data->m_pIBindInfo) {
      data->m_lock.unlock();
      return false;
    }
    return true;
  }
  return false;
}

bool Wait_for_request_event(CHttpHandlerThreadData* data, DWORD milliseconds) {
  if (data->m_bStopping) return false;
  HANDLE handles[2] = {data->m_hEvent, g_poolStop};
  const DWORD count = g_poolStop ? 2 : 1;
  const DWORD result = WaitForMultipleObjects(count, handles, FALSE, milliseconds);
  return result != WAIT_OBJECT_0 + 1 && !data->m_bStopping;
}

bool Pause_request(CHttpHandlerThreadData* data, DWORD milliseconds) {
  if (data->m_bStopping) return false;
  if (!g_poolStop) {
    Sleep(milliseconds);
    return true;
  }
  return WaitForSingleObject(g_poolStop, milliseconds) != WAIT_OBJECT_0 && !data->m_bStopping;
}

// ---- the pool ----

void Start_http_handler_pool() {
  g_stopping = false;
  CHttpHandler::m_hThreadPoolMutex = CreateMutexW(nullptr, FALSE, nullptr);
  g_workerIdle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_poolStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void Stop_http_handler_pool() {
  if (g_poolStop) SetEvent(g_poolStop);
  // The lists are taken under the pool mutex and the workers stopped after
  // it is released, since a worker ending its request takes it too.
  HttpHandlerWorker* lists[2];
  {
    Pool_hold pool;
    g_stopping = true;
    lists[0] = g_idle;
    lists[1] = g_busy;
    g_idle = g_busy = nullptr;
    g_workers = 0;
  }
  for (HttpHandlerWorker* worker : lists) {
    while (worker) {
      HttpHandlerWorker* next = worker->next;
      StopHttpHandlerThread(worker);
      worker = next;
    }
  }
  if (CHttpHandler::m_hThreadPoolMutex) CloseHandle(CHttpHandler::m_hThreadPoolMutex);
  CHttpHandler::m_hThreadPoolMutex = nullptr;
  if (g_workerIdle) CloseHandle(g_workerIdle);
  g_workerIdle = nullptr;
  if (g_poolStop) CloseHandle(g_poolStop);
  g_poolStop = nullptr;
}

CHttpHandlerThreadData* GetHttpHandlerThread(CHttpHandler* handler, CBrowser* browser, LPCWSTR url,
                                             IInternetProtocolSink* sink, IInternetBindInfo* bindInfo,
                                             LONG priority) {
  if (!CHttpHandler::m_hThreadPoolMutex) {
    LOG_ASSERT_FAILED(LOGMOD_WEBHANDLER, "m_hThreadPoolMutex != NULL");
    return nullptr;
  }
  const DWORD start = GetTickCount();
  HttpHandlerWorker* worker = nullptr;
  for (;;) {
    {
      Pool_hold pool;
      if (g_idle) {
        worker = g_idle;
        g_idle = worker->next;
      } else if (g_workers < kHttpHandlerWorkerLimit) {
        worker = CreateHttpHandlerThread();
        if (worker) ++g_workers;
      } else {
        worker = nullptr;
      }
      if (worker) {
        worker->next = g_busy;
        g_busy = worker;
        break;
      }
      if (g_workers < kHttpHandlerWorkerLimit) return nullptr;  // no memory or no thread
    }
    const DWORD waited = GetTickCount() - start;
    if (waited >= kHttpHandlerWorkerWaitMs) {
      Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "All %d request workers are busy", kHttpHandlerWorkerLimit);
      return nullptr;
    }
    HANDLE handles[2] = {g_workerIdle, g_poolStop};
    // Counted once the wait's time-out runs, so that a test may move its
    // clock past the bound knowing the wait has seen it.
    bool counted = false;
    const DWORD woken = qx::kernel::WaitForObjects(2, handles, false, kHttpHandlerWorkerWaitMs - waited, [&] {
      if (!counted) ++g_workerWaiters;
      counted = true;
      return false;
    });
    if (counted) --g_workerWaiters;
    if (woken == WAIT_OBJECT_0 + 1) return nullptr;
  }
  return StartHttpHandlerThread(worker, handler, browser, url, sink, bindInfo, priority);
}

int Idle_http_handler_workers(CHttpHandlerThreadData** records, int capacity) {
  Pool_hold pool;
  int count = 0;
  for (HttpHandlerWorker* worker = g_idle; worker; worker = worker->next, ++count) {
    if (count < capacity) records[count] = worker->data;
  }
  return count;
}

int Http_handler_worker_waiters() { return g_workerWaiters; }

int Registered_request_records() {
  std::lock_guard<std::mutex> registry(g_registryLock);
  int count = 0;
  for (CHttpHandlerThreadData* entry = g_firstRegistered; entry; entry = entry->m_pNextRegistered) ++count;
  return count;
}

int Busy_http_handler_workers() {
  Pool_hold pool;
  int count = 0;
  for (HttpHandlerWorker* worker = g_busy; worker; worker = worker->next) ++count;
  return count;
}
