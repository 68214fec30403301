// The automatic login pages: what the client types for the user at a VT
// host's prompts, an IBM host's sign-on and an SSH host's login.
#include <string>

#include "desktop/hostprofiles/login_text.h"
#include "desktop/hostprofiles/page_fields.h"
#include "desktop/hostprofiles/pages.h"
#include "platform/mfc/message.h"

namespace yarrowby {

namespace {

// A stored answer counts as the marker only when the whole text matches in this exact case;
// "*term*" would be shown as an ordinary answer.
constexpr char16_t kMarker[] = u"*TERM*";
constexpr size_t kAnswerLimit = 30;

// Ticks the box while the stored answer is the marker, else shows the
// answer in the page's form.
void Take_answer(const WCHAR* stored, CString* shown, int* marker, std::u16string (*form)(const std::u16string&)) {
  const std::u16string text(stored);
  *marker = text == kMarker;
  *shown = *marker ? CString() : CString(form(text).c_str());
}

template <size_t N>
void Store_answer(WCHAR (&field)[N], int marker, const std::u16string& answer) {
  // A ticked box wins over whatever the edit still holds: the marker is stored and the typed
  // answer is dropped.
  Store_text(field, marker ? kMarker : answer.c_str(), kAnswerLimit);
}

// An answer shown in the escape form: the limit holds for what is stored,
// where "\0D" is one character, so that an answer loaded whole is saved
// unchanged. The edit takes the longest form a stored answer shows in.
void Exchange_escaped_answer(CDataExchange* dx, int id, CString& text) {
  DDX_Text(dx, id, text);
  if (!dx->m_bSaveAndValidate) {
    // While loading, this gives the edit its limit of 90 characters, since one stored character
    // shows as at most three, like "\1B".
    DDV_MaxChars(dx, text, 3 * int(kAnswerLimit));
    return;
  }
  // Decoded without an added return, so that what was typed is counted: "dir\0D" is six shown
  // characters but four stored ones. A longer result is refused with a message.
  if (DecodeLoginText(text.GetString(), false).size() <= kAnswerLimit) return;
  CString told;
  told.FormatMessage(qx::mfc::FrameworkText(qx::mfc::kTextMaxChars).c_str(), u"30");
  told += u" An escape such as \\0D counts as one character.";
  qx::mfc::ShowFrameworkMessage(told.GetString(), MB_OK | MB_ICONEXCLAMATION);
  // Fail throws, so the exchanges that follow in DoDataExchange do not run. DDX_Text has already
  // prepared this edit, which is where the focus returns.
  dx->Fail();
}

}  // namespace

BEGIN_MESSAGE_MAP(CPropertiesAutoLogin, CHostPage)
  ON_BN_CLICKED(1011, OnMarker)
  ON_BN_CLICKED(1012, OnMarker)
  ON_BN_CLICKED(1013, OnMarker)
END_MESSAGE_MAP()

BOOL CPropertiesAutoLogin::LoadFromProfile(HostBody* body) {
  const bool applies = Shows_vt_login_page(body);
  // A page that does not apply holds no body, and that null is what makes SaveToProfile leave the
  // profile alone.
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  // An empty prompt is shown as its default, and SaveToProfile then stores that default. The
  // command prompt below has none and stays empty.
  m_loginPrompt = body->login_name_prompt[0] ? body->login_name_prompt : u"login:";
  m_passwordPrompt = body->password_prompt[0] ? body->password_prompt : u"password:";
  m_commandPrompt = body->command_prompt;
  // The command keeps a final return visible as "\0D", because saving adds none to it.
  Take_answer(body->command_to_use, &m_command, &m_commandMarker,
              [](const std::u16string& text) { return EncodeLoginText(text, false); });
  // The name is shown without escapes, so a backslash stands for itself. One final return is taken
  // off here and put back by StoredLoginName.
  Take_answer(body->name_to_use, &m_name, &m_nameMarker, [](const std::u16string& text) {
    return !text.empty() && text.back() == u'\r' ? text.substr(0, text.size() - 1) : text;
  });
  // A stored "secret" with its return shows as plain "secret"; decoding with addReturn restores
  // the return on saving.
  Take_answer(body->password_to_use, &m_password, &m_passwordMarker,
              [](const std::u16string& text) { return EncodeLoginText(text, true); });
  return TRUE;
}

void CPropertiesAutoLogin::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1004, m_loginPrompt, 60);
  Exchange_text(dx, 1008, m_name, 30);
  DDX_Check(dx, 1011, m_nameMarker);
  Exchange_text(dx, 1006, m_passwordPrompt, 60);
  Exchange_escaped_answer(dx, 1009, m_password);
  DDX_Check(dx, 1012, m_passwordMarker);
  Exchange_text(dx, 1007, m_commandPrompt, 60);
  Exchange_escaped_answer(dx, 1010, m_command);
  DDX_Check(dx, 1013, m_commandMarker);
}

BOOL CPropertiesAutoLogin::OnSetActive() {
  const BOOL shown = CHostPage::OnSetActive();
  // Filling the boxes from the members sends no click, so the edits are matched to them here,
  // after the base call has activated the page.
  OnMarker();
  return shown;
}

void CPropertiesAutoLogin::OnMarker() {
  // Each edit is paired with its box, and a click on one box refreshes all three pairs. A disabled
  // edit keeps its text, so clearing the box brings the typed answer back.
  const int pairs[][2] = {{1008, 1011}, {1009, 1012}, {1010, 1013}};
  for (const auto& [edit, box] : pairs)
    ::EnableWindow(GetDlgItem(edit), ::IsDlgButtonChecked(m_hWnd, box) != BST_CHECKED);
}

void CPropertiesAutoLogin::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  Store_text(body->login_name_prompt, m_loginPrompt);
  Store_text(body->password_prompt, m_passwordPrompt);
  Store_text(body->command_prompt, m_commandPrompt);
  // Nothing is added to the command: to have a return sent, the user types "\0D" at its end.
  Store_answer(body->command_to_use, m_commandMarker, DecodeLoginText(m_command.GetString(), false));
  Store_answer(body->name_to_use, m_nameMarker, StoredLoginName(m_name.GetString()));
  // A typed "secret\0D" already decodes to a control character, so it gets no second return.
  Store_answer(body->password_to_use, m_passwordMarker, DecodeLoginText(m_password.GetString(), true));
}

BOOL CPropertiesAutoLoginIBM::LoadFromProfile(HostBody* body) {
  // The VT login page refuses a type that begins with "IBM" and this page requires one. Both use
  // name_to_use and password_to_use, so the two tests must stay opposed or both pages would save
  // the same fields.
  const bool applies = Type_begins(body, u"IBM");
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  // Taken as it stands: on this page "*TERM*" and backslashes have no special meaning, and saving
  // adds no return.
  m_name = body->name_to_use;
  m_password = body->password_to_use;
  m_program = Shown_narrow(body->szAutologinProgram);
  m_menu = Shown_narrow(body->szAutologinMenu);
  m_library = Shown_narrow(body->szAutologinCurrentLibrary);
  return TRUE;
}

void CPropertiesAutoLoginIBM::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  // The pointers let one loop serve both directions, since DDX_Text writes back through them when
  // the page is saved.
  const std::pair<int, CString*> fields[] = {
      {1067, &m_name}, {1068, &m_password}, {1069, &m_program}, {1070, &m_menu}, {1071, &m_library}};
  for (const auto& [id, text] : fields) {
    Exchange_text(dx, id, *text, 10);
  }
}

void CPropertiesAutoLoginIBM::SaveToProfile() {
  HostBody* body = m_pBody;
  if (!body) return;
  Store_text(body->name_to_use, m_name);
  Store_text(body->password_to_use, m_password);
  Store_narrow(body->szAutologinProgram, m_program);
  Store_narrow(body->szAutologinMenu, m_menu);
  Store_narrow(body->szAutologinCurrentLibrary, m_library);
}

BOOL CPropertiesSshAutoLogin::LoadFromProfile(HostBody* body) {
  // The null test must come first, because Ssh_on is given the body itself.
  const bool applies = body && Ssh_on(*body);
  m_pBody = applies ? body : nullptr;
  if (!applies) return FALSE;
  m_name = Shown_narrow(body->connection.szSshLoginName);
  m_password = Shown_narrow(body->connection.szSshPassword);
  return TRUE;
}

void CPropertiesSshAutoLogin::DoDataExchange(CDataExchange* dx) {
  CHostPage::DoDataExchange(dx);
  Exchange_text(dx, 1008, m_name, 30);
  Exchange_text(dx, 1009, m_password, 100);
}

void CPropertiesSshAutoLogin::SaveToProfile() {
  if (!m_pBody) return;
  Store_narrow(m_pBody->connection.szSshLoginName, m_name);
  Store_narrow(m_pBody->connection.szSshPassword, m_password);
}

}  // namespace yarrowby
