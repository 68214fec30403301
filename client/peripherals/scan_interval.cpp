// The scan-interval queue: scans of a library without a reader thread are
// released one per configured interval. The main thread queues and takes
// scans; the interval thread only wakes when a queued scan is due and posts
// the scan-complete message, which makes the main thread take it.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "client/peripherals/scanner_interface.h"
#include "shared/log/logging.h"

namespace {

struct QueuedScan {
  ScanDataRecord record;  // its data is the entry's own copy
  DWORD id;
  QueuedScan* next;
};

std::once_flag g_lockMade;
CRITICAL_SECTION g_lock;
HANDLE g_hWakeEvent = nullptr;
HANDLE g_hThread = nullptr;
DWORD g_dwThreadId = 0;
HWND g_hTarget = nullptr;
volatile BOOL g_bStopRequested = FALSE;
DWORD g_dwNextRelease = 0;
BOOL g_bReleaseSet = FALSE;  // no release time before the first scan
DWORD g_dwNextQueueId = 1;
DWORD g_dwIntervalMs = 0;
QueuedScan* g_pHead = nullptr;
QueuedScan* g_pTail = nullptr;
QueuedScan* g_pHandedOut = nullptr;

class QueueLock {
 public:
  QueueLock() {
    std::call_once(g_lockMade, [] { InitializeCriticalSection(&g_lock); });
    EnterCriticalSection(&g_lock);
  }
  ~QueueLock() { LeaveCriticalSection(&g_lock); }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
};

void Free_entry(QueuedScan* entry) {
  if (!entry) return;
  free(const_cast<BYTE*>(entry->record.data));
  free(entry);
}

bool Release_due(DWORD now) {
  return !g_bReleaseSet || static_cast<LONG>(now - g_dwNextRelease) >= 0;
}

void Set_release(DWORD now) {
  g_dwNextRelease = now + g_dwIntervalMs;
  g_bReleaseSet = TRUE;
}

void Wake_thread() {
  if (g_hWakeEvent) SetEvent(g_hWakeEvent);
}

// Takes the head entry (the queue is not empty) as the entry handed out.
const ScanDataRecord* Dequeue_scan(BOOL newRelease) {
  QueuedScan* entry = g_pHead;
  g_pHead = entry->next;
  if (!g_pHead) g_pTail = nullptr;
  entry->next = nullptr;
  g_pHandedOut = entry;
  if (newRelease) {
    Set_release(GetTickCount());
    if (g_pHead) Wake_thread();
  }
  return &entry->record;
}

const ScanDataRecord* Queue_scan(const ScanDataRecord* record) {
  Free_entry(g_pHandedOut);
  g_pHandedOut = nullptr;
  const DWORD now = GetTickCount();
  const ScanDataRecord* deliver = nullptr;
  if (Release_due(now)) {
    Set_release(now);
    if (!g_pHead) return record;
    deliver = Dequeue_scan(FALSE);
  }
  auto* entry = static_cast<QueuedScan*>(calloc(1, sizeof(QueuedScan)));
  BYTE* copy = entry ? static_cast<BYTE*>(malloc(static_cast<size_t>(record->length))) : nullptr;
  if (!entry || !copy) {
    // Nothing to keep it in: the scan goes out at once rather than be lost.
    free(entry);
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SCANNER, "Scan interval queue: out of memory");
    return deliver ? deliver : record;
  }
  memcpy(copy, record->data, static_cast<size_t>(record->length));
  entry->record = {record->symbology, record->length, copy};
  entry->id = g_dwNextQueueId++;
  if (g_pTail) g_pTail->next = entry;
  else g_pHead = entry;
  g_pTail = entry;
  Wake_thread();
  return deliver;
}

DWORD WINAPI Scan_interval_thread(LPVOID) {
  DWORD wait = INFINITE;
  while (!g_bStopRequested) {
    WaitForSingleObject(g_hWakeEvent, wait);
    if (g_bStopRequested) break;
    QueueLock guard;
    const DWORD now = GetTickCount();
    if (g_pHead && Release_due(now)) {
      PostMessageW(g_hTarget, kScanCompleteMessage, 0, 0);
      wait = INFINITE;
    } else if (g_pHead) {
      wait = g_dwNextRelease - now;
    } else {
      wait = INFINITE;
    }
  }
  return 0;
}

}  // namespace

const ScanDataRecord* Space_out_scan(const ScanDataRecord* fresh, DWORD intervalMs) {
  QueueLock guard;
  g_dwIntervalMs = intervalMs;
  if (fresh) return Queue_scan(fresh);
  if (!g_pHead) return nullptr;
  if (!Release_due(GetTickCount())) {
    Wake_thread();
    return nullptr;
  }
  Free_entry(g_pHandedOut);
  g_pHandedOut = nullptr;
  return Dequeue_scan(TRUE);
}

void Start_scan_interval_thread(HWND window) {
  if (g_hThread) return;
  g_hTarget = window;
  g_hWakeEvent = CreateEventW(nullptr, FALSE, FALSE, u"Quorvane Brisden Scan Interval Event");
  g_bStopRequested = FALSE;
  g_hThread = g_hWakeEvent ? CreateThread(nullptr, 0, Scan_interval_thread, nullptr, 0, &g_dwThreadId)
                           : nullptr;
  if (!g_hThread && g_hWakeEvent) {
    CloseHandle(g_hWakeEvent);
    g_hWakeEvent = nullptr;
  }
}

void Stop_scan_interval() {
  {
    QueueLock guard;
    Free_entry(g_pHandedOut);
    g_pHandedOut = nullptr;
    while (g_pHead) {
      QueuedScan* next = g_pHead->next;
      Free_entry(g_pHead);
      g_pHead = next;
    }
    g_pTail = nullptr;
    g_bReleaseSet = FALSE;
    g_bStopRequested = TRUE;
  }
  if (g_hThread) {
    SetEvent(g_hWakeEvent);
    WaitForSingleObject(g_hThread, 1000);
    CloseHandle(g_hThread);
    CloseHandle(g_hWakeEvent);
    g_hThread = nullptr;
    g_hWakeEvent = nullptr;
  }
}

bool Scan_interval_thread_running() { return g_hThread != nullptr; }

DWORD Scan_interval_thread_id() { return g_hThread ? g_dwThreadId : 0; }
