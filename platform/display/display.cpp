// Choosing the display back-end, the device screen's size and the cell
// source.
#include "platform/display/display.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <unistd.h>

#include "platform/display/memory_backend.h"

namespace qx::display {
namespace {

// Picks one display back-end for the process, from the environment on first use or through Use,
// and passes the program's questions on to it. The choice is published through an atomic pointer,
// so drawing calls read it without a lock, while choosing and replacing are serialized by a mutex.
// Settings that cannot be read or displays that cannot start are reported on stderr and replaced
// by a default or the headless display. Callbacks for cells, boxes and clicks are registered
// separately from the back-end, so they survive a change of display.
constexpr int kSmallestSide = 16;
constexpr int kLargestSide = 4096;
constexpr int kLargestScale = 8;

struct Choice {
  std::mutex lock;
  // Read without the lock: every drawing call asks which display is in use,
  // and a back-end once chosen is never destroyed.
  std::atomic<Backend*> current{nullptr};
  // Replaced back-ends are kept: another thread may still be inside one.
  std::vector<std::unique_ptr<Backend>> all;
};

Choice& TheChoice() {
  static Choice* choice = new Choice;  // windows may still report at exit
  return *choice;
}

// A callback the program registers (one at a time) and the display calls.
template <class Callback>
class Source {
 public:
  // Both values change under one lock, so a reader cannot get one registration's callback with
  // another's context.
  void Set(Callback callback, void* context) {
    std::lock_guard<std::mutex> hold(lock_);
    callback_ = callback;
    context_ = context;
  }
  // Called without the lock: the callback may take its own.
  std::pair<Callback, void*> Get() {
    std::lock_guard<std::mutex> hold(lock_);
    return {callback_, context_};
  }

 private:
  std::mutex lock_;
  Callback callback_ = nullptr;
  void* context_ = nullptr;
};

// Allocated once and never deleted, so threads still running at exit can use it; the same holds
// for the boxes.
Source<CellSource>& TheCells() {
  static auto* cells = new Source<CellSource>;
  return *cells;
}

Source<BoxSource>& TheBoxes() {
  static auto* boxes = new Source<BoxSource>;
  return *boxes;
}

// A whole number in [low, high] and nothing else.
bool ParseNumber(const char* text, size_t length, int low, int high, int& value) {
  // Five digits reach at most 99999, so the sum below cannot overflow an int. Leading zeros count
  // towards the five.
  if (length == 0 || length > 5) return false;
  int number = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
  }
  if (number < low || number > high) return false;
  // Written only on success: callers keep their default in the variable and rely on it after a
  // failure.
  value = number;
  return true;
}

int ScaleFromEnvironment() {
  const char* asked = std::getenv("QX_DISPLAY_SCALE");
  int scale = 1;
  if (asked && *asked && !ParseNumber(asked, std::strlen(asked), 1, kLargestScale, scale))
    std::fprintf(stderr, "QX_DISPLAY_SCALE=%s is not a whole number from 1 to %d; using 1\n", asked,
                 kLargestScale);
  return scale;
}

// Passes a started back-end through unchanged. A null one is reported with its reason, and the
// headless display takes its place at the same screen size.
std::unique_ptr<Backend> OrHeadless(std::unique_ptr<Backend> backend, const char* asked,
                                    const std::string& error, SIZE size) {
  if (backend) return backend;
  std::fprintf(stderr, "QX_DISPLAY=%s: %s; using the headless display\n", asked, error.c_str());
  return MakeHeadless(size.cx, size.cy);
}

// The program that shows itself in its terminal unless QX_DISPLAY says
// otherwise (empty: headless unless asked).
std::string& TerminalProgram() {
  static auto* program = new std::string;
  return *program;
}

// A program a person starts from a shell and that nothing asked to show
// elsewhere: its terminal, else headless with the reason and the variable
// that shows it.
std::unique_ptr<Backend> ForTheTerminal(const std::string& program, SIZE size) {
  // Stands only when input or output is redirected; otherwise MakeText is tried and gives its own
  // reason on failure.
  std::string error = "it was not started in a terminal";
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (std::unique_ptr<Backend> text = MakeText(size.cx, size.cy, &error)) return text;
  }
  std::fprintf(stderr,
               "%s shows nothing: %s. QX_DISPLAY=text shows it in a terminal and QX_DISPLAY=sdl in a window "
               "(QX_DISPLAY=headless runs it without this line).\n",
               program.c_str(), error.c_str());
  return MakeHeadless(size.cx, size.cy);
}

}  // namespace

// The name is kept without a lock, so it must be set before another thread can choose the display.
// Null turns the terminal default off again.
void ShowInTerminalUnlessAsked(const char* program) { TerminalProgram() = program ? program : ""; }

Backend& Current() {
  Choice& choice = TheChoice();
  if (Backend* chosen = choice.current.load(std::memory_order_acquire)) return *chosen;
  std::lock_guard<std::mutex> hold(choice.lock);
  // Looked at again under the lock, because another thread may have chosen while this one waited.
  // FromEnvironment runs with the lock held, so nothing it calls may enter Current or Use: the
  // mutex is not recursive and the thread would block on itself.
  if (!choice.current.load(std::memory_order_relaxed)) {
    choice.all.push_back(FromEnvironment());
    choice.current.store(choice.all.back().get(), std::memory_order_release);
  }
  return *choice.current.load(std::memory_order_relaxed);
}

Backend* Chosen() { return TheChoice().current.load(std::memory_order_acquire); }

void Finish() {
  Backend* finishing = Chosen();
  // With no display chosen there is nothing to end, and none is started just to be closed. A
  // second call finds the headless display and returns.
  if (!finishing || std::strcmp(finishing->Name(), "headless") == 0) return;
  const SIZE size = finishing->ScreenSize();
  // The headless display takes over before the old one is ended, so calls that ask for the current
  // display from here on no longer reach the one shutting down.
  Use(MakeHeadless(size.cx, size.cy));
  finishing->Finish();
}

void Use(std::unique_ptr<Backend> backend) {
  // Null is ignored, so once a display is chosen the current pointer does not go back to null.
  if (!backend) return;
  Choice& choice = TheChoice();
  std::lock_guard<std::mutex> hold(choice.lock);
  // Growing the vector moves the owning pointers, not the back-ends, so addresses other threads
  // hold stay valid. The new one is owned here before its address is published.
  choice.all.push_back(std::move(backend));
  choice.current.store(choice.all.back().get(), std::memory_order_release);
}

bool ParseScreenSize(const char* text, SIZE& size) {
  if (!text) return false;
  const char* cross = std::strchr(text, 'x');
  if (!cross) return false;
  int width = 0, height = 0;
  // For "240x320" the cross is at index 3, so the first three characters give 240 and the rest
  // 320. A second "x" lands in the height and is refused as a non-digit. The size is left
  // untouched unless both parts pass.
  if (!ParseNumber(text, static_cast<size_t>(cross - text), kSmallestSide, kLargestSide, width) ||
      !ParseNumber(cross + 1, std::strlen(cross + 1), kSmallestSide, kLargestSide, height))
    return false;
  size = SIZE{width, height};
  return true;
}

SIZE ScreenSizeFromEnvironment() {
  SIZE size{240, 320};
  const char* asked = std::getenv("QX_SCREEN");
  // An empty variable counts as unset and is not reported.
  if (asked && *asked && !ParseScreenSize(asked, size))
    std::fprintf(stderr, "QX_SCREEN=%s is not WIDTHxHEIGHT (each %d-%d); using 240x320\n", asked,
                 kSmallestSide, kLargestSide);
  return size;
}

std::unique_ptr<Backend> FromEnvironment() {
  const SIZE size = ScreenSizeFromEnvironment();
  const char* asked = std::getenv("QX_DISPLAY");
  std::string error;
  if (asked && std::strcmp(asked, "sdl") == 0) {
    SdlOptions options;
    options.width = size.cx;
    options.height = size.cy;
    options.scale = ScaleFromEnvironment();
    if (const char* snapshot = std::getenv("QX_DISPLAY_SNAPSHOT")) options.snapshot = snapshot;
    // The error is passed by reference and read inside OrHeadless, after MakeSdl has filled it,
    // whichever argument is evaluated first.
    return OrHeadless(MakeSdl(options, &error), asked, error, size);
  }
  if (asked && std::strcmp(asked, "text") == 0)
    return OrHeadless(MakeText(size.cx, size.cy, &error), asked, error, size);
  // Only an unset or empty variable leads to the terminal. An explicit "headless" passes both this
  // test and the next, and so gives the headless display without a message.
  if ((!asked || !*asked) && !TerminalProgram().empty()) return ForTheTerminal(TerminalProgram(), size);
  if (asked && *asked && std::strcmp(asked, "headless") != 0)
    std::fprintf(stderr, "QX_DISPLAY=%s is not a display (headless, sdl, text); using the headless display\n",
                 asked);
  return MakeHeadless(size.cx, size.cy);
}

bool WaitUntilShown(unsigned milliseconds) { return Current().WaitShown(milliseconds); }

void SetCellSource(CellSource source, void* context) { TheCells().Set(source, context); }

bool HasCellSource() { return TheCells().Get().first != nullptr; }

bool ReadCellSource(TextScreen& screen) {
  const auto [source, context] = TheCells().Get();
  // On success 24 rows of 80 columns must come with exactly 1920 cells. The signs are tested
  // before the casts: -1 by -1 would wrap to a product of 1 and match a single cell.
  if (!source || !source(screen, context)) return false;
  // A source that got the size wrong shows nothing rather than reading past
  // its cells.
  return screen.rows >= 0 && screen.columns >= 0 &&
         screen.cells.size() == static_cast<size_t>(screen.rows) * static_cast<size_t>(screen.columns);
}

// Goes through Current, so it chooses a display if there is none yet.
void RefreshCells() { Current().CellsChanged(); }

bool ShowsWindows() { return Current().ShowsWindows(); }

bool ShowsMessageBoxes() { return Current().ShowsMessageBoxes(); }

bool DrawsBoxes() { return Current().DrawsBoxes(); }

int BoxLines() { return Current().BoxLines(); }

namespace {
std::atomic<bool> g_endingUnattended{false};
}  // namespace

void EndUnattended() { g_endingUnattended = true; }

bool EndingUnattended() { return g_endingUnattended.load(); }

std::u16string RecoveryCopyNotice(const std::u16string& path) {
  return u"Changes that were not saved when this program last ended without anyone to answer it are kept in " +
         path + u".\n\nOpen that file to take them back, and delete it once you no longer need it.";
}

void SetBoxSource(BoxSource source, void* context) { TheBoxes().Set(source, context); }

namespace {
// A click callback has no context to keep in step with it, so one atomic pointer is enough and no
// lock is needed.
std::atomic<BoxClick> g_boxClick{nullptr};
}  // namespace

void SetBoxClick(BoxClick click) { g_boxClick = click; }

void ClickBox(size_t index, int line, int button) {
  // Loaded once into a local, so that removing the callback on another thread cannot make it null
  // between the test and the call.
  if (BoxClick click = g_boxClick.load()) click(index, line, button);
}

std::vector<TextBox> ReadBoxes() {
  const auto [source, context] = TheBoxes().Get();
  std::vector<TextBox> shown;
  // The source runs with no lock of this code held. Notices are added after it, and also when no
  // source is set.
  if (source) source(shown, context);
  AddNotices(shown);
  return shown;
}

}  // namespace qx::display
