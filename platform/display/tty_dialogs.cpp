// Dialogs drawn over the cells for the text display: the dialog's frame
// where its place on the screen scales to, and each control drawn by its
// kind from its state.
//
// A row of cells is about as tall as a control, so controls that stand on
// different pixel lines are given rows of their own, in order, where the
// terminal has the rows; a dialog taller than the terminal is seen through
// the rows that hold its focus.
#include <algorithm>
#include <limits>

#include "platform/display/text_lines.h"
#include "platform/display/tty_screen.h"

namespace qx::display {
namespace {

using Kind = TextControl::Kind;

constexpr uint32_t kFieldInk = 0x000000;
constexpr uint32_t kFieldPaper = 0xFFFFFF;
constexpr uint32_t kGreyInk = 0x808080;
// Tops this close (in pixels) stand on one line: a label beside its field.
constexpr int kSameLine = 5;
// What the free cells of a field one types into show.
constexpr char16_t kFree = u'_';
constexpr char16_t kNotShown[] = u"(drawn by its own code: not shown here)";
constexpr char16_t kChooseHint[] = u" Ctrl+\\ choose ";
constexpr char16_t kChoosingHint[] = u" \u2190\u2191\u2193\u2192 Return: press  Esc: done ";

struct Placed {
  const TextControl* control;
  int row = 0;   // first row, before scrolling
  int last = 0;  // last row
  int column = 0;
  int width = 1;
  int scaled = 0;  // the column its pixels scale to, before moving along
  bool besideAfter = false;  // another control stands after it on its rows
};

// Rows for the controls' lines: each pixel line a row of its own, below the
// one before, where the dialog's place scales to.
class RowMap {
 public:
  RowMap(const std::vector<TextControl>& controls, int firstRow, int top, int rows, int screenHeight)
      : top_(top), rows_(rows), height_(std::max<int>(screenHeight, 1)) {
    std::vector<int> tops;
    for (const TextControl& c : controls) tops.push_back(c.rect.top);
    std::sort(tops.begin(), tops.end());
    int previous = firstRow - 1;
    for (int y : tops) {
      if (!lines_.empty() && y - lines_.back().y < kSameLine) continue;
      const int row = std::max(Scaled(y), previous + 1);
      lines_.push_back({y, row});
      previous = row;
    }
  }
  // The row of a control whose top is `y`.
  int RowOfTop(int y) const {
    int row = lines_.empty() ? Scaled(y) : lines_.front().row;
    for (const Line& line : lines_)
      if (line.y <= y + kSameLine - 1) row = line.row;
    return row;
  }
  // The first row at or below the pixel line `y`: where a control ending
  // there no longer is.
  int RowAtOrBelow(int y) const {
    for (const Line& line : lines_)
      if (line.y >= y - 2) return line.row;
    return std::max(lines_.empty() ? 0 : lines_.back().row + 1, Scaled(y));
  }

 private:
  struct Line {
    int y;
    int row;
  };
  int Scaled(int y) const { return top_ + static_cast<int>(static_cast<long long>(y) * rows_ / height_); }
  int top_, rows_, height_;
  std::vector<Line> lines_;
};

// The mark beside row `i` of the `lines` shown from `first` of `count`
// rows: where they lie, an arrow at an end beyond which more lies.
const char16_t* ScrollMark(int i, int lines, int first, int count) {
  const bool thumb = i == (lines > 1 ? first * (lines - 1) / std::max(count - lines, 1) : 0);
  if (i == 0 && first > 0) return u"\u25B2";
  if (i == lines - 1 && first + lines < count) return u"\u25BC";
  return thumb ? u"\u2588" : u"\u2591";
}

// The text of a control with its "&" key underlined.
Shown Caption(const TextControl& c) { return WithoutKeyMarks(c.text, true); }

Shown Plain(const std::u16string& text) { return Shown{text, -1}; }

// A text's lines on one line, a blank between them.
Shown OneLine(const Shown& text) {
  Shown line;
  for (size_t i = 0; i < text.text.size(); ++i) {
    if (static_cast<int>(i) == text.key) line.key = static_cast<int>(line.text.size());
    const char16_t c = text.text[i];
    if (c == u'\r' && i + 1 < text.text.size() && text.text[i + 1] == u'\n') continue;
    line.text += c == u'\n' || c == u'\r' ? u' ' : c;
  }
  return line;
}

// `text` within `width` cells: whole, or its start and an ellipsis, so
// that a person sees it was cut.
Shown Cut(Shown text, int width) {
  while (!text.text.empty() && text.text.back() == u' ' && TextWidth(text.text) > width) text.text.pop_back();
  if (TextWidth(text.text) <= width || width < 1) return text;
  text.text.resize(UnitsWithin(text.text, width - 1));
  while (!text.text.empty() && text.text.back() == u' ') text.text.pop_back();
  if (text.key >= static_cast<int>(text.text.size())) text.key = -1;
  text.text += u"\u2026";
  return text;
}

// What a button shows of its text: a button that paints its face has its
// tooltip as its text, and shows the tip's first word, its picture (an
// arrow), as its neighbours with less room do.
Shown ButtonCaption(const TextControl& c) {
  Shown caption = Caption(c);
  if (!c.paintsItsFace) return caption;
  const size_t blank = caption.text.find(u' ');
  if (blank != std::u16string::npos && blank > 0) caption.text.resize(blank);
  if (caption.key >= static_cast<int>(caption.text.size())) caption.key = -1;
  return caption;
}

// A button's caption in its brackets within `room` cells, so that it never
// lies over its neighbour or the frame: the blanks inside the brackets go
// first, then the caption is cut with an ellipsis; a button that paints its
// face shows its picture's word (ButtonCaption), cut at the room when even
// that does not fit. `inset`: where the caption starts.
Shown ButtonText(const TextControl& c, int room, int& inset) {
  const std::u16string open = c.selected == 1 ? u"<" : u"[", close = c.selected == 1 ? u">" : u"]";
  Shown caption = ButtonCaption(c);
  Shown text = caption;
  text.text = open + u" " + text.text + u" " + close;
  if (text.key >= 0) text.key += static_cast<int>(open.size()) + 1;
  inset = 2;
  if (TextWidth(text.text) <= room) return text;
  // Too narrow for brackets: the caption's start alone.
  const int brackets = room < 3 ? 0 : 2;
  const int inner = std::max(room - brackets, 1);
  if (TextWidth(caption.text) > inner && !c.paintsItsFace && inner >= 2) {
    caption = Cut(caption, inner);
  } else if (TextWidth(caption.text) > inner) {
    size_t cut = UnitsWithin(caption.text, inner);
    const size_t blank = cut < caption.text.size() ? caption.text.rfind(u' ', cut) : std::u16string::npos;
    if (blank != std::u16string::npos && blank > 0) cut = blank;
    caption.text.resize(cut);
    if (caption.key >= static_cast<int>(cut)) caption.key = -1;
  }
  inset = brackets / 2;
  if (!brackets) return caption;
  caption.text = open + caption.text + close;
  if (caption.key >= 0) ++caption.key;
  return caption;
}

// The width a control's own text asks for.
int NaturalWidth(const TextControl& c) {
  const int text = TextWidth(OneLine(Caption(c)).text);
  switch (c.kind) {
    case Kind::kButton: return TextWidth(ButtonCaption(c).text) + 4;
    case Kind::kCheck:
    case Kind::kRadio: return text + 4;
    case Kind::kLabel:
    case Kind::kGroup: return text;
    default: return 0;
  }
}

// The cells a control needs on its row so that its text shows whole: a
// label on one row (on more, its longest word), a check box, a radio
// button, a button that shows its text, a list's or tree's longest row (and
// its arrows' column), a combo box's choice; 0 for what fits any cells
// (fields, pictures).
int Wanted(const Placed& p) {
  const TextControl& c = *p.control;
  // A label on more rows with a control after it (a field's name given
  // room for a translation) asks for its text on one line, as a label on
  // one row does, rather than breaking "Terminal type sent:" in two.
  if (c.kind == Kind::kLabel && p.last > p.row && !(p.besideAfter && TextLines(c.text).size() == 1)) {
    // A label on rows of its own wraps, but never inside a word.
    const std::u16string text = OneLine(Caption(c)).text;
    int longest = 0;
    for (size_t from = 0; from < text.size();) {
      const size_t blank = std::min(text.find(u' ', from), text.size());
      longest = std::max(longest, TextWidth(std::u16string_view(text).substr(from, blank - from)));
      from = blank + 1;
    }
    return longest;
  }
  if (c.kind == Kind::kButton && c.paintsItsFace) return 0;
  // A combo box's choice, and its arrow.
  if (c.kind == Kind::kCombo) return c.text.empty() ? 0 : TextWidth(c.text) + 2;
  if (c.kind == Kind::kList) {
    int longest = 0;
    for (const std::u16string& item : c.items) longest = std::max(longest, TextWidth(item));
    return longest + (static_cast<int>(c.items.size()) > p.last - p.row + 1 ? 1 : 0);
  }
  return c.kind == Kind::kGroup ? 0 : NaturalWidth(c);
}

// The cells a control's text takes: on one row, or (a wrapped label) on
// a row of its own.
int Asked(const Placed& p) { return std::max(NaturalWidth(*p.control), Wanted(p)); }

// Whether two controls share a row (group headings frame others: never).
bool Beside(const Placed& a, const Placed& b) {
  return a.row <= b.last && b.row <= a.last && a.control->kind != Kind::kGroup && b.control->kind != Kind::kGroup;
}

// A dialog laid out for a wide screen gives its texts fewer cells than
// their characters: each control whose text needs more cells than the
// next one on its rows leaves it moves that one (and so the rest of the
// row) along, and the frame widens for them. Where the terminal ends
// first, the controls go back toward their own cells from the right (no
// further, so that none shows less than it did there), each kept whole as
// far as it can be, and what stays too narrow is cut
// (visibly, by its drawing); a picture gives up cells instead, as long as
// it keeps half of them. `rightmost`: the last column inside a frame at
// the terminal's edge.
void MoveAlong(std::vector<Placed>& placed, int rightmost) {
  std::vector<size_t> order(placed.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return placed[a].scaled < placed[b].scaled; });
  // Controls that start at one pixel column (a column of fields beside
  // their labels) stay in one column of cells.
  for (size_t round = 0; round <= placed.size(); ++round) {
    for (size_t k = 0; k < order.size(); ++k) {
      Placed& q = placed[order[k]];
      for (size_t j = 0; j < k; ++j) {
        const Placed& r = placed[order[j]];
        if (!Beside(r, q) || r.scaled >= q.scaled) continue;
        const int wanted = Wanted(r);
        // What needs no more keeps the cells it had before the next.
        q.column = std::max(q.column, wanted > r.width ? r.column + wanted + 1 : q.scaled + r.column - r.scaled);
      }
    }
    bool aligned = true;
    for (Placed& q : placed)
      for (const Placed& other : placed)
        if (other.column > q.column && other.control->rect.left == q.control->rect.left &&
            q.control->kind != Kind::kGroup && other.control->kind != Kind::kGroup) {
          q.column = other.column;
          aligned = false;
        }
    if (aligned) break;
  }
  for (size_t k = order.size(); k-- > 0;) {
    Placed& q = placed[order[k]];
    const int wanted = Wanted(q);
    int right = rightmost + 1;
    for (size_t j = k + 1; j < order.size(); ++j) {
      const Placed& s = placed[order[j]];
      if (Beside(q, s) && q.scaled < s.scaled) right = std::min(right, s.column - (wanted > q.width ? 1 : 0));
    }
    const int width = std::max(q.width, wanted);
    if (q.column + width <= right) continue;
    // A picture scales to the cells it is given, and a field one types
    // into scrolls: each gives up some at its right (up to half) rather
    // than the texts before it.
    const bool picture = q.control->kind == Kind::kOther && !q.control->picture.empty();
    const bool field = q.control->kind == Kind::kEdit && !q.control->multiline;
    if ((picture || field) && q.column > q.scaled && (right - q.column) * 2 >= q.width) {
      q.width = right - q.column;
      continue;
    }
    q.column = std::max(q.scaled, right - width);
  }
}


class Drawer {
 public:
  Drawer(TextScreen& screen, int shift, int top, int bottom) : screen_(screen), shift_(shift), top_(top), bottom_(bottom) {}

  // Text on a virtual row, when the row is in the part shown.
  void Put(int row, int column, int width, const Shown& text, uint32_t ink, uint32_t paper, uint16_t flags = 0) {
    const int at = row - shift_;
    if (at < top_ || at > bottom_ || width <= 0) return;
    PutText(screen_, at, column, width, text, ink, paper, flags);
  }
  void Cursor(int row, int column) {
    const int at = row - shift_;
    if (at < top_ || at > bottom_) return;
    screen_.cursorRow = at;
    screen_.cursorColumn = std::clamp(column, 0, std::max(screen_.columns - 1, 0));
    screen_.cursorVisible = true;
  }

  void Control(const Placed& p) {
    const TextControl& c = *p.control;
    const uint32_t ink = c.enabled ? kBoxInk : kGreyInk;
    const bool mark = c.focused;
    switch (c.kind) {
      case Kind::kLabel: {
        Shown text = Caption(c);
        int lines = p.last - p.row + 1;
        std::vector<Shown> wrapped;
        const std::vector<std::u16string> paragraphs = TextLines(text.text);
        // On one row a label shows as much of its text as fits.
        if (lines == 1) wrapped.push_back(Cut(OneLine(text), std::max(p.width, 1)));
        else
          for (const std::u16string& line : paragraphs)
            for (Shown& part : Wrapped(Plain(line), std::max(p.width, 1), true)) wrapped.push_back(std::move(part));
        if (lines > 1 && wrapped.size() == 1 && paragraphs.size() == 1) wrapped[0].key = text.key;
        // More lines than rows: the last row says that the text goes on.
        if (static_cast<int>(wrapped.size()) > lines) {
          std::u16string& shown = wrapped[static_cast<size_t>(lines - 1)].text;
          while (!shown.empty() && shown.back() == u' ') shown.pop_back();
          shown.resize(UnitsWithin(shown, std::max(p.width, 1) - 1));
          shown += u"\u2026";
        }
        for (int i = 0; i < lines; ++i) {
          Shown line = i < static_cast<int>(wrapped.size()) ? wrapped[static_cast<size_t>(i)] : Shown{};
          const int room = p.width - TextWidth(line.text);
          int indent = c.selected == 1 ? room / 2 : c.selected == 2 ? room : 0;
          indent = std::max(indent, 0);
          line.text.insert(0, static_cast<size_t>(indent), u' ');
          if (line.key >= 0) line.key += indent;
          Put(p.row + i, p.column, p.width, line, ink, kBoxPaper);
        }
        break;
      }
      case Kind::kGroup: {
        Shown heading = Caption(c);
        heading.text = u"\u2500 " + heading.text + u" ";
        if (heading.key >= 0) heading.key += 2;
        heading.text += std::u16string(static_cast<size_t>(std::max(p.width - TextWidth(heading.text), 0)), u'\u2500');
        Put(p.row, p.column, p.width, heading, ink, kBoxPaper);
        break;
      }
      case Kind::kButton: {
        int inset = 0;
        const Shown text = ButtonText(c, p.width, inset);
        const int room = std::max(p.width - TextWidth(text.text), 0) / 2;
        Put(p.row, p.column, room, {}, ink, kBoxPaper);
        Put(p.row, p.column + room, std::min(TextWidth(text.text), p.width), text, mark ? kMarkInk : ink,
            mark ? kMarkPaper : kBoxPaper, mark ? kCellBold : 0);
        if (mark) Cursor(p.row, p.column + room + inset);
        break;
      }
      case Kind::kCheck:
      case Kind::kRadio: {
        const bool radio = c.kind == Kind::kRadio;
        const char16_t* box = radio ? (c.selected == 1 ? u"(*) " : u"( ) ")
                                    : (c.selected == 1 ? u"[x] " : c.selected == 2 ? u"[-] " : u"[ ] ");
        // The box stays whole, and its text is cut after it (the ellipsis
        // alone where no letter fits beside it).
        Shown text = Caption(c);
        if (p.width > 4) text = Cut(text, p.width - 4);
        else if (p.width == 4) text = Plain(u"\u2026");
        text.text.insert(0, p.width == 4 ? std::u16string(box, 3) : std::u16string(box));
        if (text.key >= 0) text.key += 4;
        Put(p.row, p.column, p.width, text, mark ? kMarkInk : ink, mark ? kMarkPaper : kBoxPaper);
        if (mark) Cursor(p.row, p.column + 1);
        break;
      }
      case Kind::kEdit: Edit(p, ink); break;
      case Kind::kCombo: {
        const int field = std::max(p.width - 2, 0);
        const Shown text = Cut(Plain(c.text), field);
        Put(p.row, p.column, field, text, mark ? kMarkInk : kFieldInk, mark ? kMarkPaper : kFieldPaper);
        Put(p.row, p.column + field, p.width - field, Plain(u" \u25BC"), ink, kBoxPaper);
        if (mark) Cursor(p.row, p.column);
        break;
      }
      case Kind::kList: List(p, ink); break;
      case Kind::kTabs: Tabs(p, ink); break;
      case Kind::kProgress: {
        const int inner = std::max(p.width - 2, 1);
        const int filled = c.maximum > 0 ? std::clamp(c.value * inner / c.maximum, 0, inner) : 0;
        std::u16string bar = u"[" + std::u16string(static_cast<size_t>(filled), u'\u2588') +
                             std::u16string(static_cast<size_t>(inner - filled), u' ') + u"]";
        Put(p.row, p.column, p.width, Plain(bar), ink, kBoxPaper);
        break;
      }
      case Kind::kOther: {
        if (!c.picture.empty()) {
          Picture(p);
          break;
        }
        const int lines = p.last - p.row + 1;
        std::vector<std::u16string> shown = TextLines(kNotShown);
        if (!c.text.empty()) shown.push_back(c.text);
        for (int i = 0; i < lines; ++i)
          Put(p.row + i, p.column, p.width, Plain(i < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(i)] : u""),
              ink, kBoxPaper);
        if (mark) Cursor(p.row, p.column);
        break;
      }
    }
  }

 private:
  void Edit(const Placed& p, uint32_t ink) {
    const TextControl& c = *p.control;
    const int lines = c.multiline ? p.last - p.row + 1 : 1;
    const int width = std::max(p.width, 1);
    const uint32_t paper = c.enabled ? kFieldPaper : kBoxPaper;
    if (!c.multiline) {
      const std::u16string_view text = c.text;
      const size_t caret = static_cast<size_t>(std::clamp(c.caret < 0 ? 0 : c.caret, 0, static_cast<int>(text.size())));
      // The first character shown: the caret stays inside the field.
      size_t from = 0;
      while (from < caret && TextWidth(text.substr(from, caret - from)) > width - 1)
        from += text[from] >= 0xD800 && text[from] <= 0xDBFF && from + 1 < caret ? 2 : 1;
      std::u16string shown(text.substr(from));
      // The free cells of a field one types into show where the typing goes.
      if (c.enabled && !c.readOnly) shown.append(static_cast<size_t>(std::max(width - TextWidth(shown), 0)), kFree);
      Put(p.row, p.column, width, Plain(shown), kFieldInk, paper, c.focused ? 0 : kCellUnderline);
      if (c.focused) Cursor(p.row, p.column + TextWidth(text.substr(from, caret - from)));
      return;
    }
    // Wrapped to the field, the caret's place found as the text is laid.
    std::vector<std::u16string> rows;
    int caretRow = 0, caretColumn = 0;
    const std::vector<std::u16string> paragraphs = TextLines(c.text);
    const auto lay = [&](int room) {
      rows.clear();
      int at = 0;
      for (size_t i = 0; i < paragraphs.size(); ++i) {
        const std::u16string& paragraph = paragraphs[i];
        const int length = static_cast<int>(paragraph.size());
        size_t start = 0;
        for (const Shown& part : Wrapped(Plain(paragraph), room)) {
          const int size = static_cast<int>(part.text.size());
          if (c.caret >= at + static_cast<int>(start) && c.caret <= at + static_cast<int>(start) + size) {
            caretRow = static_cast<int>(rows.size());
            caretColumn = TextWidth(
                std::u16string_view(part.text).substr(0, static_cast<size_t>(c.caret - at - static_cast<int>(start))));
          }
          rows.push_back(part.text);
          start += static_cast<size_t>(size);
        }
        // The line end the text had ("\r\n" counts two).
        at += length + (i + 1 < paragraphs.size() ? (c.text.find(u"\r\n") != std::u16string::npos ? 2 : 1) : 0);
      }
    };
    lay(width);
    // More lines than rows (a long description): the last column shows
    // where the rows shown lie, as a list's does.
    const bool more = static_cast<int>(rows.size()) > lines && width > 2;
    const int room = more ? width - 1 : width;
    if (more) lay(room);
    const int count = static_cast<int>(rows.size());
    int first = std::clamp(c.top, 0, std::max(count - lines, 0));
    if (c.focused) {
      if (caretRow < first) first = caretRow;
      if (caretRow >= first + lines) first = caretRow - lines + 1;
    }
    for (int i = 0; i < lines; ++i) {
      const size_t index = static_cast<size_t>(first + i);
      Put(p.row + i, p.column, room, Plain(index < rows.size() ? rows[index] : u""), kFieldInk, paper);
      if (more) Put(p.row + i, p.column + room, 1, Plain(ScrollMark(i, lines, first, count)), ink, kBoxPaper);
    }
    if (c.focused) Cursor(p.row + caretRow - first, p.column + std::min(caretColumn, room - 1));
  }

  // The tabs in a row, each whole, the chosen one in brackets. A strip
  // wider than its row is seen from the tab that keeps the chosen one in
  // view, with an arrow at each end where more tabs lie beyond.
  void Tabs(const Placed& p, uint32_t ink) {
    const TextControl& c = *p.control;
    const int count = static_cast<int>(c.items.size());
    std::vector<Shown> tabs;
    int total = 0;
    for (int i = 0; i < count; ++i) {
      const bool chosen = i == c.selected;
      tabs.push_back(WithoutKeyMarks((chosen ? u"[" : u" ") + c.items[static_cast<size_t>(i)] + (chosen ? u"]" : u" "),
                                     true));
      total += TextWidth(tabs.back().text);
    }
    Put(p.row, p.column, p.width, {}, ink, kBoxPaper);
    const bool scrolled = total > p.width;
    // The cells between the arrows; the arrows take one each when needed.
    const int room = scrolled ? std::max(p.width - 2, 1) : p.width;
    const auto widthOf = [&](int i) { return TextWidth(tabs[static_cast<size_t>(i)].text); };
    int first = 0;
    if (scrolled && c.selected >= 0 && c.selected < count) {
      int used = 0;
      for (int i = c.selected; i >= 0 && used + widthOf(i) <= room; --i) {
        used += widthOf(i);
        first = i;
      }
    }
    int column = p.column + (scrolled ? 1 : 0);
    const int end = column + room;
    int last = first - 1;
    for (int i = first; i < count && (column + widthOf(i) <= end || i == first); ++i) {
      const bool chosen = i == c.selected;
      const int width = std::min(widthOf(i), end - column);
      const bool lit = chosen && c.focused;
      Put(p.row, column, width, tabs[static_cast<size_t>(i)], lit ? kMarkInk : ink, lit ? kMarkPaper : kBoxPaper,
          chosen ? kCellBold : 0);
      if (lit) Cursor(p.row, column + 1);
      column += width;
      last = i;
    }
    if (first > 0) Put(p.row, p.column, 1, Plain(u"\u25C2"), ink, kBoxPaper);
    if (last + 1 < count) Put(p.row, p.column + p.width - 1, 1, Plain(u"\u25B8"), ink, kBoxPaper);
  }

  void List(const Placed& p, uint32_t ink) {
    const TextControl& c = *p.control;
    const int lines = p.last - p.row + 1;
    const int count = static_cast<int>(c.items.size());
    int first = std::clamp(c.top, 0, std::max(count - 1, 0));
    if (c.selected >= 0) {
      if (c.selected < first) first = c.selected;
      if (c.selected >= first + lines) first = c.selected - lines + 1;
    }
    const bool more = count > lines;
    const int width = more ? p.width - 1 : p.width;
    for (int i = 0; i < lines; ++i) {
      const int index = first + i;
      const bool chosen = index == c.selected;
      const uint32_t rowInk = chosen ? (c.focused ? kMarkInk : kFieldPaper) : c.enabled ? kFieldInk : ink;
      const uint32_t rowPaper = chosen ? (c.focused ? kMarkPaper : kGreyInk) : kFieldPaper;
      Put(p.row + i, p.column, width, Cut(Plain(index < count ? c.items[static_cast<size_t>(index)] : u""), width),
          rowInk, rowPaper);
      if (more) Put(p.row + i, p.column + width, 1, Plain(ScrollMark(i, lines, first, count)), ink, kBoxPaper);
      if (chosen && c.focused) Cursor(p.row + i, p.column);
    }
    if (c.focused && (c.selected < first || c.selected >= first + lines)) Cursor(p.row, p.column);
  }

  // What the window drew, cell by cell: each cell on the colour most of its
  // pixels have, a line through it as a line character, and the window's
  // runs of text as characters where their middles fall; the chosen run in
  // reverse with the cursor on it.
  void Picture(const Placed& p) {
    const TextControl& c = *p.control;
    const int width = c.rect.right - c.rect.left, height = c.rect.bottom - c.rect.top;
    const int rows = p.last - p.row + 1, columns = std::max(p.width, 1);
    if (width <= 0 || height <= 0 || c.picture.size() != static_cast<size_t>(width) * height) return;
    const std::vector<Run> runs = Runs(c.marks, rows, columns, width, height);
    // A row of labels has no room for the edges above and below them.
    std::vector<bool> labelled(static_cast<size_t>(rows));
    for (const Run& run : runs)
      if (run.row < rows) labelled[static_cast<size_t>(run.row)] = true;
    // The labels' own pixels are shown as their text, never as edges.
    Drawn drawn{c.picture, std::vector<bool>(c.picture.size()), width, height};
    for (const TextMark& m : c.marks)
      for (int y = std::max<int>(m.box.top, 0); y < std::min<int>(m.box.bottom, height); ++y)
        for (int x = std::max<int>(m.box.left, 0); x < std::min<int>(m.box.right, width); ++x)
          drawn.label[static_cast<size_t>(y) * width + x] = true;
    const size_t cells = static_cast<size_t>(rows) * columns;
    std::vector<uint32_t> paper(cells), inks(cells);
    std::vector<char16_t> lines(cells);
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < columns; ++k) {
        const size_t at = static_cast<size_t>(r) * columns + k;
        const RECT block = PixelsOf(r, k, rows, columns, width, height);
        paper[at] = inks[at] = MostOf(c.picture, width, Widened(block, 1, 1, width, height));
        lines[at] = *LineThrough(drawn, block, paper[at], inks[at], !labelled[static_cast<size_t>(r)]);
      }
    JoinLines(lines, inks, rows, columns);
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < columns; ++k) {
        const size_t at = static_cast<size_t>(r) * columns + k;
        Put(p.row + r, p.column + k, 1, Plain(std::u16string(1, lines[at])), inks[at], paper[at]);
      }
    // The keys go to it (a view of a framed window): the cursor says so.
    if (c.focused) Cursor(p.row, p.column);
    bool leftOut = false;
    for (const Run& run : runs) {
      if (run.row >= rows || run.text.empty()) {
        leftOut = leftOut || !c.marks[run.mark].text.empty();
        continue;
      }
      const TextMark& m = c.marks[run.mark];
      const bool chosen = static_cast<int>(run.mark) == c.selected;
      for (size_t k = 0; k < run.text.size(); ++k) {
        // A character stands on the paper right under it, where a cell's
        // pixels also take in other lines (a marked line of a screen,
        // shown in reverse between lines that are not).
        uint32_t back = paper[static_cast<size_t>(run.row) * columns + run.first + static_cast<int>(k)];
        if (k < m.text.size()) {
          const int64_t count = static_cast<int64_t>(m.text.size()), across = int64_t{m.box.right} - m.box.left;
          const RECT under{static_cast<LONG>(std::clamp<int64_t>(m.box.left + across * static_cast<int64_t>(k) / count, 0, width)),
                           std::clamp<LONG>(m.box.top, 0, height),
                           static_cast<LONG>(std::clamp<int64_t>(m.box.left + across * static_cast<int64_t>(k + 1) / count, 0, width)),
                           std::clamp<LONG>(m.box.bottom, 0, height)};
          if (under.left < under.right && under.top < under.bottom) back = MostOf(c.picture, width, under);
        }
        const uint32_t ink = Contrasting(m.ink, back);
        Put(p.row + run.row, p.column + run.first + static_cast<int>(k), 1, Plain(run.text.substr(k, 1)),
            chosen ? back : ink, chosen ? ink : back, chosen ? kCellBold : 0);
      }
      if (chosen) Cursor(p.row + run.row, p.column + run.first);
    }
    // Lines of text the rows cannot hold: the last cell says that more
    // lies below.
    if (leftOut) {
      const size_t at = static_cast<size_t>(rows - 1) * columns + columns - 1;
      Put(p.row + rows - 1, p.column + columns - 1, 1, Plain(u"\u2026"), Contrasting(kBoxInk, paper[at]), paper[at]);
    }
  }

  // A run of text in the cells of a picture.
  struct Run {
    size_t mark = 0;
    int row = 0;  // `rows` and past: no row is left for it
    int first = 0;
    std::u16string text;
  };
  // A row of cells is taller than a line of text, and a letter wider than
  // its pixels: a run that would cover one laid before it on its row goes
  // after it (a blank between, none where their boxes touch) when the two
  // stand on one pixel line (its
  // middle within the other's height; the runs of a line keep their
  // order), and down a row when it stands lower, so that no text is
  // written over another; runs that cover none stay where they scale to. One that
  // reaches the picture's edge shows its start and an ellipsis; one no row
  // has room for is left out (`row` is `rows`).
  static std::vector<Run> Runs(const std::vector<TextMark>& marks, int rows, int columns, int width, int height) {
    std::vector<size_t> order(marks.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return marks[a].box.top != marks[b].box.top ? marks[a].box.top < marks[b].box.top
                                                  : marks[a].box.left < marks[b].box.left;
    });
    std::vector<Run> runs;
    for (const size_t i : order) {
      const TextMark& m = marks[i];
      const int length = static_cast<int>(m.text.size());
      const int middle = (m.box.left + m.box.right) / 2 * columns / width;
      const int natural = std::clamp(middle - length / 2, 0, std::max(columns - length, 0));
      Run run;
      run.mark = i;
      run.row = std::clamp((m.box.top + m.box.bottom) / 2 * rows / height, 0, rows - 1);
      run.first = natural;
      for (bool moved = true; moved && run.row < rows;) {
        moved = false;
        for (const Run& other : runs) {
          const int end = other.first + static_cast<int>(other.text.size());
          if (other.row != run.row || other.text.empty() || run.first >= end) continue;
          const RECT& box = marks[other.mark].box;
          const bool sameLine = (m.box.top + m.box.bottom) / 2 >= box.top && (m.box.top + m.box.bottom) / 2 < box.bottom;
          // On one line the runs keep their order; one that touches the
          // run before it (a cell of another colour, a cursor on it) reads
          // on from it without a blank.
          if (sameLine && box.left <= m.box.left) {
            run.first = box.right >= m.box.left ? end : end + 1;
          } else if (run.first + std::max(length, 1) <= other.first) {
            continue;
          } else {
            ++run.row;
            run.first = natural;
          }
          moved = true;
          break;
        }
      }
      const int room = columns - run.first;
      if (room >= length) {
        run.text = m.text;
      } else if (room > 0) {
        run.text = m.text.substr(0, static_cast<size_t>(room - 1)) + u"\u2026";
      }
      runs.push_back(std::move(run));
    }
    return runs;
  }

  // Cells scaled down from pixels break an edge where the pixels between
  // two keys fall in one cell, and cross it where a key's side falls in
  // another: an across edge runs on over a gap of a cell or two, a row
  // whose across pieces cover less than half of it holds only pieces of
  // the keys' pictures, an across edge crosses or meets each edge that
  // goes on above or below it, and the frame stands for the outer edges.
  static void JoinLines(std::vector<char16_t>& lines, std::vector<uint32_t>& inks, int rows, int columns) {
    const auto at = [&](int r, int k) { return static_cast<size_t>(r) * columns + k; };
    const auto across = [](char16_t c) { return c == u'\u2500' || c == u'\u253C'; };
    const auto down = [](char16_t c) { return c == u'\u2502' || c == u'\u253C'; };
    for (int r = 0; r < rows; ++r) {
      // The picture's outer edges down are the dialog's frame.
      for (const int side : {0, columns - 1}) {
        char16_t& c = lines[at(r, side)];
        c = c == u'\u2502' ? u' ' : c == u'\u253C' ? u'\u2500' : c;
      }
      for (int k = 1; k + 1 < columns; ++k) {
        if (lines[at(r, k)] != u' ' || !across(lines[at(r, k - 1)])) continue;
        const int next = across(lines[at(r, k + 1)])                                                   ? k + 1
                         : k + 2 < columns && lines[at(r, k + 1)] == u' ' && across(lines[at(r, k + 2)]) ? k + 2
                                                                                                       : -1;
        for (int gap = k; next > 0 && gap < next; ++gap) {
          lines[at(r, gap)] = u'\u2500';
          inks[at(r, gap)] = inks[at(r, k - 1)];
        }
      }
      int pieces = 0;
      for (int k = 0; k < columns; ++k) pieces += across(lines[at(r, k)]);
      if (pieces * 2 >= columns) continue;
      for (int k = 0; k < columns; ++k)
        if (lines[at(r, k)] == u'\u2500') lines[at(r, k)] = u' ';
    }
    std::vector<char16_t> joined = lines;
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < columns; ++k) {
        if (!across(lines[at(r, k)])) continue;
        const bool up = r > 0 && down(lines[at(r - 1, k)]);
        const bool below = r + 1 < rows && down(lines[at(r + 1, k)]);
        joined[at(r, k)] = up && below ? u'\u253C' : up ? u'\u2534' : below ? u'\u252C' : u'\u2500';
      }
    lines.swap(joined);
  }

  // The pixels a cell of the picture stands for: at least one.
  static RECT PixelsOf(int row, int column, int rows, int columns, int width, int height) {
    RECT block{column * width / columns, row * height / rows, (column + 1) * width / columns,
               (row + 1) * height / rows};
    block.right = std::max(block.right, block.left + 1);
    block.bottom = std::max(block.bottom, block.top + 1);
    return block;
  }
  static uint32_t MostOf(const std::vector<uint32_t>& pixels, int width, const RECT& block) {
    std::vector<std::pair<uint32_t, int>> counts;
    for (int y = block.top; y < block.bottom; ++y)
      for (int x = block.left; x < block.right; ++x) {
        const uint32_t pixel = pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == pixel; });
        if (it == counts.end()) counts.push_back({pixel, 1});
        else ++it->second;
      }
    return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
             return a.second < b.second;
           })->first;
  }
  // A window's picture and which of its pixels belong to a label.
  struct Drawn {
    const std::vector<uint32_t>& pixels;
    std::vector<bool> label;
    int width, height;
  };
  // The block grown by `across` pixels to each side and `down` above and
  // below, within the picture.
  static RECT Widened(const RECT& block, int across, int down, int width, int height) {
    return {std::max<int>(block.left - across, 0), std::max<int>(block.top - down, 0),
            std::min<int>(block.right + across, width), std::min<int>(block.bottom + down, height)};
  }
  // An edge through the block: a row of pixels in another colour than its
  // paper across the block (taken three pixels wide at least, so that a
  // down edge alone is not one), or a column down three quarters of it at
  // least (a cell's block often reaches a pixel past the edge's end); the
  // paper is the colour most of the pixels around the block have, so that
  // a block no wider than the edge still shows it.
  static const char16_t* LineThrough(const Drawn& d, const RECT& block, uint32_t back, uint32_t& ink,
                                     bool acrossToo) {
    const auto line = [&](int x, int y) {
      const size_t at = static_cast<size_t>(y) * d.width + x;
      return !d.label[at] && (d.pixels[at] & 0xFFFFFF) != back;
    };
    bool across = false, down = false;
    const RECT wide = block.right - block.left < 3 ? Widened(block, 1, 0, d.width, d.height) : block;
    for (int y = block.top; y < block.bottom && !across && acrossToo; ++y) {
      bool whole = wide.right - wide.left > 1;
      for (int x = wide.left; x < wide.right && whole; ++x) whole = line(x, y);
      if (whole) {
        across = true;
        ink = d.pixels[static_cast<size_t>(y) * d.width + block.left] & 0xFFFFFF;
      }
    }
    const int tall = block.bottom - block.top;
    for (int x = block.left; x < block.right && !down && tall > 1; ++x) {
      int run = 0;
      for (int y = block.top; y < block.bottom && !down; ++y)
        if ((run = line(x, y) ? run + 1 : 0) * 4 >= tall * 3) {
          down = true;
          ink = d.pixels[static_cast<size_t>(y) * d.width + x] & 0xFFFFFF;
        }
    }
    return across && down ? u"\u253C" : across ? u"\u2500" : down ? u"\u2502" : u" ";
  }
  // The ink, or black or white where it would not stand out from the paper.
  static uint32_t Contrasting(uint32_t ink, uint32_t paper) {
    const auto light = [](uint32_t c) { return ((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF); };
    const int difference = static_cast<int>(light(ink)) - static_cast<int>(light(paper));
    if (std::abs(difference) >= 600) return ink & 0xFFFFFF;
    return light(paper) > 1275 ? 0x000000 : 0xFFFFFF;
  }

  TextScreen& screen_;
  int shift_;
  int top_;
  int bottom_;
};

}  // namespace

void DrawDialog(TextScreen& screen, const TextBox& box, int top, int left, int rows, int columns,
                std::vector<TextHit>* hits, size_t index) {
  if (rows < 3 || columns < 8) return;
  const int screenWidth = std::max<int>(box.screen.cx, 1), screenHeight = std::max<int>(box.screen.cy, 1);
  auto column = [&](int x) {
    return std::clamp(left + static_cast<int>(static_cast<long long>(x) * columns / screenWidth), left,
                      left + columns - 1);
  };
  auto scaledRow = [&](int y) { return top + static_cast<int>(static_cast<long long>(y) * rows / screenHeight); };

  // The frame: where the place scales to, wide enough for the title.
  int frameLeft = column(box.place.left);
  // A main window takes the terminal to its right edge, so that no page
  // or row it shows widens it.
  int frameRight = box.fillsTerminal ? left + columns - 1 : std::max(column(box.place.right) - 1, frameLeft + 2);
  const int titleWidth = TextWidth(box.title) + 6;
  if (frameRight - frameLeft + 1 < titleWidth) {
    frameRight = std::min(frameLeft + titleWidth - 1, left + columns - 1);
    frameLeft = std::max(left, std::min(frameLeft, frameRight - titleWidth + 1));
  }
  const int frameTop = std::clamp(scaledRow(box.place.top), top, top + rows - 1);

  // The controls on rows of their own, below the frame's top.
  const RowMap map(box.controls, frameTop + 1, top, rows, screenHeight);
  std::vector<Placed> placed;
  for (const TextControl& c : box.controls) {
    Placed p{&c};
    p.row = map.RowOfTop(c.rect.top);
    const bool tall = c.kind == Kind::kList || c.kind == Kind::kOther || (c.kind == Kind::kEdit && c.multiline) ||
                      c.kind == Kind::kLabel;
    p.last = tall ? std::max(p.row, map.RowAtOrBelow(c.rect.bottom) - 1) : p.row;
    p.column = std::clamp(column(c.rect.left), frameLeft + 1, frameRight - 1);
    p.width = std::max(column(c.rect.right) - p.column, 1);
    p.scaled = p.column;
    placed.push_back(p);
  }
  for (Placed& p : placed)
    for (const Placed& other : placed)
      if (&other != &p && Beside(p, other) && other.scaled > p.scaled) p.besideAfter = true;
  // A frame that its controls would widen past the terminal's right edge
  // first moves left, as far as the terminal goes.
  MoveAlong(placed, std::numeric_limits<int>::max() / 2);
  int reach = frameRight;
  for (const Placed& p : placed) {
    reach = std::max(reach, p.column + Wanted(p));
    if (p.column > p.scaled) reach = std::max(reach, p.column + std::min(p.width, frameRight - p.scaled));
  }
  const int back = std::clamp(reach - (left + columns - 1), 0, std::max(frameLeft - left, 0));
  frameLeft -= back;
  frameRight -= back;
  for (Placed& p : placed) p.column = p.scaled -= back;
  MoveAlong(placed, left + columns - 2);
  // The last control of its rows whose text needs more cells than the frame
  // leaves it, or that moved along, widens the frame, as far as the terminal
  // goes (a dialog drawn for a wide screen scales to fewer cells than its
  // texts take).
  const int scaledRight = frameRight;
  for (const Placed& p : placed) {
    bool last = p.control->kind != Kind::kGroup;
    for (const Placed& other : placed)
      if (&other != &p && other.column > p.column && other.row <= p.last && other.last >= p.row &&
          other.control->kind != Kind::kGroup)
        last = false;
    if (!last) continue;
    int wanted = p.column + Asked(p);
    if (p.column > p.scaled) wanted = std::max(wanted, p.column + std::min(p.width, scaledRight - p.scaled));
    frameRight = std::max(frameRight, std::min(wanted, left + columns - 1));
  }
  // A text a little wider than its pixels gives it takes the free cells
  // after it on its rows.
  for (Placed& p : placed) {
    int limit = frameRight - 1;
    for (const Placed& other : placed)
      if (&other != &p && other.column > p.column && other.row <= p.last && other.last >= p.row &&
          other.control->kind != Kind::kGroup)
        limit = std::min(limit, other.column - 2);
    const int wanted = std::max(p.width, Asked(p));
    p.width = std::max(std::min(wanted, limit - p.column + 1), std::min(p.width, frameRight - p.column));
  }
  // A picture whose lines of text need more cells than it has takes the
  // free cells before it on its rows: what texts beside it leave (a list's
  // longest row) and up to half of another picture's, never a field's.
  for (Placed& p : placed) {
    const TextControl& c = *p.control;
    if (c.kind != Kind::kOther || c.picture.empty()) continue;
    int need = 0;
    for (const TextMark& m : c.marks) need = std::max(need, static_cast<int>(m.text.size()) + 1);
    if (need <= p.width) continue;
    int from = frameLeft + 1;
    for (const Placed& other : placed) {
      if (&other == &p || !Beside(other, p) || other.column >= p.column) continue;
      const bool picture = other.control->kind == Kind::kOther && !other.control->picture.empty();
      const int keeps = picture ? (other.width + 1) / 2 : Wanted(other) > 0 ? Wanted(other) : other.width;
      from = std::max(from, other.column + keeps + 1);
    }
    const int move = std::clamp(need - p.width, 0, std::max(p.column - from, 0));
    if (move == 0) continue;
    p.column -= move;
    p.width += move;
    for (Placed& other : placed)
      if (&other != &p && Beside(other, p) && other.column < p.column)
        other.width = std::min(other.width, std::max(p.column - 1 - other.column, 1));
  }
  // A button whose caption needs more cells than that has three at least (a
  // letter between its brackets), up to the next control when it must, and
  // takes the free cells before it on its row (one at the frame's right
  // edge, whose caption went past the frame).
  for (Placed& p : placed) {
    const int need = p.control->kind == Kind::kButton ? NaturalWidth(*p.control) - p.width : 0;
    if (need <= 0) continue;
    int from = frameLeft + 1, to = frameRight;
    for (const Placed& other : placed) {
      if (&other == &p || other.row > p.last || other.last < p.row || other.control->kind == Kind::kGroup) continue;
      if (other.column < p.column) from = std::max(from, other.column + other.width + 1);
      if (other.column > p.column) to = std::min(to, other.column);
    }
    if (p.width < 3) p.width = std::max(p.width, std::min(3, to - p.column));
    const int move = std::min(NaturalWidth(*p.control) - p.width, p.column - from);
    if (move > 0) {
      p.column -= move;
      p.width += move;
    }
    // Still short (OK and Cancel at the right edge of a sheet as wide as
    // the terminal): the button before it moves left into free cells.
    const auto onItsRows = [&](const Placed& other) {
      return &other != &p && other.row <= p.last && other.last >= p.row && other.control->kind != Kind::kGroup;
    };
    Placed* before = nullptr;
    for (Placed& other : placed)
      if (onItsRows(other) && other.column < p.column && (!before || other.column > before->column)) before = &other;
    const int still = NaturalWidth(*p.control) - p.width;
    if (still <= 0 || !before || before->control->kind != Kind::kButton) continue;
    int free = frameLeft + 1;
    for (const Placed& other : placed)
      if (onItsRows(other) && &other != before && other.column < before->column)
        free = std::max(free, other.column + other.width + 1);
    // A blank between them.
    const int gap = std::max(0, before->column + before->width + 1 - p.column);
    const int room = std::max(0, before->column - free);
    const int moved = std::min(room, still + gap), taken = std::clamp(moved - gap, 0, still);
    before->column -= moved;
    p.column -= taken;
    p.width += taken;
  }
  int added = 0;  // rows given to labels below
  const auto footOf = [&] {
    int foot = std::max(scaledRow(box.place.bottom) - 1 + added, frameTop + 2);
    for (const Placed& p : placed) foot = std::max(foot, p.last + 1);
    return foot;
  };
  int frameBottom = footOf();
  const int lastRow = top + rows - 1;
  // A label alone on its rows (a page's explanation, a question) whose
  // text its cells cannot hold takes more rows, while the terminal has rows
  // below the frame: what lies below moves down, rather than the text being
  // cut.
  std::vector<Placed*> byRow;
  for (Placed& p : placed) byRow.push_back(&p);
  std::stable_sort(byRow.begin(), byRow.end(), [](const Placed* a, const Placed* b) { return a->row < b->row; });
  for (Placed* p : byRow) {
    if (frameBottom >= lastRow) break;
    if (p->control->kind != Kind::kLabel || p->besideAfter) continue;
    // Alone: no control of one row beside it (a list down the side is
    // lengthened with the rows).
    bool alone = true;
    for (const Placed& other : placed)
      if (&other != p && Beside(*p, other) && other.last == other.row) alone = false;
    if (!alone) continue;
    // As it is drawn: on one row on one line, on more its lines wrapped.
    const Shown text = Caption(*p->control);
    if (p->last == p->row && TextWidth(OneLine(text).text) <= p->width) continue;
    int lines = 0;
    for (const std::u16string& line : TextLines(text.text))
      lines += static_cast<int>(Wrapped(Plain(line), std::max(p->width, 1), true).size());
    const int extra = std::min(lines - (p->last - p->row + 1), lastRow - frameBottom);
    if (extra <= 0) continue;
    for (Placed& other : placed) {
      if (&other == p) continue;
      if (other.row > p->last) other.row += extra;
      if (other.last > p->last) other.last += extra;
    }
    p->last += extra;
    added += extra;
    frameBottom = footOf();
  }
  // A picture scales to the rows there are: it gives up rows before the
  // frame would pass the terminal's foot.
  for (Placed& p : placed) {
    if (frameBottom <= lastRow) break;
    if (p.control->kind != Kind::kOther || p.control->picture.empty()) continue;
    p.last -= std::min(frameBottom - lastRow, p.last - p.row);
    frameBottom = footOf();
  }
  // So does a list or a field of several lines (a window given the whole
  // screen, whose last control lies in its last cell's pixels), what lies
  // below it moving up, where moving the frame up cannot make the room.
  const bool placeFits = std::max(scaledRow(box.place.bottom) - 1, frameTop + 2) - (frameTop - top) <= lastRow;
  for (Placed& p : placed) {
    const int over = frameBottom - lastRow - (frameTop - top);
    if (over <= 0 || !placeFits) break;
    const TextControl& c = *p.control;
    if (c.kind != Kind::kList && !(c.kind == Kind::kEdit && c.multiline)) continue;
    const int giving = std::min(over, p.last - p.row), end = p.last;
    if (giving <= 0) continue;
    p.last -= giving;
    for (Placed& other : placed)
      if (other.row > end) {
        other.row -= giving;
        other.last -= giving;
      }
    frameBottom = footOf();
  }

  // Too tall for the terminal: moved up, then seen through the rows that
  // hold the focus.
  int shift = 0;
  if (frameBottom - shift > lastRow) shift = std::min(frameBottom - lastRow, frameTop - top);
  if (frameBottom - shift > lastRow) {
    for (const Placed& p : placed)
      if (p.control->focused) {
        if (p.last - shift > lastRow - 1) shift = p.last - (lastRow - 1);
        shift = std::min(shift, frameBottom - lastRow);
      }
  }

  Drawer drawer(screen, shift, top, lastRow);
  // Frame and face.
  const int width = frameRight - frameLeft + 1;
  drawer.Put(frameTop, frameLeft, width, FrameTop(box.title, width), kBoxInk, kBoxPaper, kCellBold);
  const Shown side{u"\u2502" + std::u16string(static_cast<size_t>(width - 2), u' ') + u"\u2502"};
  for (int row = frameTop + 1; row < frameBottom; ++row) drawer.Put(row, frameLeft, width, side, kBoxInk, kBoxPaper);
  Shown bottom{u"\u2514" + std::u16string(static_cast<size_t>(width - 2), u'\u2500') + u"\u2518"};
  if (shift > 0 || frameBottom > lastRow) bottom.text.replace(2, 3, u"\u2191\u2193 ");
  // A picture with taps says how to choose them with keys.
  for (const Placed& p : placed) {
    const TextControl& c = *p.control;
    if (c.kind != Kind::kOther || c.marks.empty()) continue;
    const std::u16string hint =
        c.selected >= 0 ? kChoosingHint : kChooseHint + (c.chooses.empty() ? u"a key" : c.chooses) + u" ";
    if (static_cast<int>(hint.size()) + 8 <= width) bottom.text.replace(6, hint.size(), hint);
    break;
  }
  drawer.Put(frameBottom, frameLeft, width, bottom, kBoxInk, kBoxPaper);

  // Group headings first: what they frame is drawn over them.
  screen.cursorVisible = false;
  for (const Placed& p : placed)
    if (p.control->kind == Kind::kGroup) drawer.Control(p);
  for (const Placed& p : placed)
    if (p.control->kind != Kind::kGroup) drawer.Control(p);
  // Controls below the rows shown: the foot, with its arrows, stands on the
  // last row shown, so that the person sees that more lies below.
  if (frameBottom - 1 - shift > lastRow) drawer.Put(lastRow + shift, frameLeft, width, bottom, kBoxInk, kBoxPaper);

  // A click on a control goes where the control lies on the screen; one on
  // the dialog's face goes to the face.
  if (!hits) return;
  auto hit = [&](int row, int rowsTaken, int column, int columnsTaken, const RECT& pixels, HWND window) {
    hits->push_back(TextHit{row - shift, column, rowsTaken, columnsTaken, index, -1, -1, pixels, window});
  };
  hit(frameTop, frameBottom - frameTop + 1, frameLeft, width, box.place, nullptr);
  for (const Placed& p : placed)
    if (p.control->kind != Kind::kGroup)
      hit(p.row, p.last - p.row + 1, p.column, p.width, p.control->rect, p.control->window);
}

std::vector<std::u16string> TextLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u'\n', start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::u16string::npos) return lines;
    start = end + 1;
  }
}

}  // namespace qx::display
