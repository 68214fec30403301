// Serial ports over host ttys. A port's state lives under the kernel's wait
// lock, so that reads, writes and event waits are waits of the platform
// (time-outs on its clock). Written bytes go through an output queue of the
// port's own, which a writer thread hands to the tty: so a write returns
// once its bytes are queued, as on the device, and the modem-line model of
// a pseudo terminal can hold them back while its CTS is low.
#include "platform/devices/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/core/stream.h"
#include "platform/devices/serial_internal.h"
#include "platform/fs/fs.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"

namespace qx::devices {
namespace {

using detail::HostLine;

// Numbers above this are not COM names; OpenHostTty hands them to ttys opened by path, so both
// kinds share the tables in Ports without clashing.
constexpr int kMaxPort = 255;
constexpr DWORD kDefaultOutQueue = 4096;
constexpr size_t kWriteChunk = 512;
// Real time the writer looks again at a tty that takes nothing, and how
// long closing a port waits for its queue to leave.
constexpr int kWriterPollMs = 20;
constexpr int kCloseDrainMs = 1000;

// The lines of a port without modem lines, and what happened on the port.
struct PortRecord {
  // CTS and DSR start on, so a modelled port that nobody has called SetModemInputs for can send
  // under CTS flow control.
  DWORD inputs = MS_CTS_ON | MS_DSR_ON;
  bool dtr = false;
  bool rts = false;
  std::vector<SerialEvent> events;
  LineSettings line;
};

class SerialPort;

// Everything below is guarded by the kernel's wait lock.
struct Ports {
  // Host tty by port number. The map's order matters: OpenHostTty takes the last key to find the
  // next unused number.
  std::map<int, std::string> paths;
  // Kept apart from the open port, so inputs can be set before an open and outputs, events and
  // settings read after a close. Indexing makes a default record when there is none.
  std::map<int, PortRecord> records;
  // Weak, so the table does not keep a port open. An expired entry counts as closed.
  std::map<int, std::weak_ptr<SerialPort>> open;
};

Ports& State() {
  static Ports* ports = new Ports;  // outlives ports closed at exit
  return *ports;
}

// The lock is a plain std::mutex and not recursive: helpers such as Record, DriveLine and CtsHeld
// expect the caller to hold it and must not take it again.
std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(qx::kernel::WaitLock()); }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Needs the lock. The value depends on the kind: the count of bytes taken for a write, 0 or 1 for
// DTR and RTS.
void Note(PortRecord& record, SerialEvent::Kind kind, DWORD value) {
  record.events.push_back({kind, GetTickCount(), value});
}

// Milliseconds left until `deadline` on the platform clock; INFINITE for
// none.
DWORD Remaining(uint64_t deadline) {
  if (deadline == UINT64_MAX) return INFINITE;
  const uint64_t now = qx::time::NowMs();
  if (now >= deadline) return 0;
  const uint64_t left = deadline - now;
  // A finite wait is capped one below INFINITE, so that a far deadline is not taken for a wait
  // without end.
  return left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
}

// Saturates at UINT64_MAX, which Remaining reads as no deadline, instead of wrapping round to a
// time already past.
uint64_t DeadlineAfter(uint64_t milliseconds) {
  const uint64_t now = qx::time::NowMs();
  return milliseconds >= UINT64_MAX - now ? UINT64_MAX : now + milliseconds;
}

class SerialPort : public qx::StreamObject {
 public:
  // Takes over `fd`: Close closes it, also when Start fails. With `model` true the modem lines
  // come from the PortRecord and not from the tty.
  SerialPort(int number, int fd, DWORD access, bool model)
      : number_(number), fd_(fd), access_(access), model_(model) {}
  ~SerialPort() override { Close(); }

  // Raw line and the device's usual start: DTR and RTS on.
  bool Start() {
    // The current host line fills the DCB and is then applied again, so the first GetState
    // describes what the tty really has. No lock is needed for dcb_ yet, as the port is in no
    // table and has no writer.
    HostLine line;
    if (detail::ReadHostLine(fd_, &line) != 0) return false;
    dcb_ = {};
    dcb_.DCBlength = sizeof(DCB);
    dcb_.BaudRate = line.baud;
    dcb_.fBinary = 1;
    dcb_.fOutxCtsFlow = line.crtscts;
    dcb_.fDtrControl = DTR_CONTROL_ENABLE;
    dcb_.fRtsControl = line.crtscts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb_.fTXContinueOnXoff = 1;
    dcb_.fOutX = line.ixon;
    dcb_.fInX = line.ixoff;
    dcb_.XonLim = 2048;
    dcb_.XoffLim = 512;
    dcb_.ByteSize = line.dataBits;
    dcb_.Parity = line.parity;
    dcb_.StopBits = line.stopBits;
    dcb_.XonChar = line.xonChar;
    dcb_.XoffChar = line.xoffChar;
    if (detail::ApplyHostLine(fd_, line) != 0) return false;
    auto lock = Lock();
    DriveLine(true, true);
    DriveLine(false, true);
    // The writer's first act is to take the lock, so it gets going only once Start has returned
    // and released it.
    writer_ = std::thread([this] { WriterLoop(); });
    return true;
  }

  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override {
    if (read) *read = 0;
    if (!(access_ & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
    COMMTIMEOUTS t;
    {
      // The time-outs are copied once; a SetTimeouts during the read counts from the next read on.
      auto lock = Lock();
      t = timeouts_;
    }
    // Interval MAXDWORD with both totals zero: take what the tty has now, perhaps nothing, and
    // return without waiting.
    const bool atOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                        t.ReadTotalTimeoutConstant == 0;
    // Interval and multiplier MAXDWORD with a real constant: return as soon as something has come,
    // or with nothing after the constant. The multiplier is a marker here and must not enter the
    // product below.
    const bool firstByte = t.ReadIntervalTimeout == MAXDWORD &&
                           t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                           t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
    const bool interval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
    uint64_t total = UINT64_MAX;
    if (firstByte) {
      total = DeadlineAfter(t.ReadTotalTimeoutConstant);
    } else if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant) {
      // Worked out in 64 bits, where the largest product plus constant still fits. For 100 bytes
      // with multiplier 2 and constant 50 the read has 250 ms in all.
      total = DeadlineAfter(uint64_t(t.ReadTotalTimeoutMultiplier) * toRead + t.ReadTotalTimeoutConstant);
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    DWORD got = 0;
    // No gap is timed before the first byte: this stays endless until a read brings something, and
    // each later arrival sets it anew.
    uint64_t intervalEnd = UINT64_MAX;
    for (;;) {
      // The descriptor is non-blocking, so an empty tty gives EAGAIN and the loop goes on to the
      // waits below. A request for 0 bytes skips the call and ends at the first test.
      const ssize_t n = got < toRead ? ::read(fd_, bytes + got, toRead - got) : 0;
      if (n > 0) {
        got += static_cast<DWORD>(n);
        if (interval) intervalEnd = DeadlineAfter(t.ReadIntervalTimeout);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        // Bytes that came before the error are still reported to the caller.
        if (read) *read = got;
        return Fail(qx::fs::ErrorFromErrno(errno));
      }
      if (got == toRead || atOnce || (firstByte && got > 0)) break;
      const DWORD wait = std::min(Remaining(total), Remaining(intervalEnd));
      // Running out of time is a success with a short count, which may be 0.
      if (wait == 0) break;
      bool closed = false;
      qx::kernel::WaitUntil(wait, [&] { return (closed = closed_) || Readable(); });
      if (closed) break;
    }
    if (read) *read = got;
    return TRUE;
  }

  BOOL Write(const void* data, DWORD toWrite, DWORD* written) override {
    if (written) *written = 0;
    if (!(access_ & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
    if (!data && toWrite) return Fail(ERROR_INVALID_PARAMETER);
    auto lock = Lock();
    const COMMTIMEOUTS t = timeouts_;
    // Both write time-outs zero means no limit. Otherwise the sum is as for reads: 10 bytes at
    // multiplier 1 and constant 20 give 30 ms.
    const uint64_t deadline =
        (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant)
            ? DeadlineAfter(uint64_t(t.WriteTotalTimeoutMultiplier) * toWrite + t.WriteTotalTimeoutConstant)
            : UINT64_MAX;
    const auto* bytes = static_cast<const uint8_t*>(data);
    DWORD taken = 0;
    while (!closed_ && !failed_) {
      // Setup can shrink the capacity below what is already queued; the test keeps the unsigned
      // difference from wrapping. A write of 5000 bytes to an empty queue of 4096 queues 4096 here
      // and waits for room for the other 904.
      const size_t room = outCapacity_ > out_.size() ? outCapacity_ - out_.size() : 0;
      const size_t step = std::min<size_t>(room, toWrite - taken);
      out_.insert(out_.end(), bytes + taken, bytes + taken + step);
      taken += static_cast<DWORD>(step);
      if (step) {
        // Tells the writer that an EV_TXEMPTY is due once these bytes have left.
        txPending_ = true;
        wakeWriter_.notify_all();
      }
      if (taken == toWrite) break;
      const DWORD wait = Remaining(deadline);
      if (wait == 0) break;
      // WaitUntil runs its predicate under this same lock, so it must be let go first. The room is
      // computed again after relocking, since another write may have used it.
      lock.unlock();
      qx::kernel::WaitUntil(wait, [this] { return closed_ || failed_ || out_.size() < outCapacity_; });
      lock.lock();
    }
    // Noted also for a write that was cut short, with the count that was really queued.
    Note(Record(), SerialEvent::kWrite, taken);
    if (written) *written = taken;
    // A time-out returns TRUE with the short count in `written`; only a failed tty makes a short
    // write an error.
    if (failed_ && taken < toWrite) return Fail(ERROR_WRITE_FAULT);
    return TRUE;
  }

  BOOL GetState(DCB* dcb) {
    if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
    HostLine line;
    // The line read here is not used; the call only makes GetState fail when the tty no longer
    // answers. The caller gets the stored DCB, which has fields the host line lacks.
    if (int error = detail::ReadHostLine(fd_, &line)) return Fail(qx::fs::ErrorFromErrno(error));
    auto lock = Lock();
    *dcb = dcb_;
    return TRUE;
  }

  BOOL SetState(const DCB* dcb) {
    // Checked before anything is touched, so a refused DCB leaves the tty and the stored state as
    // they were.
    if (!dcb || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY ||
        dcb->StopBits > TWOSTOPBITS || dcb->BaudRate == 0)
      return Fail(ERROR_INVALID_PARAMETER);
    HostLine line;
    line.baud = dcb->BaudRate;
    line.dataBits = dcb->ByteSize;
    line.parity = dcb->Parity;
    line.stopBits = dcb->StopBits;
    line.parityCheck = dcb->fParity;
    // The host line has one flag for hardware flow control in both directions, so asking for
    // either the CTS or the RTS side turns on both.
    line.crtscts = dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE;
    line.ixon = dcb->fOutX;
    line.ixoff = dcb->fInX;
    line.xonChar = dcb->XonChar;
    line.xoffChar = dcb->XoffChar;
    // Applied before the lock is taken and before dcb_ changes: on failure GetState goes on giving
    // the old settings.
    if (int error = detail::ApplyHostLine(fd_, line)) return Fail(qx::fs::ErrorFromErrno(error));
    auto lock = Lock();
    dcb_ = *dcb;
    dcb_.DCBlength = sizeof(DCB);
    Record().line = line;
    Record().line.set = true;
    // Each mode other than DISABLE, handshake included, counts as the line being on.
    DriveLine(true, dcb->fDtrControl != DTR_CONTROL_DISABLE);
    DriveLine(false, dcb->fRtsControl != RTS_CONTROL_DISABLE);
    // CTS flow control may just have been switched off, which frees a queue the writer was
    // holding.
    wakeWriter_.notify_all();
    qx::kernel::NotifyWaiters();
    return TRUE;
  }

  BOOL Setup(DWORD outQueue) {
    auto lock = Lock();
    // A capacity of 0 would leave Write without room for even one byte, so it becomes 1. Bytes
    // already queued stay, even if they exceed the new size.
    outCapacity_ = outQueue ? outQueue : 1;
    return TRUE;
  }

  BOOL SetTimeouts(const COMMTIMEOUTS* timeouts) {
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    auto lock = Lock();
    timeouts_ = *timeouts;
    return TRUE;
  }

  BOOL GetTimeouts(COMMTIMEOUTS* timeouts) {
    if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
    auto lock = Lock();
    *timeouts = timeouts_;
    return TRUE;
  }

  BOOL ClearError(DWORD* errors, COMSTAT* status) {
    // The host is asked before the lock is taken. A negative answer is counted as 0 below.
    const int waiting = detail::BytesWaiting(fd_);
    const int unsent = detail::BytesUnsent(fd_);
    auto lock = Lock();
    if (errors) *errors = errors_;
    // Errors are handed out once: the call clears them even when `errors` is null.
    errors_ = 0;
    if (status) {
      *status = {};
      // Reported only when bytes are really being held; a low CTS with an empty queue is no hold.
      status->fCtsHold = CtsHeld() && !out_.empty();
      status->cbInQue = waiting > 0 ? static_cast<DWORD>(waiting) : 0;
      // Bytes still to be sent lie in two places, the port's queue and the tty's own: 300 here and
      // 40 there give 340.
      status->cbOutQue = static_cast<DWORD>(out_.size()) + (unsent > 0 ? static_cast<DWORD>(unsent) : 0);
    }
    return TRUE;
  }

  BOOL SetMask(DWORD mask) {
    auto lock = Lock();
    mask_ = mask;
    // Events recorded under the old mask are dropped, and the new generation ends each WaitEvent
    // that began before, even when the mask has the same value.
    events_ = 0;
    ++maskGeneration_;
    qx::kernel::NotifyWaiters();
    return TRUE;
  }

  BOOL GetMask(DWORD* mask) {
    if (!mask) return Fail(ERROR_INVALID_PARAMETER);
    auto lock = Lock();
    *mask = mask_;
    return TRUE;
  }

  BOOL WaitEvent(DWORD* events, DWORD milliseconds) {
    if (events) *events = 0;
    auto lock = Lock();
    if (mask_ == 0) return Fail(ERROR_INVALID_PARAMETER);
    // Taken under the lock before waiting, so a SetMask that slips in between the unlock and the
    // wait is noticed too.
    const uint64_t generation = maskGeneration_;
    lock.unlock();
    DWORD seen = 0;
    const bool ready = qx::kernel::WaitUntil(milliseconds, [&] {
      if (closed_ || maskGeneration_ != generation) {
        // A changed mask ends the wait as a success with no events: the caller gets TRUE and 0.
        seen = 0;
        return true;
      }
      // EV_RXCHAR follows the tty's state and not an arrival: while unread bytes remain, the next
      // wait returns at once with it again.
      if ((mask_ & EV_RXCHAR) && Readable()) events_ |= EV_RXCHAR;
      seen = events_ & mask_;
      return seen != 0;
    });
    lock.lock();
    if (closed_) return Fail(ERROR_INVALID_HANDLE);
    if (!ready) return Fail(ERROR_TIMEOUT);
    // Only the events handed out are cleared; one recorded since then stays for the next wait.
    events_ &= ~seen;
    if (events) *events = seen;
    return TRUE;
  }

  BOOL Escape(DWORD function) {
    auto lock = Lock();
    int error = 0;
    switch (function) {
      case SETDTR:
      case CLRDTR:
        error = DriveLine(true, function == SETDTR);
        break;
      case SETRTS:
      case CLRRTS:
        error = DriveLine(false, function == SETRTS);
        break;
      case SETXOFF:
      case SETXON:
        // Held in both places: the flag stops the writer from passing on more, and the host call
        // stops what the tty already has. SETXON undoes both.
        outputSuspended_ = function == SETXOFF;
        error = detail::SuspendOutput(fd_, outputSuspended_);
        wakeWriter_.notify_all();
        break;
      case SETBREAK:
      case CLRBREAK:
        error = detail::SetBreak(fd_, function == SETBREAK);
        break;
      default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
    return error ? Fail(qx::fs::ErrorFromErrno(error)) : TRUE;
  }

  BOOL ModemStatus(DWORD* status) {
    if (!status) return Fail(ERROR_INVALID_PARAMETER);
    auto lock = Lock();
    if (model_) {
      *status = Record().inputs;
      return TRUE;
    }
    // model_ is const and the tty's lines are no shared state, so the host is asked without the
    // lock.
    lock.unlock();
    bool cts = false, dsr = false, ring = false, rlsd = false;
    if (int error = detail::ReadModemLines(fd_, &cts, &dsr, &ring, &rlsd))
      return Fail(qx::fs::ErrorFromErrno(error));
    *status = (cts ? MS_CTS_ON : 0) | (dsr ? MS_DSR_ON : 0) | (ring ? MS_RING_ON : 0) | (rlsd ? MS_RLSD_ON : 0);
    return TRUE;
  }

  BOOL Purge(DWORD flags) {
    auto lock = Lock();
    if (flags & PURGE_TXCLEAR) out_.clear();
    detail::DiscardHostQueues(fd_, (flags & PURGE_RXCLEAR) != 0, (flags & PURGE_TXCLEAR) != 0);
    // Emptying the queue makes room, so a Write waiting for it must look again.
    qx::kernel::NotifyWaiters();
    return TRUE;
  }

  // Waits for bytes to read, for `abort()` (under the lock) or for the
  // time-out; true when bytes wait.
  bool WaitInput(DWORD milliseconds, const std::function<bool()>& abort, DWORD* error) {
    bool aborted = false;
    bool closed = false;
    const bool ready = qx::kernel::WaitUntil(milliseconds, [&] {
      // Closing and `abort` are tested before the input, so an abort wins even when bytes are
      // waiting. `abort` runs under the wait lock and must not take it.
      if ((closed = closed_) || (aborted = abort && abort())) return true;
      return Readable();
    });
    DWORD result = ERROR_SUCCESS;
    if (closed) result = ERROR_INVALID_HANDLE;
    else if (aborted) result = ERROR_OPERATION_ABORTED;
    else if (!ready) result = ERROR_TIMEOUT;
    if (error) *error = result;
    return result == ERROR_SUCCESS;
  }

  // The model's inputs changed (under the lock): events, and the writer.
  void InputsChanged(DWORD before, DWORD after) {
    // XOR leaves the lines that differ. From CTS and DSR on to DSR alone only the CTS bit remains,
    // giving EV_CTS if the mask asks for it.
    const DWORD changed = before ^ after;
    if (changed & MS_CTS_ON) events_ |= EV_CTS & mask_;
    if (changed & MS_DSR_ON) events_ |= EV_DSR & mask_;
    if (changed & MS_RLSD_ON) events_ |= EV_RLSD & mask_;
    // Ring is reported at its end: going on gives no event, going off gives EV_RING.
    if ((changed & MS_RING_ON) && !(after & MS_RING_ON)) events_ |= EV_RING & mask_;
    // A raised CTS may free the queue. Waiters on the platform's lock are woken by the caller,
    // SetModemInputs.
    wakeWriter_.notify_all();
  }

 private:
  PortRecord& Record() { return State().records[number_]; }

  // Under the lock: the tty has bytes to read.
  bool Readable() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) return true;
    // Bytes reaching the tty notify nobody here, so each look that finds nothing asks the kernel
    // to poll again soon.
    qx::kernel::PollSoon();
    return false;
  }

  // Only the model holds bytes back here; on a tty with real modem lines flow control is left to
  // the host.
  bool CtsHeld() { return model_ && dcb_.fOutxCtsFlow && !(Record().inputs & MS_CTS_ON); }

  // Under the lock. DTR (dtr true) or RTS on or off; 0 or an errno.
  int DriveLine(bool dtr, bool on) {
    PortRecord& record = Record();
    bool& line = dtr ? record.dtr : record.rts;
    if (!model_) {
      // On a host error nothing is noted and the recorded state stays as it was.
      if (int error = detail::SetModemLine(fd_, dtr, on)) return error;
    }
    // Driving a line to the state it already has adds no event.
    if (line != on) Note(record, dtr ? SerialEvent::kDtr : SerialEvent::kRts, on);
    line = on;
    return 0;
  }

  void WriterLoop() {
    // The lock is held except around host calls and while waiting, so each pass sees closed_, the
    // flow-control state and the queue afresh.
    auto lock = Lock();
    while (!closed_) {
      if (out_.empty()) {
        if (txPending_) {
          lock.unlock();
          const int unsent = detail::BytesUnsent(fd_);
          lock.lock();
          // An empty queue here is not enough for EV_TXEMPTY: the tty must have sent its own bytes
          // too. Clearing txPending_ makes it one event for each time the output runs dry.
          if (unsent <= 0) {
            txPending_ = false;
            events_ |= EV_TXEMPTY & mask_;
            qx::kernel::NotifyWaiters();
            drained_.notify_all();
            continue;
          }
        }
        // The tty does not say when it has finished, so it is asked again every 2 ms while bytes
        // are pending.
        wakeWriter_.wait_for(lock, std::chrono::milliseconds(txPending_ ? 2 : kWriterPollMs));
        continue;
      }
      if (CtsHeld() || outputSuspended_) {
        // Lets a closing port stop waiting for a queue that is being held.
        drained_.notify_all();
        wakeWriter_.wait_for(lock, std::chrono::milliseconds(kWriterPollMs));
        continue;
      }
      const size_t size = std::min(out_.size(), kWriteChunk);
      uint8_t chunk[kWriteChunk];
      // Copied out because the lock is let go for the host calls. The bytes stay in the queue
      // until the tty has taken them, so a partial or refused write loses nothing.
      std::copy(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(size), chunk);
      lock.unlock();
      pollfd p{fd_, POLLOUT, 0};
      ssize_t n = 0;
      int error = 0;
      // The time limit brings the writer back to look at closed_ and CTS even if the tty takes
      // nothing. Then n and error are both 0 and the chunk is tried again.
      if (::poll(&p, 1, kWriterPollMs) > 0) {
        n = ::write(fd_, chunk, size);
        if (n < 0) error = errno;
      }
      lock.lock();
      if (n > 0) {
        // A purge meanwhile may have emptied the queue.
        out_.erase(out_.begin(), out_.begin() + std::min<std::ptrdiff_t>(n, static_cast<std::ptrdiff_t>(out_.size())));
        qx::kernel::NotifyWaiters();
        drained_.notify_all();
      } else if (error && error != EAGAIN && error != EINTR) {
        // The other end is gone: what is queued cannot leave.
        failed_ = true;
        errors_ |= CE_TXFULL;
        events_ |= EV_ERR & mask_;
        out_.clear();
        qx::kernel::NotifyWaiters();
        drained_.notify_all();
      }
    }
  }

  void Close() {
    {
      auto lock = Lock();
      // A bounded wait in real time, not on the platform clock. It ends early when the queue is
      // empty or cannot move; what is left after that is dropped.
      drained_.wait_for(lock, std::chrono::milliseconds(kCloseDrainMs),
                        [this] { return out_.empty() || failed_ || CtsHeld() || outputSuspended_; });
      closed_ = true;
      // Closing drops the lines the port drove, as the device's driver does.
      DriveLine(true, false);
      DriveLine(false, false);
      wakeWriter_.notify_all();
      qx::kernel::NotifyWaiters();
      auto it = State().open.find(number_);
      // Called from the destructor, where this port's own weak entry has expired. An entry that is
      // still alive belongs to a newer port of the same number and must stay.
      if (it != State().open.end() && it->second.expired()) State().open.erase(it);
    }
    // Joined outside the lock, which the writer needs in order to see closed_ and leave. The
    // descriptor is closed only afterwards, as the writer may still be using it.
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const int number_;
  int fd_;
  const DWORD access_;
  const bool model_;
  std::thread writer_;
  std::condition_variable wakeWriter_;
  std::condition_variable drained_;
  // Under the lock.
  DCB dcb_{};
  // All zero at the start: a read then waits without limit until every byte asked for has come.
  COMMTIMEOUTS timeouts_{};
  std::deque<uint8_t> out_;
  size_t outCapacity_ = kDefaultOutQueue;
  DWORD mask_ = 0;
  // Recorded but not yet handed out. Only events in the mask at the time they happen are kept.
  DWORD events_ = 0;
  DWORD errors_ = 0;
  uint64_t maskGeneration_ = 0;
  bool txPending_ = false;
  bool outputSuspended_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

std::shared_ptr<SerialPort> PortOf(HANDLE handle) { return qx::LookupHandleAs<SerialPort>(handle); }

// "COMn:" with n from 1 to 255; 0 when the name is not a port's.
int PortNumber(const WCHAR* path) {
  if (!path) return 0;
  const WCHAR prefix[] = u"COM";
  for (int i = 0; i < 3; ++i) {
    WCHAR c = path[i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    // A name that ends early fails here on its terminating zero, so nothing behind it is read.
    if (c != prefix[i]) return 0;
  }
  int number = 0;
  int at = 3;
  // At most three digits are taken. "com12:" gives 12, while "COM1234:" stops at the 4, finds no
  // colon and gives 0.
  for (; path[at] >= u'0' && path[at] <= u'9' && at < 6; ++at) number = number * 10 + (path[at] - u'0');
  if (at == 3 || path[at] != u':' || path[at + 1] != 0) return 0;
  return number >= 1 && number <= kMaxPort ? number : 0;
}

}  // namespace

namespace {

// Opens port `number` (its host tty from ComPortPath); INVALID_HANDLE_VALUE
// with the error when it cannot be.
HANDLE OpenPortNumber(int number, DWORD access) {
  const std::string host = ComPortPath(number);
  if (host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  {
    auto lock = Lock();
    auto it = State().open.find(number);
    // One owner at a time: a second open of a live port is refused.
    if (it != State().open.end() && !it->second.expired()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  // O_NONBLOCK keeps the open from waiting for a carrier and lets Read and the writer do their own
  // waiting; O_NOCTTY keeps the tty from becoming the process's controlling terminal.
  const int fd = ::open(host.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : qx::fs::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (!isatty(fd)) {
    ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool cts = false, dsr = false, ring = false, rlsd = false;
  // A tty that cannot report modem lines, such as a pseudo terminal, gets the modelled ones.
  const bool model = detail::ReadModemLines(fd, &cts, &dsr, &ring, &rlsd) != 0;
  auto port = std::make_shared<SerialPort>(number, fd, access, model);
  if (!port->Start()) {
    // The descriptor is not closed here: it belongs to `port`, whose destructor does so on return.
    SetLastError(qx::fs::ErrorFromErrno(errno ? errno : EIO));
    return INVALID_HANDLE_VALUE;
  }
  {
    auto lock = Lock();
    State().open[number] = port;
  }
  SetLastError(ERROR_SUCCESS);
  return qx::NewHandle(port);
}

}  // namespace

// The result says whether the name was a port's, not whether the open worked. On false `handle`
// and the last error are untouched, so the caller can try the name elsewhere.
bool OpenDeviceName(const WCHAR* path, DWORD access, DWORD disposition, HANDLE* handle) {
  const int number = PortNumber(path);
  if (!number) return false;
  *handle = INVALID_HANDLE_VALUE;
  if (disposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  *handle = OpenPortNumber(number, access);
  return true;
}

HANDLE OpenHostTty(const std::string& hostPath, DWORD access) {
  if (hostPath.empty() || hostPath[0] != '/') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int number = 0;
  {
    auto lock = Lock();
    for (const auto& [known, path] : State().paths) {
      if (known > kMaxPort && path == hostPath) number = known;
    }
    if (!number) {
      number = kMaxPort + 1;
      // Finds a number above all in use: the first path gets 256, the next 257. A path seen before
      // keeps its number, and with it its record.
      if (!State().paths.empty()) number = std::max(number, State().paths.rbegin()->first + 1);
      State().paths[number] = hostPath;
    }
  }
  return OpenPortNumber(number, access);
}

int HostTtyPortNumber(const std::string& hostPath) {
  auto lock = Lock();
  for (const auto& [known, path] : State().paths) {
    // Only numbers given to paths count; a tty set for a COM number is not found by this.
    if (known > kMaxPort && path == hostPath) return known;
  }
  return 0;
}

bool WaitForInput(HANDLE port, DWORD milliseconds, const std::function<bool()>& abort, DWORD* error) {
  auto open = qx::LookupHandleAs<SerialPort>(port);
  if (!open) {
    if (error) *error = ERROR_INVALID_HANDLE;
    return false;
  }
  // `open` keeps the port alive for the whole wait, even if the handle is closed meanwhile.
  return open->WaitInput(milliseconds, abort, error);
}

void SetComPortPath(int port, const std::string& hostPath) {
  auto lock = Lock();
  // Without an entry ComPortPath falls back to the environment.
  if (hostPath.empty()) State().paths.erase(port);
  else State().paths[port] = hostPath;
}

std::string ComPortPath(int port) {
  {
    auto lock = Lock();
    auto it = State().paths.find(port);
    if (it != State().paths.end()) return it->second;
  }
  // Port 3 is looked up as QX_COM3. An empty result makes OpenPortNumber report that there is no
  // such port.
  const std::string name = "QX_COM" + std::to_string(port);
  const char* value = getenv(name.c_str());
  return value ? value : "";
}

void SetModemInputs(int port, DWORD status) {
  // Let go of after the lock: with the handle closed meanwhile this is the
  // port's last owner, and closing takes the lock.
  std::shared_ptr<SerialPort> open;
  auto lock = Lock();
  PortRecord& record = State().records[port];
  const DWORD before = record.inputs;
  // Stored before the port and the waiters are told, so their checks see the new lines. Other bits
  // of `status` are dropped.
  record.inputs = status & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
  auto it = State().open.find(port);
  if (it != State().open.end() && (open = it->second.lock())) open->InputsChanged(before, record.inputs);
  qx::kernel::NotifyWaiters();
}

ModemOutputs ModemOutputState(int port) {
  auto lock = Lock();
  const PortRecord& record = State().records[port];
  return {record.dtr, record.rts};
}

std::vector<SerialEvent> TakeSerialEvents(int port) {
  auto lock = Lock();
  std::vector<SerialEvent> events;
  // The swap leaves the record's list empty, so each event is returned once.
  events.swap(State().records[port].events);
  return events;
}

LineSettings LastLineSettings(int port) {
  auto lock = Lock();
  // Written by a successful SetState and not by opening, so its `set` flag stays at the default
  // until then.
  return State().records[port].line;
}

void ResetSerialForTest() {
  auto lock = Lock();
  State().paths.clear();
  // Open ports stay in their table; their next use makes a fresh record with default lines.
  State().records.clear();
}

}  // namespace qx::devices

using qx::devices::PortOf;

namespace {

// A call on the port behind a handle; FALSE (ERROR_INVALID_HANDLE) when the
// handle is not a port's.
template <class Call>
BOOL OnPort(HANDLE port, Call call) {
  // Holding the pointer through the call keeps the port alive if another thread closes the handle.
  // If this is then the last owner, the port closes as `p` goes.
  auto p = PortOf(port);
  return p ? call(*p) : FALSE;
}

}  // namespace

BOOL GetCommState(HANDLE port, LPDCB dcb) { return OnPort(port, [&](auto& p) { return p.GetState(dcb); }); }
BOOL SetCommState(HANDLE port, LPDCB dcb) { return OnPort(port, [&](auto& p) { return p.SetState(dcb); }); }
BOOL SetupComm(HANDLE port, DWORD, DWORD outQueue) {
  return OnPort(port, [&](auto& p) { return p.Setup(outQueue); });
}
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  return OnPort(port, [&](auto& p) { return p.SetTimeouts(timeouts); });
}
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  return OnPort(port, [&](auto& p) { return p.GetTimeouts(timeouts); });
}
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status) {
  return OnPort(port, [&](auto& p) { return p.ClearError(errors, status); });
}
BOOL SetCommMask(HANDLE port, DWORD mask) { return OnPort(port, [&](auto& p) { return p.SetMask(mask); }); }
BOOL GetCommMask(HANDLE port, LPDWORD mask) { return OnPort(port, [&](auto& p) { return p.GetMask(mask); }); }
BOOL WaitCommEvent(HANDLE port, LPDWORD events, void* overlapped) {
  // Overlapped waits are not supported: the call blocks until an event comes or the mask is set
  // anew.
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return OnPort(port, [&](auto& p) { return p.WaitEvent(events, INFINITE); });
}
BOOL WaitCommEventTimeout(HANDLE port, LPDWORD events, DWORD milliseconds) {
  return OnPort(port, [&](auto& p) { return p.WaitEvent(events, milliseconds); });
}
BOOL EscapeCommFunction(HANDLE port, DWORD function) {
  return OnPort(port, [&](auto& p) { return p.Escape(function); });
}
BOOL GetCommModemStatus(HANDLE port, LPDWORD status) {
  return OnPort(port, [&](auto& p) { return p.ModemStatus(status); });
}
BOOL PurgeComm(HANDLE port, DWORD flags) { return OnPort(port, [&](auto& p) { return p.Purge(flags); }); }
