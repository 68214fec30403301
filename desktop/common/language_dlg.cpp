/*
 * Fills a combo box from a fixed table of languages and ends the dialog with the identifier of the
 * chosen row; OnOK uses the selected row as an index into that same table, so the box has to keep
 * the table's order.
 */
#include "desktop/common/language_dlg.h"

const std::vector<LanguageChoice>& Language_choices() {
  static const std::vector<LanguageChoice> choices = {
      {u"Chinese Simplified", 2052}, {u"Chinese Traditional", 1028}, {u"Dutch", 19}, {u"English", 9},
      {u"French", 12},               {u"German", 7},                 {u"Italian", 16}, {u"Japanese", 17},
      {u"Korean", 18},               {u"Portuguese", 22},            {u"Russian", 25}, {u"Spanish", 10},
      {u"Thai", 30}};
  return choices;
}

INT_PTR CLanguageDlg::DoModal() {
  const HINSTANCE resources = AfxGetResourceHandle();
  AfxSetResourceHandle(GetModuleHandleW(nullptr));
  const INT_PTR result = CDialog::DoModal();
  // Put back once the dialog has ended, so that the caller's later loads use its own resources
  // again.
  AfxSetResourceHandle(resources);
  return result;
}

BOOL CLanguageDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND combo = GetDlgItem(combo_);
  for (const LanguageChoice& choice : Language_choices())
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.name));
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  return TRUE;
}

void CLanguageDlg::OnOK() {
  const LRESULT selected = ::SendMessageW(GetDlgItem(combo_), CB_GETCURSEL, 0, 0);
  const auto& choices = Language_choices();
  // With nothing selected CB_GETCURSEL gives -1, which falls back to row 0.
  const size_t index = selected >= 0 && size_t(selected) < choices.size() ? size_t(selected) : 0;
  EndDialog(choices[index].language);
}

void CLanguageDlg::OnCancel() { EndDialog(cancelResult_); }
