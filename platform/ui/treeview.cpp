// The tree view control: items and their order, rows, pictures and lines,
// expanding and selecting with the parent's consent, the pointer and the
// keys, scrolling, label editing and the start of a drag.
#include "platform/ui/treeview.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/core/strings.h"
#include "platform/time/time.h"
#include "platform/ui/control_base.h"

// Holds a tree of items for one window and answers the tree view messages on it. TreeViewProc
// finds the window's TreeData and hands each message to a helper; the helpers change the items,
// then bring the scroll bar and the picture up to date. The rows are not stored but flattened from
// the expanded items whenever they are needed. Many steps notify the parent synchronously, and its
// handler may change the tree before the call returns, so item pointers are looked up again in the
// set of known items after such calls. Selecting, expanding and scrolling into view call one
// another.
struct QxTreeItem {
  // For a top-level item this is the hidden root in TreeData, not null, so siblings can be found
  // through the parent at any level.
  QxTreeItem* parent = nullptr;
  // In display order. These pointers don't own; the items belong to TreeData::items.
  std::vector<QxTreeItem*> children;
  std::u16string text;
  // The parent window keeps the text: Display asks for it each time, and a finished label edit
  // isn't stored here.
  bool textCallback = false;
  LPARAM data = 0;
  UINT state = 0;
  int image = 0;
  int selectedImage = 0;
  int childrenFlag = 0;  // TVIF_CHILDREN: 1 has children, I_CHILDRENCALLBACK asks, 0 by its children
};

namespace qx::ui {
namespace {

constexpr int kDefaultIndent = 19;
// The longest item text in code units. Stored text, the parent's answers and the label edit are
// all cut to it.
constexpr size_t kTextMax = 260;
constexpr UINT_PTR kEditTimer = 1;
constexpr int kDragDistance = 4;
// Odd, so that the box has a middle pixel for the strokes of its plus and minus.
constexpr int kButtonSize = 9;
// Window properties on the label edit through which EditProc finds its tree and the procedure it
// replaced.
constexpr const char16_t* kEditOwner = u"QxTreeEditOwner";
constexpr const char16_t* kEditProc = u"QxTreeEditProc";

struct Row {
  QxTreeItem* item;
  int level;
};

// The state of one tree window. An item is in three places at once: owned by `items`, listed in
// `known`, and linked from its parent's children. Insert adds it to all three and Delete removes
// it from all three. The root is a member, in neither `items` nor `known`, so it isn't counted and
// its address isn't accepted as a handle.
struct TreeData {
  HFONT font = nullptr;
  // Belongs to the tree, unlike `font`: it is deleted when the font changes and when the window
  // goes.
  HFONT bold = nullptr;  // made from `font` for TVIS_BOLD items
  std::unordered_set<const QxTreeItem*> known;
  std::vector<std::unique_ptr<QxTreeItem>> items;
  QxTreeItem root;
  QxTreeItem* caret = nullptr;
  // The drop target, which is separate from the caret and carries TVIS_DROPHILITED while it is
  // set.
  QxTreeItem* drop = nullptr;
  int top = 0;  // the first row shown
  int indent = kDefaultIndent;
  HIMAGELIST images = nullptr;
  HIMAGELIST stateImages = nullptr;
  // Off between WM_SETREDRAW messages, during which Refresh and Paint do nothing visible and a
  // long fill doesn't flicker.
  bool redraw = true;
  bool focused = false;
  HWND edit = nullptr;
  // The item under edit. Delete compares with it, so that the edit ends before its item is freed.
  QxTreeItem* editItem = nullptr;
  QxTreeItem* editPending = nullptr;  // a click on the caret's label: editing after a pause
  QxTreeItem* pressed = nullptr;      // pressed on its icon or label, not yet a drag
  POINT pressedAt{};
  TypeAhead typing;
};

DWORD Style(HWND window) { return StyleOf(window); }

// Looks up the address without reading the item, so it can be asked about a pointer whose item has
// been deleted.
bool Known(const TreeData& d, const QxTreeItem* item) { return item && d.known.count(item) != 0; }

// Turns a handle from a message into an item. Null comes back for zero, for TVI_ROOT and for
// anything not in this tree, so a caller that accepts the root has to test for it first.
QxTreeItem* Item(TreeData& d, LPARAM handle) {
  auto* item = reinterpret_cast<QxTreeItem*>(handle);
  return Known(d, item) ? item : nullptr;
}

// The order of sorted inserts and TVM_SORTCHILDREN: case folded, then code
// units, as list boxes sort.
bool Before(const std::u16string& a, const std::u16string& b) {
  return CompareStringW(0, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size())) == CSTR_LESS_THAN;
}

void Notify(HWND window, NMHDR& header, UINT code, LRESULT* result = nullptr) {
  const LRESULT answer = NotifyParent(window, header, code);
  if (result) *result = answer;
}

// The item's text and pictures, asking the parent for those it keeps.
struct Shown {
  std::u16string text;
  int image = 0;
  int selectedImage = 0;
  bool hasChildren = false;
};

// Starts from the stored values and sends one TVN_GETDISPINFO for whatever the parent keeps. The
// answers aren't stored, so the parent is asked again at the next call. Without callbacks it
// returns early and sends nothing.
Shown Display(HWND window, const QxTreeItem* item) {
  Shown out{item->text, item->image, item->selectedImage, !item->children.empty() || item->childrenFlag == 1};
  NMTVDISPINFOW info{};
  UINT mask = 0;
  // One unit longer than the size announced and filled with zeros, so a parent that writes all 260
  // units still leaves a terminator.
  WCHAR buffer[kTextMax + 1] = {};
  if (item->textCallback) mask |= TVIF_TEXT;
  if (item->image == I_IMAGECALLBACK) mask |= TVIF_IMAGE;
  if (item->selectedImage == I_IMAGECALLBACK) mask |= TVIF_SELECTEDIMAGE;
  // Real children settle the question, so the parent is asked only while there are none.
  if (item->childrenFlag == I_CHILDRENCALLBACK && item->children.empty()) mask |= TVIF_CHILDREN;
  if (!mask) return out;
  info.item.mask = mask;
  info.item.hItem = const_cast<QxTreeItem*>(item);
  info.item.state = item->state;
  info.item.lParam = item->data;
  info.item.pszText = buffer;
  info.item.cchTextMax = static_cast<int>(kTextMax);
  Notify(window, info.hdr, TVN_GETDISPINFOW);
  // The parent may fill the buffer or point pszText at its own string; either is read here, up to
  // the limit. With no usable pointer the stored text stands.
  if ((mask & TVIF_TEXT) && info.item.pszText && info.item.pszText != LPSTR_TEXTCALLBACKW)
    out.text.assign(info.item.pszText, wcsnlen(info.item.pszText, kTextMax));
  if (mask & TVIF_IMAGE) out.image = info.item.iImage;
  if (mask & TVIF_SELECTEDIMAGE) out.selectedImage = info.item.iSelectedImage;
  if (mask & TVIF_CHILDREN) out.hasChildren = info.item.cChildren != 0;
  return out;
}

// Tries the stored facts first, because Display sends a message to the parent.
bool HasChildren(HWND window, const QxTreeItem* item) {
  if (!item->children.empty() || item->childrenFlag == 1) return true;
  return item->childrenFlag == I_CHILDRENCALLBACK && Display(window, item).hasChildren;
}

// The rows a person sees: every item whose ancestors are all expanded.
void Visible(const QxTreeItem& parent, int level, std::vector<Row>& rows) {
  for (QxTreeItem* child : parent.children) {
    rows.push_back({child, level});
    // Depth first, so that an item's descendants follow it directly. With A expanded over A1 and
    // A2, and B beside A, the rows are A at level 0, A1 and A2 at level 1, then B at level 0.
    if (child->state & TVIS_EXPANDED) Visible(*child, level + 1, rows);
  }
}

// Built anew on each call. The rows hold plain item pointers, so a list taken before a
// notification may be out of date after it.
std::vector<Row> Rows(TreeData& d) {
  std::vector<Row> rows;
  Visible(d.root, 0, rows);
  return rows;
}

// -1 for null and for an item hidden below a collapsed ancestor.
int RowOf(const std::vector<Row>& rows, const QxTreeItem* item) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].item == item) return static_cast<int>(i);
  return -1;
}

SIZE ImageSize(const TreeData& d) {
  int width = 0, height = 0;
  // Without a usable list the size is zero, so pictures add nothing to the row height.
  if (!ImageList_GetIconSize(d.images, &width, &height)) return SIZE{0, 0};
  return SIZE{width, height};
}

// The taller of text and picture. A 13 pixel font with 16 pixel pictures gives max(15, 17) = 17.
// It is at least 1 because Fit and HitTest divide by it.
int RowHeight(HWND window, const TreeData& d) {
  return std::max<int>({FontHeight(window, d.font) + 2, static_cast<int>(ImageSize(d).cy) + 1, 1});
}

// Counts whole rows only: 100 pixels with rows of 17 hold 5. At least 1 is reported, so paging
// still moves in a very low window.
int Fit(HWND window, const TreeData& d) {
  RECT client;
  GetClientRect(window, &client);
  return std::max<int>(1, (client.bottom - client.top) / RowHeight(window, d));
}

// Where a row's parts lie across: the button's slot, the picture, the label.
struct Parts {
  int slot;   // left of the button's slot (the slot is `indent` wide); the row's indent ends here
  int icon;   // left of the picture
  int label;  // left of the label
  int right;  // right of the label
};

int LabelWidth(HWND window, const TreeData& d, const QxTreeItem* item, const std::u16string& text) {
  HDC dc = GetDC(window);
  HGDIOBJ previous = SelectObject(dc, (item->state & TVIS_BOLD) && d.bold ? d.bold : d.font ? d.font : GetStockObject(SYSTEM_FONT));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(window, dc);
  // Paint starts the text 2 pixels inside the label; the 4 leave the same space at its other end.
  return size.cx + 4;
}

// With an indent of 19, TVS_LINESATROOT and 16 pixel pictures, an item at level 1 has its slot at
// 19, its picture at 38 and its label at 56. Without that style a top-level item gets a slot of
// -19; callers take a negative slot to mean that there is no place for a button or lines.
Parts PartsOf(HWND window, const TreeData& d, const Row& row, const std::u16string& text) {
  const bool rootSlot = (Style(window) & TVS_LINESATROOT) != 0;
  const int levels = row.level + (rootSlot ? 1 : 0);
  Parts p{};
  p.slot = (levels - 1) * d.indent;
  p.icon = levels * d.indent;
  p.label = p.icon + (d.images ? static_cast<int>(ImageSize(d).cx) + 2 : 0);
  p.right = p.label + LabelWidth(window, d, row.item, text);
  return p;
}

// In client coordinates, counted from the first row shown, so rows scrolled off the top come out
// negative.
RECT RowRect(HWND window, const TreeData& d, int row) {
  RECT client;
  GetClientRect(window, &client);
  const int height = RowHeight(window, d);
  return {client.left, (row - d.top) * height, client.right, (row - d.top + 1) * height};
}

void Refresh(HWND window, const TreeData& d) {
  if (d.redraw) InvalidateRect(window, nullptr, TRUE);
}

// Run after changes to the rows, their height or the window's size. It first pulls `top` back into
// range: 30 rows with 10 fitting allow 0 to 20. The same numbers go to the bar as a range of 0 to
// 29 with a page of 10, whose thumb also stops at 20.
void UpdateScrollBar(HWND window, TreeData& d) {
  const int rows = static_cast<int>(Rows(d).size());
  const int fit = Fit(window, d);
  d.top = std::clamp(d.top, 0, std::max(0, rows - fit));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, rows - 1), static_cast<UINT>(fit), d.top, 0};
  SetScrollInfo(window, SB_VERT, &info, d.redraw);
}

// Takes any number, since UpdateScrollBar clamps it; callers may overshoot either end.
void ScrollTo(HWND window, TreeData& d, int top) {
  d.top = top;
  UpdateScrollBar(window, d);
  Refresh(window, d);
}

// Copies the stored values for a notification without asking the parent. Null is allowed and gives
// a zero handle, as when there was no caret before. The text isn't included; label editing adds it
// itself.
void Fill(TVITEMW& out, const QxTreeItem* item) {
  out.hItem = const_cast<QxTreeItem*>(item);
  out.state = item ? item->state : 0;
  out.lParam = item ? item->data : 0;
  out.iImage = item ? item->image : 0;
  out.iSelectedImage = item ? item->selectedImage : 0;
  out.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
}

// Declared early because the calls form a ring: EnsureVisible expands ancestors, and Expand may
// select, which calls EnsureVisible.
bool Expand(HWND window, TreeData& d, QxTreeItem* item, WPARAM code, UINT action);

// Its ancestors expanded (each asked), and scrolled into the rows shown.
void EnsureVisible(HWND window, TreeData& d, QxTreeItem* item) {
  if (!item) return;
  std::vector<QxTreeItem*> chain;
  // Collected from the inside out and walked backwards below, so that the outermost ancestor opens
  // first.
  for (QxTreeItem* up = item->parent; up && up != &d.root; up = up->parent) chain.push_back(up);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!((*it)->state & TVIS_EXPANDED)) Expand(window, d, *it, TVE_EXPAND, TVE_EXPAND);
  const auto rows = Rows(d);
  const int row = RowOf(rows, item);
  // Still hidden, for example because the parent refused to expand an ancestor.
  if (row < 0) return;
  const int fit = Fit(window, d);
  // Scrolls no further than needed. With top 5 and 10 rows fitting, row 3 makes top 3, while row
  // 17 makes it 17 - 10 + 1 = 8.
  if (row < d.top) d.top = row;
  if (row >= d.top + fit) d.top = row - fit + 1;
  UpdateScrollBar(window, d);
}

void EndEdit(HWND window, TreeData& d, bool cancel);

// Moves the caret; the parent may refuse. The old caret loses its
// selected state, the new one gains it.
bool Select(HWND window, TreeData& d, QxTreeItem* item, UINT action) {
  if (item == d.caret) {
    if (item) EnsureVisible(window, d, item);
    return true;
  }
  // An open label edit is closed, keeping its text, before the parent is asked about the new
  // caret.
  if (d.edit) EndEdit(window, d, false);
  NMTREEVIEWW nm{};
  nm.action = action;
  Fill(nm.itemOld, d.caret);
  Fill(nm.itemNew, item);
  LRESULT refused = 0;
  Notify(window, nm.hdr, TVN_SELCHANGINGW, &refused);
  // A nonzero answer is a refusal, and nothing has been changed up to here.
  if (refused) return false;
  if (item && !Known(d, item)) return false;  // deleted meanwhile
  QxTreeItem* old = Known(d, d.caret) ? d.caret : nullptr;
  if (old) old->state &= ~static_cast<UINT>(TVIS_SELECTED);
  // Null is a valid choice and leaves the tree without a caret.
  d.caret = item;
  if (item) {
    item->state |= TVIS_SELECTED;
    EnsureVisible(window, d, item);
  }
  Refresh(window, d);
  // Filled anew, so that the items' states in it are those after the change.
  NMTREEVIEWW done{};
  done.action = action;
  Fill(done.itemOld, old);
  Fill(done.itemNew, item);
  Notify(window, done.hdr, TVN_SELCHANGEDW);
  return true;
}

// Expands, collapses or toggles, when the parent agrees. False when
// nothing changed.
bool Expand(HWND window, TreeData& d, QxTreeItem* item, WPARAM code, UINT action) {
  if (!item) return false;
  // The low two bits hold the action; TVE_COLLAPSERESET is a flag above them and must not disturb
  // the comparison.
  const UINT kind = static_cast<UINT>(code & 3);
  const bool expanded = (item->state & TVIS_EXPANDED) != 0;
  const bool expand = kind == TVE_EXPAND || (kind == TVE_TOGGLE && !expanded);
  if (kind == 0) return false;
  // An item already in the wanted state is left alone, except with TVE_COLLAPSERESET, which also
  // has work to do on a collapsed item.
  if (expand == expanded && !(code & TVE_COLLAPSERESET)) return false;
  // A childrenFlag of 1 or a callback lets an item through that has no children yet, so the parent
  // can insert them while it handles TVN_ITEMEXPANDING.
  if (expand && !HasChildren(window, item)) return false;
  NMTREEVIEWW nm{};
  nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
  Fill(nm.itemNew, item);
  LRESULT refused = 0;
  Notify(window, nm.hdr, TVN_ITEMEXPANDINGW, &refused);
  // The parent may have refused, or deleted the item while it was being asked.
  if (refused || !Known(d, item)) return false;
  (void)action;
  // TVIS_EXPANDEDONCE outlives a later collapse, so it records that the item has been open before.
  if (expand) item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else item->state &= ~static_cast<UINT>(TVIS_EXPANDED);
  // A caret hidden by the collapse moves up to the collapsed item.
  if (!expand)
    for (QxTreeItem* up = d.caret ? d.caret->parent : nullptr; up && up != &d.root; up = up->parent)
      if (up == item) {
        // The expanded bit is already off here. Select opens only the ancestors of the item it
        // shows, so it doesn't undo this collapse.
        Select(window, d, item, TVC_UNKNOWN);
        break;
      }
  UpdateScrollBar(window, d);
  Refresh(window, d);
  NMTREEVIEWW done{};
  done.action = nm.action;
  Fill(done.itemNew, item);
  Notify(window, done.hdr, TVN_ITEMEXPANDEDW);
  return true;
}

// Takes the whole subtree, children first, and sends TVN_DELETEITEM for each item. Each nested
// call removes itself from the children, which is what ends the loop. The scroll bar and the
// repaint are left to the caller, who does them once for the whole deletion.
void Delete(HWND window, TreeData& d, QxTreeItem* item) {
  while (!item->children.empty()) Delete(window, d, item->children.back());
  // Done while the item is still known, because EndEdit skips the parent's notification for an
  // unknown item.
  if (d.editItem == item) EndEdit(window, d, true);
  if (d.editPending == item) {
    d.editPending = nullptr;
    KillTimer(window, kEditTimer);
  }
  if (d.pressed == item) {
    d.pressed = nullptr;
    if (GetCapture() == window) ReleaseCapture();
  }
  // Sent before anything is unlinked, so the parent can still use the handle and release what it
  // keeps behind lParam.
  NMTREEVIEWW nm{};
  Fill(nm.itemOld, item);
  Notify(window, nm.hdr, TVN_DELETEITEMW);
  auto& siblings = item->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  // No other item takes over the caret, and no selection change is sent for it.
  if (d.caret == item) d.caret = nullptr;
  if (d.drop == item) d.drop = nullptr;
  d.known.erase(item);
  // Erasing the owner frees the item; its pointer must not be followed after this.
  d.items.erase(std::remove_if(d.items.begin(), d.items.end(), [&](const auto& owned) { return owned.get() == item; }),
                d.items.end());
}

void WriteText(QxTreeItem& item, const WCHAR* text) {
  // LPSTR_TEXTCALLBACK is a marker, not an address, so it has to be recognised before the text is
  // read. Null gives an empty text.
  item.textCallback = text == LPSTR_TEXTCALLBACKW;
  item.text.clear();
  if (text && !item.textCallback) item.text.assign(text, wcsnlen(text, kTextMax));
}

LRESULT Insert(HWND window, TreeData& d, const TVINSERTSTRUCTW* insert) {
  if (!insert) return 0;
  // Zero and TVI_ROOT both mean the top level; a parent that isn't in this tree makes the insert
  // fail with 0.
  QxTreeItem* parent = insert->hParent == TVI_ROOT || !insert->hParent ? &d.root : Item(d, reinterpret_cast<LPARAM>(insert->hParent));
  if (!parent) return 0;
  auto owned = std::make_unique<QxTreeItem>();
  QxTreeItem* item = owned.get();
  item->parent = parent;
  const TVITEMW& from = insert->item;
  if (from.mask & TVIF_TEXT) WriteText(*item, from.pszText);
  if (from.mask & TVIF_PARAM) item->data = from.lParam;
  // The selected bit is held back because the caret is moved by Select, which clears the old mark
  // as it sets the new one.
  if (from.mask & TVIF_STATE) item->state = from.state & from.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
  if (from.mask & TVIF_IMAGE) item->image = from.iImage;
  if (from.mask & TVIF_SELECTEDIMAGE) item->selectedImage = from.iSelectedImage;
  if (from.mask & TVIF_CHILDREN) item->childrenFlag = from.cChildren;
  auto& list = parent->children;
  // The end is the default place, and it also serves for a null or unknown hInsertAfter.
  auto at = list.end();
  if (insert->hInsertAfter == TVI_FIRST) {
    at = list.begin();
  } else if (insert->hInsertAfter == TVI_SORT) {
    const std::u16string text = Display(window, item).text;
    // Stops at the first sibling that sorts after the new text, so equal texts keep their order of
    // arrival. Inserting "b" into a, B, c puts it between B and c.
    at = std::find_if(list.begin(), list.end(), [&](const QxTreeItem* other) { return Before(text, Display(window, other).text); });
  } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter) {
    auto found = std::find(list.begin(), list.end(), insert->hInsertAfter);
    if (found != list.end()) at = found + 1;
  }
  list.insert(at, item);
  d.known.insert(item);
  d.items.push_back(std::move(owned));
  UpdateScrollBar(window, d);
  // The item's address is its handle, which is what Item checks later.
  return reinterpret_cast<LRESULT>(item);
}

void SortChildren(HWND window, QxTreeItem& parent, bool recurse) {
  // Each text is fetched once before sorting; comparing through Display would send the parent a
  // message at each comparison for callback texts.
  std::vector<std::pair<std::u16string, QxTreeItem*>> keyed;
  for (QxTreeItem* child : parent.children) keyed.push_back({Display(window, child).text, child});
  // Stable, so children with equal texts stay in the order they had.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return Before(a.first, b.first); });
  for (size_t i = 0; i < keyed.size(); ++i) parent.children[i] = keyed[i].second;
  if (recurse)
    for (QxTreeItem* child : parent.children) SortChildren(window, *child, true);
}

LRESULT GetNext(TreeData& d, WPARAM code, LPARAM handle) {
  QxTreeItem* item = Item(d, handle);
  const auto answer = [](const QxTreeItem* found) { return reinterpret_cast<LRESULT>(found); };
  // Finds the item's place among its parent's children and steps from there; null past either end.
  const auto sibling = [](const QxTreeItem* of, int step) -> QxTreeItem* {
    const auto& list = of->parent->children;
    const auto at = std::find(list.begin(), list.end(), of) - list.begin() + step;
    return at >= 0 && at < static_cast<long>(list.size()) ? list[static_cast<size_t>(at)] : nullptr;
  };
  switch (code) {
    case TVGN_ROOT: return answer(d.root.children.empty() ? nullptr : d.root.children.front());
    case TVGN_CARET: return answer(d.caret);
    case TVGN_DROPHILITE: return answer(d.drop);
    case TVGN_NEXT: return answer(item ? sibling(item, 1) : nullptr);
    case TVGN_PREVIOUS: return answer(item ? sibling(item, -1) : nullptr);
    // The root is the tree's own, so a top-level item reports no parent.
    case TVGN_PARENT: return answer(item && item->parent != &d.root ? item->parent : nullptr);
    case TVGN_CHILD: {
      // Zero or TVI_ROOT asks for the first top-level item, while an unknown handle gets nothing.
      const QxTreeItem* parent = item ? item : (handle == 0 || reinterpret_cast<HTREEITEM>(handle) == TVI_ROOT ? &d.root : nullptr);
      return answer(parent && !parent->children.empty() ? parent->children.front() : nullptr);
    }
    case TVGN_FIRSTVISIBLE: {
      const auto rows = Rows(d);
      return answer(d.top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(d.top)].item : nullptr);
    }
    // The last row of the expanded tree, whether or not it is scrolled into the window.
    case TVGN_LASTVISIBLE: {
      const auto rows = Rows(d);
      return answer(rows.empty() ? nullptr : rows.back().item);
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const auto rows = Rows(d);
      // The test for row >= 0 matters below: a hidden item has row -1, and stepping forward from
      // it would otherwise reach row 0.
      const int row = RowOf(rows, item);
      const int at = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
      return answer(row >= 0 && at >= 0 && at < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(at)].item : nullptr);
    }
    default: return 0;
  }
}

LRESULT GetItem(HWND window, TreeData& d, TVITEMW* out) {
  QxTreeItem* item = out ? Item(d, reinterpret_cast<LPARAM>(out->hItem)) : nullptr;
  if (!item) return FALSE;
  // The parent is troubled only for fields it may be keeping; state and lParam are read directly.
  const bool asks = (out->mask & (TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN)) != 0;
  const Shown shown = asks ? Display(window, item) : Shown{};
  if (out->mask & TVIF_TEXT) CopyText(shown.text, out->pszText, out->cchTextMax > 0 ? static_cast<size_t>(out->cchTextMax) : 0);
  if (out->mask & TVIF_PARAM) out->lParam = item->data;
  // A zero stateMask returns all the state bits.
  if (out->mask & TVIF_STATE) out->state = item->state & (out->stateMask ? out->stateMask : ~0u);
  if (out->mask & TVIF_IMAGE) out->iImage = shown.image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = shown.selectedImage;
  if (out->mask & TVIF_CHILDREN) out->cChildren = shown.hasChildren ? 1 : 0;
  return TRUE;
}

LRESULT SetItem(HWND window, TreeData& d, const TVITEMW* in) {
  QxTreeItem* item = in ? Item(d, reinterpret_cast<LPARAM>(in->hItem)) : nullptr;
  if (!item) return FALSE;
  if (in->mask & TVIF_TEXT) WriteText(*item, in->pszText);
  if (in->mask & TVIF_PARAM) item->data = in->lParam;
  if (in->mask & TVIF_IMAGE) item->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) item->selectedImage = in->iSelectedImage;
  if (in->mask & TVIF_CHILDREN) item->childrenFlag = in->cChildren;
  if (in->mask & TVIF_STATE) {
    // The caret and the drop target are the tree's own: their marks follow them.
    const UINT mask = in->stateMask & ~static_cast<UINT>(TVIS_DROPHILITED);
    // Changes just the bits named in the mask. With bold and expanded set, a mask of TVIS_BOLD and
    // a state of 0 clears bold and leaves expanded.
    item->state = (item->state & ~mask) | (in->state & mask);
  }
  UpdateScrollBar(window, d);
  Refresh(window, d);
  return TRUE;
}

// Finds the row from the height, then the part from left to right. An item is also returned for
// the indent and for the space right of the label, so callers have to look at the flags before
// treating it as a hit on the item.
LRESULT HitTest(HWND window, TreeData& d, TVHITTESTINFO* info) {
  if (!info) return 0;
  info->hItem = nullptr;
  info->flags = TVHT_NOWHERE;
  RECT client;
  GetClientRect(window, &client);
  if (info->pt.y < 0) {
    info->flags = TVHT_ABOVE;
    return 0;
  }
  if (info->pt.y >= client.bottom) {
    info->flags = TVHT_BELOW;
    return 0;
  }
  const auto rows = Rows(d);
  // With top 3 and rows of 17 pixels, y = 40 is row 3 + 2 = 5.
  const int row = d.top + info->pt.y / RowHeight(window, d);
  if (row < 0 || row >= static_cast<int>(rows.size())) return 0;
  const Row& r = rows[static_cast<size_t>(row)];
  const Shown shown = Display(window, r.item);
  const Parts p = PartsOf(window, d, r, shown.text);
  const bool button = (Style(window) & TVS_HASBUTTONS) && p.slot >= 0 && shown.hasChildren;
  info->hItem = r.item;
  const int x = info->pt.x;
  // Each test relies on the ones before it having failed. Without pictures the label starts where
  // the icon would, so the icon's zone is empty.
  if (button && x >= p.slot && x < p.icon) info->flags = TVHT_ONITEMBUTTON;
  else if (x < p.icon) info->flags = TVHT_ONITEMINDENT;
  else if (x < p.label) info->flags = TVHT_ONITEMICON;
  else if (x < p.right) info->flags = TVHT_ONITEMLABEL;
  else info->flags = TVHT_ONITEMRIGHT;
  return reinterpret_cast<LRESULT>(info->hItem);
}

// Made at first use and kept. It copies the control's font with a weight of 700, or starts from a
// 13 pixel Tahoma when there is no font to copy.
HFONT BoldFont(TreeData& d) {
  if (d.bold) return d.bold;
  LOGFONTW font{};
  if (!d.font || !GetObjectW(d.font, sizeof font, &font)) {
    font.lfHeight = 13;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), font.lfFaceName);
  }
  font.lfWeight = 700;
  d.bold = CreateFontIndirectW(&font);
  return d.bold;
}

// For vertical and horizontal lines only: unless both x are equal, y2 isn't used. Every second
// pixel is set, starting from the smaller coordinate.
void DrawDottedLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  if (x1 == x2)
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); y += 2) SetPixel(dc, x1, y, colour);
  else
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); x += 2) SetPixel(dc, x, y1, colour);
}

void Paint(HWND window, TreeData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  // BeginPaint and EndPaint have marked the area as painted, so WM_PAINT doesn't keep coming while
  // redrawing is off.
  if (!d.redraw) {
    EndPaint(window, &paint);
    return;
  }
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  const DWORD style = Style(window);
  const auto rows = Rows(d);
  const SIZE image = ImageSize(d);
  const COLORREF lineColour = GetSysColor(COLOR_GRAYTEXT);
  for (int row = d.top; row < static_cast<int>(rows.size()); ++row) {
    const RECT rect = RowRect(window, d, row);
    // Rows below the window are skipped, which also spares the parent questions about them.
    if (rect.top >= client.bottom) break;
    const Row& r = rows[static_cast<size_t>(row)];
    const QxTreeItem* item = r.item;
    const Shown shown = Display(window, item);
    const Parts p = PartsOf(window, d, r, shown.text);
    const int middleY = (rect.top + rect.bottom) / 2;
    const int slotMiddle = p.slot + d.indent / 2;
    if ((style & TVS_HASLINES) && p.slot >= 0) {
      // To the item from its parent's line, and down to its next sibling.
      const auto& siblings = item->parent->children;
      // The last sibling's line ends at its middle, and the very first item's begins there, since
      // nothing lies beyond to connect.
      const bool last = siblings.back() == item;
      const bool first = siblings.front() == item && item->parent == &d.root;
      DrawDottedLine(dc, slotMiddle, first ? middleY : rect.top, slotMiddle, last ? middleY : rect.bottom, lineColour);
      DrawDottedLine(dc, slotMiddle, middleY, p.icon - 1, middleY, lineColour);
      // The lines of the ancestors that have siblings below them.
      int lineX = slotMiddle - d.indent;
      // Climbs one ancestor and one indent at a time. A line passes through this row only where
      // the ancestor has a later sibling, and the climb ends when there is no slot left at the
      // window's edge.
      for (const QxTreeItem* up = item->parent; up != &d.root && lineX >= 0; up = up->parent, lineX -= d.indent)
        if (up->parent->children.back() != up) DrawDottedLine(dc, lineX, rect.top, lineX, rect.bottom, lineColour);
    }
    if ((style & TVS_HASBUTTONS) && p.slot >= 0 && shown.hasChildren) {
      RECT box{slotMiddle - kButtonSize / 2, middleY - kButtonSize / 2, slotMiddle + kButtonSize / 2 + 1,
               middleY + kButtonSize / 2 + 1};
      FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
      FrameRect(dc, &box, GetSysColorBrush(COLOR_GRAYTEXT));
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
      HGDIOBJ previous = SelectObject(dc, pen);
      MoveToEx(dc, box.left + 2, middleY, nullptr);
      LineTo(dc, box.right - 2, middleY);
      // The horizontal stroke alone is a minus; a collapsed item gets the vertical one too and
      // shows a plus.
      if (!(item->state & TVIS_EXPANDED)) {
        MoveToEx(dc, slotMiddle, box.top + 2, nullptr);
        LineTo(dc, slotMiddle, box.bottom - 2);
      }
      // The pen has to be out of the device context before it can be deleted.
      SelectObject(dc, previous);
      DeleteObject(pen);
    }
    const bool selected = (item->state & TVIS_SELECTED) != 0;
    // The caret's mark while the tree has the focus (or with
    // TVS_SHOWSELALWAYS, greyed); a drop target takes it while there is one.
    const bool highlighted = (item->state & TVIS_DROPHILITED) || (selected && d.focused && !d.drop);
    const bool grey = selected && !d.focused && (style & TVS_SHOWSELALWAYS) && !(item->state & TVIS_DROPHILITED);
    if (d.images) {
      // An index outside the list draws nothing.
      ImageList_Draw(d.images, selected ? shown.selectedImage : shown.image, dc, p.icon, (rect.top + rect.bottom - image.cy) / 2,
                     ILD_TRANSPARENT);
    }
    RECT label{p.label, rect.top, p.right, rect.bottom};
    if (highlighted) FillRect(dc, &label, GetSysColorBrush(COLOR_HIGHLIGHT));
    else if (grey) FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ previous = SelectObject(dc, (item->state & TVIS_BOLD) ? BoldFont(d) : d.font ? d.font : GetStockObject(SYSTEM_FONT));
    SetTextColor(dc, GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    RECT text = label;
    // Matches the space LabelWidth added.
    text.left += 2;
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    DrawTextW(dc, shown.text.c_str(), static_cast<int>(shown.text.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    if (previous) SelectObject(dc, previous);
    if (selected && d.focused && item == d.caret) DrawFocusRect(dc, &label);
  }
  EndPaint(window, &paint);
}

void Step(HWND window, TreeData& d, int step) {
  const auto rows = Rows(d);
  if (rows.empty()) return;
  int row = RowOf(rows, d.caret);
  // Without a caret among the rows the first row is taken, whatever the step. Otherwise the step
  // is held to the list: in 10 rows, row 3 with a step of 8 ends at row 9.
  row = row < 0 ? 0 : std::clamp(row + step, 0, static_cast<int>(rows.size()) - 1);
  Select(window, d, rows[static_cast<size_t>(row)].item, TVC_BYKEYBOARD);
}

void ExpandAll(HWND window, TreeData& d, QxTreeItem* item) {
  if (!Known(d, item)) return;
  Expand(window, d, item, TVE_EXPAND, TVE_EXPAND);
  // Copied after the expansion, so children inserted during it are included, and copied at all
  // because the parent may change the list while deeper items open. A child deleted meanwhile is
  // caught by the check on entry.
  const std::vector<QxTreeItem*> children = item->children;
  for (QxTreeItem* child : children) ExpandAll(window, d, child);
}

// Typing picks the shown item whose text begins with what was typed.
void Type(HWND window, TreeData& d, char16_t c) {
  const auto rows = Rows(d);
  // Next gets the caret's row, or -1, and a way to read the text of any row; a negative answer
  // selects nothing.
  const intptr_t at = d.typing.Next(c, d.caret ? RowOf(rows, d.caret) : -1, rows.size(),
                                    [&](size_t i) { return Display(window, rows[i].item).text; });
  if (at >= 0) Select(window, d, rows[static_cast<size_t>(at)].item, TVC_BYKEYBOARD);
}

// Label editing: an edit over the label, ended by Enter (kept), Escape
// (given up) or the focus going elsewhere (kept).
LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(edit, kEditProc));
  HWND tree = static_cast<HWND>(GetPropW(edit, kEditOwner));
  switch (message) {
    // Asks for all keys, or a dialog would take Enter and Escape for its default and cancel
    // buttons.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // wParam tells the tree whether to cancel. The edit is destroyed inside this call, so the
        // handler returns at once afterwards.
        SendMessageW(tree, TVM_ENDEDITLABELNOW, wParam == VK_ESCAPE, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == u'\r' || wParam == 27) return 0;
      break;
    case WM_KILLFOCUS: {
      const LRESULT result = CallWindowProcW(previous, edit, message, wParam, lParam);
      // Posted, so that the edit isn't destroyed in the middle of its own focus change. Its handle
      // goes along, so the tree can tell a late message from one about a newer edit.
      if (IsWindow(tree)) PostMessageW(tree, TVM_ENDEDITLABELNOW, FALSE, reinterpret_cast<LPARAM>(edit));
      return result;
    }
    case WM_NCDESTROY:
      // The last message: the properties are removed and the old procedure is put back, then it
      // gets the message through the local copy read at the top.
      RemovePropW(edit, kEditOwner);
      RemovePropW(edit, kEditProc);
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      break;
  }
  return previous ? CallWindowProcW(previous, edit, message, wParam, lParam) : DefWindowProcW(edit, message, wParam, lParam);
}

HWND BeginEdit(HWND window, TreeData& d, QxTreeItem* item) {
  // One label edit at a time.
  if (!item || d.edit) return nullptr;
  KillTimer(window, kEditTimer);
  d.editPending = nullptr;
  // The edit is placed over the item's row, so the row must be there and in view.
  EnsureVisible(window, d, item);
  NMTVDISPINFOW info{};
  Fill(info.item, item);
  const std::u16string text = Display(window, item).text;
  // The parent gets a writable copy; whatever it does to it, the edit opens with the original
  // text.
  std::u16string copy = text;
  info.item.mask |= TVIF_TEXT;
  info.item.pszText = copy.data();
  info.item.cchTextMax = static_cast<int>(copy.size() + 1);
  LRESULT refused = 0;
  Notify(window, info.hdr, TVN_BEGINLABELEDITW, &refused);
  if (refused || !Known(d, item)) return nullptr;
  // Read after the notification, since the parent's handler may have changed the rows.
  const auto rows = Rows(d);
  const int row = RowOf(rows, item);
  if (row < 0) return nullptr;
  const RECT rect = RowRect(window, d, row);
  const Parts p = PartsOf(window, d, rows[static_cast<size_t>(row)], text);
  RECT client;
  GetClientRect(window, &client);
  // Some room to type beyond the present text, and no less than 60 pixels; the window's right edge
  // limits it again below.
  const int width = std::max<int>(p.right - p.label + 40, 60);
  HWND edit = CreateWindowExW(0, u"Edit", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, p.label - 1,
                              rect.top, std::min<int>(width, client.right - p.label + 1), rect.bottom - rect.top, window,
                              nullptr, nullptr, nullptr);
  if (!edit) return nullptr;
  if (d.font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(d.font), FALSE);
  SendMessageW(edit, EM_LIMITTEXT, kTextMax, 0);
  // Both properties are set before the procedure is replaced, because EditProc reads them on each
  // message.
  SetPropW(edit, kEditOwner, window);
  SetPropW(edit, kEditProc, reinterpret_cast<HANDLE>(GetWindowLongPtrW(edit, GWLP_WNDPROC)));
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc));
  d.edit = edit;
  d.editItem = item;
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

void EndEdit(HWND window, TreeData& d, bool cancel) {
  HWND edit = d.edit;
  QxTreeItem* item = d.editItem;
  if (!edit) return;
  // Cleared before anything is sent. The notification and the destruction below can lead back
  // here, and the nested call then finds no edit and returns.
  d.edit = nullptr;
  d.editItem = nullptr;
  std::u16string text;
  const int length = GetWindowTextLengthW(edit);
  // One unit more for the terminator, then cut to what was copied: "abc" makes 4 units, then 3.
  text.resize(static_cast<size_t>(std::max(length, 0)) + 1);
  text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  if (Known(d, item)) {
    NMTVDISPINFOW info{};
    Fill(info.item, item);
    info.item.mask |= TVIF_TEXT;
    // A null text tells the parent that the edit was given up.
    info.item.pszText = cancel ? nullptr : text.data();
    info.item.cchTextMax = static_cast<int>(text.size() + 1);
    LRESULT keep = 0;
    Notify(window, info.hdr, TVN_ENDLABELEDITW, &keep);
    // The new text is stored only if the parent answers nonzero. For a callback text nothing is
    // stored, as the parent keeps it.
    if (!cancel && keep && Known(d, item) && !item->textCallback) item->text = text.substr(0, kTextMax);
  }
  // Asked before the edit is destroyed, which takes the focus away. The tree takes it back only if
  // the edit had it, so a click in another control isn't undone.
  const bool hadFocus = GetFocus() == edit;
  DestroyWindow(edit);
  if (hadFocus) SetFocus(window);
  Refresh(window, d);
}

// The item's picture and label drawn on a bitmap, as an image list of one.
HIMAGELIST DragImage(HWND window, TreeData& d, QxTreeItem* item) {
  if (!item) return nullptr;
  const std::u16string text = Display(window, item).text;
  const SIZE image = ImageSize(d);
  const int labelWidth = LabelWidth(window, d, item, text);
  const int width = (d.images ? image.cx + 2 : 0) + labelWidth, height = RowHeight(window, d);
  HDC screen = GetDC(window);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
  RECT all{0, 0, width, height};
  // The same colour is named as the mask when the bitmap is added to the list, so the background
  // becomes transparent.
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  if (d.images) ImageList_Draw(d.images, Display(window, item).image, dc, 0, (height - image.cy) / 2, ILD_TRANSPARENT);
  HGDIOBJ previousFont = SelectObject(dc, d.font ? d.font : GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT label{d.images ? image.cx + 4 : 2, 0, width, height};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, previousFont);
  // The bitmap must be out of the device context before the image list can read it.
  SelectObject(dc, previousBitmap);
  DeleteDC(dc);
  ReleaseDC(window, screen);
  HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 0);
  if (list && ImageList_AddMasked(list, bitmap, GetSysColor(COLOR_WINDOW)) < 0) {
    ImageList_Destroy(list);
    list = nullptr;
  }
  // The list has its own copy of the pixels. The tree keeps no reference to the list itself, so
  // whoever asked for it has to destroy it.
  DeleteObject(bitmap);
  return list;
}

// Signed, because a captured pointer can be left of or above the window.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

void Scroll(HWND window, TreeData& d, WPARAM code) {
  const int fit = Fit(window, d);
  int top = d.top;
  switch (LOWORD(code)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= fit; break;
    case SB_PAGEDOWN: top += fit; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = static_cast<short>(HIWORD(code)); break;
    case SB_TOP: top = 0; break;
    // Larger than needed on purpose; ScrollTo cuts it back to the last full page.
    case SB_BOTTOM: top = 0x7FFF; break;
    default: return;
  }
  ScrollTo(window, d, top);
}

}  // namespace

LRESULT TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeData* d = DataOf<TreeData>(window);
  // The data is attached at WM_NCCREATE. Messages that come before it, or after it is detached,
  // find none and get the default handling.
  if (message == WM_NCCREATE) {
    Attach<TreeData>(window);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (!d) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      // The edit is given up while the tree's data still exists.
      if (d->edit) EndEdit(window, *d, true);
      break;
    case WM_NCDESTROY:
      // Only the bold font was made here; the other belongs to whoever sent WM_SETFONT.
      if (d->bold) DeleteObject(d->bold);
      Detach<TreeData>(window);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFONT:
      d->font = reinterpret_cast<HFONT>(wParam);
      if (d->bold) DeleteObject(d->bold);
      // BoldFont makes a new one from the new font when a bold item is next drawn.
      d->bold = nullptr;
      UpdateScrollBar(window, *d);
      if (LOWORD(lParam)) Refresh(window, *d);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->font);
    // Asks a dialog to pass on the arrows, which move the caret, and the characters for finding
    // items by typing.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETREDRAW:
      d->redraw = wParam != 0;
      // Catches up on what was held back while redrawing was off.
      if (d->redraw) {
        UpdateScrollBar(window, *d);
        InvalidateRect(window, nullptr, TRUE);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      d->focused = message == WM_SETFOCUS;
      Refresh(window, *d);
      NMHDR nm{};
      NotifyParent(window, nm, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_SIZE: UpdateScrollBar(window, *d); Refresh(window, *d); return 0;
    case TVM_INSERTITEMW: {
      const LRESULT item = Insert(window, *d, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
      Refresh(window, *d);
      return item;
    }
    case TVM_DELETEITEM: {
      if (reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT || lParam == 0) {
        while (!d->root.children.empty()) Delete(window, *d, d->root.children.back());
        d->top = 0;
      } else if (QxTreeItem* item = Item(*d, lParam)) {
        Delete(window, *d, item);
      } else {
        return FALSE;
      }
      UpdateScrollBar(window, *d);
      Refresh(window, *d);
      return TRUE;
    }
    case TVM_EXPAND: {
      QxTreeItem* item = Item(*d, lParam);
      if (!item) return FALSE;
      const bool changed = Expand(window, *d, item, wParam, static_cast<UINT>(wParam));
      // With TVE_COLLAPSERESET a collapsed item also loses its children and its TVIS_EXPANDEDONCE,
      // so it can be filled afresh at the next expansion. An item that is still expanded, because
      // the parent refused, keeps them.
      if ((wParam & TVE_COLLAPSERESET) && Known(*d, item) && !(item->state & TVIS_EXPANDED)) {
        while (!item->children.empty()) Delete(window, *d, item->children.back());
        item->state &= ~static_cast<UINT>(TVIS_EXPANDEDONCE);
        UpdateScrollBar(window, *d);
      }
      return changed ? TRUE : FALSE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(d->items.size());
    case TVM_GETINDENT: return d->indent;
    case TVM_SETINDENT:
      d->indent = std::clamp(static_cast<int>(wParam), 8, 200);
      Refresh(window, *d);
      return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? d->stateImages : d->images);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == TVSIL_STATE ? d->stateImages : d->images;
      HIMAGELIST previous = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      // Pictures of another size change the row height, and with it how many rows fit.
      UpdateScrollBar(window, *d);
      Refresh(window, *d);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETVISIBLECOUNT: return Fit(window, *d);
    case TVM_GETNEXTITEM: return GetNext(*d, wParam, lParam);
    case TVM_SELECTITEM:
      switch (wParam) {
        case TVGN_CARET:
          // Zero clears the selection, but a handle that isn't in this tree is refused and not
          // taken for zero.
          if (lParam && !Item(*d, lParam)) return FALSE;
          return Select(window, *d, Item(*d, lParam), TVC_UNKNOWN);
        case TVGN_DROPHILITE: {
          QxTreeItem* item = Item(*d, lParam);
          if (lParam && !item) return FALSE;
          // The mark moves from the old target to the new; zero just removes it.
          if (Known(*d, d->drop)) d->drop->state &= ~static_cast<UINT>(TVIS_DROPHILITED);
          d->drop = item;
          if (item) item->state |= TVIS_DROPHILITED;
          Refresh(window, *d);
          return TRUE;
        }
        case TVGN_FIRSTVISIBLE: {
          QxTreeItem* item = Item(*d, lParam);
          if (!item) return FALSE;
          EnsureVisible(window, *d, item);
          // Puts the item's row at the top, or as near as the end of the list allows.
          ScrollTo(window, *d, RowOf(Rows(*d), item));
          return TRUE;
        }
        default: return FALSE;
      }
    case TVM_GETITEMW: return GetItem(window, *d, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: return SetItem(window, *d, reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_HITTEST: return HitTest(window, *d, reinterpret_cast<TVHITTESTINFO*>(lParam));
    case TVM_ENSUREVISIBLE: {
      QxTreeItem* item = Item(*d, lParam);
      if (!item) return FALSE;
      EnsureVisible(window, *d, item);
      Refresh(window, *d);
      return TRUE;
    }
    case TVM_SORTCHILDREN: {
      QxTreeItem* parent = lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT ? &d->root : Item(*d, lParam);
      if (!parent) return FALSE;
      SortChildren(window, *parent, wParam != 0);
      Refresh(window, *d);
      return TRUE;
    }
    case TVM_EDITLABELW: return reinterpret_cast<LRESULT>(BeginEdit(window, *d, Item(*d, lParam)));
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(d->edit);
    case TVM_ENDEDITLABELNOW:
      // A late word from an edit that has already gone is ignored.
      if (lParam && reinterpret_cast<HWND>(lParam) != d->edit) return FALSE;
      if (!d->edit) return FALSE;
      EndEdit(window, *d, wParam != 0);
      return TRUE;
    case TVM_CREATEDRAGIMAGE: return reinterpret_cast<LRESULT>(DragImage(window, *d, Item(*d, lParam)));
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect) return FALSE;
      LPARAM handle = 0;
      std::memcpy(&handle, rect, sizeof handle);  // the item comes in where the rectangle goes back
      QxTreeItem* item = Item(*d, handle);
      const auto rows = Rows(*d);
      const int row = RowOf(rows, item);
      // Hidden rows and rows scrolled off the top have no rectangle to give.
      if (row < d->top || row < 0) return FALSE;
      *rect = RowRect(window, *d, row);
      if (wParam) {
        const Parts p = PartsOf(window, *d, rows[static_cast<size_t>(row)], Display(window, item).text);
        rect->left = p.label;
        rect->right = p.right;
      }
      return TRUE;
    }
    case WM_VSCROLL: Scroll(window, *d, wParam); return 0;
    case WM_MOUSEWHEEL: {
      // One wheel notch is 120. A notch away from the user is positive, so it takes top from 10 to
      // 7.
      const int notches = static_cast<short>(HIWORD(wParam)) / 120;
      ScrollTo(window, *d, d->top - notches * 3);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (d->edit) EndEdit(window, *d, false);
      TVHITTESTINFO hit{PointOf(lParam), 0, nullptr};
      HitTest(window, *d, &hit);
      if (GetFocus() != window) SetFocus(window);
      // Looked up again, since moving the focus notifies the parent, which may have deleted the
      // item.
      QxTreeItem* item = Item(*d, reinterpret_cast<LPARAM>(hit.hItem));
      if (message == WM_LBUTTONDBLCLK) {
        // The first click of the pair may have started the pause before a label edit.
        KillTimer(window, kEditTimer);
        d->editPending = nullptr;
        NMHDR nm{};
        LRESULT handled = 0;
        Notify(window, nm, NM_DBLCLK, &handled);
        item = Item(*d, reinterpret_cast<LPARAM>(hit.hItem));
        // A nonzero answer to NM_DBLCLK means the parent has dealt with it, and the item stays as
        // it is.
        if (!handled && item && (hit.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON))) Expand(window, *d, item, TVE_TOGGLE, TVE_TOGGLE);
        return 0;
      }
      if (!item) return 0;
      if (hit.flags & TVHT_ONITEMBUTTON) {
        Expand(window, *d, item, TVE_TOGGLE, TVE_TOGGLE);
        return 0;
      }
      if (hit.flags & TVHT_ONITEM) {
        // Asked before Select makes the item the caret; otherwise a first click would count as a
        // second one and open the edit.
        const bool again = item == d->caret;
        Select(window, *d, item, TVC_BYMOUSE);
        if (!Known(*d, item)) return 0;
        // A press on the caret's label edits it after a pause, unless a
        // double click comes first.
        if (again && (hit.flags & TVHT_ONITEMLABEL) && (Style(window) & TVS_EDITLABELS)) {
          d->editPending = item;
          SetTimer(window, kEditTimer, 500, nullptr);
        }
        // Remembered for WM_MOUSEMOVE, which decides whether the press becomes a drag.
        d->pressed = item;
        d->pressedAt = hit.pt;
        SetCapture(window);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!d->pressed || !(wParam & MK_LBUTTON)) return 0;
      const POINT at = PointOf(lParam);
      // Small movements still count as a click; a drag starts at 5 pixels in either direction.
      if (std::abs(at.x - d->pressedAt.x) <= kDragDistance && std::abs(at.y - d->pressedAt.y) <= kDragDistance) return 0;
      QxTreeItem* item = d->pressed;
      // Cleared, so that one press reports one drag at most. The pending label edit goes too.
      d->pressed = nullptr;
      KillTimer(window, kEditTimer);
      d->editPending = nullptr;
      // Let go before the notification, so the parent can take the capture for its own drag.
      if (GetCapture() == window) ReleaseCapture();
      if (Style(window) & TVS_DISABLEDRAGDROP) return 0;
      NMTREEVIEWW nm{};
      nm.action = 0;
      Fill(nm.itemNew, item);
      // The point of the press, not the place the pointer has reached since.
      nm.ptDrag = d->pressedAt;
      Notify(window, nm.hdr, TVN_BEGINDRAGW);
      return 0;
    }
    case WM_LBUTTONUP: {
      d->pressed = nullptr;
      if (GetCapture() == window) ReleaseCapture();
      NMHDR nm{};
      Notify(window, nm, NM_CLICK);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window) d->pressed = nullptr;
      return 0;
    case WM_RBUTTONDOWN: {
      if (d->edit) EndEdit(window, *d, false);
      if (GetFocus() != window) SetFocus(window);
      return 0;
    }
    case WM_RBUTTONUP: {
      NMHDR nm{};
      LRESULT handled = 0;
      Notify(window, nm, NM_RCLICK, &handled);
      if (!handled) {
        POINT screen = PointOf(lParam);
        // WM_CONTEXTMENU carries screen coordinates, while the mouse message has client ones.
        ClientToScreen(window, &screen);
        HWND parent = GetParent(window);
        if (parent) SendMessageW(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(screen.x, screen.y));
      }
      return 0;
    }
    case WM_TIMER:
      if (wParam == kEditTimer) {
        // A window timer repeats until it is killed; this one should fire once.
        KillTimer(window, kEditTimer);
        QxTreeItem* item = d->editPending;
        d->editPending = nullptr;
        // The caret may have moved during the pause, and then no edit opens.
        if (Known(*d, item) && item == d->caret) BeginEdit(window, *d, item);
        return 0;
      }
      break;
    case WM_KEYDOWN: {
      NMTVKEYDOWN key{};
      key.wVKey = static_cast<WORD>(wParam);
      key.flags = static_cast<UINT>(lParam);
      Notify(window, key.hdr, TVN_KEYDOWN);
      // Read after TVN_KEYDOWN, whose handler may have deleted or moved the caret.
      QxTreeItem* caret = Known(*d, d->caret) ? d->caret : nullptr;
      switch (wParam) {
        case VK_UP: Step(window, *d, -1); return 0;
        case VK_DOWN: Step(window, *d, 1); return 0;
        // A page less one row, so that one row carries over: with 10 fitting, the caret moves 9.
        case VK_PRIOR: Step(window, *d, -std::max(1, Fit(window, *d) - 1)); return 0;
        case VK_NEXT: Step(window, *d, std::max(1, Fit(window, *d) - 1)); return 0;
        // Far more than any real list, so Step clamps to an end, yet small enough that adding a
        // row number doesn't overflow.
        case VK_HOME: Step(window, *d, -0x7FFFFFF); return 0;
        case VK_END: Step(window, *d, 0x7FFFFFF); return 0;
        case VK_ADD: if (caret) Expand(window, *d, caret, TVE_EXPAND, TVE_EXPAND); return 0;
        case VK_SUBTRACT: if (caret) Expand(window, *d, caret, TVE_COLLAPSE, TVE_COLLAPSE); return 0;
        case VK_MULTIPLY: if (caret) ExpandAll(window, *d, caret); return 0;
        case VK_RIGHT:
          if (!caret) return 0;
          // The first press opens the item, the next goes to its first child. Left does the
          // reverse: it closes an open item, then goes to the parent.
          if (!(caret->state & TVIS_EXPANDED)) Expand(window, *d, caret, TVE_EXPAND, TVE_EXPAND);
          else if (!caret->children.empty()) Select(window, *d, caret->children.front(), TVC_BYKEYBOARD);
          return 0;
        case VK_LEFT:
          if (!caret) return 0;
          if (caret->state & TVIS_EXPANDED) Expand(window, *d, caret, TVE_COLLAPSE, TVE_COLLAPSE);
          else if (caret->parent != &d->root) Select(window, *d, caret->parent, TVC_BYKEYBOARD);
          return 0;
        case VK_BACK:
          if (caret && caret->parent != &d->root) Select(window, *d, caret->parent, TVC_BYKEYBOARD);
          return 0;
        case VK_RETURN: {
          NMHDR nm{};
          Notify(window, nm, NM_RETURN);
          return 0;
        }
        default: break;
      }
      break;
    }
    case WM_CHAR:
      // The keypad's + - * reach WM_KEYDOWN; these are the same keys typed.
      if (wParam == u'+' || wParam == u'-' || wParam == u'*' || wParam < 0x20) return 0;
      Type(window, *d, static_cast<char16_t>(wParam));
      return 0;
    case WM_PAINT: Paint(window, *d); return 0;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui
