// Invalid areas, WM_PAINT and BeginPaint/EndPaint. An invalid area is kept
// as a short list of rectangles and their bounding rectangle.
#include <algorithm>

#include "platform/display/display.h"
#include "platform/window/internal.h"

namespace qx::window {
namespace {

// The client area in its own coordinates, so it starts at 0, 0. A window smaller than its frame
// has an empty client area instead of a negative one.
RECT ClientOf(const Window& window) {
  const RECT insets = InsetsLocked(window);
  return RECT{0, 0, std::max<LONG>(window.rect.right - window.rect.left - insets.left - insets.right, 0),
              std::max<LONG>(window.rect.bottom - window.rect.top - insets.top - insets.bottom, 0)};
}

// The DC BeginPaint gives when no drawing module has installed its hooks:
// a handle of the window's own that draws nothing.
HDC StandInDc(HWND window) { return reinterpret_cast<HDC>((ValueOf(window) << 8) | 0xDC); }

// An explicit flag decides, RDW_ALLCHILDREN before RDW_NOCHILDREN. Without either, children are
// included unless the window clips them out of its own drawing.
bool IncludesChildren(const Window& window, UINT flags) {
  if (flags & RDW_ALLCHILDREN) return true;
  if (flags & RDW_NOCHILDREN) return false;
  return !(window.style & WS_CLIPCHILDREN);
}

// Adds `area` to the window's list of invalid rectangles.
void AddInvalidPart(Window& window, const RECT& area) {
  // The caller must already have widened `window.invalid` to cover `area`, because the overflow
  // case below falls back on it.
  std::vector<RECT>& parts = window.invalidParts;
  RECT joined = area;
  for (size_t i = 0; i < parts.size();) {
    RECT both;
    const RECT& part = parts[i];
    // If the union of both equals the listed part, that part already covers the new area and
    // nothing needs adding.
    const bool holds = UnionRect(&both, &part, &joined) && EqualRect(&both, &part);
    if (holds) return;
    // One that `joined` holds, or a touching band of the same columns or rows.
    const bool sameColumns = part.left == joined.left && part.right == joined.right &&
                             part.top <= joined.bottom && joined.top <= part.bottom;
    const bool sameRows = part.top == joined.top && part.bottom == joined.bottom &&
                          part.left <= joined.right && joined.left <= part.right;
    // Joining happens only where the union covers no extra pixels. {0, 0, 100, 10} and {0, 10,
    // 100, 20} share their columns and touch, so they become {0, 0, 100, 20}.
    if (EqualRect(&both, &joined) || sameColumns || sameRows) {
      joined = both;
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
      // Start over, since the grown rectangle may now join with a part that was passed by earlier.
      i = 0;
      continue;
    }
    ++i;
  }
  parts.push_back(joined);
  // Too many parts are replaced by their one bounding rectangle: more is painted than needed, but
  // nothing is missed.
  if (parts.size() > static_cast<size_t>(kMaxInvalidParts)) parts.assign(1, window.invalid);
}

// A null `rect` clears everything, including a pending internal paint. A rectangle only trims the
// invalid parts and leaves the internal paint due.
void ValidateLocked(Window& window, const RECT* rect, bool children) {
  if (!rect) {
    window.hasInvalid = window.erase = window.internalPaint = false;
    window.invalidParts.clear();
  } else if (window.hasInvalid) {
    // What is left of each rectangle, where it is one.
    std::vector<RECT> rest;
    RECT bounds{};
    for (const RECT& part : window.invalidParts) {
      RECT left;
      // SubtractRect cuts only when the rest is still a rectangle. {0, 0, 100, 100} less {0, 0,
      // 100, 40} leaves {0, 40, 100, 100}, but less {20, 20, 40, 40} it stays whole. It returns
      // FALSE when nothing is left, and the part is dropped.
      if (!SubtractRect(&left, &part, rect)) continue;
      rest.push_back(left);
      UnionRect(&bounds, &bounds, &left);
    }
    window.invalidParts = std::move(rest);
    if (window.invalidParts.empty()) window.hasInvalid = window.erase = false;
    else window.invalid = bounds;
  }
  if (!children) return;
  for (HWND handle : window.children) {
    auto child = Lookup(handle);
    if (!child) continue;
    if (!rect) {
      ValidateLocked(*child, nullptr, true);
      continue;
    }
    RECT local = *rect;
    const RECT insets = InsetsLocked(*child);
    // From the parent's client coordinates to the child's: less the child's place, then less its
    // frame.
    OffsetRect(&local, -child->rect.left - insets.left, -child->rect.top - insets.top);
    ValidateLocked(*child, &local, true);
  }
}

// A null window stands for all top-level windows. For a given window the list is empty when it
// isn't found, which callers report as failure.
std::vector<std::shared_ptr<Window>> TargetsLocked(HWND window) {
  std::vector<std::shared_ptr<Window>> targets;
  if (window) {
    if (auto found = FindLocal(window)) targets.push_back(found);
    return targets;
  }
  for (HWND handle : Lookup(S().desktop)->children)
    if (auto found = Lookup(handle)) targets.push_back(found);
  return targets;
}

// Paints the parent before its children. The list of children is copied because painting runs
// window procedures without the lock, and these may create or destroy windows.
void UpdateTree(HWND window, bool children) {
  UpdateWindow(window);
  if (!children) return;
  std::vector<HWND> list;
  {
    Lock hold = TakeLock();
    if (auto found = Lookup(window)) list = found->children;
  }
  for (HWND child : list) UpdateTree(child, true);
}

}  // namespace

// Notes the state before a change, for After to compare with. The two must enclose the same change
// to the same window, under the lock.
void PaintNews::Before(const Window& window) {
  due_ = window.hasInvalid || window.internalPaint || window.frameDirty;
  told_ = window.queue && (window.queue->newBits & QS_PAINT);
}

void PaintNews::After(const Window& window) {
  if (!window.queue) return;
  const bool due = window.hasInvalid || window.internalPaint || window.frameDirty;
  const bool told = (window.queue->newBits & QS_PAINT) != 0;
  // A thread is noted only when something became due or its queue was newly told of painting, and
  // only once however many of its windows changed.
  if (((due && !due_) || (told && !told_)) &&
      std::find(threads_.begin(), threads_.end(), window.queue->thread) == threads_.end())
    threads_.push_back(window.queue->thread);
}

// The calling thread is left out, as it is already running. InvalidateRect calls this after
// releasing the lock.
void PaintNews::Wake() const {
  const DWORD self = GetCurrentThreadId();
  for (DWORD thread : threads_)
    if (thread != self) WakeThread(thread);
}

// `rect` is in client coordinates and is clipped to the client area; null means all of it. An area
// clipped to nothing marks neither the window nor its children.
void InvalidateLocked(Window& window, const RECT* rect, bool erase, bool children, PaintNews* news) {
  if (news) news->Before(window);
  RECT client = ClientOf(window);
  RECT area;
  if (!rect) area = client;
  else IntersectRect(&area, rect, &client);
  if (!IsRectEmpty(&area)) {
    // `invalid` counts only while `hasInvalid` is set; otherwise it may hold an old rectangle that
    // must not be joined in.
    if (window.hasInvalid) {
      UnionRect(&window.invalid, &window.invalid, &area);
    } else {
      window.invalid = area;
      window.invalidParts.clear();
    }
    window.hasInvalid = true;
    AddInvalidPart(window, area);
    // A request to erase stays until the area is painted or validated, even if later calls don't
    // ask for it.
    window.erase = window.erase || erase;
    if (window.queue) window.queue->newBits |= QS_PAINT;
  }
  if (news) news->After(window);
  if (!children) return;
  for (HWND handle : window.children) {
    auto child = Lookup(handle);
    if (!child) continue;
    RECT local = area;
    // Now relative to the child's outer corner, to be compared with the whole child including its
    // frame.
    OffsetRect(&local, -child->rect.left, -child->rect.top);
    RECT whole{0, 0, child->rect.right - child->rect.left, child->rect.bottom - child->rect.top};
    RECT touched;
    if (!IntersectRect(&touched, &local, &whole)) continue;
    // The parent draws over the child's frame too (its scroll bars).
    if (news) news->Before(*child);
    InvalidateFrameLocked(*child);
    if (news) news->After(*child);
    const RECT insets = InsetsLocked(*child);
    // Past the frame, into the child's client coordinates, which the recursive call expects and
    // clips to.
    OffsetRect(&local, -insets.left, -insets.top);
    if (!IsRectEmpty(&local)) InvalidateLocked(*child, &local, erase, true, news);
  }
}

void SetPaintHooks(const PaintHooks& hooks) {
  Lock hold = TakeLock();
  S().paintHooks = hooks;
}

}  // namespace qx::window

using namespace qx::window;

// The lock is released before other threads are woken, so they don't wake only to wait for it.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  PaintNews news;
  {
    Lock hold = TakeLock();
    auto targets = TargetsLocked(window);
    if (window && targets.empty()) return FALSE;
    for (auto& target : targets)
      InvalidateLocked(*target, rect, erase != FALSE, IncludesChildren(*target, 0), &news);
  }
  news.Wake();
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  Lock hold = TakeLock();
  auto targets = TargetsLocked(window);
  if (window && targets.empty()) return FALSE;
  for (auto& target : targets) ValidateLocked(*target, rect, false);
  return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return FALSE;
  if (rect) {
    if (found->hasInvalid) *rect = found->invalid;
    else SetRectEmpty(rect);
  }
  return found->hasInvalid ? TRUE : FALSE;
}

// Gives the separate parts if all of them fit, otherwise the bounding rectangle as a single entry.
// With five parts and room for four, the caller gets one rectangle covering all five.
int qx::window::GetUpdateRects(HWND window, RECT* rects, int capacity) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found || !found->hasInvalid || !rects || capacity <= 0) return 0;
  const std::vector<RECT>& parts = found->invalidParts;
  if (parts.empty() || static_cast<int>(parts.size()) > capacity) {
    rects[0] = found->invalid;
    return 1;
  }
  std::copy(parts.begin(), parts.end(), rects);
  return static_cast<int>(parts.size());
}

// Whether to paint is decided under the lock, but the frame and WM_PAINT are handled after it,
// since the window procedure takes the lock itself in BeginPaint.
BOOL UpdateWindow(HWND window) {
  bool paint;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return FALSE;
    paint = NeedsPaintLocked(*found) && (found->hasInvalid || found->internalPaint);
  }
  PaintFrameIfDue(window);
  if (paint) SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN, UINT flags) {
  std::vector<std::pair<HWND, bool>> update;
  {
    Lock hold = TakeLock();
    auto targets = TargetsLocked(window);
    if (window && targets.empty()) return FALSE;
    for (auto& target : targets) {
      bool children = IncludesChildren(*target, flags);
      if (flags & RDW_INVALIDATE) InvalidateLocked(*target, rect, (flags & RDW_ERASE) != 0, children);
      // Validation comes after invalidation, so with both flags the rectangle ends up valid.
      if (flags & RDW_VALIDATE) ValidateLocked(*target, rect, children);
      if (flags & RDW_INTERNALPAINT) {
        target->internalPaint = true;
        if (target->queue) target->queue->newBits |= QS_PAINT;
      }
      if (flags & RDW_NOINTERNALPAINT) target->internalPaint = false;
      // Only handles are kept here; the painting waits until the lock is released.
      if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) update.emplace_back(target->handle, children);
    }
  }
  Wake();
  for (auto& [target, children] : update) UpdateTree(target, children);
  return TRUE;
}

namespace {
struct Erasing {
  HWND window = nullptr;
  RECT area{0, 0, 0, 0};
};
// Set by BeginPaint just while it sends WM_ERASEBKGND, so code drawing the background on this
// thread can ask ErasingArea how far it needs to go.
thread_local Erasing g_erasing;
}  // namespace

bool qx::window::ErasingArea(HWND window, RECT& area) {
  if (!window || g_erasing.window != window) return false;
  area = g_erasing.area;
  return true;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  PaintHooks hooks;
  bool erase;
  RECT area;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return nullptr;
    area = found->hasInvalid ? found->invalid : RECT{0, 0, 0, 0};
    erase = found->erase;
    // The state is cleared before anything is drawn. What is invalidated during erasing or
    // painting then stays due for a further WM_PAINT instead of being lost.
    found->hasInvalid = found->erase = found->internalPaint = false;
    found->invalidParts.clear();
    hooks = S().paintHooks;
  }
  HDC dc = hooks.acquire ? hooks.acquire(window) : nullptr;
  if (!dc) dc = StandInDc(window);
  g_erasing = {window, area};
  // A result of 0 means that the window did not erase its background; `fErase` then leaves that to
  // the painter.
  bool erased = !erase || SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  g_erasing = {};
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->fErase = erased ? FALSE : TRUE;
  paint->rcPaint = area;
  return dc;
}

// Hands back the DC and shows the painted area on the display, but only for a window under a
// normal top-level one.
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  PaintHooks hooks;
  HWND root = nullptr;
  RECT area = paint->rcPaint;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return FALSE;
    hooks = S().paintHooks;
    auto top = RootOf(found);
    if (top && IsTopLevel(*top) && !top->messageOnly) {
      root = top->handle;
      POINT origin = ScreenOrigin(*found), topOrigin = WindowScreenOrigin(*top);
      // From the window's client coordinates to those of its top-level window, frame included.
      // With origins at (10, 50) and (0, 20), {0, 0, 50, 20} becomes {10, 30, 60, 50}.
      OffsetRect(&area, origin.x - topOrigin.x, origin.y - topOrigin.y);
    }
  }
  if (hooks.release && paint->hdc != StandInDc(window)) hooks.release(window, paint->hdc);
  if (root && !IsRectEmpty(&paint->rcPaint)) qx::display::Current().Present(root, area);
  return TRUE;
}
