// What the text display draws of a dialog: its place, title and every
// control shown in it (property pages included), each read back by kind
// with the control's own messages on the dialog's thread. A framed window
// is drawn as a dialog is, from the controls inside its views.
#include <algorithm>

#include "platform/core/strings.h"
#include "platform/ui/header.h"
#include "platform/ui/internal.h"
#include "platform/ui/listview.h"
#include "platform/ui/menu.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/tabctrl.h"
#include "platform/ui/text_display.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/trackbar.h"
#include "platform/ui/treeview.h"

namespace qx::ui {
namespace {

// The window property that names what Ctrl+\ chooses in a window.
constexpr char16_t kChoosingProperty[] = u"qx.ChoosingName";

using Kind = qx::display::TextControl::Kind;

// Enough rows for any list a dialog shows; a longer one is cut there.
constexpr int kMostItems = 2000;

bool ClassIs(const char16_t* name, const char16_t* wanted) { return _wcsicmp(name, wanted) == 0; }

std::u16string TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  text.resize(static_cast<size_t>(std::max(GetWindowTextW(window, text.data(), length + 1), 0)));
  return text;
}

std::u16string ItemText(HWND control, int index, int sub = 0) {
  std::u16string text;
  SendMessageW(control, WM_QX_ITEM_TEXT, MAKEWPARAM(index, sub), reinterpret_cast<LPARAM>(&text));
  return text;
}

// A text whose "&" marks no key: each shown as itself.
std::u16string NoKeys(const std::u16string& text) {
  std::u16string doubled;
  for (char16_t ch : text) doubled += ch == u'&' ? u"&&" : std::u16string(1, ch);
  return doubled;
}

HWND FirstVisibleChild(HWND window) {
  HWND child = GetWindow(window, GW_CHILD);
  while (child && !IsWindowVisible(child)) child = GetWindow(child, GW_HWNDNEXT);
  return child;
}

bool HasFocus(HWND control, HWND focus) { return focus && (focus == control || IsChild(control, focus)); }

void ReadEdit(HWND edit, qx::display::TextControl& c) {
  const LONG style = GetWindowLongW(edit, GWL_STYLE);
  c.kind = Kind::kEdit;
  c.text = TextOf(edit);
  const auto mark = static_cast<char16_t>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0));
  if (mark || (style & ES_PASSWORD)) c.text.assign(c.text.size(), mark ? mark : u'*');
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  c.caret = static_cast<int>(end);
  c.multiline = (style & ES_MULTILINE) != 0;
  c.readOnly = (style & ES_READONLY) != 0;
  c.top = c.multiline ? static_cast<int>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0)) : 0;
}

void ReadTree(HWND tree, qx::display::TextControl& c) {
  c.kind = Kind::kList;
  HTREEITEM chosen = TreeView_GetSelection(tree);
  for (HTREEITEM item = TreeView_GetRoot(tree); item && static_cast<int>(c.items.size()) < kMostItems;
       item = TreeView_GetNextVisible(tree, item)) {
    WCHAR text[261] = {};
    TVITEMW get{};
    get.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_STATE | TVIF_CHILDREN;
    get.hItem = item;
    get.stateMask = TVIS_EXPANDED;
    get.pszText = text;
    get.cchTextMax = 261;
    TreeView_GetItem(tree, &get);
    int depth = 0;
    for (HTREEITEM up = TreeView_GetParent(tree, item); up; up = TreeView_GetParent(tree, up)) ++depth;
    const bool parent = get.cChildren != 0 || TreeView_GetChild(tree, item);
    std::u16string row(static_cast<size_t>(depth) * 2, u' ');
    row += parent ? ((get.state & TVIS_EXPANDED) ? u"- " : u"+ ") : u"  ";
    row += text;
    if (item == chosen) c.selected = static_cast<int>(c.items.size());
    c.items.push_back(std::move(row));
  }
}

void ReadListView(HWND view, qx::display::TextControl& c) {
  c.kind = Kind::kList;
  const int count = std::min(static_cast<int>(SendMessageW(view, LVM_GETITEMCOUNT, 0, 0)), kMostItems);
  const bool report = (GetWindowLongW(view, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
  int columns = 1;
  if (report) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(view, LVM_GETHEADER, 0, 0));
    columns = std::max(1, header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1);
  }
  for (int i = 0; i < count; ++i) {
    std::u16string row = ItemText(view, i);
    for (int sub = 1; sub < columns; ++sub) row += u"  " + ItemText(view, i, sub);
    c.items.push_back(std::move(row));
  }
  c.selected = static_cast<int>(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  c.top = static_cast<int>(SendMessageW(view, LVM_GETTOPINDEX, 0, 0));
}

// What a window that draws itself has drawn: its pixels and the runs of
// text among them, from the memory of its top-level window.
void ReadPicture(HWND control, qx::display::TextControl& c) {
  HWND root = GetAncestor(control, GA_ROOT);
  RECT rootRect{};
  if (!root || !GetWindowRect(root, &rootRect)) return;
  struct Job {
    RECT area;  // in the root's pixels
    qx::display::TextControl* c;
  } job{c.rect, &c};
  OffsetRect(&job.area, -rootRect.left, -rootRect.top);
  qx::display::Current().WithSurface(
      root,
      [](qx::display::Surface& surface, void* context) {
        Job& job = *static_cast<Job*>(context);
        const RECT& a = job.area;
        const int width = a.right - a.left, height = a.bottom - a.top;
        if (width <= 0 || height <= 0 || a.left < 0 || a.top < 0 || a.right > surface.width ||
            a.bottom > surface.height)
          return;
        std::vector<uint32_t>& picture = job.c->picture;
        picture.reserve(static_cast<size_t>(width) * height);
        for (int y = a.top; y < a.bottom; ++y) {
          const auto line = surface.pixels.begin() + static_cast<std::ptrdiff_t>(y) * surface.width;
          picture.insert(picture.end(), line + a.left, line + a.right);
        }
        for (const qx::display::TextMark& m : surface.marks) {
          const POINT middle{(m.box.left + m.box.right) / 2, (m.box.top + m.box.bottom) / 2};
          if (!PtInRect(&a, middle)) continue;
          job.c->marks.push_back(m);
          OffsetRect(&job.c->marks.back().box, -a.left, -a.top);
        }
      },
      &job);
}

// A status bar's texts: simple mode's, else its parts' side by side.
bool ReadStatusBar(HWND bar, qx::display::TextControl& c) {
  const bool simple = SendMessageW(bar, SB_ISSIMPLE, 0, 0) != 0;
  const int parts = simple ? 1 : static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
  for (int i = 0; i < parts; ++i) {
    const WPARAM part = simple ? SB_SIMPLEID : static_cast<WPARAM>(i);
    std::u16string text(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0)) + 1u, u'\0');
    SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.find(u'\0'));
    std::erase(text, u'\t');
    if (text.empty()) continue;
    if (!c.text.empty()) c.text += u"  \u2502 ";
    c.text += text;
  }
  c.text = NoKeys(c.text);  // the program's texts, never keys
  c.kind = Kind::kLabel;
  return !c.text.empty();
}

// One control; false for what shows nothing of its own (pictures, frames,
// spin arrows: their partners show their state). In a framed window
// (`holder` given): a status bar shows its texts, a window of no kind read
// here that holds windows (a splitter, a view laid out with controls, a
// toolbar with a field) is seen through them (`holder` set), and a
// toolbar's buttons are not shown: they are its menu's commands, which
// keys reach there.
bool ReadControl(HWND control, HWND focus, qx::display::TextControl& c, bool* holder) {
  WCHAR name[64] = {};
  GetClassNameW(control, name, 64);
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  RECT rect{};
  GetWindowRect(control, &rect);
  c.window = control;
  c.rect = rect;
  c.focused = HasFocus(control, focus);
  c.enabled = IsWindowEnabled(control) != FALSE;
  if (ClassIs(name, WC_BUTTON)) {
    c.text = TextOf(control);
    switch (style & BS_TYPEMASK) {
      case BS_GROUPBOX: c.kind = Kind::kGroup; break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        c.kind = Kind::kCheck;
        c.selected = static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0));
        break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        c.kind = Kind::kRadio;
        c.selected = static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0));
        break;
      default:
        c.kind = Kind::kButton;
        c.selected = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 1 : 0;
        c.paintsItsFace = (style & BS_TYPEMASK) == BS_OWNERDRAW;
        break;
    }
    return true;
  }
  if (ClassIs(name, WC_STATIC)) {
    const LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP && type != 0xB)
      return false;
    c.kind = Kind::kLabel;
    c.text = TextOf(control);
    if (style & SS_NOPREFIX) c.text = NoKeys(c.text);
    c.selected = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
    return !c.text.empty();
  }
  if (ClassIs(name, WC_EDIT) || ClassIs(name, u"RichEdit20W")) {
    ReadEdit(control, c);
    return true;
  }
  if (ClassIs(name, WC_COMBOBOX)) {
    c.kind = Kind::kCombo;
    c.text = TextOf(control);
    return true;
  }
  if (ClassIs(name, WC_LISTBOX)) {
    c.kind = Kind::kList;
    const int count = std::min(static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0)), kMostItems);
    for (int i = 0; i < count; ++i) c.items.push_back(ItemText(control, i));
    c.selected = static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
    c.top = static_cast<int>(SendMessageW(control, LB_GETTOPINDEX, 0, 0));
    return true;
  }
  if (ClassIs(name, WC_LISTVIEW)) {
    ReadListView(control, c);
    return true;
  }
  if (ClassIs(name, WC_TREEVIEW)) {
    ReadTree(control, c);
    return true;
  }
  if (ClassIs(name, WC_TABCONTROLW)) {
    c.kind = Kind::kTabs;
    const int count = static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      WCHAR text[128] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 128;
      SendMessageW(control, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      c.items.push_back(text);
    }
    c.selected = static_cast<int>(SendMessageW(control, TCM_GETCURSEL, 0, 0));
    return true;
  }
  if (ClassIs(name, PROGRESS_CLASS)) {
    c.kind = Kind::kProgress;
    PBRANGE range{};
    SendMessageW(control, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    c.value = static_cast<int>(SendMessageW(control, PBM_GETPOS, 0, 0)) - range.iLow;
    c.maximum = range.iHigh - range.iLow;
    return true;
  }
  if (ClassIs(name, TRACKBAR_CLASSW)) {
    c.kind = Kind::kProgress;
    const int low = static_cast<int>(SendMessageW(control, TBM_GETRANGEMIN, 0, 0));
    c.value = static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0)) - low;
    c.maximum = static_cast<int>(SendMessageW(control, TBM_GETRANGEMAX, 0, 0)) - low;
    return true;
  }
  if (ClassIs(name, u"msctls_updown32") || ClassIs(name, WC_SCROLLBAR) || ClassIs(name, u"tooltips_class32"))
    return false;
  // A toolbar's commands are its window's menu's: where the menu bar is
  // shown (a dialog's, Quillet's text editor), its picture is left out.
  if (ClassIs(name, TOOLBARCLASSNAMEW) && GetMenu(GetAncestor(control, GA_ROOT))) return false;
  if (holder) {
    if (ClassIs(name, STATUSCLASSNAMEW)) return ReadStatusBar(control, c);
    *holder = FirstVisibleChild(control) != nullptr;
    if (*holder || ClassIs(name, TOOLBARCLASSNAMEW) || ClassIs(name, u"ReBarWindow32")) return false;
  }
  c.kind = Kind::kOther;
  c.text = TextOf(control);
  if (const auto* what = static_cast<const char16_t*>(GetPropW(control, kChoosingProperty))) c.chooses = what;
  ReadPicture(control, c);
  return true;
}

void ReadControls(HWND parent, HWND focus, std::vector<qx::display::TextControl>& out, bool framed = false) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    // A dialog inside the dialog: a property page.
    if (Info(child)) {
      ReadControls(child, focus, out, framed);
      continue;
    }
    qx::display::TextControl c;
    bool holder = false;
    if (ReadControl(child, focus, c, framed ? &holder : nullptr)) out.push_back(std::move(c));
    else if (holder) ReadControls(child, focus, out, framed);
  }
}

// The menu bar's titles as a line where the bar lies, their keys marked.
void ReadMenuBar(HWND frame, std::vector<qx::display::TextControl>& out) {
  HMENU menu = GetMenu(frame);
  const int count = menu ? GetMenuItemCount(menu) : 0;
  if (count <= 0) return;
  qx::display::TextControl c;
  const int shown = ShownBarItem(frame);
  for (int i = 0; i < count; ++i) {
    WCHAR title[128] = {};
    if (GetMenuStringW(menu, static_cast<UINT>(i), title, 128, MF_BYPOSITION) <= 0) continue;
    if (!c.text.empty()) c.text += u"  ";
    // The title the arrows stand on (a command on the bar waits for
    // Return) is bracketed.
    c.text += i == shown ? u"[" + std::u16string(title) + u"]" : std::u16string(title);
  }
  qx::window::FrameParts parts;
  RECT place{};
  if (!qx::window::GetFrameParts(frame, parts) || IsRectEmpty(&parts.menuBar) || !GetWindowRect(frame, &place)) return;
  c.rect = parts.menuBar;
  OffsetRect(&c.rect, place.left, place.top);
  c.kind = Kind::kLabel;
  if (!c.text.empty()) out.push_back(std::move(c));
}

// A window drawn as a dialog: its title in its place on the screen.
qx::display::TextBox Placed(HWND window) {
  qx::display::TextBox box;
  box.dialog = true;
  box.title = TextOf(window);
  RECT place{};
  GetWindowRect(window, &place);
  box.place = place;
  box.screen = qx::display::Current().ScreenSize();
  return box;
}

}  // namespace

qx::display::TextBox DescribeDialog(HWND dialog) {
  qx::display::TextBox box = Placed(dialog);
  // A dialog that is a program's main window (it stands alone and can be
  // minimised: Yarrowby's) is what the person works in, as a framed main
  // window is: it takes the terminal to its right and foot, so that its
  // frame keeps one size whatever page or host it shows.
  if (!GetWindow(dialog, GW_OWNER) && (GetWindowLongW(dialog, GWL_STYLE) & WS_MINIMIZEBOX)) {
    box.screen = SIZE{std::max<LONG>(box.place.right, 1), std::max<LONG>(box.place.bottom, 1)};
    box.fillsTerminal = true;
  }
  // A dialog with a menu bar (Quillet's text editor) shows its titles too.
  ReadMenuBar(dialog, box.controls);
  ReadControls(dialog, GetFocus(), box.controls);
  return box;
}

qx::display::TextBox DescribeFrame(HWND frame) {
  qx::display::TextBox box = Placed(frame);
  // A main window is what the person works in: it takes the terminal to
  // its right and foot, however much of the screen it leaves free there.
  if (!GetWindow(frame, GW_OWNER)) {
    box.screen = SIZE{std::max<LONG>(box.place.right, 1), std::max<LONG>(box.place.bottom, 1)};
    box.fillsTerminal = true;
  }
  ReadMenuBar(frame, box.controls);
  HWND focus = GetFocus();
  if (FirstVisibleChild(frame)) {
    ReadControls(frame, focus, box.controls, true);
    return box;
  }
  // A window that draws all it shows itself (a help page) is its picture.
  qx::display::TextControl c;
  RECT client{};
  GetClientRect(frame, &client);
  MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
  c.kind = Kind::kOther;
  c.window = frame;
  c.rect = client;
  c.focused = focus == frame;
  ReadPicture(frame, c);
  box.controls.push_back(std::move(c));
  return box;
}

BOOL SetChoosingName(HWND window, const char16_t* what) {
  return IsWindow(window) && SetPropW(window, kChoosingProperty, const_cast<char16_t*>(what));
}

}  // namespace qx::ui
