/*
 * Keeps the tree of resources and owns the CResourceItem objects that hang on its entries as item
 * data. Rebuild empties the tree, makes the folders and then has the document enumerate the file;
 * InsertResource puts an item under its folder. A change of selection hands the entry's item, or
 * null for a folder, to the form. The form is reached through the document, where OnInitialUpdate
 * enters this view as well. An item is cleared from the form before it is deleted, so the form
 * never keeps a freed one.
 */
#include "desktop/resedit/lumquist_view.h"

#include "desktop/resedit/item_form.h"
#include "desktop/resedit/lumquist_ids.h"

IMPLEMENT_DYNCREATE(CLumquistView, CTreeView)

BEGIN_MESSAGE_MAP(CLumquistView, CTreeView)
  ON_NOTIFY_REFLECT(TVN_SELCHANGEDW, OnSelChanged)
  ON_NOTIFY_REFLECT(TVN_ITEMEXPANDEDW, OnItemExpanded)
  ON_COMMAND(ID_RESOURCE_REMOVE, OnRemove)
  ON_COMMAND(ID_RESOURCE_PLAY, OnPlay)
END_MESSAGE_MAP()

namespace {

constexpr int kClosedFolder = 0;
constexpr int kOpenFolder = 1;
constexpr int kBitmapImage = 2;
constexpr int kSoundImage = 3;

}  // namespace

BOOL CLumquistView::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP;
  return CTreeView::PreCreateWindow(cs);
}

// Null without a document or before the form has been entered there, so callers test the result.
CItemFormView* CLumquistView::Form() {
  CLumquistDoc* doc = GetDocument();
  return doc != nullptr ? doc->m_pFormView : nullptr;
}

void CLumquistView::OnInitialUpdate() {
  CLumquistDoc* doc = GetDocument();
  if (doc != nullptr) doc->m_pTreeView = this;
  // The list is made once; a further initial update only rebuilds the tree.
  if (m_images.m_hImageList == nullptr) {
    m_images.Create(IDB_TREEIMAGES, 16, 1, RGB(255, 255, 255));
    GetTreeCtrl().SetImageList(m_images.m_hImageList, TVSIL_NORMAL);
  }
  Rebuild();
}

void CLumquistView::Rebuild() {
  // The folders must exist before the enumeration, because InsertResource files items under their
  // handles.
  EmptyTree();
  InsertFolders();
  if (CLumquistDoc* doc = GetDocument()) doc->EnumerateResources();
  CTreeCtrl& tree = GetTreeCtrl();
  // Expanded only now, since a tree control does not expand an item that has no children yet.
  tree.Expand(m_hSounds, TVE_EXPAND);
  tree.Expand(m_hBitmaps, TVE_EXPAND);
  tree.Expand(m_hResources, TVE_EXPAND);
}

void CLumquistView::InsertFolders() {
  CTreeCtrl& tree = GetTreeCtrl();
  m_hResources = tree.InsertItem(u"Resources", kClosedFolder, kClosedFolder);
  tree.SetItemState(m_hResources, TVIS_BOLD, TVIS_BOLD);
  m_hBitmaps = tree.InsertItem(u"Bitmaps", kClosedFolder, kClosedFolder, m_hResources);
  m_hSounds = tree.InsertItem(u"Sounds", kClosedFolder, kClosedFolder, m_hResources);
}

void CLumquistView::InsertResource(CResourceItem* item) {
  if (item == nullptr) return;
  HTREEITEM folder = item->IsBitmap() ? m_hBitmaps : item->IsSound() ? m_hSounds : nullptr;
  if (folder == nullptr) {
    // The item is owned here from the call on, even when no folder takes it, so the caller must
    // not use it afterwards.
    delete item;
    return;
  }
  const int image = item->IsBitmap() ? kBitmapImage : kSoundImage;
  const CString text = item->Text();
  CTreeCtrl& tree = GetTreeCtrl();
  // The same resource replaces its entry; any other keeps its own, even
  // one whose text is the same, so the tree shows all the file holds.
  for (HTREEITEM entry = tree.GetChildItem(folder); entry != nullptr; entry = tree.GetNextSiblingItem(entry)) {
    auto* shown = reinterpret_cast<CResourceItem*>(tree.GetItemData(entry));
    if (shown != nullptr && shown->SameResource(*item)) {
      // This frees the entry that the loop stands on, so the loop has to end here.
      RemoveResourceItem(shown);
      break;
    }
  }
  item->m_hTreeItem = tree.InsertItem(text, image, image, folder, TVI_SORT);
  // The data is set before the entry is selected, because OnSelChanged reads it to fill the form.
  tree.SetItemData(item->m_hTreeItem, reinterpret_cast<DWORD_PTR>(item));
  tree.SelectItem(item->m_hTreeItem);
}

void CLumquistView::RemoveResourceItem(CResourceItem* item) {
  if (item == nullptr) return;
  if (CItemFormView* form = Form(); form != nullptr && form->m_pItem == item) form->ShowItem(nullptr);
  CTreeCtrl& tree = GetTreeCtrl();
  // Cleared first, so that a notification raised by the deletion cannot find the item. The item
  // itself goes last, as its handle is still needed.
  tree.SetItemData(item->m_hTreeItem, 0);
  tree.DeleteItem(item->m_hTreeItem);
  delete item;
}

// A second call finds null folders and frees nothing; the close step and the frame's destruction
// both come here.
void CLumquistView::EmptyTree() {
  CTreeCtrl& tree = GetTreeCtrl();
  if (CItemFormView* form = Form()) form->ShowItem(nullptr);
  for (HTREEITEM folder : {m_hBitmaps, m_hSounds}) {
    if (folder == nullptr) continue;
    for (HTREEITEM entry = tree.GetChildItem(folder); entry != nullptr; entry = tree.GetNextSiblingItem(entry)) {
      delete reinterpret_cast<CResourceItem*>(tree.GetItemData(entry));
      tree.SetItemData(entry, 0);
    }
  }
  tree.DeleteAllItems();
  m_hResources = m_hBitmaps = m_hSounds = nullptr;
}

void CLumquistView::CloseStep() {
  if (CLumquistDoc* doc = GetDocument()) doc->AskCloseResourceFile();
  EmptyTree();
}

void CLumquistView::OnSelChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  CItemFormView* form = Form();
  if (form == nullptr) return;
  HTREEITEM selected = GetTreeCtrl().GetSelectedItem();
  // Folders carry no item data, so selecting one empties the form.
  form->ShowItem(selected != nullptr ? reinterpret_cast<CResourceItem*>(GetTreeCtrl().GetItemData(selected))
                                     : nullptr);
}

void CLumquistView::OnItemExpanded(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* view = reinterpret_cast<const NMTREEVIEWW*>(header);
  HTREEITEM item = view->itemNew.hItem;
  // Only the folders have an open and a closed picture.
  if (item != m_hResources && item != m_hBitmaps && item != m_hSounds) return;
  const int image = view->action == TVE_EXPAND ? kOpenFolder : kClosedFolder;
  GetTreeCtrl().SetItemImage(item, image, image);
}

void CLumquistView::OnRemove() {
  if (CItemFormView* form = Form()) form->OnRemove();
}

void CLumquistView::OnPlay() {
  if (CItemFormView* form = Form()) form->OnPlay();
}
