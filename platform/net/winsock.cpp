/*
 * Implements the Winsock calls on top of the host's sockets. A table maps the client's handles to
 * shared entries, which hold either a host descriptor or an infrared link. A call looks its handle
 * up, checks the entry's state under the entry's lock, asks the host or infrared layer, and leaves
 * a failure in the calling thread's last error. WSAStartup has to come before sockets and name
 * look-ups, and the last matching WSACleanup closes what is still open. A non-blocking connect is
 * settled later, by select or by a repeated connect. Host names pass through test rules before the
 * host resolves them.
 */
#include "platform/net/winsock.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/net/host_sockets.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/irda_internal.h"
#include "platform/time/time.h"

namespace {

// One socket of the table. The descriptor never changes while the entry
// lives; the connect bookkeeping is guarded by `lock`.
struct SocketEntry {
  int fd = -1;
  int type = SOCK_STREAM;
  std::mutex lock;
  bool connecting = false;  // a non-blocking connect is under way
  bool connected = false;
  bool listening = false;
  bool sendShutDown = false;
  int connectError = 0;     // why the non-blocking connect failed; kept for SO_ERROR
  int sendBuffer = -1;      // sizes as set, reported back as set
  int receiveBuffer = -1;
  std::shared_ptr<qx::net::irda::Link> irda;  // an infrared socket (no descriptor)
};

struct Slot {
  uint16_t generation = 0;
  std::shared_ptr<SocketEntry> entry;
};

// Handles: (generation << 16) | ((slot + 1) << 2), below 2^31 so that they
// fit the 32-bit fields the client keeps them in.
constexpr size_t kMaxSockets = 0x3FFF;

// Guards g_slots and g_startups. It is not held together with an entry's lock, so the two have no
// order to keep.
std::mutex g_tableLock;
// Grows but does not shrink: an old handle's slot number stays a valid index, and the slot's
// generation outlives its sockets.
std::vector<Slot> g_slots;
int g_startups = 0;

// Each thread has its own last error. A call that succeeds does not clear it.
thread_local int t_lastError = 0;

int Fail(int error) {
  t_lastError = error;
  return SOCKET_ERROR;
}

bool Started() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  return g_startups > 0;
}

// Slot 2 with generation 3 gives 0x3000C. Adding 1 to the slot keeps the lower half from being
// zero, and the highest slot gives 0xFFFC, which stays clear of the generation bits.
SOCKET MakeHandle(size_t slot, uint16_t generation) {
  return (SOCKET(generation) << 16) | (SOCKET(slot + 1) << 2);
}

// The entry of a handle, or null with the error set (not started, or not
// a socket of the table).
std::shared_ptr<SocketEntry> Lookup(SOCKET s) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  if (g_startups <= 0) {
    t_lastError = WSANOTINITIALISED;
    return nullptr;
  }
  // Undoes MakeHandle: 0x3000C gives slot 3, counted from 1, and generation 3. Bits that
  // MakeHandle does not set, the lowest two and those from 31 up, must be zero.
  size_t slot = size_t((s >> 2) & 0x3FFF);
  uint16_t generation = uint16_t((s >> 16) & 0x7FFF);
  if ((s & 3) != 0 || slot == 0 || slot > g_slots.size() || (s >> 31) != 0) {
    t_lastError = WSAENOTSOCK;
    return nullptr;
  }
  const Slot& entry = g_slots[slot - 1];
  // A slot used again has a newer generation, so a handle kept after closesocket fails here
  // instead of reaching the slot's next socket.
  if (!entry.entry || entry.generation != generation) {
    t_lastError = WSAENOTSOCK;
    return nullptr;
  }
  // The shared pointer keeps the entry alive after the table lock is released, even if another
  // thread closes the handle meanwhile.
  return entry.entry;
}

SOCKET Fail_socket(int error) {
  t_lastError = error;
  return INVALID_SOCKET;
}

// Uses the first free slot and grows the table only when there is none. A full table gives
// INVALID_SOCKET without setting the error; the callers set WSAEMFILE.
SOCKET Insert(std::shared_ptr<SocketEntry> entry) {
  std::lock_guard<std::mutex> hold(g_tableLock);
  size_t slot = 0;
  while (slot < g_slots.size() && g_slots[slot].entry) ++slot;
  if (slot == g_slots.size()) {
    if (g_slots.size() >= kMaxSockets) return INVALID_SOCKET;
    g_slots.emplace_back();
  }
  Slot& chosen = g_slots[slot];
  // Runs from 1 to 0x7FFF and then back to 1, since 0x7FFF % 0x7FFF + 1 is 1. Staying within 15
  // bits keeps bit 31 of the handle clear.
  chosen.generation = uint16_t(chosen.generation % 0x7FFF + 1);
  chosen.entry = std::move(entry);
  return MakeHandle(slot, chosen.generation);
}

// Takes the entry out of the table; null when the handle is not one.
std::shared_ptr<SocketEntry> Remove(SOCKET s) {
  std::shared_ptr<SocketEntry> entry = Lookup(s);
  if (!entry) return nullptr;
  std::lock_guard<std::mutex> hold(g_tableLock);
  Slot& slot = g_slots[size_t((s >> 2) & 0x3FFF) - 1];
  // The table lock was free between Lookup and here, so another thread may have closed the handle
  // or the slot may hold a new socket. Comparing the entries prevents a second close of the same
  // descriptor.
  if (slot.entry != entry) return nullptr;
  slot.entry.reset();
  return entry;
}

// A host descriptor as a socket of the table; the descriptor is closed
// when the table is full.
SOCKET Enter_socket(int fd, int type, bool connected) {
  auto entry = std::make_shared<SocketEntry>();
  entry->fd = fd;
  entry->type = type;
  entry->connected = connected;
  SOCKET handle = Insert(entry);
  if (handle == INVALID_SOCKET) {
    qx::net::host::CloseSocket(fd, false);
    return Fail_socket(WSAEMFILE);
  }
  return handle;
}

// The entry must already be out of the table. The caller's pointer then counts as 1, and the use
// count says whether a call is still running on the socket.
void CloseEntry(const std::shared_ptr<SocketEntry>& entry) {
  if (entry->irda) {
    qx::net::irda::Close(*entry->irda);
    return;
  }
  // Another holder means another thread is inside a call on it.
  qx::net::host::CloseSocket(entry->fd, entry.use_count() > 1);
}

// Entries are moved out under the table lock and closed after it is released, so other calls need
// not wait for the host. The slots keep their generations, which leaves the old handles invalid.
void CloseAll() {
  std::vector<std::shared_ptr<SocketEntry>> open;
  {
    std::lock_guard<std::mutex> hold(g_tableLock);
    for (Slot& slot : g_slots) {
      if (slot.entry) open.push_back(std::move(slot.entry));
      slot.entry.reset();
    }
  }
  for (auto& entry : open) CloseEntry(entry);
}

// Checks the pointer and the length, not the family. Address and port are passed on in the byte
// order of sockaddr_in, and the outputs stay untouched on failure.
bool ReadAddress(const sockaddr* address, int length, uint32_t* ip, uint16_t* port) {
  if (!address || length < int(sizeof(sockaddr_in))) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(address);
  *ip = in->sin_addr.s_addr;
  *port = in->sin_port;
  return true;
}

// A null address or length means the caller does not want the address, and counts as success.
// Otherwise *length is the room on entry and the size written on return.
int WriteAddress(sockaddr* address, int* length, uint32_t ip, uint16_t port) {
  if (!address || !length) return 0;
  if (*length < int(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  sockaddr_in value{};
  value.sin_family = AF_INET;
  value.sin_port = port;
  value.sin_addr.s_addr = ip;
  memcpy(address, &value, sizeof value);
  *length = sizeof value;
  return 0;
}

// Settles a non-blocking connect that the host reports as finished.
void SettleConnect(SocketEntry& entry) {
  // The caller holds the entry's lock. If the host cannot even be asked, that error counts as the
  // outcome of the connect. Either way `connecting` ends, with `connected` set or the reason in
  // `connectError`.
  int socketError = 0, error = 0;
  if (qx::net::host::TakeSocketError(entry.fd, &socketError, &error) != 0) socketError = error;
  entry.connecting = false;
  if (socketError == 0) {
    entry.connected = true;
  } else {
    entry.connectError = socketError;
  }
}

// ---- select ----

struct SelectItem {
  SOCKET handle;
  std::shared_ptr<SocketEntry> entry;
  bool inRead = false, inWrite = false, inExcept = false;
  bool readable = false, writable = false, exceptional = false;
};

// One look at every socket without waiting; the number of ready sockets,
// or -1 with the error set.
int PollOnce(std::vector<SelectItem>& items, int milliseconds) {
  std::vector<qx::net::host::PollItem> polls(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SocketEntry& entry = *items[i].entry;
    std::lock_guard<std::mutex> hold(entry.lock);
    polls[i] = {};
    polls[i].fd = entry.fd;
    polls[i].wantRead = items[i].inRead;
    // The end of a connect shows as writability, so a connecting socket is watched for it even if
    // the caller asked only about reading or exceptions.
    polls[i].wantWrite = items[i].inWrite || entry.connecting;
    polls[i].wantPriority = items[i].inExcept;
  }
  int error = 0;
  // No entry is locked during the wait, so other threads can go on using these sockets.
  if (qx::net::host::Poll(polls, milliseconds, &error) < 0) return Fail(error);
  int ready = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    SelectItem& item = items[i];
    const qx::net::host::PollItem& got = polls[i];
    SocketEntry& entry = *item.entry;
    std::lock_guard<std::mutex> hold(entry.lock);
    // Settling comes first because the three results below depend on it. After a refused connect
    // the socket is neither readable nor writable and is reported only in the exception set; after
    // a successful one it can be writable in this same round.
    if (entry.connecting && (got.writable || got.failed || got.hungUp)) SettleConnect(entry);
    bool connectFailed = entry.connectError != 0;
    item.readable = item.inRead && !entry.connecting && !connectFailed &&
                    (got.readable || got.hungUp || got.failed);
    item.writable = item.inWrite && !entry.connecting && !connectFailed && got.writable;
    item.exceptional = item.inExcept && (connectFailed || got.priority);
    if (item.readable || item.writable || item.exceptional) ++ready;
  }
  return ready;
}

int SetCount(const qx_fd_set* set) { return set ? int(set->fd_count) : 0; }

}  // namespace

int __WSAFDIsSet(SOCKET s, qx_fd_set* set) {
  if (!set) return 0;
  // The second bound keeps the search inside the array even if fd_count is larger than it.
  for (UINT i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
    if (set->fd_array[i] == s) return 1;
  }
  return 0;
}

// Errors are returned directly and not stored as the last error. A failed call does not count as a
// startup, so it needs no WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
  BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
  if (!data) return WSAEFAULT;
  if (major < 1) return WSAVERNOTSUPPORTED;
  memset(data, 0, sizeof *data);
  data->wHighVersion = MAKEWORD(2, 2);
  // The major version is in the low byte. A request for 1.1 or 2.0 is granted as it is, while 2.5
  // or 3.0 is brought down to 2.2.
  data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : versionRequested;
  snprintf(data->szDescription, sizeof data->szDescription, "Sablirox sockets");
  snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
  data->iMaxSockets = USHORT(kMaxSockets);
  data->iMaxUdpDg = 65467;
  std::lock_guard<std::mutex> hold(g_tableLock);
  ++g_startups;
  return 0;
}

int WSACleanup() {
  bool last = false;
  {
    std::lock_guard<std::mutex> hold(g_tableLock);
    if (g_startups <= 0) return Fail(WSANOTINITIALISED);
    // Startups are counted, so two of them need two cleanups before sockets are closed. CloseAll
    // has to wait until this block ends, because it takes the same non-recursive lock.
    last = --g_startups == 0;
  }
  if (last) CloseAll();
  return 0;
}

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }

SOCKET socket(int family, int type, int protocol) {
  if (!Started()) return Fail_socket(WSANOTINITIALISED);
  if (family == AF_IRDA) {
    auto link = qx::net::irda::Open();
    if (!link) return Fail_socket(WSAEAFNOSUPPORT);
    if (type != SOCK_STREAM) return Fail_socket(WSAESOCKTNOSUPPORT);
    auto entry = std::make_shared<SocketEntry>();
    // `fd` stays -1 for an infrared socket, which is why calls such as bind and send test `irda`
    // before they use the descriptor.
    entry->irda = std::move(link);
    SOCKET handle = Insert(entry);
    return handle == INVALID_SOCKET ? Fail_socket(WSAEMFILE) : handle;
  }
  if (family != AF_INET) return Fail_socket(WSAEAFNOSUPPORT);
  if (type != SOCK_STREAM && type != SOCK_DGRAM) return Fail_socket(WSAESOCKTNOSUPPORT);
  int error = 0;
  int fd = qx::net::host::OpenSocket(type, protocol, &error);
  if (fd < 0) return Fail_socket(error);
  return Enter_socket(fd, type, false);
}

int closesocket(SOCKET s) {
  std::shared_ptr<SocketEntry> entry = Remove(s);
  if (!entry) return SOCKET_ERROR;
  CloseEntry(entry);
  return 0;
}

int bind(SOCKET s, const sockaddr* address, int length) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (entry->irda) return Fail(WSAEOPNOTSUPP);
  uint32_t ip = 0;
  uint16_t port = 0;
  if (!ReadAddress(address, length, &ip, &port)) return Fail(WSAEFAULT);
  // Read only now, since ReadAddress has just shown that the pointer is not null and the length
  // covers the field.
  if (reinterpret_cast<const sockaddr_in*>(address)->sin_family != AF_INET) {
    return Fail(WSAEAFNOSUPPORT);
  }
  int error = 0;
  if (qx::net::host::Bind(entry->fd, ip, port, &error) != 0) return Fail(error);
  return 0;
}

int listen(SOCKET s, int backlog) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (entry->irda) return Fail(WSAEOPNOTSUPP);
  // Held through the host call, so that no connect on another thread can slip in between the check
  // and setting `listening`.
  std::lock_guard<std::mutex> hold(entry->lock);
  if (entry->connected || entry->connecting) return Fail(WSAEISCONN);
  int error = 0;
  if (qx::net::host::Listen(entry->fd, backlog, &error) != 0) return Fail(error);
  entry->listening = true;
  return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
  auto entry = Lookup(s);
  if (!entry) return INVALID_SOCKET;
  if (entry->irda) return Fail_socket(WSAEOPNOTSUPP);
  // Checked before a connection is taken: if the address buffer proved too small afterwards, the
  // client would get an error and the accepted connection would be lost.
  if (address && (!length || *length < int(sizeof(sockaddr_in)))) return Fail_socket(WSAEFAULT);
  {
    // The lock covers only the look at the flag. Accept may wait for long, and other calls on the
    // listening socket should not wait with it.
    std::lock_guard<std::mutex> hold(entry->lock);
    if (!entry->listening) return Fail_socket(WSAEINVAL);
  }
  uint32_t ip = 0;
  uint16_t port = 0;
  int error = 0;
  int fd = qx::net::host::Accept(entry->fd, &ip, &port, &error);
  if (fd < 0) return Fail_socket(error);
  SOCKET handle = Enter_socket(fd, SOCK_STREAM, true);
  if (handle != INVALID_SOCKET) WriteAddress(address, length, ip, port);
  return handle;
}

int connect(SOCKET s, const sockaddr* address, int length) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  // An infrared link keeps its own connected flag under the model's lock, so the entry's flags
  // stay unused for it.
  if (entry->irda) {
    const int error = qx::net::irda::Connect(*entry->irda, address, length);
    return error ? Fail(error) : 0;
  }
  uint32_t ip = 0;
  uint16_t port = 0;
  if (!ReadAddress(address, length, &ip, &port)) return Fail(WSAEFAULT);
  std::lock_guard<std::mutex> hold(entry->lock);
  if (entry->listening) return Fail(WSAEINVAL);
  if (entry->connected) return Fail(WSAEISCONN);
  if (entry->connecting) {
    // Asked again while the first attempt runs: look whether it ended.
    std::vector<qx::net::host::PollItem> poll(1);
    poll[0] = {};
    poll[0].fd = entry->fd;
    poll[0].wantWrite = true;
    int error = 0;
    if (qx::net::host::Poll(poll, 0, &error) > 0) SettleConnect(*entry);
    // A repeated connect tells how the first one stands: WSAEALREADY while it runs, WSAEISCONN
    // once it has succeeded, or the reason it failed. The failure is given once here and then
    // cleared, so the next call starts a new attempt.
    if (entry->connecting) return Fail(WSAEALREADY);
    if (entry->connected) return Fail(WSAEISCONN);
    int failed = entry->connectError;
    entry->connectError = 0;
    return Fail(failed);
  }
  // A failure that select has already settled may still be stored. Left there, it would make
  // select report the new attempt as failed.
  entry->connectError = 0;
  int error = 0;
  if (qx::net::host::Connect(entry->fd, ip, port, &error) == 0) {
    entry->connected = true;
    return 0;
  }
  // The attempt goes on in the background, yet the caller still gets WSAEWOULDBLOCK as an error,
  // as Winsock does for non-blocking sockets.
  if (error == WSAEWOULDBLOCK) entry->connecting = true;
  return Fail(error);
}

int send(SOCKET s, const char* data, int length, int flags) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  // A null pointer is accepted when the length is 0. Negative lengths must stop here, as the cast
  // to size_t below would make them huge.
  if (length < 0 || (!data && length > 0)) return Fail(WSAEFAULT);
  if (entry->irda) {
    int error = 0;
    const int sent = qx::net::irda::Send(*entry->irda, data, length, &error);
    return sent < 0 ? Fail(error) : sent;
  }
  {
    // Released before the host sends, which may block. A socket that is simply not connected is
    // not refused here; the host decides about it.
    std::lock_guard<std::mutex> hold(entry->lock);
    if (entry->sendShutDown) return Fail(WSAESHUTDOWN);
    if (entry->connecting || entry->listening) return Fail(WSAENOTCONN);
  }
  int error = 0;
  long sent = qx::net::host::Send(entry->fd, data, size_t(length), (flags & MSG_OOB) != 0, &error);
  if (sent < 0) return Fail(error);
  return int(sent);
}

int sendto(SOCKET s, const char* data, int length, int flags, const sockaddr* to, int toLength) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (length < 0 || (!data && length > 0)) return Fail(WSAEFAULT);
  if (entry->irda) return Fail(WSAEOPNOTSUPP);
  uint32_t ip = 0;
  uint16_t port = 0;
  if (!ReadAddress(to, toLength, &ip, &port)) return Fail(WSAEFAULT);
  int error = 0;
  const long sent = qx::net::host::SendTo(entry->fd, data, size_t(length), ip, port, &error);
  if (sent < 0) return Fail(error);
  return int(sent);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
  if (entry->irda) return Fail(WSAEWOULDBLOCK);  // a printer says nothing
  {
    std::lock_guard<std::mutex> hold(entry->lock);
    // Only these two states are refused. Data can still be read after sending has been shut down.
    if (entry->connecting || entry->listening) return Fail(WSAENOTCONN);
  }
  int error = 0;
  long got = qx::net::host::Receive(entry->fd, buffer, size_t(length), (flags & MSG_PEEK) != 0,
                                    (flags & MSG_OOB) != 0, &error);
  if (got < 0) return Fail(error);
  return int(got);
}

int shutdown(SOCKET s, int how) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  // Also protects the infrared branch, which does not check the range itself.
  if (how < SD_RECEIVE || how > SD_BOTH) return Fail(WSAEINVAL);
  if (entry->irda) {
    const int error = qx::net::irda::Shutdown(*entry->irda, how);
    return error ? Fail(error) : 0;
  }
  std::lock_guard<std::mutex> hold(entry->lock);
  if (!entry->connected) return Fail(WSAENOTCONN);
  int error = 0;
  if (qx::net::host::Shutdown(entry->fd, how, &error) != 0) return Fail(error);
  // Set only after the host has agreed; from then on send fails with WSAESHUTDOWN without asking
  // the host.
  if (how != SD_RECEIVE) entry->sendShutDown = true;
  return 0;
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (entry->irda) return Fail(WSAEOPNOTSUPP);
  if (!argument) return Fail(WSAEFAULT);
  int error = 0;
  // A nonzero argument makes the socket non-blocking. The mode lives on the descriptor and has no
  // copy in the entry.
  if (command == FIONBIO) {
    if (qx::net::host::SetNonBlocking(entry->fd, *argument != 0, &error) != 0) return Fail(error);
    return 0;
  }
  if (command == FIONREAD) {
    int count = 0;
    if (qx::net::host::BytesWaiting(entry->fd, &count, &error) != 0) return Fail(error);
    *argument = u_long(count);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int select(int nfds, qx_fd_set* readSet, qx_fd_set* writeSet, qx_fd_set* exceptSet,
           const timeval* timeout) {
  (void)nfds;
  if (!Started()) return Fail(WSANOTINITIALISED);
  // Winsock treats a select without sockets as an error, so it cannot serve as a plain sleep.
  if (SetCount(readSet) + SetCount(writeSet) + SetCount(exceptSet) == 0) return Fail(WSAEINVAL);
  // fd_count comes from the caller and must be checked before the loops below read the arrays by
  // it.
  if ((readSet && readSet->fd_count > FD_SETSIZE) || (writeSet && writeSet->fd_count > FD_SETSIZE) ||
      (exceptSet && exceptSet->fd_count > FD_SETSIZE)) {
    return Fail(WSAEINVAL);
  }
  std::vector<SelectItem> items;
  // Merges the three sets into one item per handle. One bad handle fails the whole call with the
  // error Lookup has set, and the caller's sets are still unchanged then. `found` points into the
  // vector, so it must be used before the next push_back.
  auto add = [&](qx_fd_set* set, bool SelectItem::*member) -> bool {
    if (!set) return true;
    for (UINT i = 0; i < set->fd_count; ++i) {
      SelectItem* found = nullptr;
      for (SelectItem& item : items) {
        if (item.handle == set->fd_array[i]) found = &item;
      }
      if (!found) {
        auto entry = Lookup(set->fd_array[i]);
        if (!entry) return false;
        items.push_back(SelectItem{set->fd_array[i], entry});
        found = &items.back();
      }
      found->*member = true;
    }
    return true;
  };
  if (!add(readSet, &SelectItem::inRead) || !add(writeSet, &SelectItem::inWrite) ||
      !add(exceptSet, &SelectItem::inExcept)) {
    return SOCKET_ERROR;
  }
  if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) return Fail(WSAEINVAL);
  DWORD waitMs = INFINITE;
  if (timeout) {
    // Microseconds are rounded up, so 1 s and 1500 us become 1002 ms, and a wait of 1 us does not
    // shrink to 0, which would be a mere look.
    uint64_t ms = uint64_t(timeout->tv_sec) * 1000 + (uint64_t(timeout->tv_usec) + 999) / 1000;
    // A very long time-out is held just below INFINITE, so that it does not turn into a wait
    // without limit.
    waitMs = ms >= INFINITE ? INFINITE - 1 : DWORD(ms);
  }

  int ready = 0;
  if (qx::time::IsManualClock()) {
    // The wait ends when a socket is ready or a test moves the clock past
    // the time-out; the sockets are looked at again every few milliseconds.
    bool failed = false;
    // The predicate also ends the wait on an error. `failed` remembers that, and PollOnce has
    // already set the last error. When time runs out, `ready` is still 0 and the sets come back
    // empty.
    qx::kernel::WaitUntil(waitMs, [&] {
      ready = PollOnce(items, 0);
      if (ready < 0) failed = true;
      if (ready != 0) return true;
      qx::kernel::PollSoon();
      return false;
    });
    if (failed) return SOCKET_ERROR;
  } else {
    uint64_t start = qx::time::NowMs();
    for (;;) {
      int slice = -1;
      if (waitMs != INFINITE) {
        // Measured from the start of the call, so that repeated rounds do not lengthen the
        // time-out: 40 ms into a wait of 100, the next slice is 60. A slice of 0 gives the sockets
        // one final look before the loop ends.
        uint64_t elapsed = qx::time::NowMs() - start;
        slice = elapsed >= waitMs ? 0 : int(waitMs - elapsed);
      }
      ready = PollOnce(items, slice);
      if (ready != 0 || slice == 0) break;
      // The host reported something the device does not count (an error on
      // a socket asked only for reading, say): look again shortly.
      Sleep(1);
    }
    if (ready < 0) return SOCKET_ERROR;
  }

  // Compacts a set in place, keeping its order: of A, B and C with A and C ready, A and C remain
  // and the count is 2. `kept` does not pass `i`, so only handles already examined are
  // overwritten.
  auto keep = [&](qx_fd_set* set, bool SelectItem::*member) {
    if (!set) return;
    UINT kept = 0;
    for (UINT i = 0; i < set->fd_count; ++i) {
      for (const SelectItem& item : items) {
        if (item.handle == set->fd_array[i] && item.*member) {
          set->fd_array[kept++] = set->fd_array[i];
          break;
        }
      }
    }
    set->fd_count = kept;
  };
  keep(readSet, &SelectItem::readable);
  keep(writeSet, &SelectItem::writable);
  keep(exceptSet, &SelectItem::exceptional);
  // Counts places in the sets, not sockets: one that is ready in two sets adds 2. After a time-out
  // the sum is 0.
  return SetCount(readSet) + SetCount(writeSet) + SetCount(exceptSet);
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (!value || length < 0) return Fail(WSAEFAULT);
  if (entry->irda) {
    if (level != SOL_IRLMP) return Fail(WSAENOPROTOOPT);
    const int error = qx::net::irda::SetOption(*entry->irda, name, value, length);
    return error ? Fail(error) : 0;
  }
  using qx::net::host::Option;
  int error = 0;
  // Copies the number out because the caller's bytes need not be aligned. A longer value is
  // accepted and only its first sizeof(int) bytes are read.
  auto asInt = [&](int* out) -> bool {
    if (length < int(sizeof(int))) return false;
    memcpy(out, value, sizeof(int));
    return true;
  };
  int number = 0;
  if (level == SOL_SOCKET) {
    switch (name) {
      case SO_KEEPALIVE:
      case SO_REUSEADDR:
      case SO_OOBINLINE:
      case SO_SNDBUF:
      case SO_RCVBUF: {
        if (!asInt(&number)) return Fail(WSAEFAULT);
        Option option = name == SO_KEEPALIVE   ? Option::kKeepAlive
                        : name == SO_REUSEADDR ? Option::kReuseAddress
                        : name == SO_OOBINLINE ? Option::kOutOfBandInline
                        : name == SO_SNDBUF    ? Option::kSendBuffer
                                               : Option::kReceiveBuffer;
        if (name == SO_SNDBUF || name == SO_RCVBUF) {
          // A negative size cannot be stored, since -1 in the entry means that no size was set.
          if (number < 0) return Fail(WSAEINVAL);
          // The host doubles what it is given; the device reports what was set.
          std::lock_guard<std::mutex> hold(entry->lock);
          (name == SO_SNDBUF ? entry->sendBuffer : entry->receiveBuffer) = number;
        }
        if (qx::net::host::SetOption(entry->fd, option, number, &error) != 0) return Fail(error);
        return 0;
      }
      case SO_LINGER: {
        if (length < int(sizeof(linger))) return Fail(WSAEFAULT);
        linger setting;
        memcpy(&setting, value, sizeof setting);
        if (qx::net::host::SetLinger(entry->fd, setting.l_onoff != 0, setting.l_linger, &error) != 0) {
          return Fail(error);
        }
        return 0;
      }
      // The reverse of SO_LINGER: a nonzero value turns lingering off, and zero turns it on with a
      // time of 0 seconds.
      case SO_DONTLINGER: {
        if (!asInt(&number)) return Fail(WSAEFAULT);
        if (qx::net::host::SetLinger(entry->fd, number == 0, 0, &error) != 0) return Fail(error);
        return 0;
      }
      default:
        return Fail(WSAENOPROTOOPT);
    }
  }
  if (level == IPPROTO_TCP && name == TCP_NODELAY) {
    if (!asInt(&number)) return Fail(WSAEFAULT);
    if (qx::net::host::SetOption(entry->fd, Option::kNoDelay, number != 0, &error) != 0) {
      return Fail(error);
    }
    return 0;
  }
  return Fail(WSAENOPROTOOPT);
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (!value || !length) return Fail(WSAEFAULT);
  if (entry->irda) {
    if (level != SOL_IRLMP) return Fail(WSAENOPROTOOPT);
    const int error = qx::net::irda::GetOption(*entry->irda, name, value, length);
    return error ? Fail(error) : 0;
  }
  using qx::net::host::Option;
  int error = 0;
  // *length is the room on entry and the size written on return. When the room is too small,
  // nothing is written.
  auto giveInt = [&](int number) -> int {
    if (*length < int(sizeof(int))) return Fail(WSAEFAULT);
    memcpy(value, &number, sizeof number);
    *length = sizeof number;
    return 0;
  };
  int number = 0;
  if (level == SOL_SOCKET) {
    switch (name) {
      case SO_ERROR: {
        {
          std::lock_guard<std::mutex> hold(entry->lock);
          // SettleConnect has already taken this error from the host, so the stored copy is the
          // answer. Reading does not clear it; the next connect does.
          if (entry->connectError) return giveInt(entry->connectError);
          // The host is not asked during a connect, because taking its error here could use up the
          // result that SettleConnect needs.
          if (entry->connecting) return giveInt(0);
        }
        int socketError = 0;
        if (qx::net::host::TakeSocketError(entry->fd, &socketError, &error) != 0) {
          return Fail(error);
        }
        return giveInt(socketError);
      }
      case SO_TYPE:
        return giveInt(entry->type);
      case SO_SNDBUF:
      case SO_RCVBUF: {
        {
          std::lock_guard<std::mutex> hold(entry->lock);
          int set = name == SO_SNDBUF ? entry->sendBuffer : entry->receiveBuffer;
          // Zero is a size that was set, so only a negative value lets the host's own figure
          // through.
          if (set >= 0) return giveInt(set);
        }
        Option option = name == SO_SNDBUF ? Option::kSendBuffer : Option::kReceiveBuffer;
        if (qx::net::host::GetOption(entry->fd, option, &number, &error) != 0) return Fail(error);
        return giveInt(number);
      }
      case SO_KEEPALIVE:
      case SO_REUSEADDR:
      case SO_OOBINLINE: {
        Option option = name == SO_KEEPALIVE   ? Option::kKeepAlive
                        : name == SO_REUSEADDR ? Option::kReuseAddress
                                               : Option::kOutOfBandInline;
        if (qx::net::host::GetOption(entry->fd, option, &number, &error) != 0) return Fail(error);
        return giveInt(number != 0);
      }
      case SO_LINGER:
      case SO_DONTLINGER: {
        bool on = false;
        int seconds = 0;
        if (qx::net::host::GetLinger(entry->fd, &on, &seconds, &error) != 0) return Fail(error);
        // Both options read the same host setting, but this one answers with a single int, so the
        // room for a linger structure is checked only after it.
        if (name == SO_DONTLINGER) return giveInt(!on);
        if (*length < int(sizeof(linger))) return Fail(WSAEFAULT);
        linger setting{USHORT(on ? 1 : 0), USHORT(seconds)};
        memcpy(value, &setting, sizeof setting);
        *length = sizeof setting;
        return 0;
      }
      default:
        return Fail(WSAENOPROTOOPT);
    }
  }
  if (level == IPPROTO_TCP && name == TCP_NODELAY) {
    if (qx::net::host::GetOption(entry->fd, Option::kNoDelay, &number, &error) != 0) {
      return Fail(error);
    }
    return giveInt(number != 0);
  }
  return Fail(WSAENOPROTOOPT);
}

namespace {

int Socket_address(SOCKET s, sockaddr* address, int* length, bool peer) {
  auto entry = Lookup(s);
  if (!entry) return SOCKET_ERROR;
  if (entry->irda) return Fail(WSAEOPNOTSUPP);
  // Needed here because WriteAddress takes a null pointer as "address not wanted" and would report
  // success.
  if (!address || !length) return Fail(WSAEFAULT);
  uint32_t ip = 0;
  uint16_t port = 0;
  int error = 0;
  int result = peer ? qx::net::host::PeerAddress(entry->fd, &ip, &port, &error)
                    : qx::net::host::LocalAddress(entry->fd, &ip, &port, &error);
  if (result != 0) return Fail(error);
  return WriteAddress(address, length, ip, port);
}

}  // namespace

int getsockname(SOCKET s, sockaddr* address, int* length) { return Socket_address(s, address, length, false); }

int getpeername(SOCKET s, sockaddr* address, int* length) { return Socket_address(s, address, length, true); }

// ---- names ----

namespace {

// Rules that tests set for gethostbyname. They apply in this order: a failure for the name, then
// failAll, then a known address. A failAll of 0 means no general failure.
struct NameRules {
  std::mutex lock;
  int failAll = 0;
  std::map<std::string, int> failures;     // lower-case name -> error
  std::map<std::string, ULONG> addresses;  // lower-case name -> address
};

NameRules& Rules() {
  static NameRules rules;
  return rules;
}

std::string Lower(const char* text) {
  std::string result(text ? text : "");
  // The cast matters: tolower is undefined for the negative values a plain char can have.
  for (char& c : result) c = char(tolower(static_cast<unsigned char>(c)));
  return result;
}

// The calling thread's look-up record.
struct HostRecord {
  hostent entry{};
  std::string name;
  std::vector<ULONG> addresses;
  std::vector<char*> list;
  char* aliases[1] = {nullptr};
};

// The result points into one record per thread, so it stays valid until that thread's next
// look-up. The name and addresses are copied in before pointers to them are taken, because
// assigning may move their storage. The address list ends with a null pointer.
hostent* FillRecord(const std::string& name, const std::vector<ULONG>& addresses) {
  static thread_local HostRecord record;
  record.name = name;
  record.addresses = addresses;
  record.list.clear();
  for (ULONG& address : record.addresses) record.list.push_back(reinterpret_cast<char*>(&address));
  record.list.push_back(nullptr);
  record.entry.h_name = record.name.data();
  record.entry.h_aliases = record.aliases;
  record.entry.h_addrtype = AF_INET;
  record.entry.h_length = sizeof(ULONG);
  record.entry.h_addr_list = record.list.data();
  return &record.entry;
}

// One part of a dotted address: decimal, octal (leading 0) or hexadecimal.
bool ParsePart(const char*& text, uint64_t* value) {
  int base = 10;
  if (*text == '0') {
    base = 8;
    if (text[1] == 'x' || text[1] == 'X') {
      base = 16;
      text += 2;
      // At least one digit must follow the prefix; otherwise the loop would end at once and "0x"
      // would count as 0.
      if (!isxdigit(static_cast<unsigned char>(*text))) return false;
    }
  }
  if (!isdigit(static_cast<unsigned char>(*text)) && base != 16) return false;
  uint64_t result = 0;
  for (;; ++text) {
    int c = static_cast<unsigned char>(*text);
    int digit;
    if (isdigit(c)) digit = c - '0';
    else if (base == 16 && isxdigit(c)) digit = (tolower(c) - 'a') + 10;
    else break;
    if (digit >= base) return false;
    result = result * uint64_t(base) + uint64_t(digit);
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is: it is
    // at most 32 bits wide before the next multiplication.
    if (result > 0xFFFFFFFFu) return false;
  }
  *value = result;
  return true;
}

}  // namespace

hostent* gethostbyname(const char* name) {
  if (!Started()) {
    Fail(WSANOTINITIALISED);
    return nullptr;
  }
  if (!name) {
    Fail(WSAEFAULT);
    return nullptr;
  }
  std::string key = Lower(name);
  {
    NameRules& rules = Rules();
    std::lock_guard<std::mutex> hold(rules.lock);
    auto failure = rules.failures.find(key);
    // A failure set for this name wins over the general one, and either wins over an address that
    // was added for it.
    int error = failure != rules.failures.end() ? failure->second : rules.failAll;
    if (error) {
      Fail(error);
      return nullptr;
    }
    auto known = rules.addresses.find(key);
    // The record carries the name as the caller wrote it, not the lower-case key; the host's path
    // below gives the canonical name instead.
    if (known != rules.addresses.end()) return FillRecord(name, {known->second});
  }
  std::vector<uint32_t> found;
  std::string canonical;
  // Reached with the rules' lock released, so a slow look-up does not hold up other threads.
  int error = qx::net::host::Resolve(name, &found, &canonical);
  if (error) {
    Fail(error);
    return nullptr;
  }
  return FillRecord(canonical, std::vector<ULONG>(found.begin(), found.end()));
}

int gethostname(char* name, int length) {
  if (!Started()) return Fail(WSANOTINITIALISED);
  if (!name || length <= 0) return Fail(WSAEFAULT);
  std::string host;
  int error = qx::net::host::HostName(&host);
  if (error) return Fail(error);
  // The terminator needs room too: a name of 9 characters needs a length of at least 10. Nothing
  // is written when it does not fit.
  if (host.size() + 1 > size_t(length)) return Fail(WSAEFAULT);
  memcpy(name, host.c_str(), host.size() + 1);
  return 0;
}

// Accepts one to four parts, the last of which fills the remaining bytes: the two parts 10 and 258
// give 0x0A000102. Blanks before the text are skipped, and whatever follows a blank after the
// address is ignored.
ULONG inet_addr(const char* text) {
  if (!text) return INADDR_NONE;
  while (*text == ' ' || *text == '\t') ++text;
  uint64_t parts[4] = {};
  int count = 0;
  for (;;) {
    // The count is tested first, so that a fifth part is not written beyond the array. A dot at
    // the end fails too, as no digit follows it.
    if (count == 4 || !ParsePart(text, &parts[count])) return INADDR_NONE;
    ++count;
    if (*text != '.') break;
    ++text;
  }
  if (*text != '\0' && *text != ' ' && *text != '\t') return INADDR_NONE;
  uint64_t value = 0;
  switch (count) {
    case 1: value = parts[0]; break;
    case 2:
      if (parts[0] > 0xFF || parts[1] > 0xFFFFFF) return INADDR_NONE;
      value = (parts[0] << 24) | parts[1];
      break;
    case 3:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF) return INADDR_NONE;
      value = (parts[0] << 24) | (parts[1] << 16) | parts[2];
      break;
    default:
      for (int i = 0; i < 4; ++i) {
        if (parts[i] > 0xFF) return INADDR_NONE;
      }
      value = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
      break;
  }
  // The result is in network byte order. Four parts of 255 give the same value as INADDR_NONE, so
  // callers cannot tell that address from a failure.
  return htonl(ULONG(value));
}

char* inet_ntoa(in_addr address) {
  // Sixteen bytes hold the longest text: twelve digits, three dots and the terminator. The buffer
  // belongs to the thread, and its next call overwrites it.
  static thread_local char text[16];
  ULONG host = ntohl(address.s_addr);
  snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(host >> 24), unsigned((host >> 16) & 0xFF),
           unsigned((host >> 8) & 0xFF), unsigned(host & 0xFF));
  return text;
}

namespace qx::net {

// Gives -1 for an infrared socket and for a handle that Lookup refuses; in the latter case the
// last error is set as well. The entry still owns the descriptor.
int HostDescriptor(UINT_PTR s) {
  std::shared_ptr<SocketEntry> entry = Lookup(s);
  return entry && !entry->irda ? entry->fd : -1;
}

// A null name sets the failure for names in general, and an error of 0 lifts it. For a single
// name, 0 erases the rule: a stored 0 would be found first and hide failAll.
void FailNameResolution(const char* name, int error) {
  NameRules& rules = Rules();
  std::lock_guard<std::mutex> hold(rules.lock);
  if (!name) {
    rules.failAll = error;
  } else if (error) {
    rules.failures[Lower(name)] = error;
  } else {
    rules.failures.erase(Lower(name));
  }
}

void AddHostName(const char* name, ULONG address) {
  NameRules& rules = Rules();
  std::lock_guard<std::mutex> hold(rules.lock);
  // Adding a name again replaces its address. The value is handed out unchanged in the host
  // record, so it must already be in the order that hostent uses.
  rules.addresses[Lower(name)] = address;
}

void ClearNameRules() {
  NameRules& rules = Rules();
  std::lock_guard<std::mutex> hold(rules.lock);
  rules.failAll = 0;
  rules.failures.clear();
  rules.addresses.clear();
}

// Infrared sockets count too, since they fill slots like the others.
int OpenSocketCount() {
  std::lock_guard<std::mutex> hold(g_tableLock);
  int count = 0;
  for (const Slot& slot : g_slots) count += slot.entry ? 1 : 0;
  return count;
}

void ResetForTest() {
  // Runs before RemoveIrdaModel because closing an infrared socket adds to the record, which the
  // removal then empties. It also takes the table lock itself, so the lock below must come
  // afterwards.
  CloseAll();
  {
    std::lock_guard<std::mutex> hold(g_tableLock);
    g_startups = 0;
  }
  ClearNameRules();
  UseHostAdapters();
  RemoveIrdaModel();
}

}  // namespace qx::net
