// The common file dialogs, answered from the automation's queue.
#include "platform/ui/commdlg.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/core/strings.h"

namespace qx::ui {
namespace {

struct FileDialogs {
  std::mutex lock;
  std::deque<std::u16string> answers;
  std::vector<FileDialogRecord> shown;
};

FileDialogs& F() {
  static auto* dialogs = new FileDialogs;
  return *dialogs;
}

thread_local DWORD t_lastError = 0;

// The filter's pairs are separated by NULs and end with two.
std::u16string FilterText(LPCWSTR filter) {
  std::u16string text;
  if (!filter) return text;
  for (const WCHAR* p = filter; *p; p += wcslen(p) + 1) {
    if (!text.empty()) text += u'|';
    text += p;
  }
  return text;
}

bool TooSmall(LPOPENFILENAMEW info, size_t needed) {
  if (needed <= info->nMaxFile) return false;
  // The caller learns the size it needs from the first characters.
  t_lastError = FNERR_BUFFERTOOSMALL;
  if (info->nMaxFile >= 2) {
    info->lpstrFile[0] = static_cast<WCHAR>(needed & 0xFFFF);
    info->lpstrFile[1] = 0;
  }
  return true;
}

// Several files: "folder\0name\0...name\0\0", the offset at the first name.
BOOL CopySelection(LPOPENFILENAMEW info, const std::u16string& answer, size_t folderEnd) {
  std::u16string list = answer;
  if (list.back() != u'\0') list += u'\0';
  list += u'\0';
  if (TooSmall(info, list.size())) return FALSE;
  std::copy(list.begin(), list.end(), info->lpstrFile);
  info->nFileOffset = static_cast<WORD>(folderEnd + 1);
  info->nFileExtension = 0;
  if (info->lpstrFileTitle && info->nMaxFileTitle > 0) info->lpstrFileTitle[0] = 0;
  return TRUE;
}

BOOL Run(LPOPENFILENAMEW info, bool save) {
  t_lastError = 0;
  if (!info || info->lStructSize < sizeof(OPENFILENAMEW)) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!info->lpstrFile || info->nMaxFile == 0) {
    t_lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  FileDialogRecord record{save, info->lpstrTitle ? info->lpstrTitle : u"", FilterText(info->lpstrFilter),
                          std::u16string(info->lpstrFile, wcsnlen(info->lpstrFile, info->nMaxFile)), {}, 0, {}};
  record.flags = info->Flags;
  if (info->lpstrDefExt) record.defaultExtension = info->lpstrDefExt;
  std::u16string answer;
  {
    FileDialogs& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!f.answers.empty()) {
      answer = f.answers.front();
      f.answers.pop_front();
    }
    record.answer = answer;
    f.shown.push_back(record);
  }
  if (answer.empty()) return FALSE;
  const size_t nul = answer.find(u'\0');
  if (nul != std::u16string::npos) {
    if (!save && (info->Flags & OFN_ALLOWMULTISELECT)) return CopySelection(info, answer, nul);
    // A dialog for one file takes the first of several.
    const size_t end = answer.find(u'\0', nul + 1);
    std::u16string folder = answer.substr(0, nul);
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    answer = folder + answer.substr(nul + 1, end - nul - 1);
  }
  if (TooSmall(info, answer.size() + 1)) return FALSE;
  std::copy(answer.begin(), answer.end(), info->lpstrFile);
  info->lpstrFile[answer.size()] = 0;
  size_t slash = answer.find_last_of(u"\\/");
  size_t name = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = answer.find_last_of(u'.');
  info->nFileOffset = static_cast<WORD>(name);
  info->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < name ? answer.size() : dot + 1);
  if (info->lpstrFileTitle && info->nMaxFileTitle > 0) {
    std::u16string title = answer.substr(name);
    size_t count = std::min<size_t>(title.size(), info->nMaxFileTitle - 1);
    std::copy(title.begin(), title.begin() + count, info->lpstrFileTitle);
    info->lpstrFileTitle[count] = 0;
  }
  return TRUE;
}

}  // namespace

void QueueFileDialogAnswer(const std::u16string& path) {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> hold(f.lock);
  f.answers.push_back(path);
}

void QueueFileDialogAnswers(const std::u16string& folder, const std::vector<std::u16string>& names) {
  if (names.empty()) return QueueFileDialogAnswer(folder);
  std::u16string answer = folder;
  for (const std::u16string& name : names) {
    answer += u'\0';
    answer += name;
  }
  QueueFileDialogAnswer(answer);
}

std::vector<FileDialogRecord> TakeFileDialogs() {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> hold(f.lock);
  return std::exchange(f.shown, {});
}

void ResetFileDialogs() {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> hold(f.lock);
  f.answers.clear();
  f.shown.clear();
}

}  // namespace qx::ui

BOOL GetOpenFileNameW(LPOPENFILENAMEW info) { return qx::ui::Run(info, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW info) { return qx::ui::Run(info, true); }
DWORD CommDlgExtendedError() { return qx::ui::t_lastError; }
