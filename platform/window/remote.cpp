// The rendezvous of the processes of one device root. A process that has
// top-level windows listens on the Unix socket <device root>/.window/
// <pid>.sock; another process finds them by asking each such socket. One
// connection carries one request and its answer, each written field by
// field, little-endian, and ended by closing the sending side:
//   request:  magic "QXW1" (u32), operation (u32), window (u64),
//             message (u32), wParam (u64), lParam (u64), time-out (u32),
//             class and title (each: present u8, length u32, UTF-16 units)
//   answer:   magic (u32), result (u64), window (u64), flags (u32),
//             thread (u32), answered (u8), class name (present u8,
//             length u32, UTF-16 units)
// A socket whose process is gone refuses connections and is removed.
// The device's foreground window is the one the process named in
// <device root>/.window/foreground took last: u32 pid and u64 window,
// little-endian, replaced in one rename.
#include <algorithm>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/display/display.h"
#include "platform/fs/fs.h"
#include "platform/window/internal.h"

namespace qx::window::remote {
namespace {

constexpr uint32_t kMagic = 0x31575851;  // "QXW1"
constexpr size_t kMaxText = 1024;
constexpr size_t kMaxMessage = 8 * kMaxText + 256;
constexpr int kIoSeconds = 5;
static_assert(kForwardedWaitMs < kIoSeconds * 1000);
constexpr uint64_t kMaxListed = 4096;  // top-level windows listed of one process

enum Operation : uint32_t {
  kPost = 1, kSend, kFind, kQuery, kBroadcast, kShow, kForeground, kKey, kCharacter,
  kList,  // the top-level window at index wParam, with its class name
  kInputTaken,  // waits up to wParam ms of real time for the keyboard's input to be taken
};

struct Request {
  uint32_t op = 0;
  uint64_t window = 0;
  uint32_t message = 0;
  uint64_t wParam = 0;
  uint64_t lParam = 0;
  uint32_t timeout = INFINITE;
  std::optional<std::u16string> className;
  std::optional<std::u16string> title;
};

struct Answer {
  uint64_t result = 0;
  uint64_t window = 0;
  uint32_t flags = 0;
  uint32_t thread = 0;
  bool answered = false;
  std::optional<std::u16string> className;  // of the window a query or listing names
};

// Writes and reads fields little-endian; one field list per record serves
// both (see Fields).
class Writer {
 public:
  void operator()(uint8_t value) { bytes_ += static_cast<char>(value); }
  void operator()(bool value) { (*this)(static_cast<uint8_t>(value ? 1 : 0)); }
  void operator()(uint32_t value) {
    for (int i = 0; i < 4; ++i) (*this)(static_cast<uint8_t>(value >> (8 * i)));
  }
  void operator()(uint64_t value) {
    for (int i = 0; i < 8; ++i) (*this)(static_cast<uint8_t>(value >> (8 * i)));
  }
  void operator()(const std::optional<std::u16string>& text) {
    (*this)(text.has_value());
    (*this)(static_cast<uint32_t>(text ? text->size() : 0));
    if (text)
      for (char16_t unit : *text) {
        (*this)(static_cast<uint8_t>(unit));
        (*this)(static_cast<uint8_t>(unit >> 8));
      }
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  void operator()(uint8_t& value) {
    value = 0;
    if (at_ + 1 > bytes_.size()) ok_ = false;
    else value = static_cast<uint8_t>(bytes_[at_++]);
  }
  void operator()(bool& value) {
    uint8_t byte;
    (*this)(byte);
    value = byte != 0;
  }
  void operator()(uint32_t& value) { value = static_cast<uint32_t>(Number(4)); }
  void operator()(uint64_t& value) { value = Number(8); }
  void operator()(std::optional<std::u16string>& text) {
    bool present;
    uint32_t length;
    (*this)(present);
    (*this)(length);
    text.reset();
    if (!ok_ || length > kMaxText || (!present && length)) {
      ok_ = false;
      return;
    }
    if (!present) return;
    text.emplace();
    for (uint32_t i = 0; i < length && ok_; ++i) text->push_back(static_cast<char16_t>(Number(2)));
  }

 private:
  uint64_t Number(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      uint8_t byte;
      (*this)(byte);
      value |= uint64_t{byte} << (8 * i);
    }
    return value;
  }
  const std::string& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The fields of each record in the order they travel.
template <class Io, class Record>
void Fields(Io& io, Record& record) {
  if constexpr (std::is_same_v<std::remove_const_t<Record>, Request>) {
    io(record.op);
    io(record.window);
    io(record.message);
    io(record.wParam);
    io(record.lParam);
    io(record.timeout);
    io(record.className);
    io(record.title);
  } else {
    io(record.result);
    io(record.window);
    io(record.flags);
    io(record.thread);
    io(record.answered);
    io(record.className);
  }
}

template <class Record>
std::string Encode(const Record& record) {
  Writer out;
  out(kMagic);
  Fields(out, record);
  return out.Bytes();
}

template <class Record>
bool Decode(const std::string& bytes, Record& record) {
  Reader in(bytes);
  uint32_t magic = 0;
  in(magic);
  if (magic != kMagic) return false;
  Fields(in, record);
  return in.ok();
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool ReceiveAll(int fd, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (bytes.size() + static_cast<size_t>(got) > kMaxMessage) return false;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

void SetIoTimeout(int fd, int option) {
  timeval limit{kIoSeconds, 0};
  setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit);
}

// A socket address for `name` in `folder`. A folder too long for the
// address is reached through /proc/self/fd, with `folderFd` kept open
// while the address is in use.
struct Address {
  sockaddr_un addr{};
  int folderFd = -1;
  bool ok = false;
  Address(const std::string& folder, const std::string& name) {
    addr.sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof addr.sun_path) {
      folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folderFd < 0) return;
      path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
      if (path.size() >= sizeof addr.sun_path) return;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ok = true;
  }
  ~Address() {
    if (folderFd >= 0) close(folderFd);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

std::string Folder(const std::string& root) { return root + "/.window"; }
std::string SocketName(uint32_t pid) { return std::to_string(pid) + ".sock"; }

std::string ForegroundPath(const std::string& root) { return Folder(root) + "/foreground"; }

// The foreground file last read. It is only ever replaced by a rename, so
// while the name leads to the same file, unchanged, its reading holds: a
// typed key, which asks for every press and release, then costs a stat
// rather than an open, a read and a close.
struct ForegroundSeen {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  timespec modified{};
  RemoteWindow holder;
};
std::mutex g_foregroundSeenLock;
std::optional<ForegroundSeen> g_foregroundSeen;

// This process's id, asked of the kernel once (and again in a child made
// by fork): a typed key compares it with the foreground's holder.
std::atomic<uint32_t> g_self{0};
uint32_t Self() {
  static std::once_flag forks;
  std::call_once(forks, [] { pthread_atfork(nullptr, nullptr, [] { g_self.store(0); }); });
  uint32_t self = g_self.load(std::memory_order_relaxed);
  if (!self) g_self.store(self = static_cast<uint32_t>(getpid()), std::memory_order_relaxed);
  return self;
}

bool SameFile(const ForegroundSeen& seen, const std::string& path, const struct stat& info) {
  return seen.path == path && seen.device == info.st_dev && seen.inode == info.st_ino &&
         seen.changed.tv_sec == info.st_ctim.tv_sec && seen.changed.tv_nsec == info.st_ctim.tv_nsec &&
         seen.modified.tv_sec == info.st_mtim.tv_sec && seen.modified.tv_nsec == info.st_mtim.tv_nsec;
}

bool ReadForeground(const std::string& root, RemoteWindow& holder) {
  const std::string path = ForegroundPath(root);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  {
    std::lock_guard<std::mutex> hold(g_foregroundSeenLock);
    if (g_foregroundSeen && SameFile(*g_foregroundSeen, path, info)) {
      holder = g_foregroundSeen->holder;
      return true;
    }
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char bytes[12];
  // What was read is known by the file read, whatever the name leads to now.
  const bool known = fstat(fd, &info) == 0;
  ssize_t got = read(fd, bytes, sizeof bytes);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof bytes)) return false;
  holder.pid = 0;
  holder.handle = 0;
  for (int i = 0; i < 4; ++i) holder.pid |= uint32_t{bytes[i]} << (8 * i);
  for (int i = 0; i < 8; ++i) holder.handle |= uint64_t{bytes[4 + i]} << (8 * i);
  std::lock_guard<std::mutex> hold(g_foregroundSeenLock);
  if (known) g_foregroundSeen = ForegroundSeen{path, info.st_dev, info.st_ino, info.st_ctim, info.st_mtim, holder};
  else g_foregroundSeen.reset();
  return true;
}

void WriteForeground(const std::string& root, const RemoteWindow& holder) {
  std::string folder = Folder(root);
  mkdir(folder.c_str(), qx::fs::kPrivateFolderMode);
  unsigned char bytes[12];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(holder.pid >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<unsigned char>(holder.handle >> (8 * i));
  std::string early = folder + "/foreground." + std::to_string(holder.pid) + ".new";
  int fd = open(early.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, qx::fs::kPrivateFileMode);
  if (fd < 0) return;
  bool whole = write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  close(fd);
  if (!whole || rename(early.c_str(), ForegroundPath(root).c_str()) != 0) unlink(early.c_str());
}

// A process that still runs and listens.
bool Alive(const std::string& root, uint32_t pid) {
  struct stat info {};
  return pid != 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) &&
         stat((Folder(root) + "/" + SocketName(pid)).c_str(), &info) == 0;
}

// ----- the listening side

std::u16string LocalClassName(HWND window) {
  WCHAR name[kMaxText];
  int length = GetClassNameW(window, name, static_cast<int>(kMaxText));
  return std::u16string(name, length > 0 ? static_cast<size_t>(length) : 0);
}

Answer Serve(const Request& request) {
  Answer answer;
  // What this thread posts or sends here carries the other process's origin.
  struct Origin {
    Origin() { t_onBehalfOfAnotherProcess = true; }
    ~Origin() { t_onBehalfOfAnotherProcess = false; }
  } origin;
  HWND window = HandleOf(static_cast<uintptr_t>(request.window));
  bool local;
  {
    Lock hold = TakeLock();
    auto found = Lookup(window);
    local = found && !found->remote && found->handle != S().desktop;
  }
  switch (request.op) {
    case kPost:
      answer.result = local && PostMessageW(window, request.message, request.wParam, static_cast<LPARAM>(request.lParam));
      break;
    case kSend:
      if (local) {
        DWORD_PTR result = 0;
        answer.answered = SendMessageTimeoutW(window, request.message, request.wParam,
                                              static_cast<LPARAM>(request.lParam), SMTO_NORMAL, request.timeout,
                                              &result) != FALSE;
        answer.result = result;
      }
      break;
    case kFind: {
      LPCWSTR className = request.className ? request.className->c_str() : nullptr;
      LPCWSTR title = request.title ? request.title->c_str() : nullptr;
      answer.window = ValueOf(FindLocalTopLevel(className, title));
      break;
    }
    case kQuery:
      if (local) {
        answer.result = 1;
        answer.flags = IsWindowVisible(window) ? 1 : 0;
        answer.thread = GetWindowThreadProcessId(window, nullptr);
        answer.className = LocalClassName(window);
      }
      break;
    case kList: {
      std::vector<HWND> tops;
      {
        Lock hold = TakeLock();
        tops = Lookup(S().desktop)->children;
      }
      if (request.wParam < tops.size()) {
        HWND top = tops[static_cast<size_t>(request.wParam)];
        answer.result = 1;
        answer.window = ValueOf(top);
        answer.flags = IsWindowVisible(top) ? 1 : 0;
        answer.thread = GetWindowThreadProcessId(top, nullptr);
        answer.className = LocalClassName(top);
      }
      break;
    }
    case kBroadcast: {
      std::vector<HWND> targets;
      {
        Lock hold = TakeLock();
        targets = Lookup(S().desktop)->children;
      }
      for (HWND target : targets) PostMessageW(target, request.message, request.wParam, static_cast<LPARAM>(request.lParam));
      answer.result = 1;
      break;
    }
    case kShow:
      answer.result = local && ShowWindow(window, static_cast<int>(request.wParam));
      break;
    case kForeground:
      answer.result = local && SetForegroundWindow(window);
      if (answer.result) display::Current().Raise();  // the person sees it come up
      break;
    case kKey:
      KeyEventHere(static_cast<BYTE>(request.wParam), static_cast<BYTE>(request.lParam), request.message);
      answer.result = 1;
      break;
    case kCharacter:
      CharacterHere(static_cast<WCHAR>(request.wParam));
      answer.result = 1;
      break;
    case kInputTaken:
      answer.result = InputTakenHere(std::min<DWORD>(static_cast<DWORD>(request.wParam), kForwardedWaitMs)) ? 1 : 0;
      break;
    default:
      break;
  }
  return answer;
}

// Connections still being answered. A message from another process may
// end this one (a posted quit); the exit waits a moment for the answers,
// else the sender sees its successful post as failed.
std::mutex g_answeringLock;
std::condition_variable g_answeringDone;
int g_answering = 0;
constexpr auto kExitWaitForAnswers = std::chrono::seconds(1);

void HandleConnection(int fd) {
  SetIoTimeout(fd, SO_RCVTIMEO);
  SetIoTimeout(fd, SO_SNDTIMEO);
  std::string bytes;
  Request request;
  if (ReceiveAll(fd, bytes) && Decode(bytes, request)) SendAll(fd, Encode(Serve(request)));
  close(fd);
  std::lock_guard<std::mutex> hold(g_answeringLock);
  --g_answering;
  g_answeringDone.notify_all();
}

struct Listener {
  pid_t pid;  // a child made by fork shares it, but must not end it
  std::string root;
  std::string path;
  int fd = -1;
  int wake[2] = {-1, -1};
  std::thread thread;
};

std::mutex g_lock;
Listener* g_listener = nullptr;  // under g_lock

void Listen(int fd, int wake) {
  for (;;) {
    pollfd watch[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watch[1].revents) return;
    int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    {
      std::lock_guard<std::mutex> hold(g_answeringLock);
      ++g_answering;
    }
    std::thread(HandleConnection, connection).detach();
  }
}

void StopLocked() {
  if (!g_listener) return;
  Listener* listener = g_listener;
  g_listener = nullptr;
  if (listener->pid != getpid()) return;  // the parent's, seen from a child made by fork
  ssize_t woke = write(listener->wake[1], "x", 1);
  (void)woke;  // a full pipe wakes it just the same
  if (listener->thread.joinable()) listener->thread.join();
  close(listener->fd);
  close(listener->wake[0]);
  close(listener->wake[1]);
  unlink(listener->path.c_str());
  delete listener;
}

void StopAtExit() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_listener && g_listener->pid == getpid()) {
      RemoteWindow holder;
      if (ReadForeground(g_listener->root, holder) && holder.pid == static_cast<uint32_t>(getpid()))
        unlink(ForegroundPath(g_listener->root).c_str());
    }
    StopLocked();
  }
  std::unique_lock<std::mutex> hold(g_answeringLock);
  g_answeringDone.wait_for(hold, kExitWaitForAnswers, [] { return g_answering == 0; });
}

bool StartLocked(const std::string& root) {
  std::string folder = Folder(root);
  mkdir(folder.c_str(), qx::fs::kPrivateFolderMode);
  std::string name = SocketName(static_cast<uint32_t>(getpid()));
  auto listener = std::make_unique<Listener>();
  listener->pid = getpid();
  listener->root = root;
  listener->path = folder + "/" + name;
  // Bound under another name and renamed once it listens, so that nobody
  // takes it for the socket of a dead process in between.
  std::string early = name + ".new";
  unlink((folder + "/" + early).c_str());
  Address address(folder, early);
  listener->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!address.ok || listener->fd < 0 || bind(listener->fd, address.get(), sizeof address.addr) != 0 ||
      listen(listener->fd, 16) != 0 || rename((folder + "/" + early).c_str(), listener->path.c_str()) != 0 ||
      pipe2(listener->wake, O_CLOEXEC) != 0) {
    if (listener->fd >= 0) close(listener->fd);
    unlink((folder + "/" + early).c_str());
    return false;
  }
  listener->thread = std::thread(Listen, listener->fd, listener->wake[0]);
  g_listener = listener.release();
  static const bool registered = (std::atexit(&StopAtExit), true);
  (void)registered;
  return true;
}

// ----- the asking side

// Connects to the process `pid` of the device root; a socket left by a
// process that is gone is removed.
int Connect(const std::string& root, uint32_t pid) {
  std::string folder = Folder(root);
  std::string name = SocketName(pid);
  Address address(folder, name);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !address.ok) {
    if (fd >= 0) close(fd);
    return -1;
  }
  while (connect(fd, address.get(), sizeof address.addr) != 0) {
    if (errno == EINTR) continue;
    if (errno == ECONNREFUSED) unlink((folder + "/" + name).c_str());
    close(fd);
    return -1;
  }
  return fd;
}

// One request to process `pid`. `waitForever` lets the answer take as long
// as the other side's window procedure does.
bool Call(const std::string& root, uint32_t pid, const Request& request, Answer& answer, bool waitForever) {
  int fd = Connect(root, pid);
  if (fd < 0) return false;
  SetIoTimeout(fd, SO_SNDTIMEO);
  if (!waitForever) SetIoTimeout(fd, SO_RCVTIMEO);
  std::string bytes;
  bool ok = SendAll(fd, Encode(request)) && shutdown(fd, SHUT_WR) == 0 && ReceiveAll(fd, bytes) &&
            Decode(bytes, answer);
  close(fd);
  return ok;
}

// The other processes of the device root that listen.
std::vector<uint32_t> Peers(const std::string& root) {
  std::vector<uint32_t> peers;
  DIR* folder = opendir(Folder(root).c_str());
  if (!folder) return peers;
  const uint32_t self = static_cast<uint32_t>(getpid());
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    size_t dot = name.find(".sock");
    if (dot == 0 || dot == std::string::npos || dot + 5 != name.size() ||
        name.find_first_not_of("0123456789") != dot)
      continue;
    unsigned long pid = std::strtoul(name.c_str(), nullptr, 10);
    if (pid != 0 && pid <= UINT32_MAX && pid != self) peers.push_back(static_cast<uint32_t>(pid));
  }
  closedir(folder);
  return peers;
}

// Our handle for a window of another process: one per window.
HWND ProxyFor(uint32_t pid, uint64_t handle) {
  Lock hold = TakeLock();
  State& s = S();
  for (auto& [value, window] : s.windows)
    if (window->remote && window->far.pid == pid && window->far.handle == handle) return window->handle;
  auto window = std::make_shared<Window>();
  window->handle = NewHandleLocked();
  window->remote = true;
  window->far = RemoteWindow{pid, handle};
  s.windows[ValueOf(window->handle)] = window;
  return window->handle;
}

Request MakeRequest(uint32_t op, uint64_t window = 0, UINT message = 0, WPARAM wParam = 0, LPARAM lParam = 0) {
  Request request;
  request.op = op;
  request.window = window;
  request.message = message;
  request.wParam = wParam;
  request.lParam = static_cast<uint64_t>(lParam);
  return request;
}

bool Ask(const RemoteWindow& target, uint32_t op, Answer& answer, UINT message = 0, WPARAM wParam = 0,
         LPARAM lParam = 0) {
  return Call(fs::DeviceRoot(), target.pid, MakeRequest(op, target.handle, message, wParam, lParam), answer, false);
}

}  // namespace

void EnsureListening() {
  std::string root = fs::DeviceRoot();
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_listener && g_listener->pid == getpid() && g_listener->root == root) return;
  StopLocked();
  StartLocked(root);
}

void Reset() {
  std::lock_guard<std::mutex> hold(g_lock);
  StopLocked();
}

HWND Find(LPCWSTR className, LPCWSTR windowName) {
  Request request = MakeRequest(kFind);
  if (className) request.className = std::u16string(className).substr(0, kMaxText);
  if (windowName) request.title = std::u16string(windowName).substr(0, kMaxText);
  std::string root = fs::DeviceRoot();
  for (uint32_t pid : Peers(root)) {
    Answer answer;
    if (Call(root, pid, request, answer, false) && answer.window) return ProxyFor(pid, answer.window);
  }
  return nullptr;
}

BOOL Post(const RemoteWindow& target, UINT message, WPARAM wParam, LPARAM lParam) {
  Answer answer;
  if (!Ask(target, kPost, answer, message, wParam, lParam) || !answer.result) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT Send(const RemoteWindow& target, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeout,
             bool& completed) {
  // The answer is awaited on a thread of its own, so that this thread
  // keeps serving what is sent to it meanwhile (the other side may send
  // back before it answers).
  struct Pending {
    bool done = false;
    bool ok = false;
    Answer answer;
  };
  auto pending = std::make_shared<Pending>();
  Request request = MakeRequest(kSend, target.handle, message, wParam, lParam);
  request.timeout = timeout;
  std::thread([pending, request, root = fs::DeviceRoot(), pid = target.pid] {
    Answer answer;
    bool ok = Call(root, pid, request, answer, true);
    {
      Lock hold = TakeLock();
      pending->ok = ok;
      pending->answer = answer;
      pending->done = true;
    }
    Wake();
  }).detach();
  bool arrived = WaitServing(*CurrentQueue(), timeout, [&] { return pending->done; });
  Lock hold = TakeLock();
  completed = arrived && pending->ok && pending->answer.answered;
  if (!arrived) SetLastError(ERROR_TIMEOUT);
  return completed ? static_cast<LRESULT>(pending->answer.result) : 0;
}

void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) {
  Request request = MakeRequest(kBroadcast, 0, message, wParam, lParam);
  std::string root = fs::DeviceRoot();
  for (uint32_t pid : Peers(root)) {
    Answer answer;
    Call(root, pid, request, answer, false);
  }
}

bool Query(const RemoteWindow& target, DWORD& flags, DWORD& thread, std::u16string* className) {
  Answer answer;
  if (!Ask(target, kQuery, answer) || !answer.result) return false;
  flags = answer.flags;
  thread = answer.thread;
  if (className) *className = answer.className.value_or(std::u16string());
  return true;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  std::string root = fs::DeviceRoot();
  for (uint32_t pid : Peers(root)) {
    // A process lists its windows one by one; a far end that stops
    // answering ends its list.
    for (uint64_t index = 0; index < kMaxListed; ++index) {
      Answer answer;
      Request request = MakeRequest(kList, 0, 0, static_cast<WPARAM>(index));
      if (!Call(root, pid, request, answer, false) || !answer.result || !answer.window) break;
      windows.push_back(ProxyFor(pid, answer.window));
    }
  }
  return windows;
}

BOOL Show(const RemoteWindow& target, int command) {
  Answer answer;
  return Ask(target, kShow, answer, 0, static_cast<WPARAM>(command)) && answer.result ? TRUE : FALSE;
}

BOOL Foreground(const RemoteWindow& target) {
  Answer answer;
  return Ask(target, kForeground, answer) && answer.result ? TRUE : FALSE;
}

void NoteForeground(HWND window) {
  std::string root = fs::DeviceRoot();
  const uint32_t self = static_cast<uint32_t>(getpid());
  RemoteWindow now;
  bool known = ReadForeground(root, now);
  if (!window) {
    if (known && now.pid == self) unlink(ForegroundPath(root).c_str());
    return;
  }
  RemoteWindow mine{self, ValueOf(window)};
  if (!known || now.pid != mine.pid || now.handle != mine.handle) WriteForeground(root, mine);
}

bool ForeignForeground(RemoteWindow& holder) {
  std::string root = fs::DeviceRoot();
  return ReadForeground(root, holder) && holder.pid != Self() && Alive(root, holder.pid);
}

HWND ProxyOf(const RemoteWindow& far) { return ProxyFor(far.pid, far.handle); }

BOOL ForwardKey(const RemoteWindow& holder, BYTE key, BYTE scan, DWORD flags) {
  Answer answer;
  return Ask(holder, kKey, answer, flags, key, scan) && answer.result ? TRUE : FALSE;
}

BOOL InputTaken(const RemoteWindow& holder, DWORD realMs) {
  Answer answer;
  return Ask(holder, kInputTaken, answer, 0, realMs) && answer.result ? TRUE : FALSE;
}

BOOL ForwardCharacter(const RemoteWindow& holder, WCHAR character) {
  Answer answer;
  return Ask(holder, kCharacter, answer, 0, character) && answer.result ? TRUE : FALSE;
}

}  // namespace qx::window::remote
