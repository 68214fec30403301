// The framework's file dialog over the platform's common file dialogs.
#pragma once

#include <vector>

#include "platform/mfc/dialog.h"

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // `filter` is "text|pattern|text|pattern||"; a filter without the closing
  // "||" ends where its text does. `defaultExt` (without the dot) is added
  // to a chosen name that has no extension.
  explicit CFileDialog(BOOL openFileDialog, const WCHAR* defaultExt = nullptr, const WCHAR* fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const WCHAR* filter = nullptr,
                       CWnd* parent = nullptr);

  // IDOK with the chosen path, IDCANCEL when cancelled or failed.
  INT_PTR DoModal() override;
  CString GetPathName() const { return path_; }
  // The name with its extension; the extension alone; the name without it.
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;

  OPENFILENAMEW m_ofn = {};

 private:
  BOOL open_;
  CString defaultExt_;
  std::vector<WCHAR> filter_;
  std::vector<WCHAR> file_;
  CString path_;
};
