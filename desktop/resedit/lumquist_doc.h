// Lumquist's document: the open RESOURCE.BIN. The file keeps the device's
// ARM machine field at every moment: the desktop's module loader, which
// takes only i386, is given a marked copy; every change is committed at
// once, through a file that takes the module's place whole.
#pragma once

#include "desktop/resedit/lumquist_files.h"
#include "platform/mfc/afx.h"

class CLumquistView;
class CItemFormView;

// One resource as the tree keeps it.
struct CResourceItem {
  WORD m_nType = 0;          // 2 for bitmaps, 0 when the type is a name
  CString m_strType;         // "WAVE", or empty
  WORD m_nName = 0;          // 0 when the name is a text
  CString m_strName;         // empty when numeric
  WORD m_nLanguage = 0;
  DWORD m_nSize = 0;
  HTREEITEM m_hTreeItem = nullptr;

  bool IsBitmap() const { return m_nType == 2; }
  bool IsSound() const { return m_nType == 0 && m_strType.CompareNoCase(u"WAVE") == 0; }
  // The tree's text: the name, or the number as "%u".
  CString Text() const;
  // For the resource calls: the name or type as a text or MAKEINTRESOURCE.
  const WCHAR* Name() const { return m_nName != 0 ? MAKEINTRESOURCEW(m_nName) : m_strName.GetString(); }
  const WCHAR* Type() const { return m_nType != 0 ? MAKEINTRESOURCEW(m_nType) : m_strType.GetString(); }
  // One resource of the file: type, name and language alike. A number and
  // a text of the same digits are two resources.
  bool SameResource(const CResourceItem& other) const;
};

class CLumquistDoc : public CDocument {
  DECLARE_DYNCREATE(CLumquistDoc)
  DECLARE_MESSAGE_MAP()
 public:
  ~CLumquistDoc() override;

  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const WCHAR* path) override;
  // Save: commits and goes on editing (a new file is first put where the
  // person says).
  BOOL OnSaveDocument(const WCHAR* path) override;
  // The framework's own question never comes: every change is committed.
  BOOL SaveModified() override { return TRUE; }

  BOOL OpenResourceFile();
  CString CreateResourceFile();
  BOOL ChooseResourceFile();
  void SaveResourceFileAs();
  void CloseResourceFile(BOOL closing);
  void AskCloseResourceFile();
  void EnumerateResources();
  // The resource of `type` that a file named `name` stands for.
  struct ExistingResource {
    bool found = false;
    WORD number = 0;  // its number, 0 when it is named
    WORD language = 0;
  };
  ExistingResource FindExisting(const WCHAR* type, const CString& name);
  CString AddBitmapResource(const CString& path);
  CString AddSoundResource(const CString& path);
  void RenameResource(const CString& oldName, CString newName, CResourceItem* item);  // oldName: the item's text
  void RemoveResource(const CString& name, CResourceItem* item);

  // The module of the working file, loaded now (null when it cannot be).
  HMODULE LoadWorkingModule() const;
  void ReleaseModule();

  CString m_strPathName;   // the working path; empty when none
  CString m_strError;      // the last error text
  HMODULE m_hModule = nullptr;
  HANDLE m_hUpdate = nullptr;
  BOOL m_bNewFile = FALSE;
  BOOL m_bFirstStart = TRUE;
  BOOL m_bModified = FALSE;
  BOOL m_bNewFileChanged = FALSE;  // a change went into the new file since it was made
  CLumquistView* m_pTreeView = nullptr;
  CItemFormView* m_pFormView = nullptr;

 protected:
  void OnFileSave();

 private:
  void LinkViews();
  CString AddResource(const CString& path, bool bitmap);
  // Ends the update writing the changes and begins the next; false, with
  // the system's code, when the changes could not be written.
  bool Commit(DWORD& error);
  // Commits after a change that went into the update, or drops the update
  // after one that did not; false, with the code, when nothing changed.
  bool Apply(bool updated, DWORD& error);
  // The file and its module are released; the working path is emptied.
  void ReleaseFile();
  // "Saved <path>." in the status bar.
  void TellSaved();
  // Ended with nobody to answer: a new file with changes, not yet put
  // anywhere, goes to RESOURCE.BIN.recovered of the current folder.
  void KeepNewFileRecoveryCopy();
  // "%s\r\n\r\n%s    \r\n\r\n%s": a message, the path, a question.
  int AskWithPath(const CString& error, const CString& path, const WCHAR* question, UINT style);
};
