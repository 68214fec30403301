// Message boxes and menus drawn over the cells for the text display: a
// frame with a title, the text, and a row of buttons.
#include <algorithm>

#include "platform/display/tty_screen.h"

namespace qx::display {

namespace {
// The narrowest text a box keeps, however small the terminal.
constexpr int kNarrowest = 8;
}  // namespace

Shown WithoutKeyMarks(const std::u16string& text, bool keys) {
  Shown shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (keys && text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != u'&' && shown.key < 0) shown.key = static_cast<int>(shown.text.size());
    }
    // A tab parts a menu item from its key's name.
    shown.text += text[i] == u'\t' ? u' ' : text[i];
  }
  return shown;
}

// The lines of `text` no wider than `width` cells, broken after a blank
// where one is near enough.
std::vector<Shown> Wrapped(const Shown& line, int width, bool wholeWords) {
  std::vector<Shown> out;
  std::u16string rest = line.text;
  int key = line.key;
  do {
    size_t cut = rest.size();
    if (TextWidth(rest) > width) {
      // At least one character, however wide, so that the text goes on.
      cut = std::max<size_t>(UnitsWithin(rest, width), rest.size() > 1 && rest[0] >= 0xD800 && rest[0] <= 0xDBFF ? 2 : 1);
      size_t blank = rest.rfind(u' ', cut);
      if (blank != std::u16string::npos &&
          (wholeWords ? blank > 0 : TextWidth(std::u16string_view(rest).substr(0, blank)) > width / 2))
        cut = blank + 1;
    }
    out.push_back({rest.substr(0, cut), key < static_cast<int>(cut) ? key : -1});
    key = key >= static_cast<int>(cut) ? key - static_cast<int>(cut) : -1;
    rest.erase(0, cut);
  } while (!rest.empty());
  return out;
}

void PutText(TextScreen& screen, int row, int column, int width, const Shown& text, uint32_t ink,
             uint32_t paper, uint16_t flags) {
  if (row < 0 || row >= screen.rows || width <= 0) return;
  auto put = [&](int at, char32_t character, uint16_t cellFlags) {
    if (at >= 0 && at < screen.columns) screen.At(row, at) = TextCell{character, ink, paper, cellFlags};
  };
  // A wide character cut by the edges of what is written goes as a whole.
  if (column > 0 && column < screen.columns && (screen.At(row, column).flags & kCellContinuation))
    screen.At(row, column - 1).character = U' ';
  const int end = column + width;
  if (end > 0 && end < screen.columns && (screen.At(row, end).flags & kCellContinuation)) {
    screen.At(row, end).flags &= static_cast<uint16_t>(~kCellContinuation);
    screen.At(row, end).character = U' ';
  }
  const std::u16string_view shown = text.text;
  size_t at = 0;
  for (int used = 0; used < width;) {
    char32_t character = U' ';
    uint16_t cellFlags = flags;
    if (at < shown.size()) {
      if (static_cast<int>(at) == text.key) cellFlags |= kCellUnderline;
      character = shown[at];
      if (character >= 0xD800 && character <= 0xDBFF && at + 1 < shown.size() && shown[at + 1] >= 0xDC00 &&
          shown[at + 1] <= 0xDFFF) {
        character = 0x10000 + ((character - 0xD800) << 10) + (shown[at + 1] - 0xDC00);
        ++at;
      }
      ++at;
      // A lone half of a surrogate pair, or a control character, shows as a blank.
      if (character < 0x20 || (character >= 0xD800 && character <= 0xDFFF)) character = U' ';
    }
    const int cells = CellWidth(character);
    // Half of it would not fit: a blank instead.
    if (cells == 2 && (used + 2 > width || column + used + 1 >= screen.columns)) character = U' ';
    put(column + used, character, cellFlags);
    if (character != U' ' && cells == 2) {
      put(column + used + 1, U' ', static_cast<uint16_t>(cellFlags | kCellContinuation));
      used += 2;
    } else {
      ++used;
    }
  }
}

Shown FrameTop(const std::u16string& title, int width) {
  Shown edge;
  edge.text = u"\u250C";
  int used = 1;
  if (!title.empty() && width >= 7) {
    const std::u16string_view kept = std::u16string_view(title).substr(0, UnitsWithin(title, width - 6));
    edge.text += u"\u2500 ";
    edge.text += kept;
    edge.text += u" ";
    used += 3 + TextWidth(kept);
  }
  edge.text += std::u16string(static_cast<size_t>(std::max(width - used - 1, 0)), u'\u2500');
  edge.text += u"\u2510";
  return edge;
}

POINT TextHit::PixelAt(int atRow, int atColumn) const {
  const long width = pixels.right - pixels.left, height = pixels.bottom - pixels.top;
  const long across = std::clamp(atColumn - column, 0, std::max(columns - 1, 0));
  const long down = std::clamp(atRow - row, 0, std::max(rows - 1, 0));
  return POINT{static_cast<LONG>(pixels.left + (2 * across + 1) * width / (2L * std::max(columns, 1))),
               static_cast<LONG>(pixels.top + (2 * down + 1) * height / (2L * std::max(rows, 1)))};
}

namespace {

void DrawBox(TextScreen& screen, const TextBox& box, int top, int left, int rows, int columns, int nesting,
             std::vector<TextHit>* hits, size_t index) {
  const int widest = std::max(columns - 4, kNarrowest);
  std::vector<Shown> buttons;
  int buttonsWidth = 0;
  for (const std::u16string& label : box.buttons) {
    Shown button = WithoutKeyMarks(label, true);
    // The button Return presses is bracketed as a dialog's default button
    // is, so that it is seen without colours too.
    const bool focused = static_cast<int>(buttons.size()) == box.focused;
    button.text = (focused ? u"< " : u"[ ") + button.text + (focused ? u" >" : u" ]");
    if (button.key >= 0) button.key += 2;
    buttonsWidth += TextWidth(button.text) + (buttons.empty() ? 0 : 2);
    buttons.push_back(button);
  }
  std::vector<Shown> given;
  int width = std::max<int>(buttonsWidth, TextWidth(box.title) + 2);
  for (const std::u16string& line : box.lines) {
    given.push_back(WithoutKeyMarks(line, box.lineKeys));
    width = std::max<int>(width, TextWidth(given.back().text));
  }
  width = std::clamp(width, kNarrowest, widest);
  std::vector<Shown> lines;
  std::vector<int> lineOf;  // the line given that each line shown is part of
  int markedFirst = -1;
  for (size_t i = 0; i < given.size(); ++i) {
    if (static_cast<int>(i) == box.marked) markedFirst = static_cast<int>(lines.size());
    for (Shown& part : Wrapped(given[i], width)) {
      lines.push_back(std::move(part));
      lineOf.push_back(static_cast<int>(i));
    }
  }
  auto hit = [&](int row, int column, int cells, int line, int button) {
    if (hits) hits->push_back(TextHit{row, column, 1, cells, index, line, button, {}});
  };
  const int height = static_cast<int>(lines.size()) + 2 + (buttons.empty() ? 0 : 2);
  // A box over another lies a row lower and two columns further right, as
  // far as the part shown lets it: never past the terminal's edge.
  const int row0 = std::clamp(top + std::max((rows - height) / 2, 0) + nesting, top,
                              std::max(top, top + rows - height));
  const int column0 = std::clamp(left + std::max((columns - (width + 4)) / 2, 0) + 2 * nesting, left,
                                 std::max(left, left + columns - (width + 4)));

  // The frame, its title, and the text.
  PutText(screen, row0, column0, width + 4, FrameTop(box.title, width + 4), kBoxInk, kBoxPaper, kCellBold);
  int row = row0 + 1;
  auto side = [&](int at) {
    PutText(screen, at, column0, 1, {u"\u2502"}, kBoxInk, kBoxPaper);
    PutText(screen, at, column0 + width + 3, 1, {u"\u2502"}, kBoxInk, kBoxPaper);
  };
  hit(row0, column0, width + 4, -1, -1);  // the box itself: a click there goes nowhere else
  if (hits) hits->back().rows = height;
  for (size_t i = 0; i < lines.size(); ++i, ++row) {
    hit(row, column0 + 1, width + 2, lineOf[i], -1);
    side(row);
    const bool marked = markedFirst >= 0 && static_cast<int>(i) == markedFirst;
    PutText(screen, row, column0 + 1, width + 2, {u" " + lines[i].text, lines[i].key >= 0 ? lines[i].key + 1 : -1},
            marked ? kMarkInk : kBoxInk, marked ? kMarkPaper : kBoxPaper);
    if (marked) {
      screen.cursorRow = row;
      screen.cursorColumn = column0 + 2;
    }
  }
  if (!buttons.empty()) {
    side(row);
    PutText(screen, row++, column0 + 1, width + 2, {}, kBoxInk, kBoxPaper);
    side(row);
    PutText(screen, row, column0 + 1, width + 2, {}, kBoxInk, kBoxPaper);
    int column = column0 + 2 + std::max((width - buttonsWidth) / 2, 0);
    for (size_t i = 0; i < buttons.size(); ++i) {
      const bool focused = static_cast<int>(i) == box.focused;
      PutText(screen, row, column, TextWidth(buttons[i].text), buttons[i],
              focused ? kMarkInk : kBoxInk, focused ? kMarkPaper : kBoxPaper, focused ? kCellBold : 0);
      if (focused) {
        screen.cursorRow = row;
        screen.cursorColumn = column + 2;
      }
      hit(row, column, TextWidth(buttons[i].text), -1, static_cast<int>(i));
      column += TextWidth(buttons[i].text) + 2;
    }
    ++row;
  }
  Shown bottom;
  bottom.text = u"\u2514" + std::u16string(static_cast<size_t>(width + 2), u'\u2500') + u"\u2518";
  PutText(screen, row, column0, width + 4, bottom, kBoxInk, kBoxPaper);
}

}  // namespace

TextScreen WithBoxes(const TextScreen& screen, const std::vector<TextBox>& boxes, int top, int left, int rows,
                     int columns, std::vector<TextHit>* hits) {
  if (boxes.empty()) return screen;
  TextScreen out = screen;
  // A screen smaller than the terminal (or none yet) grows to the
  // terminal's size, keeping what it holds, so that a box fits.
  if (screen.rows < rows || screen.columns < columns) {
    out.Resize(std::max(screen.rows, rows), std::max(screen.columns, columns));
    for (int row = 0; row < screen.rows; ++row)
      for (int column = 0; column < screen.columns; ++column) out.At(row, column) = screen.At(row, column);
    top = left = 0;
  }
  out.cursorVisible = false;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].dialog) {
      DrawDialog(out, boxes[i], top, left, std::min(rows, out.rows - top), std::min(columns, out.columns - left), hits,
                 i);
      continue;
    }
    DrawBox(out, boxes[i], top, left, std::min(rows, out.rows - top), std::min(columns, out.columns - left),
            static_cast<int>(i), hits, i);
    if (boxes[i].focused >= 0 || boxes[i].marked >= 0) out.cursorVisible = true;
  }
  return out;
}

}  // namespace qx::display
