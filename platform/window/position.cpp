// Visibility, enabling, places, sizes, the Z order and coordinates.
#include <algorithm>
#include <climits>

#include "platform/gdi/region.h"
#include "platform/window/internal.h"

namespace qx::window {
namespace {

// Keeps to half the int range so that the difference of two coordinates still fits: the largest
// less the smallest is exactly INT_MAX.
LONG Clamp(int64_t value) { return static_cast<LONG>(std::clamp<int64_t>(value, INT_MIN / 2, INT_MAX / 2)); }

// The right and bottom edges are outside, so neighbours that share an edge never both contain a
// point.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Puts the top-level windows `owner` owns (and theirs) directly above it,
// in the order they had: an owned window is never hidden by its owner.
void KeepOwnedAboveLocked(std::vector<HWND>& list, HWND owner) {
  std::vector<HWND> owned;
  for (HWND handle : list) {
    int depth = 0;  // an owner chain that loops ends somewhere
    // Follows the chain of owners upwards, so windows owned through other owned windows are found
    // too.
    for (auto other = Lookup(handle); other && other->owner && depth < 64; other = Lookup(other->owner), ++depth) {
      if (other->owner == owner) {
        owned.push_back(handle);
        break;
      }
    }
  }
  if (owned.empty()) return;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](HWND handle) { return std::find(owned.begin(), owned.end(), handle) != owned.end(); }),
             list.end());
  // The front of the list is the top of the Z order, so inserting before the owner puts them above
  // it.
  list.insert(std::find(list.begin(), list.end(), owner), owned.begin(), owned.end());
}

// Moves a window within its siblings. Top-most windows stay above the
// others among the top-level ones, and owned windows above their owner.
void ReorderLocked(Window& window, HWND after) {
  // `after` is a sibling to go below or one of the HWND_ values. The top-most style changes only
  // for top-level windows.
  auto parent = Lookup(window.parent);
  if (!parent) return;
  auto& list = parent->children;
  bool topLevel = parent->handle == S().desktop;
  // A window that is not top-most keeps its place when asked to be so.
  if (after == HWND_NOTOPMOST && topLevel && !(window.exStyle & WS_EX_TOPMOST)) return;
  // Taken out before a place is sought, so the window can't be found as its own neighbour and the
  // iterators below stay valid.
  list.erase(std::remove(list.begin(), list.end(), window.handle), list.end());
  if (after == HWND_TOPMOST && topLevel) window.exStyle |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST && topLevel) window.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
  auto at = list.begin();
  if (after == HWND_BOTTOM) {
    at = list.end();
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    auto sibling = std::find(list.begin(), list.end(), after);
    // Directly below the given sibling; a handle that is not a sibling counts as the top.
    at = sibling == list.end() ? list.begin() : sibling + 1;
  }
  if (topLevel && !(window.exStyle & WS_EX_TOPMOST)) {
    // Not above a top-most window.
    while (at != list.end()) {
      auto other = Lookup(*at);
      if (!other || !(other->exStyle & WS_EX_TOPMOST)) break;
      ++at;
    }
  }
  list.insert(at, window.handle);
  // The windows it owns follow it to its new place.
  if (topLevel) KeepOwnedAboveLocked(list, window.handle);
}

// `local` is in the window's parent's client coordinates.
bool InRegion(const Window& window, POINT local) {
  // The region's rectangles count from the window's outer corner, not from its client area.
  const LONG x = local.x - window.rect.left;
  const LONG y = local.y - window.rect.top;
  for (const RECT& r : window.region)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Goes from the top of the Z order down, so the first child that fits is the one in front.
// WindowAtLocked skips hidden, disabled and see-through children; ChildWindowFromPoint accepts
// them.
HWND ChildAtLocked(const Window& parent, POINT local, bool visibleEnabledOnly) {
  for (HWND handle : parent.children) {
    auto child = Lookup(handle);
    if (!child || !Contains(child->rect, local)) continue;
    if (child->hasRegion && !InRegion(*child, local)) continue;
    if (visibleEnabledOnly && (!(child->style & WS_VISIBLE) || (child->style & WS_DISABLED))) continue;
    // A child that only frames others (a group box) lets the pointer through.
    if (visibleEnabledOnly && (child->style & WS_CHILD) && (child->exStyle & WS_EX_TRANSPARENT)) continue;
    return handle;
  }
  return nullptr;
}

// A window's rectangle on the screen, or its client area.
BOOL Area(HWND window, LPRECT rect, bool onScreen) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return FALSE;
  // The desktop has no frame or parent to reckon with; its area is the screen both ways.
  bool desktop = found->handle == S().desktop;
  RECT area = desktop ? ScreenRect() : found->rect;
  if (!onScreen && !desktop) {
    // The client area: the window less its frame.
    const RECT insets = InsetsLocked(*found);
    area.right -= insets.left + insets.right;
    area.bottom -= insets.top + insets.bottom;
  }
  // A client area is given in its own coordinates and so starts at 0, 0; a window's rectangle
  // starts at its place on the screen.
  POINT origin = onScreen && !desktop ? WindowScreenOrigin(*found) : POINT{0, 0};
  *rect = RECT{origin.x, origin.y, origin.x + std::max<LONG>(area.right - area.left, 0),
               origin.y + std::max<LONG>(area.bottom - area.top, 0)};
  return TRUE;
}

}  // namespace

// Goes down from the desktop one level at a time and returns the deepest window at the point, or
// null if no top-level window is there. At each step `local` is turned into the next window's
// client coordinates: screen point (15, 30) over a window at (10, 20) with a frame of 1 becomes
// (5, 10), then (4, 9).
HWND WindowAtLocked(POINT screen) {
  auto at = Lookup(S().desktop);
  POINT local = screen;
  HWND found = nullptr;
  while (at) {
    HWND child = ChildAtLocked(*at, local, true);
    if (!child) break;
    auto next = Lookup(child);
    local.x -= next->rect.left;
    local.y -= next->rect.top;
    found = child;
    // A point on the frame is the window's own, never a child's.
    const RECT insets = InsetsLocked(*next);
    const RECT client{insets.left, insets.top, next->rect.right - next->rect.left - insets.right,
                      next->rect.bottom - next->rect.top - insets.bottom};
    if (!Contains(client, local)) break;
    local.x -= insets.left;
    local.y -= insets.top;
    at = next;
  }
  return found;
}

}  // namespace qx::window

using namespace qx::window;

BOOL IsWindowVisible(HWND window) {
  RemoteWindow far;
  {
    Lock hold = TakeLock();
    auto found = Lookup(window);
    if (!found) return FALSE;
    if (!found->remote) return IsVisibleLocked(*found) ? TRUE : FALSE;
    far = found->far;
  }
  // The window belongs elsewhere, so its state is asked for, after the lock is released. Bit 0 of
  // the flags tells visibility, and a failed query counts as not visible.
  DWORD flags = 0, thread = 0;
  return remote::Query(far, flags, thread) && (flags & 1) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  return found && !(found->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before, not whether the call worked. FALSE therefore
// also stands for a window that isn't found.
BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled, dropFocus = false;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return FALSE;
    wasDisabled = (found->style & WS_DISABLED) != 0;
    // Already in the state asked for: no message is sent and the focus stays.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      found->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      found->style |= WS_DISABLED;
      auto& queue = found->queue;
      // A disabled window must not keep the keyboard, nor may a child inside it. Only the calling
      // thread's own focus is dropped.
      dropFocus = queue && queue->thread == GetCurrentThreadId() && queue->focus &&
                  (queue->focus == window || IsDescendant(window, queue->focus));
    }
  }
  if (dropFocus) SetFocus(nullptr);
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// Returns whether the window was visible before. Messages go out between the steps, so the lock is
// taken only for short looks at the state.
BOOL ShowWindow(HWND window, int command) {
  bool wasVisible, topLevel;
  RemoteWindow far;
  bool isRemote;
  {
    Lock hold = TakeLock();
    auto found = Find(window);
    if (!found) return FALSE;
    isRemote = found->remote;
    far = found->far;
    wasVisible = (found->style & WS_VISIBLE) != 0;
    topLevel = IsTopLevel(*found);
    if (!isRemote && (found->handle == S().desktop || found->messageOnly)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  // A remote window is shown through its own side, and none of the steps below apply to it.
  if (isRemote) return remote::Show(far, command);
  if (command < SW_HIDE || command > SW_SHOWDEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The device has no minimized windows: minimizing hides.
  if (command == SW_HIDE || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
      command == SW_SHOWMINNOACTIVE) {
    // Hiding a hidden window sends no messages and does not touch the activation.
    if (!wasVisible) return FALSE;
    SendMessageW(window, WM_SHOWWINDOW, FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    bool wasActive;
    {
      Lock hold = TakeLock();
      // Looked up again, since the messages above may have destroyed the window.
      auto found = Lookup(window);
      auto queue = found ? found->queue : nullptr;
      wasActive = queue && queue->active && (queue->active == window || IsDescendant(window, queue->active));
    }
    // The activation moves on only after the window is hidden, and only if it or a window inside
    // it was active.
    if (wasActive) ActivateOther(window);
    return TRUE;
  }
  // Maximizing means filling the work area, or the parent's client area for a child. The size is
  // set before the window is shown, so it doesn't first appear at its old size.
  if (command == SW_SHOWMAXIMIZED) {
    RECT area;
    if (topLevel) {
      Lock hold = TakeLock();
      area = WorkArea();
    } else {
      GetClientRect(GetAncestor(window, GA_PARENT), &area);
    }
    SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!wasVisible) {
    SendMessageW(window, WM_SHOWWINDOW, TRUE, 0);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool activates = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_RESTORE ||
                   command == SW_SHOWDEFAULT || command == SW_SHOWMAXIMIZED;
  // The other show commands leave the activation as it is, and a child window is never activated
  // here.
  if (activates && topLevel) ActivateWindow(window);
  return wasVisible ? TRUE : FALSE;
}

// Works in two locked steps with WM_WINDOWPOSCHANGING sent between them: the first fills in the
// proposed place, the second applies it. Notices, activation and the display follow once the lock
// is released.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return FALSE;
    if (found->handle == S().desktop) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    const RECT& rect = found->rect;
    // Places and sizes that are not to change are filled in with the current ones, so the message
    // shows real values and the second step needs no special case.
    if (flags & SWP_NOMOVE) {
      pos.x = rect.left;
      pos.y = rect.top;
    }
    if (flags & SWP_NOSIZE) {
      pos.cx = rect.right - rect.left;
      pos.cy = rect.bottom - rect.top;
    }
  }
  // The window procedure gets a pointer to `pos` and may change it, so from here on `pos.flags`
  // counts and not `flags`.
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  bool topLevel, activate;
  {
    Lock hold = TakeLock();
    auto found = Lookup(window);
    // The window may have been destroyed while it handled the message.
    if (!found) return FALSE;
    RECT old = found->rect;
    // Added in 64 bits, as x plus width can overflow an int before it is clamped. A negative width
    // or height counts as 0.
    RECT now{Clamp(pos.x), Clamp(pos.y), Clamp(int64_t{pos.x} + std::max(pos.cx, 0)),
             Clamp(int64_t{pos.y} + std::max(pos.cy, 0))};
    bool moved = now.left != old.left || now.top != old.top;
    bool sized = now.right - now.left != old.right - old.left || now.bottom - now.top != old.bottom - old.top;
    found->rect = now;
    if (!(pos.flags & SWP_NOZORDER)) ReorderLocked(*found, pos.hwndInsertAfter);
    bool wasVisible = (found->style & WS_VISIBLE) != 0;
    if (pos.flags & SWP_SHOWWINDOW) found->style |= WS_VISIBLE;
    // Comes after showing, so hiding wins if both flags are set.
    if (pos.flags & SWP_HIDEWINDOW) found->style &= ~static_cast<DWORD>(WS_VISIBLE);
    bool visible = (found->style & WS_VISIBLE) != 0;
    auto parent = Lookup(found->parent);
    // No bits are carried along: a child drawn into its top window's
    // pixels must draw itself again where it now stands.
    const bool movedChild = moved && parent && parent->handle != S().desktop;
    if ((visible && !wasVisible) || sized || movedChild) InvalidateFrameLocked(*found);
    if (!(pos.flags & SWP_NOREDRAW)) {
      if (visible && (!wasVisible || sized || movedChild)) InvalidateLocked(*found, nullptr, true, true);
      // The parent must redraw what the child uncovered, at its old place. `old` is already in the
      // parent's client coordinates, and this is needed only if the child could be seen before.
      if (parent && parent->handle != S().desktop && wasVisible && (moved || sized || !visible))
        InvalidateLocked(*parent, &old, true, false);
    }
    topLevel = IsTopLevel(*found);
    activate = topLevel && !(pos.flags & SWP_NOACTIVATE) && IsVisibleLocked(*found);
    // WM_WINDOWPOSCHANGED reports the place as stored after clamping, and the flags say what truly
    // stayed the same, even if the caller asked for a move.
    pos.x = now.left;
    pos.y = now.top;
    pos.cx = now.right - now.left;
    pos.cy = now.bottom - now.top;
    if (!moved) pos.flags |= SWP_NOMOVE;
    if (!sized) pos.flags |= SWP_NOSIZE;
  }
  // Invalidating passed no news object here, so waking is done once for all of it, after the lock
  // is released.
  Wake();
  SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (activate) ActivateWindow(window);
  if (topLevel) NotifyDisplay(window);
  return TRUE;
}

// The Z order and the activation stay as they are; `repaint` FALSE only suppresses the
// invalidation.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND window) {
  // Without SWP_NOACTIVATE, a visible top-level window is activated as well as raised.
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND window, LPRECT rect) { return Area(window, rect, true); }

BOOL GetClientRect(HWND window, LPRECT rect) { return Area(window, rect, false); }

// Moves the points by the origin of `from` less that of `to`, where null means the screen at 0, 0.
// From an origin of (10, 30) to one of (4, 5), each point moves by (6, 25).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT shift{0, 0};
  {
    Lock hold = TakeLock();
    for (auto [window, sign] : {std::pair{from, 1}, std::pair{to, -1}}) {
      if (!window) continue;
      auto found = FindLocal(window);
      if (!found) return 0;
      POINT origin = ScreenOrigin(*found);
      shift.x += sign * origin.x;
      shift.y += sign * origin.y;
    }
  }
  // A shift of zero returns the same 0 as a window that isn't found; the cleared last error lets a
  // caller tell success.
  SetLastError(0);
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += shift.x;
    points[i].y += shift.y;
  }
  // The shift goes back as two 16-bit halves, x in the low word and y in the high one, so only the
  // points carry the full values.
  return MAKELONG(static_cast<WORD>(shift.x), static_cast<WORD>(shift.y));
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  // Checked here because the result of MapWindowPoints can't tell a failure from a zero shift.
  if (!point || !IsWindow(window)) return FALSE;
  MapWindowPoints(window, nullptr, point, 1);
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (!point || !IsWindow(window)) return FALSE;
  MapWindowPoints(nullptr, window, point, 1);
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  Lock hold = TakeLock();
  return WindowAtLocked(point);
}

// `point` is in the parent's client coordinates. Outside the client area the answer is null;
// inside it, the direct child at the point or else the parent itself. Grandchildren are not
// searched.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Lock hold = TakeLock();
  auto found = FindLocal(parent);
  if (!found) return nullptr;
  RECT client = found->handle == S().desktop ? ScreenRect() : found->rect;
  if (found->handle != S().desktop) {
    const RECT insets = InsetsLocked(*found);
    client.right -= insets.left + insets.right;
    client.bottom -= insets.top + insets.bottom;
  }
  if (point.x < 0 || point.y < 0 || point.x >= client.right - client.left || point.y >= client.bottom - client.top)
    return nullptr;
  HWND child = ChildAtLocked(*found, point, false);
  return child ? child : parent;
}

int SetWindowRgn(HWND window, HRGN region, BOOL redraw) {
  std::vector<RECT> rects;
  // The rectangles are read before anything changes, so on failure the window keeps its old region
  // and the caller still owns the handle.
  if (region && !qx::gdi::RegionRects(region, &rects)) return 0;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return 0;
    found->region = std::move(rects);
    // A null region takes the shape away. A region without rectangles is different: the window
    // still has a region, and no point hits it.
    found->hasRegion = region != nullptr;
  }
  // The region is the system's from here on.
  if (region) DeleteObject(region);
  // Done after the lock is released, as InvalidateRect takes it again and may wake other threads.
  if (redraw) InvalidateRect(window, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND window, HRGN region) {
  std::vector<RECT> rects;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found || !found->hasRegion) return ERROR;
    rects = found->region;
  }
  // The stored rectangles are built into a temporary region and copied into the caller's, which
  // must already exist. The copy's kind, such as empty, simple or complex, is the result, and the
  // temporary region is deleted here.
  HRGN copy = qx::gdi::MakeRegion(std::move(rects));
  const int kind = CombineRgn(region, copy, nullptr, RGN_COPY);
  DeleteObject(copy);
  return kind;
}
