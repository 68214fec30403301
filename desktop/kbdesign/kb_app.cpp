#include "desktop/kbdesign/kb_app.h"

#include <algorithm>

#include "desktop/kbdesign/kb_builtin.h"
#include "desktop/kbdesign/kb_document.h"
#include "desktop/kbdesign/kb_frame.h"
#include "desktop/kbdesign/kb_ids.h"
#include "desktop/kbdesign/kb_keyview.h"
#include "desktop/kbdesign/kb_view.h"

namespace {

bool Starts_without_case(const WCHAR* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text) {
    if (!*text) return false;
    const char16_t c = *text >= u'A' && *text <= u'Z' ? static_cast<char16_t>(*text + 32) : *text;
    if (c != static_cast<char16_t>(*prefix)) return false;
  }
  return true;
}

}  // namespace

void MyCCommandLineInfo::ParseParam(const WCHAR* param, BOOL flag, BOOL last) {
  if (flag && param && Starts_without_case(param, "nonad")) {
    administrator = false;
    return;
  }
  if (flag && param && Starts_without_case(param, "admin")) {
    administrator = true;
    return;
  }
  CCommandLineInfo::ParseParam(param, flag, last);
}

BEGIN_MESSAGE_MAP(CBrantomeApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
  ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

BOOL CBrantomeApp::InitInstance() {
  InitCommonControls();
  SetRegistryKey(u"Quorvane");
  LoadStdProfileSettings(4);
  Kb_graphics_slider_index() = static_cast<int>(GetProfileInt(u"Settings", u"GraphicsSliderIndex", 64));
  if (Kb_graphics_slider_index() < 0 || Kb_graphics_slider_index() > 128) Kb_graphics_slider_index() = 64;
  AddDocTemplate(new CSingleDocTemplate(IDR_BRANTOME, RUNTIME_CLASS(CBrantomeDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CBrantomeView)));
  // The built-in files the current folder lacks; one that cannot be
  // written is skipped.
  Write_missing_builtin_keyboard_files();
  Remove_unfinished_saves();
  MyCCommandLineInfo info;
  ParseCommandLine(info);
  administrator = info.administrator;
  CMainFrame::administrator = administrator;
  if (!ProcessShellCommand(info)) {
    // Said plainly: the message before tells why the file did not open;
    // this one says what follows and what to do instead.
    CString text;
    if (info.m_nShellCommand == CCommandLineInfo::FileOpen && !info.m_strFileName.IsEmpty()) {
      text.Format(u"Brantome ends: the keyboard file %s named when it was started could not be opened (the "
                  u"message before says why).\nStart Brantome without a file name to open the first keyboard "
                  u"file of this folder.",
                  info.m_strFileName.GetString());
    } else {
      text = u"Brantome ends: it could not make a new keyboard file.";
    }
    AfxMessageBox(text);
    return FALSE;
  }
  auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
  // A file named on the command line is the one shown; the list's first
  // file only stands in when none was named.
  const bool named = info.m_nShellCommand == CCommandLineInfo::FileOpen && !info.m_strFileName.IsEmpty();
  if (named && frame) frame->ShowChosenFile(info.m_strFileName);
  if (!administrator && !named && (!frame || !frame->ChooseFile(0))) {
    AfxMessageBox(u"ERROR\nNo keyboard files exist!");
    return FALSE;
  }
  // Room for the form and a keyboard at zoom 2, within the screen.
  const int width = std::min(1000, GetSystemMetrics(SM_CXSCREEN)), height = std::min(720, GetSystemMetrics(SM_CYSCREEN));
  m_pMainWnd->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER);
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  qx::mfc::SetDefaultPrinterLandscape(true);
  return TRUE;
}
