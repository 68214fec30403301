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

// The lines of `text` no wider than `width`, broken after a blank where
// one is near enough.
std::vector<Shown> Wrapped(const Shown& line, int width) {
  std::vector<Shown> out;
  std::u16string rest = line.text;
  int key = line.key;
  do {
    size_t cut = rest.size();
    if (cut > static_cast<size_t>(width)) {
      cut = static_cast<size_t>(width);
      size_t blank = rest.rfind(u' ', cut);
      if (blank != std::u16string::npos && blank > static_cast<size_t>(width) / 2) cut = blank + 1;
    }
    out.push_back({rest.substr(0, cut), key < static_cast<int>(cut) ? key : -1});
    key = key >= static_cast<int>(cut) ? key - static_cast<int>(cut) : -1;
    rest.erase(0, cut);
  } while (!rest.empty());
  return out;
}

void PutText(TextScreen& screen, int row, int column, int width, const Shown& text, uint32_t ink,
             uint32_t paper, uint16_t flags) {
  if (row < 0 || row >= screen.rows) return;
  for (int i = 0; i < width; ++i) {
    const int at = column + i;
    if (at < 0 || at >= screen.columns) continue;
    char32_t character = i < static_cast<int>(text.text.size()) ? text.text[i] : U' ';
    // A half of a surrogate pair, or a control character, shows as a blank.
    if (character < 0x20 || (character >= 0xD800 && character <= 0xDFFF)) character = U' ';
    screen.At(row, at) = TextCell{character, ink, paper, static_cast<uint16_t>(flags | (i == text.key ? kCellUnderline : 0))};
  }
}

namespace {

void DrawBox(TextScreen& screen, const TextBox& box, int top, int left, int rows, int columns, int nesting) {
  const int widest = std::max(columns - 4, kNarrowest);
  std::vector<Shown> buttons;
  int buttonsWidth = 0;
  for (const std::u16string& label : box.buttons) {
    Shown button = WithoutKeyMarks(label, true);
    button.text = u"[ " + button.text + u" ]";
    if (button.key >= 0) button.key += 2;
    buttonsWidth += static_cast<int>(button.text.size()) + (buttons.empty() ? 0 : 2);
    buttons.push_back(button);
  }
  std::vector<Shown> given;
  int width = std::max<int>(buttonsWidth, static_cast<int>(box.title.size()) + 2);
  for (const std::u16string& line : box.lines) {
    given.push_back(WithoutKeyMarks(line, box.lineKeys));
    width = std::max<int>(width, static_cast<int>(given.back().text.size()));
  }
  width = std::clamp(width, kNarrowest, widest);
  std::vector<Shown> lines;
  int markedFirst = -1;
  for (size_t i = 0; i < given.size(); ++i) {
    if (static_cast<int>(i) == box.marked) markedFirst = static_cast<int>(lines.size());
    for (Shown& part : Wrapped(given[i], width)) lines.push_back(std::move(part));
  }
  const int height = static_cast<int>(lines.size()) + 2 + (buttons.empty() ? 0 : 2);
  const int row0 = top + std::max((rows - height) / 2, 0) + nesting;
  const int column0 = left + std::max((columns - (width + 4)) / 2, 0) + 2 * nesting;

  // The frame, its title, and the text.
  Shown edge;
  edge.text = u"\u250C" + std::u16string(static_cast<size_t>(width + 2), u'\u2500') + u"\u2510";
  if (!box.title.empty()) {
    std::u16string title = u" " + box.title.substr(0, static_cast<size_t>(width - 2)) + u" ";
    edge.text.replace(2, title.size(), title);
  }
  PutText(screen, row0, column0, width + 4, edge, kBoxInk, kBoxPaper, kCellBold);
  int row = row0 + 1;
  auto side = [&](int at) {
    PutText(screen, at, column0, 1, {u"\u2502"}, kBoxInk, kBoxPaper);
    PutText(screen, at, column0 + width + 3, 1, {u"\u2502"}, kBoxInk, kBoxPaper);
  };
  for (size_t i = 0; i < lines.size(); ++i, ++row) {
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
      PutText(screen, row, column, static_cast<int>(buttons[i].text.size()), buttons[i],
              focused ? kMarkInk : kBoxInk, focused ? kMarkPaper : kBoxPaper, focused ? kCellBold : 0);
      if (focused) {
        screen.cursorRow = row;
        screen.cursorColumn = column + 2;
      }
      column += static_cast<int>(buttons[i].text.size()) + 2;
    }
    ++row;
  }
  Shown bottom;
  bottom.text = u"\u2514" + std::u16string(static_cast<size_t>(width + 2), u'\u2500') + u"\u2518";
  PutText(screen, row, column0, width + 4, bottom, kBoxInk, kBoxPaper);
}

}  // namespace

TextScreen WithBoxes(const TextScreen& screen, const std::vector<TextBox>& boxes, int top, int left, int rows,
                     int columns) {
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
      DrawDialog(out, boxes[i], top, left, std::min(rows, out.rows - top), std::min(columns, out.columns - left));
      continue;
    }
    DrawBox(out, boxes[i], top, left, std::min(rows, out.rows - top), std::min(columns, out.columns - left),
            static_cast<int>(i));
    if (boxes[i].focused >= 0 || boxes[i].marked >= 0) out.cursorVisible = true;
  }
  return out;
}

}  // namespace qx::display
