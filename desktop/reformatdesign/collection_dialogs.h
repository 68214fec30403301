// The small dialogs around collections and imports: Add Collection (229),
// Select Screen Collection (231), the import question (232) and Screen
// Comments (233). The caller fills the members, runs the dialog and reads
// them back after OK.
#pragma once

#include "platform/mfc/afx.h"

class CGridmorphDoc;

class CAddCollection : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CAddCollection(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  CString m_name;
  bool m_bOfferTopLevel = false;
  int m_nTopLevel = 0;
};

class CSelectScreenCollection : public CDialog {
 public:
  CSelectScreenCollection(bool offerDefault, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  bool m_bOfferDefault;
  CString m_defaultEntry;
  CString m_newEntry;
  bool m_bUseDefault = false;
  CGridmorphDoc* m_pDocument = nullptr;
  CString m_preselected;
  CString m_chosen;

 private:
  void CopyTree(HWND from, HTREEITEM source, HTREEITEM parent);
  void SelectPreselected();
};

class CImportConfirm : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CImportConfirm(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnMerge();
  void OnNew();
};

class CEditScreenComments : public CDialog {
 public:
  explicit CEditScreenComments(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  CString m_comment;
};
