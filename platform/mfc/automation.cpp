/*
 * Lets outside code look into a running framework window by its handle: the active view and
 * document, the state of a menu item and the sizes of splitter panes. Handles are resolved through
 * the permanent map, so a window the framework does not own, or one of another class, gives null
 * or an empty result. MenuItem instead works through window messages and the menu itself,
 * imitating a user who opens the menu.
 */
#include "platform/mfc/automation.h"

namespace qx::mfc {

CFrameWnd* FrameOf(HWND frame) { return dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(frame)); }

CView* ActiveView(HWND frame) {
  CFrameWnd* object = FrameOf(frame);
  return object != nullptr ? object->GetActiveView() : nullptr;
}

CDocument* ActiveDocument(HWND frame) {
  CFrameWnd* object = FrameOf(frame);
  return object != nullptr ? object->GetActiveDocument() : nullptr;
}

namespace {

std::u16string ItemText(HMENU menu, int position) {
  WCHAR text[256] = {};
  ::GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
  return std::u16string(text);
}

}  // namespace

// Follows the path one menu level at a time and fills the state from the last item. Each popup
// gets WM_INITMENUPOPUP before it is searched, so handlers can update its items first. If a step
// has no match, the state keeps its defaults.
MenuItemState MenuItem(HWND window, const std::vector<std::u16string>& path) {
  MenuItemState state;
  HMENU menu = ::GetMenu(window);
  if (menu == nullptr || path.empty()) return state;
  ::SendMessageW(window, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  for (size_t level = 0; level < path.size() && menu != nullptr; ++level) {
    int at = -1;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count && at < 0; ++i) {
      const std::u16string text = ItemText(menu, i);
      // Compares the part before the tab, so shortcut text is left out but the ampersand counts:
      // "&Open\tCtrl+O" matches "&Open". Without a tab the whole text is compared.
      if (text.substr(0, text.find(u'\t')) == path[level]) at = i;
    }
    if (at < 0) break;
    HMENU popup = ::GetSubMenu(menu, at);
    if (level + 1 < path.size()) {
      if (popup == nullptr) break;
      ::SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(at, 0));
      menu = popup;
      continue;
    }
    const UINT flags = ::GetMenuState(menu, static_cast<UINT>(at), MF_BYPOSITION);
    state.found = true;
    // For an item that opens a popup GetMenuItemID gives -1, which is stored here as the largest
    // UINT.
    state.id = ::GetMenuItemID(menu, at);
    state.enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
    state.checked = (flags & MF_CHECKED) != 0;
    state.text = ItemText(menu, at);
  }
  ::SendMessageW(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  return state;
}

void UpdateBars(HWND frame) {
  if (CFrameWnd* object = FrameOf(frame)) object->OnIdleUpdateCmdUI();
}

// The sizes follow column and row order. The minimum is fetched because the calls return both, and
// is then dropped.
PaneSizes SplitterPaneSizes(HWND splitter) {
  PaneSizes sizes;
  auto* object = dynamic_cast<CSplitterWnd*>(CWnd::FromHandlePermanent(splitter));
  if (object == nullptr) return sizes;
  int current = 0;
  int minimum = 0;
  for (int c = 0; c < object->GetColumnCount(); ++c) {
    object->GetColumnInfo(c, current, minimum);
    sizes.columns.push_back(current);
  }
  for (int r = 0; r < object->GetRowCount(); ++r) {
    object->GetRowInfo(r, current, minimum);
    sizes.rows.push_back(current);
  }
  return sizes;
}

}  // namespace qx::mfc
