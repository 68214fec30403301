// The screen-rename dialog (222) of the screen list commands. The caller
// fills the name, runs the dialog and reads the name back after OK.
#pragma once

#include "platform/mfc/afx.h"

class CRenameScreen : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CRenameScreen(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  // The screen's own name, without its collection.
  CString m_name;
};
