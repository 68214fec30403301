// Menus. A menu is an entry of the handle table; a handle from LoadMenu
// (which carries the parsed template) becomes a menu of this module on
// first use.
#include "platform/ui/menu.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/core/handle.h"
#include "platform/gdi/gdi.h"
#include "platform/loader/resource.h"
#include "platform/ui/dialog.h"
#include "platform/ui/internal.h"
#include "platform/window/menu_input.h"

namespace qx::ui {
namespace {

struct Item {
  UINT flags = 0;  // MF_ type and state bits
  UINT_PTR id = 0;
  std::u16string text;
  HMENU popup = nullptr;
  ULONG_PTR data = 0;
};

struct Menu : qx::KernelObject {
  bool popup = false;
  std::vector<Item> items;
};

struct Menus {
  std::recursive_mutex lock;
  std::map<HMENU, std::shared_ptr<Menu>> loaded;  // LoadMenu handles taken over
  std::map<HWND, HMENU> bars;
  std::map<HWND, HMENU> systemMenus;
  std::deque<UINT> choices;
  std::vector<TrackedMenu> tracked;
};

Menus& M() {
  static auto* menus = new Menus;
  return *menus;
}
using Hold = std::lock_guard<std::recursive_mutex>;

HMENU NewMenu(bool popup) {
  auto menu = std::make_shared<Menu>();
  menu->popup = popup;
  return reinterpret_cast<HMENU>(qx::NewHandle(menu));
}

void Fill(Menu& menu, const std::vector<qx::resource::MenuItem>& items);

HMENU FromTemplate(const qx::resource::MenuItem& item) {
  HMENU handle = NewMenu(true);
  auto menu = qx::LookupHandleAs<Menu>(reinterpret_cast<HANDLE>(handle));
  Fill(*menu, item.children);
  return handle;
}

void Fill(Menu& menu, const std::vector<qx::resource::MenuItem>& items) {
  for (const auto& source : items) {
    Item item;
    item.id = source.id;
    item.text = source.text;
    item.flags = source.options & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK);
    if (source.state & MFS_GRAYED) item.flags |= MF_GRAYED;
    if (source.state & MFS_CHECKED) item.flags |= MF_CHECKED;
    if (source.separator) item.flags |= MF_SEPARATOR;
    if (source.popup) {
      item.flags |= MF_POPUP;
      item.popup = FromTemplate(source);
    }
    menu.items.push_back(std::move(item));
  }
}

std::shared_ptr<Menu> Find(HMENU handle) {
  if (!handle) return nullptr;
  Menus& m = M();
  Hold hold(m.lock);
  auto loaded = m.loaded.find(handle);
  if (loaded != m.loaded.end()) return loaded->second;
  if (auto menu = std::dynamic_pointer_cast<Menu>(qx::LookupHandle(reinterpret_cast<HANDLE>(handle)))) return menu;
  qx::resource::MenuTemplate record;
  if (qx::resource::MenuOf(handle, record)) {
    auto menu = std::make_shared<Menu>();
    Fill(*menu, record.items);
    m.loaded[handle] = menu;
    return menu;
  }
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  return nullptr;
}

// The item by command (searching pop-ups too) or by position.
Item* Locate(HMENU handle, UINT position, UINT flags, std::shared_ptr<Menu>* owner = nullptr,
             size_t* index = nullptr) {
  auto menu = Find(handle);
  if (!menu) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (position >= menu->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (index) *index = position;
    return &menu->items[position];
  }
  for (size_t i = 0; i < menu->items.size(); ++i) {
    Item& item = menu->items[i];
    if (!(item.flags & MF_POPUP) && item.id == position) {
      if (owner) *owner = menu;
      if (index) *index = i;
      return &item;
    }
    if (item.popup)
      if (Item* inner = Locate(item.popup, position, flags, owner, index)) return inner;
  }
  return nullptr;
}

Item MakeItem(UINT flags, UINT_PTR id, LPCWSTR text) {
  Item item;
  item.flags = flags & ~(MF_BYPOSITION | MF_APPEND | MF_CHANGE | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP) {
    item.popup = reinterpret_cast<HMENU>(id);
  } else {
    item.id = id;
  }
  if (text && !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) item.text = text;
  return item;
}

// The text a pop-up is reached by in the menus known (its title), empty
// when none holds it.
std::u16string TitleOf(HMENU popup) {
  Menus& m = M();
  Hold hold(m.lock);
  auto search = [&](const std::vector<Item>& items) -> std::u16string {
    for (const Item& item : items)
      if (item.popup == popup) {
        std::u16string title;
        for (char16_t c : item.text)
          if (c != u'&') title += c;
        return title;
      }
    return {};
  };
  for (const auto& [handle, menu] : m.loaded)
    if (std::u16string title = search(menu->items); !title.empty()) return title;
  return {};
}

bool Choosable(const Item& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// The key a "&" marks in an item's text, folded to upper case; 0 for none.
char16_t KeyOf(const Item& item) {
  for (size_t i = 0; i + 1 < item.text.size(); ++i) {
    if (item.text[i] != u'&') continue;
    char16_t key = item.text[i + 1];
    if (key == u'&') {
      ++i;
      continue;
    }
    return key >= u'a' && key <= u'z' ? static_cast<char16_t>(key - u'a' + u'A') : key;
  }
  return 0;
}

struct Level {
  HMENU handle;
  std::vector<Item> items;  // as they were when the level opened
  int selected;
  int first = 0;  // the first item shown, when they do not all fit
};

// The part of a level's items that is shown; a line at an end beyond which
// more items lie shows an arrow instead of an item.
struct Part {
  int first = 0;
  int count = 0;
  bool up = false;
  bool down = false;
};

// Scrolls the level as little as keeps its selected item in `room` lines
// (0: no limit), and says what is shown.
Part Fit(Level& level, int room) {
  const int total = static_cast<int>(level.items.size());
  if (room <= 0 || total <= room || room < 3) {
    level.first = 0;
    return Part{0, total, false, false};
  }
  auto count = [&](int first) {
    const int rest = room - (first > 0 ? 1 : 0);
    return first + rest < total ? rest - 1 : rest;
  };
  int first = std::clamp(level.first, 0, total - 1);
  if (level.selected >= 0) {
    first = std::min(first, level.selected);
    while (level.selected >= first + count(first)) ++first;
  }
  while (first > 0 && first - 1 + count(first - 1) >= total) --first;
  level.first = first;
  return Part{first, count(first), first > 0, first + count(first) < total};
}

// The shown line of an item, and the item of a shown line (kLineUp and
// kLineDown for the arrows, -1 for none).
constexpr int kLineUp = -2;
constexpr int kLineDown = -3;
int LineOf(const Part& part, int item) {
  if (item < part.first || item >= part.first + part.count) return -1;
  return item - part.first + (part.up ? 1 : 0);
}
int ItemAt(const Part& part, int line) {
  if (part.up && line == 0) return kLineUp;
  if (part.down && line == part.count + (part.up ? 1 : 0)) return kLineDown;
  const int item = part.first + line - (part.up ? 1 : 0);
  return line >= 0 && item >= part.first && item < part.first + part.count ? item : -1;
}

int NextChoosable(const std::vector<Item>& items, int from, int step) {
  const int count = static_cast<int>(items.size());
  for (int i = 1; i <= count; ++i) {
    const int at = ((from + step * i) % count + count) % count;
    if (Choosable(items[at])) return at;
  }
  return -1;
}

Level Open(HMENU handle) {
  Level level{handle, {}, -1};
  if (auto menu = Find(handle)) {
    Hold hold(M().lock);
    level.items = menu->items;
  }
  if (!level.items.empty()) level.selected = NextChoosable(level.items, -1, 1);
  return level;
}

// With `greyed`, the lines of unavailable items are marked there (a window
// draws them grey) instead of saying "(off)".
qx::display::TextBox BoxOf(const Level& level, const std::u16string& title, const Part& part,
                           std::vector<bool>* greyed = nullptr) {
  qx::display::TextBox box;
  box.title = title;
  box.lineKeys = true;
  size_t widest = 0;
  for (const Item& item : level.items) widest = std::max(widest, item.text.size() + 3);
  if (part.up) box.lines.push_back(u"  \u25B2");
  for (int i = part.first; i < part.first + part.count; ++i) {
    const Item& item = level.items[static_cast<size_t>(i)];
    if (item.flags & MF_SEPARATOR) {
      box.lines.push_back(std::u16string(widest, u'\u2500'));
      continue;
    }
    std::u16string line = (item.flags & MF_CHECKED) ? u"\u2713 " : u"  ";
    line += item.text;
    if (item.flags & MF_POPUP) line += u" \u25B8";
    const bool off = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    if (off && !greyed) line += u" (off)";
    if (greyed) {
      greyed->resize(box.lines.size(), false);
      greyed->push_back(off);
    }
    box.lines.push_back(std::move(line));
  }
  if (part.down) box.lines.push_back(u"  \u25BC");
  box.marked = LineOf(part, level.selected);
  return box;
}

// On a display that shows windows each open level is a pop-up window of
// its own, drawn from the same box the text display draws.
constexpr const char16_t* kPopupClass = u"QxMenuPopup";
constexpr int kPopupMargin = 2;

struct PopupLook {
  qx::display::TextBox box;
  std::vector<bool> greyed;  // by line
};

struct Popups {
  std::mutex lock;
  std::map<HWND, PopupLook> boxes;
};

Popups& ThePopups() {
  static auto* popups = new Popups;
  return *popups;
}

int LineHeight(HDC dc) {
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  return metric.tmHeight + 2;
}

// An item's label and its shortcut, the text after a tab.
std::pair<std::u16string_view, std::u16string_view> SplitShortcut(const std::u16string& line) {
  const size_t tab = line.find(u'\t');
  if (tab == std::u16string::npos) return {line, {}};
  return {std::u16string_view(line).substr(0, tab), std::u16string_view(line).substr(tab + 1)};
}

int TextWidth(HDC dc, std::u16string_view text) {
  RECT extent{0, 0, 0, 0};
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &extent, DT_SINGLELINE | DT_CALCRECT);
  return extent.right;
}

// The shortcuts stand in a column of their own, this far from the labels.
constexpr int kShortcutGap = 16;

// Where the shortcut column starts after the labels' left edge, and how
// wide the shortcuts are.
std::pair<int, int> ShortcutColumn(HDC dc, const qx::display::TextBox& box) {
  int labels = 0, shortcuts = 0;
  for (const std::u16string& line : box.lines) {
    const auto [label, shortcut] = SplitShortcut(line);
    labels = std::max(labels, TextWidth(dc, label));
    if (!shortcut.empty()) shortcuts = std::max(shortcuts, TextWidth(dc, shortcut));
  }
  return {shortcuts > 0 ? labels + kShortcutGap : labels, shortcuts};
}

// The lines a pop-up window shows within the work area.
int PopupRoom() {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  const int line = LineHeight(dc);
  DeleteDC(dc);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return line > 0 ? std::max<int>((work.bottom - work.top - 2 * kPopupMargin) / line, 1) : 0;
}

LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PopupLook look;
  {
    Popups& popups = ThePopups();
    std::lock_guard<std::mutex> hold(popups.lock);
    look = popups.boxes[window];
  }
  const qx::display::TextBox& box = look.box;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  SelectObject(dc, brush);
  SetBkMode(dc, TRANSPARENT);
  const int height = LineHeight(dc);
  const int column = ShortcutColumn(dc, box).first;
  for (size_t i = 0; i < box.lines.size(); ++i) {
    RECT line{kPopupMargin, kPopupMargin + static_cast<LONG>(i) * height, client.right - kPopupMargin,
              kPopupMargin + static_cast<LONG>(i + 1) * height};
    if (!box.lines[i].empty() && box.lines[i][0] == u'\u2500') {
      MoveToEx(dc, line.left + 2, (line.top + line.bottom) / 2, nullptr);
      LineTo(dc, line.right - 2, (line.top + line.bottom) / 2);
      continue;
    }
    const bool marked = static_cast<int>(i) == box.marked;
    const bool greyed = i < look.greyed.size() && look.greyed[i];
    if (marked) FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : marked ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    line.left += 4;
    const auto [label, shortcut] = SplitShortcut(box.lines[i]);
    DrawTextW(dc, label.data(), static_cast<int>(label.size()), &line, DT_SINGLELINE | DT_VCENTER);
    line.left += column;
    DrawTextW(dc, shortcut.data(), static_cast<int>(shortcut.size()), &line,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  SelectObject(dc, font);
  EndPaint(window, &paint);
  return 0;
}

// The pop-up window of a level, placed at `at` (its top-left corner) and
// kept on the screen; made when `window` is null.
HWND ShowPopup(HWND window, HWND owner, const PopupLook& look, POINT at) {
  EnsureClass(kPopupClass, PopupProc);
  const qx::display::TextBox& box = look.box;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  const auto [column, shortcuts] = ShortcutColumn(dc, box);
  int width = column + shortcuts;
  const int height = LineHeight(dc) * static_cast<int>(box.lines.size()) + 2 * kPopupMargin;
  DeleteDC(dc);
  width += 2 * kPopupMargin + 8;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  at.x = std::clamp<LONG>(at.x, work.left, std::max<LONG>(work.left, work.right - width));
  at.y = std::clamp<LONG>(at.y, work.top, std::max<LONG>(work.top, work.bottom - height));
  {
    Popups& popups = ThePopups();
    std::lock_guard<std::mutex> hold(popups.lock);
    if (window) popups.boxes[window] = look;
  }
  if (!window) {
    window = CreateWindowExW(WS_EX_TOPMOST, kPopupClass, u"", WS_POPUP | WS_BORDER, at.x, at.y, width, height, owner,
                             nullptr, nullptr, nullptr);
    if (!window) return nullptr;
    Popups& popups = ThePopups();
    std::lock_guard<std::mutex> hold(popups.lock);
    popups.boxes[window] = look;
  }
  ShowWindow(window, SW_SHOWNA);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  return window;
}

void ClosePopup(HWND window) {
  if (!window) return;
  DestroyWindow(window);
  Popups& popups = ThePopups();
  std::lock_guard<std::mutex> hold(popups.lock);
  popups.boxes.erase(window);
}

// A pop-up menu answered on the text display: Up and Down move, Return or
// Right takes the item or opens its pop-up, Left goes back, Escape leaves,
// the letter a "&" marks takes its item. The thread's other messages keep
// running meanwhile. The command chosen, 0 when the menu was left.
// On a display that shows windows the levels are pop-up windows (from
// (x, y), the next one beside its item), and the left button takes the item
// under it; a click anywhere else leaves the menu.
// The owner hears of the line a person moves to (WM_MENUSELECT: the
// command, or the position of a pop-up, with the item's MF_ flags).
void TellSelected(HWND owner, const Level& level) {
  if (!owner || level.selected < 0 || level.selected >= static_cast<int>(level.items.size())) return;
  const Item& item = level.items[static_cast<size_t>(level.selected)];
  const UINT id = (item.flags & MF_POPUP) ? static_cast<UINT>(level.selected) : static_cast<UINT>(item.id);
  const UINT flags = item.flags & (MF_POPUP | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
  SendMessageW(owner, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(level.handle));
}

// From a menu bar (`barStep` given), Left on the outer level and Right on an
// item without a pop-up leave it for the bar's neighbouring menu (-1, +1).
UINT TrackByPerson(HMENU handle, HWND owner, bool windows, POINT at, bool rightButton, int* barStep = nullptr) {
  // The owner updates the items before they are read.
  if (owner) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle), 0);
  }
  std::vector<Level> levels{Open(handle)};
  if (levels.back().items.empty()) {
    if (owner) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    return 0;
  }
  // The keys and the stylus are the menu's while it is open, whichever
  // window of whichever thread had the focus.
  struct OwnsInput {
    OwnsInput() { qx::window::TrackMenuInput(true); }
    ~OwnsInput() { qx::window::TrackMenuInput(false); }
  } ownsInput;
  std::vector<std::u16string> titles{TitleOf(handle)};
  const bool drawnAsBoxes = !windows && qx::display::DrawsBoxes();
  std::vector<HWND> popups;
  std::vector<Part> parts;  // what each level shows
  const int room = windows ? PopupRoom() : qx::display::BoxLines();
  int told = -2;
  size_t toldLevel = 0;
  UINT chosen = 0;
  bool done = false;
  MSG passOn{};  // a right click outside the menu, for the window it fell on
  while (!done) {
    if (levels.back().selected != told || levels.size() != toldLevel) {
      told = levels.back().selected;
      toldLevel = levels.size();
      TellSelected(owner, levels.back());
    }
    parts.resize(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      if (!windows) {
        // Each nested box lies a line lower.
        parts[i] = Fit(levels[i], room > 0 ? std::max(room - static_cast<int>(i), 1) : 0);
        ShowTextBox(levels[i].handle, BoxOf(levels[i], titles[i], parts[i]));
        continue;
      }
      parts[i] = Fit(levels[i], room);
      POINT place = at;
      if (i > 0 && i - 1 < popups.size() && popups[i - 1]) {
        RECT parent;
        GetWindowRect(popups[i - 1], &parent);
        HDC dc = GetDC(popups[i - 1]);
        const int line = LineHeight(dc);
        ReleaseDC(popups[i - 1], dc);
        const int shownLine = std::max(LineOf(parts[i - 1], levels[i - 1].selected), 0);
        place = {parent.right - 8, parent.top + kPopupMargin + line * shownLine};
      }
      if (i >= popups.size()) popups.push_back(nullptr);
      PopupLook look;
      look.box = BoxOf(levels[i], titles[i], parts[i], &look.greyed);
      popups[i] = ShowPopup(popups[i], owner, look, place);
    }
    while (popups.size() > levels.size()) {
      ClosePopup(popups.back());
      popups.pop_back();
    }
    // A terminal that has hung up leaves nobody to choose: the menu is left.
    if ((drawnAsBoxes && !qx::display::DrawsBoxes()) || qx::display::EndingUnattended()) break;
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    Level& level = levels.back();
    auto take = [&](int index) {
      if (index < 0 || index >= static_cast<int>(level.items.size()) || !Choosable(level.items[index])) return;
      level.selected = index;
      const Item& item = level.items[index];
      if (item.flags & MF_POPUP) {
        titles.push_back(TitleOf(item.popup));
        if (owner) SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.popup), MAKELPARAM(index, 0));
        Level inner = Open(item.popup);
        if (inner.items.empty()) {
          titles.pop_back();
          return;
        }
        levels.push_back(std::move(inner));
        return;
      }
      chosen = static_cast<UINT>(item.id);
      done = true;
    };
    auto back = [&] {
      HideTextBox(levels.back().handle);
      levels.pop_back();
      titles.pop_back();
      if (levels.empty()) done = true;
    };
    // The level and line a click landed on, -1 for none.
    auto clicked = [&](int& line) -> int {
      for (size_t i = 0; i < popups.size(); ++i) {
        if (popups[i] != msg.hwnd) continue;
        HDC dc = GetDC(popups[i]);
        const int height = LineHeight(dc);
        ReleaseDC(popups[i], dc);
        line = (static_cast<int>(static_cast<short>(HIWORD(msg.lParam))) - kPopupMargin) / height;
        line = i < parts.size() ? ItemAt(parts[i], line) : -1;
        return static_cast<int>(i);
      }
      return -1;
    };
    // The item `line` of level `at` clicked: the inner levels close, and it
    // is taken as Return takes it; an arrow shows the items beyond it.
    auto clickLine = [&](int at, int line) {
      while (static_cast<int>(levels.size()) > at + 1) back();
      Level& target = levels.back();
      if (line == kLineUp || line == kLineDown) {
        const int step = line == kLineUp ? -1 : 1;
        target.first = std::max(target.first + step, 0);
        const Part shown = Fit(target, room);
        if (target.selected < shown.first || target.selected >= shown.first + shown.count) {
          const int next = NextChoosable(target.items, step < 0 ? shown.first + shown.count : shown.first - 1, step);
          if (next >= 0) target.selected = next;
        }
        return;
      }
      if (line >= 0 && line < static_cast<int>(target.items.size()) && Choosable(target.items[line])) {
        target.selected = line;
        // As Return on it, for the level now innermost.
        if (msg.hwnd) PostMessageW(msg.hwnd, WM_KEYDOWN, VK_RETURN, 0);
        else PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_RETURN, 0);
      }
    };
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        switch (msg.wParam) {
          case VK_UP: level.selected = NextChoosable(level.items, level.selected, -1); break;
          case VK_DOWN: level.selected = NextChoosable(level.items, level.selected, 1); break;
          case VK_RIGHT:
            if (barStep && (level.selected < 0 || !(level.items[static_cast<size_t>(level.selected)].flags & MF_POPUP))) {
              *barStep = 1;
              done = true;
              break;
            }
            take(level.selected);
            break;
          case VK_RETURN: take(level.selected); break;
          case VK_LEFT:
            if (levels.size() > 1) back();
            else if (barStep) {
              *barStep = -1;
              done = true;
            }
            break;
          case VK_ESCAPE: back(); break;
          default: TranslateMessage(&msg);  // its character may be an item's letter
        }
        break;
      case WM_CHAR:
      case WM_SYSCHAR: {
        char16_t key = static_cast<char16_t>(msg.wParam);
        if (key >= u'a' && key <= u'z') key = static_cast<char16_t>(key - u'a' + u'A');
        // One item with the letter is taken; among several, the letter
        // moves to the next of them, and Return takes it.
        std::vector<int> having;
        for (size_t i = 0; i < level.items.size(); ++i)
          if (key > u' ' && KeyOf(level.items[i]) == key) having.push_back(static_cast<int>(i));
        if (having.size() == 1) {
          take(having[0]);
          break;
        }
        const int count = static_cast<int>(level.items.size());
        for (int step = 1; step <= count && !having.empty(); ++step) {
          const int at = (level.selected + step + count) % count;
          if (Choosable(level.items[static_cast<size_t>(at)]) &&
              std::find(having.begin(), having.end(), at) != having.end()) {
            level.selected = at;
            break;
          }
        }
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: {
        int line = -1;
        const int at = windows ? clicked(line) : -1;
        if (at < 0) {
          // A right click elsewhere asks for that place's menu: it closes
          // this one and is not lost.
          if (windows && msg.message == WM_RBUTTONDOWN && msg.hwnd) passOn = msg;
          done = true;
          break;
        }
        // Only TPM_RIGHTBUTTON lets the right button choose.
        if (msg.message == WM_RBUTTONDOWN && !rightButton) break;
        clickLine(at, line);
        break;
      }
      case WM_QX_BOX_LINE: {
        // A line of a box on the text display clicked.
        for (size_t i = 0; i < levels.size(); ++i)
          if (reinterpret_cast<LPARAM>(levels[i].handle) == msg.lParam && i < parts.size()) {
            clickLine(static_cast<int>(i), ItemAt(parts[i], static_cast<int>(msg.wParam)));
            break;
          }
        break;
      }
      case WM_MOUSEMOVE: {
        // The pointer marks the item under it (the owner hears of it, for
        // its prompt); over an outer level's other item, the inner levels
        // close.
        int line = -1;
        const int at = windows ? clicked(line) : -1;
        if (at < 0 || line < 0) break;
        if (static_cast<int>(levels.size()) > at + 1 && levels[static_cast<size_t>(at)].selected == line) break;
        while (static_cast<int>(levels.size()) > at + 1) back();
        Level& under = levels.back();
        if (Choosable(under.items[static_cast<size_t>(line)])) under.selected = line;
        break;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        break;
      default:
        DispatchMessageW(&msg);
    }
  }
  for (const Level& level : levels) HideTextBox(level.handle);
  for (HWND popup : popups) ClosePopup(popup);
  if (owner) {
    SendMessageW(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);  // the menu closed
    SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  if (passOn.hwnd) {
    // The release may be queued already: it goes after the press.
    MSG release{};
    const bool released = PeekMessageW(&release, passOn.hwnd, WM_RBUTTONUP, WM_RBUTTONUP, PM_REMOVE) != 0;
    PostMessageW(passOn.hwnd, WM_RBUTTONDOWN, passOn.wParam, passOn.lParam);
    if (released) PostMessageW(passOn.hwnd, WM_RBUTTONUP, release.wParam, release.lParam);
  }
  return chosen;
}

// The pop-ups from `handle` down to the one holding command `id`, outermost
// first, with the position each has in the one before; empty when no item
// has that command.
bool PathTo(HMENU handle, UINT id, std::vector<std::pair<HMENU, int>>& path) {
  auto menu = Find(handle);
  if (!menu) return false;
  std::vector<Item> items;
  {
    Hold hold(M().lock);
    items = menu->items;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (!(items[i].flags & MF_POPUP) && items[i].id == id) return true;
    if (items[i].popup) {
      path.push_back({items[i].popup, static_cast<int>(i)});
      if (PathTo(items[i].popup, id, path)) return true;
      path.pop_back();
    }
  }
  return false;
}

// What opening the menus down to command `id` tells their owner, so that
// its update handlers have set the item's state; true when the item is
// there and can be chosen.
bool PrepareChoice(HMENU top, UINT id, HWND owner, bool sendInitMenu) {
  std::vector<std::pair<HMENU, int>> path;
  if (!PathTo(top, id, path)) return false;
  if (owner) {
    if (sendInitMenu) SendMessageW(owner, WM_INITMENU, reinterpret_cast<WPARAM>(top), 0);
    else SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(top), 0);
    for (const auto& [popup, position] : path)
      SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(position, 0));
  }
  Hold hold(M().lock);
  Item* item = Locate(top, id, MF_BYCOMMAND);
  return item && Choosable(*item);
}

struct AcceleratorTable : qx::KernelObject {
  std::vector<ACCEL> entries;
};

std::shared_ptr<AcceleratorTable> TableOf(HACCEL handle) {
  auto table = qx::LookupHandleAs<AcceleratorTable>(reinterpret_cast<HANDLE>(handle));
  if (!table) SetLastError(ERROR_INVALID_HANDLE);
  return table;
}

// Whether a key message is the key of `entry`, with exactly its modifiers.
bool Matches(const ACCEL& entry, const MSG& msg) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
  // F10 is a system key on the desktop without Alt held: a table's plain
  // F10 takes it before it opens the menu bar.
  const bool plainF10 = msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F10 && !(msg.lParam & (LPARAM{1} << 29));
  const bool alt =
      GetKeyState(VK_MENU) < 0 || (msg.message == WM_SYSKEYDOWN && !plainF10) || msg.message == WM_SYSCHAR;
  if (entry.fVirt & FVIRTKEY) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    if (static_cast<WORD>(msg.wParam) != entry.key) return false;
    return shift == ((entry.fVirt & FSHIFT) != 0) && control == ((entry.fVirt & FCONTROL) != 0) &&
           alt == ((entry.fVirt & FALT) != 0);
  }
  if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
  return static_cast<WORD>(msg.wParam) == entry.key && alt == ((entry.fVirt & FALT) != 0);
}

}  // namespace

void QueueMenuChoice(UINT id) {
  Menus& m = M();
  Hold hold(m.lock);
  m.choices.push_back(id);
}

std::vector<TrackedMenu> TakeTrackedMenus() {
  Menus& m = M();
  Hold hold(m.lock);
  return std::exchange(m.tracked, {});
}

void ResetMenus() {
  Menus& m = M();
  Hold hold(m.lock);
  m.choices.clear();
  m.tracked.clear();
  // Windows of a test that are gone keep no system menu.
  for (auto at = m.systemMenus.begin(); at != m.systemMenus.end();)
    at = IsWindow(at->first) ? std::next(at) : m.systemMenus.erase(at);
}

}  // namespace qx::ui

using namespace qx::ui;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL IsMenu(HMENU menu) { return Find(menu) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU handle) {
  auto menu = Find(handle);
  if (!menu) return FALSE;
  for (Item& item : menu->items)
    if (item.popup) DestroyMenu(item.popup);
  menu->items.clear();
  Menus& m = M();
  Hold hold(m.lock);
  if (m.loaded.erase(handle)) return qx::resource::ReleaseMenu(handle) ? TRUE : FALSE;
  return qx::ReleaseHandle(reinterpret_cast<HANDLE>(handle)) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR id, LPCWSTR text) {
  auto menu = Find(handle);
  if (!menu) return FALSE;
  Hold hold(M().lock);
  menu->items.push_back(MakeItem(flags, id, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::shared_ptr<Menu> owner;
  size_t index;
  Hold hold(M().lock);
  if (!(flags & MF_BYPOSITION)) {
    if (!Locate(handle, position, flags, &owner, &index)) return FALSE;
  } else {
    owner = Find(handle);
    if (!owner) return FALSE;
    index = std::min<size_t>(position, owner->items.size());  // past the end appends
  }
  owner->items.insert(owner->items.begin() + static_cast<ptrdiff_t>(index), MakeItem(flags, id, text));
  return TRUE;
}

BOOL ModifyMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  Hold hold(M().lock);
  Item* item = Locate(handle, position, flags);
  if (!item) return FALSE;
  *item = MakeItem(flags, id, text);
  return TRUE;
}

// Takes an item out of its menu; its pop-up goes too when `destroy`.
static BOOL TakeItem(HMENU handle, UINT position, UINT flags, bool destroy) {
  std::shared_ptr<Menu> owner;
  size_t index;
  Hold hold(M().lock);
  if (!Locate(handle, position, flags, &owner, &index)) return FALSE;
  HMENU popup = owner->items[index].popup;
  owner->items.erase(owner->items.begin() + static_cast<ptrdiff_t>(index));
  if (destroy && popup) DestroyMenu(popup);
  return TRUE;
}

BOOL RemoveMenu(HMENU handle, UINT position, UINT flags) { return TakeItem(handle, position, flags, false); }
BOOL DeleteMenu(HMENU handle, UINT position, UINT flags) { return TakeItem(handle, position, flags, true); }

UINT EnableMenuItem(HMENU handle, UINT position, UINT flags) {
  Hold hold(M().lock);
  Item* item = Locate(handle, position, flags);
  if (!item) return static_cast<UINT>(-1);
  UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
  item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

DWORD CheckMenuItem(HMENU handle, UINT position, UINT flags) {
  Hold hold(M().lock);
  Item* item = Locate(handle, position, flags);
  if (!item) return static_cast<DWORD>(-1);
  DWORD previous = item->flags & MF_CHECKED;
  item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

BOOL CheckMenuRadioItem(HMENU handle, UINT first, UINT last, UINT check, UINT flags) {
  Hold hold(M().lock);
  bool found = false;
  for (UINT position = first; position <= last; ++position) {
    Item* item = Locate(handle, position, flags);
    if (!item) continue;
    found = found || position == check;
    item->flags = position == check ? item->flags | MF_CHECKED : item->flags & ~MF_CHECKED;
  }
  return found ? TRUE : FALSE;
}

HMENU GetSubMenu(HMENU handle, int position) {
  Hold hold(M().lock);
  Item* item = position < 0 ? nullptr : Locate(handle, static_cast<UINT>(position), MF_BYPOSITION);
  return item ? item->popup : nullptr;
}

int GetMenuItemCount(HMENU handle) {
  auto menu = Find(handle);
  Hold hold(M().lock);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
  Hold hold(M().lock);
  Item* item = position < 0 ? nullptr : Locate(handle, static_cast<UINT>(position), MF_BYPOSITION);
  if (!item || item->popup) return static_cast<UINT>(-1);
  return static_cast<UINT>(item->id);
}

UINT GetMenuState(HMENU handle, UINT position, UINT flags) {
  Hold hold(M().lock);
  Item* item = Locate(handle, position, flags);
  if (!item) return static_cast<UINT>(-1);
  UINT state = item->flags & ~MF_POPUP;
  if (item->popup) {
    int count = GetMenuItemCount(item->popup);
    state = (static_cast<UINT>(count) << 8) | (item->flags & 0xFF);
  }
  return state;
}

int GetMenuStringW(HMENU handle, UINT position, LPWSTR buffer, int size, UINT flags) {
  Hold hold(M().lock);
  Item* item = Locate(handle, position, flags);
  if (!item) return 0;
  if (!buffer || size <= 0) return static_cast<int>(item->text.size());
  size_t count = std::min<size_t>(item->text.size(), static_cast<size_t>(size) - 1);
  std::copy(item->text.begin(), item->text.begin() + count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

BOOL GetMenuItemInfoW(HMENU handle, UINT position, BOOL byPosition, LPMENUITEMINFOW info) {
  Hold hold(M().lock);
  Item* item = info ? Locate(handle, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND) : nullptr;
  if (!item) return FALSE;
  if (info->fMask & MIIM_STATE) info->fState = item->flags & (MFS_GRAYED | MFS_CHECKED | MF_DEFAULT | MF_HILITE);
  if (info->fMask & MIIM_ID) info->wID = static_cast<UINT>(item->id);
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = item->popup;
  if (info->fMask & MIIM_DATA) info->dwItemData = item->data;
  if (info->fMask & MIIM_TYPE) {
    info->fType = item->flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MFT_RADIOCHECK | MF_MENUBREAK | MF_MENUBARBREAK);
    if (info->dwTypeData && info->cch > 0) {
      size_t count = std::min<size_t>(item->text.size(), info->cch - 1);
      std::copy(item->text.begin(), item->text.begin() + count, info->dwTypeData);
      info->dwTypeData[count] = 0;
    }
    info->cch = static_cast<UINT>(item->text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU handle, UINT position, BOOL byPosition, LPCMENUITEMINFOW info) {
  Hold hold(M().lock);
  Item* item = info ? Locate(handle, position, byPosition ? MF_BYPOSITION : MF_BYCOMMAND) : nullptr;
  if (!item) return FALSE;
  if (info->fMask & MIIM_STATE)
    item->flags = (item->flags & ~(MFS_GRAYED | MFS_CHECKED | MF_DEFAULT | MF_HILITE)) | (info->fState & (MFS_GRAYED | MFS_CHECKED | MF_DEFAULT | MF_HILITE));
  if (info->fMask & MIIM_ID) item->id = info->wID;
  if (info->fMask & MIIM_SUBMENU) {
    item->popup = info->hSubMenu;
    item->flags = info->hSubMenu ? item->flags | MF_POPUP : item->flags & ~MF_POPUP;
  }
  if (info->fMask & MIIM_DATA) item->data = info->dwItemData;
  if ((info->fMask & MIIM_TYPE) && info->dwTypeData && !(info->fType & MF_SEPARATOR)) item->text = info->dwTypeData;
  return TRUE;
}

BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int reserved, HWND window, const RECT* rect) {
  auto menu = Find(handle);
  if (!menu) return FALSE;
  Menus& m = M();
  UINT chosen = 0;
  bool queued = false;
  TrackedMenu record{window, {}, 0};
  {
    Hold hold(m.lock);
    for (const Item& item : menu->items) record.items.push_back(item.text);
    if (!m.choices.empty()) {
      queued = true;
      chosen = m.choices.front();
      m.choices.pop_front();
    }
  }
  // A person in front of the text display chooses (other displays, and
  // tests, are answered as above).
  const bool right = (flags & TPM_RIGHTBUTTON) != 0;
  if (queued && chosen && !PrepareChoice(handle, chosen, window, false)) chosen = 0;
  if (!queued && qx::display::DrawsBoxes()) chosen = TrackByPerson(handle, window, false, POINT{x, y}, right);
  else if (!queued && qx::display::ShowsWindows()) chosen = TrackByPerson(handle, window, true, POINT{x, y}, right);
  {
    Hold hold(m.lock);
    record.chosen = chosen;
    m.tracked.push_back(std::move(record));
  }
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && window && !(flags & TPM_NONOTIFY)) PostMessageW(window, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, const void* params) {
  return TrackPopupMenu(menu, flags, x, y, 0, window, nullptr);
}

BOOL SetMenu(HWND window, HMENU menu) {
  if (!IsWindow(window) || (menu && !Find(menu))) return FALSE;
  Menus& m = M();
  {
    Hold hold(m.lock);
    m.bars[window] = menu;
  }
  // A framed window shows the bar above its client area.
  qx::window::SetMenuBarHeight(window, menu ? GetSystemMetrics(SM_CYMENU) : 0);
  return TRUE;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
  if (!IsWindow(window)) return nullptr;
  Menus& m = M();
  HMENU gone = nullptr;
  {
    Hold hold(m.lock);
    auto found = m.systemMenus.find(window);
    if (found != m.systemMenus.end() && IsMenu(found->second) && !revert) return found->second;
    if (found != m.systemMenus.end()) {
      gone = found->second;
      m.systemMenus.erase(found);
    }
  }
  if (gone) DestroyMenu(gone);
  if (revert) return nullptr;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  Hold hold(m.lock);
  m.systemMenus[window] = menu;
  return menu;
}

HMENU GetMenu(HWND window) {
  Menus& m = M();
  Hold hold(m.lock);
  auto found = m.bars.find(window);
  return found == m.bars.end() || !IsWindow(window) ? nullptr : found->second;
}

BOOL DrawMenuBar(HWND window) {
  if (!IsWindow(window)) return FALSE;
  qx::window::InvalidateFrame(window);
  return TRUE;
}

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto table = std::make_shared<AcceleratorTable>();
  table->entries.assign(entries, entries + count);
  for (ACCEL& entry : table->entries) entry.fVirt &= FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;
  return reinterpret_cast<HACCEL>(qx::NewHandle(table));
}

BOOL DestroyAcceleratorTable(HACCEL handle) {
  if (!TableOf(handle)) return FALSE;
  return qx::ReleaseHandle(reinterpret_cast<HANDLE>(handle)) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL handle, LPACCEL entries, int count) {
  auto table = TableOf(handle);
  if (!table) return 0;
  const int size = static_cast<int>(table->entries.size());
  if (!entries) return size;
  const int copied = std::clamp(count, 0, size);
  std::copy_n(table->entries.begin(), copied, entries);
  return copied;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  std::vector<BYTE> data;
  if (!qx::resource::LoadResourceBytes(reinterpret_cast<HMODULE>(instance), name, RT_ACCELERATOR, data))
    return nullptr;  // the loader said why
  // Read entry by entry; a table without its last-entry mark ends with its
  // bytes, and a part of an entry at the end is left out.
  std::vector<ACCEL> entries;
  for (size_t at = 0; at + 8 <= data.size(); at += 8) {
    const WORD flags = static_cast<WORD>(data[at] | data[at + 1] << 8);
    ACCEL entry{};
    entry.fVirt = static_cast<BYTE>(flags & 0x7F);
    entry.key = static_cast<WORD>(data[at + 2] | data[at + 3] << 8);
    entry.cmd = static_cast<WORD>(data[at + 4] | data[at + 5] << 8);
    entries.push_back(entry);
    if (flags & 0x80) break;
  }
  if (entries.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

int TranslateAcceleratorW(HWND window, HACCEL handle, LPMSG msg) {
  if (!msg || !window) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
      msg->message != WM_SYSCHAR)
    return 0;
  auto table = TableOf(handle);
  if (!table) return 0;
  for (const ACCEL& entry : table->entries) {
    if (!Matches(entry, *msg)) continue;
    // A command of the window's menu is sent only while its item can be
    // chosen, after the menu's owner has updated it; a disabled window
    // gets nothing.
    if (!IsWindowEnabled(window)) return 1;
    HMENU bar = GetMenu(window);
    std::vector<std::pair<HMENU, int>> path;
    if (bar && PathTo(bar, entry.cmd, path) && !PrepareChoice(bar, entry.cmd, window, true)) return 1;
    const UINT message = entry.cmd >= 0xF000 ? WM_SYSCOMMAND : WM_COMMAND;
    SendMessageW(window, message, message == WM_COMMAND ? MAKEWPARAM(entry.cmd, 1) : entry.cmd, 0);
    return 1;
  }
  return 0;
}

namespace qx::ui {
namespace {

// The bar's items side by side, in window coordinates of the bar's DC.
std::vector<RECT> BarItemPlaces(HDC dc, const RECT& bar, const std::vector<Item>& items) {
  std::vector<RECT> places;
  LONG x = bar.left + 2;
  for (const Item& item : items) {
    RECT measure{0, 0, 0, 0};
    DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &measure, DT_SINGLELINE | DT_CALCRECT);
    const LONG width = measure.right - measure.left + 16;
    places.push_back(RECT{x, bar.top + 1, x + width, bar.bottom - 1});
    x += width;
  }
  return places;
}

std::vector<Item> BarItems(HWND window) {
  HMENU handle = GetMenu(window);
  auto menu = handle ? Find(handle) : nullptr;
  if (!menu) return {};
  Hold hold(M().lock);
  return menu->items;
}

// The bar item a drop-down is open from, per window, drawn sunk.
std::map<HWND, int>& OpenBarItems() {
  static auto* open = new std::map<HWND, int>;
  return *open;
}

int OpenBarItem(HWND window) {
  Hold hold(M().lock);
  auto found = OpenBarItems().find(window);
  return found == OpenBarItems().end() ? -1 : found->second;
}

void SetOpenBarItem(HWND window, int index) {
  {
    Hold hold(M().lock);
    if (index < 0) OpenBarItems().erase(window);
    else OpenBarItems()[window] = index;
  }
  qx::window::InvalidateFrame(window);
  UpdateWindow(window);
}

// A command on the bar (or a greyed title) the arrows have moved to is
// shown chosen and waits: Return or its letter runs it (when it can run),
// Left and Right go on along the bar (-1, 1), anything else leaves (0).
int HoldOnBarCommand(const Item& item, UINT* chosen) {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (msg.wParam == VK_RIGHT || msg.wParam == VK_LEFT) return msg.wParam == VK_RIGHT ? 1 : -1;
        if (msg.wParam == VK_RETURN && Choosable(item)) *chosen = static_cast<UINT>(item.id);
        if (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE || msg.wParam == VK_MENU || msg.wParam == VK_F10)
          return 0;
        TranslateMessage(&msg);  // its character may be the command's letter
        break;
      case WM_CHAR:
      case WM_SYSCHAR: {
        char16_t key = static_cast<char16_t>(msg.wParam);
        if (key >= u'a' && key <= u'z') key = static_cast<char16_t>(key - u'a' + u'A');
        if (key > u' ' && KeyOf(item) == key && Choosable(item)) *chosen = static_cast<UINT>(item.id);
        return 0;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
        // A click elsewhere leaves the bar and is not lost.
        PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        return 0;
      default:
        DispatchMessageW(&msg);
    }
  }
  PostQuitMessage(static_cast<int>(msg.wParam));
  return 0;
}

// Opens the bar's menus from item `index` on, as a person moves along the
// bar with Left and Right, until a command is chosen or the menu is left.
void TrackBar(HWND window, int index) {
  std::vector<Item> items = BarItems(window);
  if (items.empty() || index < 0 || static_cast<size_t>(index) >= items.size()) return;
  SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(window)), 0);
  const int count = static_cast<int>(items.size());
  for (int steps = 0; steps <= 4 * count; ++steps) {
    const Item& item = items[static_cast<size_t>(index)];
    qx::window::FrameParts parts;
    if (!qx::window::GetFrameParts(window, parts)) break;
    HDC dc = GetWindowDC(window);
    const std::vector<RECT> places = BarItemPlaces(dc, parts.menuBar, items);
    ReleaseDC(window, dc);
    RECT onScreen;
    GetWindowRect(window, &onScreen);
    const POINT below{onScreen.left + places[static_cast<size_t>(index)].left,
                      onScreen.top + places[static_cast<size_t>(index)].bottom + 1};
    SetOpenBarItem(window, index);
    int step = 0;
    UINT chosen = 0;
    if (item.flags & MF_POPUP) {
      chosen = TrackByPerson(item.popup, window, qx::display::ShowsWindows(), below, false, &step);
    } else if (Choosable(item) && steps == 0) {
      chosen = static_cast<UINT>(item.id);  // a command on the bar itself, opened directly
    } else {
      // Reached by the arrows: passing over a command never runs it.
      step = HoldOnBarCommand(item, &chosen);
    }
    SetOpenBarItem(window, -1);
    if (chosen) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
      return;
    }
    if (step == 0 || !IsWindow(window)) return;
    index = (index + step + count) % count;
    items = BarItems(window);
    if (items.size() != static_cast<size_t>(count)) return;
  }
}

}  // namespace

int ShownBarItem(HWND window) { return OpenBarItem(window); }

void PaintMenuBar(HWND window, HDC dc, const RECT& bar) {
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  const std::vector<Item> items = BarItems(window);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  const std::vector<RECT> places = BarItemPlaces(dc, bar, items);
  const int open = OpenBarItem(window);
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < items.size(); ++i) {
    RECT place = places[i];
    if (static_cast<int>(i) == open) {
      FillRect(dc, &place, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, GetSysColor(Choosable(items[i]) ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
    }
    DrawTextW(dc, items[i].text.c_str(), static_cast<int>(items[i].text.size()), &place,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
  SelectObject(dc, previous);
}

void PressMenuBar(HWND window, POINT screen) {
  qx::window::FrameParts parts;
  if (!qx::window::GetFrameParts(window, parts)) return;
  RECT onScreen;
  GetWindowRect(window, &onScreen);
  const POINT at{screen.x - onScreen.left, screen.y - onScreen.top};
  const std::vector<Item> items = BarItems(window);
  HDC dc = GetWindowDC(window);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  const std::vector<RECT> places = BarItemPlaces(dc, parts.menuBar, items);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  for (size_t i = 0; i < places.size(); ++i)
    if (PtInRect(&places[i], at)) {
      TrackBar(window, static_cast<int>(i));
      return;
    }
}

bool KeyMenuBar(HWND window, WCHAR key) {
  qx::window::FrameParts parts;
  if (!qx::window::GetFrameParts(window, parts) || IsRectEmpty(&parts.menuBar)) return false;
  const std::vector<Item> items = BarItems(window);
  if (items.empty()) return true;  // an empty bar: nothing opens
  if (key == 0) {
    TrackBar(window, 0);
    return true;
  }
  char16_t folded = static_cast<char16_t>(key);
  if (folded >= u'a' && folded <= u'z') folded = static_cast<char16_t>(folded - u'a' + u'A');
  for (size_t i = 0; i < items.size(); ++i)
    if (KeyOf(items[i]) == folded && Choosable(items[i])) {
      TrackBar(window, static_cast<int>(i));
      return true;
    }
  return false;
}

bool ChooseMenu(HWND window, const std::vector<std::u16string>& path) {
  HMENU menu = GetMenu(window);
  if (!menu || path.empty()) return false;
  SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  bool chosen = false;
  for (size_t level = 0; level < path.size(); ++level) {
    auto found = Find(menu);
    if (!found) break;
    std::vector<Item> items;
    {
      Hold hold(M().lock);
      items = found->items;
    }
    // The item's text as written, without the accelerator after a tab.
    int at = -1;
    for (size_t i = 0; i < items.size() && at < 0; ++i)
      if (items[i].text.substr(0, items[i].text.find(u'\t')) == path[level]) at = static_cast<int>(i);
    if (at < 0 || !Choosable(items[static_cast<size_t>(at)])) break;
    const Item& item = items[static_cast<size_t>(at)];
    const bool last = level + 1 == path.size();
    if (last != !(item.flags & MF_POPUP)) break;  // a pop-up cannot be chosen, nor a command opened
    Level shown{menu, items, at};
    TellSelected(window, shown);
    if (last) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(item.id, 0), 0);
      chosen = true;
      break;
    }
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.popup), MAKELPARAM(at, 0));
    menu = item.popup;
  }
  SendMessageW(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  return chosen;
}

}  // namespace qx::ui
