// The tree view control.
#include "platform/ui/treeview.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/strings.h"
#include "platform/ui/control_base.h"

struct QxTreeItem {
  QxTreeItem* parent = nullptr;
  std::vector<QxTreeItem*> children;
  std::u16string text;
  LPARAM data = 0;
  UINT state = 0;
};

namespace qx::ui {
namespace {

constexpr int kIndent = 12;  // pixels per level, the button in the first
constexpr size_t kTextMax = 260;

struct TreeData {
  HFONT font = nullptr;
  std::vector<std::unique_ptr<QxTreeItem>> items;  // every item; root's children below
  QxTreeItem root;
  QxTreeItem* caret = nullptr;
  int top = 0;  // the first visible row shown
};

bool Known(const TreeData& d, const QxTreeItem* item) {
  for (const auto& owned : d.items)
    if (owned.get() == item) return true;
  return false;
}

QxTreeItem* Item(TreeData& d, LPARAM handle) {
  auto* item = reinterpret_cast<QxTreeItem*>(handle);
  return item && Known(d, item) ? item : nullptr;
}

int RowHeight(HWND window, const TreeData& d) {
  HDC dc = GetDC(window);
  if (d.font) SelectObject(dc, d.font);
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  ReleaseDC(window, dc);
  return std::max<int>(metric.tmHeight + 2, 1);
}

// The rows a person sees: every item whose ancestors are all expanded.
void Visible(const QxTreeItem& parent, int level, std::vector<std::pair<QxTreeItem*, int>>& rows) {
  for (QxTreeItem* child : parent.children) {
    rows.push_back({child, level});
    if (child->state & TVIS_EXPANDED) Visible(*child, level + 1, rows);
  }
}

std::vector<std::pair<QxTreeItem*, int>> Rows(TreeData& d) {
  std::vector<std::pair<QxTreeItem*, int>> rows;
  Visible(d.root, 0, rows);
  return rows;
}

int RowOf(const std::vector<std::pair<QxTreeItem*, int>>& rows, const QxTreeItem* item) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].first == item) return static_cast<int>(i);
  return -1;
}

QxTreeItem* Sibling(const QxTreeItem* item, int step) {
  const auto& list = item->parent->children;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) {
      const long long at = static_cast<long long>(i) + step;
      return at >= 0 && at < static_cast<long long>(list.size()) ? list[static_cast<size_t>(at)] : nullptr;
    }
  return nullptr;
}

void EnsureVisible(HWND window, TreeData& d, const QxTreeItem* item) {
  for (QxTreeItem* up = item ? item->parent : nullptr; up && up != &d.root; up = up->parent) up->state |= TVIS_EXPANDED;
  const auto rows = Rows(d);
  const int row = RowOf(rows, item);
  if (row < 0) return;
  RECT client;
  GetClientRect(window, &client);
  const int fit = std::max<int>(1, (client.bottom - client.top) / RowHeight(window, d));
  if (row < d.top) d.top = row;
  if (row >= d.top + fit) d.top = row - fit + 1;
}

void Fill(TVITEMW& out, const QxTreeItem* item) {
  out.hItem = const_cast<QxTreeItem*>(item);
  out.state = item ? item->state : 0;
  out.lParam = item ? item->data : 0;
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
}

// Moves the caret; the parent may refuse. The old caret loses its
// selected state, the new one gains it.
bool Select(HWND window, TreeData& d, QxTreeItem* item, UINT action) {
  if (item == d.caret) return true;
  NMTREEVIEWW nm{};
  nm.action = action;
  Fill(nm.itemOld, d.caret);
  Fill(nm.itemNew, item);
  if (NotifyParent(window, nm.hdr, TVN_SELCHANGINGW)) return false;
  if (d.caret && Known(d, d.caret)) d.caret->state &= ~static_cast<UINT>(TVIS_SELECTED);
  d.caret = item;
  if (item) {
    item->state |= TVIS_SELECTED;
    EnsureVisible(window, d, item);
  }
  InvalidateRect(window, nullptr, TRUE);
  NMTREEVIEWW done{};
  done.action = action;
  Fill(done.itemOld, nm.itemOld.hItem && Known(d, nm.itemOld.hItem) ? nm.itemOld.hItem : nullptr);
  Fill(done.itemNew, item);
  NotifyParent(window, done.hdr, TVN_SELCHANGEDW);
  return true;
}

void Delete(TreeData& d, QxTreeItem* item) {
  while (!item->children.empty()) Delete(d, item->children.back());
  auto& siblings = item->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  if (d.caret == item) d.caret = nullptr;
  d.items.erase(std::remove_if(d.items.begin(), d.items.end(), [&](const auto& owned) { return owned.get() == item; }),
                d.items.end());
}

LRESULT Insert(TreeData& d, const TVINSERTSTRUCTW* insert) {
  if (!insert) return 0;
  QxTreeItem* parent = insert->hParent == TVI_ROOT || !insert->hParent ? &d.root : Item(d, reinterpret_cast<LPARAM>(insert->hParent));
  if (!parent) return 0;
  auto owned = std::make_unique<QxTreeItem>();
  QxTreeItem* item = owned.get();
  item->parent = parent;
  const TVITEMW& from = insert->item;
  if ((from.mask & TVIF_TEXT) && from.pszText) item->text.assign(from.pszText, wcsnlen(from.pszText, kTextMax));
  if (from.mask & TVIF_PARAM) item->data = from.lParam;
  if (from.mask & TVIF_STATE) item->state = from.state & from.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
  auto& list = parent->children;
  auto at = list.end();
  if (insert->hInsertAfter == TVI_FIRST) {
    at = list.begin();
  } else if (insert->hInsertAfter == TVI_SORT) {
    at = std::find_if(list.begin(), list.end(), [&](const QxTreeItem* other) { return other->text > item->text; });
  } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter) {
    auto found = std::find(list.begin(), list.end(), insert->hInsertAfter);
    if (found != list.end()) at = found + 1;
  }
  list.insert(at, item);
  d.items.push_back(std::move(owned));
  return reinterpret_cast<LRESULT>(item);
}

LRESULT GetNext(HWND window, TreeData& d, WPARAM code, LPARAM handle) {
  QxTreeItem* item = Item(d, handle);
  const auto answer = [](const QxTreeItem* found) { return reinterpret_cast<LRESULT>(found); };
  switch (code) {
    case TVGN_ROOT: return answer(d.root.children.empty() ? nullptr : d.root.children.front());
    case TVGN_CARET: return answer(d.caret);
    case TVGN_NEXT: return answer(item ? Sibling(item, 1) : nullptr);
    case TVGN_PREVIOUS: return answer(item ? Sibling(item, -1) : nullptr);
    case TVGN_PARENT: return answer(item && item->parent != &d.root ? item->parent : nullptr);
    case TVGN_CHILD: {
      const QxTreeItem* parent = item ? item : (handle == 0 || reinterpret_cast<HTREEITEM>(handle) == TVI_ROOT ? &d.root : nullptr);
      return answer(parent && !parent->children.empty() ? parent->children.front() : nullptr);
    }
    case TVGN_FIRSTVISIBLE: {
      const auto rows = Rows(d);
      return answer(d.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(d.top)].first : nullptr);
    }
    case TVGN_LASTVISIBLE: {
      const auto rows = Rows(d);
      return answer(rows.empty() ? nullptr : rows.back().first);
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const auto rows = Rows(d);
      const int row = RowOf(rows, item);
      const int at = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
      return answer(row >= 0 && at >= 0 && at < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(at)].first : nullptr);
    }
    default: (void)window; return 0;
  }
}

LRESULT GetItem(TreeData& d, TVITEMW* out) {
  QxTreeItem* item = out ? Item(d, reinterpret_cast<LPARAM>(out->hItem)) : nullptr;
  if (!item) return FALSE;
  if (out->mask & TVIF_TEXT) CopyText(item->text, out->pszText, out->cchTextMax > 0 ? static_cast<size_t>(out->cchTextMax) : 0);
  if (out->mask & TVIF_PARAM) out->lParam = item->data;
  if (out->mask & TVIF_STATE) out->state = item->state & (out->stateMask ? out->stateMask : ~0u);
  if (out->mask & TVIF_CHILDREN) out->cChildren = item->children.empty() ? 0 : 1;
  return TRUE;
}

LRESULT SetItem(HWND window, TreeData& d, const TVITEMW* in) {
  QxTreeItem* item = in ? Item(d, reinterpret_cast<LPARAM>(in->hItem)) : nullptr;
  if (!item) return FALSE;
  if ((in->mask & TVIF_TEXT) && in->pszText) item->text.assign(in->pszText, wcsnlen(in->pszText, kTextMax));
  if (in->mask & TVIF_PARAM) item->data = in->lParam;
  if (in->mask & TVIF_STATE) item->state = (item->state & ~in->stateMask) | (in->state & in->stateMask);
  InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

RECT RowRect(HWND window, const TreeData& d, int row) {
  RECT client;
  GetClientRect(window, &client);
  const int height = RowHeight(window, d);
  return {client.left, (row - d.top) * height, client.right, (row - d.top + 1) * height};
}

LRESULT HitTest(HWND window, TreeData& d, TVHITTESTINFO* info) {
  if (!info) return 0;
  info->hItem = nullptr;
  info->flags = TVHT_NOWHERE;
  const auto rows = Rows(d);
  for (int row = d.top; row < static_cast<int>(rows.size()); ++row) {
    RECT rect = RowRect(window, d, row);
    if (info->pt.y < rect.top || info->pt.y >= rect.bottom) continue;
    const int indent = (rows[static_cast<size_t>(row)].second + 1) * kIndent;
    info->hItem = rows[static_cast<size_t>(row)].first;
    info->flags = info->pt.x < indent - kIndent ? TVHT_ONITEMINDENT
                  : info->pt.x < indent         ? TVHT_ONITEMBUTTON
                                                : TVHT_ONITEMLABEL;
    break;
  }
  return reinterpret_cast<LRESULT>(info->hItem);
}

void Expand(HWND window, TreeData& d, QxTreeItem* item, WPARAM code) {
  if (!item) return;
  const UINT before = item->state;
  if ((code & 3) == TVE_EXPAND) item->state |= TVIS_EXPANDED;
  else if ((code & 3) == TVE_COLLAPSE) item->state &= ~static_cast<UINT>(TVIS_EXPANDED);
  else if ((code & 3) == TVE_TOGGLE) item->state ^= TVIS_EXPANDED;
  if (before == item->state) return;
  // A caret hidden by the collapse moves up to the collapsed item.
  for (QxTreeItem* up = d.caret ? d.caret->parent : nullptr; up && up != &d.root; up = up->parent)
    if (up == item && !(item->state & TVIS_EXPANDED)) Select(window, d, item, TVC_UNKNOWN);
  InvalidateRect(window, nullptr, TRUE);
}

void Paint(HWND window, TreeData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  if (d.font) SelectObject(dc, d.font);
  SetBkMode(dc, TRANSPARENT);
  const auto rows = Rows(d);
  for (int row = d.top; row < static_cast<int>(rows.size()); ++row) {
    RECT rect = RowRect(window, d, row);
    if (rect.top >= client.bottom) break;
    const QxTreeItem* item = rows[static_cast<size_t>(row)].first;
    const int indent = rows[static_cast<size_t>(row)].second * kIndent;
    if (!item->children.empty()) {
      const char16_t* mark = item->state & TVIS_EXPANDED ? u"-" : u"+";
      RECT button{rect.left + indent, rect.top, rect.left + indent + kIndent, rect.bottom};
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      DrawTextW(dc, mark, 1, &button, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    RECT label{rect.left + indent + kIndent, rect.top, rect.right, rect.bottom};
    const bool selected = (item->state & TVIS_SELECTED) != 0;
    if (selected) FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    label.left += 2;
    DrawTextW(dc, item->text.c_str(), static_cast<int>(item->text.size()), &label,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  }
  EndPaint(window, &paint);
}

void Step(HWND window, TreeData& d, int step) {
  const auto rows = Rows(d);
  if (rows.empty()) return;
  int row = RowOf(rows, d.caret);
  row = row < 0 ? 0 : std::clamp(row + step, 0, static_cast<int>(rows.size()) - 1);
  Select(window, d, rows[static_cast<size_t>(row)].first, TVC_BYKEYBOARD);
}

}  // namespace

LRESULT TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeData* d = DataOf<TreeData>(window);
  if (message == WM_NCCREATE) {
    Attach<TreeData>(window);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (!d) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCDESTROY: Detach<TreeData>(window); return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFONT: d->font = reinterpret_cast<HFONT>(wParam); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TVM_INSERTITEMW: {
      const LRESULT item = Insert(*d, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
      InvalidateRect(window, nullptr, TRUE);
      return item;
    }
    case TVM_DELETEITEM: {
      if (reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT || lParam == 0) {
        while (!d->root.children.empty()) Delete(*d, d->root.children.back());
        d->top = 0;
      } else if (QxTreeItem* item = Item(*d, lParam)) {
        Delete(*d, item);
      } else {
        return FALSE;
      }
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case TVM_EXPAND: Expand(window, *d, Item(*d, lParam), wParam); return TRUE;
    case TVM_GETCOUNT: return static_cast<LRESULT>(d->items.size());
    case TVM_GETNEXTITEM: return GetNext(window, *d, wParam, lParam);
    case TVM_SELECTITEM:
      if (wParam != TVGN_CARET && wParam != TVGN_FIRSTVISIBLE) return FALSE;
      if (wParam == TVGN_FIRSTVISIBLE) {
        const int row = RowOf(Rows(*d), Item(*d, lParam));
        if (row >= 0) d->top = row;
        return row >= 0;
      }
      return Select(window, *d, Item(*d, lParam), TVC_UNKNOWN);
    case TVM_GETITEMW: return GetItem(*d, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: return SetItem(window, *d, reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_HITTEST: return HitTest(window, *d, reinterpret_cast<TVHITTESTINFO*>(lParam));
    case TVM_ENSUREVISIBLE: EnsureVisible(window, *d, Item(*d, lParam)); InvalidateRect(window, nullptr, TRUE); return TRUE;
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return FALSE;
      LPARAM handle = 0;
      std::memcpy(&handle, rect, sizeof handle);  // the item comes in where the rectangle goes back
      QxTreeItem* item = Item(*d, handle);
      const auto rows = Rows(*d);
      const int row = RowOf(rows, item);
      if (row < d->top) return FALSE;
      *rect = RowRect(window, *d, row);
      if (wParam) rect->left += (rows[static_cast<size_t>(row)].second + 1) * kIndent;
      return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TVHITTESTINFO hit{{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}, 0, nullptr};
      HitTest(window, *d, &hit);
      if (GetFocus() != window) SetFocus(window);
      if (!hit.hItem) return 0;
      if (hit.flags & TVHT_ONITEMBUTTON || message == WM_LBUTTONDBLCLK) Expand(window, *d, hit.hItem, TVE_TOGGLE);
      if (hit.flags & TVHT_ONITEMLABEL) Select(window, *d, hit.hItem, TVC_BYMOUSE);
      if (message == WM_LBUTTONDBLCLK) {
        NMHDR nm{};
        NotifyParent(window, nm, NM_DBLCLK);
      }
      return 0;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_UP: Step(window, *d, -1); return 0;
        case VK_DOWN: Step(window, *d, 1); return 0;
        case VK_HOME: Step(window, *d, -0x7FFFFFF); return 0;
        case VK_END: Step(window, *d, 0x7FFFFFF); return 0;
        case VK_RIGHT: Expand(window, *d, d->caret, TVE_EXPAND); return 0;
        case VK_LEFT: Expand(window, *d, d->caret, TVE_COLLAPSE); return 0;
        default: break;
      }
      break;
    case WM_PAINT: Paint(window, *d); return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui
