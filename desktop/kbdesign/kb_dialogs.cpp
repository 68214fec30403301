/*
 * Runs two modal dialogs and hands their answers back as plain values: a checked keyboard name,
 * and what to do with the keys that lead to a deleted keyboard. Each Ask function fills a dialog
 * object, runs it, and writes to the caller's variables only after OK. The dialog's members travel
 * to and from its controls through DoDataExchange.
 */
#include "desktop/kbdesign/kb_dialogs.h"

#include <algorithm>

#include "desktop/kbdesign/kb_ids.h"
#include "platform/mfc/app.h"

namespace {

// Turns each UTF-16 unit outside ASCII into one '?', so the length is kept: a name starting with
// an accented letter fails the A-Z test, while one further in is accepted as '?'.
std::string Narrow(const CString& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

}  // namespace

bool Kb_valid_keyboard_name(const std::string& name) {
  if (name.empty() || name.size() > kKbLabelMax || name[0] < 'A' || name[0] > 'Z') return false;
  return name.find_first_of(" ,\t\r\n") == std::string::npos;
}

BEGIN_MESSAGE_MAP(CNewKeyboardDlg, CDialog)
END_MESSAGE_MAP()

CNewKeyboardDlg::CNewKeyboardDlg() : CDialog(IDD_KB_NAME) {}

void CNewKeyboardDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_KB_NAME, m_name);
  DDV_MaxChars(dx, m_name, static_cast<int>(kKbLabelMax));
}

void CNewKeyboardDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Returning without EndDialog leaves the dialog open, so the name can be corrected.
  if (!Kb_valid_keyboard_name(Narrow(m_name))) {
    MessageBoxW(m_hWnd, u"Invalid keyboard name", u"Error", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CDeleteKeyboardDlg, CDialog)
  ON_BN_CLICKED(IDC_KB_DELETE_KEYS, OnChoice)
  ON_BN_CLICKED(IDC_KB_EMPTY_KEYS, OnChoice)
  ON_BN_CLICKED(IDC_KB_ASSIGN_KEYS, OnChoice)
END_MESSAGE_MAP()

CDeleteKeyboardDlg::CDeleteKeyboardDlg() : CDialog(IDD_KB_DELETE) {}

BOOL CDeleteKeyboardDlg::OnInitDialog() {
  // The list is filled before the base call, whose data exchange selects entry m_target. The
  // entries must keep the order of m_others, because the answer is a position in it.
  for (const std::string& name : m_others) {
    const std::u16string wide(name.begin(), name.end());
    SendDlgItemMessageW(m_hWnd, IDC_KB_TARGET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  m_choice = 0;
  m_target = 0;
  const BOOL focus = CDialog::OnInitDialog();
  // Called once by hand, after the exchange has set the radio buttons, so that the target list
  // starts out enabled or disabled to match.
  OnChoice();
  return focus;
}

void CDeleteKeyboardDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Radio(dx, IDC_KB_DELETE_KEYS, m_choice);
  DDX_CBIndex(dx, IDC_KB_TARGET, m_target);
}

void CDeleteKeyboardDlg::OnChoice() {
  const bool assign = ::IsDlgButtonChecked(m_hWnd, IDC_KB_ASSIGN_KEYS) == BST_CHECKED;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_KB_TARGET), assign);
}

bool Ask_keyboard_name(const std::string& initial, std::string* name) {
  CNewKeyboardDlg dialog;
  dialog.m_name = CString(std::u16string(initial.begin(), initial.end()).c_str());
  if (dialog.DoModal() != IDOK) return false;
  *name = Narrow(dialog.m_name);
  return true;
}

// DDX_Radio gives -1 when no button is set, which the clamp turns into 0. The target is passed on
// unchecked, whatever the choice.
bool Ask_deleted_target_keys(const std::vector<std::string>& others, KbDeletedTargetKeys* answer, int* target) {
  CDeleteKeyboardDlg dialog;
  dialog.m_others = others;
  if (dialog.DoModal() != IDOK) return false;
  *answer = static_cast<KbDeletedTargetKeys>(std::clamp(dialog.m_choice, 0, 2));
  *target = dialog.m_target;
  return true;
}
