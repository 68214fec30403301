// Regions as lists of disjoint rectangles. Windows use them for
// hit-testing; a few rectangles is all any caller makes, so the set
// operations split rectangles rather than keep bands.
#include <algorithm>

#include "platform/gdi/internal.h"

namespace qx::gdi {
namespace {

using Rects = std::vector<RECT>;

// Right and bottom are exclusive, so equal edges already hold no points, and inverted edges count
// as empty too.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// `from` less `cut`, as up to four rectangles.
void Subtract(const RECT& from, const RECT& cut, Rects& out) {
  const RECT overlap{std::max(from.left, cut.left), std::max(from.top, cut.top), std::min(from.right, cut.right),
                     std::min(from.bottom, cut.bottom)};
  // Without this return, rectangles that do not meet would give an inverted overlap, and the parts
  // below would be wrong.
  if (Empty(overlap)) {
    out.push_back(from);
    return;
  }
  // The strips above and below take the full width, the side pieces only the overlap's height, so
  // no two parts share a point. (0,0,10,10) less (4,4,6,6) gives areas 40, 40, 8 and 8: 96 of 100.
  const RECT parts[4] = {{from.left, from.top, from.right, overlap.top},
                         {from.left, overlap.bottom, from.right, from.bottom},
                         {from.left, overlap.top, overlap.left, overlap.bottom},
                         {overlap.right, overlap.top, from.right, overlap.bottom}};
  for (const RECT& part : parts)
    if (!Empty(part)) out.push_back(part);
}

// Each cut is applied to what the cuts before it left. The pieces stay disjoint if `a` was, and
// `b` may even overlap itself.
Rects Difference(Rects a, const Rects& b) {
  for (const RECT& cut : b) {
    Rects next;
    for (const RECT& r : a) Subtract(r, cut, next);
    a.swap(next);
  }
  return a;
}

// Pairwise overlaps; they are disjoint as long as each input list is.
Rects Intersection(const Rects& a, const Rects& b) {
  Rects out;
  for (const RECT& x : a)
    for (const RECT& y : b) {
      const RECT r{std::max(x.left, y.left), std::max(x.top, y.top), std::min(x.right, y.right),
                   std::min(x.bottom, y.bottom)};
      if (!Empty(r)) out.push_back(r);
    }
  return out;
}

Rects Union(const Rects& a, const Rects& b) {
  Rects out = a;
  // Only the part of `b` outside `a` is added, which keeps the list disjoint. Touching rectangles
  // are not merged.
  for (const RECT& r : Difference(b, a)) out.push_back(r);
  return out;
}

// Goes by the length of the list, so it relies on empty rectangles never being stored.
int KindOf(const Rects& rects) {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::shared_ptr<RegionObject> FindRegion(HRGN region) {
  auto object = FindObject(region);
  if (!object || object->kind != Kind::Region) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<RegionObject>(object);
}

}  // namespace

bool RegionRects(HRGN region, std::vector<RECT>* rects) {
  auto found = FindRegion(region);
  if (!found) return false;
  Hold hold(Lock());
  *rects = found->rects;
  return true;
}

// Stores the list as given: the caller must pass disjoint rectangles with no empty ones among
// them.
HRGN MakeRegion(std::vector<RECT> rects) {
  auto region = std::make_shared<RegionObject>();
  region->rects = std::move(rects);
  return static_cast<HRGN>(qx::NewHandle(std::move(region)));
}

}  // namespace qx::gdi

using namespace qx::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  // Corners may come in either order: (10, 10, 0, 0) becomes (0, 0, 10, 10). An empty rectangle
  // still makes a valid region, with no rectangles in it.
  const RECT r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return MakeRegion(Empty(r) ? Rects{} : Rects{r});
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode) {
  auto target = FindRegion(destination);
  auto a = FindRegion(first);
  // A copy has no second source, so `second` is not looked up and may be any value.
  auto b = mode == RGN_COPY ? a : FindRegion(second);
  if (!target || !a || !b) return ERROR;
  Hold hold(Lock());
  // Built apart from the target, since the destination may also be one of the sources.
  Rects result;
  switch (mode) {
    case RGN_AND: result = Intersection(a->rects, b->rects); break;
    case RGN_OR: result = Union(a->rects, b->rects); break;
    case RGN_XOR: result = Union(Difference(a->rects, b->rects), Difference(b->rects, a->rects)); break;
    case RGN_DIFF: result = Difference(a->rects, b->rects); break;
    case RGN_COPY: result = a->rects; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      // An unknown mode leaves before the assignment, so the target keeps its old rectangles.
      return ERROR;
  }
  target->rects = std::move(result);
  return KindOf(target->rects);
}

// Left and top edges are inside, right and bottom are not: (0,0,10,10) holds (9, 9) but not (10,
// 10).
BOOL PtInRegion(HRGN region, int x, int y) {
  auto found = FindRegion(region);
  if (!found) return FALSE;
  Hold hold(Lock());
  for (const RECT& r : found->rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return TRUE;
  return FALSE;
}

int GetRgnBox(HRGN region, LPRECT box) {
  auto found = FindRegion(region);
  if (!found || !box) return ERROR;
  Hold hold(Lock());
  *box = RECT{};
  if (found->rects.empty()) return NULLREGION;
  *box = found->rects.front();
  // The box grows from the first rectangle, not from zeros, which would pull the origin into it.
  for (const RECT& r : found->rects) {
    box->left = std::min(box->left, r.left);
    box->top = std::min(box->top, r.top);
    box->right = std::max(box->right, r.right);
    box->bottom = std::max(box->bottom, r.bottom);
  }
  return KindOf(found->rects);
}

// The lists cannot be compared directly, as the same points may be split differently: (0,0,10,10)
// equals its two halves.
BOOL EqualRgn(HRGN first, HRGN second) {
  auto a = FindRegion(first);
  auto b = FindRegion(second);
  if (!a || !b) return ERROR;
  Hold hold(Lock());
  // Same points: neither less the other leaves anything (a difference
  // keeps no empty rectangle).
  return Difference(a->rects, b->rects).empty() && Difference(b->rects, a->rects).empty();
}
