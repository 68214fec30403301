// What a speech engine interface shares with its speech thread: the queue's
// two mutexes, the wake event, the stop flag and the thread itself. Each
// interface derives its own worker with its queue and its thread's loop.
//
// A worker is counted: the interface holds it and so does its thread. An
// engine call that ignores its cancellation keeps its thread running; the
// interface then lets go of the worker (and never frees the engine
// library), and the thread frees the worker when it finally ends, so it
// never runs on freed memory or unloaded code.
#pragma once

#include <atomic>

#include "platform/windows.h"

class CSpeechWorker {
 public:
  // `prefix` ("TTS" or "STT") begins every mutex log line.
  explicit CSpeechWorker(const char* prefix);
  CSpeechWorker(const CSpeechWorker&) = delete;
  CSpeechWorker& operator=(const CSpeechWorker&) = delete;

  // Both mutexes and the event were made.
  bool HandlesMade() const { return m_hSettingMutex && m_hQueueMutex && m_hWakeEvent; }
  // Starts the thread at above-normal priority; false when it cannot be made.
  bool Start();
  bool HasThread() const { return m_hThread != nullptr; }
  void Wake();
  bool Stopping() const { return m_lStop.load() != 0; }
  // The thread takes nothing more from its queue.
  void RequestStop() { m_lStop = 1; }
  // Sets the stop flag, wakes the thread, cancels the engine call in
  // progress and waits at most `waitMs` for the thread to end. True when no
  // thread runs any more.
  bool Stop(DWORD waitMs);
  // The interface lets go; the last holder frees the worker.
  void Release();

  enum Mutex { kQueueMutex, kSettingMutex };
  // Each logged at level 0 as "<prefix>:<operation>: Getting mutex <name>"
  // and "...: Released mutex <name>".
  void Lock(Mutex which, const char* operation);
  // The same for a thread with windows (the main thread): messages other
  // threads send to it are handled while it waits, because the engine may
  // be waiting for it inside the call that holds the mutex.
  void LockServingMessages(Mutex which, const char* operation);
  // Without waiting; false (and nothing held) when another thread has it.
  bool TryLock(Mutex which, const char* operation);
  void Unlock(Mutex which, const char* operation);

 protected:
  virtual ~CSpeechWorker();
  // The thread's loop; returns when the stop flag is set.
  virtual void Run() = 0;
  // Ends the engine call the thread is in, if any.
  virtual void CancelEngineCall() {}
  // Waits for the wake event.
  void WaitForWork();

 private:
  static DWORD WINAPI ThreadMain(LPVOID parameter);
  HANDLE Handle(Mutex which) const { return which == kQueueMutex ? m_hQueueMutex : m_hSettingMutex; }
  void LogMutex(const char* what, Mutex which, const char* operation) const;

  const char* m_pszPrefix;
  HANDLE m_hSettingMutex;
  HANDLE m_hQueueMutex;
  HANDLE m_hWakeEvent;
  HANDLE m_hThread = nullptr;
  std::atomic<LONG> m_lStop{0};
  std::atomic<int> m_nHolders{1};
};

// The singly linked queue of a worker (items with a `next` field), first
// in first out. Its owner guards it with the queue mutex.
template <class Item>
class CSpeechQueue {
 public:
  // Links the chain `first` ... `last` at the end.
  void Append(Item* first, Item* last) {
    if (tail_)
      tail_->next = first;
    else
      head_ = first;
    tail_ = last;
  }
  // Unlinks the first item; null when empty.
  Item* TakeFirst() {
    Item* item = head_;
    if (item) {
      head_ = item->next;
      if (!head_) tail_ = nullptr;
      item->next = nullptr;
    }
    return item;
  }
  // Unlinks every item; the chain's first, null when empty.
  Item* TakeAll() {
    Item* all = head_;
    head_ = tail_ = nullptr;
    return all;
  }
  Item* First() const { return head_; }

 private:
  Item* head_ = nullptr;
  Item* tail_ = nullptr;
};

// The component libraries an engine needs loaded before it: moved into the
// interface that keeps them, freed with it.
template <int Slots>
void Move_components(HMODULE (&to)[Slots], HMODULE (&from)[Slots]) {
  for (int i = 0; i < Slots; ++i) {
    to[i] = from[i];
    from[i] = nullptr;
  }
}
template <int Slots>
void Free_components(HMODULE (&components)[Slots]) {
  for (HMODULE& component : components) {
    if (component) FreeLibrary(component);
    component = nullptr;
  }
}

// An engine's export called when it is there; `missing` otherwise.
template <class Result, class Function, class... Arguments>
Result Call_export(Function function, Result missing, Arguments... arguments) {
  return function ? function(arguments...) : missing;
}

