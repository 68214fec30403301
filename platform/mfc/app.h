// The application object: one per program. The program's entry hands over
// to AfxWinMain, which runs InitInstance, then the message loop (with idle
// passes while the queue is empty), then ExitInstance, whose result is the
// process's exit code.
#pragma once

#include <vector>

#include "platform/mfc/cmdline.h"
#include "platform/mfc/object.h"
#include "platform/mfc/string.h"
#include "platform/mfc/wnd.h"

class CCmdUI;
class CDocTemplate;
class CDocument;

// Which help the application's help commands use.
enum AFX_HELP_TYPE { afxWinHelp = 0, afxHTMLHelp = 1 };

// The recent-file list kept under the profile's "Recent File List" section
// as File1 ... FileN; the newest first.
class CRecentFileList {
 public:
  CRecentFileList(const WCHAR* section, const WCHAR* entryFormat, int size)
      : section_(section), entryFormat_(entryFormat), size_(size < 0 ? 0 : size) {}
  int GetSize() const { return size_; }
  int GetCount() const { return static_cast<int>(files_.size()); }
  // Empty past the end.
  CString operator[](int index) const;
  // Puts `path` first; an equal one (case folded) moves up.
  void Add(const WCHAR* path);
  void Remove(int index);
  void ReadList();
  void WriteList();
  // The menu item of `ui` (ID_FILE_MRU_FILE1) becomes one item per file,
  // "&1 path" ...; with no file it stays, greyed.
  void UpdateMenu(CCmdUI* ui);

 private:
  CString section_;
  CString entryFormat_;
  int size_;
  std::vector<CString> files_;
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
  DECLARE_MESSAGE_MAP()
 public:
  // The one application of the process; its name defaults to the program's
  // file name without extension.
  explicit CWinApp(const WCHAR* appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  // The process's exit code: the code of the quit message that ended Run.
  virtual int ExitInstance();
  virtual int Run();
  // Called while the queue is empty with 0, 1, 2 ...; TRUE asks for another
  // pass before waiting.
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PreTranslateMessage(MSG* message);

  void ParseCommandLine(CCommandLineInfo& info) { QxParseCommandLine(info); }
  // FileNew and FileOpen go to OnFileNew and OpenDocumentFile; with a
  // document template FALSE when no main window came of it. FileNothing
  // does nothing.
  BOOL ProcessShellCommand(CCommandLineInfo& info);

  // Document templates: the application owns them.
  void AddDocTemplate(CDocTemplate* docTemplate);
  // Shell open: each template whose strings name a file extension and a
  // type id gets HKEY_CLASSES_ROOT\<ext> = <type id>, <type id> = its
  // type name, and <type id>\shell\open\command = "program" "%1".
  void EnableShellOpen() { m_bShellOpen = TRUE; }
  void RegisterShellFileTypes(BOOL compatibility = FALSE);
  int GetDocTemplateCount() const { return static_cast<int>(templates_.size()); }
  CDocTemplate* GetDocTemplate(int index) const;
  // File New: the first template's new document.
  virtual void OnFileNew();
  // File Open: the file dialog with the template's filter, then the file.
  void OnFileOpen();
  // The file as the first template's document (null after a message).
  virtual CDocument* OpenDocumentFile(const WCHAR* fileName);
  // The file dialog for a document name; TRUE with `fileName` chosen.
  virtual BOOL DoPromptFileName(CString& fileName, UINT titleId, DWORD flags, BOOL openFileDialog,
                                CDocTemplate* docTemplate);
  // Every modified document asked to be saved; FALSE when one refused.
  virtual BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);
  void OnFilePrintSetup();
  void OnAppExit();
  // The recent-file commands (ID_FILE_MRU_FILE1 ...).
  void OnOpenRecentFile();
  void OnUpdateRecentFileMenu(CCmdUI* ui);
  // Help for the main window (the handlers a program names in its map).
  void OnHelp();
  void OnHelpFinder();
  void OnHelpIndex();
  void WinHelp(DWORD_PTR data, UINT command = 0x0001);
  void HtmlHelp(DWORD_PTR data, UINT command = 0x000F);
  // Help commands go to HtmlHelp with a .chm file beside the program.
  void EnableHtmlHelp();
  // The help file: the program's path with `extension` in place of its own.
  void SetHelpFile(const WCHAR* extension);

  // Profile settings under HKEY_CURRENT_USER\Software\<key>\<app>\<section>
  // (without a key: Software\<app>\<section>).
  void SetRegistryKey(const WCHAR* key);
  void SetRegistryKey(UINT stringId);
  UINT GetProfileInt(const WCHAR* section, const WCHAR* entry, int defaultValue);
  BOOL WriteProfileInt(const WCHAR* section, const WCHAR* entry, int value);
  CString GetProfileString(const WCHAR* section, const WCHAR* entry, const WCHAR* defaultValue = nullptr);
  // A null entry removes the section; a null value removes the entry.
  BOOL WriteProfileString(const WCHAR* section, const WCHAR* entry, const WCHAR* value);
  // Reads the recent-file list of `maxFiles` entries (none for 0).
  void LoadStdProfileSettings(UINT maxFiles = 4);
  void SaveStdProfileSettings();
  virtual void AddToRecentFileList(const WCHAR* path);

  // 1 shows the wait cursor (nesting), -1 takes one back, 0 shows it again
  // when held (after a message box changed the cursor).
  virtual void DoWaitCursor(int code);
  // Above 0 while a wait cursor shows.
  int m_nWaitCursorCount = 0;

  const WCHAR* m_pszAppName = nullptr;
  const WCHAR* m_pszRegistryKey = nullptr;
  const WCHAR* m_pszProfileName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  BOOL m_bShellOpen = FALSE;
  int m_nCmdShow = SW_SHOWNORMAL;
  CWnd* m_pMainWnd = nullptr;
  CRecentFileList* m_pRecentFileList = nullptr;
  MSG m_msgCur = {};
  AFX_HELP_TYPE m_eHelpType = afxWinHelp;
  // The help file: the program's path with .hlp (.chm for HTML help).
  const WCHAR* m_pszHelpFilePath = nullptr;

 private:
  std::vector<CDocTemplate*> templates_;
  CString helpFile_;
  HKEY OpenSectionKey(const WCHAR* section, bool create);

  CString appName_;
  CString registryKey_;
  CString profileName_;
  HCURSOR cursorBeforeWait_ = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// Where strings, menus, dialog templates and bitmaps come from: the
// program's module until a program sets a language library.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);

// The framework's entry: the program's WinMain returns its result.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

// A message box owned by the main window with the application's name as
// caption; the text or string `textId` of the resource handle.
int AfxMessageBox(const WCHAR* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = UINT(-1));

class CWaitCursor {
 public:
  CWaitCursor() { if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(1); }
  ~CWaitCursor() { if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(-1); }
  void Restore() { if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(0); }
};
