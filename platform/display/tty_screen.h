// Cells to a terminal: the escape sequences (ANSI / xterm) that bring a
// terminal from what it shows to a new screen, rewriting only the cells
// that changed. A screen larger than the terminal is seen through a part
// that follows the cursor; the message line goes below the screen, or,
// while the screen fills the terminal, over its lowest blank row in sight
// or else on the terminal's last row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/display/display.h"

namespace qx::display {

enum class TtyColors {
  kSixteen,    // the 16 classic colours, the nearest one
  kTrueColor,  // 24-bit colours as given
};

// The colour mode a terminal described by COLORTERM supports.
TtyColors ColorsFromEnvironment();

class TtyPainter {
 public:
  explicit TtyPainter(TtyColors colors = TtyColors::kSixteen) : colors_(colors) {}
  // What to write so that a terminal of `rows` x `columns` shows `screen`.
  std::string Paint(const TextScreen& screen, int rows, int columns);
  // The terminal shows something else now (cleared, resized): the next
  // Paint draws everything.
  // The first screen row and column the last paint showed.
  int Top() const { return top_; }
  int Left() const { return left_; }
  void Invalidate() {
    valid_ = false;
    cursorShownOnTty_ = false;
  }

 private:
  struct Pen {
    uint32_t foreground = 0;
    uint32_t background = 0;
    uint16_t flags = 0;
    bool known = false;
  };
  void Place(std::string& out, int row, int column);
  void SetPen(std::string& out, const TextCell& cell);
  void WriteCell(std::string& out, const TextScreen& screen, int row, int column);
  // The message on the terminal's `row`; `over` a blank row of the screen,
  // whose cells it leaves are written after it.
  void WriteMessage(std::string& out, const TextScreen& screen, std::u16string_view message, int row, bool over);
  // Whether the screen's `row` is on the terminal.
  bool RowInSight(const TextScreen& screen, int row) const;
  // The terminal's lowest row that shows a blank row of the screen (no
  // character, underline or colour change, not the cursor's); -1 for none.
  int LowestBlankRow(const TextScreen& screen) const;
  void FollowCursor(const TextScreen& screen);
  // The terminal rows the screen is seen through.
  int HostRows() const { return messageRowReserved_ ? rows_ - 1 : rows_; }
  static bool SaysSomething(std::u16string_view message);

  const TtyColors colors_;
  TextScreen shown_;
  std::u16string shownMessage_;  // as written: without a repeat of a row in sight
  bool valid_ = false;
  int rows_ = 0;
  int columns_ = 0;
  int top_ = 0;   // first screen row shown
  int left_ = 0;  // first screen column shown
  bool messageRowReserved_ = false;  // the message takes the last row
  int messageAt_ = -1;               // the terminal row the message was written on, -1 none
  bool messageOver_ = false;         // that row shows the screen's row where no message is
  int atRow_ = -1;  // where the terminal's cursor is, -1 when unknown
  int atColumn_ = -1;
  Pen pen_;
  bool cursorShownOnTty_ = false;
};

// Where a click on the cells drawn over the screen goes: a line or a button
// of a box, or a dialog's control (its place on the screen in pixels, which
// the cells stand for).
struct TextHit {
  int row = 0;  // the cells, in the screen drawn
  int column = 0;
  int rows = 1;
  int columns = 1;
  size_t box = 0;   // its index in the boxes drawn
  int line = -1;    // a box's line (as given, before wrapping)
  int button = -1;  // a box's button
  RECT pixels{};    // a dialog's control
  HWND window = nullptr;  // that control, when known
  // The pixel a click on the cell (`atRow`, `atColumn`) of a control goes to.
  POINT PixelAt(int atRow, int atColumn) const;
};

// `screen` with `boxes` drawn over it, each centred in the part a terminal
// of `rows` x `columns` shows from (`top`, `left`), a later one a little
// lower and to the right. A screen too small for a box grows (blank) to
// hold it; the cursor stands on the focused button or the marked line.
// What a click lands on is added to `hits`, when given, the topmost last.
TextScreen WithBoxes(const TextScreen& screen, const std::vector<TextBox>& boxes, int top, int left, int rows,
                     int columns, std::vector<TextHit>* hits = nullptr);

// What boxes and dialogs are drawn with (tty_boxes.cpp).
inline constexpr uint32_t kBoxInk = 0x000000;
inline constexpr uint32_t kBoxPaper = 0xC0C0C0;
inline constexpr uint32_t kMarkInk = 0xFFFFFF;
inline constexpr uint32_t kMarkPaper = 0x0000C0;
// A text as it is shown: the characters, and the one a "&" marks as the key
// (-1 none). "&&" is a "&" of its own.
struct Shown {
  std::u16string text;
  int key = -1;
};
Shown WithoutKeyMarks(const std::u16string& text, bool keys);
// The lines of a text no wider than `width`, broken after a blank where one
// is near enough; with `wholeWords`, after any blank in reach (a label
// given the cells of its longest word is never broken inside one).
std::vector<Shown> Wrapped(const Shown& line, int width, bool wholeWords = false);
// `text` in `width` cells from (`row`, `column`), blanks after it, a wide
// character in two cells (a blank where only half would fit); what lies
// outside the screen is left out.
void PutText(TextScreen& screen, int row, int column, int width, const Shown& text, uint32_t ink, uint32_t paper,
             uint16_t flags = 0);
// The top of a frame `width` cells wide with `title` in it, cut to fit.
Shown FrameTop(const std::u16string& title, int width);
// A dialog box (`box.dialog`) drawn in its place scaled to the part of the
// screen a terminal of `rows` x `columns` shows from (`top`, `left`), its
// controls by kind (tty_dialogs.cpp); the cursor where its focus is.
void DrawDialog(TextScreen& screen, const TextBox& box, int top, int left, int rows, int columns,
                std::vector<TextHit>* hits = nullptr, size_t index = 0);

// The cells `text` takes, a surrogate pair as its one character.
int TextWidth(std::u16string_view text);
// How many units of the front of `text` fit in `cells` cells, a surrogate
// pair never parted.
size_t UnitsWithin(std::u16string_view text, int cells);

// The index (0-15) of the classic colour nearest to a 0x00RRGGBB colour.
int NearestClassicColor(uint32_t color);
// UTF-8 of one character (a replacement character for what is none).
void AppendUtf8(std::string& out, char32_t character);

}  // namespace qx::display
