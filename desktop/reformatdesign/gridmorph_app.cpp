/*
 * Starts and ends the designer's application object and keeps track of a script editor running
 * beside it. InitInstance loads the scripts and host profiles, registers the document template and
 * runs the shell command before importing a capture file, since the import needs an active
 * document. WaitForEditor pumps messages while the editor runs and may store the process in
 * m_editor once the designer is back in front. ActivateRunningEditor later brings that stored
 * editor forward, or closes its handles if it has ended.
 */
#include <cstring>

#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/initial_view.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/panes.h"

bool g_bInstalledForWindows = false;

namespace {

// The editor's window: a dialog or a framework window of its process
// (the class library's own class here, "Afx:..." where it names them so),
// brought forward with a beep.
BOOL CALLBACK Find_editor_window_proc(HWND window, LPARAM processId) {
  // TRUE lets EnumWindows go on to the next window; FALSE stops it at the first match.
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != static_cast<DWORD>(processId)) return TRUE;
  HWND top = window;
  // Climbs through parents and owners, so a child or owned window leads to the outermost window of
  // its chain.
  for (HWND parent = GetParent(top); parent && parent != GetDesktopWindow(); parent = GetParent(parent)) top = parent;
  WCHAR className[64] = {};
  GetClassNameW(top, className, 63);
  const std::u16string name(className);
  if (name == u"#32770" || name.rfind(u"Afx:", 0) == 0 || name == QX_FRAMEWORK_WND_CLASS) {
    ShowWindow(top, SW_RESTORE);
    SetForegroundWindow(top);
    MessageBeep(MB_ICONEXCLAMATION);
    return FALSE;
  }
  return TRUE;
}

class CAboutDlg : public CDialog {
 public:
  CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

}  // namespace

// Matches the switch in exact case anywhere in the command line; null gives false.
bool Is_win_install(const WCHAR* commandLine) {
  return commandLine && std::u16string(commandLine).find(u"-WinInstall") != std::u16string::npos;
}

BEGIN_MESSAGE_MAP(CGridmorphApp, CWinApp)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

CGridmorphApp::CGridmorphApp() : CWinApp(u"Gridmorph") {}

// Handles remain here only if a wait detached from an editor and nothing has reset m_editor since.
CGridmorphApp::~CGridmorphApp() {
  if (m_editor.process) CloseHandle(m_editor.process);
  if (m_editor.thread) CloseHandle(m_editor.thread);
}

BOOL CGridmorphApp::InitInstance() {
  InitCommonControls();
  EnableHtmlHelp();  // the frame's HtmlHelp falls back to the main topic
  SetRegistryKey(u"Quorvane");
  LoadStdProfileSettings(4);
  Load_client_scripts();
  Load_host_profile_list();
  auto* docTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CGridmorphDoc), RUNTIME_CLASS(CMainFrame),
                                             RUNTIME_CLASS(CGridmorphView));
  // The application owns the template from here on and deletes it itself.
  AddDocTemplate(docTemplate);
  EnableShellOpen();
  RegisterShellFileTypes(TRUE);
  g_bInstalledForWindows = Is_win_install(m_lpCmdLine);
  CCommandLineInfo info;
  ParseCommandLine(info);
  // A capture file named on the command line is imported into the
  // project: the project opens first, then the file is read into it.
  CString imported;
  if (info.m_nShellCommand == CCommandLineInfo::FileOpen) {
    imported = info.m_strFileName;
    info.m_nShellCommand = CCommandLineInfo::FileNew;
    info.m_strFileName.Empty();
  }
  Remove_unfinished_saves(Gridmorph_startup_folder());
  if (!ProcessShellCommand(info)) return FALSE;
  if (m_pMainWnd) {
    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
  }
  if (!imported.IsEmpty()) {
    if (auto* frame = Gridmorph_main_frame()) {
      if (auto* doc = dynamic_cast<CGridmorphDoc*>(frame->GetActiveDocument())) doc->ImportFile(imported.GetString());
    }
  }
  return TRUE;
}

int CGridmorphApp::ExitInstance() {
  Free_client_scripts();
  Free_preview_settings();
  Free_host_profile_list();
  return CWinApp::ExitInstance();
}

void CGridmorphApp::OnAppAbout() {
  CAboutDlg about;
  about.DoModal();
}

// Forgets the handles without closing them, so whoever calls this must have closed them first.
void CGridmorphApp::ResetEditor() {
  m_editorScript.Empty();
  m_editorCommandLine.Empty();
  m_editor = EditorProcess{};
}

int CGridmorphApp::ActivateRunningEditor(EditorProcess* out) {
  if (!m_editor.process) return 0;
  DWORD code = 0;
  if (GetExitCodeProcess(m_editor.process, &code) && code == STILL_ACTIVE) {
    // The caller gets the same handle values, not duplicates, so only one side may close them.
    if (out) *out = m_editor;
    EnumWindows(Find_editor_window_proc, static_cast<LPARAM>(m_editor.processId));
    Sleep(1000);
    return 1;
  }
  // The kept editor has ended: forget it.
  CloseHandle(m_editor.process);
  if (m_editor.thread) CloseHandle(m_editor.thread);
  ResetEditor();
  return 0;
}

// Returns 0 only when it detaches, which needs mayDetach; the process handles then belong to
// m_editor and the caller must not close them. On 1 they stay with the caller.
int CGridmorphApp::WaitForEditor(const CString& script, const CString& commandLine, EditorProcess* process,
                                 HWND owner, bool mayDetach) {
  WaitForInputIdle(process->process, 10000);
  Sleep(3000);
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  int inFront = 0;
  for (;;) {
    // Wakes for the process (index 0), for input (index 1) or after 200 ms, so the foreground
    // check below also runs when no messages arrive.
    const DWORD woke = MsgWaitForMultipleObjects(1, &process->process, FALSE, 200, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED_0) return 1;
    if (woke == WAIT_OBJECT_0 + 1) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return 1;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      // Dispatching may have taken a while, so the process is checked again before the wait can
      // detach from it.
      if (WaitForSingleObject(process->process, 0) == WAIT_OBJECT_0) return 1;
    }
    HWND front = GetForegroundWindow();
    // Climbs from the foreground window, so a message box owned by the designer's main window or
    // the waiting dialog also counts as the designer in front.
    while (front && front != main && front != owner) {
      HWND parent = GetParent(front);
      if (!parent) break;
      front = parent;
    }
    if (front && (front == main || front == owner)) {
      if (mayDetach) {
        // Detaching takes two sightings in a row: the first sets the count to 1 and sleeps a
        // second, the next makes it 2 and hands the editor over. Another window in front between
        // them resets the count to 0.
        if (++inFront >= 2) {
          m_editorScript = script;
          m_editorCommandLine = commandLine;
          m_editor = *process;
          return 0;
        }
      } else {
        // Without leave to detach, the editor is brought back to the front each time the designer
        // is found there.
        EnumWindows(Find_editor_window_proc, static_cast<LPARAM>(process->processId));
      }
      Sleep(1000);
    } else {
      inFront = 0;
    }
  }
}
