// The keyboard name dialog and the delete keyboard dialog.
#pragma once

#include <string>
#include <vector>

#include "desktop/kbdesign/kb_document.h"
#include "platform/mfc/dialog.h"

class CNewKeyboardDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CNewKeyboardDlg();
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  CString m_name;
};

class CDeleteKeyboardDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CDeleteKeyboardDlg();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  std::vector<std::string> m_others;  // the other keyboards, in file order
  int m_choice = 0;                   // 0 delete, 1 empty, 2 assign
  int m_target = 0;                   // position in m_others

 protected:
  void OnChoice();
};

// Whether a name is one the designer accepts: 1-11 characters, starting
// with A-Z, without blanks, commas, TABs, CRs or LFs.
bool Kb_valid_keyboard_name(const std::string& name);
// Dialog 137 opened with `initial`; false when cancelled.
bool Ask_keyboard_name(const std::string& initial, std::string* name);
// Dialog 142 over `others`; false when cancelled.
bool Ask_deleted_target_keys(const std::vector<std::string>& others, KbDeletedTargetKeys* answer, int* target);
