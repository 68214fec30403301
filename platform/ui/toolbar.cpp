// The toolbar control: buttons and their states, pictures, layout, the
// pointer, tips, and the command bar calls of the device.
#include "platform/ui/toolbar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/control_base.h"
#include "platform/ui/standard_images.h"

namespace qx::ui {
namespace {

// Holds a toolbar as a plain list of buttons attached to its window and works out their rectangles
// afresh whenever painting, hit testing or tips need them, so no position is stored that could go
// out of date. Messages to the window procedure edit the list, and most edits end by marking the
// tips stale and asking for a repaint. A click runs from button down, through mouse capture, to
// button up, which sends WM_COMMAND to the notify window. The functions at the end build toolbars
// purely by sending messages, and they set the picture size before adding pictures because a
// filled image list accepts no other size.
constexpr int kDefaultSeparator = 8;
constexpr int kTopMargin = 2;
// Bounds both the text copied from a caller's button and the stack buffer that string table
// entries are loaded into.
constexpr size_t kMaxButtonText = 1024;
constexpr COLORREF kBitmapFace = RGB(192, 192, 192);  // the see-through colour of toolbar bitmaps

// One entry in the list, separators included. Indexes in messages count hidden buttons and
// separators too, so an entry's place in the vector is its index.
struct Button {
  int image = 0;  // a separator: its width
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = TBSTYLE_BUTTON;
  DWORD_PTR data = 0;
  std::u16string text;
  int width = 0;  // TBIF_SIZE; 0: the toolbar's button width
};

// One per window: attached in WM_CREATE and detached in WM_NCDESTROY. The two "own" flags decide
// what the toolbar destroys itself; handles given by a caller stay the caller's.
struct ToolbarData {
  HFONT font = nullptr;
  std::vector<Button> buttons;
  // One picture's size. It also sets the default button size, and can't be changed by
  // TB_SETBITMAPSIZE once the toolbar's own list holds pictures.
  SIZE bitmap{16, 15};
  SIZE button{0, 0};  // 0: the picture's size and 7
  // Null until the first bitmap is added or TB_SETIMAGELIST gives a list.
  HIMAGELIST images = nullptr;
  bool ownImages = false;
  HWND tips = nullptr;
  bool ownTips = false;
  HWND notify = nullptr;  // TB_SETPARENT; null: the parent
  // Stored as an index, so inserting or deleting an earlier button has to shift it; -1 when
  // nothing is held.
  int held = -1;          // the button the pointer holds down
  int hot = -1;           // the button under the pointer
  std::vector<HINSTANCE> modules;  // where bitmaps came from: their string tables give tips
  // Lets many changes in a row cost a single rebuild of the tooltip's tools, done by SyncTools at
  // the next relayed mouse message.
  bool toolsStale = true;
};

bool Separator(const Button& b) { return (b.style & TBSTYLE_SEP) != 0; }
bool Hidden(const Button& b) { return (b.state & TBSTATE_HIDDEN) != 0; }
// The test for what may turn hot or be pressed by the pointer; HitButton alone also finds
// separators and disabled buttons.
bool Usable(const Button& b) { return !Separator(b) && !Hidden(b) && (b.state & TBSTATE_ENABLED); }

// Each axis falls back by itself: with the starting 16 by 15 pictures and no size set, a button is
// 23 by 22.
SIZE ButtonSize(const ToolbarData& d) {
  return SIZE{d.button.cx > 0 ? d.button.cx : d.bitmap.cx + 7, d.button.cy > 0 ? d.button.cy : d.bitmap.cy + 7};
}

HWND NotifyWindow(HWND window, const ToolbarData& d) { return d.notify ? d.notify : GetParent(window); }

// Button rectangles in the client area; a hidden button's is empty.
std::vector<RECT> Arrange(HWND window, const ToolbarData& d) {
  // The result has one entry per button, hidden ones included, so callers can index it with the
  // same number as the button list. It depends on the client width when wrapping is on, which is
  // why WM_SIZE counts as a change.
  RECT client;
  GetClientRect(window, &client);
  const SIZE size = ButtonSize(d);
  const bool wrap = (StyleOf(window) & TBSTYLE_WRAPABLE) != 0;
  std::vector<RECT> rects(d.buttons.size(), RECT{0, 0, 0, 0});
  int x = 0, y = kTopMargin;
  for (size_t i = 0; i < d.buttons.size(); ++i) {
    const Button& b = d.buttons[i];
    // Skipped before any position moves, so a hidden button takes no room and its wrap state
    // breaks no row.
    if (Hidden(b)) continue;
    const int width = Separator(b) ? (b.image > 0 ? b.image : kDefaultSeparator) : (b.width > 0 ? b.width : size.cx);
    // With 23 by 22 buttons in a client area 60 wide, the third would end at 69, so it starts a
    // new row at x 0, y 24. The x > 0 test keeps a button wider than the window on its row instead
    // of leaving an empty row above it.
    if (wrap && x > 0 && x + width > client.right) {
      x = 0;
      y += size.cy;
    }
    rects[i] = RECT{x, y, x + width, y + size.cy};
    x += width;
    // Ends the row after this button, whether or not the toolbar has the wrapping style.
    if (b.state & TBSTATE_WRAP) {
      x = 0;
      y += size.cy;
    }
  }
  return rects;
}

// PtInRect leaves out the right and bottom edges, so neighbours that share an edge can't both
// match, and a hidden button's empty rectangle matches no point.
int HitButton(HWND window, const ToolbarData& d, POINT point) {
  const std::vector<RECT> rects = Arrange(window, d);
  for (size_t i = 0; i < rects.size(); ++i)
    if (PtInRect(&rects[i], point)) return static_cast<int>(i);
  return -1;
}

// Real buttons are searched first so that a separator with the same number can't hide one. Among
// equals the first wins. Hidden buttons are found as well, which TB_HIDEBUTTON relies on to show
// them again.
int IndexOf(const ToolbarData& d, int command) {
  for (size_t i = 0; i < d.buttons.size(); ++i)
    if (!Separator(d.buttons[i]) && d.buttons[i].command == command) return static_cast<int>(i);
  // A separator holding a child control has the child's id as its command.
  for (size_t i = 0; i < d.buttons.size(); ++i)
    if (d.buttons[i].command == command) return static_cast<int>(i);
  return -1;
}

// The text is copied into the button, so the caller's string need not outlive the message.
Button FromStruct(const TBBUTTON& in) {
  Button b;
  b.image = in.iBitmap;
  b.command = in.idCommand;
  b.state = in.fsState;
  b.style = in.fsStyle;
  b.data = in.dwData;
  // Small values index a string pool this toolbar does not keep.
  if (in.iString && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(in.iString)))
    b.text = BoundedText(reinterpret_cast<const WCHAR*>(in.iString), kMaxButtonText);
  return b;
}

// To be called after any edit that can move, show or alter a button: without the stale mark, tips
// would keep answering for the old rectangles.
void Changed(HWND window, ToolbarData& d) {
  d.toolsStale = true;
  InvalidateRect(window, nullptr, TRUE);
}

// The toolbar's height for its rows of buttons.
int NeededHeight(HWND window, const ToolbarData& d) {
  // One row of buttons 22 high needs 2 + 22 + 2 = 26; a second row makes it 48.
  const std::vector<RECT> rects = Arrange(window, d);
  // Starting from the foot of one row gives a toolbar without buttons the height of one.
  int bottom = kTopMargin + ButtonSize(d).cy;
  for (const RECT& r : rects) bottom = std::max<int>(bottom, r.bottom);
  return bottom + 2;
}

// Across the parent's top (or bottom), unless the styles say otherwise.
void AutoSize(HWND window, ToolbarData& d) {
  const DWORD style = StyleOf(window);
  // This style leaves place and size alone, and the tips and painting with them.
  if (style & CCS_NORESIZE) return;
  HWND parent = GetParent(window);
  RECT own;
  GetWindowRect(window, &own);
  POINT at{own.left, own.top};
  // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its parent's
  // client coordinates.
  if (parent) ScreenToClient(parent, &at);
  int width = own.right - own.left;
  RECT area{};
  if (parent && GetClientRect(parent, &area)) width = area.right - area.left;
  const int height = NeededHeight(window, d);
  int x = at.x, y = at.y;
  // With this style the toolbar keeps its place, but its width still follows the parent and its
  // height still follows the rows.
  if (!(style & CCS_NOPARENTALIGN)) {
    x = 0;
    // CCS_BOTTOM is made of two bits, one of them CCS_NOMOVEY, so it must be compared whole;
    // testing for any bit would send a CCS_NOMOVEY toolbar to the bottom. In a parent 300 high, a
    // toolbar of 26 lands at y 274.
    if ((style & CCS_BOTTOM) == CCS_BOTTOM) y = area.bottom - height;
    else if (!(style & CCS_NOMOVEY)) y = 0;
  }
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  Changed(window, d);
}

// One rectangle tool per button, named by its command.
void SyncTools(HWND window, ToolbarData& d) {
  // Runs just before a mouse message is relayed, so the tooltip tests the pointer against the
  // current layout.
  if (!d.tips || !d.toolsStale) return;
  d.toolsStale = false;
  // Goes round again while tools remain, as several may share a command. The tooltip knows a tool
  // by its window and id, so only tools whose command is still in the list can be named here.
  while (SendMessageW(d.tips, TTM_GETTOOLCOUNT, 0, 0) > 0) {
    // Tools are only ever this toolbar's; ask for each by its id.
    bool removed = false;
    for (const Button& b : d.buttons) {
      TOOLINFOW info{sizeof(TOOLINFOW), 0, window, static_cast<UINT_PTR>(b.command), {}, nullptr, nullptr, 0};
      if (SendMessageW(d.tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info))) {
        SendMessageW(d.tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
        removed = true;
      }
    }
    // What is left answers to no present command, so the count can't fall further and the loop
    // would not end without this.
    if (!removed) break;
  }
  const std::vector<RECT> rects = Arrange(window, d);
  for (size_t i = 0; i < d.buttons.size(); ++i) {
    if (Separator(d.buttons[i]) || Hidden(d.buttons[i])) continue;
    // The callback text makes the tooltip ask the toolbar each time, through WM_NOTIFY and
    // AnswerTip, so a changed text shows without the tool being added again.
    TOOLINFOW info{sizeof(TOOLINFOW), 0, window, static_cast<UINT_PTR>(d.buttons[i].command), rects[i], nullptr,
                   LPSTR_TEXTCALLBACKW, 0};
    SendMessageW(d.tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
}

// The tools are added without the subclassing flag, so the tooltip sees the pointer only through
// the messages passed on here. The mouse handlers call this before acting on the message.
void RelayToTips(HWND window, ToolbarData& d, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!d.tips) return;
  SyncTools(window, d);
  MSG msg{window, message, wParam, lParam, 0, {}};
  SendMessageW(d.tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

// The text after the line feed of a "prompt\ntip" string; the whole
// string when it has none.
std::u16string TipOfString(HINSTANCE module, int command) {
  // "Open a file\nOpen" gives "Open". A string the module does not have gives an empty result,
  // which tells AnswerTip to try the next module.
  WCHAR buffer[kMaxButtonText] = {};
  const int length = LoadStringW(module, static_cast<UINT>(command), buffer, static_cast<int>(kMaxButtonText));
  if (length <= 0) return {};
  const std::u16string text(buffer, static_cast<size_t>(length));
  const size_t feed = text.find(u'\n');
  return feed == std::u16string::npos ? text : text.substr(feed + 1);
}

// A tip asked for by the toolbar's tooltip: the parent first, then the
// button's text, then the string table.
void AnswerTip(HWND window, ToolbarData& d, NMTTDISPINFOW& info) {
  // Pointing at an emptied buffer first makes silence recognisable: the receiver may fill the
  // buffer, set its own pointer or give a resource id, and if it does none of these the text is
  // still empty.
  info.lpszText = info.szText;
  info.szText[0] = 0;
  SendMessageW(NotifyWindow(window, d), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
  // A resource id is a small number in the pointer's place, so it has to be recognised before the
  // first character is read through the pointer.
  const bool answered = info.lpszText && (IS_INTRESOURCE(info.lpszText) ? info.lpszText != nullptr : info.lpszText[0] != 0);
  if (answered) return;
  const int index = IndexOf(d, static_cast<int>(info.hdr.idFrom));
  std::u16string tip = index >= 0 ? d.buttons[static_cast<size_t>(index)].text : std::u16string();
  // The toolbar's own module is asked before those the bitmaps came from, and the first string
  // found wins.
  std::vector<HINSTANCE> modules{reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE))};
  modules.insert(modules.end(), d.modules.begin(), d.modules.end());
  for (size_t i = 0; tip.empty() && i < modules.size(); ++i) tip = TipOfString(modules[i], static_cast<int>(info.hdr.idFrom));
  // The receiver may have left the pointer null or aimed at an empty string of its own, so it is
  // set back to the buffer about to be filled.
  info.lpszText = info.szText;
  CopyText(tip, info.szText, sizeof info.szText / sizeof info.szText[0]);
}

// Made on first use, so that TB_SETBITMAPSIZE can still choose the picture size beforehand. A list
// set by the caller is returned as it is, and added bitmaps then go into that one.
HIMAGELIST Images(ToolbarData& d) {
  if (!d.images) {
    d.images = ImageList_Create(d.bitmap.cx, d.bitmap.cy, ILC_COLOR24 | ILC_MASK, 16, 16);
    d.ownImages = d.images != nullptr;
  }
  return d.images;
}

// Returns the index of the first new picture, or -1. Callers count their buttons' images from it:
// a strip of 3 added to a list of 5 returns 5 and fills 5 to 7.
int AddBitmap(ToolbarData& d, int count, const TBADDBITMAP& add) {
  HIMAGELIST list = Images(d);
  if (!list) return -1;
  const int first = ImageList_GetImageCount(list);
  // HINST_COMMCTRL is a marker and not a real module, so it must be dealt with before anything is
  // loaded from it.
  if (add.hInst == HINST_COMMCTRL) {
    if (add.nID != IDB_STD_SMALL_COLOR && add.nID != IDB_STD_LARGE_COLOR) return -1;
    // The strip is drawn at the toolbar's current picture size, so the small and large ids give
    // the same result here.
    HBITMAP strip = MakeStandardImages(d.bitmap.cx, d.bitmap.cy);
    const int added = strip ? ImageList_AddMasked(list, strip, kStandardImageFace) : -1;
    if (strip) DeleteObject(strip);
    return added < 0 ? -1 : first;
  }
  // Without a module, the id is itself a bitmap handle that belongs to the caller.
  HBITMAP bitmap = add.hInst ? LoadBitmapW(add.hInst, MAKEINTRESOURCEW(add.nID)) : reinterpret_cast<HBITMAP>(add.nID);
  if (!bitmap) return -1;
  // Kept once per module, so AnswerTip does not search the same string table twice on its account.
  if (add.hInst && std::find(d.modules.begin(), d.modules.end(), add.hInst) == d.modules.end())
    d.modules.push_back(add.hInst);
  // A bitmap with fewer pictures than `count` adds what it has; buttons
  // past its end show no picture.
  const int added = ImageList_AddMasked(list, bitmap, kBitmapFace);
  // The image list has its own copy of the pixels, so a bitmap loaded here can go; one handed in
  // as a handle is left to the caller.
  if (add.hInst) DeleteObject(bitmap);
  (void)count;
  return added < 0 ? -1 : first;
}

// The reverse of FromStruct but for the text, which is given out only by TB_GETBUTTONINFOW.
void FillButton(const Button& b, TBBUTTON& out) {
  out = TBBUTTON{};
  out.iBitmap = b.image;
  out.idCommand = b.command;
  out.fsState = b.state;
  out.fsStyle = b.style;
  out.dwData = b.data;
  out.iString = 0;
}

// A check button in a group: the others of its group are let go.
void CheckInGroup(ToolbarData& d, size_t index) {
  // A group is an unbroken run of buttons with the full style, which joins the check and group
  // bits and so is compared whole. In a run at 0 to 2, a separator at 3 and another group button
  // at 4, checking 1 clears 0 and 2 and leaves 4 alone.
  auto inGroup = [&](size_t i) { return (d.buttons[i].style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP; };
  // Testing before the decrement lets an unsigned index stop at the front: from 2 it visits 1 and
  // 0, from 0 nothing.
  for (size_t i = index; i-- > 0 && inGroup(i);) d.buttons[i].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
  for (size_t i = index + 1; i < d.buttons.size() && inGroup(i); ++i) d.buttons[i].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
  d.buttons[index].state |= TBSTATE_CHECKED;
}

// Shared by the messages that switch one state bit by command; false when no button has that
// command.
bool SetState(HWND window, ToolbarData& d, int command, BYTE bit, bool on) {
  const int index = IndexOf(d, command);
  if (index < 0) return false;
  Button& b = d.buttons[static_cast<size_t>(index)];
  // Only checking goes through the group. Unchecking clears just the one bit, so a program can
  // leave a group with nothing checked.
  if (bit == TBSTATE_CHECKED && on && (b.style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) CheckInGroup(d, static_cast<size_t>(index));
  else b.state = static_cast<BYTE>(on ? (b.state | bit) : (b.state & ~bit));
  Changed(window, d);
  return true;
}

void Paint(HWND window, const ToolbarData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  // The whole client area is filled first, so whatever a moved or hidden button left behind is
  // gone before the rest is drawn.
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const DWORD style = StyleOf(window);
  const bool flat = (style & TBSTYLE_FLAT) != 0;
  // The divider takes the top two pixels, the same two that kTopMargin keeps free of buttons.
  if (!(style & CCS_NODIVIDER)) {
    RECT divider{client.left, client.top, client.right, client.top + 2};
    DrawEdge(dc, &divider, EDGE_ETCHED, BF_TOP);
  }
  const std::vector<RECT> rects = Arrange(window, d);
  int imageWidth = d.bitmap.cx, imageHeight = d.bitmap.cy;
  if (d.images) ImageList_GetIconSize(d.images, &imageWidth, &imageHeight);
  for (size_t i = 0; i < d.buttons.size(); ++i) {
    const Button& b = d.buttons[i];
    RECT r = rects[i];
    if (Hidden(b) || r.right <= r.left) continue;
    if (Separator(b)) {
      // Only a flat toolbar draws a line, in the middle of the gap: a separator from 46 to 54 gets
      // one from 49 to 51. Otherwise the gap itself is the separator.
      if (flat) {
        RECT line{(r.left + r.right) / 2 - 1, r.top + 1, (r.left + r.right) / 2 + 1, r.bottom - 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
      }
      continue;
    }
    const bool pressed = (b.state & TBSTATE_PRESSED) != 0, checked = (b.state & TBSTATE_CHECKED) != 0;
    const bool enabled = (b.state & TBSTATE_ENABLED) != 0;
    // A checked button that is not pressed gets a lighter face, which tells it from one being held
    // down, since both have the sunken edge.
    if (checked && !pressed) {
      HBRUSH light = CreateSolidBrush(GetSysColor(COLOR_3DLIGHT));
      RECT inside = r;
      InflateRect(&inside, -1, -1);
      FillRect(dc, &inside, light);
      DeleteObject(light);
    }
    // Sunken comes first, so a pressed or checked button looks so even while hot. In the flat
    // style a button at rest has no edge at all.
    if (pressed || checked) DrawEdge(dc, &r, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (!flat) DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    else if (static_cast<int>(i) == d.hot) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    const int shift = pressed || checked ? 1 : 0;
    // A picture 16 by 15 in a button from (0, 2) to (23, 24) is drawn at (3, 5), and at (4, 6)
    // when pressed or checked, so that it seems to sink with the edge.
    const int x = (r.left + r.right - imageWidth) / 2 + shift, y = (r.top + r.bottom - imageHeight) / 2 + shift;
    // An image index outside the list draws nothing: the button stays blank.
    if (enabled) ImageList_Draw(d.images, b.image, dc, x, y, ILD_TRANSPARENT);
    else DrawImageGreyed(d.images, b.image, dc, x, y);
  }
  EndPaint(window, &paint);
}

// The pointer's leaving never reaches the toolbar: while a button is hot,
// the pointer is looked at now and then.
constexpr UINT_PTR kLeaveTimer = 1;
// In milliseconds.
constexpr UINT kLeaveCheck = 100;

// Gives 0 for -1 or an index outside the list, so SetHot can report "no button" without a test of
// its own.
int CommandAt(const ToolbarData& d, int index) {
  return index >= 0 && static_cast<size_t>(index) < d.buttons.size() ? d.buttons[static_cast<size_t>(index)].command : 0;
}

void SetHot(HWND window, ToolbarData& d, int index) {
  // Keeps movement within one button from repainting and notifying each time.
  if (index == d.hot) return;
  NMTBHOTITEM change{};
  change.hdr.hwndFrom = window;
  change.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
  change.hdr.code = TBN_HOTITEMCHANGE;
  // Has to be read before the hot index is replaced below.
  change.idOld = CommandAt(d, d.hot);
  change.idNew = CommandAt(d, index);
  // From none to button 2 is entering, from 2 to 3 is neither, from 3 to none is leaving.
  change.dwFlags = HICF_MOUSE | (d.hot < 0 ? HICF_ENTERING : 0) | (index < 0 ? HICF_LEAVING : 0);
  // Stored before the notification goes out, so a receiver that asks TB_GETHOTITEM gets the new
  // button.
  d.hot = index;
  // Setting the timer again under the same id replaces the running one, so moving between buttons
  // does not pile up timers.
  if (index >= 0) SetTimer(window, kLeaveTimer, kLeaveCheck, nullptr);
  else KillTimer(window, kLeaveTimer);
  InvalidateRect(window, nullptr, TRUE);
  SendMessageW(NotifyWindow(window, d), WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
}

// The usable button under a point of the client area, -1 for none.
int HotAt(HWND window, const ToolbarData& d, POINT point) {
  const int index = HitButton(window, d, point);
  return index >= 0 && Usable(d.buttons[static_cast<size_t>(index)]) ? index : -1;
}

// Ends a press without sending a command; WM_LBUTTONUP decides separately whether one follows.
void Release(HWND window, ToolbarData& d) {
  if (d.held >= 0 && static_cast<size_t>(d.held) < d.buttons.size())
    d.buttons[static_cast<size_t>(d.held)].state &= static_cast<BYTE>(~TBSTATE_PRESSED);
  d.held = -1;
  InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

// The state pointer is tested before use because a window gets messages ahead of WM_CREATE, when
// nothing is attached yet.
LRESULT ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<ToolbarData>(window);
  switch (message) {
    case WM_CREATE: {
      d = Attach<ToolbarData>(window);
      if (StyleOf(window) & TBSTYLE_TOOLTIPS) {
        // Owned by the toolbar, and with the always-tip style it shows tips even while the
        // program's window is inactive.
        d->tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, window,
                                  nullptr, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)), nullptr);
        d->ownTips = d->tips != nullptr;
      }
      AutoSize(window, *d);
      return 0;
    }
    case WM_DESTROY:
      // The tooltip may already be gone or may belong to the caller, so both are checked. The
      // handle is then cleared so that no later message is relayed to it.
      if (d && d->ownTips && IsWindow(d->tips)) DestroyWindow(d->tips);
      if (d) d->tips = nullptr;
      break;
    case WM_NCDESTROY:
      // The flag and the list live in the attached state, so the list has to be destroyed before
      // Detach.
      if (d && d->ownImages) ImageList_Destroy(d->images);
      Detach<ToolbarData>(window);
      break;
    case WM_SETFONT:
      // Kept for WM_GETFONT; painting draws no text.
      if (d) d->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT: return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBITMAPSIZE: {
      const int cx = LOWORD(lParam), cy = HIWORD(lParam);
      if (!d || cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return FALSE;
      // Pictures already added keep their size; an empty own list is remade.
      if (d->ownImages && ImageList_GetImageCount(d->images) == 0) {
        ImageList_Destroy(d->images);
        d->images = nullptr;
        d->ownImages = false;
      }
      // A caller's list dictates its own picture size.
      if (d->images && !d->ownImages) return FALSE;
      // The toolbar's own list holds pictures at this point, so asking for the size it already has
      // succeeds and any other is refused.
      if (d->images) return (cx == d->bitmap.cx && cy == d->bitmap.cy) ? TRUE : FALSE;
      d->bitmap = SIZE{cx, cy};
      Changed(window, *d);
      return TRUE;
    }
    case TB_SETBUTTONSIZE: {
      const int cx = LOWORD(lParam), cy = HIWORD(lParam);
      if (!d || cx <= 0 || cy <= 0 || cx > 512 || cy > 512) return FALSE;
      d->button = SIZE{cx, cy};
      Changed(window, *d);
      return TRUE;
    }
    case TB_GETBUTTONSIZE: {
      if (!d) return 0;
      const SIZE size = ButtonSize(*d);
      return MAKELONG(size.cx, size.cy);
    }
    case TB_SETIMAGELIST: {
      if (!d) return 0;
      HIMAGELIST previous = d->images;
      // The toolbar's own list is destroyed here, so null is returned instead of a dead handle. A
      // list the caller set earlier is handed back for the caller to free.
      if (d->ownImages) {
        ImageList_Destroy(d->images);
        previous = nullptr;
      }
      d->images = reinterpret_cast<HIMAGELIST>(lParam);
      d->ownImages = false;
      int cx = 0, cy = 0;
      // The picture size follows the new list, and default button sizes with it; if the list gives
      // no size, the old one stays.
      if (ImageList_GetIconSize(d->images, &cx, &cy)) d->bitmap = SIZE{cx, cy};
      Changed(window, *d);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TB_GETIMAGELIST: return d ? reinterpret_cast<LRESULT>(d->images) : 0;
    case TB_ADDBITMAP: {
      auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
      if (!d || !add) return -1;
      const int first = AddBitmap(*d, static_cast<int>(wParam), *add);
      Changed(window, *d);
      return first;
    }
    case TB_ADDBUTTONSW:
    case TB_INSERTBUTTONW: {
      if (!d || !lParam) return FALSE;
      const bool adding = message == TB_ADDBUTTONSW;
      const size_t count = adding ? static_cast<size_t>(std::min<WPARAM>(wParam, 4096)) : 1;
      const auto* in = reinterpret_cast<const TBBUTTON*>(lParam);
      const int asked = adding ? -1 : static_cast<int>(wParam);
      // An index outside the list means the end. With 3 buttons, inserting at 1 goes before the
      // second, and at 7 or -1 the button is appended.
      size_t at = asked < 0 || static_cast<size_t>(asked) > d->buttons.size() ? d->buttons.size() : static_cast<size_t>(asked);
      for (size_t i = 0; i < count; ++i) d->buttons.insert(d->buttons.begin() + static_cast<std::ptrdiff_t>(at++), FromStruct(in[i]));
      // Keeps the press on the same button: with 2 held, an insertion at 2 or before makes it 3.
      // Appending moves nothing.
      if (d->held >= 0 && !adding && asked >= 0 && asked <= d->held) ++d->held;
      Changed(window, *d);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      const int index = static_cast<int>(wParam);
      if (!d || index < 0 || static_cast<size_t>(index) >= d->buttons.size()) return FALSE;
      // Deleting the held button ends its press, so the coming button up sends no command.
      // Deleting an earlier one moves the held index down, from 3 to 2 for example.
      if (d->held == index) {
        ReleaseCapture();
        d->held = -1;
      } else if (d->held > index) {
        --d->held;
      }
      d->buttons.erase(d->buttons.begin() + index);
      Changed(window, *d);
      return TRUE;
    }
    case TB_GETBUTTON: {
      const int index = static_cast<int>(wParam);
      auto* out = reinterpret_cast<TBBUTTON*>(lParam);
      if (!d || !out || index < 0 || static_cast<size_t>(index) >= d->buttons.size()) return FALSE;
      FillButton(d->buttons[static_cast<size_t>(index)], *out);
      return TRUE;
    }
    case TB_BUTTONCOUNT: return d ? static_cast<LRESULT>(d->buttons.size()) : 0;
    case TB_COMMANDTOINDEX: return d ? IndexOf(*d, static_cast<int>(wParam)) : -1;
    case TB_GETBITMAP: {
      const int index = d ? IndexOf(*d, static_cast<int>(wParam)) : -1;
      return index < 0 ? -1 : d->buttons[static_cast<size_t>(index)].image;
    }
    case TB_GETITEMRECT:
    case TB_GETRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!d || !rect) return FALSE;
      // TB_GETRECT names the button by command, TB_GETITEMRECT by index. A hidden button succeeds
      // with an empty rectangle.
      const int index = message == TB_GETRECT ? IndexOf(*d, static_cast<int>(wParam)) : static_cast<int>(wParam);
      if (index < 0 || static_cast<size_t>(index) >= d->buttons.size()) return FALSE;
      *rect = Arrange(window, *d)[static_cast<size_t>(index)];
      return TRUE;
    }
    case TB_HITTEST: {
      auto* point = reinterpret_cast<const POINT*>(lParam);
      if (!d || !point) return -1;
      const int index = HitButton(window, *d, *point);
      // Negative answers stay distinct: with 5 buttons, a separator at 2 gives -3 and a point on
      // nothing gives -6, below the lowest a separator can give.
      if (index < 0) return -1 - static_cast<LRESULT>(d->buttons.size());
      return Separator(d->buttons[static_cast<size_t>(index)]) ? -1 - index : index;
    }
    case TB_ENABLEBUTTON: return d && SetState(window, *d, static_cast<int>(wParam), TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON: return d && SetState(window, *d, static_cast<int>(wParam), TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON: return d && SetState(window, *d, static_cast<int>(wParam), TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON: return d && SetState(window, *d, static_cast<int>(wParam), TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_INDETERMINATE:
      return d && SetState(window, *d, static_cast<int>(wParam), TBSTATE_INDETERMINATE, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
      const int index = d ? IndexOf(*d, static_cast<int>(wParam)) : -1;
      if (index < 0) return 0;
      const BYTE bit = message == TB_ISBUTTONENABLED ? TBSTATE_ENABLED
                       : message == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                       : message == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                                       : TBSTATE_HIDDEN;
      return (d->buttons[static_cast<size_t>(index)].state & bit) ? TRUE : FALSE;
    }
    case TB_GETSTATE: {
      const int index = d ? IndexOf(*d, static_cast<int>(wParam)) : -1;
      return index < 0 ? -1 : d->buttons[static_cast<size_t>(index)].state;
    }
    case TB_SETSTATE: {
      const int index = d ? IndexOf(*d, static_cast<int>(wParam)) : -1;
      if (index < 0) return FALSE;
      // Replaces all the state bits at once and does not go through CheckInGroup, so the rest of a
      // group keeps its checks.
      d->buttons[static_cast<size_t>(index)].state = static_cast<BYTE>(LOWORD(lParam));
      Changed(window, *d);
      return TRUE;
    }
    case TB_GETBUTTONINFOW:
    case TB_SETBUTTONINFOW: {
      auto* info = reinterpret_cast<TBBUTTONINFOW*>(lParam);
      // The two messages fail differently because reading returns the index, where 0 is a valid
      // answer, while writing returns TRUE or FALSE.
      if (!d || !info || info->cbSize < sizeof(TBBUTTONINFOW)) return message == TB_GETBUTTONINFOW ? -1 : FALSE;
      const int index = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(wParam) : IndexOf(*d, static_cast<int>(wParam));
      if (index < 0 || static_cast<size_t>(index) >= d->buttons.size()) return message == TB_GETBUTTONINFOW ? -1 : FALSE;
      Button& b = d->buttons[static_cast<size_t>(index)];
      if (message == TB_GETBUTTONINFOW) {
        if (info->dwMask & TBIF_COMMAND) info->idCommand = b.command;
        if (info->dwMask & TBIF_IMAGE) info->iImage = b.image;
        if (info->dwMask & TBIF_STATE) info->fsState = b.state;
        if (info->dwMask & TBIF_STYLE) info->fsStyle = b.style;
        if (info->dwMask & TBIF_LPARAM) info->lParam = b.data;
        if (info->dwMask & TBIF_SIZE) {
          const std::vector<RECT> rects = Arrange(window, *d);
          // The width as laid out, not the stored one, so it is right for buttons of default width
          // and 0 for hidden ones.
          info->cx = static_cast<WORD>(rects[static_cast<size_t>(index)].right - rects[static_cast<size_t>(index)].left);
        }
        if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0)
          CopyText(b.text, info->pszText, static_cast<size_t>(info->cchText));
        return index;
      }
      if (info->dwMask & TBIF_COMMAND) b.command = info->idCommand;
      if (info->dwMask & TBIF_IMAGE) b.image = info->iImage;
      if (info->dwMask & TBIF_STATE) b.state = info->fsState;
      if (info->dwMask & TBIF_STYLE) b.style = info->fsStyle;
      if (info->dwMask & TBIF_LPARAM) b.data = info->lParam;
      if (info->dwMask & TBIF_SIZE) {
        b.width = info->cx;
        // Arrange takes a separator's width from its image field. This comes after the style and
        // image are written, so a button turned into a separator by the same call is treated as
        // one, and the size wins over the image.
        if (Separator(b)) b.image = info->cx;
      }
      if (info->dwMask & TBIF_TEXT) b.text = BoundedText(info->pszText, kMaxButtonText);
      Changed(window, *d);
      return TRUE;
    }
    case TB_AUTOSIZE:
      if (d) AutoSize(window, *d);
      return 0;
    case TB_GETTOOLTIPS: return d ? reinterpret_cast<LRESULT>(d->tips) : 0;
    case TB_SETTOOLTIPS:
      if (d) {
        // Setting the same window again must not destroy it. From here on the tooltip counts as
        // the caller's, even if the toolbar made it.
        if (d->ownTips && IsWindow(d->tips) && d->tips != reinterpret_cast<HWND>(wParam)) DestroyWindow(d->tips);
        d->tips = reinterpret_cast<HWND>(wParam);
        d->ownTips = false;
        d->toolsStale = true;
      }
      return 0;
    case TB_SETPARENT: {
      if (!d) return 0;
      // The answer is where notifications were really going, so it is the parent when none had
      // been set.
      HWND previous = NotifyWindow(window, *d);
      d->notify = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (!d || !header) return 0;
      if (header->hwndFrom == d->tips && header->code == TTN_GETDISPINFOW) {
        AnswerTip(window, *d, *reinterpret_cast<NMTTDISPINFOW*>(lParam));
        return 0;
      }
      // The tooltip's other notifications stop here; those from child controls go on to the notify
      // window.
      if (header->hwndFrom == d->tips) return 0;
      return SendMessageW(NotifyWindow(window, *d), message, wParam, lParam);
    }
    case WM_COMMAND:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Child controls on separators talk to the toolbar's owner.
      return d ? SendMessageW(NotifyWindow(window, *d), message, wParam, lParam) : 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!d) return 0;
      RelayToTips(window, *d, message, wParam, lParam);
      // The coordinates are signed: left of or above the client area they are negative, and
      // without the cast to short -5 would read as 65531.
      const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const int index = HitButton(window, *d, point);
      if (index < 0 || !Usable(d->buttons[static_cast<size_t>(index)])) return 0;
      d->held = index;
      d->buttons[static_cast<size_t>(index)].state |= TBSTATE_PRESSED;
      // Capture brings the button up here even when the pointer has left the toolbar, so a press
      // can't be left hanging.
      SetCapture(window);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!d) return 0;
      RelayToTips(window, *d, message, wParam, lParam);
      const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // The hot button is frozen during a press, and only the held button reacts to movement.
      if (d->held < 0) SetHot(window, *d, HotAt(window, *d, point));
      if (d->held < 0) return 0;
      Button& b = d->buttons[static_cast<size_t>(d->held)];
      // Sliding off the held button lets it rise and sliding back presses it again; no other
      // button takes over the press.
      const bool over = HitButton(window, *d, point) == d->held;
      const BYTE state = static_cast<BYTE>(over ? (b.state | TBSTATE_PRESSED) : (b.state & ~TBSTATE_PRESSED));
      if (state != b.state) {
        b.state = state;
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!d) return 0;
      RelayToTips(window, *d, message, wParam, lParam);
      if (d->held < 0) return 0;
      const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const int index = d->held;
      const bool over = HitButton(window, *d, point) == index;
      // The held index is cleared before capture is let go, because ReleaseCapture sends
      // WM_CAPTURECHANGED at once and that handler would otherwise end the press a second time.
      Release(window, *d);
      ReleaseCapture();
      // Tested again because the program may have disabled or hidden the button while it was held.
      if (!over || !Usable(d->buttons[static_cast<size_t>(index)])) return 0;
      Button& b = d->buttons[static_cast<size_t>(index)];
      // Clicking a group button that is already checked leaves it checked, while a plain check
      // button flips.
      if ((b.style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) CheckInGroup(*d, static_cast<size_t>(index));
      else if (b.style & TBSTYLE_CHECK) b.state ^= TBSTATE_CHECKED;
      // Command and target are read before sending, and nothing touches the button or the
      // toolbar's state afterwards, so the receiver may rebuild or destroy the toolbar.
      const int command = b.command;
      HWND target = NotifyWindow(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      if (target) SendMessageW(target, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(window));
      return 0;
    }
    case WM_TIMER:
      if (d && wParam == kLeaveTimer) {
        POINT at{};
        GetCursorPos(&at);
        // Another window lying over the toolbar counts as having left it, even if the point is
        // within the toolbar's rectangle.
        const bool here = WindowFromPoint(at) == window;
        ScreenToClient(window, &at);
        if (d->held < 0) SetHot(window, *d, here ? HotAt(window, *d, at) : -1);
      }
      return 0;
    case TB_GETHOTITEM: return d ? d->hot : -1;
    case WM_CAPTURECHANGED:
      // Capture taken by another window cancels the press without a command.
      if (d && d->held >= 0 && reinterpret_cast<HWND>(lParam) != window) Release(window, *d);
      return 0;
    case WM_SIZE:
      if (d) Changed(window, *d);
      return 0;
    case WM_PAINT:
      if (d) Paint(window, *d);
      else DefWindowProcW(window, message, wParam, lParam);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The toolbar template and its bitmap are stored under the same name. False comes back if either
// can't be loaded or the pictures can't be added, and in those cases no buttons have been added.
// The toolbar is not resized here; that takes TB_AUTOSIZE.
bool LoadToolbarResource(HWND toolbar, HINSTANCE module, LPCWSTR name) {
  std::vector<BYTE> bytes;
  qx::resource::ToolbarTemplate parsed;
  if (!IsWindow(toolbar) ||
      !qx::resource::LoadResourceBytes(module, name, MAKEINTRESOURCEW(qx::resource::kToolbarResourceType), bytes) ||
      !qx::resource::ParseToolbarTemplate(bytes.data(), bytes.size(), parsed))
    return false;
  HBITMAP bitmap = LoadBitmapW(module, name);
  if (!bitmap) return false;
  SendMessageW(toolbar, TB_SETBITMAPSIZE, 0, MAKELONG(parsed.width, parsed.height));
  // A null module tells AddBitmap that the second field is a bitmap handle, which stays ours to
  // delete.
  TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
  const LRESULT first = SendMessageW(toolbar, TB_ADDBITMAP, parsed.commands.size(), reinterpret_cast<LPARAM>(&add));
  DeleteObject(bitmap);
  if (first < 0) return false;
  std::vector<TBBUTTON> buttons;
  // Starts at the first new picture, so the buttons match even when the toolbar already had
  // others.
  int picture = static_cast<int>(first);
  for (WORD command : parsed.commands) {
    TBBUTTON button{};
    button.idCommand = command;
    // A zero command is a separator and uses up no picture: commands 10, 0, 11 on an empty list
    // get pictures 0, none and 1. Its image field stays 0, which Arrange reads as the default
    // width.
    if (command == 0) {
      button.fsStyle = TBSTYLE_SEP;
    } else {
      button.iBitmap = picture++;
      button.fsState = TBSTATE_ENABLED;
    }
    buttons.push_back(button);
  }
  if (!buttons.empty())
    SendMessageW(toolbar, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  return true;
}

}  // namespace qx::ui

using namespace qx::ui;

// Null only if the window can't be created; a size, bitmap or button that is refused afterwards
// still leaves a usable handle. The last argument, the size of the button structure, is ignored.
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmapModule, UINT_PTR bitmapId,
                     LPCTBBUTTON buttons, int buttonCount, int buttonWidth, int buttonHeight, int bitmapWidth,
                     int bitmapHeight, UINT) {
  InitCommonControls();
  HINSTANCE instance = parent ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)) : nullptr;
  HWND toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, style | WS_CHILD, 0, 0, 100, 30, parent,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
  if (!toolbar) return nullptr;
  if (bitmapWidth > 0 && bitmapHeight > 0) SendMessageW(toolbar, TB_SETBITMAPSIZE, 0, MAKELONG(bitmapWidth, bitmapHeight));
  if (buttonWidth > 0 && buttonHeight > 0) SendMessageW(toolbar, TB_SETBUTTONSIZE, 0, MAKELONG(buttonWidth, buttonHeight));
  // Either a count or an id is enough to try, as the number of pictures really added comes from
  // the bitmap.
  if (bitmaps > 0 || bitmapId) {
    TBADDBITMAP add{bitmapModule, bitmapId};
    SendMessageW(toolbar, TB_ADDBITMAP, static_cast<WPARAM>(std::max(bitmaps, 0)), reinterpret_cast<LPARAM>(&add));
  }
  if (buttons && buttonCount > 0)
    SendMessageW(toolbar, TB_ADDBUTTONSW, static_cast<WPARAM>(buttonCount), reinterpret_cast<LPARAM>(buttons));
  // WM_CREATE sized the toolbar while it had no buttons, so it is sized again now that rows and
  // button height are known.
  SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
  return toolbar;
}

// Returns the index of the first added picture for use in the buttons' image fields, or -1. The
// size goes first, but it takes effect only while the bar holds no pictures.
int CommandBar_AddBitmap(HWND commandBar, HINSTANCE module, int bitmapId, int count, int width, int height) {
  if (!IsWindow(commandBar)) return -1;
  if (width > 0 && height > 0) SendMessageW(commandBar, TB_SETBITMAPSIZE, 0, MAKELONG(width, height));
  TBADDBITMAP add{module, static_cast<UINT_PTR>(bitmapId)};
  return static_cast<int>(SendMessageW(commandBar, TB_ADDBITMAP, static_cast<WPARAM>(std::max(count, 0)),
                                       reinterpret_cast<LPARAM>(&add)));
}
