/*
 * Shows the system's open or save dialog and keeps the chosen path. The constructor prepares the
 * filter and the path buffer, DoModal points the system structure at them and stores the answer,
 * and the name methods cut their parts out of that stored path, so they are empty until DoModal
 * returns IDOK.
 */
#include "platform/mfc/filedlg.h"

#include "platform/mfc/file.h"

IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// Room for the longest path the dialog may answer.
constexpr size_t kPathRoom = 1024;

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const WCHAR* defaultExt, const WCHAR* fileName, DWORD flags,
                         const WCHAR* filter, CWnd* parent)
    : open_(openFileDialog), defaultExt_(defaultExt), file_(kPathRoom, 0) {
  m_pParentWnd = parent;
  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.Flags = flags;
  if (fileName != nullptr) {
    CString name(fileName);
    lstrcpynW(file_.data(), name, static_cast<int>(file_.size()));
  }
  if (filter != nullptr) {
    // "|" separates; a double "|" (or the end of the text) ends the list.
    for (const WCHAR* p = filter; *p != 0; ++p) {
      if (*p == u'|' && p[1] == u'|') break;
      filter_.push_back(*p == u'|' ? u'\0' : *p);
    }
    if (!filter_.empty()) {
      // The system expects null-separated strings closed by a double null: Text|*.txt|| becomes
      // Text, null, *.txt, null, null.
      filter_.push_back(0);
      filter_.push_back(0);
    }
  }
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = QxOwnerFor(m_pParentWnd, this);
  m_ofn.lpstrFilter = filter_.empty() ? nullptr : filter_.data();
  m_ofn.lpstrFile = file_.data();
  m_ofn.nMaxFile = static_cast<DWORD>(file_.size());
  m_ofn.lpstrDefExt = defaultExt_.IsEmpty() ? nullptr : defaultExt_.GetString();
  if (m_ofn.nFilterIndex == 0 && !filter_.empty()) m_ofn.nFilterIndex = 1;
  BOOL chosen = open_ ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
  if (!chosen) {
    path_.Empty();
    return IDCANCEL;
  }
  path_ = file_.data();
  // With txt as the default, report becomes report.txt. A name ending in a dot also has an empty
  // extension, so report. gains no second dot.
  if (!defaultExt_.IsEmpty() && GetFileExt().IsEmpty() && !GetFileName().IsEmpty()) {
    if (path_.Right(1) != u".") path_ += u".";
    path_ += defaultExt_;
  }
  return IDOK;
}

CString CFileDialog::GetFileName() const { return QxFileNamePart(path_); }

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(u'.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(u'.');
  return dot < 0 ? name : name.Left(dot);
}
