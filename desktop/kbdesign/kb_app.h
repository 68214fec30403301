// Brantome's application: start-up, the command line's mode flags and the
// settings it keeps.
#pragma once

#include "platform/mfc/afx.h"

// "/nonad..." selects non-administrator mode, "/admin..." administrator
// mode (first 5 characters, without case); anything else goes to the
// standard parser.
class MyCCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const WCHAR* param, BOOL flag, BOOL last) override;
  bool administrator = false;
};

class CBrantomeApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
 public:
  CBrantomeApp() : CWinApp(u"Brantome") {}
  BOOL InitInstance() override;
  bool administrator = false;
  // The main window's handle, null before there is one.
  HWND Frame() const { return m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr; }
};
