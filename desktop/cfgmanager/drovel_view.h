// The two panes of Drovel's frame: the settings tree (items under the
// folders of their tree paths, their stored values or default below them)
// and the read-only help pane of the selected item.
#pragma once

#include "desktop/cfgmanager/item_type.h"
#include "platform/mfc/afx.h"

class CDrovelDoc;

// The pictures of the tree's nodes (bitmap 150 of the language bundle).
enum TreeImage : int {
  kImageFolder = 0,
  kImageFolderWithValues = 1,
  kImageItem = 2,
  kImageItemWithValues = 3,
  kImageDefaultLine = 4,
  kImageValue = 5,
};

class CDrovelView : public CTreeView {
  DECLARE_DYNCREATE(CDrovelView)
  DECLARE_MESSAGE_MAP()
 public:
  CDrovelDoc* GetDocument() const;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnInitialUpdate() override;
  // Hint 1 rebuilds the tree, 2 refreshes the current item's node, 0
  // leaves the nodes; the selection then follows the document.
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  BOOL OnPreparePrinting(CPrintInfo* info) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The item's node (null when the item is not shown).
  HTREEITEM AddItemToTree(drovel::CItemType* item);
  // The folder under which an item of `path` goes, made as needed.
  HTREEITEM InsertTreePath(HTREEITEM parent, const drovel::Text& path, bool hasValues);
  // Depth-first search of `start`'s descendants for the node carrying
  // `data`.
  HTREEITEM FindTreeItemByData(HTREEITEM start, const void* data) const;
  // The context menu at a point on the screen, when a node is there.
  void ShowContextMenu(POINT screen);

 protected:
  void OnSelChanged(NMHDR* header, LRESULT* result);
  void OnDblClk(NMHDR* header, LRESULT* result);
  void OnReturn(NMHDR* header, LRESULT* result);

 private:
  int ImageOf(HTREEITEM node) const;
  HTREEITEM FirstChild(HTREEITEM node) const;
  void Insert(HTREEITEM parent, const drovel::Text& text, int image, const void* data, HTREEITEM* made);
  void RecomputeFolderImages(HTREEITEM folder);
  void FollowSelection();
  void SendCommand(UINT id);
  // What a folder holds, as the help pane shows it.
  drovel::ItemHelp FolderHelp(HTREEITEM folder) const;

  CImageList m_images;
  HTREEITEM m_hCurrentItem = nullptr;  // the current item's node as last found
  bool m_bUpdating = false;            // the tree is changed by the document, not a person
  POINT m_lastDoubleClick{-1, -1};     // where the latest double click fell
};

class CRichHelpView : public CRichEditView {
  DECLARE_DYNCREATE(CRichHelpView)
  DECLARE_MESSAGE_MAP()
 public:
  CDrovelDoc* GetDocument() const;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;

 protected:
  void OnSetFocus(CWnd* previous);

 private:
  const drovel::CItemType* m_pShown = nullptr;
  drovel::Text m_shownFolder;  // the folder's title and lines while no item is shown
  unsigned m_shownLoad = 0;  // the document's catalogue load the item belongs to
};

// Writes an item's help into the pane, in twips: the title, body lines,
// options, examples, the reference, range and default, and the copyright.
void RenderHelp(const drovel::ItemHelp& help, CRichEditCtrl& pane);
// An item's help as the pane shows it: a default taken from the defaults
// file `defaultsName` is the one named.
drovel::ItemHelp Help_as_shown(const drovel::CItemType& item, const drovel::Text& defaultsName);
