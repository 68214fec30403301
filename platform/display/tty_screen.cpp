// Painting cells into a terminal.
#include "platform/display/tty_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unicode/uchar.h>

namespace qx::display {
namespace {

// The classic 16 colours in terminal order (black, red, green, yellow, blue,
// magenta, cyan, white, then their bright forms).
constexpr uint32_t kClassic[16] = {
    0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0,
    0x808080, 0xFF8080, 0x80FF80, 0xFFFF80, 0x8080FF, 0xFF80FF, 0x80FFFF, 0xFFFFFF,
};

// What a terminal may be given: no control characters, no lone surrogates.
char32_t Printable(char32_t character) {
  if (character < 0x20 || (character >= 0x7F && character < 0xA0)) return U' ';
  if ((character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) return 0xFFFD;
  return character;
}

void AppendNumber(std::string& out, long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", value);
  out += digits;
}

void AppendColor(std::string& out, TtyColors colors, uint32_t color, bool background) {
  if (colors == TtyColors::kTrueColor) {
    out += background ? ";48;2;" : ";38;2;";
    AppendNumber(out, (color >> 16) & 0xFF);
    out += ';';
    AppendNumber(out, (color >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, color & 0xFF);
    return;
  }
  int index = NearestClassicColor(color);
  int base = index < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
  out += ';';
  AppendNumber(out, base + index % 8);
}

bool IsWideLead(const TextScreen& screen, int row, int column) {
  return column + 1 < screen.columns && (screen.At(row, column + 1).flags & kCellContinuation);
}

}  // namespace

void TextScreen::Resize(int newRows, int newColumns) {
  rows = std::max(newRows, 0);
  columns = std::max(newColumns, 0);
  cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), TextCell{});
}

TtyColors ColorsFromEnvironment() {
  const char* colorTerm = std::getenv("COLORTERM");
  if (colorTerm && (std::strcmp(colorTerm, "truecolor") == 0 || std::strcmp(colorTerm, "24bit") == 0))
    return TtyColors::kTrueColor;
  return TtyColors::kSixteen;
}

int NearestClassicColor(uint32_t color) {
  int best = 0;
  long bestDistance = -1;
  for (int index = 0; index < 16; ++index) {
    long distance = 0;
    for (int shift : {16, 8, 0}) {
      long delta = static_cast<long>((color >> shift) & 0xFF) - static_cast<long>((kClassic[index] >> shift) & 0xFF);
      distance += delta * delta;
    }
    if (bestDistance < 0 || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

int CellWidth(char32_t character) {
  if (character < 0x1100) return 1;
  const int width = u_getIntPropertyValue(static_cast<UChar32>(character), UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

namespace {
// The character at `at` of `text` and the units it takes.
char32_t CharacterAt(std::u16string_view text, size_t at, size_t& units) {
  const char32_t unit = text[at];
  units = 1;
  if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
    units = 2;
    return 0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00);
  }
  return unit;
}
}  // namespace

int TextWidth(std::u16string_view text) {
  int cells = 0;
  for (size_t at = 0, units = 0; at < text.size(); at += units) cells += CellWidth(CharacterAt(text, at, units));
  return cells;
}

size_t UnitsWithin(std::u16string_view text, int cells) {
  size_t at = 0;
  for (size_t units = 0; at < text.size(); at += units) {
    cells -= CellWidth(CharacterAt(text, at, units));
    if (cells < 0) break;
  }
  return at;
}

void AppendUtf8(std::string& out, char32_t character) {
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) character = 0xFFFD;
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (character >> 18));
    out += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

bool TtyPainter::SaysSomething(std::u16string_view message) {
  for (char16_t character : message)
    if (character != u' ') return true;
  return false;
}

void TtyPainter::Place(std::string& out, int row, int column) {
  if (row == atRow_ && column == atColumn_) return;
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
  atRow_ = row;
  atColumn_ = column;
}

void TtyPainter::SetPen(std::string& out, const TextCell& cell) {
  if (pen_.known && pen_.foreground == cell.foreground && pen_.background == cell.background &&
      pen_.flags == (cell.flags & ~kCellContinuation))
    return;
  pen_ = Pen{cell.foreground, cell.background, static_cast<uint16_t>(cell.flags & ~kCellContinuation), true};
  out += "\x1b[0";
  static constexpr struct {
    uint16_t flag;
    const char* code;
  } kFlags[] = {{kCellBold, ";1"}, {kCellItalic, ";3"}, {kCellUnderline, ";4"}, {kCellBlink, ";5"}, {kCellReverse, ";7"}};
  for (const auto& entry : kFlags)
    if (cell.flags & entry.flag) out += entry.code;
  AppendColor(out, colors_, cell.foreground, false);
  AppendColor(out, colors_, cell.background, true);
  out += 'm';
}

void TtyPainter::WriteCell(std::string& out, const TextScreen& screen, int row, int column) {
  const int screenRow = top_ + row, screenColumn = left_ + column;
  const TextCell& cell = screen.At(screenRow, screenColumn);
  char32_t character = Printable(cell.character);
  int width = 1;
  if (cell.flags & kCellContinuation) {
    character = U' ';  // its left half is out of sight
  } else if (IsWideLead(screen, screenRow, screenColumn)) {
    if (column + 1 < columns_) width = 2;
    else character = U' ';  // only half of it would fit
  }
  Place(out, row, column);
  SetPen(out, cell);
  AppendUtf8(out, character);
  // The terminal's own idea of a character's width may differ from ours:
  // after anything beyond ASCII the next cell is placed explicitly.
  atColumn_ += width;
  if (character >= 0x80 || atColumn_ >= columns_) atRow_ = -1;
}

void TtyPainter::WriteMessage(std::string& out, const TextScreen& screen, std::u16string_view message, int row,
                              bool over) {
  if (row < 0 || row >= rows_) return;
  Place(out, row, 0);
  out += "\x1b[0m";
  pen_.known = false;
  int used = 0;
  if (!message.empty()) {
    out += "\x1b[7m";
    for (size_t i = 0; i < message.size() && used < columns_; ++i) {
      char32_t character = message[i];
      if (character >= 0xD800 && character <= 0xDBFF && i + 1 < message.size() && message[i + 1] >= 0xDC00 &&
          message[i + 1] <= 0xDFFF) {
        character = 0x10000 + ((character - 0xD800) << 10) + (message[++i] - 0xDC00);
      }
      character = Printable(character);
      int cells = CellWidth(character);
      // Half of it would not fit.
      if (used + cells > columns_) {
        character = U' ';
        cells = 1;
      }
      AppendUtf8(out, character);
      used += cells;
    }
    out += "\x1b[0m";
    // With the cursor held in the last column, erasing would take the last
    // character with it.
    if (used >= columns_) {
      atRow_ = -1;
      return;
    }
  }
  atRow_ = -1;
  if (!over) {
    out += "\x1b[K";
    return;
  }
  // Over a blank row of the screen: the rest of the row as the screen has it.
  const int visibleColumns = std::min(screen.columns - left_, columns_);
  for (int column = used; column < visibleColumns; ++column) WriteCell(out, screen, row, column);
}

bool TtyPainter::RowInSight(const TextScreen& screen, int row) const {
  return row >= top_ && row < screen.rows && row < top_ + HostRows();
}

int TtyPainter::LowestBlankRow(const TextScreen& screen) const {
  const int visibleColumns = std::min(screen.columns - left_, columns_);
  for (int row = std::min(screen.rows - top_, HostRows()) - 1; row >= 0; --row) {
    const int screenRow = top_ + row;
    if (screen.cursorVisible && screenRow == screen.cursorRow) continue;
    const TextCell& first = screen.At(screenRow, left_);
    bool blank = true;
    for (int column = 0; column < visibleColumns && blank; ++column) {
      const TextCell& cell = screen.At(screenRow, left_ + column);
      blank = (cell.character == U' ' || cell.character == 0) && cell.background == first.background &&
              !(cell.flags & (kCellUnderline | kCellReverse));
    }
    if (blank) return row;
  }
  return -1;
}

void TtyPainter::FollowCursor(const TextScreen& screen) {
  auto follow = [](int& first, int extent, int visible, int cursor) {
    if (extent <= visible) {
      first = 0;
      return;
    }
    first = std::clamp(first, 0, extent - visible);
    if (cursor < first) first = std::max(cursor, 0);
    if (cursor >= first + visible) first = std::min(cursor - visible + 1, extent - visible);
  };
  follow(top_, screen.rows, HostRows(), screen.cursorRow);
  follow(left_, screen.columns, columns_, screen.cursorColumn);
}

namespace {

// A wide character given one cell (a source that does not count it as two)
// takes a blank beside it as its right half; with none beside it, it shows
// as a replacement character, so that nothing after it moves or is lost.
bool HasLoneWide(const TextScreen& screen) {
  for (int row = 0; row < screen.rows; ++row)
    for (int column = 0; column < screen.columns; ++column) {
      const TextCell& cell = screen.At(row, column);
      if (cell.character >= 0x1100 && !(cell.flags & kCellContinuation) && CellWidth(cell.character) == 2 &&
          !IsWideLead(screen, row, column))
        return true;
    }
  return false;
}

TextScreen WithWideHalves(const TextScreen& screen) {
  TextScreen out = screen;
  for (int row = 0; row < out.rows; ++row)
    for (int column = 0; column < out.columns; ++column) {
      TextCell& cell = out.At(row, column);
      if (cell.character < 0x1100 || (cell.flags & kCellContinuation) || CellWidth(cell.character) != 2 ||
          IsWideLead(out, row, column))
        continue;
      TextCell* right = column + 1 < out.columns ? &out.At(row, column + 1) : nullptr;
      if (right && right->character == U' ' && right->background == cell.background) {
        right->flags |= kCellContinuation;
        ++column;
      } else {
        cell.character = 0xFFFD;
      }
    }
  return out;
}

}  // namespace

std::string TtyPainter::Paint(const TextScreen& given, int rows, int columns) {
  TextScreen mended;
  const bool lone = HasLoneWide(given);
  if (lone) mended = WithWideHalves(given);
  const TextScreen& screen = lone ? mended : given;
  std::string out;
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  bool full = !valid_ || rows != rows_ || columns != columns_ || shown_.rows != screen.rows ||
              shown_.columns != screen.columns;
  rows_ = rows;
  columns_ = columns;
  // The message goes below the screen. A screen that fills the terminal
  // leaves no line there: the message (the status: X-WAIT, a keyboard
  // error, a connection's state) stands over the lowest blank row in sight,
  // hiding none of the host's text; with no such row it takes the
  // terminal's last row while it says something, and the screen is seen
  // through the rows above it. The part of a message that repeats a row of
  // the screen in sight is left out.
  const int oldTop = top_, oldLeft = left_;
  const bool wasReserved = messageRowReserved_;
  messageRowReserved_ = false;
  FollowCursor(screen);
  int messageAt = -1;
  bool over = false;
  bool reserve = false;
  std::u16string message = screen.message;
  if (screen.messageRepeatsRow >= 0 && RowInSight(screen, screen.messageRepeatsRow))
    message.resize(std::min(message.size(), static_cast<size_t>(std::max(screen.messageRepeatsFrom, 0))));
  if (SaysSomething(message)) {
    if (screen.rows - top_ < rows_) {
      messageAt = screen.rows - top_;
    } else if (const int blank = LowestBlankRow(screen); blank >= 0) {
      messageAt = blank;
      over = true;
    } else if (rows_ >= 2) {
      reserve = true;
      messageAt = rows_ - 1;
    }
  }
  if (reserve) {
    messageRowReserved_ = true;
    FollowCursor(screen);
  }
  if (reserve != wasReserved) full = true;
  if (top_ != oldTop || left_ != oldLeft) full = true;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    pen_.known = false;
    atRow_ = atColumn_ = -1;
  }
  const bool moved = messageAt != messageAt_ || over != messageOver_;
  // The row a message stood over comes back as the screen has it.
  const int uncovered = moved && messageOver_ ? messageAt_ : -1;
  bool underChanged = false;
  const int visibleRows = std::min(screen.rows - top_, HostRows());
  const int visibleColumns = std::min(screen.columns - left_, columns_);
  for (int row = 0; row < visibleRows; ++row) {
    const int screenRow = top_ + row;
    for (int column = 0; column < visibleColumns; ++column) {
      const int screenColumn = left_ + column;
      const TextCell& cell = screen.At(screenRow, screenColumn);
      const bool wide = IsWideLead(screen, screenRow, screenColumn);
      bool changed = full || row == uncovered || cell != shown_.At(screenRow, screenColumn) ||
                     (wide && screen.At(screenRow, screenColumn + 1) != shown_.At(screenRow, screenColumn + 1));
      // A right half is drawn with its left half, unless that is out of sight.
      if ((cell.flags & kCellContinuation) && column > 0) changed = false;
      if (!changed) continue;
      // The message's row is written with the message.
      if (over && row == messageAt) {
        underChanged = true;
        continue;
      }
      WriteCell(out, screen, row, column);
      if (wide && column + 1 < visibleColumns) ++column;
    }
  }
  if (full || moved || underChanged || message != shownMessage_) {
    if (messageAt >= 0) {
      WriteMessage(out, screen, message, messageAt, over);
    } else if (messageAt_ >= 0 && !messageOver_ && !full) {
      // The line below the screen is emptied.
      WriteMessage(out, screen, u"", messageAt_, false);
    }
  }
  shownMessage_ = std::move(message);
  messageAt_ = messageAt;
  messageOver_ = over;

  const int cursorRow = screen.cursorRow - top_, cursorColumn = screen.cursorColumn - left_;
  const bool cursorShown = screen.cursorVisible && cursorRow >= 0 && cursorRow < visibleRows &&
                           cursorColumn >= 0 && cursorColumn < visibleColumns;
  const bool wasShown = cursorShownOnTty_;
  if (cursorShown) {
    if (!out.empty() || !wasShown || screen.cursorRow != shown_.cursorRow ||
        screen.cursorColumn != shown_.cursorColumn)
      Place(out, cursorRow, cursorColumn);
    if (!wasShown) out += "\x1b[?25h";
  } else if (wasShown || full) {
    out += "\x1b[?25l";
  }
  cursorShownOnTty_ = cursorShown;
  shown_ = screen;
  valid_ = true;
  return out;
}

}  // namespace qx::display
