/*
 * Holds the application object's working code: start-up, the message loop with its idle passes,
 * profile settings in the registry, the recent-file list, document templates and help. The CWinApp
 * constructor registers the object in g_app, so one must exist before AfxWinMain runs; that
 * function fills in the start-up fields, calls InitInstance and then Run. Run pumps messages
 * through PreTranslateMessage until the quit message, and ExitInstance writes the recent files
 * back. CRecentFileList stores its entries through the profile methods of the object that
 * AfxGetApp returns. File commands go to the first document template, while saving, closing and
 * shell registration walk the whole list.
 */
#include "platform/mfc/app.h"

#include <atomic>

#include "platform/mfc/doc.h"
#include "platform/mfc/file.h"
#include "platform/mfc/filedlg.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/help.h"
#include "platform/mfc/message.h"
#include "platform/mfc/print.h"

namespace {

// Not owned: the constructor sets it and the destructor clears it. The free functions below reach
// the application through it and test it for null.
CWinApp* g_app = nullptr;
// Null means no module has been set, and AfxGetResourceHandle then falls back to the instance
// handle.
std::atomic<HINSTANCE> g_resourceHandle{nullptr};

constexpr const WCHAR* kRecentSection = u"Recent File List";
// Filled with a number counted from 1, so list index 0 is stored as File1.
constexpr const WCHAR* kRecentEntry = u"File%d";

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_APP_EXIT, OnAppExit)
  ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, OnOpenRecentFile)
  ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

// Before AfxWinMain has stored m_hInstance the field is null, so the handle of the process's
// executable stands in.
HINSTANCE AfxGetInstanceHandle() {
  if (g_app != nullptr && g_app->m_hInstance != nullptr) return g_app->m_hInstance;
  return GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
  HINSTANCE module = g_resourceHandle.load();
  return module != nullptr ? module : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE module) { g_resourceHandle.store(module); }

// The name is copied into appName_ and the public pointer aims at that copy, so the caller's
// buffer need not live on. Without a name m_pszAppName stays null, which is the sign for
// AfxWinMain to derive one from the program file.
CWinApp::CWinApp(const WCHAR* appName) {
  if (appName != nullptr) {
    appName_ = appName;
    m_pszAppName = appName_;
  }
  g_app = this;
}

// Deletes the templates given to AddDocTemplate, so a caller must not delete them too. They go
// while g_app is still set, so AfxGetApp still answers during their destruction. The pointer is
// cleared only if no later application object has replaced it.
CWinApp::~CWinApp() {
  for (CDocTemplate* docTemplate : templates_) delete docTemplate;
  delete m_pRecentFileList;
  if (g_app == this) g_app = nullptr;
}

// An override should call this, or the recent files are not written. The exit code is the wParam
// of the message last held in m_msgCur, which after Run is that of WM_QUIT.
int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return static_cast<int>(m_msgCur.wParam);
}

// One idle spell takes two passes: count 0 updates the bars and returns TRUE, count 1 drops the
// temporary objects and returns FALSE, after which Run waits in GetMessageW.
BOOL CWinApp::OnIdle(LONG count) {
  if (count == 0) {
    // The main frame's bars follow the commands' states.
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnIdleUpdateCmdUI();
  }
  // Pointers to temporary menu, GDI and DC objects do not survive this point, so code must not
  // keep them from one message to a later one.
  if (count >= 1) {
    // The temporary objects of handles met since the last idle time go.
    CMenu::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
  }
  return count < 1 ? TRUE : FALSE;
}

// TRUE means the message has been dealt with, and Run then neither translates nor dispatches it.
// Without a main window the walk gets a null handle as its end.
BOOL CWinApp::PreTranslateMessage(MSG* message) {
  HWND main = m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr;
  return CWnd::WalkPreTranslateTree(main, message);
}

int CWinApp::Run() {
  LONG idleCount = 0;
  bool idle = true;
  for (;;) {
    // The peek leaves the message in the queue, so GetMessageW below still receives it. The queue
    // is looked at again before each pass, so input waits for one OnIdle call at most.
    while (idle && !PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    BOOL got = GetMessageW(&m_msgCur, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT alone, and m_msgCur still holds that message when
    // ExitInstance reads the exit code from it.
    if (got == 0) return ExitInstance();
    if (got < 0) continue;
    if (!PreTranslateMessage(&m_msgCur)) {
      TranslateMessage(&m_msgCur);
      DispatchMessageW(&m_msgCur);
    }
    // Idle passes start again after real input, not after the timer and
    // paint traffic that idling itself causes.
    if (m_msgCur.message != WM_PAINT && m_msgCur.message != WM_TIMER) {
      idle = true;
      idleCount = 0;
    }
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      // With templates registered, success is judged by whether a main window exists afterwards. A
      // program without templates has no document to open here and always succeeds.
      return templates_.empty() || m_pMainWnd != nullptr ? TRUE : FALSE;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr ? TRUE : FALSE;
    default:
      return TRUE;
  }
}

// Both strings are copied into members because the public pointers aim at their buffers. The
// profile name is taken from m_pszAppName as it is now, so call this once the name is known, as it
// is in InitInstance; a later change of m_pszAppName does not reach the profile path.
void CWinApp::SetRegistryKey(const WCHAR* key) {
  registryKey_ = key;
  m_pszRegistryKey = registryKey_;
  profileName_ = m_pszAppName;
  m_pszProfileName = profileName_;
}

void CWinApp::SetRegistryKey(UINT stringId) {
  CString key;
  key.LoadString(stringId);
  SetRegistryKey(key);
}

// Builds the path from the optional registry key, the profile name (or the application name) and
// the section: "Key", "App" and "Window" give Software\Key\App\Window. The caller must close the
// returned key; null stands for a null section or any registry failure. Reading passes create as
// false, so a mere query leaves no empty keys behind.
HKEY CWinApp::OpenSectionKey(const WCHAR* section, bool create) {
  if (section == nullptr) return nullptr;
  CString path(u"Software\\");
  if (m_pszRegistryKey != nullptr && *m_pszRegistryKey != 0) {
    path += m_pszRegistryKey;
    path += u"\\";
  }
  path += m_pszProfileName != nullptr ? m_pszProfileName : m_pszAppName;
  path += u"\\";
  path += section;
  HKEY key = nullptr;
  LONG result = create ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr)
                       : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  return result == ERROR_SUCCESS ? key : nullptr;
}

UINT CWinApp::GetProfileInt(const WCHAR* section, const WCHAR* entry, int defaultValue) {
  HKEY key = OpenSectionKey(section, false);
  if (key == nullptr) return static_cast<UINT>(defaultValue);
  DWORD type = 0;
  BYTE data[4] = {};
  DWORD size = sizeof(data);
  LONG result = RegQueryValueExW(key, entry, nullptr, &type, data, &size);
  RegCloseKey(key);
  // A value of another type or length counts as absent, so the default is returned instead of a
  // partial number.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != 4) return static_cast<UINT>(defaultValue);
  // Puts the number together from its lowest byte up: 2A 01 00 00 gives 42 + 256 = 298. The top
  // byte is widened to DWORD first, since shifting it as an int could run into the sign bit.
  return static_cast<UINT>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
}

BOOL CWinApp::WriteProfileInt(const WCHAR* section, const WCHAR* entry, int value) {
  if (entry == nullptr) return FALSE;
  HKEY key = OpenSectionKey(section, true);
  if (key == nullptr) return FALSE;
  // Going through DWORD keeps the bit pattern of a negative number: -2 is stored as FE FF FF FF,
  // and GetProfileInt hands back the same bits as a UINT.
  DWORD bits = static_cast<DWORD>(value);
  const BYTE data[4] = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits >> 16),
                        static_cast<BYTE>(bits >> 24)};
  LONG result = RegSetValueExW(key, entry, 0, REG_DWORD, data, 4);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? TRUE : FALSE;
}

// Asks for the type and size first, then reads the data into a buffer of that size. The default
// comes back for a missing section, a missing entry, a type other than REG_SZ or a failed read; a
// stored empty string is returned as such.
CString CWinApp::GetProfileString(const WCHAR* section, const WCHAR* entry, const WCHAR* defaultValue) {
  CString fallback(defaultValue);
  HKEY key = OpenSectionKey(section, false);
  if (key == nullptr) return fallback;
  DWORD type = 0;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size);
  CString value;
  if (result == ERROR_SUCCESS && type == REG_SZ) {
    std::vector<BYTE> data(size + sizeof(WCHAR), 0);
    result = RegQueryValueExW(key, entry, nullptr, &type, data.data(), &size);
    if (result == ERROR_SUCCESS) {
      std::u16string text;
      // Stored text need not end in a terminator, so the loop is bounded by the byte count as well
      // as by a zero unit. An odd last byte is dropped: with size 5 the units at 0 and 2 are read.
      for (DWORD i = 0; i + 1 < size; i += 2) {
        char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
      }
      value = CString(text);
    }
  }
  RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? value : fallback;
}

BOOL CWinApp::WriteProfileString(const WCHAR* section, const WCHAR* entry, const WCHAR* value) {
  if (section == nullptr) return FALSE;
  if (entry == nullptr) {
    HKEY parent = OpenSectionKey(u"", false);
    if (parent == nullptr) return TRUE;
    LONG result = RegDeleteKeyW(parent, section);
    RegCloseKey(parent);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
  }
  HKEY key = OpenSectionKey(section, value != nullptr);
  if (key == nullptr) return value == nullptr ? TRUE : FALSE;
  LONG result;
  if (value == nullptr) {
    result = RegDeleteValueW(key, entry);
    if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
  } else {
    std::vector<BYTE> data;
    // The terminator is pushed before the loop ends, because the size of a REG_SZ value includes
    // it: "Hi" becomes the six bytes 48 00 69 00 00 00.
    for (const WCHAR* p = value;; ++p) {
      data.push_back(static_cast<BYTE>(*p));
      data.push_back(static_cast<BYTE>(*p >> 8));
      if (*p == 0) break;
    }
    result = RegSetValueExW(key, entry, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  }
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? TRUE : FALSE;
}

// May be called again: the old list is freed first, and entries not yet written by
// SaveStdProfileSettings are lost. With 0 the pointer stays null, which the other recent-file
// methods take as no list.
void CWinApp::LoadStdProfileSettings(UINT maxFiles) {
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (maxFiles == 0) return;
  m_pRecentFileList = new CRecentFileList(kRecentSection, kRecentEntry, static_cast<int>(maxFiles));
  m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList != nullptr) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(const WCHAR* path) {
  if (m_pRecentFileList != nullptr) m_pRecentFileList->Add(path);
}

// Calls nest through m_nWaitCursorCount: the first +1 saves the current cursor, and the matching
// last -1 puts it back. For +1, +1, -1, -1 the count runs 1, 2, 1, 0 and the cursor changes only
// at the first and last call. A surplus -1 is ignored, so the count does not go below 0.
void CWinApp::DoWaitCursor(int code) {
  if (code > 0) {
    if (m_nWaitCursorCount++ == 0) cursorBeforeWait_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  } else if (code < 0) {
    if (m_nWaitCursorCount > 0 && --m_nWaitCursorCount == 0) SetCursor(cursorBeforeWait_);
  } else if (m_nWaitCursorCount > 0) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
}

CString CRecentFileList::operator[](int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return files_[static_cast<size_t>(index)];
}

// An equal path is taken out before the new one goes in front, so the list holds it once. With a
// size of 4 and A B C D, adding C gives C A B D, and adding E to that gives E C A B, with D
// falling off the end.
void CRecentFileList::Add(const WCHAR* path) {
  if (path == nullptr || *path == 0 || size_ == 0) return;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].CompareNoCase(path) == 0) {
      files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  files_.insert(files_.begin(), CString(path));
  if (GetCount() > size_) files_.resize(static_cast<size_t>(size_));
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < GetCount()) files_.erase(files_.begin() + index);
}

// Empty or missing entries are skipped, so gaps close up: if File1 is missing, File2 becomes index
// 0. At most size_ entries are read, in stored order, which keeps the newest first.
void CRecentFileList::ReadList() {
  files_.clear();
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return;
  for (int i = 0; i < size_; ++i) {
    CString entry;
    entry.Format(entryFormat_, i + 1);
    CString path = app->GetProfileString(section_, entry);
    if (!path.IsEmpty()) files_.push_back(path);
  }
}

void CRecentFileList::WriteList() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return;
  // Goes through all size_ slots and not just the filled ones; slots past the count are passed on
  // with a null value.
  for (int i = 0; i < size_; ++i) {
    CString entry;
    entry.Format(entryFormat_, i + 1);
    app->WriteProfileString(section_, entry, i < GetCount() ? files_[static_cast<size_t>(i)].GetString() : nullptr);
  }
}

void CRecentFileList::UpdateMenu(CCmdUI* ui) {
  if (ui == nullptr || ui->m_pMenu == nullptr) return;
  HMENU menu = ui->m_pMenu->GetSafeHmenu();
  if (GetCount() == 0) {
    ui->Enable(FALSE);
    return;
  }
  // The old entries go, the current ones come in their place.
  const UINT at = ui->m_nIndex;
  // Runs from the last item to the first, because deleting an item shifts those after it down and
  // a forward walk would skip some. Items outside the recent-file id range are left alone.
  for (int i = ::GetMenuItemCount(menu) - 1; i >= static_cast<int>(at); --i) {
    const UINT id = ::GetMenuItemID(menu, i);
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  }
  // The second bound keeps each id within ID_FILE_MRU_LAST, the end of the range that the message
  // map sends to OnOpenRecentFile.
  for (int i = 0; i < GetCount() && i <= static_cast<int>(ID_FILE_MRU_LAST - ID_FILE_MRU_FILE1); ++i) {
    CString text;
    text.Format(u"&%d %s", i + 1, files_[static_cast<size_t>(i)].GetString());
    ::InsertMenuW(menu, at + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, ID_FILE_MRU_FILE1 + static_cast<UINT>(i),
                  text);
  }
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
  if (docTemplate != nullptr) templates_.push_back(docTemplate);
}

namespace {

// Writes the default value of a key under HKEY_CLASSES_ROOT, creating the key and any missing
// parents. The size is in bytes with the terminator: a text of 3 characters is (3 + 1) * 2 = 8.
bool Set_class_value(const std::u16string& key, const CString& value) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LONG result = RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                                     static_cast<DWORD>((value.GetLength() + 1) * sizeof(WCHAR)));
  RegCloseKey(opened);
  return result == ERROR_SUCCESS;
}

}  // namespace

void CWinApp::RegisterShellFileTypes(BOOL) {
  WCHAR module[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  CString command;
  // Quotes around both parts keep paths with spaces whole, and %%1 comes out as the literal %1
  // that the shell replaces with the file's path.
  command.Format(u"\"%s\" \"%%1\"", module);
  for (CDocTemplate* docTemplate : templates_) {
    CString extension, typeId, typeName;
    // Both the extension and the type id are needed to link a file to the program, so a template
    // lacking either is passed over and the rest still register.
    if (!docTemplate->GetDocString(extension, CDocTemplate::filterExt) || extension.IsEmpty() ||
        !docTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId) || typeId.IsEmpty())
      continue;
    docTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName);
    const std::u16string id(typeId.GetString());
    // The type id doubles as the description when the template has no type name.
    Set_class_value(id, typeName.IsEmpty() ? typeId : typeName);
    if (m_bShellOpen) Set_class_value(id + u"\\shell\\open\\command", command);
    Set_class_value(std::u16string(extension.GetString()), typeId);
  }
}

CDocTemplate* CWinApp::GetDocTemplate(int index) const {
  return index >= 0 && index < GetDocTemplateCount() ? templates_[static_cast<size_t>(index)] : nullptr;
}

void CWinApp::OnFileNew() {
  if (!templates_.empty()) templates_.front()->OpenDocumentFile(nullptr);
}

// A cancelled dialog ends the command quietly. With no templates GetDocTemplate(0) is null, so the
// dialog shows without a filter and nothing is opened afterwards.
void CWinApp::OnFileOpen() {
  CString name;
  if (!DoPromptFileName(name, 0, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, GetDocTemplate(0))) return;
  OpenDocumentFile(name);
}

CDocument* CWinApp::OpenDocumentFile(const WCHAR* fileName) {
  if (templates_.empty() || fileName == nullptr) return nullptr;
  return templates_.front()->OpenDocumentFile(fileName);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT, DWORD flags, BOOL openFileDialog, CDocTemplate* docTemplate) {
  CString filter = docTemplate != nullptr ? docTemplate->GetFilter() : CString();
  CString ext;
  // The dialog wants one default extension without its dot, while the template may list several:
  // ".txt;.log" is cut to ".txt" and then to "txt".
  if (docTemplate != nullptr && docTemplate->GetDocString(ext, CDocTemplate::filterExt)) {
    const int end = ext.Find(u';');
    if (end >= 0) ext.Truncate(end);
    if (!ext.IsEmpty() && ext[0] == u'.') ext = ext.Mid(1);
  }
  CFileDialog dialog(openFileDialog, ext.IsEmpty() ? nullptr : ext.GetString(), fileName, flags,
                     filter.IsEmpty() ? nullptr : filter.GetString());
  // A name without a folder is looked for where the program works.
  WCHAR current[MAX_PATH] = {};
  // The dialog structure keeps a pointer to this buffer, so it must live until DoModal returns.
  if (fileName.Find(u'\\') < 0 && GetCurrentDirectoryW(MAX_PATH, current) > 0) dialog.m_ofn.lpstrInitialDir = current;
  if (dialog.DoModal() != IDOK) return FALSE;
  fileName = dialog.GetPathName();
  return TRUE;
}

// Stops at the first refusal, so templates after it are not asked and the caller can abandon the
// close.
BOOL CWinApp::SaveAllModified() {
  for (CDocTemplate* docTemplate : templates_)
    if (!docTemplate->SaveAllModified()) return FALSE;
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (CDocTemplate* docTemplate : templates_) docTemplate->CloseAllDocuments(endSession);
}

void CWinApp::OnFilePrintSetup() {
  CPrintDialog dialog(TRUE);
  dialog.DoModal();
}

// Sends WM_CLOSE instead of destroying the window, so the window's own close handling runs and can
// still refuse.
void CWinApp::OnAppExit() {
  if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnOpenRecentFile() {
  const UINT id = qx::mfc::CurrentCommandId();
  if (m_pRecentFileList == nullptr || id < ID_FILE_MRU_FILE1) return;
  // The command id carries the position: ID_FILE_MRU_FILE1 + 2 is index 2, the third file. An
  // index past the end gives an empty path and is dropped below.
  const int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
  // A copy and not a reference, since the list may change while the document opens.
  const CString path = (*m_pRecentFileList)[index];
  if (path.IsEmpty()) return;
  // A file that no longer opens leaves the list.
  if (OpenDocumentFile(path) == nullptr) m_pRecentFileList->Remove(index);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* ui) {
  if (m_pRecentFileList == nullptr) {
    ui->Enable(FALSE);
    return;
  }
  m_pRecentFileList->UpdateMenu(ui);
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
  if (m_pMainWnd != nullptr) m_pMainWnd->WinHelp(data, command);
}

void CWinApp::HtmlHelp(DWORD_PTR data, UINT command) {
  if (m_pMainWnd != nullptr) m_pMainWnd->HtmlHelp(data, command);
}

void CWinApp::OnHelp() {
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnHelp();
}

void CWinApp::OnHelpFinder() { WinHelp(0, HELP_FINDER); }

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }

// Cuts the extension only when the last dot lies after the last slash, so a dot in a folder name
// is kept: C:\v1.2\tool becomes C:\v1.2\tool.chm. The extension must bring its own dot.
void CWinApp::SetHelpFile(const WCHAR* extension) {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  helpFile_ = path;
  const int dot = helpFile_.ReverseFind(u'.');
  const int slash = std::max(helpFile_.ReverseFind(u'\\'), helpFile_.ReverseFind(u'/'));
  if (dot > slash) helpFile_.Truncate(dot);
  helpFile_ += extension;
  m_pszHelpFilePath = helpFile_;
}

void CWinApp::EnableHtmlHelp() {
  m_eHelpType = afxHTMLHelp;
  SetHelpFile(u".chm");
}

// Fills the instance, command line, show state and names before InitInstance, which may rely on
// them. Returns -1 when no application object has been constructed.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  app->m_hInstance = instance != nullptr ? instance : GetModuleHandleW(nullptr);
  app->m_lpCmdLine = commandLine;
  app->m_nCmdShow = show;
  if (app->m_pszAppName == nullptr) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    CString name = QxFileNamePart(path);
    int dot = name.ReverseFind(u'.');
    // A dot at position 0 is not taken for an extension, so the name cannot become empty that way.
    if (dot > 0) name.Truncate(dot);
    // Static because m_pszAppName points into its buffer for the rest of the run.
    static CString kept;
    kept = name;
    app->m_pszAppName = kept;
  }
  if (app->m_pszProfileName == nullptr) app->m_pszProfileName = app->m_pszAppName;
  if (!app->InitInstance()) {
    // InitInstance may fail after creating its window, so that window is destroyed first;
    // ExitInstance still runs, though the message loop never starts.
    if (app->m_pMainWnd != nullptr) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

int AfxMessageBox(const WCHAR* text, UINT type, UINT helpId) {
  return qx::mfc::ShowFrameworkMessage(text != nullptr ? text : u"", type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  CString text;
  // The program's text, else the framework's own of that number.
  if (!text.LoadString(textId) || text.IsEmpty()) text = CString(qx::mfc::FrameworkText(textId));
  return AfxMessageBox(text, type, helpId);
}
