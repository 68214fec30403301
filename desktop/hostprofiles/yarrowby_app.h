// Yarrowby's application: the command line, the language bundle, the host
// files of one configuration folder, one modal run of the main dialog and,
// after OK, the files written back.
#pragma once

#include <string>

#include "desktop/hostprofiles/host_files.h"
#include "platform/mfc/afx.h"

class CYarrowbyCmdLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const WCHAR* param, BOOL flag, BOOL last) override;

  BOOL m_bShowCfgPage = FALSE;
  BOOL m_bShowLanguagePage = FALSE;
  BOOL m_bAllCodePages = FALSE;
  BOOL m_bShowModemPage = TRUE;
  BOOL m_bLocalize = FALSE;
  BOOL m_bSaveOldFormat = TRUE;
  CString m_strPlatform;
};

// The bundle of a language: "ResourceENU_7_3.dll" for any language without
// its own.
const WCHAR* Language_library_name(LANGID language);
// Loads the language's bundle, else the English one, and makes it the
// resource handle; FALSE when neither loads.
BOOL LoadLanguageResourceDll(LANGID language);

class CYarrowbyApp : public CWinApp {
 public:
  CYarrowbyApp() : CWinApp(u"Yarrowby") {}
  ~CYarrowbyApp() override;
  BOOL InitInstance() override;
  int ExitInstance() override;

  CYarrowbyCmdLineInfo m_cmdInfo;
  std::u16string m_startupFolder;  // ends in a backslash
  std::u16string m_configFolder;   // ends in a backslash
  char** m_termTypes = nullptr;
  CString m_strSshLicense;
  CString m_strSslLicense;
  HINSTANCE m_hResources = nullptr;
  // What the run ended with: 0 saved or cancelled, 1 nothing could be
  // shown, 2 a file could not be written.
  int m_nResult = 0;

  // OK's question before it replaces a profile file that was not read
  // whole (or is no profile file at all): the person's Yes, and copies of
  // it and of the files written beside it. True when OK may write them;
  // `owner` owns the question.
  bool MayReplaceProfileFile(HWND owner);

 private:
  // Step 14: the host files, each through a temporary file; a file that
  // cannot be written is named in a message and the old one stays.
  void KeepRecoveryCopy(yarrowby::HostNode* hosts);
  void SaveFiles(yarrowby::HostNode* hosts, const BlockList* blobs);
  std::string m_profileFile;  // as the command line named it, in the ANSI code page
  // The profile file, or hostcfgs.bin, was not read whole: a save over
  // them asks first.
  bool m_profileNotReadWhole = false;
  bool m_hostCfgsNotReadWhole = false;
  // hostcfgs.bin held settings past the last host, dropped: the save keeps
  // the old file as hostcfgs.bin.bak.
  bool m_hostCfgsDropped = false;
};

CYarrowbyApp* Yarrowby_app();
