// Creating and destroying windows, the default procedure, window slots,
// properties, the hierarchy, text and FindWindow.
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/window/internal.h"
#include "platform/window/shell_taskbar.h"

namespace qx::window {
namespace {

// Builds, links and tears down the windows of this process and answers the messages their
// procedures leave to the default. The shared state S() holds a table of windows by handle, with
// parents listing children front to back; code reads or changes it under TakeLock. Messages and
// display notices go out after that lock is released, since a procedure may call back in, so
// results are copied out first and handles checked again afterwards. Creation puts the window in
// the table before its first message; destruction sends WM_DESTROY downwards, then WM_NCDESTROY
// upwards, removing each window last. Some queries also reach other processes through remote.
int Clamp(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN / 2, INT_MAX / 2));
}

// Places and sizes a new window; CW_USEDEFAULT takes the work area for a
// top-level window and zero for a child.
RECT InitialRect(bool topLevel, int x, int y, int width, int height) {
  RECT work = WorkArea();
  // A default x decides y as well, so a y passed beside CW_USEDEFAULT is ignored; width does the
  // same for height. With a work area of 0,0 to 1280,720, a top-level window given both defaults
  // covers exactly that.
  if (x == CW_USEDEFAULT) {
    x = topLevel ? work.left : 0;
    y = topLevel ? work.top : 0;
  }
  if (width == CW_USEDEFAULT) {
    width = topLevel ? work.right - work.left : 0;
    height = topLevel ? work.bottom - work.top : 0;
  }
  // A negative size becomes an empty window, which keeps right and bottom from falling before left
  // and top.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The sums are made in 64 bits, because x + width may pass INT_MAX. Clamping to half the int
  // range also keeps later subtractions in range: 1073741823 - (-1073741824) is 2147483647, which
  // still fits. With x and width both 2000000000, left and right both become 1073741823 and the
  // width ends as 0.
  return RECT{Clamp(x), Clamp(y), Clamp(int64_t{x} + width), Clamp(int64_t{y} + height)};
}

// Top-level windows go on top of the others, below the top-most ones
// unless they are top-most themselves; children go to the bottom.
void InsertLocked(Window& parent, const Window& window) {
  auto& list = parent.children;
  if (parent.handle != S().desktop) {
    list.push_back(window.handle);
    return;
  }
  // The front of the list is the top of the order. With top-most T1 and T2 before A, an ordinary N
  // gives T1, T2, N, A, while a top-most N goes in before T1. The walk also stops at a handle that
  // is no longer in the table.
  auto at = list.begin();
  if (!(window.exStyle & WS_EX_TOPMOST)) {
    while (at != list.end()) {
      auto other = Lookup(*at);
      if (!other || !(other->exStyle & WS_EX_TOPMOST)) break;
      ++at;
    }
  }
  list.insert(at, window.handle);
}

// Hands out a copy, so callers can walk it without the lock while procedures create, destroy or
// move children. A handle in the copy may therefore be dead by the time it is reached. An unknown
// window gives an empty list.
std::vector<HWND> ChildrenOf(HWND window) {
  Lock hold = TakeLock();
  auto found = Lookup(window);
  return found ? found->children : std::vector<HWND>{};
}

// WM_DESTROY goes to a window before its children ...
void SendDestroy(HWND window) {
  {
    Lock hold = TakeLock();
    // The mark is set before the message, so a DestroyWindow call from inside a handler returns at
    // once instead of starting a second teardown. Children reach this point without passing
    // through DestroyWindow themselves, so they are marked here too.
    if (auto found = Lookup(window)) found->destroying = true;
  }
  SendMessageW(window, WM_DESTROY, 0, 0);
  // The children are listed after the parent's handler has run, so those it destroyed are left out
  // and those it created are included.
  for (HWND child : ChildrenOf(window)) SendDestroy(child);
}

// ... and WM_NCDESTROY after them; then it leaves the table.
void FinishDestroy(HWND window) {
  // Children finish first, so a parent is still in the table while their WM_NCDESTROY handlers
  // run.
  for (HWND child : ChildrenOf(window)) FinishDestroy(child);
  SendMessageW(window, WM_NCDESTROY, 0, 0);
  std::vector<HWND> gone;
  {
    Lock hold = TakeLock();
    // The window is looked up again, since the message may have changed the table. The handles to
    // report are gathered in gone under the lock and announced once it is released.
    if (auto found = Lookup(window)) RemoveWindowLocked(*found, gone);
  }
  Wake();
  for (HWND top : gone) NotifyDisplayGone(top);
}

// Builds the key under which a property is stored. Atom 0xC001 becomes the two units 0 and 0xC001,
// which no NUL-terminated name can equal. Other names pass through Fold, so names it makes equal
// share one property.
std::u16string PropertyKey(LPCWSTR name) {
  // A name cannot hold a NUL, so atoms get keys of their own.
  if (IsAtom(name)) return std::u16string{u'\0', static_cast<char16_t>(reinterpret_cast<uintptr_t>(name))};
  return Fold(name);
}

// The window whose properties a call reads; null for a missing name.
std::shared_ptr<Window> PropertyOwner(HWND window, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return FindLocal(window);
}

// The iterator points into the window's own vector: keep the lock, and add or erase nothing, until
// it has been used. A missing property gives props.end().
std::vector<Property>::iterator FindProperty(Window& window, LPCWSTR name) {
  std::u16string key = PropertyKey(name);
  return std::find_if(window.props.begin(), window.props.end(),
                      [&](const Property& prop) { return prop.name == key; });
}

// Reads or writes one window slot (see SetWindowLongPtr). Answers the
// previous value; SetLastError(0) first, so that a 0 can be told apart.
bool WindowSlot(HWND window, int index, size_t size, const LONG_PTR* value, LONG_PTR& previous,
                bool& styleChanged) {
  // Set before the early returns, so the caller can read it whatever the outcome. A null value
  // means read only; otherwise the old value is read and the new one stored under a single lock.
  styleChanged = false;
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return false;
  // The desktop's slots may be read by anyone but not written.
  if (found->handle == S().desktop && value) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  SetLastError(0);
  // Indexes from zero up address the extra bytes reserved by the class; the named slots are
  // negative and handled below.
  if (index >= 0) return ExtraSlot(found->extra, index, size, value, previous);
  switch (index) {
    case GWL_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(found->proc);
      if (value) {
        // Leaving the switch here ends in ERROR_INVALID_INDEX. A null procedure or a 4-byte write
        // is refused, while a 4-byte read is still answered.
        if (!*value || size != sizeof(LONG_PTR)) break;  // a procedure needs all its bits
        found->proc = reinterpret_cast<WNDPROC>(*value);
      }
      return true;
    case GWL_HINSTANCE:
      previous = reinterpret_cast<LONG_PTR>(found->instance);
      if (value) found->instance = reinterpret_cast<HINSTANCE>(*value);
      return true;
    case GWL_HWNDPARENT:
      // One slot serves two relations: the owner of a top-level window, the parent of another.
      // Writing changes the owner alone; a child keeps its parent here, and SetParent is what
      // moves it.
      previous = reinterpret_cast<LONG_PTR>(IsTopLevel(*found) ? found->owner : found->parent);
      if (value && IsTopLevel(*found)) {
        auto owner = *value ? FindLocal(reinterpret_cast<HWND>(*value)) : nullptr;
        if (*value && !owner) return false;
        // Owners are top-level windows, so a control given as owner is replaced by its root. If
        // that root is the window itself, it is left without an owner.
        owner = RootOf(owner);
        found->owner = owner && owner->handle != found->handle ? owner->handle : nullptr;
      }
      return true;
    case GWL_ID:
      previous = found->id;
      if (value) found->id = *value;
      return true;
    case GWL_STYLE:
      // Going through LONG sign-extends the value, so a style with the top bit set reads as a
      // negative number in both the 4-byte and the 8-byte calls.
      previous = static_cast<LONG>(found->style);
      if (value) {
        // Compared before the store, so writing the same style again neither redraws the frame nor
        // notifies the display.
        styleChanged = found->style != static_cast<DWORD>(*value);
        found->style = static_cast<DWORD>(*value);
        if (styleChanged) InvalidateFrameLocked(*found);
      }
      return true;
    case GWL_EXSTYLE:
      previous = static_cast<LONG>(found->exStyle);
      if (value) found->exStyle = static_cast<DWORD>(*value);
      return true;
    case GWL_USERDATA:
      previous = found->userData;
      if (value) found->userData = *value;
      return true;
    default:
      break;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

// Failure and a stored zero both give 0; the last error tells them apart, being 0 for the latter.
LONG_PTR GetSlot(HWND window, int index, size_t size) {
  LONG_PTR previous = 0;
  bool styleChanged;
  return WindowSlot(window, index, size, nullptr, previous, styleChanged) ? previous : 0;
}

LONG_PTR SetSlot(HWND window, int index, size_t size, LONG_PTR value) {
  LONG_PTR previous = 0;
  bool styleChanged;
  if (!WindowSlot(window, index, size, &value, previous, styleChanged)) return 0;
  // Sent here because WindowSlot has released its lock by now.
  if (styleChanged) NotifyDisplay(window);
  return previous;
}

// A null class name matches any window. An atom is compared by number, a string without regard to
// case against the class name and then its alias. An empty alias is skipped so that an empty
// search string cannot match it.
bool MatchesClass(const Window& window, LPCWSTR className) {
  if (!className) return true;
  if (!window.cls) return false;
  if (IsAtom(className)) return window.cls->atom == reinterpret_cast<uintptr_t>(className);
  return _wcsicmp(window.cls->name.c_str(), className) == 0 ||
         (!window.cls->alias.empty() && _wcsicmp(window.cls->alias.c_str(), className) == 0);
}

}  // namespace

// Searches front to back, so the window nearest the top wins when several match. The title must
// equal the stored text exactly, case included; no WM_GETTEXT is sent, so a procedure that answers
// with other text has no say. Windows already being destroyed are passed over.
HWND FindLocalTopLevel(LPCWSTR className, LPCWSTR windowName) {
  Lock hold = TakeLock();
  auto desktop = Lookup(S().desktop);
  for (HWND handle : desktop->children) {
    auto window = Lookup(handle);
    if (!window || window->destroying || !MatchesClass(*window, className)) continue;
    if (windowName && window->text != windowName) continue;
    return handle;
  }
  return nullptr;
}

}  // namespace qx::window

using namespace qx::window;

// Works in two stages: the window is checked, filled in and linked under the lock, then its
// messages are sent without it. From WM_NCCREATE on, the program's own code runs and may destroy
// the window, which is why the handle is tested again before later steps and before it is
// returned.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  auto queue = CurrentQueue();
  if (!queue->alive) {  // the thread's queue has ended: nothing would take its windows away
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  // A device program shown to a person has the shell's taskbar.
  if (!(style & WS_CHILD) && parent != HWND_MESSAGE) StartShellTaskbarWhereShown();
  if (className) {
    bool known;
    {
      Lock hold = TakeLock();
      // This first lookup only decides whether the system classes must be provided, which happens
      // outside the lock. The pointer is not kept; the class is looked up again below, under the
      // lock that also links the window.
      known = FindClass(className) != nullptr;
    }
    if (!known) ProvideSystemClasses();
  }
  HWND handle = nullptr;
  bool child = (style & WS_CHILD) != 0;
  bool messageOnly = parent == HWND_MESSAGE;
  LONG_PTR id = 0;
  {
    Lock hold = TakeLock();
    State& s = S();
    auto cls = className ? FindClass(className) : nullptr;
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    std::shared_ptr<Window> parentWindow;
    HWND owner = nullptr;
    if (messageOnly) {
      // A message-only window has no parent and stays out of the desktop's list. Dropping the
      // child flag also keeps the menu argument from being taken as an id.
      child = false;
    } else if (child) {
      if (!parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      parentWindow = FindLocal(parent);
      if (!parentWindow) return nullptr;
    } else if (parent && parent != s.desktop) {
      auto ownerWindow = FindLocal(parent);
      if (!ownerWindow) return nullptr;
      // For a window that is not a child, the parent argument names an owner, raised to its root:
      // passing a button inside a dialog makes the dialog the owner.
      owner = RootOf(ownerWindow)->handle;
    }
    if (!messageOnly && !parentWindow) parentWindow = Lookup(s.desktop);

    auto window = std::make_shared<Window>();
    handle = NewHandleLocked();
    window->handle = handle;
    window->queue = queue;
    window->thread = queue->thread;
    window->cls = cls;
    window->proc = cls->proc;
    // Visibility is held back until ShowWindow at the end, so the window is not marked visible
    // during its creation messages. The CREATESTRUCT still carries the style as requested.
    window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window->exStyle = exStyle;
    window->parent = parentWindow ? parentWindow->handle : nullptr;
    window->owner = owner;
    window->messageOnly = messageOnly;
    // Children have no menu, so that argument carries their id instead.
    id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    window->id = id;
    window->instance = instance;
    window->rect = InitialRect(!child, x, y, width, height);
    window->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
    // Table entry, parent's list and class count change under one lock, so other threads never see
    // the window half linked.
    s.windows[ValueOf(handle)] = window;
    if (parentWindow) InsertLocked(*parentWindow, *window);
    ++cls->windows;
    // The arguments are overwritten with the resolved rectangle, so the messages below carry real
    // numbers in place of CW_USEDEFAULT or a negative size.
    x = window->rect.left;
    y = window->rect.top;
    width = window->rect.right - window->rect.left;
    height = window->rect.bottom - window->rect.top;
  }

  // The structure's field order puts height before width and y before x. It lives on this stack,
  // so its address is good only while the two creation messages are being handled.
  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x,
                       static_cast<LONG>(style), windowName, className, exStyle};
  // A zero answer refuses the window before WM_CREATE was sent, so it gets WM_NCDESTROY without
  // WM_DESTROY. A -1 from WM_CREATE below takes the full route through DestroyWindow.
  if (!SendMessageW(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    FinishDestroy(handle);
    return nullptr;
  }
  if (SendMessageW(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed its own window and still answered success.
  if (!IsWindow(handle)) return nullptr;
  RECT client{0, 0, width, height};
  GetClientRect(handle, &client);
  // Width goes in the low word and height in the high word: 640 by 480 is sent as 480 * 65536 +
  // 640 = 31457920.
  SendMessageW(handle, WM_SIZE, SIZE_RESTORED, MAKELONG(client.right, client.bottom));
  SendMessageW(handle, WM_MOVE, 0, MAKELONG(x, y));
  // The low word names the event and the high word the child's id, so id 100 arrives as
  // 0x00640001.
  if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendMessageW(parent, WM_PARENTNOTIFY, MAKELONG(WM_CREATE, id), reinterpret_cast<LPARAM>(handle));
  if (!child && !messageOnly) {
    remote::EnsureListening();
    NotifyDisplay(handle);
  }
  if ((style & WS_VISIBLE) && IsWindow(handle)) ShowWindow(handle, SW_SHOW);
  return IsWindow(handle) ? handle : nullptr;
}

// Must run on the thread that created the window. Owned windows go first, then the window is
// hidden, focus, capture and activation are given up, the parent is told, and the two passes of
// destroy messages follow. The order lets handlers still find the window and its children while
// these messages arrive.
BOOL DestroyWindow(HWND window) {
  std::vector<HWND> owned;
  HWND parent = nullptr;
  LONG_PTR id = 0;
  bool notifyParent = false;
  bool wasVisible = false;
  std::shared_ptr<Queue> queue;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return FALSE;
    if (found->handle == S().desktop || found->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that calls this again for the same window gets success and changes nothing.
    if (found->destroying) return TRUE;
    found->destroying = true;
    // Holding the queue by shared pointer keeps it usable below, after the lock has been released
    // and taken again.
    queue = found->queue;
    // Gathered first and destroyed later, because each destruction removes entries from the table
    // being walked. Owned windows of other threads are left out, as the thread check above would
    // refuse them.
    for (auto& [value, other] : S().windows)
      if (other->owner == window && other->thread == found->thread) owned.push_back(other->handle);
    wasVisible = (found->style & WS_VISIBLE) != 0;
    parent = found->parent;
    id = found->id;
    auto parentWindow = Lookup(parent);
    // A parent that is itself being destroyed is not told about each child.
    notifyParent = (found->style & WS_CHILD) && !(found->exStyle & WS_EX_NOPARENTNOTIFY) &&
                   parentWindow && !parentWindow->destroying;
  }
  for (HWND other : owned) DestroyWindow(other);
  if (wasVisible)
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  HWND lostFocus = nullptr, lostCapture = nullptr;
  bool wasActive = false;
  {
    Lock hold = TakeLock();
    // Focus or capture may sit in a descendant, which is about to go too. The queue is cleared
    // under the lock before the messages are sent, so a handler asking for the focus does not see
    // the old holder.
    if (queue->focus && (queue->focus == window || IsDescendant(window, queue->focus))) {
      lostFocus = queue->focus;
      queue->focus = nullptr;
    }
    if (queue->capture && (queue->capture == window || IsDescendant(window, queue->capture))) {
      lostCapture = queue->capture;
      queue->capture = nullptr;
    }
    wasActive = queue->active == window;
  }
  if (lostFocus) SendMessageW(lostFocus, WM_KILLFOCUS, 0, 0);
  if (lostCapture) SendMessageW(lostCapture, WM_CAPTURECHANGED, 0, 0);
  // Another window is activated while this one is still in the table, before its WM_DESTROY.
  if (wasActive) ActivateOther(window);
  if (notifyParent)
    SendMessageW(parent, WM_PARENTNOTIFY, MAKELONG(WM_DESTROY, id), reinterpret_cast<LPARAM>(window));
  SendDestroy(window);
  FinishDestroy(window);
  return TRUE;
}

// A local window counts until it leaves the table, even while it is being destroyed. For a remote
// one the entry alone proves nothing, so its own process is asked, after the lock is released so
// that waiting does not block other threads.
BOOL IsWindow(HWND window) {
  RemoteWindow far;
  {
    Lock hold = TakeLock();
    auto found = Lookup(window);
    if (!found) return FALSE;
    if (!found->remote) return TRUE;
    far = found->far;
  }
  DWORD flags, thread;
  return remote::Query(far, flags, thread) ? TRUE : FALSE;
}

// Cases take the lock in scopes of their own and let go of it before sending further messages or
// calling paint hooks. Messages without a case answer 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The title is stored here, so a procedure that handles WM_NCCREATE without passing it on
      // leaves the text empty. A name that is really an atom is not a pointer and must not be
      // read.
      if (create && create->lpszName && !IsAtom(create->lpszName)) {
        Lock hold = TakeLock();
        if (auto found = FindLocal(window)) found->text = create->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      Lock hold = TakeLock();
      auto found = FindLocal(window);
      if (!found) return FALSE;
      auto* text = reinterpret_cast<LPCWSTR>(lParam);
      // A null text clears the title.
      found->text = text ? text : u"";
      InvalidateFrameLocked(*found);  // the caption shows it
      return TRUE;
    }
    case WM_SETICON: {
      Lock hold = TakeLock();
      auto found = FindLocal(window);
      if (!found) return 0;
      // Any kind other than ICON_BIG goes to the small slot. The replaced icon is returned, not
      // destroyed, so it stays the caller's to release.
      HICON& slot = wParam == ICON_BIG ? found->bigIcon : found->smallIcon;
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      InvalidateFrameLocked(*found);  // the caption shows it
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: {
      Lock hold = TakeLock();
      auto found = FindLocal(window);
      if (!found) return 0;
      if (wParam == ICON_BIG) return reinterpret_cast<LRESULT>(found->bigIcon);
      // ICON_SMALL2 falls back to the big icon when there is no small one; ICON_SMALL answers null
      // in that case.
      if (wParam == ICON_SMALL2 && !found->smallIcon) return reinterpret_cast<LRESULT>(found->bigIcon);
      return reinterpret_cast<LRESULT>(found->smallIcon);
    }
    case WM_GETTEXT: {
      Lock hold = TakeLock();
      auto found = FindLocal(window);
      // The size is capped before the cast, since a larger WPARAM could turn into a negative int.
      return found ? CopyOut(found->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, INT_MAX))) : 0;
    }
    case WM_GETTEXTLENGTH: {
      Lock hold = TakeLock();
      auto found = FindLocal(window);
      return found ? static_cast<LRESULT>(found->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Nothing is drawn, but BeginPaint validates the update region; without it WM_PAINT would
      // keep coming back.
      if (BeginPaint(window, &paint)) EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      PaintHooks hooks;
      {
        Lock hold = TakeLock();
        auto found = FindLocal(window);
        if (found && found->cls) brush = found->cls->background;
        // Brush and hooks are copied under the lock so that the fill can run without it.
        hooks = S().paintHooks;
      }
      // Zero reports that the background was not erased, leaving that to whoever paints.
      if (!brush) return 0;
      RECT area;
      GetClientRect(window, &area);
      RECT invalid;
      // During an erase limited to part of the window, filling is cut down to that part.
      if (ErasingArea(window, invalid)) IntersectRect(&area, &area, &invalid);
      if (hooks.fill && wParam && !IsRectEmpty(&area)) hooks.fill(reinterpret_cast<HDC>(wParam), area, brush);
      return 1;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      // WM_MOVE and WM_SIZE come from here after a change of position, so a procedure that keeps
      // this message to itself receives neither from it.
      if (!(pos->flags & SWP_NOMOVE)) SendMessageW(window, WM_MOVE, 0, MAKELONG(pos->x, pos->y));
      if (!(pos->flags & SWP_NOSIZE)) {
        RECT client{0, 0, pos->cx, pos->cy};
        GetClientRect(window, &client);
        SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELONG(client.right, client.bottom));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(window);
      return 0;
    case WM_NCACTIVATE:
      InvalidateFrame(window);  // the caption's colours follow the activation
      return TRUE;
    case WM_NCPAINT:
      PaintFrameWithHook(window);
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // The casts through SHORT keep the sign: 0xFFF6 becomes -10, a point left of the origin,
      // where the bare word would read 65526.
      return FramePress(window, wParam, POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
    case WM_RBUTTONUP: {
      // The right button's release asks for the context menu, at the
      // pointer's place on the screen.
      POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      // The button message gives client coordinates, while WM_CONTEXTMENU expects screen ones.
      ClientToScreen(window, &at);
      SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELONG(at.x, at.y));
      return 0;
    }
    case WM_SETCURSOR: {
      // The parent chooses first; then the window under the pointer shows
      // its class's cursor (the arrow without one), or the frame its own.
      HWND parent = nullptr;
      {
        Lock hold = TakeLock();
        auto found = FindLocal(window);
        if (found && (found->style & WS_CHILD)) parent = found->parent;
      }
      // Each parent asks its own parent in turn, so the outermost window has the first say. wParam
      // still names the window under the pointer, so a parent's default handling picks that
      // window's cursor, not its own.
      if (parent && SendMessageW(parent, message, wParam, lParam)) return TRUE;
      const int hit = static_cast<SHORT>(LOWORD(lParam));
      LPCWSTR shape = IDC_ARROW;
      if (hit == HTLEFT || hit == HTRIGHT) shape = IDC_SIZEWE;
      else if (hit == HTTOP || hit == HTBOTTOM) shape = IDC_SIZENS;
      else if (hit == HTTOPLEFT || hit == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
      else if (hit == HTTOPRIGHT || hit == HTBOTTOMLEFT) shape = IDC_SIZENESW;
      HCURSOR cursor = LoadCursorW(nullptr, shape);
      if (hit == HTCLIENT) {
        Lock hold = TakeLock();
        auto under = FindLocal(reinterpret_cast<HWND>(wParam));
        if (under && under->cls && under->cls->cursor) cursor = under->cls->cursor;
      }
      SetCursor(cursor);
      return hit == HTCLIENT ? TRUE : FALSE;
    }
    case WM_MOUSEACTIVATE:
    case WM_MOUSEWHEEL:  // a wheel nothing here scrolls goes to the window around
    case WM_CONTEXTMENU: {
      HWND parent = nullptr;
      {
        Lock hold = TakeLock();
        auto found = FindLocal(window);
        if (found && (found->style & WS_CHILD)) parent = found->parent;
      }
      // A nonzero answer from the parent is final, so a parent can stop activation by answering
      // MA_NOACTIVATE. Parents using this default pass the message further up in the same way.
      LRESULT answer = parent ? SendMessageW(parent, message, wParam, lParam) : 0;
      if (answer) return answer;
      return message == WM_MOUSEACTIVATE ? MA_ACTIVATE : 0;
    }
    case WM_NCHITTEST:
      return FrameHitTest(window, POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
    case WM_SYSKEYDOWN:
    case WM_KEYDOWN:
      // On the desktop Alt+F4 closes the window in front, whatever has the
      // keys inside it; the device has no such key.
      if (message == WM_SYSKEYDOWN && wParam == VK_F4 && (lParam & (LPARAM{1} << 29)) &&
          qx::platform::InDesktopWorld()) {
        // Bit 29 of lParam says that Alt is down. Closing goes through WM_SYSCOMMAND, then
        // WM_CLOSE, then DestroyWindow, so the root's procedure can step in before the window is
        // gone.
        if (HWND root = GetAncestor(window, GA_ROOT)) SendMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
      }
      // F10 opens the menu bar; Alt too, released alone (below).
      if (wParam == VK_F10 && !(GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0))
        KeyMenu(GetAncestor(window, GA_ROOT), 0);
      return 0;
    case WM_SYSKEYUP:
      if (wParam == VK_MENU && TakeAltAloneHere()) KeyMenu(GetAncestor(window, GA_ROOT), 0);
      return 0;
    case WM_SYSCHAR:
      if (wParam != u' ') KeyMenu(GetAncestor(window, GA_ROOT), static_cast<WCHAR>(wParam));
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are not part of the command: 0xF002 masked with 0xFFF0 is
      // 0xF000, SC_SIZE. MoveSizeCommand gets the value unmasked because those bits carry the
      // direction.
      if ((wParam & 0xFFF0) == SC_KEYMENU) KeyMenu(window, static_cast<WCHAR>(lParam));
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_MOVE || (wParam & 0xFFF0) == SC_SIZE) MoveSizeCommand(window, wParam, lParam);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      return 0;
  }
}

// Calls the procedure directly on the current thread, without the queue. A null procedure answers
// 0.
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// The 4-byte forms cut a wider slot to its low half, so user data 0x100000002 reads as 2. Pointers
// need the 8-byte forms below.
LONG GetWindowLongW(HWND window, int index) { return static_cast<LONG>(GetSlot(window, index, 4)); }
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetSlot(window, index, 4, value));
}
LONG_PTR GetWindowLongPtrW(HWND window, int index) { return GetSlot(window, index, 8); }
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return SetSlot(window, index, 8, value);
}

// Search and insertion share one lock, so a key never gets two entries; setting it again replaces
// the data in place. The handle is stored as given, and a replaced one is not released.
BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  Lock hold = TakeLock();
  auto found = PropertyOwner(window, name);
  if (!found) return FALSE;
  auto it = FindProperty(*found, name);
  if (it != found->props.end()) it->data = data;
  else found->props.push_back(Property{PropertyKey(name), data});
  return TRUE;
}

// Null stands both for a missing property and for one stored with null data.
HANDLE GetPropW(HWND window, LPCWSTR name) {
  Lock hold = TakeLock();
  auto found = PropertyOwner(window, name);
  if (!found) return nullptr;
  auto it = FindProperty(*found, name);
  return it == found->props.end() ? nullptr : it->data;
}

// The handle goes back to the caller, who remains responsible for what it refers to.
HANDLE RemovePropW(HWND window, LPCWSTR name) {
  Lock hold = TakeLock();
  auto found = PropertyOwner(window, name);
  if (!found) return nullptr;
  auto it = FindProperty(*found, name);
  if (it == found->props.end()) return nullptr;
  HANDLE data = it->data;
  found->props.erase(it);
  return data;
}

// Answers the parent for a child and the owner for other windows. A child placed directly on the
// desktop has null, not the desktop's handle.
HWND GetParent(HWND window) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return nullptr;
  if (found->style & WS_CHILD) return found->parent == S().desktop ? nullptr : found->parent;
  return found->owner;
}

HWND SetParent(HWND window, HWND newParent) {
  HWND previous;
  bool wasTop, nowTop;
  {
    Lock hold = TakeLock();
    State& s = S();
    auto found = FindLocal(window);
    if (!found) return nullptr;
    // A null new parent means the desktop.
    auto target = FindLocal(newParent ? newParent : s.desktop);
    if (!target) return nullptr;
    // Moving a window under itself or one of its descendants would make a loop, and walks up the
    // parents would not end.
    if (found->handle == s.desktop || found->messageOnly || target->handle == window ||
        IsDescendant(window, target->handle)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    previous = found->parent;
    if (auto old = Lookup(previous)) {
      auto& list = old->children;
      list.erase(std::remove(list.begin(), list.end(), window), list.end());
    }
    // Asked before and after the parent changes, because the two answers decide what the display
    // is told. The WS_CHILD style is left as it was.
    wasTop = IsTopLevel(*found);
    found->parent = target->handle;
    InsertLocked(*target, *found);
    nowTop = IsTopLevel(*found);
  }
  if (wasTop && !nowTop) NotifyDisplayGone(window);
  // Also sent when the window was top-level already, since relinking has moved it within the
  // desktop's order.
  if (nowTop) NotifyDisplay(window);
  return previous;
}

HWND GetWindow(HWND window, UINT relation) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return nullptr;
  if (relation == GW_OWNER) return found->owner;
  if (relation == GW_CHILD) return found->children.empty() ? nullptr : found->children.front();
  auto parent = Lookup(found->parent);
  if (!parent) return nullptr;
  const auto& list = parent->children;
  // Siblings run from front to back: in A, B, C the next of B is C and the previous is A, and both
  // ends answer null. A linked window is in its parent's list, so front() and back() have an
  // element to return.
  auto at = std::find(list.begin(), list.end(), window);
  switch (relation) {
    case GW_HWNDFIRST:
      return list.front();
    case GW_HWNDLAST:
      return list.back();
    case GW_HWNDNEXT:
      return at != list.end() && at + 1 != list.end() ? *(at + 1) : nullptr;
    case GW_HWNDPREV:
      return at != list.end() && at != list.begin() ? *(at - 1) : nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetAncestor(HWND window, UINT flags) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found || found->handle == S().desktop) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return found->parent;
    case GA_ROOT:
      return RootOf(found)->handle;
    case GA_ROOTOWNER: {
      auto root = RootOf(found);
      // Climbs in turns, from root to owner to that owner's root: a button in a popup owned by the
      // main window leads to the main window. An owner no longer in the table ends the climb at
      // the last root found.
      while (root && root->owner) {
        auto owner = Lookup(root->owner);
        if (!owner) break;
        root = RootOf(owner);
      }
      return root ? root->handle : nullptr;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

// Follows parents only while WS_CHILD is set, so owners do not count and a window is not its own
// child.
BOOL IsChild(HWND parent, HWND window) {
  Lock hold = TakeLock();
  auto at = Lookup(window);
  while (at && (at->style & WS_CHILD)) {
    if (at->parent == parent) return TRUE;
    at = Lookup(at->parent);
  }
  return FALSE;
}

HWND GetDesktopWindow() {
  Lock hold = TakeLock();
  return S().desktop;
}

HWND GetDlgItem(HWND dialog, int id) {
  Lock hold = TakeLock();
  auto found = FindLocal(dialog);
  if (!found) return nullptr;
  // Looks at direct children only; when ids repeat, the first in the list is returned.
  for (HWND handle : found->children) {
    auto child = Lookup(handle);
    if (child && static_cast<int>(child->id) == id) return handle;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  return found && (found->style & WS_CHILD) ? static_cast<int>(found->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Walks a copy taken beforehand, because the callback may destroy windows; those gone by their
  // turn are skipped. A false answer from the callback ends the whole listing with FALSE.
  for (HWND window : ChildrenOf(GetDesktopWindow()))
    if (IsWindow(window) && !proc(window, lParam)) return FALSE;
  // On the desktop the other programs' windows are listed too; the
  // device's programs keep to their own.
  if (qx::platform::InDesktopWorld())
    for (HWND window : remote::TopLevelWindows())
      if (!proc(window, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (HWND child : ChildrenOf(parent)) {
    if (!IsWindow(child)) continue;
    if (!proc(child, lParam)) return FALSE;
    // Depth first: a child is reported before its own children, which are listed after its
    // callback has run. A stop deep inside is passed up through each level.
    if (!EnumChildWindows(child, proc, lParam)) return FALSE;
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  RemoteWindow far;
  {
    Lock hold = TakeLock();
    // Uses Find, whose result may be a remote window, handled below. On failure processId is left
    // untouched.
    auto found = Find(window);
    if (!found) return 0;
    if (!found->remote) {
      if (processId) *processId = static_cast<DWORD>(getpid());
      return found->thread;
    }
    far = found->far;
  }
  // The remote process is asked without the lock, using the copy of its address taken above.
  DWORD flags = 0, thread = 0;
  if (!remote::Query(far, flags, thread)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = far.pid;
  return thread;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  // This process's windows take precedence over those of others.
  if (HWND local = FindLocalTopLevel(className, windowName)) return local;
  if (className && IsAtom(className)) return nullptr;  // atoms are this process's own
  return remote::Find(className, windowName);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  {
    Lock hold = TakeLock();
    if (!FindLocal(window)) return FALSE;
  }
  // The text goes through the window's procedure, which may change or refuse it; DefWindowProcW is
  // what stores it.
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return 0;
    // A window of another thread is read from its stored text, so the call does not wait for that
    // thread to handle a message.
    if (found->thread != GetCurrentThreadId()) return CopyOut(found->text, buffer, size);
  }
  LRESULT copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
  buffer[size - 1] = 0;  // whatever the procedure did
  // The procedure's count is not relied on: with a size of 10 the result lies between 0 and 9,
  // leaving room for the final NUL.
  return static_cast<int>(std::clamp<LRESULT>(copied, 0, size - 1));
}

int GetWindowTextLengthW(HWND window) {
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return 0;
    // The same split as in GetWindowTextW: stored text for another thread's window, the
    // procedure's answer for one's own.
    if (found->thread != GetCurrentThreadId()) return static_cast<int>(found->text.size());
  }
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}
