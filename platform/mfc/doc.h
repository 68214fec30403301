// Documents and their templates: a document holds a program's data, reads
// and writes it through an archive and tells its views of changes; a
// template ties a document class to the frame and view classes that show
// it, and to one resource id (menu, accelerators, toolbar, icon and the
// document string).
#pragma once

#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/file.h"
#include "platform/mfc/string.h"

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CView;

// What a frame needs to make its views: the view class, the document the
// views show, the template, and the frame that is being made.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
  DECLARE_MESSAGE_MAP()
 public:
  CDocument() = default;
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  const CString& GetTitle() const { return title_; }
  // The frames' captions follow.
  virtual void SetTitle(const WCHAR* title);
  const CString& GetPathName() const { return path_; }
  // The path, and the title from its file name; with `addToMru` the
  // application's recent-file list takes it.
  virtual void SetPathName(const WCHAR* path, BOOL addToMru = TRUE);
  void ClearPathName() { path_.Empty(); }
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  virtual BOOL IsModified() { return modified_; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified; }

  void AddView(CView* view);
  void RemoveView(CView* view);
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& position) const;
  // Every view but `sender` hears OnUpdate(sender, hint, object). Nothing
  // happens while the document is being closed or destroyed.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

  // The framework's steps of File New, Open and Save. Open and Save report
  // their failures with the framework's messages and answer FALSE.
  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(const WCHAR* path);
  virtual BOOL OnSaveDocument(const WCHAR* path);
  // Closes every frame showing the document, then the document itself.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& archive) {}

  // Asks "save the changes?" for a modified document: Yes saves (FALSE when
  // that fails), No goes on, Cancel answers FALSE.
  // A program asked to end with nobody to answer (a hang-up, SIGTERM) asks
  // nothing: the changes go to the recovery copy and the close goes on.
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd* frame) { return SaveModified(); }
  // Where the changes of a document ended that way are kept:
  // "<file>.recovered", or "<title>.recovered" in the current folder for a
  // document without a file.
  virtual CString RecoveryPath();
  // Writes the document there (what Serialize writes, as a save would);
  // FALSE when that failed.
  virtual BOOL SaveRecoveryCopy(const WCHAR* path);
  // The recovery copy written (its path on stderr, where the next start's
  // notice is the person's); whether it was.
  BOOL KeepRecoveryCopy();
  // At the next open: a recovery copy found beside the document is told,
  // with where it is.
  void TellRecoveryCopy();
  virtual void PreCloseFrame(CFrameWnd* frame) {}
  // Saves under `path`, or asks for a name when it is null; with `replace`
  // the document takes the new name.
  virtual BOOL DoSave(const WCHAR* path, BOOL replace = TRUE);
  virtual BOOL DoFileSave();
  // The message of a failed open or save: the exception's text for `path`,
  // or the framework's general one.
  virtual void ReportSaveLoadException(const WCHAR* path, const CException* error, BOOL saving);
  // After a view came or went: a document without views closes itself.
  virtual void OnChangedViewList();
  // The frames' captions follow the title.
  void UpdateFrameCounts();

  // The document deletes itself when its last view or frame goes.
  BOOL m_bAutoDelete = TRUE;
  CDocTemplate* m_pDocTemplate = nullptr;

 protected:
  void OnFileSave();
  void OnFileSaveAs();
  void OnFileClose();

 private:
  CString title_;
  CString path_;
  BOOL modified_ = FALSE;
  std::vector<CView*> views_;
  bool closing_ = false;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  // The parts of the document string (string `resourceId`, parts divided
  // by line feeds).
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };

  CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  ~CDocTemplate() override = default;

  // FALSE when the part is empty or missing.
  virtual BOOL GetDocString(CString& text, DocStringIndex index) const;
  // The file dialog's filter: the document's filter (when the string names
  // one), then all files.
  CString GetFilter() const;

  virtual CDocument* CreateNewDocument();
  // A frame made from the resource id around views of the view class;
  // null when it could not be made (the frame object is gone then).
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  virtual void SetDefaultTitle(CDocument* doc);
  // New (null path) or open; the document, or null after a message.
  virtual CDocument* OpenDocumentFile(const WCHAR* path, BOOL makeVisible = TRUE) = 0;
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);
  virtual CDocument* GetOnlyDocument() const = 0;
  virtual BOOL SaveAllModified();
  virtual void CloseAllDocuments(BOOL endSession);

  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;

 protected:
  CString docString_;
};

// One document at a time in one frame: New and Open reuse them.
class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                     const CRuntimeClass* viewClass)
      : CDocTemplate(resourceId, docClass, frameClass, viewClass) {}
  ~CSingleDocTemplate() override;

  CDocument* OpenDocumentFile(const WCHAR* path, BOOL makeVisible = TRUE) override;
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  CDocument* GetOnlyDocument() const override { return m_pOnlyDoc; }

  CDocument* m_pOnlyDoc = nullptr;
};
