// Message queues: one shared queue per CreateMsgQueue (or name), reached by
// reading and writing ends that count themselves on the queue while they
// live. The queue's state is kept under the kernel's wait lock, so that its
// ends are waitable like any other object.
#include "platform/kernel/msgqueue.h"

#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/kernel/objects.h"

namespace qx::kernel {
namespace {

struct Message {
  std::vector<BYTE> bytes;
  DWORD flags;
};

// Shared by all its ends through shared_ptr and destroyed with the last of them; unread messages
// go with it.
struct Queue {
  ~Queue();
  DWORD flags = 0;
  DWORD maxMessages = 0;
  DWORD maxMessage = 0;
  std::u16string name;
  std::deque<Message> messages;  // under WaitLock
  DWORD mostHeld = 0;
  WORD readers = 0;
  WORD writers = 0;

  // A limit of 0 means never full; with a limit of 2, the queue is full from the second message
  // on.
  bool Full() const { return maxMessages && messages.size() >= maxMessages; }
  // Tells whether the opposite side has no ends. That is also true before the first one is opened:
  // a reader on a fresh queue without writers is broken unless MSGQUEUE_ALLOW_BROKEN is set.
  bool Broken(bool reading) const {
    return !(flags & MSGQUEUE_ALLOW_BROKEN) && (reading ? writers : readers) == 0;
  }
};

struct QueueNames {
  std::mutex lock;
  // Weak, so that a name alone does not keep a queue alive.
  std::map<std::u16string, std::weak_ptr<Queue>> queues;
};

QueueNames& Names() {
  static QueueNames* names = new QueueNames;  // outlives ends closed at exit
  return *names;
}

Queue::~Queue() {
  if (name.empty()) return;
  QueueNames& names = Names();
  std::lock_guard<std::mutex> hold(names.lock);
  auto it = names.queues.find(name);
  // Between the last end's release and this lock, CreateMsgQueue may have put a new queue under
  // the same name. Its entry is not expired and must stay.
  if (it != names.queues.end() && it->second.expired()) names.queues.erase(it);
}

class QueueEnd : public KernelObject {
 public:
  QueueEnd(std::shared_ptr<Queue> queue, bool reading) : queue_(std::move(queue)), reading_(reading) {
    ChangeState([&] { ++(reading_ ? queue_->readers : queue_->writers); });
  }
  ~QueueEnd() override {
    // Goes through ChangeState because the last writer leaving can end a blocked read through
    // Broken(true), and the last reader leaving a blocked write.
    ChangeState([&] { --(reading_ ? queue_->readers : queue_->writers); });
  }
  bool IsWaitable() const override { return true; }
  // The answer is the same for every thread. Broken plays no part: a reading end of an empty queue
  // stays unsignalled even without writers, although ReadMsgQueue would return at once.
  bool IsSignaledFor(DWORD) const override {
    return reading_ ? !queue_->messages.empty() : !queue_->Full();
  }

  const std::shared_ptr<Queue>& queue() const { return queue_; }
  bool reading() const { return reading_; }

 private:
  std::shared_ptr<Queue> queue_;
  const bool reading_;
};

bool Valid(const MSGQUEUEOPTIONS* options) {
  return options && options->dwSize == sizeof(MSGQUEUEOPTIONS) && options->cbMaxMessage > 0;
}

std::shared_ptr<QueueEnd> End_of(HANDLE handle) {
  return LookupHandleAs<QueueEnd>(handle);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace
}  // namespace qx::kernel

using qx::kernel::QueueEnd;

HANDLE CreateMsgQueue(LPCWSTR name, LPMSGQUEUEOPTIONS options) {
  using namespace qx::kernel;
  if (!Valid(options)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Counting stops at MAX_PATH + 1 at the latest, enough to reject a long name without scanning
  // all of it. A null or empty name leaves 0 and gives an unnamed queue.
  size_t length = 0;
  while (name && name[length] && length <= MAX_PATH) ++length;
  if (length > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  // Declared outside the block that locks the names, because the Queue destructor takes that same
  // lock and must not run while it is held here.
  std::shared_ptr<Queue> queue;
  bool existed = false;
  if (length) {
    std::u16string key(name, length);
    QueueNames& names = Names();
    std::lock_guard<std::mutex> hold(names.lock);
    auto it = names.queues.find(key);
    // Gives null if the last end is gone but the entry is not yet erased; the name then gets a new
    // queue.
    if (it != names.queues.end()) queue = it->second.lock();
    existed = queue != nullptr;
    if (!queue) {
      queue = std::make_shared<Queue>();
      queue->name = key;
      names.queues[key] = queue;
    }
  } else {
    queue = std::make_shared<Queue>();
  }
  if (!existed) {
    queue->flags = options->dwFlags;
    queue->maxMessages = options->dwMaxMessages;
    queue->maxMessage = options->cbMaxMessage;
  }
  HANDLE handle = qx::NewHandle(std::make_shared<QueueEnd>(queue, options->bReadAccess != FALSE));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMsgQueue(HANDLE, HANDLE queue, LPMSGQUEUEOPTIONS options) {
  using namespace qx::kernel;
  // Valid is not used here, since cbMaxMessage is ignored and may be 0.
  if (!options || options->dwSize != sizeof(MSGQUEUEOPTIONS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto end = End_of(queue);
  if (!end) return nullptr;
  return qx::NewHandle(std::make_shared<QueueEnd>(end->queue(), options->bReadAccess != FALSE));
}

BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead,
                  DWORD milliseconds, DWORD* flags) {
  using namespace qx::kernel;
  auto end = End_of(queue);
  if (!end) return FALSE;
  if (!end->reading()) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer || !bytesRead) return Fail(ERROR_INVALID_PARAMETER);
  // The local end keeps the queue alive during the wait, even if another thread closes the handle.
  Queue& state = *end->queue();
  Message message;
  DWORD error = ERROR_SUCCESS;
  {
    std::unique_lock<std::mutex> hold(WaitLock());
    // Waiting messages count before Broken, so what the last writer left can still be read; the
    // broken error comes only once the queue is empty.
    bool ready = WaitUntilLocked(hold, milliseconds, [&] { return !state.messages.empty() || state.Broken(true); });
    if (!ready || state.messages.empty()) {
      // Being ready without a message can only mean that the queue is broken.
      error = ready ? ERROR_PIPE_NOT_CONNECTED : ERROR_TIMEOUT;
    } else {
      message = std::move(state.messages.front());
      state.messages.pop_front();
    }
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  // Done before the size check, because a message too large for the buffer has also been removed
  // and has freed its place.
  NotifyWaiters();  // room for writers
  if (message.bytes.size() > bufferSize) {
    *bytesRead = 0;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(buffer, message.bytes.data(), message.bytes.size());
  *bytesRead = DWORD(message.bytes.size());
  if (flags) *flags = message.flags;
  return TRUE;
}

BOOL WriteMsgQueue(HANDLE queue, LPVOID data, DWORD size, DWORD milliseconds, DWORD flags) {
  using namespace qx::kernel;
  auto end = End_of(queue);
  if (!end) return FALSE;
  if (end->reading()) return Fail(ERROR_ACCESS_DENIED);
  Queue& state = *end->queue();
  if (!data || size == 0) return Fail(ERROR_INVALID_PARAMETER);
  if (size > state.maxMessage) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // The bytes are copied before the lock is taken, so the caller's buffer is free again on return.
  // Of the flags only the alert bit is kept: 0x3 is stored as 0x1.
  Message message{std::vector<BYTE>(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size),
                  flags & MSGQUEUE_MSGALERT};
  DWORD error = ERROR_SUCCESS;
  {
    std::unique_lock<std::mutex> hold(WaitLock());
    // Broken ends the wait too; otherwise a writer facing a full queue with no readers would sit
    // out its whole time-out.
    bool ready = WaitUntilLocked(hold, milliseconds, [&] { return !state.Full() || state.Broken(false); });
    if (!ready) {
      error = ERROR_TIMEOUT;
    } else if (state.Broken(false)) {
      error = ERROR_PIPE_NOT_CONNECTED;
    } else {
      state.messages.push_back(std::move(message));
      // A high-water mark: after holding 3 messages and being drained, it stays 3 when the next
      // one arrives.
      if (state.messages.size() > state.mostHeld) state.mostHeld = DWORD(state.messages.size());
    }
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  NotifyWaiters();
  return TRUE;
}

BOOL GetMsgQueueInfo(HANDLE queue, LPMSGQUEUEINFO info) {
  using namespace qx::kernel;
  auto end = End_of(queue);
  if (!end) return FALSE;
  if (!info || info->dwSize != sizeof(MSGQUEUEINFO)) return Fail(ERROR_INVALID_PARAMETER);
  const Queue& state = *end->queue();
  // One lock for all the fields, so that the message and end counts belong to the same moment.
  std::lock_guard<std::mutex> hold(WaitLock());
  info->dwFlags = state.flags;
  info->dwMaxMessages = state.maxMessages;
  info->cbMaxMessage = state.maxMessage;
  info->dwCurrentMessages = DWORD(state.messages.size());
  info->dwMaxQueueMessages = state.mostHeld;
  info->wNumReaders = state.readers;
  info->wNumWriters = state.writers;
  return TRUE;
}

BOOL CloseMsgQueue(HANDLE queue) {
  // Checks the kind first, so that a handle to some other object is refused and not closed.
  if (!qx::kernel::End_of(queue)) return FALSE;
  return CloseHandle(queue);
}
