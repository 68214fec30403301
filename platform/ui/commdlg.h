// The common file dialogs. Each call takes the next answer that a test
// queued (qx::ui::QueueFileDialogAnswer); without one, in front of a person
// (a display that shows windows, or a test holding dialogs) a dialog lists
// the folder's subfolders and the files of the chosen filter, with the
// name and the filter below (open: files that must exist; save: the
// overwrite question), and headless the call is cancelled. Every call is
// recorded.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
using OPENFILENAME = OPENFILENAMEW;
using LPOPENFILENAMEW = OPENFILENAMEW*;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000

#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_BUFFERTOOSMALL 0x3003

// TRUE with the chosen path in lpstrFile (with OFN_ALLOWMULTISELECT and
// several files: the folder, then each name, each NUL-terminated, and an
// empty name at the end); FALSE when cancelled or failed
// (CommDlgExtendedError tells which). A path that does not fit nMaxFile
// fails with FNERR_BUFFERTOOSMALL and the size needed in the first two
// characters of lpstrFile.
BOOL GetOpenFileNameW(LPOPENFILENAMEW info);
BOOL GetSaveFileNameW(LPOPENFILENAMEW info);
DWORD CommDlgExtendedError();
#define GetOpenFileName GetOpenFileNameW
#define GetSaveFileName GetSaveFileNameW

namespace qx::ui {

// The next file dialog answers with this device path; an empty path
// cancels it.
void QueueFileDialogAnswer(const std::u16string& path);
// The next open dialog answers with several files of one folder, as a
// person choosing them with OFN_ALLOWMULTISELECT; a dialog without that
// flag takes only the first.
void QueueFileDialogAnswers(const std::u16string& folder, const std::vector<std::u16string>& names);
struct FileDialogRecord {
  bool save;
  std::u16string title;
  std::u16string filter;  // with its NUL separators turned into '|'
  std::u16string initialFile;
  std::u16string answer;  // empty when cancelled; several files NUL-separated
  DWORD flags = 0;
  std::u16string defaultExtension;
};
std::vector<FileDialogRecord> TakeFileDialogs();

}  // namespace qx::ui
