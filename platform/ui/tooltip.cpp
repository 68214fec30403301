// The tooltip control: its tools, the pointer's rests on them (timers on
// the platform clock), the tip window and the windows it listens to.
#include "platform/ui/tooltip.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/time/time.h"
#include "platform/ui/automation.h"
#include "platform/ui/control_base.h"

namespace qx::ui {
namespace {

// Mouse messages reach the control through TTM_RELAYEVENT, sent either by a tool's owner or by the
// window procedure put on windows with TTF_SUBCLASS. Relay turns a move into a current tool and
// starts the show timer; when that fires, Show fetches the text, sizes and places the window, and
// starts the timers that end the tip. Hide is the common way out: it stops the timers and, if a
// tip was up, tells the tool's window. Per-tooltip state lives in TipData attached to the window,
// while the shown text and the table of listened windows are shared by all tooltips, each behind
// its own mutex.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kLeaveTimer = 3;  // looks whether the pointer has left the tool
constexpr UINT kLeaveCheck = 100;
constexpr int kPadding = 3;
constexpr size_t kMaxTipText = 1024;

// The pair `window` and `id` is the key by which messages find a tool. Its text has one of three
// sources, tried by TextOf in this order: the owner is asked (`callback`), a string resource is
// loaded (`stringId` not 0), or the stored `text` is used.
struct Tool {
  UINT flags = 0;
  HWND window = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE instance = nullptr;
  bool callback = false;
  std::u16string text;
  UINT_PTR stringId = 0;  // text from the string table of `instance`
  LPARAM param = 0;
};

struct TipData {
  HFONT font = nullptr;
  std::vector<Tool> tools;
  // An index into `tools`, -1 for none, so removing a tool must adjust it. It stays set after a
  // tip is hidden by a press or by its time running out, which keeps further moves on the same
  // tool from starting a new wait.
  int current = -1;  // the tool under the pointer
  bool shown = false;
  bool popped = false;  // a press took the tip away: not again until another tool
  bool active = true;
  UINT initial = kTooltipInitialDelay, reshow = kTooltipReshowDelay, autoPop = kTooltipAutoPopDelay;
  DWORD lastHidden = 0;  // tick of the last tip taken away
  // Until a tip has been shown, `lastHidden` is 0 and no real time; without this flag a small tick
  // count would look like a tip just taken away.
  bool anyShownBefore = false;
  std::u16string text;  // the text shown
  int maxWidth = -1;
  // In screen coordinates, for PointerOnTool to compare with the present position.
  POINT cursor{};  // where the pointer was at the last move relayed
};

// Guards the text and its tip together, since tooltips on different threads may write them while
// ShownTooltip reads.
std::mutex g_shownLock;
std::u16string g_shownText;
HWND g_shownTip = nullptr;

void NoteShown(HWND tip, const std::u16string& text) {
  std::lock_guard<std::mutex> hold(g_shownLock);
  g_shownTip = tip;
  g_shownText = text;
}
void NoteHidden(HWND tip) {
  std::lock_guard<std::mutex> hold(g_shownLock);
  // Another tooltip may have shown its tip since; its text must survive when this one hides.
  if (g_shownTip == tip) {
    g_shownTip = nullptr;
    g_shownText.clear();
  }
}

// The window a tool's mouse messages come from.
HWND ToolWindow(const Tool& tool) {
  return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.window;
}

int FindTool(const TipData& d, HWND window, UINT_PTR id) {
  for (size_t i = 0; i < d.tools.size(); ++i)
    if (d.tools[i].window == window && d.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

// The tool at a point of `window`'s client area.
int ToolAt(const TipData& d, HWND window, POINT point) {
  // The first match in the order of adding wins where tools overlap. A TTF_IDISHWND tool covers
  // its whole window and its rectangle is not looked at; for others PtInRect leaves out the right
  // and bottom edges, so a rectangle from 0 to 24 ends at x = 23.
  for (size_t i = 0; i < d.tools.size(); ++i) {
    const Tool& tool = d.tools[i];
    if (tool.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(tool.id) == window) return static_cast<int>(i);
    } else if (tool.window == window && PtInRect(&tool.rect, point)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::u16string StringOf(HINSTANCE instance, UINT_PTR id) {
  WCHAR buffer[kMaxTipText] = {};
  const int length = LoadStringW(instance, static_cast<UINT>(id), buffer, static_cast<int>(kMaxTipText));
  // A failed load gives an empty text, for which Show puts up no tip. The buffer includes the
  // terminator, so at most 1023 characters come back.
  return std::u16string(buffer, static_cast<size_t>(std::max(length, 0)));
}

// The text to show for a tool, asking its window when it is a callback.
std::u16string TextOf(HWND tip, const Tool& tool) {
  if (!tool.callback) return tool.stringId ? StringOf(tool.instance, tool.stringId) : tool.text;
  NMTTDISPINFOW info{};
  info.hdr.hwndFrom = tip;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFOW;
  info.uFlags = tool.flags;
  info.lParam = tool.param;
  info.hinst = nullptr;
  // The owner may write into szText, point lpszText at a text of its own, or put a string id there
  // with its module in `hinst`. Starting at szText makes the first way work without touching the
  // pointer.
  info.lpszText = info.szText;
  SendMessageW(tool.window, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
  // Must come before the IS_INTRESOURCE test, which holds for null as well.
  if (!info.lpszText) return {};
  if (IS_INTRESOURCE(info.lpszText))
    return StringOf(info.hinst, reinterpret_cast<UINT_PTR>(info.lpszText));
  if (info.lpszText == info.szText) return BoundedText(info.szText, sizeof info.szText / sizeof info.szText[0]);
  return BoundedText(info.lpszText, kMaxTipText);
}

void Notify(HWND tip, const Tool& tool, UINT code) {
  NMHDR header{tip, tool.id, code};
  SendMessageW(tool.window, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&header));
}

SIZE TextSize(HWND tip, const TipData& d, const std::u16string& text) {
  HDC dc = GetDC(tip);
  HGDIOBJ previous = d.font ? SelectObject(dc, d.font) : nullptr;
  // With a positive `maxWidth` the text wraps at that width and grows downwards; otherwise, as
  // with the initial -1, it is measured as one line. Paint must use the same font and the same
  // choice of flags, or the text would not fit the measured box.
  RECT box{0, 0, d.maxWidth > 0 ? d.maxWidth : 4000, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_CALCRECT | DT_NOPREFIX | (d.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  if (previous) SelectObject(dc, previous);
  ReleaseDC(tip, dc);
  return SIZE{box.right - box.left, box.bottom - box.top};
}

// Also cancels a tip that is still waiting, since the timers are stopped before `shown` is tested.
// Callers that change `current` or remove the tool do so afterwards, so that TTN_POP still goes to
// the tool whose tip was up.
void Hide(HWND tip, TipData& d) {
  KillTimer(tip, kShowTimer);
  KillTimer(tip, kPopTimer);
  KillTimer(tip, kLeaveTimer);
  if (!d.shown) return;
  // Cleared before any message goes out, so a handler of TTN_POP that leads back here returns at
  // the test above instead of notifying twice.
  d.shown = false;
  d.lastHidden = GetTickCount();
  ShowWindow(tip, SW_HIDE);
  NoteHidden(tip);
  if (d.current >= 0 && static_cast<size_t>(d.current) < d.tools.size()) Notify(tip, d.tools[static_cast<size_t>(d.current)], TTN_POP);
}

void Show(HWND tip, TipData& d) {
  // Timers repeat until killed, and the wait is meant to end once.
  KillTimer(tip, kShowTimer);
  if (d.current < 0 || static_cast<size_t>(d.current) >= d.tools.size() || !d.active) return;
  // A copy, because the owner is called during TextOf and may add or delete tools, which would
  // leave a reference into the vector dangling.
  const Tool tool = d.tools[static_cast<size_t>(d.current)];
  d.text = TextOf(tip, tool);
  if (d.text.empty()) return;
  const SIZE size = TextSize(tip, d, d.text);
  POINT at{};
  GetCursorPos(&at);
  // At least 16, so the tip stays clear of the pointer even if the system reports no cursor
  // height.
  const int cursor = std::max(GetSystemMetrics(SM_CYCURSOR), 16);
  int x = at.x, y = at.y + cursor;
  // Room for the padding, the frame and one spare pixel: a text of 100 x 16 gives a window of 108
  // x 22. With a client area of that size, Paint's insets leave 101 x 16 for the text.
  const int width = size.cx + 2 * kPadding + 2, height = size.cy + 2 * kPadding;
  // Kept on the screen: above the pointer when there is no room below it.
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // On a screen 800 wide, a tip of width 108 at x = 750 moves to 692. On one 600 high, a pointer
  // at y = 590 with a cursor height of 32 would put the tip at 622, so a tip of height 22 goes to
  // 568. Neither coordinate is moved below 0.
  if (screenW > 0 && x + width > screenW) x = std::max(0, screenW - width);
  if (screenH > 0 && y + height > screenH) y = std::max(0, at.y - height);
  SetWindowPos(tip, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
  ShowWindow(tip, SW_SHOWNOACTIVATE);
  InvalidateRect(tip, nullptr, TRUE);
  d.shown = true;
  d.anyShownBefore = true;
  NoteShown(tip, d.text);
  Notify(tip, tool, TTN_SHOW);
  // A delay of 0 sets no timer: the tip then stays until the pointer leaves, a button message
  // comes or it is hidden by request.
  if (d.autoPop > 0) SetTimer(tip, kPopTimer, d.autoPop, nullptr);
  SetTimer(tip, kLeaveTimer, kLeaveCheck, nullptr);
}

// The pointer's moves over other windows never reach the tool's window:
// while a tip waits or shows, the pointer is looked at now and then.
bool PointerOnTool(const TipData& d) {
  if (d.current < 0 || static_cast<size_t>(d.current) >= d.tools.size()) return false;
  const Tool& tool = d.tools[static_cast<size_t>(d.current)];
  POINT at{};
  // A pointer that has not moved since the last relayed move keeps that move's result, as does a
  // failed query. The comparison is in screen coordinates; only a real move leads to the test
  // against the tool's area.
  if (!GetCursorPos(&at) || (at.x == d.cursor.x && at.y == d.cursor.y)) return true;  // not moved since
  HWND window = ToolWindow(tool);
  if (!IsWindow(window)) return false;
  RECT area{};
  POINT local = at;
  ScreenToClient(window, &local);
  if (tool.flags & TTF_IDISHWND) GetClientRect(window, &area);
  else area = tool.rect;
  return PtInRect(&area, local) != FALSE;
}

bool MouseMessage(UINT message) {
  return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ||
         message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_MBUTTONDOWN ||
         message == WM_MBUTTONUP || message == WM_LBUTTONDBLCLK;
}

void Relay(HWND tip, TipData& d, const MSG& msg) {
  if (!MouseMessage(msg.message)) return;
  // Any button message, releases included, takes the tip away. `current` is kept, so moves within
  // the same tool return early below and the tip stays away until another tool, or none, is met.
  if (msg.message != WM_MOUSEMOVE) {
    Hide(tip, d);
    d.popped = true;
    return;
  }
  // The halves are signed: with the mouse captured, a point left of or above the client area is
  // negative, and 0xFFFB must read as -5, not 65531.
  const POINT point{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
  // Noted before the early return, so that it follows moves within one tool too.
  GetCursorPos(&d.cursor);
  const int tool = ToolAt(d, msg.hwnd, point);
  if (tool == d.current) return;  // resting on the same tool (or on none)
  // Read before Hide clears it. It makes the shorter delay apply even when `reshow` is 0, where
  // the time comparison can never hold.
  const bool wasShown = d.shown;
  Hide(tip, d);
  d.current = tool;
  d.popped = false;
  if (tool < 0 || !d.active) return;
  // Moving from one shown tip to the next tool shows its tip sooner.
  const bool soon = wasShown || (d.anyShownBefore && GetTickCount() - d.lastHidden < d.reshow);
  SetTimer(tip, kShowTimer, soon ? d.reshow : d.initial, nullptr);
  // Runs during the wait as well, so a pointer that leaves before the tip is up cancels it.
  SetTimer(tip, kLeaveTimer, kLeaveCheck, nullptr);
}

// Windows whose mouse messages tooltips listen to (TTF_SUBCLASS).
struct Listened {
  WNDPROC previous = nullptr;
  std::vector<HWND> tips;
};
std::mutex g_listenLock;
std::map<HWND, Listened> g_listened;

// Stands in for the window's own procedure: passes mouse messages to the listening tips, then
// hands every message on to the previous procedure.
LRESULT CALLBACK ListenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = nullptr;
  std::vector<HWND> tips;
  {
    // Held just for the lookup. The entry is copied out because the calls below run other code,
    // which may come back to Listen or StopListening, and this mutex cannot be taken twice by one
    // thread.
    std::lock_guard<std::mutex> hold(g_listenLock);
    auto found = g_listened.find(window);
    if (found == g_listened.end()) return DefWindowProcW(window, message, wParam, lParam);
    previous = found->second.previous;
    tips = found->second.tips;
    // The last message of the window: the entry goes, so a later window given the same handle does
    // not inherit it. The copied `previous` still receives this message.
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      g_listened.erase(found);
    }
  }
  if (MouseMessage(message)) {
    MSG msg{window, message, wParam, lParam, 0, {}};
    for (HWND tip : tips)
      if (IsWindow(tip)) SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

void Listen(HWND window, HWND tip) {
  if (!IsWindow(window)) return;
  // Covers both the change of procedure and the new entry, so a message handled on another thread
  // waits in ListenProc until the entry exists.
  std::lock_guard<std::mutex> hold(g_listenLock);
  auto found = g_listened.find(window);
  // The procedure is replaced once per window, however many tips listen. A second time would
  // record ListenProc as its own predecessor, and it would call itself without end.
  if (found == g_listened.end()) {
    Listened entry;
    entry.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListenProc)));
    found = g_listened.emplace(window, entry).first;
  }
  auto& tips = found->second.tips;
  if (std::find(tips.begin(), tips.end(), tip) == tips.end()) tips.push_back(tip);
}

// The windows keep ListenProc and their entries, if with an empty list: messages still pass to the
// previous procedure, and a later Listen reuses the entry.
void StopListening(HWND tip) {
  std::lock_guard<std::mutex> hold(g_listenLock);
  for (auto& [window, entry] : g_listened)
    entry.tips.erase(std::remove(entry.tips.begin(), entry.tips.end(), tip), entry.tips.end());
}

void WriteTool(Tool& tool, const TOOLINFOW& info, bool withText) {
  tool.flags = info.uFlags;
  tool.window = info.hwnd;
  tool.id = info.uId;
  tool.rect = info.rect;
  tool.instance = info.hinst;
  tool.param = info.lParam;
  if (withText) {
    tool.callback = info.lpszText == LPSTR_TEXTCALLBACKW;
    tool.stringId = 0;
    tool.text.clear();
    // Null leaves the tool with an empty text. A resource id is kept as a number and loaded from
    // `instance` each time the text is wanted; a plain text is copied, up to the limit.
    if (!tool.callback && info.lpszText) {
      if (IS_INTRESOURCE(info.lpszText)) tool.stringId = reinterpret_cast<UINT_PTR>(info.lpszText);
      else tool.text = BoundedText(info.lpszText, kMaxTipText);
    }
  }
}

// `hwnd` and `uId` are left alone, being the key the caller asked with; the text is not returned
// here but by TTM_GETTEXTW.
void ReadTool(const Tool& tool, TOOLINFOW& info) {
  info.uFlags = tool.flags;
  info.rect = tool.rect;
  info.hinst = tool.instance;
  info.lParam = tool.param;
}

void Paint(HWND tip, const TipData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(tip, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(tip, &client);
  HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  FillRect(dc, &client, back);
  DeleteObject(back);
  FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ previous = d.font ? SelectObject(dc, d.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  RECT text = client;
  InflateRect(&text, -kPadding, -kPadding);
  text.left += 1;
  DrawTextW(dc, d.text.c_str(), static_cast<int>(d.text.size()), &text,
            DT_NOPREFIX | (d.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  if (previous) SelectObject(dc, previous);
  EndPaint(tip, &paint);
}

}  // namespace

// Returns a copy made under the lock; empty when no tip is noted as shown.
std::u16string ShownTooltip() {
  std::lock_guard<std::mutex> hold(g_shownLock);
  return g_shownText;
}

LRESULT TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<TipData>(window);
  switch (message) {
    case WM_CREATE: Attach<TipData>(window); return 0;
    case WM_DESTROY:
      // Done here while the data is still attached; WM_NCDESTROY, which comes later, releases it.
      if (d) Hide(window, *d);
      NoteHidden(window);
      StopListening(window);
      break;
    case WM_NCDESTROY: Detach<TipData>(window); break;
    case WM_SETFONT:
      if (d) d->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Lets the pointer reach the window of the same thread beneath the tip, so the tip does not
    // take the tool's mouse messages.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case TTM_ACTIVATE:
      if (!d) return 0;
      d->active = wParam != 0;
      if (!d->active) Hide(window, *d);
      return 0;
    case TTM_SETDELAYTIME: {
      if (!d) return 0;
      // The low word is signed, so the longest delay is 32767 ms; 40000 reads as -25536 and, like
      // any negative value, restores the default.
      const int value = static_cast<short>(LOWORD(lParam));
      const UINT ms = value < 0 ? 0 : static_cast<UINT>(value);
      switch (wParam) {
        case TTDT_AUTOMATIC:
          // One value sets all three delays: 500 gives 500 before the first tip, 100 for the next
          // tool and 5000 until the tip goes.
          d->initial = value < 0 ? kTooltipInitialDelay : ms;
          d->reshow = value < 0 ? kTooltipReshowDelay : ms / 5;
          d->autoPop = value < 0 ? kTooltipAutoPopDelay : ms * 10;
          break;
        case TTDT_INITIAL: d->initial = value < 0 ? kTooltipInitialDelay : ms; break;
        case TTDT_RESHOW: d->reshow = value < 0 ? kTooltipReshowDelay : ms; break;
        case TTDT_AUTOPOP: d->autoPop = value < 0 ? kTooltipAutoPopDelay : ms; break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      if (!d) return 0;
      return wParam == TTDT_RESHOW ? d->reshow : wParam == TTDT_AUTOPOP ? d->autoPop : d->initial;
    case TTM_SETMAXTIPWIDTH: {
      if (!d) return -1;
      const int previous = d->maxWidth;
      d->maxWidth = static_cast<int>(lParam);
      return previous;
    }
    case TTM_ADDTOOLW: {
      auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (!d || !info) return FALSE;
      Tool tool;
      WriteTool(tool, *info, true);
      // Adding a window and id already present replaces that tool in place, so indexes, `current`
      // among them, stay valid.
      const int existing = FindTool(*d, tool.window, tool.id);
      if (existing >= 0) d->tools[static_cast<size_t>(existing)] = tool;
      else d->tools.push_back(tool);
      // Without TTF_SUBCLASS the owner has to send TTM_RELAYEVENT itself for the tip to appear.
      if (tool.flags & TTF_SUBCLASS) Listen(ToolWindow(tool), window);
      return TRUE;
    }
    case TTM_DELTOOLW: {
      auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      if (!d || !info) return 0;
      const int index = FindTool(*d, info->hwnd, info->uId);
      if (index < 0) return 0;
      // Hidden before the erase, while the index still names this tool. Deleting a tool further
      // forward shifts the rest: with `current` 3, deleting tool 1 makes it 2.
      if (index == d->current) {
        Hide(window, *d);
        d->current = -1;
      } else if (index < d->current) {
        --d->current;
      }
      d->tools.erase(d->tools.begin() + index);
      return 0;
    }
    case TTM_NEWTOOLRECTW: {
      auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      const int index = d && info ? FindTool(*d, info->hwnd, info->uId) : -1;
      if (index >= 0) d->tools[static_cast<size_t>(index)].rect = info->rect;
      return 0;
    }
    case TTM_GETTOOLINFOW: {
      auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
      const int index = d && info ? FindTool(*d, info->hwnd, info->uId) : -1;
      if (index < 0) return FALSE;
      ReadTool(d->tools[static_cast<size_t>(index)], *info);
      return TRUE;
    }
    case TTM_SETTOOLINFOW: {
      auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      const int index = d && info ? FindTool(*d, info->hwnd, info->uId) : -1;
      if (index >= 0) WriteTool(d->tools[static_cast<size_t>(index)], *info, true);
      return 0;
    }
    case TTM_UPDATETIPTEXTW: {
      auto* info = reinterpret_cast<const TOOLINFOW*>(lParam);
      const int index = d && info ? FindTool(*d, info->hwnd, info->uId) : -1;
      if (index < 0) return 0;
      Tool& tool = d->tools[static_cast<size_t>(index)];
      // Only the text and its module come from the caller; flags, rectangle and parameter are put
      // back from the tool, since WriteTool overwrites them all.
      TOOLINFOW changed = *info;
      changed.uFlags = tool.flags;
      changed.rect = tool.rect;
      changed.lParam = tool.param;
      WriteTool(tool, changed, true);
      if (d->shown && index == d->current) {
        d->text = TextOf(window, tool);
        InvalidateRect(window, nullptr, TRUE);
        NoteShown(window, d->text);
      }
      return 0;
    }
    case TTM_GETTEXTW: {
      // The caller's buffer holds 80 characters, as the device's does.
      auto* info = reinterpret_cast<TOOLINFOW*>(lParam);
      const int index = d && info ? FindTool(*d, info->hwnd, info->uId) : -1;
      if (index < 0 || !info->lpszText) return 0;
      CopyText(TextOf(window, d->tools[static_cast<size_t>(index)]), info->lpszText, 80);
      return 0;
    }
    case TTM_GETTOOLCOUNT: return d ? static_cast<LRESULT>(d->tools.size()) : 0;
    case TTM_RELAYEVENT: {
      auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (d && msg) Relay(window, *d, *msg);
      return 0;
    }
    case TTM_POP:
      if (d) Hide(window, *d);
      return 0;
    case WM_TIMER:
      if (!d) return 0;
      // When a press has set `popped`, a show timer falls through to the last branch and is killed
      // there, as is any timer with an unknown id.
      if (wParam == kShowTimer && !d->popped) {
        Show(window, *d);
      } else if (wParam == kPopTimer) {
        Hide(window, *d);
      } else if (wParam == kLeaveTimer) {
        if (!PointerOnTool(*d)) {
          Hide(window, *d);
          // Forgetting the tool lets a return to it count as a change in Relay and start a new
          // wait.
          d->current = -1;
        }
      } else {
        KillTimer(window, wParam);
      }
      return 0;
    case WM_PAINT:
      // Without data the default handling still validates the window; otherwise WM_PAINT would
      // keep coming.
      if (d) Paint(window, *d);
      else DefWindowProcW(window, message, wParam, lParam);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui
