// The dialogs through which a person edits one value (free entry with a
// character filter, or a choice among the item's options) and searches
// the items.
#pragma once

#include "desktop/cfgmanager/item_type.h"
#include "platform/mfc/afx.h"

// Lets through the characters of its set and backspace; anything else
// typed is swallowed with the default beep. Pasted text is not filtered:
// the value's validation on OK is the check.
class CAllowEdit : public CWnd {
 public:
  explicit CAllowEdit(const char16_t* allowed) : m_allowed(allowed ? allowed : u"") {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  const char16_t* m_allowed;
};

// Free entry of a value (template 151).
class CStringDlg : public CDialog {
 public:
  CStringDlg(const drovel::CItemType& item, const CString& text);
  BOOL OnInitDialog() override;
  void OnOK() override;

  CString m_text;
  const drovel::CItemType& m_item;
  CAllowEdit m_allowEdit;
};

// A choice among the item's options, or a typed value for ListOrScan
// (template 147).
class CStrChoiceDlg : public CDialog {
 public:
  CStrChoiceDlg(const drovel::CItemType& item, const CString& text);
  BOOL OnInitDialog() override;
  void OnOK() override;
  // The combo box in use: 1073 for ListOrScan, else 1061.
  int ComboInUse() const;

  CString m_text;
  const drovel::CItemType& m_item;
};

// The modeless find dialog (template 152): its find-next button sends
// command 32807 to the main window; cancel or close only hides it.
class CFindDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CFindDialog() = default;
  BOOL OnInitDialog() override;
  // The dialog's keys (Enter, Escape, Tab) work while the program's own
  // loop runs it.
  BOOL PreTranslateMessage(MSG* message) override;
  void OnCancel() override;
  void OnFindNext();
  // Reads the fields into m_text and m_searchHelp.
  void TakeFields();

  CString m_text;
  bool m_searchHelp = false;
};

// Edits one value: TRUE when the record was changed.
BOOL EditValue(drovel::CItemType* item, drovel::CRawType* record);
// Shows why a value was refused (exclamation icon), its limits filled in.
void Show_refusal(const drovel::Refusal& refusal);
// Validation with its message shown on failure.
bool Validate_with_message(const drovel::CItemType& item, const CString& text);
// The text of a dialog's control.
CString Item_text(const CWnd& dialog, int id);
