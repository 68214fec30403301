/*
 * Brings the configuration program up: InitInstance parses the command line, settles the language,
 * loads its resource bundle, gathers the scopes and only then lets the framework open the first
 * document. The order matters, because windows and strings come from the bundle, and the document
 * copies the scope list out of m_cmdInfo when it loads its catalogue. Scopes collect in
 * m_cmdInfo.m_scopes from /S:, then from two scope files, then from rules that add to what is
 * already there.
 */
#include "desktop/cfgmanager/drovel_app.h"


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "desktop/cfgmanager/drovel_doc.h"
#include "desktop/cfgmanager/drovel_ids.h"
#include "desktop/cfgmanager/main_frame.h"
#include "desktop/common/files.h"
#include "desktop/common/language_dlg.h"
#include "platform/registry/registry.h"
#include "shared/text/text.h"

using namespace drovel;

bool g_askForLanguage = false;

namespace {

constexpr WCHAR kEnglishBundle[] = u"ENUDrovel.dll";
constexpr int kScopeLine = 1000;  // 999 characters and the terminator

bool Starts_no_case(const CString& text, const WCHAR* prefix) {
  const int n = static_cast<int>(std::char_traits<char16_t>::length(prefix));
  return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

std::string Trim(const std::string& text) {
  size_t from = 0, to = text.size();
  while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
  return text.substr(from, to - from);
}

// One UTF-16 unit per byte is room enough, since a multibyte character takes no more units than
// bytes; the result is then cut to the count converted. A failed conversion gives an empty string.
std::u16string From_ansi(const std::string& text) {
  if (text.empty()) return {};
  std::u16string out(text.size(), u'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool Key_opens(const WCHAR* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

}  // namespace

// Takes Drovel's own switches without regard to case. /L, /DEF: and /HOST: end here, while /S:,
// unknown switches and file names go on to the base class, which keeps the file name.
void CCFGCmdLineInfo::ParseParam(const WCHAR* param, BOOL flag, BOOL last) {
  if (flag) {
    const CString name(param);
    if (name.CompareNoCase(u"L") == 0) {
      g_askForLanguage = true;
      return;
    }
    if (Starts_no_case(name, u"DEF:")) {
      if (name.GetLength() > 4) m_strDefaultsFile = name.Mid(4);
      return;
    }
    if (Starts_no_case(name, u"HOST:")) {
      m_strHost = name.Mid(5);
      return;
    }
    if (Starts_no_case(name, u"S:")) {
      // Even an empty /S: counts as a scope argument and so keeps AddImpliedScopes from adding its
      // default scopes.
      m_bNoScopeArgument = FALSE;
      const std::u16string list(name.Mid(2).GetString());
      size_t start = 0;
      // "VT;HP" stores VT here and moves start to 3; HP is then stored as the rest, below. A final
      // semicolon adds nothing, but two in a row add an empty name.
      for (size_t semicolon; (semicolon = list.find(u';', start)) != std::u16string::npos; start = semicolon + 1)
        m_scopes.push_back(list.substr(start, semicolon - start));
      if (start < list.size()) m_scopes.push_back(list.substr(start));
    }
  }
  CCommandLineInfo::ParseParam(param, flag, last);
}

const WCHAR* Drovel_library_name(LANGID language) {
  // A LANGID holds the primary language in its low 10 bits and the sublanguage above them. 0x0404
  // gives 4 and 1, the CHT bundle; 0x0804 gives 4 and 2, the CHS one; 0x0C04 gives 4 and 3, which
  // falls to English.
  switch (language & 0x3FF) {
    case 4:
      if ((language >> 10) == 1) return u"CHTDrovel.dll";
      if ((language >> 10) == 2) return u"CHSDrovel.dll";
      return kEnglishBundle;
    case 6: return u"DANDrovel.dll";
    case 7: return u"DEUDrovel.dll";
    case 10: return u"ESPDrovel.dll";
    case 11: return u"FINDrovel.dll";
    case 12: return u"FRADrovel.dll";
    case 16: return u"ITADrovel.dll";
    case 17: return u"JPNDrovel.dll";
    case 18: return u"KORDrovel.dll";
    case 19: return u"NLDDrovel.dll";
    case 20: return u"NORDrovel.dll";
    case 22: return u"PTBDrovel.dll";
    case 25: return u"RUSDrovel.dll";
    case 29: return u"SVEDrovel.dll";
    case 30: return u"THADrovel.dll";
    default: return kEnglishBundle;
  }
}

CDrovelApp* Drovel_app() { return dynamic_cast<CDrovelApp*>(AfxGetApp()); }

std::u16string& Program_folder_for_tests() {
  static std::u16string folder;
  return folder;
}

std::u16string Program_folder() {
  // The override is returned as it stands, so it needs its own final backslash: callers append
  // file names directly.
  if (!Program_folder_for_tests().empty()) return Program_folder_for_tests();
  WCHAR path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string folder(path, n <= MAX_PATH ? n : 0);
  const size_t slash = folder.rfind(u'\\');
  folder.resize(slash == std::u16string::npos ? 0 : slash + 1);
  return folder;
}

BEGIN_MESSAGE_MAP(CDrovelApp, CWinApp)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

BOOL CDrovelApp::LoadLanguageResourceDll(LANGID language) {
  HMODULE bundle = LoadLibraryW(Drovel_library_name(language));
  // Covers a language whose own bundle is named but not installed. FALSE comes back only when the
  // English one fails too, with the resource handle untouched.
  if (!bundle) bundle = LoadLibraryW(kEnglishBundle);
  if (!bundle) return FALSE;
  AfxSetResourceHandle(bundle);
  m_hResources = bundle;
  return TRUE;
}

// Under [GROUPS] or [SCOPE], each INCLUDE line gives one scope: "Include = vt ; old" is cut at the
// semicolon, split at the equals sign and stored as VT. A name with a colon or a backslash is used
// as given; another is looked for in the program folder.
void CDrovelApp::ReadScopeIniFile(const WCHAR* name) {
  std::u16string path(name);
  if (path.find(u':') == std::u16string::npos && path.find(u'\\') == std::u16string::npos)
    path = Program_folder() + path;
  FILE* file = _wfopen(path.c_str(), u"rt");
  if (!file) return;
  std::string section;
  char buffer[kScopeLine];
  while (std::fgets(buffer, sizeof buffer, file)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const size_t comment = line.find(';');
    if (comment != std::string::npos) line.resize(comment);
    line = Trim(line);
    if (line.empty()) continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header with no closing bracket leaves the previous section in force.
      if (close != std::string::npos) section = Trim(line.substr(1, close - 1));
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    const bool scopeSection = Compare_no_case(section.c_str(), "GROUPS") == 0 ||
                              Compare_no_case(section.c_str(), "SCOPE") == 0;
    if (key.empty() || value.empty() || !scopeSection || Compare_no_case(key.c_str(), "INCLUDE") != 0) continue;
    // HasScope compares exactly, and AddImpliedScopes asks for names in capitals.
    for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_cmdInfo.m_scopes.push_back(From_ansi(value));
  }
  std::fclose(file);
}

bool CDrovelApp::HasScope(const char16_t* name) const {
  for (const std::u16string& scope : m_cmdInfo.m_scopes) {
    if (scope == name) return true;
  }
  return false;
}

void CDrovelApp::AddImpliedScopes() {
  std::vector<std::u16string>& scopes = m_cmdInfo.m_scopes;
  // The default scopes complete a list that came from the scope files alone. With /S: the given
  // list stands, and with no scopes at all it stays empty, so the test for GLOBAL below fails too.
  if (m_cmdInfo.m_bNoScopeArgument && !scopes.empty()) {
    for (const char16_t* scope : {u"GLOBAL", u"VT", u"HP", u"55", u"52", u"32"}) scopes.push_back(scope);
    if ((HasScope(u"ZO60") || HasScope(u"MR10")) && !HasScope(u"NOWEB")) scopes.push_back(u"WEB");
  }
  // GLOBAL may have been added just above, so this test has to come second.
  if (HasScope(u"GLOBAL")) {
    if (!HasScope(u"NOSSH") && Key_opens(u"SOFTWARE\\Quorvane\\SSH")) scopes.push_back(u"SSH");
    if (!HasScope(u"NOSSL") && Key_opens(u"SOFTWARE\\Quorvane\\SSL")) scopes.push_back(u"SSL");
  }
}

BOOL CDrovelApp::InitInstance() {
  // 1, 2.
  InitCommonControls();
  AfxInitRichEdit2();
  // The key must be set before LoadStdProfileSettings, which reads the settings stored under it.
  SetRegistryKey(u"Quorvane");
  LoadStdProfileSettings(0);
  // 3, 4.
  ParseCommandLine(m_cmdInfo);
  if (g_askForLanguage) {
    // Runs before any bundle is loaded. The answer is the language ID itself, and -1 ends the
    // program.
    CLanguageDlg dialog(kLanguageTemplate, kLanguageCombo, -1);
    const INT_PTR answer = dialog.DoModal();
    if (answer == -1) return FALSE;
    m_language = static_cast<LANGID>(answer);
  } else {
    m_language = GetUserDefaultUILanguage();
  }
  // 5.
  if (!LoadLanguageResourceDll(m_language)) {
    CString text;
    text.Format(u"Failed to load resource DLL for language ID 0x%04X: %s", unsigned(m_language),
                Drovel_library_name(m_language));
    ::MessageBoxW(nullptr, text.GetString(), u"Error", MB_OK | MB_TOPMOST);
    return FALSE;
  }
  // 6 to 9.
  AddDocTemplate(new CSingleDocTemplate(kMainResource, RUNTIME_CLASS(CDrovelDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CDrovelView)));
  // Both files are read if present, and before AddImpliedScopes, which looks at the whole list.
  ReadScopeIniFile(u"Drovel.ini");
  ReadScopeIniFile(u"Drovel.cfg");
  AddImpliedScopes();
  // What a save cut short left beside a configuration is never one.
  Remove_files_ending(u"", {u".bin.saving"});
  if (!m_cmdInfo.m_strFileName.IsEmpty())
    DeleteFileW((std::u16string(m_cmdInfo.m_strFileName.GetString()) + u".saving").c_str());
  // 10, 11.
  if (!ProcessShellCommand(m_cmdInfo)) return FALSE;
  CString caption;
  caption.LoadString(kStrCaption);
  m_pMainWnd->SetWindowText(caption);
  // The caption goes on to name the open file, from the start and not only
  // after the first save.
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
    frame->SetTitle(caption);
    frame->OnUpdateFrameTitle(TRUE);
  }
  // A frame the system gave no size to gets room for both panes, and any
  // frame lies within the screen's work area: on a small screen its close
  // button and status bar stay in view.
  RECT frame = {}, work = {};
  ::GetWindowRect(m_pMainWnd->GetSafeHwnd(), &frame);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
  if (width < 200 || height < 150) width = 760, height = 520;
  width = std::min(width, work.right - work.left);
  height = std::min(height, work.bottom - work.top);
  // On a work area from 0 to 1024, a frame 760 wide at 900 moves to 264, where its right edge
  // meets the area's. The size was cut to the area first, so a frame that touches the right edge
  // cannot pass the left one.
  const LONG left = std::max(work.left, std::min(frame.left, work.right - width));
  const LONG top = std::max(work.top, std::min(frame.top, work.bottom - height));
  m_pMainWnd->SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER);
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  m_pMainWnd->DragAcceptFiles();
  return TRUE;
}

void CDrovelApp::OnAppAbout() {
  CDialog about(kAboutTemplate);
  about.DoModal();
}
