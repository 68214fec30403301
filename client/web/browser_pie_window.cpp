// The kind-1 browser's page windows: the control window and the frames'
// page windows get the browser's procedure, which hands the focus on to
// the field that had it, answers the zoom requests, takes the menu
// commands, drags the page with the stylus, keeps the control's own menu
// away, hides the scroll bars the settings hide, and follows the active
// field. Browser thread.
#include <string>

#include "client/net/monitor_server.h"
#include "client/runtime/activity.h"
#include "shared/log/logging.h"
#include "client/web/browser_pie.h"
#include "client/web/browser_thread_support.h"
#include "client/web/web_connections.h"
#include "client/web/web_menu.h"
#include "client/web/web_services.h"
#include "platform/windows.h"

namespace {

// These two properties tie a window to its browser and to the procedure it had before. The second
// also marks the window as already subclassed.
constexpr const WCHAR* kInstanceProperty = u"CBrowser_PIE Instance";
constexpr const WCHAR* kPreviousProcProperty = u"Previous WndProc";
constexpr DWORD kElementTestMs = 100;
constexpr int kMenuOffset = 3;

void Log_assert(const char* text) { LOG_ASSERT_FAILED(LOGMOD_WEB, text); }

unsigned Handle_number(HWND window) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)); }

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

// The outer window counts as inside itself, and IsChild accepts descendants at any depth. Callers
// that want only the fields rule out the outer window themselves.
bool Pie_window_inside(HWND outer, HWND window) {
  return window && outer && (window == outer || IsChild(outer, window));
}

bool Pie_class_is(HWND window, const char16_t* name) {
  WCHAR text[32] = {};
  if (!GetClassName(window, text, 31)) return false;
  return std::u16string(text) == name;
}

bool Pie_is_page_window(HWND window) {
  return Pie_class_is(window, qx::html::kPieNewPageClass) || Pie_class_is(window, qx::html::kPieOldPageClass);
}

// Null means the control window. Calling this again is harmless and picks up frames added since: a
// window that is already marked is not subclassed twice, but its children are still walked.
void CBrowser_PIE::SubclassPageWindows(HWND window) {
  if (!window) window = m_hControlWindow;
  if (!window) {
    Log_assert("FALSE");
    return;
  }
  if (!GetProp(window, kPreviousProcProperty)) {
    // The browser is stored before the procedure is exchanged, so PageWindowProc can find it from
    // the first message. The previous procedure is known only after the exchange.
    SetProp(window, kInstanceProperty, this);
    auto previous = SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PageWindowProc));
    SetProp(window, kPreviousProcProperty, reinterpret_cast<HANDLE>(previous));
  }
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (Pie_is_page_window(child)) SubclassPageWindows(child);
}

// Handles this one window and not its children; a window without the property was not subclassed
// and is left alone. The procedure goes back before the properties go, or PageWindowProc would be
// left without one to call.
void CBrowser_PIE::RemoveSubclass(HWND window) {
  auto previous = reinterpret_cast<LONG_PTR>(GetProp(window, kPreviousProcProperty));
  if (!previous) return;
  SetWindowLongPtr(window, GWLP_WNDPROC, previous);
  RemoveProp(window, kPreviousProcProperty);
  RemoveProp(window, kInstanceProperty);
}

LRESULT CALLBACK CBrowser_PIE::PageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* browser = static_cast<CBrowser_PIE*>(GetProp(window, kInstanceProperty));
  auto previous = reinterpret_cast<WNDPROC>(GetProp(window, kPreviousProcProperty));
  if (!browser) Log_assert("pBrowser != NULL");
  if (!previous) {
    Log_assert("hOldWndProc != NULL");
    return DefWindowProc(window, message, wParam, lParam);
  }
  if (!browser) return CallWindowProc(previous, window, message, wParam, lParam);
  // The pointer from the property may outlive the browser, so it is not followed until Live() has
  // confirmed that the browser is still there.
  BrowserThreadCall call;
  if (!call.Live()) {
    // The browser has gone while its thread goes on: the window is the
    // control's alone.
    if (message == WM_DESTROY) {
      SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      RemoveProp(window, kPreviousProcProperty);
      RemoveProp(window, kInstanceProperty);
    }
    return CallWindowProc(previous, window, message, wParam, lParam);
  }
  return browser->PageMessage(call, window, previous, message, wParam, lParam);
}

// A message passes through stages: the switch answers some outright, posted keys get their real
// numbers back, input and menu messages may be swallowed, and what remains goes to the previous
// procedure. The work after that call sees the state the control has left. Returning 0 early keeps
// a message from the control.
LRESULT CBrowser_PIE::PageMessage(BrowserThreadCall& call, HWND window, WNDPROC previous, UINT message,
                                  WPARAM wParam, LPARAM lParam) {
  if (GetThreadId() != GetCurrentThreadId()) Log_assert("pBrowser->GetThreadId() == GetCurrentThreadId()");
  if (message == WM_DESTROY) {
    SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemoveProp(window, kPreviousProcProperty);
    RemoveProp(window, kInstanceProperty);
    if (window == m_hDragWindow) m_hDragWindow = nullptr;
    return CallWindowProc(previous, window, message, wParam, lParam);
  }
  switch (message) {
    case WM_SETFOCUS: {
      HWND lost = reinterpret_cast<HWND>(wParam);
      // Focus coming from one of the page's own fields means the field was left for the page, so
      // the target is forgotten; otherwise the focus would bounce straight back.
      if (lost && lost != m_hControlWindow && Pie_window_inside(m_hControlWindow, lost)) {
        Log_line(2, LOGMOD_WEB, "Browser Window got focus from child 0x%08X", Handle_number(lost));
        m_hFocusTarget = nullptr;
        m_hLastFocusedChild = lost;
      } else if (m_hFocusTarget && IsWindow(m_hFocusTarget)) {
        // The page window itself takes no keys: its field does.
        Log_line(0, LOGMOD_WEB, "Browser Window passing focus to child 0x%08X", Handle_number(m_hFocusTarget));
        m_hLastFocusedChild = m_hFocusTarget;
        // SetFocus sends this window WM_KILLFOCUS before it returns, and that case records the
        // same child as the target again. The control does not see this WM_SETFOCUS.
        SetFocus(m_hFocusTarget);
        return 0;
      } else {
        Log_line(2, LOGMOD_WEB, "Browser Window has no child window to give focus to -- keeping it.");
      }
      break;
    }
    case WM_KILLFOCUS: {
      HWND gaining = reinterpret_cast<HWND>(wParam);
      // Only a child gaining the focus is remembered. When the focus leaves for another window,
      // the target stays, and WM_SETFOCUS hands the focus back to it later.
      if (gaining && gaining != m_hControlWindow && Pie_window_inside(m_hControlWindow, gaining)) {
        Log_line(0, LOGMOD_WEB, "Browser Window notified child 0x%08X got focus", Handle_number(gaining));
        m_hFocusTarget = gaining;
        m_hLastFocusedChild = gaining;
      }
      break;
    }
    case BDW_PAINT_THEN_POST:
      // UpdateWindow paints before it returns, so the window in wParam gets the message numbered
      // in lParam only once the painting is done.
      UpdateWindow(window);
      PostMessage(reinterpret_cast<HWND>(wParam), static_cast<UINT>(lParam), 1, 0);
      return 0;
    case BDW_GET_ZOOM: {
      LONG level = 0;
      // Without a control, or when the call fails, the sender gets back its own wParam as the
      // level.
      return m_pWebBrowser && SUCCEEDED(m_pWebBrowser->get_ZoomLevel(&level)) ? level : static_cast<LRESULT>(wParam);
    }
    case BDW_SET_ZOOM: {
      qx::html::IPIEWebBrowser* web = m_pWebBrowser;
      // The extra reference keeps the control alive once the lock is let go, and the counter is
      // fetched now for the same reason. This case must return and not break, since the code after
      // the switch reads members.
      if (web) web->AddRef();
      std::atomic<int>& due = ZoomsDue();
      // The layout may take seconds, and a close meanwhile may give up
      // waiting and free this browser: sent from the main thread, it runs
      // without the lock, and nothing after it reads the browser.
      call.Let_go();
      if (web) {
        web->put_ZoomLevel(static_cast<LONG>(wParam));
        web->Release();
      }
      if (lParam) --due;
      return 0;
    }
    case WM_COMMAND:
      if (DispatchWebMenuCommand(m_nSession, static_cast<int>(wParam), static_cast<int>(lParam))) return 0;
      break;
    default:
      break;
  }
  if (message >= BTM_KEYDOWN && message <= BTM_SYSCHAR) {
    // The order must match the BTM_ numbers and the tables in browser_pie_keys.cpp: WM_CHAR is at
    // index 2, travels as BTM_KEYDOWN + 2 and becomes WM_CHAR again here, before the input checks.
    static constexpr UINT kReal[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR};
    message = kReal[message - BTM_KEYDOWN];
  }
  if (Browser_is_input_message(message)) {
    // Noted before the checks below, so input that is then swallowed still counts as activity.
    Note_activity(3);
    if (m_sSettings.m_nDragScrolling && DragScroll(window, message, wParam, lParam)) return 0;
    if (Monitor_control_mode() || IsOutOfRangeShown()) return 0;
  }
  // The browser commands are the client's menu; the control's own stays
  // away.
  if (message == WM_CONTEXTMENU) {
    // The coordinates are read as signed, since a point left of or above the primary screen is
    // negative. A menu asked for at 100, 200 is passed on as 97, 203.
    WebConnectionShowContextMenu(m_nSession, static_cast<short>(LOWORD(lParam)) - kMenuOffset,
                                 static_cast<short>(HIWORD(lParam)) + kMenuOffset);
    return 0;
  }
  if (message == WM_INITMENUPOPUP ||
      (message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == qx::html::kTapAndHoldCode))
    return 0;
  // The page has turned the stylus off.
  if (message >= 0x200 && message <= 0x20D && Web_services().hides_input_panel_on_timer()) return 0;
  const LRESULT result = CallWindowProc(previous, window, message, wParam, lParam);
  if (message == WM_WINDOWPOSCHANGED && (m_sSettings.m_bHideHScrollBar || m_sSettings.m_bHideVScrollBar))
    RemoveScrollBars(m_hControlWindow, m_sSettings.m_bHideHScrollBar != 0, m_sSettings.m_bHideVScrollBar != 0);
  if (message == WM_HSCROLL || message == WM_VSCROLL) WebConnectionRefreshIndicators(0);
  // A field's change reaches the idle pass's copy at once.
  if (message == WM_COMMAND && m_pActiveElement && reinterpret_cast<HWND>(lParam) == m_pActiveElement->window)
    PublishActiveValue();
  // The active field is followed on every focus change and otherwise at
  // most every 100 ms.
  if (!m_bNavigating && (message == WM_SETFOCUS || message == WM_KILLFOCUS ||
                         GetTickCount() - m_dwLastElementTest >= kElementTestMs))
    TestActiveElement();
  return result;
}

// ---- dragging the page ----

bool CBrowser_PIE::DragScroll(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // True means the message is used up. Only moves during a drag are; the press and the release
  // still reach the control, so it sees both halves of a click.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  if (message == WM_LBUTTONDOWN) {
    // A press outside a page window also ends any drag left over from before.
    m_hDragWindow = Pie_is_page_window(window) ? window : nullptr;
    if (!m_hDragWindow) return false;
    m_ptDragStart = POINT{x, y};
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_POS;
    // A window without this bar gets an empty range, and Clamp then holds the position at 0.
    if (!GetScrollInfo(window, SB_HORZ, &bar)) bar.nMin = bar.nMax = bar.nPos = 0;
    m_nDragHMin = bar.nMin, m_nDragHMax = bar.nMax, m_nDragHPos = bar.nPos;
    bar = SCROLLINFO{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_POS;
    if (!GetScrollInfo(window, SB_VERT, &bar)) bar.nMin = bar.nMax = bar.nPos = 0;
    m_nDragVMin = bar.nMin, m_nDragVMax = bar.nMax, m_nDragVPos = bar.nPos;
    return false;
  }
  if (!m_hDragWindow || window != m_hDragWindow) return false;
  if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP) return false;
  // The button is up although no release was seen here, so the drag is over.
  if (message == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) {
    m_hDragWindow = nullptr;
    return false;
  }
  const bool follows = m_sSettings.m_bDragFollowsStylus != 0;
  // Positions are reckoned from the start of the drag, not from the last move, so clamping leaves
  // no error behind. From position 50, a move from x 100 to 80 gives 50 - 80 + 100 = 70 when the
  // page follows the stylus, and 50 - 100 + 80 = 30 when it does not.
  const int h = Clamp(follows ? m_nDragHPos - x + m_ptDragStart.x : m_nDragHPos - m_ptDragStart.x + x, m_nDragHMin,
                      m_nDragHMax);
  const int v = Clamp(follows ? m_nDragVPos - y + m_ptDragStart.y : m_nDragVPos - m_ptDragStart.y + y, m_nDragVMin,
                      m_nDragVMax);
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_POS;
  bar.nPos = h;
  SetScrollInfo(window, SB_HORZ, &bar, FALSE);
  bar.nPos = v;
  SetScrollInfo(window, SB_VERT, &bar, FALSE);
  // The message carries the position counted from the start of the range: with a minimum of 10,
  // position 70 is sent as 60.
  PostMessage(window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, h - m_nDragHMin), 0);
  PostMessage(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, v - m_nDragVMin), 0);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  // The release has set the final position above; it ends the drag and goes on to the control.
  if (message == WM_LBUTTONUP) {
    m_hDragWindow = nullptr;
    return false;
  }
  return true;
}

// ---- scroll bars ----

void CBrowser_PIE::RemoveScrollBars(HWND window, bool horizontal, bool vertical) {
  // Siblings in a loop, children by recursion: the depth is the page's
  // frame nesting.
  for (; window; window = GetWindow(window, GW_HWNDNEXT)) {
    if (Pie_is_page_window(window)) {
      const LONG style = GetWindowLong(window, GWL_STYLE);
      LONG wanted = style;
      if (horizontal) wanted &= ~static_cast<LONG>(WS_HSCROLL);
      if (vertical) wanted &= ~static_cast<LONG>(WS_VSCROLL);
      // The style is written only when a bar is really there, so the repeated calls on
      // WM_WINDOWPOSCHANGED do not refresh the indicators each time.
      if (wanted != style) {
        SetWindowLong(window, GWL_STYLE, wanted);
        WebConnectionRefreshIndicators(0);
      }
    }
    // Children of other windows are searched too, so a page window nested under one is still
    // found. A null child ends the recursion at once.
    RemoveScrollBars(GetWindow(window, GW_CHILD), horizontal, vertical);
  }
}
