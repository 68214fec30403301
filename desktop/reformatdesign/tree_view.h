// The screen tree, the left pane of Gridmorph's frame: every screen inside
// its nested collections. Collections exist only as the folder part of the
// screens' names; the tree builds their items from the names when it is
// filled and writes the names back from the tree after every move.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/afx.h"

class CGridmorphDoc;
class CScreenGroup;

class CTreeScreensView : public CTreeView {
  DECLARE_DYNCREATE(CTreeScreensView)
  DECLARE_MESSAGE_MAP()
 public:
  CTreeScreensView();
  ~CTreeScreensView() override;

  CGridmorphDoc* GetDocument() const;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
  BOOL PreTranslateMessage(MSG* message) override;

  // --- Filling --------------------------------------------------------------
  // The collection item a screen belongs under, made when missing; a screen
  // without a collection goes into the default one (its name rewritten).
  HTREEITEM ParentForScreen(CScreenGroup* screen);
  HTREEITEM EnsureCollectionPath(const std::string& path);
  void EnsureCollectionPaths(const std::vector<std::string>& paths);
  std::vector<std::string> ListCollectionPaths() const;
  void DeleteCollectionByPath(const std::string& path);
  void DetachScreen(CScreenGroup* screen);
  void ExpandAll() { ExpandFrom(GetTreeCtrl().GetRootItem()); }
  void ExpandFrom(HTREEITEM item);

  // --- Items ----------------------------------------------------------------
  // Pre-order successor.
  HTREEITEM NextItem(HTREEITEM item) const;
  bool IsCollection(HTREEITEM item) const { return item && GetTreeCtrl().GetItemData(item) == 0; }
  CScreenGroup* ScreenOf(HTREEITEM item) const;
  HTREEITEM ItemOfScreen(const CScreenGroup* screen) const;
  // Ancestors' names, outermost first, joined by backslashes (UTF-8).
  std::string CollectionPathOf(HTREEITEM item) const;
  // A collection's own path: CollectionPathOf and its name.
  std::string FullPathOf(HTREEITEM item) const;
  // The label a screen shows: "* " before a screen with a layout.
  CString LabelOf(const CScreenGroup* screen) const;
  std::vector<HTREEITEM> MarkedItems() const;
  bool IsMarked(HTREEITEM item) const;
  void Mark(HTREEITEM item, bool on);
  void UnmarkAll();
  // Marks the screen items from the first of the two (in visible order) to
  // the other, and unmarks the rest.
  void MarkRange(HTREEITEM from, HTREEITEM to);

  // --- Current item and selection -------------------------------------------
  HTREEITEM CurrentItem() const { return m_hCurrent; }
  void SetCurrentItem(HTREEITEM item) { m_hCurrent = item; }
  void SelectScreenOfItem(HTREEITEM item);
  // With `change`, one more on the document's counter and the views
  // updated first; then the current screen's item shown and selected.
  void SelectCurrentScreenItem(bool change = false);
  CString CurrentCollectionName() const;
  std::string CurrentCollectionPath() const;
  bool HasOtherCollection(const CString& name) const;
  bool IsTopCollectionCurrent() const;

  // --- Moves ----------------------------------------------------------------
  // Whether a drag of the marked items may end on `target`.
  bool AcceptsDropTarget(HTREEITEM target) const;
  // The end of a drag of the marked items onto `target` (or none).
  void DropOn(HTREEITEM target);
  HTREEITEM MoveItem(HTREEITEM item, HTREEITEM parent, HTREEITEM after);
  // Relinks the screens in tree order and rewrites the names whose
  // collection differs from their place in the tree.
  void RebuildScreenOrder();

  // --- Collections ----------------------------------------------------------
  void AddCollection();
  // Inserts a collection at the top level or under the current collection
  // (the current screen's); false when the parent already has one so named.
  bool InsertCollection(const CString& name, bool topLevel);
  void RenameCollection();
  // A new label for `item` (from label editing); false when refused.
  bool RenameItem(HTREEITEM item, const CString& text);
  void DeleteCollection();
  // Deletes the current collection after the question was answered Yes.
  void DeleteCurrentCollection();

  // --- Display --------------------------------------------------------------
  int SetThumbnails(HIMAGELIST list);
  void SetShowThumbnails(bool show) { m_bShowThumbnails = show; }
  int WidthWithThumbnails();
  int WidthWithoutThumbnails();
  void ShowButtons(bool on);
  // Menu 230 at a screen point, greyed for the current item.
  void ShowContextMenu(POINT screen);
  // The commands the context menu greys for the current item.
  std::vector<UINT> GreyedContextCommands() const;

  // --- Messages -------------------------------------------------------------
  void OnSelChanged(NMHDR* header, LRESULT* result);
  void OnGetDispInfo(NMHDR* header, LRESULT* result);
  void OnBeginLabelEdit(NMHDR* header, LRESULT* result);
  void OnEndLabelEdit(NMHDR* header, LRESULT* result);
  void OnBeginDrag(NMHDR* header, LRESULT* result);
  void OnLButtonDown(UINT flags, POINT at);
  void OnLButtonUp(UINT flags, POINT at);
  void OnRButtonDown(UINT flags, POINT at);
  void OnRButtonUp(UINT flags, POINT at);
  void OnLButtonDblClk(UINT flags, POINT at);
  void OnMouseMove(UINT flags, POINT at);
  void OnThumbnails();
  void OnTree();
  void OnTreeButtons();
  void OnLargeThumbnails();
  void OnSmallThumbnails();
  void BeginDrag(POINT at);
  void Drop();

  HTREEITEM m_hCurrent = nullptr;
  HTREEITEM m_hDefaultCollection = nullptr;
  HTREEITEM m_hAnchor = nullptr;
  HTREEITEM m_hDropTarget = nullptr;
  bool m_bLastClickCollection = false;
  bool m_bDragging = false;
  bool m_bShowThumbnails = true;
  HIMAGELIST m_hThumbnails = nullptr;
  int m_cxThumbnail = 0;
  int m_cyThumbnail = 0;
  CImageList m_dragImage;

 private:
  HTREEITEM AppendCollection(const CString& name, HTREEITEM parent);
  HTREEITEM ChildNamed(HTREEITEM parent, const CString& name) const;
  void ReleaseThumbnails();
  bool CreateDragImage();
  void FinishChange(bool full);
  int Depth(HTREEITEM item) const;
  int LabelWidth(HTREEITEM item);
};

namespace gridmorph {
// The label of string 207 that marks a screen with a layout.
CString Layout_mark();
}  // namespace gridmorph
