// The runs of text drawn into a raster, kept beside its pixels while the
// display shows cells: what a window drawn by its own code wrote (a key
// cap's label in a bitmap blitted onto the window) can then be shown as
// characters. Painting over a character's middle takes that character
// away, so a picture redrawn holds as text exactly what its pixels show.
#include <algorithm>
#include <cstdlib>

#include "platform/gdi/internal.h"
#include "platform/gdi/shape_marks.h"
#include "platform/window/window.h"

namespace qx::gdi {
namespace {

POINT Middle(const RECT& box) {
  return {static_cast<LONG>((int64_t{box.left} + box.right) / 2), static_cast<LONG>((int64_t{box.top} + box.bottom) / 2)};
}

bool Inside(const RECT& area, POINT at) {
  return at.x >= area.left && at.x < area.right && at.y >= area.top && at.y < area.bottom;
}

// Where character `i` of a run of `count` starts: the run's box shared out
// evenly (its cells, for the fixed-pitch text a display of cells shows).
LONG CharacterEdge(const RECT& box, size_t i, size_t count) {
  return static_cast<LONG>(box.left + (int64_t{box.right} - box.left) * static_cast<int64_t>(i) / static_cast<int64_t>(count));
}

// The pieces of `m` made of the characters whose middles lie inside
// `area` (or outside it, with `inside` false), their blanks at either end
// left off; a piece of blanks alone is no piece.
std::vector<qx::display::TextMark> Pieces(const qx::display::TextMark& m, const RECT& area, bool inside) {
  std::vector<qx::display::TextMark> pieces;
  const size_t count = m.text.size();
  const LONG middleY = Middle(m.box).y;
  const auto onSide = [&](size_t i) {
    const int64_t middleX = (int64_t{CharacterEdge(m.box, i, count)} + CharacterEdge(m.box, i + 1, count)) / 2;
    return Inside(area, {static_cast<LONG>(middleX), middleY}) == inside;
  };
  for (size_t i = 0; i < count;) {
    if (!onSide(i) || m.text[i] == u' ') {
      ++i;
      continue;
    }
    // The piece runs on over blanks while characters on its side follow.
    size_t end = i + 1, last = i + 1;
    for (; end < count && onSide(end); ++end)
      if (m.text[end] != u' ') last = end + 1;
    pieces.push_back({{CharacterEdge(m.box, i, count), m.box.top, CharacterEdge(m.box, last, count), m.box.bottom},
                      m.text.substr(i, last - i), m.ink});
    i = end;
  }
  return pieces;
}

// Whether `area` covers the middle of any character of `m`: the middle
// line of its box, somewhere along it.
bool Touches(const qx::display::TextMark& m, const RECT& area) {
  const LONG middleY = Middle(m.box).y;
  return middleY >= area.top && middleY < area.bottom && m.box.left < area.right && m.box.right > area.left;
}

// Every run `area` touches is replaced by its pieces outside it; those
// inside it are handed to `inside`.
template <class Inside>
void Split(std::vector<qx::display::TextMark>& marks, const RECT& area, Inside&& inside) {
  std::vector<qx::display::TextMark> kept;
  kept.reserve(marks.size());
  for (qx::display::TextMark& m : marks) {
    if (!Touches(m, area) || m.text.empty()) {
      kept.push_back(std::move(m));
      continue;
    }
    for (qx::display::TextMark& piece : Pieces(m, area, true)) inside(piece);
    for (qx::display::TextMark& piece : Pieces(m, area, false)) kept.push_back(std::move(piece));
  }
  marks = std::move(kept);
}

// Adds a run; one drawn beside a piece of the same run (a cell a cursor
// covered, copied back or inverted again) joins it: one run of text, as
// the pixels show.
void Add(std::vector<qx::display::TextMark>& marks, qx::display::TextMark run) {
  const auto joins = [&](const qx::display::TextMark& m) {
    if (m.ink != run.ink || m.box.top != run.box.top || m.box.bottom != run.box.bottom || m.text.empty()) return false;
    if (m.box.right != run.box.left && m.box.left != run.box.right) return false;
    // Characters of one width, as the one run had.
    const int64_t width = (int64_t{run.box.right} - run.box.left) / static_cast<int64_t>(run.text.size());
    const int64_t theirs = (int64_t{m.box.right} - m.box.left) / static_cast<int64_t>(m.text.size());
    return width > 0 && std::abs(width - theirs) <= 1;
  };
  for (auto m = marks.begin(); m != marks.end();) {
    if (!joins(*m)) {
      ++m;
      continue;
    }
    if (m->box.right == run.box.left) {
      run.text = m->text + run.text;
      run.box.left = m->box.left;
    } else {
      run.text += m->text;
      run.box.right = m->box.right;
    }
    marks.erase(m);
    m = marks.begin();  // what it now touches may lie before it
  }
  marks.push_back(std::move(run));
}

}  // namespace

bool MarksWanted() {
  const qx::display::Backend* shown = qx::display::Chosen();
  return shown && shown->CellGrid().cx > 0;
}

void MarkRun(const Raster& raster, RECT box, std::u16string text, uint32_t ink) {
  if (!raster.marks || !Inside(raster.clip, Middle(box))) return;
  Unmark(raster, box);
  if (text.find_first_not_of(u' ') == std::u16string::npos) return;
  Add(*raster.marks, {box, std::move(text), ink});
}

void Unmark(const Raster& raster, RECT area) {
  if (!raster.marks || raster.marks->empty()) return;
  RECT clipped;
  if (!IntersectRect(&clipped, &area, &raster.clip)) return;
  Split(*raster.marks, clipped, [](qx::display::TextMark&) {});
}

void InvertMarks(const Raster& raster, RECT area) {
  if (!raster.marks) return;
  RECT clipped;
  if (!IntersectRect(&clipped, &area, &raster.clip)) return;
  std::vector<qx::display::TextMark> inverted;
  Split(*raster.marks, clipped, [&](qx::display::TextMark& piece) {
    piece.ink ^= 0xFFFFFFu;
    inverted.push_back(std::move(piece));
  });
  for (qx::display::TextMark& piece : inverted) Add(*raster.marks, std::move(piece));
}

std::vector<qx::display::TextMark> MarksIn(const Raster& raster, RECT area) {
  std::vector<qx::display::TextMark> found;
  if (!raster.marks) return found;
  for (const qx::display::TextMark& m : *raster.marks) {
    if (!Touches(m, area)) continue;
    for (qx::display::TextMark& piece : Pieces(m, area, true)) {
      OffsetRect(&piece.box, -area.left, -area.top);
      found.push_back(std::move(piece));
    }
  }
  return found;
}

BOOL MarkShapeAsText(HDC dc, const RECT& box, const std::u16string& text) {
  const auto object = FindDc(dc);
  if (!object) return FALSE;
  const uint32_t ink = PixelOf(object->state.textColor);
  Draw(*object, [&](const Canvas& canvas) {
    if (canvas.raster.marks)
      MarkRun(canvas.raster, canvas.OnRaster(box), text, ink);
  });
  return TRUE;
}

}  // namespace qx::gdi
