// Rectangle arithmetic. Right and bottom edges are exclusive; a rectangle
// without area is empty.
#include <algorithm>

#include "platform/window/window.h"

namespace {

// Builds, compares and combines rectangles through pointers, with this test deciding emptiness for
// the rest: inverted edges count as empty just as equal ones do. Functions that write a rectangle
// return FALSE on a null pointer and leave the output untouched. The combining functions also
// return FALSE for an empty result.
bool Empty(const RECT& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

}  // namespace

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}

// A null pointer counts as empty.
BOOL IsRectEmpty(const RECT* rect) { return !rect || Empty(*rect) ? TRUE : FALSE; }

// Compares edges, not areas, so two empty rectangles with different edges are unequal.
BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                 point.y < rect->bottom
             ? TRUE
             : FALSE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Each side moves, so the width changes by twice dx. Negative amounts shrink: {0,0,10,10} by -6
// becomes {6,6,4,4}, which is empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b) {
  if (!result || !a || !b) return FALSE;
  // Built in a local, so result may be the same rectangle as a or b.
  RECT both{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom)};
  if (Empty(both)) {
    SetRectEmpty(result);
    return FALSE;
  }
  *result = both;
  return TRUE;
}

BOOL UnionRect(LPRECT result, const RECT* a, const RECT* b) {
  if (!result || !a || !b) return FALSE;
  if (Empty(*a) && Empty(*b)) {
    SetRectEmpty(result);
    return FALSE;
  }
  // An empty input is left out, or its edges would stretch the union: {0,0,0,0} with {5,5,9,9}
  // gives {5,5,9,9}.
  if (Empty(*a)) {
    *result = *b;
  } else if (Empty(*b)) {
    *result = *a;
  } else {
    *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                   std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}

BOOL SubtractRect(LPRECT result, const RECT* a, const RECT* b) {
  if (!result || !a || !b) return FALSE;
  RECT rest = *a;
  RECT both;
  if (IntersectRect(&both, a, b)) {
    // Only a cut across a whole side leaves a rectangle.
    bool fullWidth = both.left == a->left && both.right == a->right;
    bool fullHeight = both.top == a->top && both.bottom == a->bottom;
    if (fullWidth && fullHeight) {
      SetRectEmpty(result);
      return FALSE;
    }
    // Taking {0,0,4,10} from {0,0,10,10} leaves {4,0,10,10}; a corner, hole or middle strip leaves
    // a whole.
    if (fullWidth && both.top == a->top) rest.top = both.bottom;
    else if (fullWidth && both.bottom == a->bottom) rest.bottom = both.top;
    else if (fullHeight && both.left == a->left) rest.left = both.right;
    else if (fullHeight && both.right == a->right) rest.right = both.left;
  }
  *result = rest;
  return Empty(rest) ? FALSE : TRUE;
}
