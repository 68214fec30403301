// Where top-level windows are shown to a person, if anywhere. The window
// module tells the current back-end about top-level windows (shown,
// moved, painted, gone) and asks it for the screen size; a back-end that
// takes input from a person hands it to the window module's input calls
// (keybd_event, mouse_event, qx::window::InjectCharacter,
// qx::window::InjectPointer).
//
// QX_DISPLAY chooses the back-end: "headless" (the default whenever none is
// asked for, but see ShowInTerminalUnlessAsked): windows exist and paint into memory, nothing is shown; "sdl":
// the device screen in a window of the desktop, with its keyboard and mouse;
// "text": the terminal window's cells in the terminal the program runs in,
// with keys from it. A back-end that cannot start (no desktop, no terminal)
// says so on stderr and the display is headless. QX_SCREEN ("240x320")
// sets the device screen's size in pixels for every back-end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace qx::display {

// A run of text drawn into pixels, kept beside them on the text display
// so that a window drawn by its own code can be shown as cells: its box in
// the pixels' coordinates, its characters and their colour (0x00RRGGBB).
struct TextMark {
  RECT box{};
  std::u16string text;
  uint32_t ink = 0;
};

// The memory a top-level window paints into: 0x00RRGGBB pixels, row by row,
// and (on the text display) the runs of text drawn there.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<TextMark> marks;
};

// A picture shown over every window (the drag image): 0x00RRGGBB pixels
// row by row, those marked in `clear` see-through, its top left corner at
// `at` on the screen. One without pixels shows nothing.
struct Overlay {
  POINT at{};
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> clear;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // The device screen in pixels, as turned now.
  virtual SIZE ScreenSize() const = 0;
  // The screen was turned to `degrees` (0, 90, 180 or 270) from its natural
  // orientation: at 90 and 270 its width and height are swapped.
  virtual void Turn(int degrees) {}
  // A top-level window was created or changed place, size or visibility
  // (rect in screen coordinates).
  virtual void WindowChanged(HWND window, const RECT& rect, bool visible) = 0;
  virtual void WindowDestroyed(HWND window) = 0;
  // Painting of `area` (window coordinates) of a top-level window ended.
  virtual void Present(HWND window, const RECT& area) = 0;
  // Runs `use` on the memory of a top-level window while no one else may
  // change it; false when the window has none.
  virtual bool WithSurface(HWND window, void (*use)(Surface& surface, void* context),
                           void* context) = 0;
  // The cell source has something new to show (see RefreshCells).
  virtual void CellsChanged() {}
  // The picture over every window, replacing the one before (a display
  // that keeps no pictures of windows shows none).
  virtual void SetOverlay(Overlay overlay) {}
  // See WaitUntilShown.
  virtual bool WaitShown(unsigned milliseconds) { return true; }
  // See Finish.
  virtual void Finish() {}
  // Another program brought one of this program's windows to the front: a
  // display with a window of its own on the desktop raises it.
  virtual void Raise() {}
  // A person sees the windows (dialogs, message boxes) as they paint.
  virtual bool ShowsWindows() const { return false; }
  // A person sees the boxes of the box source drawn over the cells (text).
  virtual bool DrawsBoxes() const { return false; }
  // The terminal's columns and rows when cells are what a person sees.
  virtual SIZE CellGrid() const { return SIZE{0, 0}; }
  // The lines of text a box drawn over the cells can show inside its frame
  // (0: no limit).
  virtual int BoxLines() const { return 0; }
  // A person sees message boxes and answers them (as windows, or drawn over
  // the cells).
  virtual bool ShowsMessageBoxes() const { return ShowsWindows() || DrawsBoxes(); }
};

// The back-end in use: chosen from QX_DISPLAY on first use.
Backend& Current();
// The back-end in use, or null while none has been chosen; never chooses.
Backend* Chosen();
// The program shows nothing more to a person: the sdl window closes, the
// terminal is given back as it was (and its keys are no longer read). The
// display is headless from then on. For a program whose windows are gone
// but which still has work to finish, so that nobody looks at a frozen
// screen meanwhile.
void Finish();
// Replaces the back-end (tests, and the display a program asks for).
void Use(std::unique_ptr<Backend> backend);
// Tells the person a text on stderr (a program that shows no window of its
// own, such as one that hands over to another); whether it was told. The
// text display also shows it at once, in a box over the cells that the
// next key takes away (the key goes on as usual; stderr then goes to the
// log shown at exit).
bool Tell(const std::string& text);
// Tells it only when no display shows the program's own messages (none
// chosen yet, or the headless one); whether it was told.
bool TellWhereNothingIsShown(const std::string& text);
// Test control: where both write (stderr until set; null tells nothing).
void SetTellingStream(FILE* stream);
// Whether the display in use shows windows to a person (sdl), so that a
// dialog or a message box waits for that person's answer, and whether it
// shows message boxes (sdl, and text over its cells). Chooses the display
// when none has been chosen yet.
bool ShowsWindows();
bool ShowsMessageBoxes();
// Whether it draws the box source's boxes (text).
bool DrawsBoxes();
// How many lines of text a drawn box shows inside its frame; 0 for no limit.
// A box nested in another is drawn a line lower and shows one line less.
int BoxLines();
// The program is asked to end with nobody left to answer it (its terminal
// hung up, SIGTERM): from then on every dialog, box and menu is given up
// unanswered, and a document with changes is kept in a recovery copy
// instead of asking whether to save it. It stays so for the process.
void EndUnattended();
bool EndingUnattended();
// What a program tells the person at its next start of the recovery copy
// it kept at `path` then.
std::u16string RecoveryCopyNotice(const std::u16string& path);

// The back-end QX_DISPLAY names; headless for anything unknown or missing.
std::unique_ptr<Backend> FromEnvironment();
// For a program a person starts from a shell (the client), called before
// the display is first used: with QX_DISPLAY unset or empty, the text
// display when standard input and output are a terminal, else the headless
// one with a line on stderr, naming `program`, that says why nothing is
// shown and which variable shows it.
void ShowInTerminalUnlessAsked(const char* program);

// The device screen QX_SCREEN asks for ("WIDTHxHEIGHT", each 16-4096), else
// 240 by 320; a malformed value is reported on stderr and ignored.
SIZE ScreenSizeFromEnvironment();
// "WIDTHxHEIGHT" read strictly; false for anything else or out of range.
bool ParseScreenSize(const char* text, SIZE& size);

// The headless back-end, and what tests read from it.
std::unique_ptr<Backend> MakeHeadless(int width = 240, int height = 320);

// A real window of the desktop (SDL) showing the device screen, `scale`
// pixels of the window to one of the screen. `snapshot`, when not empty, is
// a PNG file rewritten with every frame shown (what the windows painted,
// before scaling). Null, with the reason in `error`, when there is no
// desktop to open a window on, SDL is not built in, or an SDL display is
// already running in this process (there can be one).
struct SdlOptions {
  int width = 240;
  int height = 320;
  int scale = 1;
  std::string snapshot;
};
std::unique_ptr<Backend> MakeSdl(const SdlOptions& options, std::string* error = nullptr);

// The terminal the program runs in (its controlling tty), showing the
// cells handed over by the cell source. Null, with the reason in `error`,
// when there is no terminal.
std::unique_ptr<Backend> MakeText(int width = 240, int height = 320, std::string* error = nullptr);

// Waits until everything the windows painted so far is on the person's
// screen (true), or `milliseconds` pass (false). Immediate for headless.
bool WaitUntilShown(unsigned milliseconds);

// ---------------------------------------------------------------------------
// Cells: what the text back-end shows. The program hands over its terminal
// screen through a cell source; the back-end calls it when a top-level
// window has been painted and when asked to (RefreshCells), on the thread
// that painted or asked, so the source answers only on the thread that owns
// its screen (false elsewhere, and when it has nothing to show).

// Flags of a cell.
constexpr uint16_t kCellBold = 0x01;
constexpr uint16_t kCellUnderline = 0x02;
constexpr uint16_t kCellBlink = 0x04;
constexpr uint16_t kCellItalic = 0x08;
constexpr uint16_t kCellReverse = 0x10;
// The right half of a character two cells wide: nothing of its own.
constexpr uint16_t kCellContinuation = 0x20;

struct TextCell {
  char32_t character = U' ';
  uint32_t foreground = 0xC0C0C0;  // 0x00RRGGBB
  uint32_t background = 0x000000;
  uint16_t flags = 0;
  bool operator==(const TextCell&) const = default;
};

struct TextScreen {
  int rows = 0;
  int columns = 0;
  std::vector<TextCell> cells;  // row by row, rows * columns
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorVisible = false;
  std::u16string message;  // a line shown below the screen when not empty
  // The screen's row the message repeats from its unit messageRepeatsFrom
  // on (a host's message row, told on a display too small to show it), -1
  // for none: where that row is in sight that part is not shown.
  int messageRepeatsRow = -1;
  int messageRepeatsFrom = 0;
  // The window the cells stand for, for a click on one to go where a tap
  // there would: a click on cell (row, column) goes to the pixel
  // cellOrigin + (column, row) * cellStep + cellStep / 2 of the window's
  // client area (with cell (0, 0)'s top left corner as the origin, the
  // cell's middle; null or 0 by 0: clicks go nowhere).
  HWND cellWindow = nullptr;
  POINT cellOrigin{};
  SIZE cellStep{};
  // Empty cells of the size given.
  void Resize(int newRows, int newColumns);
  TextCell& At(int row, int column) { return cells[static_cast<size_t>(row) * columns + column]; }
  const TextCell& At(int row, int column) const {
    return cells[static_cast<size_t>(row) * columns + column];
  }
};

// The cells a character takes on a terminal: two for the wide and
// full-width characters of East Asian scripts (by ICU), else one.
int CellWidth(char32_t character);

using CellSource = bool (*)(TextScreen& screen, void* context);
// One source at a time; null removes it.
void SetCellSource(CellSource source, void* context);
// Whether a cell source is set: the program shows its own cells, and its
// framed windows are not drawn by their controls in their place.
bool HasCellSource();
// Reads the cells now and shows what changed (text back-end; nothing
// otherwise). Called from the thread that owns the cells.
void RefreshCells();

// ---------------------------------------------------------------------------
// Windows that show themselves as cells (the web page's document window):
// on the text display their cells stand in place of the cell source's (its
// message line kept) while the window is visible; the newest visible one
// wins. Any thread may hand them over.

// The terminal's columns (cx) and rows (cy) when the display shows cells,
// else 0 by 0.
SIZE CellGridSize();
// The window's cells now, replacing those it handed over before, and shown.
void SetWindowCells(HWND window, TextScreen cells);
// The window shows no cells any more (also when it is destroyed).
void RemoveWindowCells(HWND window);
// The cells of the newest visible window that handed some over; false when
// there is none.
bool ReadWindowCells(TextScreen& screen);

// ---------------------------------------------------------------------------
// Boxes: what the text display draws over the cells, for the message boxes
// and menus a person answers with keys. The source is asked whenever the
// cells are shown, on any thread; it answers from what it knows.

// A control of a dialog, drawn by its kind from its state in the cells
// its place on the screen scales to.
struct TextControl {
  enum class Kind : uint8_t {
    kLabel,     // text; `selected` 0 left, 1 centred, 2 right
    kEdit,      // `text` as shown (a password's as marks), `caret`, `top` first line
    kButton,    // `selected` 1 when it is the default
    kCheck,     // `selected` 0, 1, or 2 (neither)
    kRadio,     // `selected` 0 or 1
    kGroup,     // a heading over the controls it frames
    kCombo,     // `text` chosen
    kList,      // `items` rows (a tree's indented), `selected`, `top`
    kTabs,      // `items` tabs, `selected`
    kProgress,  // `value` of `maximum`
    kOther,     // a window that draws itself: its `picture` scaled to cells, `selected` the mark chosen
  };
  Kind kind = Kind::kLabel;
  HWND window = nullptr;  // the control, which a click on it reaches
  RECT rect{};  // on the screen, in pixels
  std::u16string text;
  std::vector<std::u16string> items;
  int selected = -1;
  int top = 0;
  int caret = -1;
  int value = 0;
  int maximum = 0;
  bool focused = false;
  bool enabled = true;
  bool multiline = false;
  bool readOnly = false;  // an edit one cannot type into
  // A button that paints its own face (a picture): its text is only its
  // tooltip, so its first word may stand for it where cells are few.
  bool paintsItsFace = false;
  // kOther: what the window drew over `rect`, row by row, and the text runs
  // in it (boxes from the rect's corner).
  std::vector<uint32_t> picture;
  std::vector<TextMark> marks;
  // kOther: what Ctrl+\ chooses among its runs ("a key" when empty).
  std::u16string chooses;
};

struct TextBox {
  std::u16string title;
  std::vector<std::u16string> lines;    // the text, one entry per line
  std::vector<std::u16string> buttons;  // "&" marks a button's key
  int marked = -1;                      // the marked line (a menu's item), -1 none
  int focused = -1;                     // the button Return presses, -1 none
  bool lineKeys = false;                // "&" in the lines marks keys too (menus)
  bool notice = false;                  // what Tell showed: the next key takes it away
  // A dialog: drawn in its place (`place`, on a screen of `screen` pixels)
  // with its controls instead of the lines and buttons above.
  bool dialog = false;
  RECT place{};
  SIZE screen{};
  // A program's main window: it takes the terminal to its right edge, so
  // that no page or row it shows widens it.
  bool fillsTerminal = false;
  std::vector<TextControl> controls;
};

using BoxSource = void (*)(std::vector<TextBox>& boxes, void* context);
// One source at a time; null removes it.
void SetBoxSource(BoxSource source, void* context);
// The boxes to draw now, oldest first (empty without a source), and the
// notices (see Tell) over them.
std::vector<TextBox> ReadBoxes();
// A person clicked a line (`line`, -1 none) or a button (`button`, -1
// none) of the box at `index` of the last ReadBoxes (not a dialog's: its
// controls are clicked where they lie on the screen). The source's owner
// takes it as the keys choosing that line or button would be.
using BoxClick = void (*)(size_t index, int line, int button);
// One at a time; null removes it.
void SetBoxClick(BoxClick click);
void ClickBox(size_t index, int line, int button);
// Whether a notice was shown, and is taken away now (a person pressed a
// key). Notices are shown one at a time, the oldest first: the next one
// shows once this one is gone.
bool DismissNotice();

struct HeadlessWindow {
  HWND window;
  RECT rect;
  bool visible;
  unsigned presents;  // paints ended so far
};
// The windows the current back-end keeps in memory (every back-end here does).
std::vector<HeadlessWindow> HeadlessWindows();

}  // namespace qx::display
