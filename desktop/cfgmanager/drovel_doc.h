// The terminal configuration document: the catalogue's items, the records
// of the open file (termcfg.bin or one host's hostcfg.bin), the defaults
// file named by /DEF:, and the value commands of the settings tree.
#pragma once

#include <string>

#include "desktop/cfgmanager/drovel_model.h"
#include "desktop/cfgmanager/value_dialogs.h"
#include "platform/mfc/afx.h"

class CDrovelDoc : public CDocument {
  DECLARE_DYNCREATE(CDrovelDoc)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const WCHAR* path) override;
  BOOL OnSaveDocument(const WCHAR* path) override;
  void DeleteContents() override;
  void Serialize(CArchive& archive) override;
  // The title names the host (/HOST:) while the file is the one the
  // command line named.
  void SetPathName(const WCHAR* path, BOOL addToMru = TRUE) override;
  // A file that is not there says that it opens as a new configuration.
  void ReportSaveLoadException(const WCHAR* path, const CException* error, BOOL saving) override;

  // Reloads the catalogue and applies the defaults file; FALSE when either
  // cannot be read.
  BOOL LoadDescriptionsAndDefaults();
  // The catalogue's message, with what could not be read and what to do.
  void TellLoadProblem();
  void AttachRecord(std::unique_ptr<drovel::CRawType> record) { m_records.AttachRecord(std::move(record)); }
  // The search of find next: the next item after the current one whose
  // name (or, with `searchHelp`, help) holds `text`; FALSE after message
  // 61461 when none does.
  BOOL FindNext(const CString& text, bool searchHelp);

  drovel::ItemList& Items() { return m_records.items; }
  drovel::RecordSet m_records;
  drovel::CItemType* m_pCurrentItem = nullptr;
  drovel::CRawType* m_pCurrentRecord = nullptr;
  // The help of the selected folder (what it holds), when a folder is
  // selected; an empty title otherwise.
  drovel::ItemHelp m_folderHelp;
  // What the help shows with nothing selected: the file's name and the
  // tree's top folders.
  drovel::ItemHelp m_rootHelp;
  bool m_bFlatTree = false;
  std::u16string m_catalogueFolder;  // ends in a backslash
  std::u16string m_catalogueName;
  std::u16string m_loadProblem;  // what the last failed load could not read, and what to do
  // Why the open file was not read whole; a save over it asks first and
  // keeps the old file as .bak.
  std::u16string m_readProblem;
  // Counts the catalogue loads: items of an earlier load are gone.
  unsigned m_catalogueLoads = 0;
  // The find dialog, made on first use.
  std::unique_ptr<CFindDialog> m_pFindDialog;

  // Maker mode.
  void OnEnableAccess();
  void OnAddItem();
  void OnEditItem();
  void OnDeleteItem();
  void OnDefaultValue();

 protected:
  void OnAddValue();
  void OnEditValue();
  void OnDeleteValue();
  void OnToggleTreePaths();
  void OnShowScopes();
  void OnEditFind();
  void OnFindNext();
  void OnSaveCsv();
  void OnUpdateAddValue(CCmdUI* ui);
  void OnUpdateEditValue(CCmdUI* ui);
  void OnUpdateDeleteValue(CCmdUI* ui);
  void OnUpdateToggleTreePaths(CCmdUI* ui);

 private:
  // After an edit: a value equal to the default is not kept.
  void AfterEdit();
  void DeleteCurrentValues();
  // Puts an item before the first item of a greater order.
  void InsertByOrder(std::unique_ptr<drovel::CItemType> item);
  bool m_bMakerMenuAdded = false;
};

