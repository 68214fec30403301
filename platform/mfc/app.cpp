#include "platform/mfc/app.h"

#include <atomic>

#include "platform/mfc/file.h"
#include "platform/mfc/message.h"

namespace {

CWinApp* g_app = nullptr;
std::atomic<HINSTANCE> g_resourceHandle{nullptr};

constexpr const WCHAR* kRecentSection = u"Recent File List";
constexpr const WCHAR* kRecentEntry = u"File%d";

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
  if (g_app != nullptr && g_app->m_hInstance != nullptr) return g_app->m_hInstance;
  return GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
  HINSTANCE module = g_resourceHandle.load();
  return module != nullptr ? module : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE module) { g_resourceHandle.store(module); }

CWinApp::CWinApp(const WCHAR* appName) {
  if (appName != nullptr) {
    appName_ = appName;
    m_pszAppName = appName_;
  }
  g_app = this;
}

CWinApp::~CWinApp() {
  delete m_pRecentFileList;
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() {
  SaveStdProfileSettings();
  return static_cast<int>(m_msgCur.wParam);
}

BOOL CWinApp::OnIdle(LONG count) {
  if (count >= 1) {
    // The temporary objects of handles met since the last idle time go.
    CMenu::DeleteTempMap();
    CGdiObject::DeleteTempMap();
    CDC::DeleteTempMap();
  }
  return count < 1 ? TRUE : FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* message) {
  HWND main = m_pMainWnd != nullptr ? m_pMainWnd->GetSafeHwnd() : nullptr;
  return CWnd::WalkPreTranslateTree(main, message);
}

int CWinApp::Run() {
  LONG idleCount = 0;
  bool idle = true;
  for (;;) {
    while (idle && !PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    BOOL got = GetMessageW(&m_msgCur, nullptr, 0, 0);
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
      return TRUE;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr ? TRUE : FALSE;
    default:
      return TRUE;
  }
}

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
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != 4) return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24));
}

BOOL CWinApp::WriteProfileInt(const WCHAR* section, const WCHAR* entry, int value) {
  if (entry == nullptr) return FALSE;
  HKEY key = OpenSectionKey(section, true);
  if (key == nullptr) return FALSE;
  DWORD bits = static_cast<DWORD>(value);
  const BYTE data[4] = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8), static_cast<BYTE>(bits >> 16),
                        static_cast<BYTE>(bits >> 24)};
  LONG result = RegSetValueExW(key, entry, 0, REG_DWORD, data, 4);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? TRUE : FALSE;
}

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

void CWinApp::DoWaitCursor(int code) {
  if (code > 0) {
    if (waitCount_++ == 0) cursorBeforeWait_ = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  } else if (code < 0) {
    if (waitCount_ > 0 && --waitCount_ == 0) SetCursor(cursorBeforeWait_);
  } else if (waitCount_ > 0) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
}

CString CRecentFileList::operator[](int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return files_[static_cast<size_t>(index)];
}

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
  for (int i = 0; i < size_; ++i) {
    CString entry;
    entry.Format(entryFormat_, i + 1);
    app->WriteProfileString(section_, entry, i < GetCount() ? files_[static_cast<size_t>(i)].GetString() : nullptr);
  }
}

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
    if (dot > 0) name.Truncate(dot);
    static CString kept;
    kept = name;
    app->m_pszAppName = kept;
  }
  if (app->m_pszProfileName == nullptr) app->m_pszProfileName = app->m_pszAppName;
  if (!app->InitInstance()) {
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
  text.LoadString(textId);
  return AfxMessageBox(text, type, helpId);
}
