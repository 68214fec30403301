/*
 * Keeps a worker object alive for as long as its thread or its interface needs it, by counting
 * holders. Start adds a holder for the thread, ThreadMain gives it back after Run returns, and the
 * interface's own Release may come before or after that. Stop signals the thread and waits, and
 * the lock functions wrap the two mutexes with log lines.
 */
#include "client/peripherals/speech_worker.h"

#include "shared/log/logging.h"

namespace {
const char* Mutex_name(CSpeechWorker::Mutex which) {
  return which == CSpeechWorker::kQueueMutex ? "m_hQueueMutex" : "m_hSettingMutex";
}
}  // namespace

CSpeechWorker::CSpeechWorker(const char* prefix)
    : m_pszPrefix(prefix),
      m_hSettingMutex(CreateMutexW(nullptr, FALSE, nullptr)),
      m_hQueueMutex(CreateMutexW(nullptr, FALSE, nullptr)),
      m_hWakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CSpeechWorker::~CSpeechWorker() {
  if (m_hThread) CloseHandle(m_hThread);
  if (m_hSettingMutex) CloseHandle(m_hSettingMutex);
  if (m_hQueueMutex) CloseHandle(m_hQueueMutex);
  if (m_hWakeEvent) CloseHandle(m_hWakeEvent);
}

DWORD WINAPI CSpeechWorker::ThreadMain(LPVOID parameter) {
  auto* worker = static_cast<CSpeechWorker*>(parameter);
  worker->Run();
  worker->Release();
  return 0;
}

bool CSpeechWorker::Start() {
  // A second Start keeps the existing thread and reports true.
  if (m_hThread || !HandlesMade()) return m_hThread != nullptr;
  m_lStop = 0;
  // Counted before the thread is made, because ThreadMain gives this holder up; a failed creation
  // takes it back.
  ++m_nHolders;
  // Suspended so that the priority is set before any of its code runs.
  m_hThread = CreateThread(nullptr, 0, ThreadMain, this, CREATE_SUSPENDED, nullptr);
  if (!m_hThread) {
    --m_nHolders;
    return false;
  }
  SetThreadPriority(m_hThread, THREAD_PRIORITY_ABOVE_NORMAL);
  ResumeThread(m_hThread);
  return true;
}

void CSpeechWorker::Wake() {
  if (m_hWakeEvent) SetEvent(m_hWakeEvent);
}

void CSpeechWorker::WaitForWork() { WaitForSingleObject(m_hWakeEvent, INFINITE); }

bool CSpeechWorker::Stop(DWORD waitMs) {
  if (!m_hThread) return true;
  // The flag goes up before the wake, so the woken loop already finds it set.
  m_lStop = 1;
  Wake();
  CancelEngineCall();
  // On a timeout the handle stays, so HasThread remains true and a later Stop can wait again.
  if (WaitForSingleObject(m_hThread, waitMs) != WAIT_OBJECT_0) return false;
  CloseHandle(m_hThread);
  m_hThread = nullptr;
  return true;
}

void CSpeechWorker::Release() {
  if (--m_nHolders == 0) delete this;
}

void CSpeechWorker::LogMutex(const char* what, Mutex which, const char* operation) const {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_STT, "%s:%s: %s mutex %s", m_pszPrefix, operation, what, Mutex_name(which));
}

void CSpeechWorker::Lock(Mutex which, const char* operation) {
  LogMutex("Getting", which, operation);
  WaitForSingleObject(Handle(which), INFINITE);
}

void CSpeechWorker::LockServingMessages(Mutex which, const char* operation) {
  LogMutex("Getting", which, operation);
  HANDLE mutex = Handle(which);
  for (;;) {
    const DWORD result = MsgWaitForMultipleObjectsEx(1, &mutex, INFINITE, QS_SENDMESSAGE, 0);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0 || result == WAIT_FAILED) return;
  }
}

bool CSpeechWorker::TryLock(Mutex which, const char* operation) {
  LogMutex("Getting", which, operation);
  const DWORD result = WaitForSingleObject(Handle(which), 0);
  // An abandoned mutex is owned by the caller too, so it needs its Unlock like any other.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0;
}

void CSpeechWorker::Unlock(Mutex which, const char* operation) {
  ReleaseMutex(Handle(which));
  LogMutex("Released", which, operation);
}
