// The SDL display: one window of the desktop shows the device screen (every
// visible top-level window, in z-order), and its keyboard and mouse become
// the window module's input. All SDL calls are made on one thread of the
// display's own; the program's threads only mark that something changed,
// which it shows within a frame.
//
// Keys go as virtual keys of a US keyboard (keybd_event), so that
// TranslateMessage makes their characters; a character the key would not
// type that way (another layout, a dead key) goes as a character of its own
// (VK_PACKET). The left button is the stylus: pointer moves are reported
// while a button is down. Closing the window closes the program as the
// device's close button does (WM_CLOSE to its window).
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/core/codepage.h"
#include "platform/core/module_path.h"
#include "platform/core/world.h"
#include "platform/display/keys.h"
#include "platform/display/memory_backend.h"
#include "platform/display/sdl_keys.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/window/desktop_focus.h"
#include "platform/window/typed_input.h"
#include "platform/window/window.h"

namespace qx::display {
namespace {

std::atomic<bool> g_running{false};

class Sdl;
// The one sdl display, for stopping it at exit.
std::atomic<Sdl*> g_display{nullptr};

constexpr char kDefaultTitle[] = "Device screen";
// How often the display's thread looks for something new to show.
constexpr int kFrameMs = 15;
// How long the end of the program waits for the display's thread to stop.
constexpr int kStopWaitSeconds = 20;
constexpr int kEventsPerTurn = 256;
// How long a program waits for the desktop's clipboard: past the second
// the desktop's owner is given to answer, with room for a busy machine.
constexpr int kClipboardWaitMs = 5000;

// SIGINT asks the program to close, as closing the window does; SIGTERM
// ends it keeping what was typed (EndUnattended).
// Taken here rather than left to SDL, which takes them only when it starts
// its events, and the audio output (which has them started without) may
// have started them first. A program's own handlers stay.
// SIGTERM comes from no person at the window: the program ends keeping
// what was typed, with nothing left to answer.
std::atomic<bool> g_closeSignalled{false};
std::atomic<bool> g_endSignalled{false};
void On_close_signal(int signal) { (signal == SIGTERM ? g_endSignalled : g_closeSignalled) = true; }

class CloseSignals {
 public:
  CloseSignals() {
    for (int i = 0; i < 2; ++i) {
      struct sigaction now {};
      if (sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
      struct sigaction mine {};
      mine.sa_handler = On_close_signal;
      sigemptyset(&mine.sa_mask);
      taken_[i] = sigaction(kSignals[i], &mine, nullptr) == 0;
    }
  }
  ~CloseSignals() {
    for (int i = 0; i < 2; ++i) {
      struct sigaction now {};
      if (!taken_[i] || sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler != On_close_signal) continue;
      struct sigaction plain {};
      plain.sa_handler = SIG_DFL;
      sigemptyset(&plain.sa_mask);
      sigaction(kSignals[i], &plain, nullptr);
    }
  }

 private:
  static constexpr int kSignals[2] = {SIGINT, SIGTERM};
  bool taken_[2] = {false, false};
};

class Sdl : public MemoryBackend {
 public:
  explicit Sdl(const SdlOptions& options)
      : MemoryBackend(SIZE{options.width, options.height}), options_(options) {
    frame_.width = options.width;
    frame_.height = options.height;
    frame_.pixels.assign(static_cast<size_t>(frame_.width) * static_cast<size_t>(frame_.height), 0);
    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
  }

  const char* Name() const override { return "sdl"; }
  bool ShowsWindows() const override { return true; }

  // Starts the display's thread and waits until its window is up.
  bool Start(std::string* error) {
    std::thread run([this] { Run(); });
    thread_ = run.get_id();
    run.detach();
    std::unique_lock<std::mutex> hold(lock_);
    started_.wait(hold, [&] { return state_ != State::kStarting; });
    if (state_ == State::kFailed && error) *error = failure_;
    return state_ == State::kRunning;
  }

  // At exit: the display's thread stops before the libraries it uses are
  // torn down under it. Once it runs it stops within a frame; the bound is
  // only for a desktop that no longer answers, and is wide, because a busy
  // machine may keep the thread waiting for its turn for seconds.
  void Stop() {
    stopping_ = true;
    qx::window::SetDesktopClipboard(nullptr);
    // The program may end on the display's own thread (a desktop that went
    // away ends it there): that thread does not wait for itself.
    if (std::this_thread::get_id() == thread_) return;
    std::unique_lock<std::mutex> hold(lock_);
    stoppedChanged_.wait_for(hold, std::chrono::seconds(kStopWaitSeconds), [&] { return stopped_; });
  }

  // The desktop's clipboard, reached on the display's thread: a program's
  // thread asks and waits (bounded) for the answer.
  bool ReadClipboard(std::u16string* text) {
    std::unique_lock<std::mutex> hold(lock_);
    if (state_ != State::kRunning || stopping_) return false;
    const uint64_t ticket = ++clipboardAsked_;
    Wake();
    if (!clipboardChanged_.wait_for(hold, std::chrono::milliseconds(kClipboardWaitMs),
                                    [&] { return clipboardAnswered_ >= ticket; }))
      return false;
    *text = clipboardText_;
    return clipboardHasText_;
  }
  void WriteClipboard(const std::u16string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    clipboardToWrite_ = text;
    clipboardWritePending_ = true;
    Wake();
  }

  // The window goes from the desktop now.
  void Finish() override { Stop(); }
  void Raise() override { raisePending_ = true; }

  bool WaitShown(unsigned milliseconds) override {
    const uint64_t wanted = Version();
    Wake();
    std::unique_lock<std::mutex> hold(lock_);
    return shownChanged_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                  [&] { return shownVersion_ >= wanted; });
  }

 protected:
  void Changed(HWND, bool) override { Wake(); }

 private:
  enum class State { kStarting, kRunning, kFailed };

  // The display's thread looks at this between events; nothing here calls
  // SDL from the program's threads (SDL's X11 connection is not theirs).
  // A change is shown at once when the last frame is a frame's time old,
  // else when it is (a flood of changes is still shown once a frame): the
  // thread's wait on the desktop ends by the pipe.
  void Wake() {
    if (!wakePending_.exchange(true) && wakePipe_[1] >= 0) {
      const char reason = 1;
      ssize_t ignored = write(wakePipe_[1], &reason, 1);
      (void)ignored;
    }
  }

  // Milliseconds until a frame may be shown again.
  int UntilNextFrame() const {
    const auto since = std::chrono::steady_clock::now() - lastRender_;
    const int waited = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    return std::clamp(kFrameMs - waited, 0, kFrameMs);
  }

  void Report(State state, const std::string& failure = {}) {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = state;
    failure_ = failure;
    started_.notify_all();
  }

  // SDL's video part alone, counted by SDL: SDL_Quit would stop the audio
  // output's part too, under a tone playing.
  bool StartSdl(std::string* failure) {
    std::lock_guard<std::mutex> hold(qx::SdlPartsLock());
    // A tap always acts on the device, also the one that brings the window
    // to the front.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The frame goes to the desktop as it is, through the window's own
    // surface: an accelerated one would have SDL make the window anew
    // (another window on the desktop) and scale with filtering.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    *failure = std::string("SDL cannot start: ") + SDL_GetError();
    SDL_TLSCleanup();
    return false;
  }

  // What this thread holds of SDL goes back with its part.
  void StopSdl() {
    {
      std::lock_guard<std::mutex> hold(qx::SdlPartsLock());
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_TLSCleanup();
  }

  void Run() {
    std::string failure;
    if (!StartSdl(&failure)) {
      Report(State::kFailed, failure);
      return;
    }
    window_ = SDL_CreateWindow(kDefaultTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               options_.width * options_.scale, options_.height * options_.scale,
                               SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window_) {
      failure = std::string("SDL cannot open a window: ") + SDL_GetError();
      StopSdl();
      Report(State::kFailed, failure);
      return;
    }
    if (!SDL_GetWindowSurface(window_)) {
      failure = std::string("SDL cannot draw into its window: ") + SDL_GetError();
      SDL_DestroyWindow(window_);
      StopSdl();
      Report(State::kFailed, failure);
      return;
    }
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
    SDL_StartTextInput();
    const int desktop = DesktopConnection();
    std::optional<CloseSignals> signals(std::in_place);
    Report(State::kRunning);
    bool redraw = true;
    while (!stopping_) {
      SDL_Event event;
      if (desktop >= 0) {
        // A bounded turn: a pointer that never rests must not keep the
        // thread from a frame, or from stopping.
        bool any = false;
        for (int taken = 0; taken < kEventsPerTurn && !stopping_ && SDL_PollEvent(&event); ++taken) {
          Handle(event, redraw);
          any = true;
        }
        if (!any) {
          pollfd input[2] = {{desktop, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
          poll(input, wakePipe_[0] >= 0 ? 2 : 1, wakePending_ ? UntilNextFrame() : kFrameMs);
          if (input[1].revents & POLLIN) {
            char reasons[64];
            ssize_t ignored = read(wakePipe_[0], reasons, sizeof reasons);
            (void)ignored;
          }
        }
      } else if (SDL_WaitEventTimeout(&event, kFrameMs)) {
        do Handle(event, redraw);
        while (SDL_PollEvent(&event));
      }
      if (g_closeSignalled.exchange(false)) RequestClose(*this);
      if (g_endSignalled.exchange(false)) {
        EndUnattended();
        WakeEveryWindow(*this);
        CloseWhenFree(*this);
      }
      SendPendingKey();
      SendTyped();
      ServeClipboard();
      if (focusLostPending_.exchange(false) && !SDL_GetKeyboardFocus())
        qx::window::SetDesktopProgramInFront(true);
      FollowCursor();
      if (raisePending_.exchange(false)) SDL_RaiseWindow(window_);
      if (redraw || (wakePending_ && UntilNextFrame() == 0)) {
        redraw = false;
        wakePending_ = false;
        Render();
        lastRender_ = std::chrono::steady_clock::now();
      }
    }
    signals.reset();
    // Everything SDL holds for us goes back, as on the failure paths: a
    // normal exit must not leak the window or SDL's own state.
    SDL_StopTextInput();
    for (SDL_Cursor*& cursor : cursors_) {
      if (cursor) SDL_FreeCursor(cursor);
      cursor = nullptr;
    }
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    StopSdl();
    std::lock_guard<std::mutex> hold(lock_);
    stopped_ = true;
    stoppedChanged_.notify_all();
  }

  // The socket of SDL's connection to an X desktop, -1 on another kind.
  // On X the display's thread waits on it itself, never inside SDL: while
  // a thread waits there, every event SDL queues sends the window a
  // wake-up on a second connection of SDL's, which the desktop may take
  // only after the window is destroyed on the first; SDL reports that
  // failure when it closes the connections at exit, through Xlib's default
  // handler, which ends the program with status 1.
  int DesktopConnection() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
  }

  void ServeClipboard() {
    std::u16string write;
    bool writing = false;
    uint64_t asked = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      writing = clipboardWritePending_;
      clipboardWritePending_ = false;
      write.swap(clipboardToWrite_);
      asked = clipboardAsked_;
    }
    if (writing) SDL_SetClipboardText(qx::NarrowUtf8(write).c_str());
    if (asked == clipboardAnswered_) return;
    // One fetch: asking first whether there is text fetches it too, and
    // each fetch may wait a second for a busy owner.
    std::u16string text;
    bool has = false;
    if (char* utf8 = SDL_GetClipboardText()) {
      text = qx::WidenUtf8(utf8);
      has = !text.empty();
      SDL_free(utf8);
    }
    std::lock_guard<std::mutex> hold(lock_);
    clipboardText_ = text;
    clipboardHasText_ = has;
    clipboardAnswered_ = asked;
    clipboardChanged_.notify_all();
  }

  // The device's cursor (SetCursor) as the window's, as the desktop's own
  // system cursor of the same kind; an id without one shows the arrow.
  void FollowCursor() {
    const int id = qx::window::CurrentCursorId();
    if (id == shownCursor_) return;
    shownCursor_ = id;
    static const std::pair<int, SDL_SystemCursor> kKinds[] = {
        {32512, SDL_SYSTEM_CURSOR_ARROW},    {32513, SDL_SYSTEM_CURSOR_IBEAM},    {32514, SDL_SYSTEM_CURSOR_WAIT},
        {32642, SDL_SYSTEM_CURSOR_SIZENWSE}, {32643, SDL_SYSTEM_CURSOR_SIZENESW}, {32644, SDL_SYSTEM_CURSOR_SIZEWE},
        {32645, SDL_SYSTEM_CURSOR_SIZENS},   {32646, SDL_SYSTEM_CURSOR_SIZEALL},  {32649, SDL_SYSTEM_CURSOR_HAND}};
    size_t kind = 0;
    for (size_t i = 0; i < std::size(kKinds); ++i)
      if (kKinds[i].first == id) kind = i;
    SDL_Cursor*& cursor = cursors_[kind];
    if (!cursor) cursor = SDL_CreateSystemCursor(kKinds[kind].second);
    if (cursor) SDL_SetCursor(cursor);
  }

  // --- Showing ---------------------------------------------------------

  void Render() {
    const uint64_t version = Version();
    UpdateTitle();
    FollowTurn();
    Compose(frame_);
    if (SDL_Surface* target = SDL_GetWindowSurface(window_)) {
      SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
          frame_.pixels.data(), frame_.width, frame_.height, 32, frame_.width * 4, SDL_PIXELFORMAT_RGB888);
      if (source) {
        RECT fit = FitScreen(SIZE{frame_.width, frame_.height}, SIZE{target->w, target->h});
        SDL_Rect area{fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top};
        if (area.w != target->w || area.h != target->h) SDL_FillRect(target, nullptr, 0);
        if (area.w == frame_.width && area.h == frame_.height) SDL_BlitSurface(source, nullptr, target, &area);
        else SDL_BlitScaled(source, nullptr, target, &area);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(window_);
      }
    }
    if (!options_.snapshot.empty()) WriteSnapshot();
    std::lock_guard<std::mutex> hold(lock_);
    shownVersion_ = std::max(shownVersion_, version);
    shownChanged_.notify_all();
  }

  // A turned screen turns the window with it: width and height swap, each
  // at the scale the person left it, so the picture stays upright.
  void FollowTurn() {
    const SIZE screen = ScreenSize();
    if (screen.cx == frame_.width && screen.cy == frame_.height) return;
    const bool swapped = screen.cx == frame_.height && screen.cy == frame_.width;
    frame_.width = screen.cx;
    frame_.height = screen.cy;
    frame_.pixels.assign(static_cast<size_t>(frame_.width) * static_cast<size_t>(frame_.height), 0);
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (swapped && width > 0 && height > 0) SDL_SetWindowSize(window_, height, width);
    else SDL_SetWindowSize(window_, screen.cx * options_.scale, screen.cy * options_.scale);
  }

  // Written whole, then renamed over the old one, so a reader never sees
  // half a file.
  void WriteSnapshot() {
    qx::gdi::Image image;
    image.width = frame_.width;
    image.height = frame_.height;
    image.pixels = frame_.pixels;
    const std::string partial = options_.snapshot + ".part";
    if (qx::gdi::WritePng(image, partial)) std::rename(partial.c_str(), options_.snapshot.c_str());
  }

  void UpdateTitle() {
    std::u16string title;
    if (HWND app = AppWindow()) {
      WCHAR text[256] = {};
      GetWindowTextW(app, text, 256);
      title = text;
    }
    if (title == title_) return;
    title_ = title;
    std::string narrow = title.empty() ? kDefaultTitle : qx::NarrowUtf8(title);
    SDL_SetWindowTitle(window_, narrow.c_str());
  }

  // --- Input -------------------------------------------------------------

  void Handle(const SDL_Event& event, bool& redraw) {
    if (event.type != SDL_TEXTINPUT && event.type != SDL_KEYUP) SendPendingKey();
    // Keys in a row go together; anything else after those before it.
    if (event.type != SDL_KEYDOWN && event.type != SDL_TEXTINPUT && event.type != SDL_KEYUP) SendTyped();
    switch (event.type) {
      case SDL_QUIT:
        RequestClose(*this);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // Another program of the desktop is in front, once the focus
          // went to none of the display's windows.
          ReleaseAll();
          focusLostPending_ = true;
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          focusLostPending_ = false;
          qx::window::SetDesktopProgramInFront(false);
          redraw = true;
        } else {
          redraw = true;
        }
        break;
      case SDL_KEYDOWN:
        GiveKeyboardToProgram(*this);
        KeyDown(event.key.keysym);
        break;
      case SDL_KEYUP:
        KeyUp(event.key.keysym);
        break;
      case SDL_TEXTINPUT:
        GiveKeyboardToProgram(*this);
        Text(event.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        Button(event.button);
        break;
      case SDL_MOUSEMOTION:
        // A stylus is felt only while it presses; a desktop program's mouse
        // also hovers (tooltips show where it rests).
        if ((event.motion.state & (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK)) || qx::platform::InDesktopWorld())
          qx::window::InjectPointer(WM_MOUSEMOVE, PointOf(event.motion.x, event.motion.y));
        break;
      case SDL_DROPBEGIN:
        dropping_ = true;
        dropped_.clear();
        break;
      case SDL_DROPFILE:
        if (event.drop.file) {
          std::u16string path;
          // A file outside the program's world cannot be named to it.
          if (qx::fs::DevicePath(event.drop.file, path)) dropped_.push_back(std::move(path));
          SDL_free(event.drop.file);
        }
        if (!dropping_) DeliverDrop();
        break;
      case SDL_DROPCOMPLETE:
        dropping_ = false;
        DeliverDrop();
        break;
      case SDL_MOUSEWHEEL:
        mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(event.wheel.y * WHEEL_DELTA), 0);
        break;
      default:
        break;
    }
  }

  void KeyDown(const SDL_Keysym& keysym) {
    bool extended = false;
    BYTE key = VirtualKeyOf(keysym, extended);
    if (!key) return;
    if (key == kMenuKey.key && (keysym.mod & KMOD_CTRL) && !(keysym.mod & (KMOD_ALT | KMOD_SHIFT))) {
      // Not held: its release is not the program's either.
      SendTyped();
      OpenProgramMenu(*this);
      return;
    }
    held_.insert(key);
    keyWithModifier_ = TypesCharacter(key) && (keysym.mod & (KMOD_CTRL | KMOD_LALT));
    if (TypesCharacter(key) && !(keysym.mod & (KMOD_CTRL | KMOD_ALT))) {
      // Its text event tells whether the key types what a US keyboard would.
      pending_ = Pending{true, key, extended};
      return;
    }
    Type(key, extended ? KEYEVENTF_EXTENDEDKEY : 0);
  }

  void KeyUp(const SDL_Keysym& keysym) {
    bool extended = false;
    BYTE key = VirtualKeyOf(keysym, extended);
    if (!key) return;
    if (pending_.active && pending_.key == key) SendPendingKey();
    if (!held_.erase(key)) return;
    if (typedAsCharacter_.erase(key)) return;
    Type(key, (extended ? KEYEVENTF_EXTENDEDKEY : 0) | KEYEVENTF_KEYUP);
  }

  void SendPendingKey() {
    if (!pending_.active) return;
    pending_.active = false;
    Type(pending_.key, pending_.extended ? KEYEVENTF_EXTENDEDKEY : 0);
  }

  // A key event for the program in front, given with the others of this
  // turn (SendTyped): a paste's keys in one take of the window module's
  // lock and one wake, not one each.
  void Type(BYTE key, DWORD flags) { typing_.push_back({key, flags, 0, 0}); }
  void SendTyped() {
    if (!typing_.empty()) qx::window::TypeAtForeground(typing_);
    typing_.clear();
  }

  void Text(const char* utf8) {
    std::u16string text = qx::WidenUtf8(utf8);
    // A key pressed with Ctrl or the left Alt went to the program as a key
    // already; the text some desktops report for it as well is not typed.
    if (!pending_.active && keyWithModifier_) {
      keyWithModifier_ = false;
      return;
    }
    if (pending_.active) {
      if (text.size() == 1 && KeyTypes(pending_.key, text[0])) {
        SendPendingKey();
        return;
      }
      // The layout types something else with this key: the character goes
      // instead of the key, and the key's release is not reported.
      typedAsCharacter_.insert(pending_.key);
      pending_.active = false;
    }
    for (char16_t unit : text) typing_.push_back({VK_PACKET, 0, unit, 0});
  }

  void Button(const SDL_MouseButtonEvent& button) {
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    UINT message;
    if (button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    else if (button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    else return;
    if (down) buttons_.insert(message + 1);
    else if (!buttons_.erase(message)) return;
    qx::window::InjectPointer(message, PointOf(button.x, button.y));
  }

  // Files dropped on the window go to the program's window under the
  // pointer that accepts them.
  void DeliverDrop() {
    if (dropped_.empty()) return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    qx::window::InjectDroppedFiles(dropped_, PointOf(x, y));
    dropped_.clear();
  }

  // Nothing stays pressed in the program when the window loses the keyboard.
  void ReleaseAll() {
    SendPendingKey();
    for (BYTE key : held_)
      if (!typedAsCharacter_.count(key)) Type(key, KEYEVENTF_KEYUP);
    held_.clear();
    typedAsCharacter_.clear();
    SendTyped();
    POINT at{};
    GetCursorPos(&at);
    for (UINT up : buttons_) qx::window::InjectPointer(up, at);
    buttons_.clear();
  }

  POINT PointOf(int x, int y) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return ScreenPointOf(x, y, FitScreen(SIZE{frame_.width, frame_.height}, SIZE{width, height}),
                         SIZE{frame_.width, frame_.height});
  }

  struct Pending {
    bool active = false;
    BYTE key = 0;
    bool extended = false;
  };

  const SdlOptions options_;
  std::vector<qx::window::TypedInput> typing_;  // this turn's keys not yet given (SendTyped)
  std::mutex lock_;
  std::condition_variable started_;
  std::condition_variable shownChanged_;
  std::condition_variable stoppedChanged_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> focusLostPending_{false};
  std::condition_variable clipboardChanged_;
  uint64_t clipboardAsked_ = 0;
  uint64_t clipboardAnswered_ = 0;
  std::u16string clipboardText_;
  bool clipboardHasText_ = false;
  std::u16string clipboardToWrite_;
  bool clipboardWritePending_ = false;
  int shownCursor_ = -1;
  SDL_Cursor* cursors_[9] = {};  // by FollowCursor's kinds
  std::thread::id thread_;  // the display's own
  bool stopped_ = false;
  State state_ = State::kStarting;
  std::string failure_;
  uint64_t shownVersion_ = 0;
  std::atomic<bool> wakePending_{false};
  int wakePipe_[2] = {-1, -1};  // Wake to the thread's wait on the desktop
  std::chrono::steady_clock::time_point lastRender_{};
  std::atomic<bool> raisePending_{false};
  // The display thread's own.
  SDL_Window* window_ = nullptr;
  Surface frame_;
  std::u16string title_;
  Pending pending_;
  bool keyWithModifier_ = false;  // the last key down typed a character with Ctrl or left Alt
  std::set<BYTE> held_;
  std::set<BYTE> typedAsCharacter_;
  std::set<UINT> buttons_;  // the release messages of the buttons down
  bool dropping_ = false;
  std::vector<std::u16string> dropped_;
};

}  // namespace

// What the platform's loader calls (sdl_loader.cpp): the one entry of this
// module.
std::unique_ptr<Backend> MakeSdlDisplay(const SdlOptions& options, std::string* error) {
  auto fail = [&](const std::string& reason) -> std::unique_ptr<Backend> {
    if (error) *error = reason;
    return nullptr;
  };
  if (options.width < 1 || options.height < 1 || options.scale < 1) return fail("the screen size is not valid");
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if ((!x11 || !*x11) && (!wayland || !*wayland) && (!driver || !*driver))
    return fail("there is no desktop to open a window on (DISPLAY is not set)");
  if (g_running.exchange(true)) return fail("an SDL display is already running in this program");
  auto sdl = std::make_unique<Sdl>(options);
  if (!sdl->Start(error)) {
    // Its thread has ended; another may try.
    g_running = false;
    return nullptr;
  }
  g_display = sdl.get();
  // The device's clipboard and the desktop's are one.
  static const qx::window::DesktopClipboard clipboard = {
      [](std::u16string* text) {
        Sdl* display = g_display.load();
        return display && display->ReadClipboard(text);
      },
      [](const std::u16string& text) {
        if (Sdl* display = g_display.load()) display->WriteClipboard(text);
      }};
  qx::window::SetDesktopClipboard(&clipboard);
  std::atexit([] {
    if (Sdl* display = g_display.load()) display->Stop();
  });
  return sdl;
}

}  // namespace qx::display

extern "C" __attribute__((visibility("default"))) qx::display::Backend* QxMakeSdlDisplay(
    const qx::display::SdlOptions* options, std::string* error) {
  return qx::display::MakeSdlDisplay(*options, error).release();
}
