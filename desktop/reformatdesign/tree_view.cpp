/*
 * Shows a document's screens as a tree of nested collections and lets the user click, mark, drag,
 * rename and delete in it. Screen items carry a raw CScreenGroup pointer as item data, while
 * collection items are inserted with zero there. The tree is filled from the document's linked
 * list, and after a drop or a collection change RebuildScreenOrder writes order and paths back
 * from the tree. Several items can be marked at once through the TVIS_SELECTED state, separately
 * from the control's single caret. m_hCurrent, m_hAnchor, m_hDefaultCollection and m_hDropTarget
 * hold item handles, so code that deletes or re-creates items has to keep them valid.
 */
#include "desktop/reformatdesign/tree_view.h"

#include <algorithm>

#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/screen_names.h"

using gridmorph::Utf8_of;
using gridmorph::Wide_of;

namespace {

// Used by ParentForScreen only when a screen names no collection and the tree does not begin with
// one.
constexpr char kMainCollection[] = "Main Screen Collection";

// Without an application object the fallback is returned directly, so a view can be constructed
// before or outside a running CWinApp.
UINT Profile_int(const WCHAR* entry, int fallback) {
  CWinApp* app = AfxGetApp();
  return app ? app->GetProfileInt(u"Settings", entry, fallback) : static_cast<UINT>(fallback);
}

}  // namespace

namespace gridmorph {
// Prefix for the labels of screens with layout items. The literal is used when the resource string
// cannot be loaded, so a label still gets its mark.
CString Layout_mark() {
  CString mark;
  if (!mark.LoadString(IDS_LAYOUT_MARK)) mark = u"* ";
  return mark;
}
}  // namespace gridmorph

// Lets MFC create the view from its runtime class, which is why the class needs a constructor
// without arguments.
IMPLEMENT_DYNCREATE(CTreeScreensView, CTreeView)

BEGIN_MESSAGE_MAP(CTreeScreensView, CTreeView)
  ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
  ON_NOTIFY_REFLECT(TVN_GETDISPINFO, OnGetDispInfo)
  ON_NOTIFY_REFLECT(TVN_BEGINLABELEDIT, OnBeginLabelEdit)
  ON_NOTIFY_REFLECT(TVN_ENDLABELEDIT, OnEndLabelEdit)
  ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
  ON_NOTIFY_REFLECT(TVN_BEGINRDRAGW, OnBeginDrag)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  QX_ON_MOUSE(WM_RBUTTONUP, OnRButtonUp)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_COMMAND(ID_ADD_COLLECTION, AddCollection)
  ON_COMMAND(ID_RENAME_COLLECTION, RenameCollection)
  ON_COMMAND(ID_DELETE_COLLECTION, DeleteCollection)
  ON_COMMAND(ID_VIEW_TREE_THUMBNAILS, OnThumbnails)
  ON_COMMAND(ID_VIEW_TREE, OnTree)
  ON_COMMAND(ID_VIEW_TREE_BUTTONS, OnTreeButtons)
  ON_COMMAND(ID_VIEW_LARGE_THUMBNAILS, OnLargeThumbnails)
  ON_COMMAND(ID_VIEW_SMALL_THUMBNAILS, OnSmallThumbnails)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CTreeScreensView::CTreeScreensView() { m_bShowThumbnails = Profile_int(u"ShowThumbnails", 1) != 0; }

// The image list last handed to SetThumbnails belongs to this view and is destroyed with it.
CTreeScreensView::~CTreeScreensView() { ReleaseThumbnails(); }

// Yields null when no document is attached or when it is of another type; callers test for that
// before they use the result.
CGridmorphDoc* CTreeScreensView::GetDocument() const { return dynamic_cast<CGridmorphDoc*>(m_pDocument); }

BOOL CTreeScreensView::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CTreeView::PreCreateWindow(cs)) return FALSE;
  cs.style |= WS_CHILD | WS_VISIBLE | WS_BORDER;
  return TRUE;
}

// ---- filling

CString CTreeScreensView::LabelOf(const CScreenGroup* screen) const {
  // Only the name part of the stored path is shown, because the collection part is already
  // expressed by the parent items. A screen named Login with layout items reads "* Login" when the
  // fallback mark is in use.
  CString name(Wide_of(gridmorph::Split_screen_path(*screen->m_pCaptured).name).c_str());
  return screen->HasLayoutItems() ? gridmorph::Layout_mark() + name : name;
}

// Appends a bold item after its siblings and returns its handle, or null if the insertion fails.
// It does not look for duplicates, so callers check with ChildNamed first or know that the level
// is empty or has no collection to reuse.
HTREEITEM CTreeScreensView::AppendCollection(const CString& name, HTREEITEM parent) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  insert.item.pszText = const_cast<WCHAR*>(name.GetString());
  insert.item.lParam = 0;
  insert.item.state = TVIS_BOLD;
  insert.item.stateMask = TVIS_BOLD;
  // The image is not stored: the control asks for it through OnGetDispInfo when it needs one, so
  // thumbnails can be switched on or off without touching the items.
  insert.item.iImage = I_IMAGECALLBACK;
  insert.item.iSelectedImage = I_IMAGECALLBACK;
  return GetTreeCtrl().InsertItem(&insert);
}

// Looks at direct children only, and only at collections, so a screen with the same text does not
// count as a match. Callers pass null for the top level instead of TVI_ROOT. With duplicate names
// the first sibling wins.
HTREEITEM CTreeScreensView::ChildNamed(HTREEITEM parent, const CString& name) const {
  CTreeCtrl& tree = GetTreeCtrl();
  for (HTREEITEM child = tree.GetChildItem(parent); child; child = tree.GetNextSiblingItem(child))
    if (IsCollection(child) && tree.GetItemText(child) == name) return child;
  return nullptr;
}

// Walks the path one component at a time, reusing collections that exist and adding those that do
// not, and returns the innermost one. For "A\B" the first pass takes A (start 0, end 1), the
// second takes B below it (start 2, end 3), and start 4 ends the loop.
HTREEITEM CTreeScreensView::EnsureCollectionPath(const std::string& path) {
  HTREEITEM parent = TVI_ROOT;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const CString component(Wide_of(path.substr(start, end - start)).c_str());
    // Empty components are skipped, so leading, trailing or doubled backslashes create no nameless
    // collections. A path with nothing else in it leaves parent at TVI_ROOT and the result is
    // null.
    if (!component.IsEmpty()) {
      HTREEITEM child = ChildNamed(parent == TVI_ROOT ? nullptr : parent, component);
      parent = child ? child : AppendCollection(component, parent);
      if (!parent) return nullptr;
    }
    start = end + 1;
  }
  return parent == TVI_ROOT ? nullptr : parent;
}

void CTreeScreensView::EnsureCollectionPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) EnsureCollectionPath(path);
}

// Finds or creates the collection item a screen belongs under. A screen without a collection goes
// to the default one, and its stored name is changed to match, so this call can modify the
// document and not just the tree.
HTREEITEM CTreeScreensView::ParentForScreen(CScreenGroup* screen) {
  const gridmorph::ScreenPath path = gridmorph::Split_screen_path(*screen->m_pCaptured);
  if (!path.collection.empty()) return EnsureCollectionPath(path.collection);
  CTreeCtrl& tree = GetTreeCtrl();
  // The default is chosen once and kept: the first top-level item if it is a collection, otherwise
  // a newly added one. Later screens without a collection then land in the same place.
  if (!m_hDefaultCollection) {
    HTREEITEM first = tree.GetRootItem();
    if (first && IsCollection(first)) {
      m_hDefaultCollection = first;
    } else {
      m_hDefaultCollection = AppendCollection(CString(Wide_of(kMainCollection).c_str()), TVI_ROOT);
    }
  }
  if (!m_hDefaultCollection) return nullptr;
  // The stored name takes the screen's own name, never the label: the
  // label carries the layout mark, which is no part of the name.
  const std::string collection = Utf8_of(tree.GetItemText(m_hDefaultCollection).GetString());
  screen->m_pCaptured->name = gridmorph::Join_screen_path(collection, path.name);
  return m_hDefaultCollection;
}

// Rebuilds the whole tree from the document's screen list, then applies the button style, expands
// everything and puts the caret on the current screen. Screens without captured data get no item,
// since their path and label are read from it.
void CTreeScreensView::OnInitialUpdate() {
  CTreeCtrl& tree = GetTreeCtrl();
  tree.DeleteAllItems();
  // DeleteAllItems has ended every item handle, so none of the remembered ones may survive into
  // the new tree. ParentForScreen also relies on the default being null in order to choose it
  // afresh.
  m_hDefaultCollection = nullptr;
  m_hCurrent = nullptr;
  m_hAnchor = nullptr;
  m_hDropTarget = nullptr;
  if (CGridmorphDoc* doc = GetDocument()) {
    for (CScreenGroup* screen = doc->m_pFirstScreen; screen; screen = screen->m_pNext) {
      if (!screen->m_pCaptured) continue;
      HTREEITEM parent = ParentForScreen(screen);
      if (!parent) continue;
      const CString label = LabelOf(screen);
      TVINSERTSTRUCTW insert{};
      insert.hParent = parent;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      insert.item.pszText = const_cast<WCHAR*>(label.GetString());
      // The document's own object is referenced, not copied. Once a screen is deleted this pointer
      // must no longer be read, which is what DetachScreen is for.
      insert.item.lParam = reinterpret_cast<LPARAM>(screen);
      insert.item.iImage = I_IMAGECALLBACK;
      insert.item.iSelectedImage = I_IMAGECALLBACK;
      tree.InsertItem(&insert);
    }
  }
  const DWORD base = TVS_HASLINES | TVS_EDITLABELS;
  const DWORD buttons = TVS_HASBUTTONS | TVS_LINESATROOT;
  // The button styles are removed first and added back only if the profile asks for them, so the
  // result does not depend on the style the window had before.
  ModifyStyle(buttons, base | (Profile_int(u"ShowTreeButtons", 0) ? buttons : 0));
  ExpandAll();
  OnUpdate(nullptr, 0, nullptr);
}

void CTreeScreensView::OnUpdate(CView*, LPARAM, CObject*) { SelectCurrentScreenItem(false); }

// Expands the given item and everything after it in tree order, not only its own subtree, because
// NextItem climbs out of a finished branch and goes on to the end.
void CTreeScreensView::ExpandFrom(HTREEITEM item) {
  CTreeCtrl& tree = GetTreeCtrl();
  for (; item; item = NextItem(item))
    if (tree.ItemHasChildren(item)) tree.Expand(item, TVE_EXPAND);
}

std::vector<std::string> CTreeScreensView::ListCollectionPaths() const {
  std::vector<std::string> paths;
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item))
    if (IsCollection(item)) paths.push_back(FullPathOf(item));
  return paths;
}

// Removes the first collection with this path together with all that lies below it; unlike
// DeleteCurrentCollection it moves nothing elsewhere. Handles are cleared before the deletion, and
// the walk stops right after it because item can no longer be passed to NextItem.
void CTreeScreensView::DeleteCollectionByPath(const std::string& path) {
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item)) {
    if (IsCollection(item) && FullPathOf(item) == path) {
      if (m_hCurrent == item) m_hCurrent = nullptr;
      if (m_hDefaultCollection == item) m_hDefaultCollection = nullptr;
      m_hAnchor = nullptr;
      GetTreeCtrl().DeleteItem(item);
      return;
    }
  }
}

// Leaves the item in place but zeroes its data, so ScreenOf gives null for it and
// RebuildScreenOrder passes over it instead of following a pointer to a deleted screen.
void CTreeScreensView::DetachScreen(CScreenGroup* screen) {
  if (HTREEITEM item = ItemOfScreen(screen)) GetTreeCtrl().SetItemData(item, 0);
}

// ---- items

HTREEITEM CTreeScreensView::NextItem(HTREEITEM item) const {
  // Steps through the tree depth first, including collapsed branches: the first child, otherwise
  // the next sibling of the item or of its nearest ancestor that has one. For A holding a1 and a2,
  // followed by B, the order is A, a1, a2, B, null.
  CTreeCtrl& tree = GetTreeCtrl();
  if (HTREEITEM child = tree.GetChildItem(item)) return child;
  for (HTREEITEM at = item; at; at = tree.GetParentItem(at))
    if (HTREEITEM next = tree.GetNextSiblingItem(at)) return next;
  return nullptr;
}

CScreenGroup* CTreeScreensView::ScreenOf(HTREEITEM item) const {
  return item ? reinterpret_cast<CScreenGroup*>(GetTreeCtrl().GetItemData(item)) : nullptr;
}

HTREEITEM CTreeScreensView::ItemOfScreen(const CScreenGroup* screen) const {
  if (!screen) return nullptr;
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item))
    if (ScreenOf(item) == screen) return item;
  return nullptr;
}

// Builds the path of the enclosing collections, without the item's own text, by climbing and
// prepending. For a screen inside B inside A, path becomes "B" and then "A\B". A top-level item
// gives an empty string.
std::string CTreeScreensView::CollectionPathOf(HTREEITEM item) const {
  CTreeCtrl& tree = GetTreeCtrl();
  std::string path;
  for (HTREEITEM at = item ? tree.GetParentItem(item) : nullptr; at; at = tree.GetParentItem(at)) {
    const std::string name = Utf8_of(tree.GetItemText(at).GetString());
    path = path.empty() ? name : name + "\\" + path;
  }
  return path;
}

// Adds the item's visible text to its parents' path. For a collection this is its path; for a
// screen the text may include the layout mark, so the result is not the stored name.
std::string CTreeScreensView::FullPathOf(HTREEITEM item) const {
  const std::string parent = CollectionPathOf(item);
  const std::string name = Utf8_of(GetTreeCtrl().GetItemText(item).GetString());
  return parent.empty() ? name : parent + "\\" + name;
}

bool CTreeScreensView::IsMarked(HTREEITEM item) const {
  return (GetTreeCtrl().GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
}

void CTreeScreensView::Mark(HTREEITEM item, bool on) {
  GetTreeCtrl().SetItemState(item, on ? TVIS_SELECTED : 0, TVIS_SELECTED);
}

// The result is in tree order, whatever order the items were clicked in, and DropOn depends on
// that to keep dragged screens in sequence.
std::vector<HTREEITEM> CTreeScreensView::MarkedItems() const {
  std::vector<HTREEITEM> marked;
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item))
    if (IsMarked(item)) marked.push_back(item);
  return marked;
}

void CTreeScreensView::UnmarkAll() {
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item)) Mark(item, false);
}

// Marks the screens between two items, both ends included, and unmarks the other items it passes.
// The ends may come in either order: with visible items C, a, b, c and a range from c to a, the
// mark starts at a and closes at c. Collections inside the range stay unmarked, and items in
// collapsed branches are not visited, so they keep their state.
void CTreeScreensView::MarkRange(HTREEITEM from, HTREEITEM to) {
  CTreeCtrl& tree = GetTreeCtrl();
  bool inside = false;
  for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextItem(item, TVGN_NEXTVISIBLE)) {
    const bool edge = item == from || item == to;
    if (edge && !inside) {
      inside = true;
      Mark(item, !IsCollection(item));
      // With both ends on one item no second edge will come, so the range has to close here or it
      // would run to the end of the tree.
      if (from == to) inside = false;
      continue;
    }
    Mark(item, inside && !IsCollection(item));
    if (edge) inside = false;
  }
}

// ---- selection

void CTreeScreensView::SelectScreenOfItem(HTREEITEM item) {
  CGridmorphDoc* doc = GetDocument();
  CScreenGroup* screen = ScreenOf(item);
  if (!doc || !screen || !GetTreeCtrl().GetParentItem(item) || doc->IndexOfScreen(screen) < 0) return;
  doc->m_pCurrentScreen = screen;
  doc->ClearSelection();
  doc->CurrentChanged();
}

// The opposite direction to SelectScreenOfItem: moves the caret to the document's current screen
// and scrolls it into view. With change set, the document is told first, so the current screen is
// read only after that call.
void CTreeScreensView::SelectCurrentScreenItem(bool change) {
  CGridmorphDoc* doc = GetDocument();
  if (!doc) return;
  if (change) doc->CurrentChanged();
  HTREEITEM item = ItemOfScreen(doc->m_pCurrentScreen);
  if (!item) return;
  CTreeCtrl& tree = GetTreeCtrl();
  if (tree.GetSelectedItem() != item) {
    // Our own move of the caret must not select the screen again.
    const bool marked = IsMarked(item);
    // Moving the caret changes the selected state that also serves as the mark, so the mark is
    // read beforehand and put back afterwards. OnSelChanged finds the document's current screen
    // already equal to this item's and does not select it again.
    tree.SelectItem(item);
    if (marked) Mark(item, true);
  }
  m_hCurrent = item;
  tree.EnsureVisible(item);
}

CString CTreeScreensView::CurrentCollectionName() const {
  if (!IsCollection(m_hCurrent)) return CString();
  return GetTreeCtrl().GetItemText(m_hCurrent);
}

// For a screen this is the path of the collection it sits in, for a collection its own path, and
// empty when nothing is current.
std::string CTreeScreensView::CurrentCollectionPath() const {
  if (!m_hCurrent) return {};
  if (IsCollection(m_hCurrent)) return FullPathOf(m_hCurrent);
  return CollectionPathOf(m_hCurrent);
}

bool CTreeScreensView::IsTopCollectionCurrent() const {
  return IsCollection(m_hCurrent) && !GetTreeCtrl().GetParentItem(m_hCurrent);
}

// Tells whether the current collection's contents would have somewhere to go. A nested collection
// can always hand them to its parent, hence true; a top-level one needs another top-level item
// with different text. An empty name means the current collection's own.
bool CTreeScreensView::HasOtherCollection(const CString& name) const {
  if (!IsTopCollectionCurrent()) return true;
  CTreeCtrl& tree = GetTreeCtrl();
  const CString own = name.IsEmpty() ? tree.GetItemText(m_hCurrent) : name;
  for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
    if (tree.GetItemText(item) != own) return true;
  return false;
}

// ---- moves

bool CTreeScreensView::AcceptsDropTarget(HTREEITEM target) const {
  if (!target) return false;
  const std::vector<HTREEITEM> marked = MarkedItems();
  if (marked.size() == 1 && IsCollection(marked[0])) {
    if (!IsCollection(target)) return false;
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM at = tree.GetParentItem(target); at; at = tree.GetParentItem(at))
      if (at == marked[0]) return false;
  }
  return true;
}

// The control cannot reparent an item, so this inserts a copy with its whole subtree at the new
// place and returns it. The original stays, emptied of children, and the caller must delete it
// once the copy is known to exist. Null means that no copy was made.
HTREEITEM CTreeScreensView::MoveItem(HTREEITEM item, HTREEITEM parent, HTREEITEM after) {
  CTreeCtrl& tree = GetTreeCtrl();
  WCHAR text[512] = {};
  TVITEMW source{};
  source.hItem = item;
  source.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  source.pszText = text;
  source.cchTextMax = 511;
  source.stateMask = TVIS_BOLD | TVIS_SELECTED;
  // This call fetches the item data, images and state; its text buffer holds at most 511
  // characters, which is why the label is read separately below.
  if (!tree.SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&source))) return nullptr;
  const CString label = tree.GetItemText(item);  // whole, whatever its length
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
  insert.item.pszText = const_cast<WCHAR*>(label.GetString());
  insert.item.lParam = source.lParam;
  insert.item.iImage = source.iImage;
  insert.item.iSelectedImage = source.iSelectedImage;
  insert.item.state = source.state & TVIS_BOLD;
  insert.item.stateMask = TVIS_BOLD;
  HTREEITEM copy = tree.InsertItem(&insert);
  if (!copy) return nullptr;
  if (source.state & TVIS_SELECTED) Mark(copy, true);
  // The child handles are gathered before any is deleted, since asking a deleted item for its next
  // sibling would not work.
  std::vector<HTREEITEM> children;
  for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
    children.push_back(child);
  for (HTREEITEM child : children) {
    MoveItem(child, copy, TVI_LAST);
    tree.DeleteItem(child);
  }
  // The copy has a new handle, so members naming the original are redirected before the caller
  // deletes it. The range anchor is dropped instead of moved.
  if (m_hDefaultCollection == item) m_hDefaultCollection = copy;
  if (m_hCurrent == item) m_hCurrent = copy;
  if (m_hAnchor == item) m_hAnchor = nullptr;
  return copy;
}

// Finishes a drag: moves the marked items to the target, brings the document's list in line and
// clears the drag state. The clean-up also runs when target is null or refused, so a drop that
// moves nothing still ends the drag properly.
void CTreeScreensView::DropOn(HTREEITEM target) {
  CGridmorphDoc* doc = GetDocument();
  CTreeCtrl& tree = GetTreeCtrl();
  std::vector<HTREEITEM> marked = MarkedItems();
  const bool singleScreen = marked.size() == 1 && !IsCollection(marked[0]);
  CScreenGroup* dragged = singleScreen ? ScreenOf(marked[0]) : nullptr;
  if (doc && target && !marked.empty() && !IsMarked(target) && AcceptsDropTarget(target)) {
    HTREEITEM parent = nullptr;
    // On a collection the items go in at the top; on a screen they go right behind it, in the same
    // parent.
    HTREEITEM after = TVI_FIRST;
    if (marked.size() == 1 && IsCollection(marked[0])) {
      parent = IsCollection(target) ? target : nullptr;
    } else if (!IsCollection(target)) {
      parent = tree.GetParentItem(target);
      after = target;
      // Dropping a screen on the one just before it would normally put it back where it was. With
      // T followed by D, dropping D on T therefore moves T behind D instead, giving D, T.
      if (parent && singleScreen && tree.GetParentItem(marked[0]) == parent && ScreenOf(target) &&
          ScreenOf(target)->m_pNext == dragged) {
        // The dragged screen directly follows the target: the two swap.
        HTREEITEM moved = MoveItem(target, parent, marked[0]);
        if (moved) {
          tree.DeleteItem(target);
          marked.clear();
        }
        // The old target item is gone after a successful swap, so the parent stands in for it in
        // the expansion below. A null parent skips the general move.
        target = parent;
        parent = nullptr;
      } else {
        target = parent;
      }
    } else {
      parent = target;
    }
    if (parent) {
      for (HTREEITEM item : marked) {
        HTREEITEM copy = MoveItem(item, parent, after);
        if (!copy) break;
        tree.DeleteItem(item);
        // Each item is placed behind the one before it, which keeps their order: a and b dropped
        // on screen S give S, a, b.
        after = copy;
      }
    }
    RebuildScreenOrder();
    if (dragged && doc->IndexOfScreen(dragged) >= 0) doc->m_pCurrentScreen = dragged;
  }
  m_bDragging = false;
  tree.SelectDropTarget(nullptr);
  // A single dragged screen keeps its mark, which MoveItem carried over to the new item; other
  // sets are unmarked.
  if (!singleScreen) UnmarkAll();
  if (target) ExpandFrom(target);
  m_hDropTarget = nullptr;
  if (doc) doc->ChangeStep(true);
}

// Relinks the document's screens in tree order and corrects each stored name whose collection part
// no longer matches its place. Call it after moving items or changing a collection's text, or the
// list and the stored paths keep the old arrangement.
void CTreeScreensView::RebuildScreenOrder() {
  CGridmorphDoc* doc = GetDocument();
  if (!doc) return;
  CScreenGroup* first = nullptr;
  CScreenGroup* last = nullptr;
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item)) {
    CScreenGroup* screen = ScreenOf(item);
    if (!screen) continue;  // a collection, or a screen already deleted
    if (last) {
      last->m_pNext = screen;
    } else {
      first = screen;
    }
    last = screen;
    if (!screen->m_pCaptured) continue;
    const std::string collection = CollectionPathOf(item);
    const gridmorph::ScreenPath path = gridmorph::Split_screen_path(*screen->m_pCaptured);
    // Only the collection part is replaced; the screen's own name comes from the stored path and
    // not from the label, which may carry the layout mark.
    if (collection != path.collection) screen->m_pCaptured->name = gridmorph::Join_screen_path(collection, path.name);
  }
  if (!first) return;  // an empty tree leaves the document's list alone
  // The former successor of the last screen may now stand earlier in the list, so the end must be
  // cut or the list would loop.
  last->m_pNext = nullptr;
  doc->m_pFirstScreen = first;
  doc->m_pLastScreen = last;
}

// ---- collections

bool CTreeScreensView::InsertCollection(const CString& name, bool topLevel) {
  if (name.IsEmpty()) return false;
  CTreeCtrl& tree = GetTreeCtrl();
  HTREEITEM parent = TVI_ROOT;
  if (!topLevel && m_hCurrent) parent = IsCollection(m_hCurrent) ? m_hCurrent : tree.GetParentItem(m_hCurrent);
  if (!parent) parent = TVI_ROOT;
  if (ChildNamed(parent == TVI_ROOT ? nullptr : parent, name)) return false;
  HTREEITEM item = AppendCollection(name, parent);
  if (item && parent != TVI_ROOT) tree.Expand(parent, TVE_EXPAND);
  return item != nullptr;
}

void CTreeScreensView::AddCollection() {
  if (!GetDocument()) return;
  CAddCollection dialog(this);
  dialog.m_bOfferTopLevel = true;
  dialog.m_nTopLevel = 1;
  if (dialog.DoModal() != IDOK || dialog.m_name.IsEmpty()) return;
  InsertCollection(dialog.m_name, dialog.m_nTopLevel != 0);
}

void CTreeScreensView::RenameCollection() {
  if (IsCollection(m_hCurrent)) GetTreeCtrl().EditLabel(m_hCurrent);
}

// Sets the item text and carries the change into the stored names. A screen has just its own name
// changed; for a collection the text has to be set first, because RebuildScreenOrder reads the new
// paths from the labels of the items.
bool CTreeScreensView::RenameItem(HTREEITEM item, const CString& text) {
  CGridmorphDoc* doc = GetDocument();
  // An empty name would make the collection vanish from every stored path.
  if (!doc || !item || text.IsEmpty()) return false;
  GetTreeCtrl().SetItemText(item, text);
  if (CScreenGroup* screen = ScreenOf(item)) {
    if (screen->m_pCaptured) gridmorph::Set_screen_name(*screen->m_pCaptured, Utf8_of(text.GetString()));
  } else {
    RebuildScreenOrder();
  }
  doc->ChangeStep(false);
  return true;
}

void CTreeScreensView::DeleteCollection() {
  if (!GetDocument() || !IsCollection(m_hCurrent) || !HasOtherCollection(CString())) return;
  CString question;
  question.Format(u"Do you want to delete the screen collection \"%s\"?\n\n"
                  u"Everything in this collection will be moved to another collection.",
                  GetTreeCtrl().GetItemText(m_hCurrent).GetString());
  CString loaded;
  // The resource text, when present, replaces the built-in question. It is used as a format string
  // with the collection name as its only argument, so it may contain no placeholder beyond one %s.
  if (loaded.LoadString(IDS_DELETE_COLLECTION_QUESTION))
    question.Format(loaded.GetString(), GetTreeCtrl().GetItemText(m_hCurrent).GetString());
  if (AfxMessageBox(question.GetString(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  DeleteCurrentCollection();
}

// Removes the current collection without losing its contents: they move to the end of the parent
// collection, or, for a top-level one, of the first other top-level collection with a different
// name. Without such a receiver nothing is changed.
void CTreeScreensView::DeleteCurrentCollection() {
  CGridmorphDoc* doc = GetDocument();
  CTreeCtrl& tree = GetTreeCtrl();
  if (!doc || !IsCollection(m_hCurrent)) return;
  HTREEITEM gone = m_hCurrent;
  HTREEITEM receiver = tree.GetParentItem(gone);
  if (!receiver) {
    const CString name = tree.GetItemText(gone);
    for (HTREEITEM item = tree.GetRootItem(); item && !receiver; item = tree.GetNextSiblingItem(item))
      if (item != gone && IsCollection(item) && tree.GetItemText(item) != name) receiver = item;
  }
  if (!receiver) return;
  std::vector<HTREEITEM> children;
  for (HTREEITEM child = tree.GetChildItem(gone); child; child = tree.GetNextSiblingItem(child))
    children.push_back(child);
  for (HTREEITEM child : children) {
    if (MoveItem(child, receiver, TVI_LAST)) tree.DeleteItem(child);
  }
  // Has to be found while gone is still a valid handle.
  HTREEITEM next = NextItem(gone);
  if (m_hDefaultCollection == gone) m_hDefaultCollection = nullptr;
  m_hAnchor = nullptr;
  tree.DeleteItem(gone);
  // Assigned after the deletion because removing the caret item can raise OnSelChanged, which
  // writes m_hCurrent as well.
  m_hCurrent = next ? next : NextItem(tree.GetRootItem());
  RebuildScreenOrder();
  doc->ChangeStep(false);
}

// ---- display

void CTreeScreensView::ReleaseThumbnails() {
  if (m_hThumbnails) ImageList_Destroy(m_hThumbnails);
  m_hThumbnails = nullptr;
}

// Takes ownership of the list, destroys the previous one and returns the width the tree needs.
// While thumbnails are off the list is kept but not attached to the control. A null list leaves
// both thumbnail sizes at zero.
int CTreeScreensView::SetThumbnails(HIMAGELIST list) {
  ReleaseThumbnails();
  m_hThumbnails = list;
  m_cxThumbnail = m_cyThumbnail = 0;
  if (list) ImageList_GetIconSize(list, &m_cxThumbnail, &m_cyThumbnail);
  if (m_bShowThumbnails && m_hWnd) {
    GetTreeCtrl().SetImageList(list, TVSIL_NORMAL);
    GetTreeCtrl().SetImageList(list, TVSIL_STATE);
    if (m_hCurrent) GetTreeCtrl().EnsureVisible(m_hCurrent);
  }
  return WidthWithThumbnails();
}

int CTreeScreensView::Depth(HTREEITEM item) const {
  int depth = 0;
  for (HTREEITEM at = item; at; at = GetTreeCtrl().GetParentItem(at)) ++depth;
  return depth;
}

int CTreeScreensView::LabelWidth(HTREEITEM item) {
  if (!m_hWnd) return 0;
  const CString text = GetTreeCtrl().GetItemText(item);
  HDC dc = ::GetDC(m_hWnd);
  // A fresh DC has the system font selected, so the control's own font is needed for the measured
  // width to match what is drawn.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return size.cx;
}

// Allows one thumbnail width per level, the label and 4 pixels, plus one more thumbnail width when
// buttons are shown. With 32-pixel thumbnails, a label of 50 at depth 2 needs 2 * 32 + 50 + 4 =
// 118, or 150 with buttons.
int CTreeScreensView::WidthWithThumbnails() {
  int widest = 0;
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item))
    widest = std::max(widest, m_cxThumbnail * Depth(item) + LabelWidth(item) + 4);
  if (GetStyle() & TVS_HASBUTTONS) widest += m_cxThumbnail;
  return widest;
}

int CTreeScreensView::WidthWithoutThumbnails() {
  int widest = 0;
  for (HTREEITEM item = GetTreeCtrl().GetRootItem(); item; item = NextItem(item))
    widest = std::max(widest, LabelWidth(item) + 2 * Depth(item));
  return widest;
}

void CTreeScreensView::ShowButtons(bool on) {
  const DWORD buttons = TVS_HASBUTTONS | TVS_LINESATROOT;
  ModifyStyle(on ? 0 : buttons, on ? buttons : 0);
  Invalidate(TRUE);
}

// Chooses by what is current: a collection greys the screen commands, several marked items grey
// those meant for one screen, and a single screen greys the collection commands. The collection
// test comes first and so wins over the number of marks.
std::vector<UINT> CTreeScreensView::GreyedContextCommands() const {
  if (IsCollection(m_hCurrent)) {
    std::vector<UINT> greyed = {ID_RENAME_SCREEN,       ID_MOVE_SCREEN,        ID_DUPLICATE_SCREEN,
                                ID_DELETE_SCREENS,      ID_ADD_TTS_TEXT,       ID_ADD_SPEECH_TO_TEXT,
                                ID_ADD_SCRIPT,          ID_ADD_CLOSING_TTS,    ID_ADD_CLOSING_SCRIPT,
                                ID_ADD_VERIFY_HOST_PROFILE, ID_ADD_VERIFY_VARIABLE, ID_ADD_VERIFY_NO_UPDATES,
                                ID_SCREEN_COMMENTS};
    // The same condition under which DeleteCollection refuses to act.
    if (!HasOtherCollection(CString())) greyed.push_back(ID_DELETE_COLLECTION);
    return greyed;
  }
  if (MarkedItems().size() > 1)
    return {ID_DUPLICATE_SCREEN,    ID_RENAME_SCREEN,          ID_ADD_TTS_TEXT,        ID_ADD_SPEECH_TO_TEXT,
            ID_ADD_SCRIPT,          ID_ADD_CLOSING_TTS,        ID_ADD_CLOSING_SCRIPT,  ID_ADD_VERIFY_HOST_PROFILE,
            ID_SCREEN_COMMENTS,     ID_ADD_VERIFY_VARIABLE,    ID_ADD_VERIFY_NO_UPDATES};
  return {ID_ADD_COLLECTION, ID_RENAME_COLLECTION, ID_DELETE_COLLECTION};
}

// Expects screen coordinates. The popup belongs to the loaded menu and is freed with it, and the
// chosen command goes to the main window, or to this view if there is none.
void CTreeScreensView::ShowContextMenu(POINT screen) {
  CGridmorphDoc* doc = GetDocument();
  if (!doc || !m_hCurrent) return;
  CMenu menu;
  if (!menu.LoadMenu(IDR_TREE_MENU)) return;
  HMENU popup = ::GetSubMenu(menu, 0);
  if (!popup) return;
  for (UINT id : GreyedContextCommands()) ::EnableMenuItem(popup, id, MF_BYCOMMAND | MF_GRAYED);
  doc->PrepareItemMenu(popup);
  CWnd* owner = AfxGetMainWnd() ? AfxGetMainWnd() : this;
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_LEFTBUTTON, screen.x, screen.y, 0, owner->m_hWnd, nullptr);
}

// ---- messages

void CTreeScreensView::OnSelChanged(NMHDR* header, LRESULT* result) {
  auto* nm = reinterpret_cast<NMTREEVIEWW*>(header);
  m_hCurrent = nm->itemNew.hItem;
  m_hAnchor = m_hCurrent;
  if (m_hCurrent && !IsCollection(m_hCurrent) && GetTreeCtrl().GetParentItem(m_hCurrent)) {
    CGridmorphDoc* doc = GetDocument();
    // When the document already has this screen as current, the caret was moved to follow it and
    // selecting again would be redundant.
    if (doc && doc->m_pCurrentScreen != ScreenOf(m_hCurrent)) SelectScreenOfItem(m_hCurrent);
  }
  *result = 0;
}

// Answers the image callbacks set at insertion: a screen's own thumbnail index, index 0 for items
// without a screen, and -1 while thumbnails are off.
void CTreeScreensView::OnGetDispInfo(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
  int image = -1;
  if (m_bShowThumbnails) {
    CScreenGroup* screen = reinterpret_cast<CScreenGroup*>(info->item.lParam);
    image = screen ? static_cast<int>(screen->m_nThumbnail) : 0;
  }
  if (info->item.mask & TVIF_IMAGE) info->item.iImage = image;
  if (info->item.mask & TVIF_SELECTEDIMAGE) info->item.iSelectedImage = image;
  *result = 0;
}

// A nonzero result cancels the edit, so labels can be edited in place only while a collection is
// current.
void CTreeScreensView::OnBeginLabelEdit(NMHDR*, LRESULT* result) { *result = IsCollection(m_hCurrent) ? 0 : 1; }

void CTreeScreensView::OnEndLabelEdit(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
  *result = 0;
  // The control passes null text when the user cancels the edit.
  if (!info->item.pszText) return;
  if (RenameItem(info->item.hItem, CString(info->item.pszText))) *result = 0;  // the text is set already
}

void CTreeScreensView::OnBeginDrag(NMHDR* header, LRESULT* result) {
  BeginDrag(reinterpret_cast<NMTREEVIEWW*>(header)->ptDrag);
  *result = 0;
}

// Stacks the drag images of the marked items into one bitmap and loads it into m_dragImage. The
// width is that of the first image and the heights add up, so three parts 20 high give 60. False
// means that there was nothing to draw or the image list could not be made.
bool CTreeScreensView::CreateDragImage() {
  CTreeCtrl& tree = GetTreeCtrl();
  const std::vector<HTREEITEM> marked = MarkedItems();
  struct Part {
    HIMAGELIST list;
    int width, height;
    HTREEITEM item;
  };
  std::vector<Part> parts;
  int width = 0, height = 0;
  for (HTREEITEM item : marked) {
    HIMAGELIST list = tree.CreateDragImage(item);
    if (!list) continue;
    Part part{list, 0, 0, item};
    ImageList_GetIconSize(list, &part.width, &part.height);
    if (parts.empty()) width = part.width;
    height += part.height;
    parts.push_back(part);
  }
  bool made = false;
  if (!parts.empty() && width > 0 && height > 0) {
    HDC screen = ::GetDC(m_hWnd);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    RECT all{0, 0, width, height};
    ::FillRect(memory, &all, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    ::SetBkMode(memory, TRANSPARENT);
    ::SetTextColor(memory, ::GetSysColor(COLOR_GRAYTEXT));
    int top = 0;
    for (const Part& part : parts) {
      ImageList_Draw(part.list, 0, memory, 0, top, ILD_NORMAL);
      if (!IsCollection(part.item)) {
        const CString label = tree.GetItemText(part.item);
        ::TextOutW(memory, m_cxThumbnail + 5, top + m_cyThumbnail / 2 - 5, label.GetString(), label.GetLength());
      }
      top += part.height;
    }
    ::SelectObject(memory, old);
    m_dragImage.DeleteImageList();
    // The bitmap must be out of the memory DC before it is added, hence the SelectObject above.
    // Pure green is the mask colour and becomes transparent.
    made = m_dragImage.Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 1) && m_dragImage.Add(bitmap, RGB(0, 255, 0)) >= 0;
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(m_hWnd, screen);
  }
  for (const Part& part : parts) ImageList_Destroy(part.list);
  return made;
}

// Starts a drag only over an item, with something marked and an image made; m_bDragging is set
// after these checks, so a refused start leaves the mouse handlers in their normal mode. The
// capture lets the button release reach this view even outside its window.
void CTreeScreensView::BeginDrag(POINT at) {
  if (!GetDocument() || !GetTreeCtrl().HitTest(at) || MarkedItems().empty()) return;
  if (!CreateDragImage()) return;
  m_bDragging = true;
  CImageList::DragShowNolock(TRUE);
  m_dragImage.BeginDrag(0, POINT{0, 0});
  CImageList::DragMove(at);
  CImageList::DragEnter(this, at);
  ::SetCapture(m_hWnd);
}

void CTreeScreensView::OnMouseMove(UINT flags, POINT at) {
  if (!m_bDragging) {
    DefWindowProc(WM_MOUSEMOVE, flags, MAKELPARAM(at.x, at.y));
    return;
  }
  CImageList::DragMove(at);
  HTREEITEM item = GetTreeCtrl().HitTest(at);
  if (!item || !AcceptsDropTarget(item)) return;
  // The drag image is taken off the window while the highlight changes, because the tree repaints
  // beneath it, and then shown again. Over a refused item or empty space the last accepted target
  // stays in force.
  CImageList::DragLeave(this);
  GetTreeCtrl().SelectDropTarget(item);
  m_hDropTarget = item;
  CImageList::DragEnter(this, at);
}

void CTreeScreensView::Drop() {
  CImageList::DragLeave(this);
  CImageList::EndDrag();
  m_dragImage.DeleteImageList();
  ::ReleaseCapture();
  // If the pointer never reached an acceptable item the target is still null, and DropOn only
  // cleans up.
  DropOn(m_hDropTarget);
}

void CTreeScreensView::OnLButtonUp(UINT flags, POINT at) {
  if (m_bDragging) {
    Drop();
    return;
  }
  DefWindowProc(WM_LBUTTONUP, flags, MAKELPARAM(at.x, at.y));
}

void CTreeScreensView::OnRButtonUp(UINT flags, POINT at) {
  if (m_bDragging) {
    Drop();
    return;
  }
  DefWindowProc(WM_RBUTTONUP, flags, MAKELPARAM(at.x, at.y));
}

// Adds multiple marking on top of a control that selects one item. The default handler moves the
// caret and alters selected states, so the Ctrl and Shift branches decide the marks first and
// restore them after it.
void CTreeScreensView::OnLButtonDown(UINT flags, POINT at) {
  CTreeCtrl& tree = GetTreeCtrl();
  HTREEITEM item = tree.HitTest(at);
  const LPARAM point = MAKELPARAM(at.x, at.y);
  if (!item) return;
  HTREEITEM caret = tree.GetSelectedItem();
  if ((flags & (MK_CONTROL | MK_SHIFT)) != 0) {
    // Collections are not combined with other items: modifier clicks on one are ignored, as are
    // those following a plain click on a collection, until a screen is clicked plainly.
    if (IsCollection(item) || m_bLastClickCollection) return;
    if (flags & MK_CONTROL) {
      const bool callerMarked = caret && IsMarked(caret);
      if (caret == item) Mark(caret, false);
      const bool now = !IsMarked(item);
      Mark(item, now);
      DefWindowProc(WM_LBUTTONDOWN, flags, point);
      Mark(item, now);
      // The default handler takes the selected state from the old caret item, so its earlier mark
      // is restored.
      if (caret && caret != item) Mark(caret, callerMarked);
      m_hAnchor = nullptr;
    } else {
      if (!m_hAnchor) m_hAnchor = caret;
      if (caret == item) Mark(caret, false);
      MarkRange(m_hAnchor ? m_hAnchor : item, item);
      const std::vector<HTREEITEM> marked = MarkedItems();
      DefWindowProc(WM_LBUTTONDOWN, flags, point);
      for (HTREEITEM at2 : marked) Mark(at2, true);
    }
    return;
  }
  // Pressing on one of several marked items does not reset the set, so that all of them can be
  // dragged together.
  if (IsMarked(item) && MarkedItems().size() > 1) {
    DefWindowProc(WM_LBUTTONDOWN, flags, point);
    return;
  }
  // The mark is set before default handling, which is where the control detects a drag; BeginDrag
  // refuses to start with nothing marked. Selecting the screen first also keeps OnSelChanged from
  // selecting it a second time.
  UnmarkAll();
  Mark(item, true);
  m_hCurrent = item;
  SelectScreenOfItem(item);
  DefWindowProc(WM_LBUTTONDOWN, flags, point);
  m_bLastClickCollection = IsCollection(item);
  m_hAnchor = nullptr;
}

void CTreeScreensView::OnRButtonDown(UINT flags, POINT at) {
  if (!GetDocument()) {
    DefWindowProc(WM_RBUTTONDOWN, flags, MAKELPARAM(at.x, at.y));
    return;
  }
  POINT screen = at;
  ::ClientToScreen(m_hWnd, &screen);
  ShowContextMenu(screen);
}

void CTreeScreensView::OnLButtonDblClk(UINT flags, POINT at) {
  HTREEITEM item = GetTreeCtrl().HitTest(at);
  if (item && !IsCollection(item)) {
    POINT screen = at;
    ::ClientToScreen(m_hWnd, &screen);
    ShowContextMenu(screen);
    return;
  }
  DefWindowProc(WM_LBUTTONDBLCLK, flags, MAKELPARAM(at.x, at.y));
}

// Turns Up, Down and Delete into screen commands posted to the main window, so the tree does not
// move its own caret on them. The matching key releases are swallowed too.
BOOL CTreeScreensView::PreTranslateMessage(MSG* message) {
  // Keys typed while a label is being edited go to the edit control's window, so they pass through
  // and keep their usual effect.
  if (message->hwnd != m_hWnd || (message->message != WM_KEYDOWN && message->message != WM_KEYUP))
    return CTreeView::PreTranslateMessage(message);
  UINT command = 0;
  switch (message->wParam) {
    case VK_UP:
      command = ID_PREVIOUS_SCREEN;
      break;
    case VK_DOWN:
      command = ID_NEXT_SCREEN;
      break;
    case VK_DELETE:
      command = ID_DELETE_SCREENS;
      break;
    default:
      return CTreeView::PreTranslateMessage(message);
  }
  if (message->message == WM_KEYDOWN) {
    CWnd* main = AfxGetMainWnd();
    ::PostMessageW(main ? main->m_hWnd : ::GetParent(m_hWnd), WM_COMMAND, command, 0);
    return TRUE;
  }
  if (message->message == WM_KEYUP) return TRUE;
  return CTreeView::PreTranslateMessage(message);
}

// The frame owns the display flags; the tree's own copies of the commands
// only pass them on when the tree is the active pane.
void CTreeScreensView::OnThumbnails() {
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->OnViewTreeThumbnails();
}
void CTreeScreensView::OnTree() {
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->OnViewTree();
}
void CTreeScreensView::OnTreeButtons() {
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->OnViewTreeButtons();
}
void CTreeScreensView::OnLargeThumbnails() {
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->OnViewLargeThumbnails();
}
void CTreeScreensView::OnSmallThumbnails() {
  if (CMainFrame* frame = Gridmorph_main_frame()) frame->OnViewSmallThumbnails();
}
