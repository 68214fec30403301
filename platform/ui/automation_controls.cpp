// Automation of the common controls: each call goes the way a person's
// input goes (pointer presses on the control's parts, keys) and reads the
// control back with its own messages.
#include <cstring>
#include <vector>

#include "platform/ui/automation.h"
#include "platform/ui/internal.h"
#include "platform/ui/richedit.h"
#include "platform/ui/statusbar.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/trackbar.h"
#include "platform/ui/treeview.h"
#include "platform/ui/updown.h"

namespace qx::ui {
namespace {

// Clicks at a point in the window's client coordinates. SendMessageW returns only once the window
// procedure has handled each message, so callers can read the control's new state straight
// afterwards.
void Press(HWND window, POINT at, bool twice = false, bool right = false) {
  const LPARAM point = MAKELPARAM(at.x, at.y);
  const UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
  const WPARAM held = right ? MK_RBUTTON : MK_LBUTTON;
  SendMessageW(window, down, held, point);
  SendMessageW(window, up, 0, point);
  // A double click is down, up, double-click, up: the first click is delivered whole before
  // WM_LBUTTONDBLCLK takes the place of the second press. With the right button `twice` has no
  // effect.
  if (twice && !right) {
    SendMessageW(window, WM_LBUTTONDBLCLK, held, point);
    SendMessageW(window, WM_LBUTTONUP, 0, point);
  }
}

// Reads at most 260 characters plus the terminator; a failed read gives an empty string, the same
// as an item without text.
std::u16string ItemText(HWND tree, HTREEITEM item) {
  WCHAR text[261] = {};
  TVITEMW get{};
  get.mask = TVIF_TEXT | TVIF_HANDLE;
  get.hItem = item;
  get.pszText = text;
  get.cchTextMax = 261;
  return TreeView_GetItem(tree, &get) ? std::u16string(text) : std::u16string();
}

// The item's row rectangle, or false when it is not shown.
bool RowOf(HWND tree, HTREEITEM item, bool label, RECT& rect) {
  // TVM_GETITEMRECT takes the item's handle in the first bytes of the rectangle it then fills, so
  // the handle must be put there before each call. With `label` true the answer covers the text
  // alone, otherwise the whole row.
  std::memcpy(&rect, &item, sizeof item);
  return SendMessageW(tree, TVM_GETITEMRECT, label, reinterpret_cast<LPARAM>(&rect)) != 0;
}

}  // namespace

bool ClickToolbarButton(HWND toolbar, int command) {
  // TB_GETITEMRECT below wants a button's index, not its command id, hence the conversion.
  const int index = IsWindow(toolbar) ? static_cast<int>(SendMessageW(toolbar, TB_COMMANDTOINDEX, static_cast<WPARAM>(command), 0)) : -1;
  const LRESULT state = SendMessageW(toolbar, TB_GETSTATE, static_cast<WPARAM>(command), 0);
  RECT rect{};
  // The sign of `state` is tested before its bits, because -1 (no such button) has every bit set
  // and would pass for enabled.
  if (index < 0 || state < 0 || !(state & TBSTATE_ENABLED) || (state & TBSTATE_HIDDEN) || !IsWindowEnabled(toolbar) ||
      !SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)))
    return false;
  Press(toolbar, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
  return true;
}

int ToolbarButtonState(HWND toolbar, int command) {
  return IsWindow(toolbar) ? static_cast<int>(SendMessageW(toolbar, TB_GETSTATE, static_cast<WPARAM>(command), 0)) : -1;
}

std::u16string StatusPaneText(HWND status, int part) {
  if (!IsWindow(status)) return {};
  // The low word is the text's length and the high word its drawing type, so only LOWORD may size
  // the buffer. The extra character makes room for the terminator, which the resize drops again.
  const LRESULT length = SendMessageW(status, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0);
  std::u16string text(static_cast<size_t>(LOWORD(length)) + 1, u'\0');
  SendMessageW(status, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.data()));
  text.resize(LOWORD(length));
  return text;
}

int Spin(HWND spin, int steps) {
  if (!IsWindow(spin)) return 0;
  RECT client;
  GetClientRect(spin, &client);
  const bool horizontal = (GetWindowLongW(spin, GWL_STYLE) & UDS_HORZ) != 0;
  // Enabledness is asked again before each click, since the owner may disable the control in
  // answer to the last one; the remaining steps are then dropped.
  for (int n = 0; n < (steps < 0 ? -steps : steps) && IsWindowEnabled(spin); ++n) {
    POINT at{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    // The upper arrow is the right one on a horizontal control and the top one on a vertical one.
    // The points lie just inside the edges: a client width of 20 gives x = 18 for up and x = 1 for
    // down.
    if (horizontal) at.x = steps > 0 ? client.right - 2 : client.left + 1;
    else at.y = steps > 0 ? client.top + 1 : client.bottom - 2;
    Press(spin, at);
  }
  return static_cast<int>(SendMessageW(spin, UDM_GETPOS32, 0, 0));
}

int Slide(HWND slider, int position) {
  if (!IsWindow(slider)) return 0;
  RECT thumb{}, channel{};
  SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  SendMessageW(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  const bool vertical = (GetWindowLongW(slider, GWL_STYLE) & TBS_VERT) != 0;
  const int minimum = static_cast<int>(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0));
  const int maximum = static_cast<int>(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
  const POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  const int start = vertical ? channel.top : channel.left, end = vertical ? channel.bottom : channel.right;
  // An empty range counts as 1 so that the division below cannot be by zero.
  const int span = maximum > minimum ? maximum - minimum : 1;
  // Maps the position linearly onto the channel: range 0 to 100, channel 10 to 210 and position 25
  // give 10 + 25 * 200 / 100 = 60. The product is taken in long long so that large ranges do not
  // overflow. The position is not clamped here.
  const int along = start + static_cast<int>(static_cast<long long>(position - minimum) * (end - start) / span);
  const POINT to = vertical ? POINT{from.x, along} : POINT{along, from.y};
  SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  SendMessageW(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
  SendMessageW(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  // Read back rather than assumed, as whole pixels may not reach every position of a wide range.
  return static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
}

// Goes down one level per name, taking the first sibling whose text is exactly equal, case
// included. An empty path, or one ending in a backslash, still looks for an item with empty text
// at that level.
HTREEITEM TreeItemByPath(HWND tree, const std::u16string& path) {
  if (!IsWindow(tree)) return nullptr;
  HTREEITEM parent = nullptr;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find(u'\\', at);
    const std::u16string name = path.substr(at, slash == std::u16string::npos ? std::u16string::npos : slash - at);
    HTREEITEM child = parent ? TreeView_GetChild(tree, parent) : TreeView_GetRoot(tree);
    while (child && ItemText(tree, child) != name) child = TreeView_GetNextSibling(tree, child);
    if (!child) return nullptr;
    parent = child;
    if (slash == std::u16string::npos) break;
    at = slash + 1;
  }
  return parent;
}

bool ClickTreePart(HWND tree, HTREEITEM item, TreePart part, bool twice, bool right) {
  if (!IsWindow(tree) || !IsWindowEnabled(tree) || !item) return false;
  // Scrolled into the rows shown, but only when its ancestors are open.
  for (HTREEITEM up = TreeView_GetParent(tree, item); up; up = TreeView_GetParent(tree, up)) {
    TVITEMW state{};
    state.mask = TVIF_STATE | TVIF_HANDLE;
    state.hItem = up;
    state.stateMask = TVIS_EXPANDED;
    if (!TreeView_GetItem(tree, &state) || !(state.state & TVIS_EXPANDED)) return false;
  }
  // Ensuring visibility would itself expand collapsed ancestors; the loop above has refused those,
  // so this only scrolls. The rectangles must be read after it, because scrolling moves the rows.
  TreeView_EnsureVisible(tree, item);
  RECT row{}, label{};
  if (!RowOf(tree, item, false, row) || !RowOf(tree, item, true, label)) return false;
  const int middle = (row.top + row.bottom) / 2;
  const int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  HIMAGELIST images = TreeView_GetImageList(tree, TVSIL_NORMAL);
  int iconWidth = 0, iconHeight = 0;
  const bool icons = ImageList_GetIconSize(images, &iconWidth, &iconHeight) != FALSE;
  // The parts are placed leftwards from the label. With label.left 60, icons 16 wide and an indent
  // of 20, iconLeft is 42 and the points are 62 for the label, 50 for the icon, 32 for the button
  // and 20 for the indent.
  const int iconLeft = label.left - (icons ? iconWidth + 2 : 0);
  POINT at{};
  switch (part) {
    case TreePart::Label: at = POINT{label.left + 2, middle}; break;
    case TreePart::Icon:
      if (!icons) return false;
      at = POINT{iconLeft + iconWidth / 2, middle};
      break;
    case TreePart::Button: at = POINT{iconLeft - indent / 2, middle}; break;
    case TreePart::Indent: at = POINT{iconLeft - indent - 2, middle}; break;
  }
  if (at.x < 0) return false;
  // The points are only computed guesses, so the control's own hit test decides: a button asked of
  // an item that shows none gives false, and nothing is pressed.
  TVHITTESTINFO hit{at, 0, nullptr};
  SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  const UINT wanted = part == TreePart::Label    ? TVHT_ONITEMLABEL
                      : part == TreePart::Icon   ? TVHT_ONITEMICON
                      : part == TreePart::Button ? TVHT_ONITEMBUTTON
                                                 : TVHT_ONITEMINDENT;
  if (hit.hItem != item || !(hit.flags & wanted)) return false;
  Press(tree, at, twice, right);
  return true;
}

bool SelectTreePath(HWND tree, const std::u16string& path) {
  HTREEITEM item = TreeItemByPath(tree, path);
  if (!item) return false;
  std::vector<HTREEITEM> chain;
  // Each ancestor goes in at the front, so the chain runs from the root down. ClickTreePart
  // refuses an item below a collapsed one, so the outermost must be opened first.
  for (HTREEITEM up = TreeView_GetParent(tree, item); up; up = TreeView_GetParent(tree, up)) chain.insert(chain.begin(), up);
  for (HTREEITEM up : chain) {
    TVITEMW state{};
    state.mask = TVIF_STATE | TVIF_HANDLE;
    state.hItem = up;
    state.stateMask = TVIS_EXPANDED;
    TreeView_GetItem(tree, &state);
    // An open ancestor is left alone, since a click on its button would close it. Ancestors opened
    // before a failure stay open.
    if (!(state.state & TVIS_EXPANDED) && !ClickTreePart(tree, up, TreePart::Button)) return false;
  }
  // The selection is checked as well, because the parent can refuse the change although the click
  // was delivered.
  return ClickTreePart(tree, item, TreePart::Label) && TreeView_GetSelection(tree) == item;
}

// True means that editing began and the key was sent, not that the parent accepted the new text.
bool EditTreeLabel(HWND tree, HTREEITEM item, const std::u16string& text, bool keep) {
  HWND edit = IsWindow(tree) ? TreeView_EditLabel(tree, item) : nullptr;
  if (!edit) return false;
  SetWindowTextW(edit, text.c_str());
  SendMessageW(edit, WM_KEYDOWN, keep ? VK_RETURN : VK_ESCAPE, 0);
  return true;
}

std::vector<RichTextRun> RichEditRuns(HWND richEdit) {
  std::vector<RichTextRun> runs;
  // The message carries the address of this local vector, which works because SendMessageW does
  // not return before it is handled and the window is in the same process. A handle that is no
  // window gives no runs.
  if (IsWindow(richEdit)) SendMessageW(richEdit, WM_QX_RICH_RUNS, 0, reinterpret_cast<LPARAM>(&runs));
  return runs;
}

}  // namespace qx::ui
