// Drovel's application: the command line, the language bundle, the scope
// list from the command line and the scope files, the frame and the first
// document.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/afx.h"

class CCFGCmdLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const WCHAR* param, BOOL flag, BOOL last) override;

  CString m_strDefaultsFile;
  // /HOST:name, as Yarrowby starts Drovel for one host: the host whose
  // configuration the named file is, for the caption.
  CString m_strHost;
  std::vector<std::u16string> m_scopes;
  BOOL m_bNoScopeArgument = TRUE;
};

// Set by /L: ask for the language before anything else.
extern bool g_askForLanguage;

// The bundle of a language: "ENUDrovel.dll" for any language without one.
const WCHAR* Drovel_library_name(LANGID language);

class CDrovelApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  CDrovelApp() : CWinApp(u"Drovel") {}
  BOOL InitInstance() override;
  BOOL LoadLanguageResourceDll(LANGID language);
  // Appends the scopes of one scope file; a missing file adds nothing.
  void ReadScopeIniFile(const WCHAR* name);
  // Steps 8 and 9: the default and the secure-transport scopes.
  void AddImpliedScopes();
  bool HasScope(const char16_t* name) const;

  LANGID m_language = 0;
  HINSTANCE m_hResources = nullptr;
  CCFGCmdLineInfo m_cmdInfo;

 protected:
  void OnAppAbout();
};

CDrovelApp* Drovel_app();
// The folder of the program's executable, with its final backslash.
std::u16string Program_folder();
// When not empty, the folder Program_folder answers: a test's own folder
// with its catalogue and scope files.
std::u16string& Program_folder_for_tests();
