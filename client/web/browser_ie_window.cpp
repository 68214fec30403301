// The kind-0 browser's document window: zoom and scan requests from the
// main thread, the key simulation's before and after, menu commands, the
// scroll bars the browser draws on the control window, dragging the page
// with the stylus, tap-and-hold for the context menu, and the periodic
// element check after input. The layout update lives here too. Browser
// thread only.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "client/net/monitor_server.h"
#include "client/runtime/activity.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/web/browser_ie.h"
#include "client/web/browser_ie_dom.h"
#include "client/web/browser_site.h"
#include "client/web/browser_thread_support.h"
#include "client/web/tag_scan.h"
#include "client/web/web_menu.h"
#include "client/web/web_services.h"
#include "platform/ui/gesture.h"
#include "platform/windows.h"

namespace {

constexpr UINT_PTR kHoldTimer = 720;
constexpr UINT kHoldTimerMs = 100;
constexpr DWORD kHoldMs = 1000;
// The square of 10 pixels, compared with the squared distance: a shift of (8, 6) gives 100 and
// still counts as held, (8, 7) gives 113 and ends the hold.
constexpr long kHoldToleranceSquared = 100;
constexpr int kMenuOffset = 3;
constexpr LONG kLineStep = 8;
constexpr DWORD kCheckIntervalMs = 250;
constexpr DWORD kScrollCacheMs = 3000;

// Tap-and-hold without the shell's gesture: one hold is timed at a time
// across the browsers.
struct HoldState {
  // True from the press until the hold ends, which is also the time kHoldTimer runs.
  bool timing = false;
  DWORD start = 0;
  POINT point{};
  bool suppressed = false;
};
HoldState g_hold;
// The source index of the empty field a simulated key went into.
std::atomic<LONG> g_keysSourceIndex{-1};
// The scroll element read last by any browser and when.
struct ScrollCache {
  std::mutex lock;
  // Compared by address with a browser's m_pScrollElement and not followed; it holds no reference.
  const void* element = nullptr;
  DWORD time = 0;
};
ScrollCache g_scrollCache;

using browser_dom::Innermost_active;
using browser_dom::Query;
using browser_dom::Release;


// The casts keep the sign: one pixel left of the window comes as 0xFFFF and must read as -1, not
// 65535.
POINT Point_of(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

// The text of a field as the control shows it: its inner text, or without
// one the value its start tag carries. False when it has neither.
bool Field_text(IHTMLElement* element, std::u16string* text, bool* hasInnerText) {
  // A null text from a call that succeeded counts as empty, not as missing; hasInnerText tells the
  // caller which of the two sources answered.
  BSTR inner = nullptr;
  *hasInnerText = SUCCEEDED(element->get_innerText(&inner));
  if (*hasInnerText) {
    *text = inner ? inner : u"";
    SysFreeString(inner);
    return true;
  }
  BSTR outer = nullptr;
  if (FAILED(element->get_outerHTML(&outer)) || !outer) return false;
  std::u16string html(outer);
  SysFreeString(outer);
  if (html.find(u" value=") == std::u16string::npos) return false;
  const size_t end = html.find(u'>');
  std::string tag;
  // One byte per character, with anything outside ASCII as '?'. Without a '>' end is npos, and the
  // whole text is copied.
  for (size_t i = 0; i < html.size() && i <= end; ++i) tag.push_back(html[i] < 0x80 ? static_cast<char>(html[i]) : '?');
  char name[16], value[8];
  if (!GetTagAttribute(tag.c_str(), 0, name, sizeof name, value, sizeof value, "value")) return false;
  text->assign(value, value + std::strlen(value));
  return true;
}

}  // namespace

// Finds the browser through a property on the window. When the call is not live, or the browser or
// its saved m_pfnDocumentProc is missing, the message takes the unhooked route. The call object is
// handed on so that a zoom can let go of it.
LRESULT CALLBACK CBrowser_IE::DocumentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BrowserThreadCall call;
  auto* browser = call.Live() ? static_cast<CBrowser_IE*>(GetProp(window, kBrowserInstanceProperty)) : nullptr;
  if (!browser || !browser->m_pfnDocumentProc)
    return Browser_window_unhooked(window, DocumentWindowProc, message, wParam, lParam);
  return browser->DocumentMessage(call, window, message, wParam, lParam);
}

// The switch answers private messages, menu commands and scroll bars. What is left runs through
// filters for dragging, monitor control, holds, the right button and a disabled stylus; what
// passes them reaches the control's own procedure, and the check of the active element comes last.
LRESULT CBrowser_IE::DocumentMessage(BrowserThreadCall& call, HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
  switch (message) {
    case BDW_GET_ZOOM:
    case BDW_SET_ZOOM: {
      IHTMLDocument2* document = main ? main->GetDocument() : nullptr;
      IOleCommandTarget* target = Query<IOleCommandTarget>(document);
      LRESULT answer = message == BDW_GET_ZOOM ? static_cast<LRESULT>(wParam) : 0;
      if (message == BDW_SET_ZOOM && !document) LOG_ASSERT_FAILED(LOGMOD_WEB, "pDisp");
      if (message == BDW_SET_ZOOM && document && !target) LOG_ASSERT_FAILED(LOGMOD_WEB, "pCmdTarg");
      Release(document);
      // Fetched while the browser may still be read; after Let_go the code works with this
      // reference, target and its own locals.
      std::atomic<int>& due = ZoomsDue();
      // The layout may take seconds, and a close meanwhile may give up
      // waiting and free this browser: sent from the main thread, it runs
      // without the lock, and nothing after it reads the browser.
      call.Let_go();
      if (target) {
        VARIANT in, out;
        VariantInit(&in);
        VariantInit(&out);
        if (message == BDW_SET_ZOOM) {
          in.vt = VT_I4;
          in.lVal = static_cast<LONG>(wParam);
        }
        if (SUCCEEDED(target->Exec(nullptr, OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &in, &out)) &&
            out.vt == VT_I4 && message == BDW_GET_ZOOM)
          answer = out.lVal;
      }
      Release(target);
      // lParam marks a request that was counted in due, so the count goes down even when no target
      // was found or the command failed.
      if (message == BDW_SET_ZOOM && lParam) --due;
      return answer;
    }
    case BDW_PAINT_THEN_POST:
      // Invalid parts are painted at once, so the window given in wParam gets the message numbered
      // in lParam after the page is drawn.
      UpdateWindow(window);
      PostMessage(reinterpret_cast<HWND>(wParam), static_cast<UINT>(lParam), 1, 0);
      return 0;
    case BDW_PREPARE_SCAN:
      // A page still loading is aimed at when it is complete.
      if (!m_bPageLoading) PrepareScanTargetNow();
      return 0;
    case BDW_PUT_SCAN: {
      const auto* arguments = reinterpret_cast<const ScanArguments*>(lParam);
      if (!arguments || arguments->length <= 0 || !arguments->data) return 0;
      if (m_bPageLoading) {
        // Copied, because the scan is kept beyond this message while the arguments are the
        // sender's. The block is not freed here but left to m_keptScans. 1 reports the scan as
        // kept; without memory the answer is 0.
        ThreadBlock* block = Alloc_thread_block(static_cast<uint32_t>(arguments->length));
        if (!block) return 0;
        std::memcpy(block->data, arguments->data, static_cast<size_t>(arguments->length));
        m_keptScans.Keep(block);
        return 1;
      }
      // A scan never aimed (held while its page loaded) goes, with no field
      // current, where an aim puts it.
      if (wParam && !m_pCurrentElement) return EnterScanNow(arguments->data, arguments->length, true);
      return PutTextIntoCurrentElement(reinterpret_cast<const char*>(arguments->data), arguments->length);
    }
    case BDW_KEYS_BEGIN:
    case BDW_KEYS_END: {
      // Both come posted, around the key's own messages: the end looks
      // again only after a begin that asked it to.
      if (message == BDW_KEYS_END && !std::exchange(m_bKeysBegun, 0)) return 0;
      IHTMLDocument2* document = main ? main->GetDocument() : nullptr;
      IHTMLElement* active = Innermost_active(document);
      Release(document);
      LRESULT answer = 0;
      if (active) {
        std::u16string text;
        bool hasInnerText = false;
        // The begin asks for a second look when the field shows some text, or has neither inner
        // text nor a value. An empty inner text, or a value found in the tag, answers 0.
        const bool known = Field_text(active, &text, &hasInnerText);
        LONG index = -1;
        active->get_sourceIndex(&index);
        if (message == BDW_KEYS_BEGIN) {
          if (hasInnerText) {
            answer = !text.empty();
          } else if (!known) {
            // The source index is the element's place in the document; by it the end can tell
            // whether the noted field is still the active one.
            g_keysSourceIndex = index;
            answer = 1;
          }
        } else if (index == g_keysSourceIndex && text.size() >= 2 && text[0] == text[1] && text[0] != u'>') {
          // The control put the key's character in twice.
          BSTR single = SysAllocStringLen(text.c_str(), 1);
          // An 'a' typed into the noted field that reads back as "aa" is cut to "a". A doubled '>'
          // is left as it is.
          active->put_innerText(single);
          SysFreeString(single);
        }
      }
      Release(active);
      if (message == BDW_KEYS_BEGIN) m_bKeysBegun = answer != 0;
      return answer;
    }
    case WM_COMMAND:
      if (DispatchWebMenuCommand(m_nSession, LOWORD(wParam), 0)) return 0;
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      return ScrollBarMessage(message, wParam);
    case WM_CONTEXTMENU:
      m_ptContextMenu = Point_of(lParam);
      m_bContextMenuPending = 1;
      return 0;
    default:
      break;
  }

  const bool input = Browser_is_input_message(message);
  if (input) {
    Note_activity(3);
    // A move that scrolls the page is not the control's.
    if (m_sSettings.m_nDragScrolling && !m_bOldBrowser && DragScroll(window, message, wParam, lParam)) return 0;
    // In monitor control, or while the out-of-range notice shows, input ends here and does not
    // start a hold either.
    if (Monitor_control_mode() || IsOutOfRangeShown()) return 0;
  }
  bool passOn = !TapAndHold(window, message, wParam, lParam);
  // The control sees none of the right button's messages: its release asks for the context menu
  // instead, at the point converted to screen coordinates.
  if (message == WM_RBUTTONUP) {
    POINT point = Point_of(lParam);
    ClientToScreen(window, &point);
    m_ptContextMenu = point;
    m_bContextMenuPending = 1;
    return 0;
  }
  if (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) passOn = false;
  // The page has turned the stylus off.
  if (message >= 0x200 && message <= 0x20D && Web_services().hides_input_panel_on_timer()) passOn = false;
  LRESULT result = 0;
  if (passOn) result = CallWindowProc(m_pfnDocumentProc, window, message, wParam, lParam);
  // Has to come after the control has handled the press, since that is when the capture may move
  // to a window outside the control. Such a hold then ends without a context menu.
  if (message == WM_LBUTTONDOWN && passOn) {
    HWND capture = GetCapture();
    if (capture && capture != m_hControlWindow && !IsChild(m_hControlWindow, capture)) g_hold.suppressed = true;
  }
  // At most one check in 250 ms, also after a message that was not passed on. The unsigned
  // subtraction keeps the interval right when the tick count wraps.
  if (!m_bNavigating && GetTickCount() - m_dwLastElementCheck >= kCheckIntervalMs && IsReady())
    CheckActiveElement(nullptr);
  return result;
}

// ---- dragging the page ----

void CBrowser_IE::ReleaseDragElement() {
  Release(m_pDragElement);
  m_hDragWindow = nullptr;
}

// The press notes the point and the scroll offsets, and a move sets new offsets counted from
// those, so rounding or lost moves do not add up. True comes back just for a move that scrolled;
// press and release go on towards the control.
bool CBrowser_IE::DragScroll(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const POINT point = Point_of(lParam);
  auto moveTo = [&] {
    // Pressed at x 100 with 40 scrolled, a move to x 130 gives 70. With m_bDragFollowsStylus it
    // gives 10, and the page moves along with the stylus.
    LONG dx = point.x - m_ptDragStart.x, dy = point.y - m_ptDragStart.y;
    if (m_sSettings.m_bDragFollowsStylus) {
      dx = -dx;
      dy = -dy;
    }
    m_pDragElement->put_scrollLeft(m_nDragStartLeft + dx);
    m_pDragElement->put_scrollTop(m_nDragStartTop + dy);
  };
  if (message == WM_LBUTTONDOWN) {
    ReleaseDragElement();
    auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
    IHTMLDocument2* document = main ? main->GetDocument() : nullptr;
    if (!document) return false;
    IHTMLElement* under = nullptr;
    document->elementFromPoint(point.x, point.y, &under);
    BSTR tag = nullptr;
    if (under) under->get_tagName(&tag);
    // Fields and links start no drag. The "a" must match whole, or "address" would pass for a
    // link.
    const bool field = tag && (Wide_starts_no_case(tag, "input") || Wide_starts_no_case(tag, "textarea") ||
                               (Wide_starts_no_case(tag, "a") && tag[1] == 0));
    SysFreeString(tag);
    Release(under);
    if (!field) {
      IHTMLElement2* scroller = ScrollElement(document, nullptr);
      BSTR component = nullptr;
      if (scroller) scroller->componentFromPoint(point.x, point.y, &component);
      const bool bar = component && (Wide_starts_no_case(component, "scroll") || Wide_starts_no_case(component, "handle"));
      SysFreeString(component);
      if (scroller && !bar) {
        m_ptDragStart = point;
        scroller->get_scrollLeft(&m_nDragStartLeft);
        scroller->get_scrollTop(&m_nDragStartTop);
        // The reference passes to m_pDragElement; with scroller cleared, the Release below does
        // not give it up.
        m_pDragElement = scroller;
        scroller = nullptr;
        m_hDragWindow = window;
      }
      Release(scroller);
    }
    document->Release();
    return false;
  }
  if (!m_pDragElement) return false;
  if (message == WM_MOUSEMOVE) {
    // The button is up without its release having been seen here, so the drag ends.
    if (!(wParam & MK_LBUTTON)) {
      ReleaseDragElement();
      return false;
    }
    // The start point is in the client coordinates of m_hDragWindow, so points from another window
    // cannot be compared with it.
    if (window != m_hDragWindow) return false;
    moveTo();
    UpdateLayoutNow(true);
    return true;
  }
  if (message == WM_LBUTTONUP) {
    if (window == m_hDragWindow) moveTo();
    ReleaseDragElement();
    UpdateLayoutNow(true);
  }
  return false;
}

// ---- tap-and-hold ----

// Whether the message ends here (not passed on).
bool CBrowser_IE::TapAndHold(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using GestureFunction = DWORD (*)(SHRGINFO*);
  // If there is a gesture function, it decides at the press and returns its finding because of
  // SHRG_RETURNCMD. Otherwise the code below times the hold itself with kHoldTimer.
  if (auto gesture = reinterpret_cast<GestureFunction>(m_pfnRecognizeGesture)) {
    if (message != WM_LBUTTONDOWN) return false;
    SHRGINFO info{sizeof(SHRGINFO), window, Point_of(lParam), SHRG_RETURNCMD | SHRG_LONGDELAY};
    if (gesture(&info) != GN_CONTEXTMENU) return false;
    POINT point = Point_of(lParam);
    ClientToScreen(window, &point);
    m_ptContextMenu = POINT{point.x - kMenuOffset, point.y + kMenuOffset};
    m_bContextMenuPending = 1;
    return true;
  }
  if (message == WM_LBUTTONDOWN && !g_hold.timing) {
    g_hold.start = GetTickCount();
    g_hold.point = Point_of(lParam);
    ClientToScreen(window, &g_hold.point);
    g_hold.suppressed = false;
    g_hold.timing = true;
    SetTimer(window, kHoldTimer, kHoldTimerMs, nullptr);
    return false;
  }
  if (message == WM_LBUTTONUP || message == WM_CAPTURECHANGED) {
    if (g_hold.timing) KillTimer(window, kHoldTimer);
    g_hold.timing = false;
    return false;
  }
  // Messages other than a press or release look at the cursor during a hold. The timer's ticks
  // bring one about every 100 ms, so a stylus that rests without moving is noticed too.
  if (g_hold.timing && message != WM_LBUTTONDOWN) {
    POINT now{};
    GetCursorPos(&now);
    const long dx = now.x - g_hold.point.x, dy = now.y - g_hold.point.y;
    if ((message == WM_MOUSEMOVE && !(wParam & MK_LBUTTON)) || dx * dx + dy * dy > kHoldToleranceSquared) {
      KillTimer(window, kHoldTimer);
      g_hold.timing = false;
    } else if (GetTickCount() - g_hold.start >= kHoldMs) {
      KillTimer(window, kHoldTimer);
      g_hold.timing = false;
      if (!g_hold.suppressed) {
        m_ptContextMenu = POINT{now.x - kMenuOffset, now.y + kMenuOffset};
        m_bContextMenuPending = 1;
      }
    }
  }
  // The hold's own tick is kept from the control; other messages pass, even the one that completed
  // the hold.
  return message == WM_TIMER && wParam == kHoldTimer;
}

// ---- scroll bars and the layout ----

IHTMLElement2* CBrowser_IE::ScrollElement(IHTMLDocument2* document, LONG info[4]) {
  // Picks the element that scrolls the page. The caller owns the reference it gets, which may be
  // null. info, if given, receives left, width, top and height in that order, on which
  // UpdateLayoutNow relies.
  if (!document) return nullptr;
  IHTMLElement* rootElement = nullptr;
  IHTMLElement* bodyElement = nullptr;
  document->get_documentElement(&rootElement);
  document->get_body(&bodyElement);
  IHTMLElement2* root = Query<IHTMLElement2>(rootElement);
  IHTMLElement2* body = Query<IHTMLElement2>(bodyElement);
  Release(rootElement);
  Release(bodyElement);
  IHTMLFramesCollection2* frames = nullptr;
  LONG frameCount = 0;
  if (SUCCEEDED(document->get_frames(&frames)) && frames) frames->get_length(&frameCount);
  Release(frames);
  LONG rootHeight = 0, rootWidth = 0, bodyHeight = 0, bodyWidth = 0;
  if (root) {
    root->get_scrollHeight(&rootHeight);
    root->get_scrollWidth(&rootWidth);
  }
  if (body) {
    body->get_scrollHeight(&bodyHeight);
    body->get_scrollWidth(&bodyWidth);
  }
  IHTMLElement2* chosen = nullptr;
  // Several frames or a missing body mean the root. With both present the taller wins, then the
  // wider, and a tie goes to the body: a root 1200 high over a body of 800 is chosen.
  if (!body || frameCount > 1) {
    chosen = root;
  } else if (!root) {
    chosen = body;
  } else if (rootHeight != bodyHeight) {
    chosen = rootHeight > bodyHeight ? root : body;
  } else if (rootWidth != bodyWidth) {
    chosen = rootWidth > bodyWidth ? root : body;
  } else {
    chosen = body;
  }
  // The element not chosen is released here; the chosen one keeps its reference for the caller.
  if (chosen == root) Release(body);
  else Release(root);
  if (info && chosen) {
    Log_line(0, LOGMOD_WEB, "Body Scroll Height:  %d", static_cast<int>(bodyHeight));
    Log_line(0, LOGMOD_WEB, "Body Scroll Width:  %d", static_cast<int>(bodyWidth));
    Log_line(0, LOGMOD_WEB, "Document Scroll Height:  %d", static_cast<int>(rootHeight));
    Log_line(0, LOGMOD_WEB, "Document Scroll Width:  %d", static_cast<int>(rootWidth));
    chosen->get_scrollLeft(&info[0]);
    chosen->get_scrollWidth(&info[1]);
    chosen->get_scrollTop(&info[2]);
    chosen->get_scrollHeight(&info[3]);
  }
  return chosen;
}

// Moves the page for a scroll bar notice. The element is looked up if none is kept in
// m_pScrollElement, and UpdateLayoutNow then sets the bars to the new position.
LRESULT CBrowser_IE::ScrollBarMessage(UINT message, WPARAM wParam) {
  if (!m_pScrollElement) {
    auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
    IHTMLDocument2* document = main ? main->GetDocument() : nullptr;
    m_pScrollElement = ScrollElement(document, nullptr);
    Release(document);
  }
  if (!m_pScrollElement) return 0;
  const bool vertical = message == WM_VSCROLL;
  LONG position = 0, maximum = 0;
  if (vertical) {
    m_pScrollElement->get_scrollTop(&position);
    m_pScrollElement->get_scrollHeight(&maximum);
  } else {
    m_pScrollElement->get_scrollLeft(&position);
    m_pScrollElement->get_scrollWidth(&maximum);
  }
  RECT client{};
  if (m_hDocumentWindow) GetClientRect(m_hDocumentWindow, &client);
  const LONG page = vertical ? client.bottom - client.top : client.right - client.left;
  LONG wanted = position;
  // The horizontal codes have the same values as the vertical ones, so one switch serves both
  // bars.
  switch (LOWORD(wParam)) {
    case SB_LINEUP: wanted = position - kLineStep; break;
    case SB_LINEDOWN: wanted = position + kLineStep; break;
    case SB_PAGEUP: wanted = position - page; break;
    case SB_PAGEDOWN: wanted = position + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: wanted = HIWORD(wParam); break;
    case SB_TOP: wanted = 0; break;
    case SB_BOTTOM: wanted = maximum; break;
    default: break;
  }
  if (wanted < 0) wanted = 0;
  if (wanted > maximum) wanted = maximum;
  if (wanted == position) return 0;
  if (vertical) m_pScrollElement->put_scrollTop(wanted);
  else m_pScrollElement->put_scrollLeft(wanted);
  UpdateLayoutNow(true);
  return 0;
}

// Settles which bars the control window has, then the size of the site, and if scrollBars is set
// also the range and position of the bars. Without a site nothing is done.
void CBrowser_IE::UpdateLayoutNow(bool scrollBars) {
  CheckThread();
  if (!m_pSite) return;
  if (m_hControlWindow) {
    const LONG style = GetWindowLong(m_hControlWindow, GWL_STYLE);
    // Both bars are taken off and, on an Aku5 platform, given back unless a setting hides them.
    // The style is written when it differs.
    LONG wanted = style & ~(WS_HSCROLL | WS_VSCROLL);
    if (Is_aku5_platform()) {
      if (!m_sSettings.m_bHideHScrollBar) wanted |= WS_HSCROLL;
      if (!m_sSettings.m_bHideVScrollBar) wanted |= WS_VSCROLL;
    }
    if (wanted != style) SetWindowLong(m_hControlWindow, GWL_STYLE, wanted);
  }
  RECT client{};
  GetClientRect(m_hSessionWindow, &client);
  m_pSite->SetExtent(client.right - client.left, client.bottom - client.top);
  m_pSite->SetObjectRects(0, 0, client.right - client.left, client.bottom - client.top);
  if (!scrollBars || !m_hControlWindow) return;
  const LONG style = GetWindowLong(m_hControlWindow, GWL_STYLE);
  if (!(style & (WS_HSCROLL | WS_VSCROLL))) return;
  // The element is found again at most every 3 s; its position is read
  // each time, so that the bars never show where the page was.
  LONG info[4] = {};
  const DWORD now = GetTickCount();
  bool fresh = false;
  {
    std::lock_guard<std::mutex> hold(g_scrollCache.lock);
    // The cache is shared, so a lookup by another browser replaces the entry; the address then no
    // longer matches, and this browser looks its element up again.
    fresh = m_pScrollElement && g_scrollCache.element == m_pScrollElement && now - g_scrollCache.time < kScrollCacheMs;
  }
  if (fresh) {
    m_pScrollElement->get_scrollLeft(&info[0]);
    m_pScrollElement->get_scrollWidth(&info[1]);
    m_pScrollElement->get_scrollTop(&info[2]);
    m_pScrollElement->get_scrollHeight(&info[3]);
  } else {
    Release(m_pScrollElement);
    auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
    IHTMLDocument2* document = main ? main->GetDocument() : nullptr;
    m_pScrollElement = ScrollElement(document, info);
    Release(document);
    std::lock_guard<std::mutex> hold(g_scrollCache.lock);
    g_scrollCache.element = m_pScrollElement;
    g_scrollCache.time = now;
  }
  RECT view{};
  if (m_hDocumentWindow) GetClientRect(m_hDocumentWindow, &view);
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  // SIF_DISABLENOSCROLL greys out a bar with nothing to scroll, which would otherwise be removed.
  bar.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  bar.nMin = 0;
  // The range includes its end: a width of 1000 gives 999, and with a page of 240 the last
  // position is 999 - 240 + 1 = 760.
  bar.nMax = info[1] - 1;
  bar.nPage = static_cast<UINT>(view.right - view.left);
  bar.nPos = info[0];
  SetScrollInfo(m_hControlWindow, SB_HORZ, &bar, TRUE);
  bar.nMax = info[3] - 1;
  bar.nPage = static_cast<UINT>(view.bottom - view.top);
  bar.nPos = info[2];
  SetScrollInfo(m_hControlWindow, SB_VERT, &bar, TRUE);
}
