/*
 * Starts the program: one document template ties document, frame and view together, and the
 * command line decides whether the document begins with New or Open.
 */
#include "desktop/resedit/lumquist_app.h"

#include "desktop/resedit/item_form.h"
#include "desktop/resedit/lumquist_doc.h"
#include "desktop/resedit/lumquist_ids.h"
#include "desktop/resedit/lumquist_view.h"
#include "desktop/resedit/main_frame.h"

BEGIN_MESSAGE_MAP(CLumquistApp, CWinApp)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

BOOL CLumquistApp::InitInstance() {
  InitCommonControls();
  SetRegistryKey(u"Quorvane");
  LoadStdProfileSettings(4);
  AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CLumquistDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CLumquistView)));
  CCommandLineInfo command;
  ParseCommandLine(command);
  // Cancel in the first-start question makes OnNewDocument return FALSE, which fails this call;
  // returning FALSE here ends the program before its message loop runs.
  if (!ProcessShellCommand(command)) return FALSE;
  if (m_pMainWnd == nullptr) return FALSE;
  m_pMainWnd->SetWindowPos(nullptr, 0, 0, 650, 450, SWP_NOMOVE | SWP_NOZORDER);
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

void CLumquistApp::OnAppAbout() {
  CDialog about(IDD_ABOUTBOX);
  about.DoModal();
}
