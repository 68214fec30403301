/*
 * Lets the user change the value of one record as text. EditValue decodes the record, opens a
 * choice dialog when the item has options or a free-entry dialog when it has none, and encodes the
 * result. Both dialogs close on OK only with a text the item's validation accepts, and they hand
 * it back in m_text. The find dialog works apart from this: it keeps its fields as members and
 * passes the search to the main window as a command.
 */
#include "desktop/cfgmanager/value_dialogs.h"

#include "desktop/cfgmanager/drovel_ids.h"

#include <string>

using namespace drovel;

namespace {

constexpr int kPrompt = 1056;
constexpr int kValueField = 1067;
constexpr int kRefusedCharacter = 1090;  // why a typed character was refused
constexpr int kChoiceList = 1061;
constexpr int kChoiceCombo = 1073;
constexpr int kFindNextButton = 1071;
constexpr int kFindInHelp = 1072;
constexpr int kLongestValue = 255;

Text Text_of(const CString& text) { return Text(text.GetString()); }

// The focus on a field with all its text selected and in view.
void Select_field(CDialog& dialog, int id) {
  HWND field = dialog.GetDlgItem(id);
  dialog.GotoDlgCtrl(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
  // Setting the selection does not scroll the field by itself.
  SendMessageW(field, EM_SCROLLCARET, 0, 0);
}

}  // namespace

CString Item_text(const CWnd& dialog, int id) {
  CString text;
  dialog.GetDlgItemText(id, text);
  return text;
}

void Show_refusal(const Refusal& refusal) {
  CString text;
  // The limits are passed with each message; one that has no place for them ignores them.
  text.FormatMessage(refusal.message, static_cast<int>(refusal.min), static_cast<int>(refusal.max));
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

bool Validate_with_message(const CItemType& item, const CString& text) {
  Refusal refusal;
  if (item.ValidateValueText(Text_of(text), &refusal)) return true;
  Show_refusal(refusal);
  return false;
}

// ---- the character filter

// What may be typed into a field of `allowed`, in words.
const char16_t* Allowed_in_words(const char16_t* allowed) {
  // Copied into a string so that the comparisons below look at the characters and not at pointers.
  // They match a whole set in its exact order, and whatever else comes is described as
  // hexadecimal, so a new set needs its own sentence here.
  const std::u16string set = allowed;
  if (set == u"0123456789") return u"Only the digits 0-9 can be typed here.";
  if (set == u"0123456789,") return u"Only the digits 0-9 and commas can be typed here.";
  if (set == u"-0123456789") return u"Only the digits 0-9 and a minus sign can be typed here.";
  return u"Only the hexadecimal digits 0-9 and A-F can be typed here.";
}

// Filters typed characters only. Pasted text reaches the field unfiltered, so the validation on OK
// is still needed.
LRESULT CAllowEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Control characters (Backspace, Ctrl+C, Ctrl+V...) are the edit's own.
  if (message == WM_CHAR && wParam >= 0x20) {
    bool allowed = false;
    // Walks to the terminating zero, so m_allowed must not be null; the match is case-sensitive.
    for (const char16_t* c = m_allowed; *c; ++c) allowed = allowed || *c == static_cast<char16_t>(wParam);
    // A refused character is told in words under the field as well as by
    // the beep: it does not simply vanish.
    HWND reason = ::GetDlgItem(::GetParent(m_hWnd), kRefusedCharacter);
    if (!allowed) {
      MessageBeep(MB_OK);
      if (reason) ::SetWindowTextW(reason, Allowed_in_words(m_allowed));
      return 0;
    }
    // An accepted character clears the reason shown for an earlier refused one.
    if (reason) ::SetWindowTextW(reason, u"");
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// ---- free entry

CStringDlg::CStringDlg(const CItemType& item, const CString& text)
    : CDialog(kStringTemplate), m_text(text), m_item(item), m_allowEdit(GetAllowedChars(item.EffectiveType())) {}

BOOL CStringDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_item.name.c_str());
  SetDlgItemText(kPrompt, m_item.prompt.c_str());
  // Limits what the user enters, not the text the program sets on the next line.
  SendDlgItemMessageW(m_hWnd, kValueField, EM_LIMITTEXT, kLongestValue, 0);
  SetDlgItemText(kValueField, m_text);
  // The filter is attached only when the type has a set of characters; without one the field stays
  // a plain edit that takes anything.
  if (GetAllowedChars(m_item.EffectiveType())) m_allowEdit.SubclassDlgItem(kValueField, this);
  Select_field(*this, kValueField);
  return FALSE;
}

void CStringDlg::OnOK() {
  const CString text = Item_text(*this, kValueField);
  // A refused text keeps the dialog open with the field selected for correction, and m_text keeps
  // its old value.
  if (!Validate_with_message(m_item, text)) {
    Select_field(*this, kValueField);
    return;
  }
  m_text = text;
  EndDialog(IDOK);
}

// ---- a choice among the options

CStrChoiceDlg::CStrChoiceDlg(const CItemType& item, const CString& text)
    : CDialog(kChoiceTemplate), m_text(text), m_item(item) {}

// Both controls exist in the template and only one is shown; reading the value must go through
// this choice too, or it would come from the hidden one.
int CStrChoiceDlg::ComboInUse() const { return m_item.EffectiveType() == kListOrScan ? kChoiceCombo : kChoiceList; }

BOOL CStrChoiceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_item.name.c_str());
  SetDlgItemText(kPrompt, m_item.prompt.c_str());
  const int used = ComboInUse();
  ::ShowWindow(GetDlgItem(used == kChoiceCombo ? kChoiceList : kChoiceCombo), SW_HIDE);
  ::ShowWindow(GetDlgItem(used), SW_SHOW);
  HWND combo = GetDlgItem(used);
  for (const Text& option : m_item.options) {
    const size_t equals = option.find(u'=');
    // Only the part before the equals sign is offered: "On=1" shows "On". With no sign, or with
    // one in first place as in "=5", the whole option is shown.
    const Text name = equals != Text::npos && equals > 0 ? option.substr(0, equals) : option;
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  // Searches from the top for a whole match, ignoring case. The entries are names, so m_text has
  // to be the display text that EditValue passes.
  LRESULT at = ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(m_text.GetString()));
  // A stored value that is none of the options is offered too, so that OK
  // keeps it rather than storing an empty choice.
  if (at == CB_ERR && used == kChoiceList && !m_text.IsEmpty())
    at = ::SendMessageW(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(m_text.GetString()));
  // In the list-or-scan combo an unmatched value goes into the edit part instead. In the plain
  // list only an empty text gets here unmatched, and nothing is selected.
  if (at != CB_ERR) ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  else if (used == kChoiceCombo) ::SetWindowTextW(combo, m_text.GetString());
  GotoDlgCtrl(combo);
  return FALSE;
}

void CStrChoiceDlg::OnOK() {
  // A setting with no value yet and no default offers nothing chosen: OK
  // waits for a choice rather than storing an empty one as 0.
  if (ComboInUse() == kChoiceList && ::SendMessageW(GetDlgItem(kChoiceList), CB_GETCURSEL, 0, 0) == CB_ERR) {
    MessageBeep(MB_OK);
    GotoDlgCtrl(GetDlgItem(kChoiceList));
    return;
  }
  const CString text = QxWindowText(GetDlgItem(ComboInUse()));
  if (!Validate_with_message(m_item, text)) {
    GotoDlgCtrl(GetDlgItem(ComboInUse()));
    return;
  }
  m_text = text;
  EndDialog(IDOK);
}

BOOL EditValue(CItemType* item, CRawType* record) {
  // An unknown type code counts as kNoEdit through EffectiveType and is refused as well.
  if (!item || !record || item->EffectiveType() == kNoEdit) return FALSE;
  const CString shown(item->GetDisplayText(*record).c_str());
  CString chosen;
  if (!item->options.empty()) {
    CStrChoiceDlg dialog(*item, shown);
    if (dialog.DoModal() != IDOK) return FALSE;
    chosen = dialog.m_text;
  } else {
    CStringDlg dialog(*item, shown);
    if (dialog.DoModal() != IDOK) return FALSE;
    chosen = dialog.m_text;
  }
  // Reached only after OK, so the text has been validated, as ParseValueText requires; on a cancel
  // the record is untouched.
  item->ParseValueText(Text_of(chosen), record);
  return TRUE;
}

// ---- find

BEGIN_MESSAGE_MAP(CFindDialog, CDialog)
  ON_BN_CLICKED(kFindNextButton, OnFindNext)
END_MESSAGE_MAP()

BOOL CFindDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kFindTextField, m_text);
  CheckDlgButton(m_hWnd, kFindInHelp, m_searchHelp ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CFindDialog::TakeFields() {
  m_text = Item_text(*this, kFindTextField);
  m_searchHelp = IsDlgButtonChecked(m_hWnd, kFindInHelp) == BST_CHECKED;
}

void CFindDialog::OnFindNext() {
  // Taken first because SendMessage returns only once the command has been handled, so its handler
  // can already rely on the current text and check box.
  TakeFields();
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, kCmdFindNext, 0);
}

// Hiding keeps the window and its fields for the next search; the base version would end the
// dialog, which suits a modal one.
void CFindDialog::OnCancel() { ShowWindow(SW_HIDE); }

BOOL CFindDialog::PreTranslateMessage(MSG* message) {
  // Gives the dialog its Tab, Enter and Esc keys, which a dialog without its own modal loop does
  // not get otherwise. Before the window exists the message goes on its usual way.
  return m_hWnd && ::IsDialogMessageW(m_hWnd, message);
}
