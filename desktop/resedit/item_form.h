// The form beside the tree (template 130): the selected resource's name,
// type, size and, for a bitmap, its picture and pixel size; the commands
// to add, remove, rename, preview and play resources. And the rename
// dialog (template 133).
#pragma once

#include "desktop/resedit/lumquist_doc.h"
#include "platform/mfc/afx.h"

class CLumquistView;

class CItemFormView : public CFormView {
  DECLARE_DYNCREATE(CItemFormView)
  DECLARE_MESSAGE_MAP()
 public:
  CItemFormView();
  ~CItemFormView() override;
  CLumquistDoc* GetDocument() const { return static_cast<CLumquistDoc*>(m_pDocument); }
  void OnInitialUpdate() override;
  void OnUpdate(CView*, LPARAM, CObject*) override {}

  // Shows the item, or only the two add buttons without one.
  void ShowItem(CResourceItem* item);
  // Where the form is scrolled to: what it shows starts this far in.
  POINT ScrollPosition() const { return m_scrolled; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnRemove();
  void OnPlay();

  CResourceItem* m_pItem = nullptr;
  HBITMAP m_hPreview = nullptr;
  BOOL m_bInitialized = FALSE;

 protected:
  void OnAddBitmap();
  void OnAddSound();
  void OnRename();
  void OnNew();
  void OnOpen();
  void OnSave();

 private:
  CLumquistView* Tree();
  void AddLoop(bool bitmap);
  void Show(int id, bool shown);
  void SetNumber(int id, LONG value);
  void MoveToLineOf(int id, int lineOf);
  void ShowPreview();
  // A bitmap wider or taller than the pane is reached with the form's
  // scroll bars: they show when what the form shows does not fit.
  void UpdateScrollBars();
  void ScrollTo(POINT position);
  void ScrollBy(int bar, int code);

  POINT m_scrolled{0, 0};
  bool m_bLayingOut = false;  // the bars' own WM_SIZE comes back here
};

class CRenameDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CRenameDialog(const CString& itemText, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  CString m_strItemText;
  CString m_strNewName;
};
