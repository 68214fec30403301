// The tree of resources: "Resources" with "Bitmaps" and "Sounds", one item
// per bitmap and per "WAVE" resource, each carrying its CResourceItem.
// Items are kept by type and name, so a bitmap and a sound of one name
// both show and each goes only with its own resource.
#pragma once

#include "desktop/resedit/lumquist_doc.h"
#include "platform/mfc/afx.h"

class CItemFormView;

class CLumquistView : public CTreeView {
  DECLARE_DYNCREATE(CLumquistView)
  DECLARE_MESSAGE_MAP()
 public:
  CLumquistDoc* GetDocument() const { return static_cast<CLumquistDoc*>(m_pDocument); }
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView*, LPARAM, CObject*) override {}

  // Takes the item: shown under its folder (sorted, selected), or
  // discarded for any other type.
  void InsertResource(CResourceItem* item);
  // Drops the item's entry and the item.
  void RemoveResourceItem(CResourceItem* item);
  void EmptyTree();
  // The tree rebuilt from the document's file.
  void Rebuild();
  // The window's close step: the question about a new file, the file
  // back to ARM, the tree emptied.
  void CloseStep();

  HTREEITEM m_hResources = nullptr;
  HTREEITEM m_hBitmaps = nullptr;
  HTREEITEM m_hSounds = nullptr;

 protected:
  void OnSelChanged(NMHDR* header, LRESULT* result);
  void OnItemExpanded(NMHDR* header, LRESULT* result);
  void OnRemove();
  void OnPlay();

 private:
  CItemFormView* Form();
  void InsertFolders();
  CImageList m_images;
};
