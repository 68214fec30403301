// The common file dialogs, answered from the automation's queue.
#include "platform/ui/commdlg.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/display/display.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/internal.h"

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

// ---- the dialog a person answers: a folder's list, a name, the filter

constexpr int kFolderText = 1088;
constexpr int kFileList = 1120;
constexpr int kFilterCombo = 1136;
constexpr int kNameEdit = 1152;
constexpr LPARAM kEntryFile = 0, kEntryFolder = 1, kEntryUp = 2;

struct FileWindow {
  LPOPENFILENAMEW info = nullptr;
  bool save = false;
  std::u16string folder;  // without a trailing backslash; "" is the root
  std::vector<std::pair<std::u16string, std::u16string>> filters;  // text, patterns
  std::u16string answer;
  // The list's line is the person's last choice, made after any name was
  // typed: Return there acts on it.
  bool listChoice = false;
};

std::vector<std::pair<std::u16string, std::u16string>> FilterPairs(LPCWSTR filter) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (const WCHAR* p = filter; p && *p;) {
    std::u16string text = p;
    p += text.size() + 1;
    if (!*p) break;
    std::u16string patterns = p;
    p += patterns.size() + 1;
    pairs.push_back({text, patterns});
  }
  if (pairs.empty()) pairs.push_back({u"All Files (*.*)", u"*.*"});
  return pairs;
}

bool Matches(const char16_t* name, const char16_t* pattern) {
  // '*' and '?' without case, as the device's file names.
  if (!*pattern) return !*name;
  if (*pattern == u'*') return Matches(name, pattern + 1) || (*name && Matches(name + 1, pattern));
  if (!*name) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return (*pattern == u'?' || lower(*pattern) == lower(*name)) && Matches(name + 1, pattern + 1);
}

bool MatchesAny(const std::u16string& name, const std::u16string& patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == std::u16string::npos) end = patterns.size();
    const std::u16string one = patterns.substr(start, end - start);
    // "*.*" takes names without a dot too.
    if (one == u"*.*" || Matches(name.c_str(), one.c_str())) return true;
    start = end + 1;
  }
  return false;
}

std::u16string Joined(const std::u16string& folder, const std::u16string& name) { return folder + u"\\" + name; }

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.empty() ? u"\\" : path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where a dialog starts when the caller names no folder: a desktop
// program's current folder (its root is the host's), else the device's
// documents folder, else its root.
std::u16string DefaultFolder() {
  if (qx::platform::InDesktopWorld()) {
    WCHAR current[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
    if (length > 0 && length <= MAX_PATH) return current;
  }
  return IsFolder(u"\\My Documents") ? u"\\My Documents" : u"";
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A desktop program's folder on the host is shown as the host writes it,
// with forward slashes; a drive's folder and the device's keep their own.
std::u16string Shown(const std::u16string& path) {
  const bool drive = path.size() >= 2 && path[1] == u':';
  if (!qx::platform::InDesktopWorld() || drive) return path.empty() ? u"\\" : path;
  std::u16string shown = path.empty() ? u"/" : path;
  std::replace(shown.begin(), shown.end(), u'\\', u'/');
  return shown;
}

// A typed name in the program's form: either slash, a whole path when it
// starts with one or with a drive.
std::u16string Typed(std::u16string name, const std::u16string& folder) {
  std::replace(name.begin(), name.end(), u'/', u'\\');
  const bool whole = (!name.empty() && name[0] == u'\\') || (name.size() >= 2 && name[1] == u':');
  return whole ? name : Joined(folder, name);
}

std::u16string ItemName(HWND list, int index) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcsnlen(text.c_str(), text.size()));
  const LPARAM kind = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return kind == kEntryFolder && text.size() >= 2 ? text.substr(1, text.size() - 2) : text;
}

// An open's list, filled, has a line chosen, so that Return acts on it at
// once: the name's line when it is listed, else the first file (else the
// first folder): never the way up, which a Return at once would take out
// of the folder asked for. The name is left as it is, so that a person
// who goes to it types a name of their own; Return in the list takes the
// chosen line. A name proposed and not listed still comes first, unless
// the file must exist: then it could only say "File not found", and Return
// takes the line the list shows chosen. A save's keys are in the name
// instead.
void ChooseStartLine(HWND dialog, FileWindow& w) {
  HWND list = GetDlgItem(dialog, kFileList);
  if (w.save || SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0) return;
  WCHAR typed[MAX_PATH + 1] = {};
  GetDlgItemTextW(dialog, kNameEdit, typed, MAX_PATH + 1);
  LRESULT line = typed[0] ? SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(typed))
                          : LB_ERR;
  const auto kind = [list](LRESULT at) { return SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0); };
  const bool listed = line >= 0 && kind(line) == kEntryFile;
  if (!listed) {
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    LRESULT folder = -1;
    for (line = 0; line < count && kind(line) != kEntryFile; ++line)
      if (folder < 0 && kind(line) == kEntryFolder) folder = line;
    if (line == count) line = folder >= 0 ? folder : 0;
  }
  if (GetWindowLongW(list, GWL_STYLE) & LBS_EXTENDEDSEL) {
    SendMessageW(list, LB_SETSEL, TRUE, line);
    SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(line), 0);
  } else {
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  }
  w.listChoice = !typed[0] || listed || (w.info->Flags & OFN_FILEMUSTEXIST);
}

void Refill(HWND dialog, FileWindow& w) {
  SetDlgItemTextW(dialog, kFolderText, Shown(w.folder).c_str());
  HWND list = GetDlgItem(dialog, kFileList);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const auto add = [&](const std::u16string& text, LPARAM kind) {
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), kind);
  };
  if (!w.folder.empty()) add(u"[..]", kEntryUp);
  std::vector<std::u16string> folders, files;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(Joined(w.folder, u"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = found.cFileName;
      if (name == u"." || name == u"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) folders.push_back(name);
      else files.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  const LRESULT chosen = SendDlgItemMessageW(dialog, kFilterCombo, CB_GETCURSEL, 0, 0);
  const std::u16string patterns =
      chosen >= 0 && static_cast<size_t>(chosen) < w.filters.size() ? w.filters[static_cast<size_t>(chosen)].second : u"*.*";
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  for (const auto& name : folders) add(u"[" + name + u"]", kEntryFolder);
  for (const auto& name : files)
    if (MatchesAny(name, patterns)) add(name, kEntryFile);
  ChooseStartLine(dialog, w);
}

void Enter(HWND dialog, FileWindow& w, int index) {
  HWND list = GetDlgItem(dialog, kFileList);
  const LPARAM kind = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  if (kind == kEntryUp) {
    const size_t slash = w.folder.find_last_of(u'\\');
    w.folder = slash == std::u16string::npos ? std::u16string() : w.folder.substr(0, slash);
  } else if (kind == kEntryFolder) {
    w.folder = Joined(w.folder, ItemName(list, index));
  } else {
    return;
  }
  // A name the list gave is a file of the folder left, not one typed for
  // the next.
  if (w.listChoice) SetDlgItemTextW(dialog, kNameEdit, u"");
  Refill(dialog, w);
}

std::vector<std::u16string> ChosenFiles(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFileList);
  std::vector<std::u16string> names;
  const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0 &&
        SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == kEntryFile)
      names.push_back(ItemName(list, i));
  return names;
}

// OK: false keeps the dialog (a folder was entered, or the person is told
// why the name does not do).
bool Accept(HWND dialog, FileWindow& w) {
  const DWORD flags = w.info->Flags;
  const std::vector<std::u16string> chosen = ChosenFiles(dialog);
  if (!w.save && (flags & OFN_ALLOWMULTISELECT) && chosen.size() > 1) {
    w.answer = w.folder.empty() ? u"\\" : w.folder;
    for (const auto& name : chosen) w.answer += u'\0' + name;
    return true;
  }
  WCHAR typed[MAX_PATH + 1] = {};
  GetDlgItemTextW(dialog, kNameEdit, typed, MAX_PATH + 1);
  std::u16string name = typed;
  if (name.empty()) return false;
  std::u16string path = Typed(name, w.folder);
  if (IsFolder(path)) {
    w.folder = path == u"\\" ? std::u16string() : path;
    SetDlgItemTextW(dialog, kNameEdit, u"");
    Refill(dialog, w);
    return false;
  }
  const size_t slash = path.find_last_of(u'\\');
  const std::u16string file = path.substr(slash + 1);
  if (w.info->lpstrDefExt && *w.info->lpstrDefExt && file.find(u'.') == std::u16string::npos)
    path += u"." + std::u16string(w.info->lpstrDefExt);
  const std::u16string title = w.info->lpstrTitle ? w.info->lpstrTitle : (w.save ? u"Save As" : u"Open");
  if ((flags & OFN_PATHMUSTEXIST) && slash > 0 && !IsFolder(path.substr(0, slash))) {
    MessageBoxW(dialog, (Shown(path.substr(0, slash)) + u"\nThe folder does not exist.").c_str(), title.c_str(), MB_OK);
    return false;
  }
  if (!w.save && (flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
    MessageBoxW(dialog, (Shown(path) + u"\nFile not found.\nCheck the file name and try again.").c_str(), title.c_str(),
                MB_OK);
    return false;
  }
  if (w.save && (flags & OFN_OVERWRITEPROMPT) && Exists(path) &&
      MessageBoxW(dialog, (Shown(path) + u" already exists.\nDo you want to replace it?").c_str(), title.c_str(),
                  MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
    return false;
  w.answer = path;
  return true;
}

INT_PTR FileProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_PAINT) {
    PaintCaptionBand(dialog);
    return TRUE;
  }
  auto* w = reinterpret_cast<FileWindow*>(GetWindowLongPtrW(dialog, DWL_USER));
  if (w && message == WM_INITDIALOG && w->save) {
    // A save is named: what a person types goes into the name, over the
    // one proposed (it went to the list, where it chose nothing).
    HWND name = GetDlgItem(dialog, kNameEdit);
    SetFocus(name);
    SendMessageW(name, EM_SETSEL, 0, -1);
    return FALSE;
  }
  if (!w || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: {
      // Return on a folder of the list goes into it, as a double click
      // does: the name holds no folder to take it there.
      HWND list = GetDlgItem(dialog, kFileList);
      const LRESULT caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
      if (GetFocus() == list && w->listChoice && caret >= 0 &&
          SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(caret), 0) > 0) {
        if (SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(caret), 0) != kEntryFile) {
          Enter(dialog, *w, static_cast<int>(caret));
          return TRUE;
        }
        // The line chosen at the start has not put its name in the name.
        SetDlgItemTextW(dialog, kNameEdit, ItemName(list, static_cast<int>(caret)).c_str());
      }
      if (Accept(dialog, *w)) EndDialog(dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    case kNameEdit:
      if (HIWORD(wParam) == EN_CHANGE) w->listChoice = false;
      return TRUE;
    case kFilterCombo:
      if (HIWORD(wParam) == CBN_SELCHANGE) Refill(dialog, *w);
      return TRUE;
    case kFileList: {
      HWND list = GetDlgItem(dialog, kFileList);
      const LRESULT caret = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
      if (caret < 0) return TRUE;
      const LPARAM kind = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(caret), 0);
      if (HIWORD(wParam) == LBN_DBLCLK) {
        if (kind == kEntryFile) {
          SetDlgItemTextW(dialog, kNameEdit, ItemName(list, static_cast<int>(caret)).c_str());
          if (Accept(dialog, *w)) EndDialog(dialog, IDOK);
        } else {
          Enter(dialog, *w, static_cast<int>(caret));
        }
      } else if (HIWORD(wParam) == LBN_SELCHANGE) {
        if (kind == kEntryFile) SetDlgItemTextW(dialog, kNameEdit, ItemName(list, static_cast<int>(caret)).c_str());
        w->listChoice = true;
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

// The dialog in front of a person; false when cancelled.
bool ShowFileWindow(LPOPENFILENAMEW info, bool save, std::u16string& answer) {
  EnsureClasses();
  FileWindow w;
  w.info = info;
  w.save = save;
  w.filters = FilterPairs(info->lpstrFilter);
  const std::u16string initial(info->lpstrFile, wcsnlen(info->lpstrFile, info->nMaxFile));
  const size_t slash = initial.find_last_of(u'\\');
  std::u16string folder = info->lpstrInitialDir ? info->lpstrInitialDir : u"";
  if (folder.empty() && slash != std::u16string::npos) folder = initial.substr(0, slash);
  if (folder.empty() || !IsFolder(folder)) folder = DefaultFolder();
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  w.folder = folder;

  // The device's screen whole; on a larger screen a dialog of its own size
  // in the middle of it.
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const LONG workW = work.right - work.left, workH = work.bottom - work.top;
  const LONG sizeW = std::min<LONG>(workW, std::max<LONG>(320, workW / 2));
  const LONG sizeH = std::min<LONG>(workH, std::max<LONG>(320, workH * 2 / 3));
  RECT place{work.left + (workW - sizeW) / 2, work.top + (workH - sizeH) / 2, 0, 0};
  place.right = place.left + sizeW;
  place.bottom = place.top + sizeH;
  HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  auto dialogInfo = std::make_shared<DialogInfo>();
  const std::u16string title = info->lpstrTitle ? info->lpstrTitle : (save ? u"Save As" : u"Open");
  constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, kExStyle = WS_EX_DLGMODALFRAME;
  HWND dialog = MakeDialogWindow(dialogInfo, kStyle, kExStyle,
                                 place, title, info->hwndOwner, nullptr, FileProc, font, false);
  if (!dialog) return false;
  SetWindowLongPtrW(dialog, DWL_USER, reinterpret_cast<LONG_PTR>(&w));
  RECT inside{0, 0, 0, 0};
  GetClientRect(dialog, &inside);  // the dialog less its frame
  const int width = inside.right, height = inside.bottom;
  const int line = std::max(12, dialogInfo->baseY * 12 / 8), gap = 4;
  const int right = width - gap;
  // On the device the title sits in a band of the dialog's own.
  int y = CaptionBandHeight(FontHeight(dialog, font), kStyle, kExStyle) + gap;
  AddControl(dialog, WC_STATIC, u"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, {gap, y, right, y + line}, kFolderText,
             nullptr, nullptr);
  y += line + gap;
  const int bottomRows = 3 * (line + gap) + line + 2 * gap;
  const DWORD listStyle = WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY |
                          ((!save && (info->Flags & OFN_ALLOWMULTISELECT)) ? LBS_EXTENDEDSEL : 0);
  AddControl(dialog, WC_LISTBOX, u"", listStyle, 0, {gap, y, right, height - bottomRows}, kFileList, nullptr, nullptr);
  y = height - bottomRows + gap;
  const int labelW = width / 3;
  AddControl(dialog, WC_STATIC, u"Name:", WS_VISIBLE | SS_LEFT, 0, {gap, y + 2, labelW, y + line}, 0xFFFF, nullptr,
             nullptr);
  AddControl(dialog, WC_EDIT, u"", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0,
             {labelW, y, right, y + line + 2}, kNameEdit, nullptr, nullptr);
  y += line + gap + 2;
  AddControl(dialog, WC_STATIC, u"Type:", WS_VISIBLE | SS_LEFT, 0, {gap, y + 2, labelW, y + line}, 0xFFFF, nullptr,
             nullptr);
  HWND combo = AddControl(dialog, WC_COMBOBOX, u"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
                          {labelW, y, right, y + line + 2}, kFilterCombo, nullptr, nullptr);
  for (const auto& [text, patterns] : w.filters)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  const DWORD index = info->nFilterIndex > 0 && info->nFilterIndex <= w.filters.size() ? info->nFilterIndex - 1 : 0;
  SendMessageW(combo, CB_SETCURSEL, index, 0);
  y += line + gap + 2;
  const int buttonW = (width - 3 * gap) / 2;
  AddControl(dialog, WC_BUTTON, save ? u"Save" : u"Open", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0,
             {gap, y, gap + buttonW, y + line + 4}, IDOK, nullptr, nullptr);
  AddControl(dialog, WC_BUTTON, u"Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
             {2 * gap + buttonW, y, right, y + line + 4}, IDCANCEL, nullptr, nullptr);
  if (slash != std::u16string::npos || !initial.empty())
    SetDlgItemTextW(dialog, kNameEdit, initial.substr(slash == std::u16string::npos ? 0 : slash + 1).c_str());
  Refill(dialog, w);
  SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  FinishDialog(dialog, 0);
  const INT_PTR result = RunModal(dialog, info->hwndOwner);
  if (result != IDOK) return false;
  answer = w.answer;
  return !answer.empty();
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
  bool queued = false;
  {
    FileDialogs& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!f.answers.empty()) {
      answer = f.answers.front();
      f.answers.pop_front();
      queued = true;
    }
  }
  // Nothing queued: a person chooses, where one sees the dialog.
  DialogInfo query;
  query.caption = record.title;
  if (!queued &&
      (DialogsHeld() || HandlerPending(query) || qx::display::ShowsWindows() || qx::display::DrawsBoxes()))
    ShowFileWindow(info, save, answer);
  {
    FileDialogs& f = F();
    std::lock_guard<std::mutex> hold(f.lock);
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
