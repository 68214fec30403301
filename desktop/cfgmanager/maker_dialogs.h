// The maker's dialogs: the password that unlocks maker mode (template 141
// of the language bundle) and, from the program's own module, the item
// setup (131) with its option list (140) and help (155).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/cfgmanager/item_type.h"
#include "platform/mfc/afx.h"

// The 32-bit value a password gives: for each UTF-16 code unit, times 17
// plus the unit, wrapping.
uint32_t HashAccessPassword(const std::u16string& text);
constexpr uint32_t kAccessConstant = 0x5E81D94B;

// The lines of a text, each ending at CR or LF (a last line without an
// end counts too); empty lines are dropped.
std::vector<drovel::Text> Split_lines(const drovel::Text& text);

// While one lives, dialogs come from the program's own module; the
// language bundle is the source again afterwards.
class ProgramResources {
 public:
  ProgramResources();
  ~ProgramResources();
  ProgramResources(const ProgramResources&) = delete;
  ProgramResources& operator=(const ProgramResources&) = delete;

 private:
  HINSTANCE m_previous;
};

class CSecurityDlg : public CDialog {
 public:
  CSecurityDlg();
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  CString m_password;
};

// The option list (template 140), edited in place on "&Done".
class CStringListDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CStringListDlg(std::vector<drovel::Text>& list);
  BOOL OnInitDialog() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnSelChange();
  void OnAdd();
  void OnRemove();
  void OnCopy();
  void OnPaste();
  void OnDone();
  // The selected entry moved by `change`, clamped to the list.
  void MoveSelected(int change);

  CListBox m_list;
  CString m_entry;
  std::vector<drovel::Text>& m_options;
};

// An item's help (template 155), edited in place on OK.
class CHelpXmlDlg : public CDialog {
 public:
  explicit CHelpXmlDlg(drovel::ItemHelp& help);
  BOOL OnInitDialog() override;
  void OnOK() override;

  drovel::ItemHelp& m_help;
};

// An item's definition (template 131). Its option list and help are
// edited in place by their own dialogs, so those changes stay even when
// the setup is cancelled.
class CItemSetupDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CItemSetupDlg(drovel::CItemType& item);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnList();
  void OnHelp();
  // The dialog's fields into an item.
  void CopyTo(drovel::CItemType* item) const;

  drovel::CItemType& m_item;
  int m_command = 0, m_subcommand = 0, m_type = 0, m_min = 0, m_max = 0, m_order = 0;
  CString m_name, m_path, m_prompt, m_scope;
  BOOL m_hidden = FALSE, m_required = FALSE, m_multiple = FALSE;
};
