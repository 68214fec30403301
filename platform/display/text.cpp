// The text display: the terminal the program was started in shows the cells
// of the cell source, and its keys become key strokes of the window module.
//
// The terminal is put into raw mode on the alternate screen and given back
// as it was at exit and on any signal that ends the program. SIGINT first
// asks the program to close (as the device's close button does); a second
// one ends it at once. A hang-up (SIGHUP, or the terminal's input ending)
// or SIGTERM leaves nobody to answer what is shown: dialogs, boxes and
// menus are given up as unanswered, the program keeps what was typed in a
// recovery copy, and it closes once nothing holds its window; a second
// SIGTERM ends it at once. What the program writes to stdout
// and stderr meanwhile goes to a file and is shown after the terminal is
// restored.
//
// A program it starts (a desktop tool starting another) shares the
// terminal: while the child runs, the terminal is lent to it, and this
// display neither reads nor draws; when the child ends it takes the
// terminal back as it was and draws everything anew.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/display/memory_backend.h"
#include "platform/display/tty_choosing.h"
#include "platform/display/tty_input.h"
#include "platform/display/tty_screen.h"
#include "platform/kernel/process.h"
#include "platform/window/typed_input.h"
#include "platform/window/window.h"

namespace qx::display {
namespace {

// Alternate screen, no wrapping at the right edge, application keypad,
// hidden cursor, cleared; the mouse's buttons and drags reported (SGR form).
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b=\x1b[?25l\x1b[0m\x1b[2J\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kLeave[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h\x1b>\x1b[?7h\x1b[?1049l";
// After an escape, how long the rest of a key's sequence may take.
constexpr int kSequenceWaitMs = 50;
// Keys given to the program ahead of what it has taken, at most: past them
// the rest wait as bytes. The program says when it takes keys; the input
// thread looks again this often all the same, in case they went elsewhere
// meanwhile (another thread's window came in front).
constexpr size_t kKeysAhead = 512;
constexpr int kTakenLookMs = 50;
// Bytes read ahead of what the program has been given; past this the rest
// waits in the terminal.
constexpr size_t kTypedAheadRoom = 4096;

// While the input thread waits for the program to take keys: the typed
// key whose taking wakes it (0: it does not wait).
std::atomic<uint64_t> g_wakeAtTaken{0};

// The terminal as the signal handlers see it: only what they may touch.
struct Terminal {
  int fd = -1;
  termios saved{};
  volatile sig_atomic_t raw = 0;
  int wake[2] = {-1, -1};  // signal handlers to the input thread
  int savedOut = -1;       // the terminal's stdout and stderr while they
  int savedErr = -1;       // write to the log file
  int log = -1;            // the log file, nameless: a killed program leaves none
  volatile sig_atomic_t closeSignals = 0;
  volatile sig_atomic_t hangUps = 0;
  volatile sig_atomic_t finished = 0;  // given back for good
};
Terminal g_terminal;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd wait{fd, POLLOUT, 0};
        poll(&wait, 1, 100);
        continue;
      }
      return;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void Wake(char reason) {
  if (g_terminal.wake[1] >= 0) {
    ssize_t ignored = write(g_terminal.wake[1], &reason, 1);
    (void)ignored;
  }
}

// Everything below until RestoreAtExit may run in a signal handler.
void EnterRaw() {
  termios raw = g_terminal.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(g_terminal.fd, TCSANOW, &raw);
  WriteAll(g_terminal.fd, kEnter, sizeof kEnter - 1);
  g_terminal.raw = 1;
}

void LeaveRaw() {
  if (!g_terminal.raw) return;
  g_terminal.raw = 0;
  WriteAll(g_terminal.fd, kLeave, sizeof kLeave - 1);
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
}

// The terminal's stdout and stderr back; what was written meanwhile is
// shown on stderr now.
void RestoreOutput() {
  if (g_terminal.savedOut >= 0) dup2(g_terminal.savedOut, STDOUT_FILENO);
  if (g_terminal.savedErr >= 0) dup2(g_terminal.savedErr, STDERR_FILENO);
  g_terminal.savedOut = g_terminal.savedErr = -1;
  const int log = g_terminal.log;
  if (log < 0) return;
  g_terminal.log = -1;
  char buffer[4096];
  off_t at = 0;
  ssize_t count;
  while ((count = pread(log, buffer, sizeof buffer, at)) > 0 || (count < 0 && errno == EINTR)) {
    if (count < 0) continue;
    WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(count));
    at += count;
  }
  close(log);
}

void Unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void DieBy(int signal) {
  LeaveRaw();
  RestoreOutput();
  std::signal(signal, SIG_DFL);
  Unblock(signal);
  raise(signal);
}

void OnResize(int) { Wake('W'); }

void OnCloseSignal(int signal) {
  if (g_terminal.closeSignals == 0) {
    g_terminal.closeSignals = 1;
    // SIGTERM comes from no person at the keys: the program ends as on a
    // hang-up, keeping what was typed, with nothing left to answer.
    Wake(signal == SIGTERM ? 'E' : 'C');
  } else {
    DieBy(signal);
  }
}

// One hang-up is enough: the close it starts takes its course, however
// many more the terminal's going sends.
void OnHangUpSignal(int) {
  if (g_terminal.hangUps) return;
  g_terminal.hangUps = 1;
  Wake('H');
}

void OnFatalSignal(int signal) { DieBy(signal); }

void OnStop(int) {
  LeaveRaw();
  std::signal(SIGTSTP, SIG_DFL);
  Unblock(SIGTSTP);
  raise(SIGTSTP);
  // Going on again.
  std::signal(SIGTSTP, OnStop);
  if (g_terminal.finished) return;
  EnterRaw();
  Wake('R');
}

void RestoreAtExit() {
  std::fflush(stdout);
  std::fflush(stderr);
  LeaveRaw();
  RestoreOutput();
}

void EndAtExit();

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnResize;
  sigaction(SIGWINCH, &action, nullptr);
  action.sa_handler = OnCloseSignal;
  for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
  action.sa_handler = OnHangUpSignal;
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = OnFatalSignal;
  for (int signal : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &action, nullptr);
  action.sa_handler = OnStop;
  sigaction(SIGTSTP, &action, nullptr);
  std::atexit(EndAtExit);
}

// stdout and stderr that go to the terminal would write over the screen:
// they go to a file until the terminal is given back.
void RedirectOutput() {
  const bool out = isatty(STDOUT_FILENO), err = isatty(STDERR_FILENO);
  if (!out && !err) return;
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp";
  char path[256];
  const int written = std::snprintf(path, sizeof path, "%s/qx-text-XXXXXX", folder);
  if (written <= 0 || static_cast<size_t>(written) >= sizeof path) return;
  const int log = mkostemp(path, O_CLOEXEC);
  if (log < 0) return;
  // Read back through the descriptor kept: the name goes at once, so that
  // a program killed (SIGKILL, a lost terminal) leaves no file behind.
  unlink(path);
  std::fflush(stdout);
  std::fflush(stderr);
  if (out) {
    g_terminal.savedOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(log, STDOUT_FILENO);
  }
  if (err) {
    g_terminal.savedErr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(log, STDERR_FILENO);
  }
  g_terminal.log = log;
}

class Text : public MemoryBackend {
 public:
  // What a parent of ours typed ahead and handed on with the terminal
  // comes before anything read from it.
  Text(SIZE screen, TtyColors colors)
      : MemoryBackend(screen), typed_(qx::kernel::TakeTypedAhead()), painter_(colors) {
    ReadSize();
    qx::window::SetTypedInputTaken(&Taken);
    std::thread([this] { ReadInput(); }).detach();
  }

  ~Text() override {
    qx::window::SetTypedInputTaken(nullptr);
    qx::kernel::SetTerminalLender(nullptr, nullptr);
    lender_ = nullptr;
  }

  const char* Name() const override { return "text"; }
  // Nobody answers boxes on a terminal that has hung up.
  bool DrawsBoxes() const override { return !hungUp_.load(); }
  // The terminal's rows less the frame's two.
  int BoxLines() const override { return std::max(boxRows_.load() - 2, 1); }
  SIZE CellGrid() const override { return SIZE{boxColumns_.load(), boxRows_.load()}; }

  void CellsChanged() override { Refresh(); }

  // The terminal goes back to the person now (or, while a child has it,
  // when the last child ends); the input thread ends, so that nothing
  // typed at the shell afterwards is taken.
  void Finish() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (lent_.load() > 0) owed_ = true;
      else GiveUp();
    }
    Wake('Q');
  }

  // At exit, with a child that has the terminal: the program ends once the
  // child has, as the shell takes the terminal back when it does (the
  // child would be left in the background, its screen under the shell's).
  void AwaitChildren() {
    std::unique_lock<std::mutex> hold(lock_);
    owed_ = true;
    returned_.wait(hold, [&] { return lent_.load() == 0 || g_terminal.finished; });
  }

  // A child is about to start on this terminal: from now on nothing is
  // read from it (what is typed is the child's) and nothing drawn. What was
  // read and not taken by the program yet, typed after the key that starts
  // the child, goes to the child too.
  bool Lend(std::string& typedAhead) {
    std::lock_guard<std::mutex> reading(reading_);
    std::lock_guard<std::mutex> ahead(ahead_);
    std::lock_guard<std::mutex> hold(lock_);
    if (g_terminal.finished || owed_ || hungUp_.load()) return false;
    ++lent_;
    // The keys the program has not begun to take are withdrawn and go as
    // the bytes they came as, before those not decoded yet.
    const uint64_t taken = qx::window::WithdrawTypedInput(lastTyped_);
    typedAhead.clear();
    for (const Given& key : given_)
      if (key.number > taken && key.typed) typedAhead += key.bytes;
    given_.clear();
    decoder_.TakePending();
    typedAhead += keyBytes_ + typed_;
    keyBytes_.clear();
    typed_.clear();
    return true;
  }

  // The child has ended (its own display gave the terminal back as it
  // found it, or it died and left its screen): the terminal is set up
  // again and everything drawn anew, as the child's screen and whatever it
  // wrote at its end are still on it.
  // `untaken`: what was handed to a child that never read it, typed before
  // anything read since.
  void GiveBack(const std::string& untaken) {
    {
      std::lock_guard<std::mutex> ahead(ahead_);
      typed_.insert(0, untaken);
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (lent_.load() == 0 || --lent_ > 0 || g_terminal.finished) return;
      if (owed_) {
        GiveUp();
        returned_.notify_all();
        Wake('Q');
        return;
      }
      EnterRaw();
    }
    Wake('R');
  }

  static Text* lender_;

 protected:
  void Changed(HWND, bool painted) override {
    if (painted) Refresh();
  }

 private:
  // The cells when this thread may read them (else the last ones), with
  // the boxes a person answers drawn over them.
  void Refresh() {
    TextScreen screen;
    const bool read = ReadCellSource(screen);
    TextScreen own;
    const bool windowed = ReadWindowCells(own);
    std::vector<TextBox> boxes = ReadBoxes();
    std::lock_guard<std::mutex> hold(lock_);
    if (!read && !windowed && !windowed_ && boxes.empty() && boxes_.empty()) return;
    if (read) last_ = std::move(screen);
    windowed_ = windowed;
    if (windowed) window_ = std::move(own);
    boxes_ = std::move(boxes);
    Show();
  }

  // Under lock_: the terminal goes back to the person for good.
  void GiveUp() {
    g_terminal.finished = 1;
    RestoreAtExit();
  }

  // Under lock_. Nothing is written once the terminal is given back.
  void Show() {
    if (!g_terminal.raw || lent_.load() > 0) return;
    if (windowed_) {
      window_.message = last_.message;
      window_.messageRepeatsRow = -1;  // the host's rows are not what it shows
      window_.messageRepeatsFrom = 0;
    }
    std::vector<TextHit> hits;
    const TextScreen& under = windowed_ ? window_ : last_;
    std::vector<TextBox> boxes = boxes_;
    chooser_.Mark(boxes);
    const TextScreen shown = WithBoxes(under, boxes, painter_.Top(), painter_.Left(), rows_, columns_, &hits);
    std::string out = painter_.Paint(shown, rows_, columns_);
    WriteAll(g_terminal.fd, out.data(), out.size());
    hits_ = std::move(hits);
    cellWindow_ = under.cellWindow;
    cellOrigin_ = under.cellOrigin;
    cellStep_ = under.cellStep;
  }

  void ReadSize() {
    winsize size{};
    bool known = ioctl(g_terminal.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    rows_ = known ? size.ws_row : 24;
    columns_ = known ? size.ws_col : 80;
    boxRows_ = rows_;
    boxColumns_ = columns_;
  }

  void ShowAgain() {
    std::lock_guard<std::mutex> hold(lock_);
    ReadSize();
    painter_.Invalidate();
    Show();
  }

  // Where a click on the terminal's cell goes: a box's line or button, or a
  // pixel of the device screen (a dialog's control, the host screen's cell),
  // as a tap there would.
  struct Target {
    bool pixel = false;
    POINT at{};
    HWND window = nullptr;  // `at` is in its client area (the cells' own window)
    HWND control = nullptr;  // the dialog's control clicked, `at` on the screen
    bool box = false;
    size_t index = 0;
    int line = -1;
    int button = -1;
  };
  Target TargetAt(int terminalRow, int terminalColumn, const TextHit* within) {
    std::lock_guard<std::mutex> hold(lock_);
    const int row = terminalRow + painter_.Top(), column = terminalColumn + painter_.Left();
    Target target;
    if (within) {
      target.pixel = true;
      target.at = within->PixelAt(row, column);
      target.window = pressedWindow_;
      return target;
    }
    for (size_t i = hits_.size(); i-- > 0;) {
      const TextHit& hit = hits_[i];
      if (row < hit.row || row >= hit.row + hit.rows || column < hit.column || column >= hit.column + hit.columns)
        continue;
      if (hit.pixels.right > hit.pixels.left) {
        target.pixel = true;
        target.at = hit.PixelAt(row, column);
        target.control = hit.window;
        pressed_ = hit;
        pressedWindow_ = nullptr;
      } else {
        target.box = true;
        target.index = hit.box;
        target.line = hit.line;
        target.button = hit.button;
      }
      return target;
    }
    if (cellWindow_ && cellStep_.cx > 0 && cellStep_.cy > 0) {
      target.pixel = true;
      target.window = pressedWindow_ = cellWindow_;
      target.at = POINT{cellOrigin_.x + column * cellStep_.cx + cellStep_.cx / 2,
                        cellOrigin_.y + row * cellStep_.cy + cellStep_.cy / 2};
      pressed_ = TextHit{};
      pressed_.row = row;
      pressed_.column = column;
      pressed_.pixels = RECT{target.at.x, target.at.y, target.at.x + 1, target.at.y + 1};
    }
    return target;
  }

  void Mouse(const TtyMouse& mouse) {
    using Kind = TtyMouse::Kind;
    if (mouse.kind == Kind::kWheelUp || mouse.kind == Kind::kWheelDown) {
      if (!down_) Wheel(mouse);
      return;
    }
    if (mouse.button == 1) return;
    const bool right = mouse.button == 2;
    if (mouse.kind == Kind::kPress) {
      Target target = TargetAt(mouse.row, mouse.column, nullptr);
      if (target.control) ReachControl(target);
      down_ = target.pixel;
      if (target.box && !right) ClickBox(target.index, target.line, target.button);
      if (target.pixel) Point(target, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
      return;
    }
    if (!down_) return;
    // A drag and the release go where the press went, kept inside it.
    const TextHit within = pressed_;
    const Target target = TargetAt(mouse.row, mouse.column, &within);
    if (mouse.kind == Kind::kDrag) {
      Point(target, WM_MOUSEMOVE);
      return;
    }
    down_ = false;
    Point(target, right ? WM_RBUTTONUP : WM_LBUTTONUP);
  }

  // The wheel over a page's cells scrolls the page under it, as the sdl
  // display's wheel does; elsewhere it does nothing.
  void Wheel(const TtyMouse& mouse) {
    Target target = TargetAt(mouse.row, mouse.column, nullptr);
    if (!target.pixel || !target.window || target.window != cellWindow_) return;
    POINT at = target.at;
    ClientToScreen(target.window, &at);
    const int delta = mouse.kind == TtyMouse::Kind::kWheelUp ? WHEEL_DELTA : -WHEEL_DELTA;
    PostMessageW(target.window, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(delta)) << 16,
                 static_cast<LPARAM>((static_cast<DWORD>(at.x) & 0xFFFF) | ((static_cast<DWORD>(at.y) & 0xFFFF) << 16)));
  }

  // What the pane shows is what a click reaches: where a window the
  // terminal does not show (the input panel) or the screen's edge stands
  // over a control's pixel, the control under it is told directly, and so
  // is the window of it there, until the button is released. Input thread;
  // outside lock_, as the window module has a lock of its own.
  void ReachControl(Target& target) {
    HWND under = WindowFromPoint(target.at);
    if (under == target.control || IsChild(target.control, under)) return;
    HWND inner = target.control;
    for (;;) {
      POINT local = target.at;
      ScreenToClient(inner, &local);
      HWND child = ChildWindowFromPoint(inner, local);
      if (!child || child == inner || !IsWindowVisible(child)) break;
      inner = child;
    }
    POINT origin{0, 0};
    ClientToScreen(inner, &origin);
    target.window = pressedWindow_ = inner;
    target.at.x -= origin.x;
    target.at.y -= origin.y;
    OffsetRect(&pressed_.pixels, -origin.x, -origin.y);
  }

  // A window whose cells lie beyond its pixels (the host screen seen whole
  // while the device shows a part) is told directly; elsewhere the pointer
  // goes to whatever window is at that pixel of the screen.
  static void Point(const Target& target, UINT message) {
    if (!target.window) {
      qx::window::InjectPointer(message, target.at);
      return;
    }
    const WPARAM buttons = message == WM_LBUTTONDOWN ? MK_LBUTTON : message == WM_RBUTTONDOWN ? MK_RBUTTON : 0;
    const LPARAM at = static_cast<LPARAM>((static_cast<DWORD>(target.at.x) & 0xFFFF) |
                                          ((static_cast<DWORD>(target.at.y) & 0xFFFF) << 16));
    PostMessageW(target.window, message, buttons, at);
  }

  // The keys and characters gathered in typing_ go to the program.
  void SendTyped() {
    if (!typing_.empty()) qx::window::TypeHere(typing_);
    typing_.clear();
  }

  // The keys, numbered from `first` on (NumberLocked). Keys and characters
  // in a row go together (a paste's, in one take of the window module's
  // lock); anything else after those before it.
  void Deliver(std::vector<TtyKey>& keys, uint64_t first) {
    if (keys.empty()) return;
    GiveKeyboardToProgram(*this);
    for (size_t i = 0; i < keys.size(); ++i) {
      const TtyKey& key = keys[i];
      const uint64_t number = first + i;
      bool typed = false;
      if (key.mouse.kind != TtyMouse::Kind::kNone) SendTyped();
      if (TakenByNotice()) {
      } else if (key.mouse.kind == TtyMouse::Kind::kNone && Chosen(key)) {
      } else if (key.mouse.kind != TtyMouse::Kind::kNone) {
        Mouse(key.mouse);
      } else if (key.isCharacter) {
        AddCharacter(typing_, key.character, number);
        typed = true;
      } else if (key.stroke == kMenuKey) {
        // The terminal has no menu bar to tap.
        SendTyped();
        OpenProgramMenu(*this);
      } else {
        AddStroke(typing_, key.stroke, number);
        typed = true;
      }
      if (!typed) {
        // Taken here: never a child's, and the program takes nothing of it.
        std::lock_guard<std::mutex> ahead(ahead_);
        for (Given& given : given_)
          if (given.number == number) given.typed = false;
      }
    }
    SendTyped();
    keys.clear();
  }

  // Numbers the keys just decoded, the first of them taking `bytes` (those
  // of the decoder's feeds less what waits in it), and notes them as given;
  // the first number. Under ahead_.
  uint64_t NumberLocked(const std::vector<TtyKey>& keys, size_t from) {
    const uint64_t first = lastTyped_ + 1;
    const size_t used = keyBytes_.size() - decoder_.PendingSize();
    for (size_t i = from; i < keys.size(); ++i)
      given_.push_back({++lastTyped_, i == from ? keyBytes_.substr(0, used) : std::string()});
    keyBytes_.erase(0, used);
    return first;
  }

  // The person has read on: the notice shown goes, and the key that took
  // it away was for it and goes no further (an Escape that reached a
  // host's shell would spoil the next command there).
  bool TakenByNotice() { return DismissNotice(); }

  // A key that chooses among the taps of a window drawn by its own code
  // (tty_choosing.h), or taps; false when it goes on to the program.
  bool Chosen(const TtyKey& key) {
    POINT tap{};
    PictureChooser::Outcome outcome;
    {
      std::lock_guard<std::mutex> hold(lock_);
      outcome = chooser_.Key(key, boxes_, tap);
      if (outcome == PictureChooser::Outcome::kTaken) Show();
    }
    if (outcome != PictureChooser::Outcome::kTap) return outcome == PictureChooser::Outcome::kTaken;
    SendTyped();
    qx::window::InjectPointer(WM_LBUTTONDOWN, tap);
    qx::window::InjectPointer(WM_LBUTTONUP, tap);
    return true;
  }

  // Forgets the keys given up to `taken`; how many typed ones are left.
  size_t KeysAheadLocked(uint64_t taken) {
    while (!given_.empty() && given_.front().number <= taken) given_.pop_front();
    return static_cast<size_t>(std::count_if(given_.begin(), given_.end(), [](const Given& key) { return key.typed; }));
  }

  // The program has taken typed keys up to `taken` (under the window
  // module's lock: a byte on the pipe and no more).
  static void Taken(uint64_t taken) {
    uint64_t at = g_wakeAtTaken.load();
    if (at != 0 && taken >= at && g_wakeAtTaken.compare_exchange_strong(at, 0)) Wake('K');
  }

  // Gives the program the keys typed, all that came together, up to
  // kKeysAhead ahead of what it has taken. True while keys wait for it to
  // take more. A key that starts a child takes the ones the program has
  // not begun to take from it (Lend).
  bool GiveTyped() {
    std::vector<TtyKey> keys;
    for (;;) {
      uint64_t first = 0;
      {
        std::lock_guard<std::mutex> ahead(ahead_);
        if (lent_.load() > 0 || typed_.empty()) return false;
        size_t given = KeysAheadLocked(qx::window::TypedTaken());
        if (given >= kKeysAhead) {
          // Told before looking again, so that a take in between is not
          // missed: woken once half of them are taken.
          uint64_t wakeAt = 0;
          size_t typed = 0;
          for (const Given& key : given_)
            if (key.typed && ++typed == kKeysAhead / 2) wakeAt = key.number;
          g_wakeAtTaken = wakeAt;
          given = KeysAheadLocked(qx::window::TypedTaken());
          if (given >= kKeysAhead) return true;
          g_wakeAtTaken = 0;
        }
        const size_t room = kKeysAhead - given;
        size_t used = 0;
        while (keys.size() < room && used < typed_.size()) {
          const size_t before = keys.size();
          keyBytes_ += typed_[used];
          decoder_.Feed(typed_.data() + used++, 1, keys);
          if (keys.size() > before) {
            const uint64_t number = NumberLocked(keys, before);
            if (!first) first = number;
          }
        }
        typed_.erase(0, used);
      }
      Deliver(keys, first);
    }
  }

  void ReadInput() {
    std::vector<TtyKey> keys;
    pollfd watched[2] = {{g_terminal.fd, POLLIN, 0}, {g_terminal.wake[0], POLLIN, 0}};
    for (;;) {
      const bool waiting = GiveTyped();
      bool pending, full;
      {
        std::lock_guard<std::mutex> ahead(ahead_);
        pending = decoder_.Pending();
        full = typed_.size() >= kTypedAheadRoom;
      }
      watched[0].fd = hungUp_.load() || lent_.load() > 0 || full ? -1 : g_terminal.fd;
      int ready = poll(watched, 2, waiting ? kTakenLookMs : pending ? kSequenceWaitMs : -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (ready == 0) {
        if (waiting) continue;
        uint64_t first = 0;
        {
          // An escape alone, or a sequence cut short: nothing came after it.
          std::lock_guard<std::mutex> ahead(ahead_);
          if (lent_.load() == 0 && typed_.empty()) {
            decoder_.Timeout(keys);
            first = NumberLocked(keys, 0);
          }
        }
        Deliver(keys, first);
        continue;
      }
      if (watched[1].revents & POLLIN) {
        char reasons[32];
        ssize_t count = read(g_terminal.wake[0], reasons, sizeof reasons);
        for (ssize_t i = 0; i < count; ++i) {
          if (reasons[i] == 'Q') return;
          if (reasons[i] == 'K') continue;  // the keys go on at the top
          if (reasons[i] == 'C') RequestClose(*this);
          else if (reasons[i] == 'H' || reasons[i] == 'E') HangUp(watched[0]);
          else ShowAgain();
        }
      }
      if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char bytes[256];
        ssize_t count;
        int error = 0;
        {
          // Not a byte more once the terminal is lent, and none read that
          // a lending thread does not find.
          std::lock_guard<std::mutex> reading(reading_);
          if (lent_.load() > 0) continue;
          count = read(g_terminal.fd, bytes, sizeof bytes);
          error = errno;
          if (count > 0) {
            std::lock_guard<std::mutex> ahead(ahead_);
            typed_.append(bytes, static_cast<size_t>(count));
          }
        }
        if (count == 0 || (count < 0 && error != EINTR && error != EAGAIN)) HangUp(watched[0]);
      }
    }
  }

  // The terminal is gone (or said so): nothing more is read from it, every
  // loop waiting for a person gives up what it shows, and the program
  // closes once no dialog holds its window.
  void HangUp(pollfd& input) {
    input.fd = -1;
    if (hungUp_.exchange(true)) return;
    EndUnattended();
    WakeEveryWindow(*this);
    CloseWhenFree(*this);
  }

  std::mutex lock_;
  std::mutex reading_;  // held from the check of lent_ to the end of a read
  std::mutex ahead_;    // what follows up to decoder_, the input thread's and a lender's
  std::string typed_;   // read from the terminal, not given to the program yet
  TtyKeyDecoder decoder_;
  std::string keyBytes_;  // fed to decoder_ and not yet a key
  uint64_t lastTyped_ = 0;  // the number of the last key given
  // Keys given and maybe not taken yet, each with the bytes it came as.
  struct Given {
    uint64_t number;
    std::string bytes;
    bool typed = true;  // to the program's windows (not a pointer's, nor a notice's)
  };
  std::deque<Given> given_;
  std::vector<qx::window::TypedInput> typing_;  // Deliver's keys not yet given (SendTyped)
  std::atomic<int> lent_{0};  // children that have the terminal (changed under lock_)
  bool owed_ = false;  // the program has ended its display: the terminal goes back with the last child
  std::condition_variable returned_;  // lent_ has come to 0 with owed_
  std::atomic<bool> hungUp_{false};
  TtyPainter painter_;
  TextScreen last_;
  TextScreen window_;  // a window's own cells, shown instead of last_
  bool windowed_ = false;
  std::vector<TextBox> boxes_;
  std::vector<TextHit> hits_;  // of the screen shown last
  HWND cellWindow_ = nullptr;  // of the cells under the boxes
  POINT cellOrigin_{};
  SIZE cellStep_{};
  TextHit pressed_;            // where the button went down (input thread)
  HWND pressedWindow_ = nullptr;
  bool down_ = false;
  PictureChooser chooser_;
  std::atomic<int> boxRows_{24};  // rows_, for any thread
  std::atomic<int> boxColumns_{80};  // columns_, for any thread
  int rows_ = 24;
  int columns_ = 80;
};

Text* Text::lender_ = nullptr;

bool LendTerminal(std::string& typedAhead) { return Text::lender_ && Text::lender_->Lend(typedAhead); }
void GiveTerminalBack(const std::string& untaken) {
  if (Text::lender_) Text::lender_->GiveBack(untaken);
}

void EndAtExit() {
  if (Text::lender_) Text::lender_->AwaitChildren();
  RestoreAtExit();
}

}  // namespace

std::unique_ptr<Backend> MakeText(int width, int height, std::string* error) {
  auto fail = [&](const char* reason) -> std::unique_ptr<Backend> {
    if (error) *error = reason;
    return nullptr;
  };
  if (g_terminal.fd >= 0) return fail("a text display is already running");
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0)
    return fail("the terminal cannot place the cursor (TERM is unset or dumb)");
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail("there is no terminal");
  // Only the program the person started in the foreground may take the
  // terminal: one in a background process group (a build step, a test
  // runner's child) would be stopped by the terminal at its first write.
  if (tcgetpgrp(fd) != getpgrp()) {
    close(fd);
    return fail("the program does not run in the terminal's foreground");
  }
  if (tcgetattr(fd, &g_terminal.saved) != 0 || pipe2(g_terminal.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(fd);
    return fail("the terminal cannot be set up");
  }
  g_terminal.fd = fd;
  RedirectOutput();
  InstallHandlers();
  EnterRaw();
  // A parent of ours that lent us its terminal reads no more of it.
  qx::kernel::AnnounceTerminalTaken();
  auto text = std::make_unique<Text>(SIZE{std::max(width, 1), std::max(height, 1)}, ColorsFromEnvironment());
  Text::lender_ = text.get();
  qx::kernel::SetTerminalLender(&LendTerminal, &GiveTerminalBack);
  return text;
}

}  // namespace qx::display
