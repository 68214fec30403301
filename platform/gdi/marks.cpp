// The runs of text drawn into a raster, kept beside its pixels while the
// display shows cells: what a window drawn by its own code wrote (a key
// cap's label in a bitmap blitted onto the window) can then be shown as
// characters. Painting over a run's middle takes it away.
#include <algorithm>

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

}  // namespace

bool MarksWanted() {
  const qx::display::Backend* shown = qx::display::Chosen();
  return shown && shown->CellGrid().cx > 0;
}

void MarkRun(const Raster& raster, RECT box, std::u16string text, uint32_t ink) {
  if (!raster.marks || !Inside(raster.clip, Middle(box))) return;
  Unmark(raster, box);
  if (text.find_first_not_of(u' ') == std::u16string::npos) return;
  raster.marks->push_back({box, std::move(text), ink});
}

void Unmark(const Raster& raster, RECT area) {
  if (!raster.marks || raster.marks->empty()) return;
  RECT clipped;
  if (!IntersectRect(&clipped, &area, &raster.clip)) return;
  std::erase_if(*raster.marks, [&](const qx::display::TextMark& m) { return Inside(clipped, Middle(m.box)); });
}

void InvertMarks(const Raster& raster, RECT area) {
  if (!raster.marks) return;
  RECT clipped;
  if (!IntersectRect(&clipped, &area, &raster.clip)) return;
  for (qx::display::TextMark& m : *raster.marks)
    if (Inside(clipped, Middle(m.box))) m.ink ^= 0xFFFFFFu;
}

std::vector<qx::display::TextMark> MarksIn(const Raster& raster, RECT area) {
  std::vector<qx::display::TextMark> found;
  if (!raster.marks) return found;
  for (const qx::display::TextMark& m : *raster.marks)
    if (Inside(area, Middle(m.box))) {
      found.push_back(m);
      OffsetRect(&found.back().box, -area.left, -area.top);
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
