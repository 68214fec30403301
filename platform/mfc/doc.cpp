/*
 * Keeps a program's data in step with the windows that show it and the file that stores it. A
 * template makes a document, then a frame whose views join the document's list; opening, saving
 * and closing then run through virtual steps of the document, with Serialize moving the data. The
 * view list drives lifetime: when its last view leaves, an auto-deleting document closes and
 * deletes itself, so a caller must not touch it after such a step. The closing flag stops the view
 * callbacks from starting that work again. Document and template point at each other, and each
 * clears the other's pointer when it goes.
 */
#include "platform/mfc/doc.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/mfc/app.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/message.h"
#include "platform/mfc/view.h"
#include "platform/display/display.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  ON_COMMAND(ID_FILE_SAVE, OnFileSave)
  ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
  ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
END_MESSAGE_MAP()

namespace {

// A framework text with the file name in place of %1.
CString TextWithName(UINT id, const WCHAR* name) {
  // A null name becomes an empty text, so %1 is replaced by nothing.
  CString text;
  text.FormatMessage(CString(qx::mfc::FrameworkText(id)), name != nullptr ? name : u"");
  return text;
}

// The view list's position: its index plus one.
POSITION PositionOf(size_t index) { return reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 1)); }

}  // namespace

CDocument::~CDocument() {
  // Nothing may reach the views of a document that is going.
  closing_ = true;
  // The views can outlive the document; without this they would keep a pointer to freed memory.
  for (CView* view : views_) view->m_pDocument = nullptr;
  views_.clear();
  // The single-document template drops its m_pOnlyDoc here, so the next open makes a new document
  // instead of reusing a deleted one.
  if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const WCHAR* title) {
  title_ = title;
  UpdateFrameCounts();
}

// The title goes through the virtual SetTitle, so the captions are refreshed before the
// recent-file list is touched.
void CDocument::SetPathName(const WCHAR* path, BOOL addToMru) {
  path_ = path;
  SetTitle(QxFileNamePart(path_));
  if (addToMru)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path_);
}

// Several views can share one frame, so the frames are gathered without duplicates and each is
// told once. Gathering first also means that views_ is not being walked while a frame updates its
// caption.
void CDocument::UpdateFrameCounts() {
  std::vector<CFrameWnd*> frames;
  for (CView* view : views_) {
    CFrameWnd* frame = view->GetParentFrame();
    if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
  }
  for (CFrameWnd* frame : frames) frame->OnUpdateFrameTitle(TRUE);
}

// A null view or one already listed is ignored, so the list holds no duplicates and RemoveView
// needs to erase just one entry. The back pointer is set before the change is announced.
void CDocument::AddView(CView* view) {
  if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  auto found = std::find(views_.begin(), views_.end(), view);
  if (found == views_.end()) return;
  views_.erase(found);
  view->m_pDocument = nullptr;
  // This may delete the document when the last view has gone, so no member may be used after it.
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // While OnCloseDocument empties the list, closing_ is set and this branch is skipped; otherwise
  // losing the last view would start a second close. A template making a frame clears
  // m_bAutoDelete for the same reason: a view that comes and goes must not end the document.
  if (views_.empty() && m_bAutoDelete && !closing_) {
    OnCloseDocument();
    return;
  }
  if (!closing_) UpdateFrameCounts();
}

POSITION CDocument::GetFirstViewPosition() const { return views_.empty() ? nullptr : PositionOf(0); }

CView* CDocument::GetNextView(POSITION& position) const {
  // A position is the index plus one, so null can mean the end. With three views, position 3 gives
  // views_[2] and then becomes null; position 4, left over from a longer list, gives null at once.
  const uintptr_t at = reinterpret_cast<uintptr_t>(position);
  if (at == 0 || at > views_.size()) {
    position = nullptr;
    return nullptr;
  }
  CView* view = views_[at - 1];
  position = at < views_.size() ? PositionOf(at) : nullptr;
  return view;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  if (closing_) return;
  // A copy: a view may change the list while it is told.
  const std::vector<CView*> views = views_;
  for (CView* view : views) {
    // Each view of the copy is looked up in the live list before it is called, since an earlier
    // OnUpdate may have removed it and its pointer may be stale. A null sender leaves nobody out.
    if (view == sender || std::find(views_.begin(), views_.end(), view) == views_.end()) continue;
    view->OnUpdate(sender, hint, hintObject);
  }
}

// The title is left alone: OpenDocumentFile sets the default one before this call, so an override
// may still change it.
BOOL CDocument::OnNewDocument() {
  DeleteContents();
  path_.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const WCHAR* path) {
  // The file is opened before anything of the old contents goes, so that a
  // file that cannot be read leaves the document as it was.
  CFile file;
  CFileException error;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
    error.m_strFileName = path;
    ReportSaveLoadException(path, &error, FALSE);
    return FALSE;
  }
  DeleteContents();
  // OpenDocumentFile relies on this flag after a failure: it clears the flag beforehand, so FALSE
  // then means that the file never opened and TRUE that the old contents are gone.
  SetModifiedFlag(TRUE);  // holds partial contents while reading
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    Serialize(archive);
    // Closed inside the try, so that an error raised while closing counts as a failed read.
    archive.Close();
  } catch (const CException& failure) {
    file.Abort();
    // Drops whatever part was read before the failure; the modified flag stays TRUE for the caller
    // to see.
    DeleteContents();
    ReportSaveLoadException(path, &failure, FALSE);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(const WCHAR* path) {
  // Written beside the file first and put in its place only when complete,
  // so that a failed save never leaves half a file where the old one was.
  CString temporary(path);
  // "notes.txt" is written as "notes.txt.saving" in the same folder, so the final move is a rename
  // within one volume.
  temporary += u".saving";
  CFile file;
  CFileException error;
  if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &error)) {
    // The message names the file the user asked for, not the temporary one.
    error.m_strFileName = path;
    ReportSaveLoadException(path, &error, TRUE);
    return FALSE;
  }
  try {
    CArchive archive(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    Serialize(archive);
    archive.Close();
    // The file must be closed before the move, because it was opened for exclusive use. Doing it
    // inside the try makes a failing close a failed save, with the old file untouched.
    file.Close();
  } catch (const CException& failure) {
    // The handle is given up first, since an open file that is not shared for deletion cannot be
    // deleted.
    file.Abort();
    DeleteFileW(temporary);
    ReportSaveLoadException(path, &failure, TRUE);
    return FALSE;
  }
  if (!MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
    // The system error is read before DeleteFileW, which may overwrite it.
    CFileException moved(CFileException::OsErrorToException(static_cast<LONG>(GetLastError())),
                         static_cast<LONG>(GetLastError()), path);
    DeleteFileW(temporary);
    ReportSaveLoadException(path, &moved, TRUE);
    return FALSE;
  }
  // Reached only when the new file is in place; each failure above returns with the modified flag
  // as it was.
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::ReportSaveLoadException(const WCHAR* path, const CException* error, BOOL saving) {
  WCHAR text[512] = {};
  CString message;
  // A cast of a null error gives null, so a call without an exception falls through to the general
  // message.
  const auto* file = dynamic_cast<const CFileException*>(error);
  const auto* archive = dynamic_cast<const CArchiveException*>(error);
  // The exception's own text, with the document's name when it had none.
  if (file != nullptr && file->m_strFileName.IsEmpty()) {
    // The exception is const and has no name, so a second one with the same cause and the
    // document's path produces the text.
    CFileException named(file->m_cause, file->m_lOsError, path);
    named.GetErrorMessage(text, 512);
    message = text;
  } else if (archive != nullptr && archive->m_strFileName.IsEmpty()) {
    CArchiveException named(archive->m_cause, path);
    named.GetErrorMessage(text, 512);
    message = text;
  } else if (error != nullptr && error->GetErrorMessage(text, 512) && text[0] != 0) {
    message = text;
  }
  if (message.IsEmpty())
    message = TextWithName(saving ? qx::mfc::kTextArchiveGeneric : qx::mfc::kTextFileGeneric, path);
  AfxMessageBox(message, MB_ICONEXCLAMATION);
}

void CDocument::OnCloseDocument() {
  if (closing_) return;
  closing_ = true;
  // Every frame of the document goes; the views leave the list as their
  // windows are destroyed.
  while (!views_.empty()) {
    CView* view = views_.front();
    // The size and the front view are remembered to tell whether destroying the window took the
    // view off the list.
    const size_t before = views_.size();
    CFrameWnd* frame = view->GetParentFrame();
    if (frame != nullptr) {
      PreCloseFrame(frame);
      frame->DestroyWindow();
    } else {
      view->DestroyWindow();
    }
    // The view is still in front and the list has not shrunk, so it is taken off by hand; without
    // this the loop would never end.
    if (views_.size() == before && !views_.empty() && views_.front() == view) {
      view->m_pDocument = nullptr;
      views_.erase(views_.begin());
    }
  }
  DeleteContents();
  if (m_bAutoDelete) {
    // The destructor unhooks the document from its template; nothing may follow but the return.
    delete this;
    return;
  }
  // A document that is kept can be used again, and UpdateAllViews would stay silent if the flag
  // remained set.
  closing_ = false;
}

CString CDocument::RecoveryPath() {
  if (!path_.IsEmpty()) return path_ + u".recovered";
  WCHAR folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  // GetCurrentDirectoryW answers 0 on failure and the needed size when the buffer is too small.
  // Both leave the folder empty, and the path is then just the title with its ending, relative to
  // the current folder.
  CString path = length > 0 && length < MAX_PATH ? CString(folder) : CString();
  // A root such as "C:\" already ends in a backslash, other folders do not.
  if (!path.IsEmpty() && path[path.GetLength() - 1] != u'\\') path += u'\\';
  CString title = title_.IsEmpty() ? CString(qx::mfc::FrameworkText(qx::mfc::kTextUntitled)) : title_;
  return path + title + u".recovered";
}

// The qualified call passes by an override of OnSaveDocument, while Serialize is still the derived
// class's own. Success clears the modified flag, as a normal save does.
BOOL CDocument::SaveRecoveryCopy(const WCHAR* path) { return CDocument::OnSaveDocument(path); }

BOOL CDocument::KeepRecoveryCopy() {
  const CString path = RecoveryPath();
  const BOOL kept = SaveRecoveryCopy(path);
  const std::string shown = qx::Narrow(path.GetString());
  if (kept) std::fprintf(stderr, "The changes not saved were kept in %s\n", shown.c_str());
  else std::fprintf(stderr, "The changes not saved could not be kept in %s\n", shown.c_str());
  return kept;
}

// Depends on the path and title through RecoveryPath, so it has to run after both are set. The
// copy is only mentioned, neither loaded nor removed.
void CDocument::TellRecoveryCopy() {
  const CString path = RecoveryPath();
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
  AfxMessageBox(qx::display::RecoveryCopyNotice(path.GetString()).c_str(), MB_OK | MB_ICONINFORMATION);
}

// TRUE means that the caller may go on, not that the changes were saved: answering No gives TRUE
// and leaves the modified flag set.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  if (qx::display::EndingUnattended()) {
    KeepRecoveryCopy();
    // The close goes on even when the copy could not be written; KeepRecoveryCopy has reported the
    // outcome on stderr.
    return TRUE;
  }
  CString name = path_.IsEmpty() ? title_ : QxFileNamePart(path_);
  if (name.IsEmpty()) name = CString(qx::mfc::FrameworkText(qx::mfc::kTextUntitled));
  switch (AfxMessageBox(TextWithName(qx::mfc::kTextAskToSave, name), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
      return FALSE;
    case IDYES:
      // A failed save or a cancelled file dialog gives FALSE here, which stops the close or open
      // that asked.
      return DoFileSave();
    default:
      return TRUE;
  }
}

BOOL CDocument::DoSave(const WCHAR* path, BOOL replace) {
  CString name(path);
  if (name.IsEmpty()) {
    name = path_;
    if (name.IsEmpty()) {
      name = title_;
      CString ext;
      // A title without a dot gets the first extension of the template's list: "Report" with
      // ".abc;.def" is offered as "Report.abc".
      if (m_pDocTemplate != nullptr && m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt) &&
          name.Find(u'.') < 0)
        name += ext.Left(ext.Find(u';') < 0 ? ext.GetLength() : ext.Find(u';'));
    }
    CWinApp* app = AfxGetApp();
    if (app == nullptr ||
        !app->DoPromptFileName(name, 0, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, FALSE,
                               m_pDocTemplate))
      return FALSE;
  }
  if (!OnSaveDocument(name)) return FALSE;
  // The new name is taken after the save succeeded, so a failed one leaves the document tied to
  // its old file.
  if (replace) SetPathName(name);
  return TRUE;
}

BOOL CDocument::DoFileSave() {
  // INVALID_FILE_ATTRIBUTES has all bits set and would pass for read-only, so it is ruled out
  // before the bit is tested. A named file that no longer exists is therefore written again under
  // its name without asking.
  const DWORD attributes = path_.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path_);
  // A new document, or a file that cannot be written, asks for a name.
  if (path_.IsEmpty() || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0))
    return DoSave(nullptr);
  return DoSave(path_);
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  // An auto-deleting document is gone after this call.
  OnCloseDocument();
}

// ---- templates

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {
  docString_.LoadString(resourceId);
}

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const {
  text.Empty();
  int start = 0;
  // Skips one line feed per part. In "App\nNote\n\nText files\n.txt", docName (1) starts at 4 and
  // gives "Note", fileNewName (2) is empty and answers FALSE, and filterExt (4) runs to the end of
  // the string.
  for (int part = 0; part < index; ++part) {
    const int next = docString_.Find(u'\n', start);
    if (next < 0) return FALSE;
    start = next + 1;
  }
  const int end = docString_.Find(u'\n', start);
  text = docString_.Mid(start, end < 0 ? docString_.GetLength() - start : end - start);
  return text.IsEmpty() ? FALSE : TRUE;
}

CString CDocTemplate::GetFilter() const {
  CString filter;
  CString name;
  CString ext;
  if (GetDocString(name, filterName) && GetDocString(ext, filterExt)) {
    CString patterns;
    // ".abc;.def" becomes "*.abc;*.def".
    int start = 0;
    // For ".abc;.def", of length 9, the pieces end at 4 and 9; start goes 0, 5, 10 and the loop
    // stops. Empty pieces, as from a trailing semicolon, add no pattern.
    while (start <= ext.GetLength()) {
      int end = ext.Find(u';', start);
      if (end < 0) end = ext.GetLength();
      CString one = ext.Mid(start, end - start);
      if (!one.IsEmpty()) {
        if (!patterns.IsEmpty()) patterns += u";";
        patterns += u"*";
        patterns += one;
      }
      start = end + 1;
    }
    // "Text files" with ".txt;.log" gives "Text files|*.txt;*.log|"; the all-files entry after it
    // ends the filter with a double bar.
    filter += name + u"|" + patterns + u"|";
  }
  filter += CString(qx::mfc::FrameworkText(qx::mfc::kTextAllFilesFilter)) + u"|*.*||";
  return filter;
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* made = m_pDocClass != nullptr ? m_pDocClass->CreateObject() : nullptr;
  auto* doc = dynamic_cast<CDocument*>(made);
  if (doc == nullptr) {
    // An object of another class is deleted here, since no one else holds it; for null the delete
    // does nothing.
    delete made;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  CCreateContext context;
  context.m_pCurrentFrame = other;
  context.m_pCurrentDoc = doc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  CObject* made = m_pFrameClass != nullptr ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(made);
  if (frame == nullptr) {
    delete made;
    return nullptr;
  }
  // The frame is not deleted on failure, because the object is already gone by then.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  CString title;
  if (!GetDocString(title, docName))
    title = CString(qx::mfc::FrameworkText(qx::mfc::kTextUntitled));
  doc->SetTitle(title);
}

void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* doc) {
  // A document that has since joined another template keeps its pointer to that one.
  if (doc->m_pDocTemplate == this) doc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::SaveAllModified() {
  CDocument* doc = GetOnlyDocument();
  // Having no document counts as having nothing to save.
  return doc == nullptr || doc->SaveModified();
}

void CDocTemplate::CloseAllDocuments(BOOL) {
  if (CDocument* doc = GetOnlyDocument()) doc->OnCloseDocument();
}

CSingleDocTemplate::~CSingleDocTemplate() {
  // Keeps a document that outlives the template from calling RemoveDocument on it in its own
  // destructor.
  if (m_pOnlyDoc != nullptr) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

void CSingleDocTemplate::AddDocument(CDocument* doc) {
  CDocTemplate::AddDocument(doc);
  m_pOnlyDoc = doc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* doc) {
  CDocTemplate::RemoveDocument(doc);
  if (m_pOnlyDoc == doc) m_pOnlyDoc = nullptr;
}

// Reuses the document and its frame when there are any, and makes what is missing. Null is also
// the answer when the user cancels the save question, or when a reused document stays open after a
// failed load.
CDocument* CSingleDocTemplate::OpenDocumentFile(const WCHAR* path, BOOL makeVisible) {
  CDocument* doc = m_pOnlyDoc;
  CFrameWnd* frame = nullptr;
  bool frameCreated = false;
  if (doc != nullptr) {
    if (!doc->SaveModified()) return nullptr;
    POSITION at = doc->GetFirstViewPosition();
    if (CView* view = doc->GetNextView(at)) frame = view->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (doc == nullptr) {
      AfxMessageBox(qx::mfc::kTextCreateDocumentFailed);
      return nullptr;
    }
  }
  if (frame == nullptr) {
    // The document stays for the frame's lifetime only from its first view
    // on; until then the template owns it.
    const BOOL autoDelete = doc->m_bAutoDelete;
    // If making the frame fails after a view was attached, that view's removal would delete the
    // document, and the lines below would use a freed object.
    doc->m_bAutoDelete = FALSE;
    frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (frame == nullptr) {
      AfxMessageBox(qx::mfc::kTextCreateDocumentFailed);
      // The document's destructor clears m_pOnlyDoc through RemoveDocument, so the template does
      // not keep the deleted pointer.
      if (m_pOnlyDoc == doc) delete doc;
      return nullptr;
    }
    frameCreated = true;
  }
  if (path == nullptr) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      // Destroying the new frame takes its views along, which can delete the document, so doc is
      // not used afterwards.
      if (frameCreated) frame->DestroyWindow();
      return nullptr;
    }
  } else {
    // After the answer No the flag is still TRUE. It is remembered so that a file that cannot be
    // opened does not make those changes count as saved.
    const BOOL wasModified = doc->IsModified();
    doc->SetModifiedFlag(FALSE);
    if (!doc->OnOpenDocument(path)) {
      if (frameCreated) {
        frame->DestroyWindow();
      } else if (!doc->IsModified()) {
        // The file never opened: the document is as it was.
        doc->SetModifiedFlag(wasModified);
      } else {
        // Reading began and failed: the old contents are gone.
        SetDefaultTitle(doc);
        // Without a path the next save asks for a name, instead of writing an empty document over
        // the old file.
        doc->ClearPathName();
        doc->OnNewDocument();
        doc->UpdateAllViews(nullptr);
      }
      return nullptr;
    }
    doc->SetPathName(path);
  }
  CWinApp* app = AfxGetApp();
  // The first frame becomes the main window before it is shown and its views get their first
  // update.
  if (frameCreated && app != nullptr && app->m_pMainWnd == nullptr) app->m_pMainWnd = frame;
  InitialUpdateFrame(frame, doc, makeVisible);
  doc->TellRecoveryCopy();
  return doc;
}
