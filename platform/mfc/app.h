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

class CDocument;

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

 private:
  CString section_;
  CString entryFormat_;
  int size_;
  std::vector<CString> files_;
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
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
  // FileNew and FileOpen go to OnFileNew and OpenDocumentFile (documents:
  // none without templates); FileNothing does nothing.
  BOOL ProcessShellCommand(CCommandLineInfo& info);
  virtual void OnFileNew() {}
  virtual CDocument* OpenDocumentFile(const WCHAR* fileName) { return nullptr; }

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

  const WCHAR* m_pszAppName = nullptr;
  const WCHAR* m_pszRegistryKey = nullptr;
  const WCHAR* m_pszProfileName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPWSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CWnd* m_pMainWnd = nullptr;
  CRecentFileList* m_pRecentFileList = nullptr;
  MSG m_msgCur = {};

 private:
  HKEY OpenSectionKey(const WCHAR* section, bool create);

  CString appName_;
  CString registryKey_;
  CString profileName_;
  int waitCount_ = 0;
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
