/*
 * Runs the property sheet for speech-to-text settings, with pages for general values, verification
 * and two tables of result actions, plus the editor for one table row. The sheet copies its values
 * into the pages, runs them modally and takes the values back on OK alone, so cancelling leaves
 * its own data unchanged. The row editor parses an action text such as "action:key:..." into a
 * choice and value, shows it in controls and rebuilds the text as they change. Grammar names come
 * from a grammar file where one can be read, otherwise from free text. Combo boxes, list boxes and
 * members mirror one another, so handlers update them in a fixed order and raise missing
 * notifications by hand.
 */
#include "desktop/reformatdesign/speech_dialogs.h"

#include <algorithm>
#include <cwctype>
#include <new>
#include <utility>

#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/dialog_controls.h"
#include "desktop/reformatdesign/editor_launch.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/item_lists.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "platform/ui/listview.h"

using namespace gridmorph_dialogs;

namespace {

constexpr int kScriptComboChars = 2099;
// The byte limits leave out the terminator; Fill_script_names adds one byte for it.
constexpr int kScriptNameBytes = 99;
constexpr int kScriptArgumentBytes = 1999;
constexpr int kSettingsChars = 1900;
constexpr int kVerifyChars = 255;

// The position of a name is the index Ida_name takes, so reordering changes the answer for a given
// index. The result editor fills its combo box from the same table.
const WCHAR* const kIdaNames[kIdaCount] = {
    u"IDA_PROGRAM_EXIT",        u"IDA_PROGRAM_EXIT_PROMPT", u"IDA_WARMBOOT",        u"IDA_WARMBOOT_PROMPT",
    u"IDA_COLDBOOT",            u"IDA_COLDBOOT_PROMPT",     u"IDA_SESSION_DISCONNECT",
    u"IDA_SESSION_DISCONNECT_PROMPT", u"IDA_SESSION_PREVIOUS", u"IDA_SESSION_NEXT", u"IDA_SIP_SHOW",
    u"IDA_SIP_HIDE",            u"IDA_SIP_TOGGLE",          u"IDA_KEYBOARD_WEB",    u"IDA_KEYBOARD_NUM",
    u"IDA_KEYBOARD_NONE",       u"IDA_SCAN_ENABLE",         u"IDA_SCAN_DISABLE",    u"IDA_SUSPEND",
    u"IDA_SUSPEND_PROMPT",      u"IDA_SESSION_S1",          u"IDA_SESSION_S2",      u"IDA_SESSION_S3",
    u"IDA_SESSION_S4",          u"IDA_SCAN_FORWARD_TRIGGER", u"IDA_BEEP",           u"IDA_ERROR_BEEP"};

// The one table of the result editor's choices: radio, the text it builds
// (a prefix for those with a value), the control holding the value, and
// whether the text is whole (no value).
struct ChoiceRow {
  // Must be unique in kChoices, since Row_of stops at the first row that has it.
  SpeechChoice choice;
  int radio;
  const char16_t* text;
  // 0 means the choice has no value control; Choose and Rebuild test for it before touching the
  // dialog.
  int control;
};
// The ignore row must stay last, because Row_of falls back to the last row for a choice that has
// none.
const ChoiceRow kChoices[] = {
    {SpeechChoice::kReplace, IDC_STT_REPLACE_RADIO, u"action:text:", IDC_STT_REPLACE_TEXT},
    {SpeechChoice::kKey, IDC_STT_KEY_RADIO, u"action:key:", IDC_STT_KEY_TEXT},
    {SpeechChoice::kScript, IDC_STT_SCRIPT_RADIO, u"action:qxs:", IDC_SCRIPT},
    {SpeechChoice::kIda, IDC_STT_IDA_RADIO, u"action:ida:", IDC_STT_IDA},
    {SpeechChoice::kSetting, IDC_STT_SETTING_RADIO, u"action:", IDC_STT_SETTING},
    {SpeechChoice::kBeep, IDC_STT_BEEP_RADIO, u"action:beep", 0},
    {SpeechChoice::kErrorBeep, IDC_STT_ERROR_BEEP_RADIO, u"action:error_beep", 0},
    {SpeechChoice::kRestart, IDC_STT_RESTART_RADIO, u"action:restart", 0},
    {SpeechChoice::kCancel, IDC_STT_CANCEL_RADIO, u"action:cancel", 0},
    {SpeechChoice::kIgnore, IDC_STT_IGNORE_RADIO, u"action:ignore", 0},
};

// Prefixes an existing text may have, with the choice each gives.
struct ReadPrefix {
  const char16_t* prefix;
  SpeechChoice choice;
  bool whole;  // the whole text, not a prefix
};
// Tried from top to bottom, and the first match wins. Reading accepts more spellings than writing
// produces: "action:string:hi" is read as a replacement and rebuilt as "action:text:hi", and
// "action:error_beep" is recognised by its start, "action:error".
const ReadPrefix kReadPrefixes[] = {
    {u"action:string:", SpeechChoice::kReplace, false}, {u"action:text:", SpeechChoice::kReplace, false},
    {u"action:key:", SpeechChoice::kKey, false},        {u"action:script:", SpeechChoice::kScript, false},
    {u"action:qxswait:", SpeechChoice::kScript, false}, {u"action:qxs:", SpeechChoice::kScript, false},
    {u"action:ida:", SpeechChoice::kIda, false},        {u"action:stt:", SpeechChoice::kSetting, false},
    {u"action:tts:", SpeechChoice::kSetting, false},    {u"action:beep", SpeechChoice::kBeep, true},
    {u"action:error", SpeechChoice::kErrorBeep, false}, {u"action:restart", SpeechChoice::kRestart, true},
    {u"action:cancel", SpeechChoice::kCancel, true},    {u"action:ignore", SpeechChoice::kIgnore, true},
};

// Folds A to Z alone, by the ASCII distance of 32 between the cases; other letters must match
// exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// A text shorter than the prefix never matches, which also keeps the loop inside both strings. An
// empty prefix matches everything.
bool Starts_no_case(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  return true;
}

// Strips spaces and tabs at both ends, not line breaks. A text of blanks alone returns early, as
// there is no first character to cut from.
std::u16string Trimmed(const std::u16string& text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// Gives the last row, ignore, for kNone. Callers that must treat kNone differently test for it
// themselves, as Speech_choice_radio and Build_speech_action do.
const ChoiceRow& Row_of(SpeechChoice choice) {
  for (const ChoiceRow& row : kChoices)
    if (row.choice == choice) return row;
  return kChoices[std::size(kChoices) - 1];
}

std::u16string Wide(const CString& text) { return text.GetString(); }

// With a null caption Windows uses its standard error title.
void Error_box(HWND owner, UINT id) { ::MessageBoxW(owner, Loaded(id), nullptr, MB_ICONERROR); }

// Rebuilds the combo box from the linked list of loaded scripts. Each entry's data is a borrowed
// pointer to its script, so the box has to be filled again after the scripts are reloaded.
// Resetting the box also clears its edit text and selection, which callers must restore.
void Fill_script_names(HWND dialog) {
  Send(dialog, IDC_SCRIPT, CB_RESETCONTENT);
  for (const QX_Macro* script = Client_scripts().scripts; script; script = script->next) {
    char name[kScriptNameBytes + 1] = {};
    // A name longer than 99 bytes is cut, and the buffer stays terminated.
    std::snprintf(name, sizeof name, "%s", script->name);
    Add_entry(dialog, IDC_SCRIPT, Wide_of_ansi(name), reinterpret_cast<LPARAM>(script));
  }
}

// The entry's text of a combo box; empty for none.
CString Entry_text(HWND dialog, int id, int index) {
  if (index < 0) return {};
  const int length = static_cast<int>(Send(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
  // CB_GETLBTEXTLEN gives -1 for a bad index; raising that to 0 and adding one for the terminator
  // still leaves room for an empty string.
  std::u16string entry(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  Send(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
  return CString(entry.c_str());
}

// Shows the hint of `name` (ANSI) in 1108 and enables 1107 and 1109 when
// the script has parameters; otherwise clears and disables them. True when
// it has parameters.
bool Show_parameter_hint(HWND dialog, const std::string& name, bool hasDescription) {
  // A reference with a description in parentheses gets no hint, so below it is handled like a
  // script without parameters.
  const std::u16string hint = hasDescription ? std::u16string() : Script_parameter_hint(name.c_str());
  ::SetDlgItemTextW(dialog, IDC_PARAMETER_HINT, hint.c_str());
  Enable(dialog, IDC_PARAMETERS, !hint.empty());
  Enable(dialog, IDC_STT_PARAMETERS_LABEL, !hint.empty());
  // Arguments typed for the previous script must not pass to one that takes none. The change makes
  // the edit box send EN_CHANGE, which the result editor holds back with m_bBusy where a second
  // rebuild is unwanted.
  if (hint.empty()) ::SetDlgItemTextW(dialog, IDC_PARAMETERS, u"");
  return !hint.empty();
}

}  // namespace

// Returns null outside the table, so a caller can loop until null or must check the index.
const WCHAR* Ida_name(int index) { return index >= 0 && index < kIdaCount ? kIdaNames[index] : nullptr; }

// kNone is tested first because Row_of would answer with the ignore radio. 0 means that no radio
// is to be checked.
int Speech_choice_radio(SpeechChoice choice) { return choice == SpeechChoice::kNone ? 0 : Row_of(choice).radio; }

// Splits an action text into choice and value; Build_speech_action is the way back. For example "
// Print [ a,b ]" after "action:qxswait:" gives pause true, script name "Print" and parameters
// "a,b".
SpeechAction Parse_speech_action(const std::u16string& text) {
  SpeechAction action;
  if (text.empty()) return action;
  for (const ReadPrefix& read : kReadPrefixes) {
    const std::u16string prefix(read.prefix);
    // A whole entry must also match in length, so "action:beeps" is not a beep but falls through
    // to kNone and is kept unread.
    if (read.whole ? !(text.size() == prefix.size() && Starts_no_case(text, prefix)) : !Starts_no_case(text, prefix))
      continue;
    action.choice = read.choice;
    std::u16string rest = text.substr(prefix.size());
    switch (read.choice) {
      case SpeechChoice::kScript: {
        // Looks at the table's prefix, not the text; of the three script prefixes, this one alone
        // sets the pause.
        action.pause = Starts_no_case(prefix, u"action:qxswait:");
        const size_t bracket = rest.find(u'[');
        const size_t paren = rest.find(u'(');
        // A bracket opens the parameters only when it comes before any parenthesis. In
        // "Print(a[1])" it is part of the description, so the whole text stays the script name.
        if (bracket != std::u16string::npos && (paren == std::u16string::npos || bracket < paren)) {
          std::u16string parameters = Trimmed(rest.substr(bracket + 1));
          // The closing bracket is optional: "Print[a" and "Print[a]" both give the parameter "a".
          // The second trim removes blanks that stood before the bracket.
          if (!parameters.empty() && parameters.back() == u']') parameters.pop_back();
          action.parameters = Trimmed(parameters);
          rest = rest.substr(0, bracket);
        }
        action.scriptName = Trimmed(rest);
        break;
      }
      // Only the outer prefix goes. "action:stt:stt_x=1" leaves "stt_x=1", whose own "stt_" later
      // tells Build_speech_action which prefix to put back.
      case SpeechChoice::kSetting: action.value = rest; break;
      case SpeechChoice::kReplace:
      case SpeechChoice::kKey:
      case SpeechChoice::kIda: action.value = rest; break;
      default: break;
    }
    return action;
  }
  // Another form: kept as it stands (a newer client may understand it).
  action.choice = SpeechChoice::kNone;
  return action;
}

// Writes the standard spelling for a choice. Unrecognised text has no parts to rebuild, so kNone
// returns the kept text unchanged.
std::u16string Build_speech_action(const SpeechAction& action, const std::u16string& kept) {
  const ChoiceRow& row = Row_of(action.choice);
  switch (action.choice) {
    case SpeechChoice::kNone: return kept;
    case SpeechChoice::kReplace:
    case SpeechChoice::kKey:
    case SpeechChoice::kIda: return row.text + action.value;
    case SpeechChoice::kScript: {
      // Whichever script prefix was read, one of these two is written, depending on the pause
      // alone.
      std::u16string text = (action.pause ? u"action:qxswait:" : u"action:qxs:") + action.scriptName;
      const std::u16string parameters = Trimmed(action.parameters);
      // Blank parameters leave out the brackets altogether, so "Print" does not turn into
      // "Print[]".
      if (!parameters.empty()) text += u"[" + parameters + u"]";
      return text;
    }
    case SpeechChoice::kSetting:
      // The size test asks for at least one character after "stt_".
      if (Starts_no_case(action.value, u"stt_") && action.value.size() >= 5) return u"action:stt:" + action.value;
      if (Starts_no_case(action.value, u"tts_")) return u"action:tts:" + action.value;
      // A setting with neither prefix, such as "volume=3", gives an empty text, which OnOK takes
      // as the sign to refuse it.
      return {};
    default: return row.text;
  }
}

// --- Result editor --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSpeechToTextActionResultDlg, CDialog)
  ON_BN_CLICKED(IDC_EDIT_SCRIPTS, OnEditScripts)
  ON_BN_CLICKED(IDC_STT_RESULT_HELP, OnHelp)
END_MESSAGE_MAP()

CSpeechToTextActionResultDlg::CSpeechToTextActionResultDlg(CWnd* parent) : CDialog(IDD_STT_RESULT, parent) {}

// Selects the first script so that choosing the script radio has a name to work with. CB_SETCURSEL
// sends no notification, so m_scriptText stays as it is until FollowScript runs.
void CSpeechToTextActionResultDlg::FillScripts() {
  Fill_script_names(m_hWnd);
  if (Send(m_hWnd, IDC_SCRIPT, CB_GETCOUNT) > 0) Send(m_hWnd, IDC_SCRIPT, CB_SETCURSEL, 0);
}

// Fills the controls from m_result and m_action, which the caller sets before DoModal. The order
// matters: lists first, then the value of the parsed action, then the choice, then the script
// parameters.
BOOL CSpeechToTextActionResultDlg::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  // Filling the edit boxes sends change notifications; without this flag Rebuild would overwrite
  // m_action from half-filled controls.
  m_bBusy = true;
  Send(m_hWnd, IDC_SCRIPT, CB_LIMITTEXT, kScriptComboChars);
  FillScripts();
  for (const WCHAR* name : kIdaNames) Send(m_hWnd, IDC_STT_IDA, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // A starting entry for when the action is of another kind; an IDA action replaces it below if
  // its name is in the list.
  Send(m_hWnd, IDC_STT_IDA, CB_SETCURSEL, static_cast<WPARAM>(Find_exact(m_hWnd, IDC_STT_IDA, u"IDA_SESSION_DISCONNECT")));
  // An empty path doubles as the flag for a missing editor, which Choose and FollowScript use to
  // leave the parameter controls alone or disabled.
  m_editorPath = Editor_present() ? CString((Gridmorph_program_folder() + u"\\QUILLET.EXE").c_str()) : CString();
  ::SetDlgItemTextW(m_hWnd, IDC_STT_RESULT, m_result);

  const SpeechAction action = Parse_speech_action(Wide(m_action));
  // Text in an unknown form is set aside here, so that rebuilding without a choice gives it back
  // as it was.
  if (action.choice == SpeechChoice::kNone) m_kept = m_action;
  switch (action.choice) {
    case SpeechChoice::kReplace: ::SetDlgItemTextW(m_hWnd, IDC_STT_REPLACE_TEXT, action.value.c_str()); break;
    case SpeechChoice::kKey: ::SetDlgItemTextW(m_hWnd, IDC_STT_KEY_TEXT, action.value.c_str()); break;
    case SpeechChoice::kSetting: ::SetDlgItemTextW(m_hWnd, IDC_STT_SETTING, action.value.c_str()); break;
    case SpeechChoice::kIda: {
      const int index = Find_exact(m_hWnd, IDC_STT_IDA, action.value.c_str());
      if (index >= 0) Send(m_hWnd, IDC_STT_IDA, CB_SETCURSEL, static_cast<WPARAM>(index));
      break;
    }
    case SpeechChoice::kScript: {
      int index = Find_exact(m_hWnd, IDC_SCRIPT, action.scriptName.c_str());
      // A script that is not loaded still gets an entry, with no script pointer, so opening the
      // dialog does not lose its name.
      if (index < 0) index = Add_entry(m_hWnd, IDC_SCRIPT, action.scriptName.c_str(), 0);
      Send(m_hWnd, IDC_SCRIPT, CB_SETCURSEL, static_cast<WPARAM>(index));
      Check(m_hWnd, IDC_STT_PAUSE, action.pause);
      break;
    }
    default: break;
  }
  // Comes after the combo box is set, because for a script Choose reads the selected entry through
  // FollowScript.
  Choose(action.choice);
  // Comes after Choose, which can empty this box while it looks up the script's hint.
  if (action.choice == SpeechChoice::kScript) ::SetDlgItemTextW(m_hWnd, IDC_PARAMETERS, action.parameters.c_str());
  // The text stays as it was until a control changes it.
  if (m_action.IsEmpty()) m_action = u"action:ignore";
  ::SetDlgItemTextW(m_hWnd, IDC_STT_FINAL, m_action);
  m_bBusy = false;
  return result;
}

// Makes `choice` current and sets radios and enabled states to match. It does not change the
// action text: OnCommand calls Rebuild afterwards, while OnInitDialog wants the text left alone.
void CSpeechToTextActionResultDlg::Choose(SpeechChoice choice) {
  m_choice = choice;
  // Once a known choice is made, the unrecognised text is gone for good and cannot come back
  // through Rebuild.
  if (choice != SpeechChoice::kNone) m_kept.Empty();
  for (const ChoiceRow& row : kChoices) {
    Check(m_hWnd, row.radio, row.choice == choice);
    if (row.control) Enable(m_hWnd, row.control, row.choice == choice);
  }
  const bool script = choice == SpeechChoice::kScript;
  // Parameters and their hint need a script choice and an installed editor; the pause box needs
  // the script choice alone.
  const bool editor = script && !m_editorPath.IsEmpty();
  Enable(m_hWnd, IDC_STT_PAUSE, script);
  for (int id : {IDC_EDIT_SCRIPTS, IDC_STT_PARAMETERS_LABEL, IDC_PARAMETERS, IDC_PARAMETER_HINT}) Enable(m_hWnd, id, editor);
  // Must follow the enabling above, since the hint lookup disables the parameter box again for a
  // script that has no parameters.
  if (script) FollowScript(false);
}

// Takes over the script now in the combo box. On CBN_SELCHANGE the edit part still shows the old
// text, so the name is read from the selected entry; after typing, the edit part is the one that
// is current.
void CSpeechToTextActionResultDlg::FollowScript(bool typed) {
  const CString text = typed ? Text_of(m_hWnd, IDC_SCRIPT)
                             : Entry_text(m_hWnd, IDC_SCRIPT, static_cast<int>(Send(m_hWnd, IDC_SCRIPT, CB_GETCURSEL)));
  const std::string name = Ansi_cut(text, kScriptComboChars);
  // A parenthesis in the name starts a description, for which no parameter hint is shown.
  const bool paren = name.find('(') != std::string::npos;
  // Stored before the hint is shown, because emptying the parameter box can trigger Rebuild, which
  // reads this member.
  m_scriptText = text;
  if (!m_editorPath.IsEmpty()) Show_parameter_hint(m_hWnd, name, paren);
}

// Builds m_action afresh from the current choice and its controls and shows it. It does nothing
// while m_bBusy is set, so code that changes several controls sets the flag, clears it and then
// calls this once.
void CSpeechToTextActionResultDlg::Rebuild() {
  if (m_bBusy) return;
  m_bBusy = true;
  SpeechAction action;
  action.choice = m_choice;
  const ChoiceRow& row = Row_of(m_choice);
  if (m_choice == SpeechChoice::kScript) {
    // Uses the name stored by FollowScript, as the combo box's own text can still be the previous
    // one during a selection change.
    action.scriptName = Wide(m_scriptText);
    action.parameters = Wide(Text_of(m_hWnd, IDC_PARAMETERS));
    action.pause = Checked(m_hWnd, IDC_STT_PAUSE);
  } else if (m_choice != SpeechChoice::kNone && row.control) {
    action.value = Wide(Text_of(m_hWnd, row.control));
  }
  // With no choice made, the result is m_kept, so editing an unrelated control does not alter an
  // unrecognised action.
  m_action = Build_speech_action(action, Wide(m_kept)).c_str();
  ::SetDlgItemTextW(m_hWnd, IDC_STT_FINAL, m_action);
  m_bBusy = false;
}

// Handles the controls that affect the action text directly, using kChoices for the radios. What
// it doesn't handle goes to the base class, which runs the message map for the two buttons.
BOOL CSpeechToTextActionResultDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  for (const ChoiceRow& row : kChoices) {
    if (id == row.radio && code == BN_CLICKED) {
      Choose(row.choice);
      Rebuild();
      return TRUE;
    }
  }
  if (id == IDC_SCRIPT && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
    if (!m_bBusy) {
      // Holds back the rebuild that emptying the parameter box would cause. The flag has to be
      // cleared before Rebuild, which otherwise returns at once.
      m_bBusy = true;
      FollowScript(code == CBN_EDITCHANGE);
      m_bBusy = false;
      Rebuild();
    }
    return TRUE;
  }
  if ((id == IDC_STT_REPLACE_TEXT || id == IDC_STT_KEY_TEXT || id == IDC_STT_SETTING || id == IDC_PARAMETERS) &&
      code == EN_CHANGE) {
    Rebuild();
    return TRUE;
  }
  if ((id == IDC_STT_IDA && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) ||
      (id == IDC_STT_PAUSE && code == BN_CLICKED)) {
    Rebuild();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

// Checks the result and the action text in turn and stops at the first problem with the dialog
// still open. The base class is called, and the dialog closed, only when every check has passed.
void CSpeechToTextActionResultDlg::OnOK() {
  m_result = Text_of(m_hWnd, IDC_STT_RESULT);
  const std::u16string text = Wide(m_action);
  // Returns nothing, so `return fail(...)` leaves OnOK early. Message 0 shows no box and just
  // moves the focus.
  auto fail = [&](UINT message, int control) {
    if (message) Error_box(m_hWnd, message);
    GotoDlgCtrl(::GetDlgItem(m_hWnd, control));
  };
  if (m_result.IsEmpty()) return fail(IDS_STT_EMPTY_RESULT, IDC_STT_RESULT);
  if (text.empty()) return fail(IDS_STT_SETTING_PREFIX, IDC_STT_SETTING);
  // The search starts at 7, the length of "action:", to find the second colon. "action:beep" has
  // none and skips this block; in "action:key:" it is at 10 with nothing after it, which is
  // reported as incomplete.
  const size_t colon = Starts_no_case(text, u"action:") ? text.find(u':', 7) : std::u16string::npos;
  if (colon != std::u16string::npos) {
    const std::u16string rest = text.substr(colon + 1);
    if (rest.empty()) return fail(IDS_STT_INCOMPLETE, IDC_STT_RESULT);
    if (Starts_no_case(rest, u"stt_") || Starts_no_case(rest, u"tts_")) {
      const size_t equals = rest.find(u'=');
      // Needs an equals sign with a value after it: in "stt_x=" the sign is at 5 and the size is
      // 6, so the value is missing.
      if (equals == std::u16string::npos || equals + 1 == rest.size())
        return fail(IDS_STT_SETTING_VALUE, IDC_STT_SETTING);
    }
  }
  if (m_choice == SpeechChoice::kScript) {
    // Parses the finished text again, so the checks see the name and parameters as they will be
    // returned, already trimmed.
    const SpeechAction action = Parse_speech_action(text);
    const std::string name = Ansi_cut(action.scriptName.c_str(), kScriptComboChars);
    if (!action.parameters.empty() && Script_exists(name.c_str()) &&
        !Check_script_arguments(name.c_str(), Ansi_cut(action.parameters.c_str(), kScriptArgumentBytes).c_str()))
      return fail(0, IDC_PARAMETERS);
    if (!Script_reference_exists(action.scriptName.c_str())) {
      const size_t paren = action.scriptName.find(u'(');
      // Chooses the message. For "Print(x)" the part before the parenthesis is "Print"; if that
      // script exists, the arguments are reported, otherwise the missing script. The limit of 100
      // matches the longest name, 99 bytes.
      const bool badArguments = paren != std::u16string::npos && paren < 100 &&
                                Script_exists(Ansi_cut(action.scriptName.substr(0, paren).c_str(), kScriptNameBytes).c_str());
      return fail(badArguments ? IDS_STT_SCRIPT_ARGUMENTS : IDS_STT_NO_SCRIPT, IDC_SCRIPT);
    }
  }
  CDialog::OnOK();
}

// Opens the script editor on the current name, then takes over the script chosen there. The text
// and index are read first because refilling the box discards both.
void CSpeechToTextActionResultDlg::OnEditScripts() {
  const CString text = Text_of(m_hWnd, IDC_SCRIPT);
  const int before = static_cast<int>(Send(m_hWnd, IDC_SCRIPT, CB_GETCURSEL));
  const EditorLaunch launch = Launch_script_editor(text, m_hWnd);
  if (!launch.started) return;
  if (launch.reloaded) {
    // Entries hold pointers to scripts, so a reload calls for new ones. The flag keeps the refill
    // and the restored text from counting as a user's change.
    m_bBusy = true;
    Fill_script_names(m_hWnd);
    ::SetDlgItemTextW(m_hWnd, IDC_SCRIPT, text);
    m_bBusy = false;
  }
  // -1 (nothing chosen) leaves the box as it was.
  if (!launch.ended || launch.chosen.empty() || Send(m_hWnd, IDC_SCRIPT, CB_GETCOUNT) <= 0) return;
  const int index = Find_same_case(m_hWnd, IDC_SCRIPT, Wide_of_ansi(launch.chosen.c_str()));
  if (index >= 0 && index != before) {
    Send(m_hWnd, IDC_SCRIPT, CB_SETCURSEL, static_cast<WPARAM>(index));
    // CB_SETCURSEL sends no notification, so the handler is called directly to update the hint and
    // the action text.
    OnCommand(MAKEWPARAM(IDC_SCRIPT, CBN_SELCHANGE), 0);
  }
}

void CSpeechToTextActionResultDlg::OnHelp() { Help(this, IDD_STT_RESULT); }

// --- General page ---------------------------------------------------------------------------------

namespace {

struct KeyEntry {
  const WCHAR* name;
  // Stored as the item data of the key combo box and read back into m_wKey.
  WORD code;
};

// F1 to F10 rise in steps of 0x100, from 0x3B00 for F1 to 0x4400 for F10; F11 and F12 stand apart.
// The low byte is always zero, so these codes cannot equal a character code such as 0x0D. A number
// above 11 gives the code for F12.
WORD Function_key(int n) { return n <= 10 ? static_cast<WORD>(0x3B00 + (n - 1) * 0x100) : n == 11 ? 0x5400 : 0x5500; }

// Lists the keys offered for an emulation. The same code can have another name: 0x0D is "Field
// Exit" for 1, "Enter/Send" for 2 and "Enter" otherwise, where the function keys also stop at F10.
std::vector<KeyEntry> Key_table(WORD emulation) {
  static const WCHAR* const kF[] = {u"F1", u"F2", u"F3", u"F4", u"F5", u"F6", u"F7", u"F8", u"F9", u"F10", u"F11", u"F12"};
  std::vector<KeyEntry> keys{{u"No Key", 0}, {u"Tab", 0x09}};
  int functionKeys = 12;
  if (emulation == 1) {
    keys.insert(keys.end(), {{u"Enter/Send", 0x0A}, {u"Field Exit", 0x0D}});
  } else if (emulation == 2) {
    keys.push_back({u"Enter/Send", 0x0D});
  } else {
    keys.push_back({u"Enter", 0x0D});
    functionKeys = 10;
  }
  keys.push_back({u"Space", 0x20});
  for (int n = 1; n <= functionKeys; ++n) keys.push_back({kF[n - 1], Function_key(n)});
  return keys;
}

// A plus sign joins several grammar names, unless the text also has a bar: "a+b" counts as
// several, "a+b|c" as one.
bool Several_names(const CString& text) { return text.Find(u'+') >= 0 && text.Find(u'|') < 0; }

// With Radio_of, pairs the two lists and their radios. An id that is not the engine list is taken
// for the attribute list.
int Other_list(int list) { return list == IDC_STT_ENGINE_LIST ? IDC_STT_ATTRIBUTE_LIST : IDC_STT_ENGINE_LIST; }
int Radio_of(int list) { return list == IDC_STT_ENGINE_LIST ? IDC_STT_ENGINE_RADIO : IDC_STT_ATTRIBUTE_RADIO; }

// Compares whole entries without regard to case, starting at the top, and gives -1 when the name
// is absent.
int Find_in_list(HWND dialog, int list, const CString& name) {
  return static_cast<int>(
      Send(dialog, list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.GetString())));
}

// The -1 applies the change to all rows. LB_SETSEL works on multiple-selection lists, which is why
// OnListChanged has to enforce a single choice itself.
void Deselect_all(HWND dialog, int list) { Send(dialog, list, LB_SETSEL, FALSE, -1); }

CString List_text(HWND dialog, int list, int index) {
  const int length = static_cast<int>(Send(dialog, list, LB_GETTEXTLEN, static_cast<WPARAM>(index)));
  std::u16string entry(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  Send(dialog, list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
  return CString(entry.c_str());
}

// Tests for more than zero because LB_GETSEL reports an error as -1. Rows come out in ascending
// order, so joined names follow the list and not the order of clicks.
std::vector<int> Selected_rows(HWND dialog, int list) {
  std::vector<int> rows;
  const int count = static_cast<int>(Send(dialog, list, LB_GETCOUNT));
  for (int i = 0; i < count; ++i)
    if (Send(dialog, list, LB_GETSEL, static_cast<WPARAM>(i)) > 0) rows.push_back(i);
  return rows;
}

void Show(HWND dialog, int id, bool shown) { ::ShowWindow(::GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE); }

// Gives start and length of each name: "a+bc" becomes (0,1) and (2,2). Empty parts are kept, and
// even an empty text gives one part, so the caller can read the first without a check.
std::vector<std::pair<int, int>> Split_at_plus(const CString& text) {
  std::vector<std::pair<int, int>> parts;
  int start = 0;
  for (int at; (at = text.Find(u'+', start)) >= 0; start = at + 1) parts.push_back({start, at - start});
  parts.push_back({start, text.GetLength() - start});
  return parts;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSpeechToTextGeneral, CPropertyPage)
  ON_BN_CLICKED(IDC_EDIT_SCRIPTS, OnEditScripts)
END_MESSAGE_MAP()

CSpeechToTextGeneral::CSpeechToTextGeneral() : CPropertyPage(IDD_STT_GENERAL) {}

// Fills the page from its members, since DoDataExchange moves data only when saving. Lists and
// check boxes come first, as the layout and radio handlers called later read them.
BOOL CSpeechToTextGeneral::OnInitDialog() {
  const BOOL result = CPropertyPage::OnInitDialog();
  CWaitCursor wait;
  HWND h = m_hWnd;
  Send(h, IDC_STT_GRAMMAR, CB_RESETCONTENT);
  std::u16string path;
  Find_grammar_file(&path, &m_fileInformation);
  std::string bytes;
  // Without a readable file there are no names to offer, so the page falls back to a free text box
  // for the grammar.
  if (!Read_grammar_file(path, &bytes)) {
    m_bGrammarFileFound = 0;
    ::SetDlgItemTextW(h, IDC_STT_FREE_GRAMMAR, m_grammar);
  } else {
    const GrammarNames read = Read_grammar_names(bytes);
    m_bNewerKind = read.newerKind ? 1 : 0;
    for (const GrammarName& name : read.names) {
      // The combo box takes a repeated name once; the lists receive it for each occurrence. With
      // the newer kind, all names go to the engine list whatever their mode.
      if (Find_exact(h, IDC_STT_GRAMMAR, name.name.c_str()) < 0) Add_entry(h, IDC_STT_GRAMMAR, name.name.c_str(), 0);
      const int list = name.attributeMode && !read.newerKind ? IDC_STT_ATTRIBUTE_LIST : IDC_STT_ENGINE_LIST;
      Send(h, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.name.c_str()));
    }
    if (m_bNewerKind) {
      for (int id : {IDC_STT_ATTRIBUTE_LIST, IDC_STT_ATTRIBUTE_LABEL, IDC_STT_ENGINE_LABEL, IDC_STT_ENGINE_RADIO,
                     IDC_STT_ATTRIBUTE_RADIO})
        Show(h, id, false);
      Check(h, IDC_STT_ENGINE_RADIO, true);
      Check(h, IDC_STT_ATTRIBUTE_RADIO, false);
      RECT engine{}, attribute{};
      ::GetWindowRect(::GetDlgItem(h, IDC_STT_ENGINE_LIST), &engine);
      ::GetWindowRect(::GetDlgItem(h, IDC_STT_ATTRIBUTE_LIST), &attribute);
      ::MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&engine), 2);
      ::SetWindowPos(::GetDlgItem(h, IDC_STT_ENGINE_LIST), nullptr, 0, 0, attribute.right - engine.left,
                     engine.bottom - engine.top, SWP_NOMOVE | SWP_NOZORDER);
    }
  }
  Check(h, IDC_STT_SEVERAL, false);
  // The stored text decides the mode: joined names tick the "several" box before the layout step
  // reads it.
  if (Several_names(m_grammar)) {
    Check(h, IDC_STT_SEVERAL, true);
    ::SetDlgItemTextW(h, IDC_STT_GRAMMAR_TEXT, m_grammar);
  } else if (m_bGrammarFileFound) {
    ShowGrammar(m_grammar);
  }
  // Finishes the grammar part: with a file it ends in OnSeveral, which reads the box just set and
  // m_grammar to select rows.
  LayOutGrammars();

  for (const KeyEntry& key : Key_table(m_wEmulation)) Add_entry(h, IDC_STT_KEY, key.name, key.code);
  Send(h, IDC_STT_KEY, CB_SETCURSEL, 0);
  Select_data(h, IDC_STT_KEY, m_wKey);

  Send(h, IDC_SCRIPT, CB_LIMITTEXT, kScriptComboChars);
  FillScripts();
  ::SetDlgItemTextW(h, IDC_STT_SETTINGS, m_settings);
  Limit(h, IDC_STT_SETTINGS, kSettingsChars);
  Check(h, IDC_STT_VERIFY, m_bVerify != 0);
  Check(h, IDC_STT_DELAY, m_bDelay != 0);
  if (!m_scriptName.empty()) {
    // The radio comes before the parameter text, because its handler calls ShowHint, which can
    // empty both the box and m_parameters for a script without parameters.
    OnActionRadio(IDC_STT_SCRIPT_RADIO);
    ::SetDlgItemTextW(h, IDC_PARAMETERS, Wide_of_ansi(m_parameters.c_str()));
  } else {
    OnActionRadio(IDC_STT_PRINT_RADIO);
  }
  return result;
}

// Shows `text` in the combo box and the read-only edit and selects it in
// whichever list holds it.
void CSpeechToTextGeneral::ShowGrammar(const CString& text) {
  HWND h = m_hWnd;
  const int index = Find_exact(h, IDC_STT_GRAMMAR, text);
  Send(h, IDC_STT_GRAMMAR, CB_SETCURSEL, static_cast<WPARAM>(index));
  // A selection of -1 has just cleared the edit part, so a name missing from the list is written
  // back as if typed.
  if (index < 0) ::SetDlgItemTextW(h, IDC_STT_GRAMMAR, text);
  ::SetDlgItemTextW(h, IDC_STT_GRAMMAR_TEXT, text);
  for (int list : {IDC_STT_ENGINE_LIST, IDC_STT_ATTRIBUTE_LIST}) {
    Deselect_all(h, list);
    // An empty name is not looked up, so it selects nothing.
    const int row = text.IsEmpty() ? -1 : Find_in_list(h, list, text);
    if (row >= 0) Send(h, list, LB_SETSEL, TRUE, row);
  }
}

// Adds a row to the selection without clearing others, which lets OnSeveral select several names
// in turn. A name not in the list is ignored.
void CSpeechToTextGeneral::SelectInList(int list, const CString& name) {
  const int row = Find_in_list(m_hWnd, list, name);
  if (row >= 0) Send(m_hWnd, list, LB_SETSEL, TRUE, row);
}

// Switches between the controls for a grammar file and the free text box. With a file, what is
// visible also depends on the "several" box, so OnSeveral does the rest.
void CSpeechToTextGeneral::LayOutGrammars() {
  HWND h = m_hWnd;
  const bool file = m_bGrammarFileFound != 0;
  for (int id : {IDC_STT_GRAMMAR, IDC_STT_GRAMMAR_TEXT, IDC_STT_ENGINE_RADIO, IDC_STT_ATTRIBUTE_RADIO, IDC_STT_SEVERAL,
                 IDC_STT_ENGINE_LIST, IDC_STT_ATTRIBUTE_LIST, IDC_STT_ATTRIBUTE_LABEL, IDC_STT_ENGINE_LABEL,
                 IDC_STT_FILE_INFO})
    if (!file) Show(h, id, false);
  Show(h, IDC_STT_NO_FILE, !file);
  Show(h, IDC_STT_FREE_GRAMMAR, !file);
  if (file) OnSeveral();
}

// Carries the current grammar over when the mode changes. In several mode one list is active and
// its selected rows are joined; in single mode both lists are open but hold one choice between
// them.
void CSpeechToTextGeneral::OnSeveral() {
  HWND h = m_hWnd;
  const bool several = Checked(h, IDC_STT_SEVERAL);
  const bool newer = m_bNewerKind != 0;
  Show(h, IDC_STT_GRAMMAR, !several);
  Show(h, IDC_STT_GRAMMAR_TEXT, several);
  Show(h, IDC_STT_ENGINE_RADIO, several && !newer);
  Show(h, IDC_STT_ATTRIBUTE_RADIO, several && !newer);
  if (several) {
    Check(h, IDC_STT_ENGINE_RADIO, newer);
    Check(h, IDC_STT_ATTRIBUTE_RADIO, false);
    // A copy is needed, as OnModeRadio empties m_grammar before the names are selected.
    const CString text = m_grammar;
    if (!Several_names(text)) {
      const int list = Find_in_list(h, IDC_STT_ENGINE_LIST, text) >= 0 ? IDC_STT_ENGINE_LIST : IDC_STT_ATTRIBUTE_LIST;
      // A name in neither list leaves m_grammar as it is, with no row selected for it.
      if (Find_in_list(h, list, text) < 0) return;
      OnModeRadio(Radio_of(list));
      SelectInList(list, text);
      OnListChanged(list);
    } else {
      const std::vector<std::pair<int, int>> parts = Split_at_plus(text);
      const CString first = text.Mid(parts[0].first, parts[0].second);
      // The first name picks the list for all of them, because names from the two lists are not
      // mixed; the engine list is preferred if both have it. OnListChanged then joins the selected
      // rows, so names not found in that list drop out.
      const int list = Find_in_list(h, IDC_STT_ENGINE_LIST, first) >= 0 ? IDC_STT_ENGINE_LIST : IDC_STT_ATTRIBUTE_LIST;
      OnModeRadio(Radio_of(list));
      for (const auto& part : parts) SelectInList(list, text.Mid(part.first, part.second));
      OnListChanged(list);
    }
    return;
  }
  Enable(h, IDC_STT_ENGINE_LIST, true);
  Enable(h, IDC_STT_ATTRIBUTE_LIST, !newer);
  CString text = m_grammar;
  // Going back to single mode keeps the first name: "a+b" becomes "a".
  if (Several_names(text)) text = text.Left(text.Find(u'+'));
  m_grammar = text;
  const int list = Find_in_list(h, IDC_STT_ENGINE_LIST, text) >= 0 ? IDC_STT_ENGINE_LIST : IDC_STT_ATTRIBUTE_LIST;
  // A name no list holds (typed, or from another grammar file) stays.
  if (Find_in_list(h, list, text) < 0) {
    ShowGrammar(text);
    return;
  }
  Check(h, Radio_of(list), true);
  Check(h, Radio_of(Other_list(list)), false);
  for (int each : {IDC_STT_ENGINE_LIST, IDC_STT_ATTRIBUTE_LIST}) Deselect_all(h, each);
  SelectInList(list, text);
  OnListChanged(list);
}

// Makes one list active and disables the other. It also empties the grammar, so code that wants to
// keep a name must copy it first, select its rows afterwards and call OnListChanged.
void CSpeechToTextGeneral::OnModeRadio(int radio) {
  HWND h = m_hWnd;
  const int list = radio == IDC_STT_ENGINE_RADIO ? IDC_STT_ENGINE_LIST : IDC_STT_ATTRIBUTE_LIST;
  Check(h, radio, true);
  Check(h, radio == IDC_STT_ENGINE_RADIO ? IDC_STT_ATTRIBUTE_RADIO : IDC_STT_ENGINE_RADIO, false);
  ::SetDlgItemTextW(h, IDC_STT_GRAMMAR_TEXT, u"");
  m_grammar.Empty();
  Deselect_all(h, Other_list(list));
  Send(h, IDC_STT_GRAMMAR, CB_SETCURSEL, static_cast<WPARAM>(-1));
  Enable(h, list, true);
  Enable(h, Other_list(list), false);
}

// Brings m_grammar, the radios and the text controls in line with the selected rows. Selecting
// rows by message sends no LBN_SELCHANGE, so OnSeveral calls this itself.
void CSpeechToTextGeneral::OnListChanged(int list) {
  HWND h = m_hWnd;
  const std::vector<int> rows = Selected_rows(h, list);
  if (!rows.empty()) {
    Check(h, Radio_of(list), true);
    Check(h, Radio_of(Other_list(list)), false);
  }
  if (Checked(h, IDC_STT_SEVERAL)) {
    // Joins the selected names in list order: rows "a" and "c" give "a+c". No selection gives an
    // empty grammar.
    CString joined;
    for (int row : rows) {
      if (!joined.IsEmpty()) joined += u"+";
      joined += List_text(h, list, row);
    }
    m_grammar = joined;
    ::SetDlgItemTextW(h, IDC_STT_GRAMMAR_TEXT, joined);
    Enable(h, Other_list(list), false);
    return;
  }
  // In single mode a choice in one list cancels any in the other.
  Deselect_all(h, Other_list(list));
  if (rows.empty()) {
    m_grammar.Empty();
    Send(h, IDC_STT_GRAMMAR, CB_SETCURSEL, static_cast<WPARAM>(-1));
    ::SetDlgItemTextW(h, IDC_STT_GRAMMAR_TEXT, u"");
    return;
  }
  int chosen = rows[0];
  // The list allows multiple selection, so after a click the old row is still selected. The first
  // row whose text differs from m_grammar is the new one: with "city" stored and "city" and "date"
  // selected, "date" stays.
  if (rows.size() > 1) {
    // A new click replaces the old choice.
    for (int row : rows)
      if (List_text(h, list, row) != m_grammar) {
        chosen = row;
        break;
      }
    Deselect_all(h, list);
    Send(h, list, LB_SETSEL, TRUE, chosen);
  }
  m_grammar = List_text(h, list, chosen);
  ::SetDlgItemTextW(h, IDC_STT_GRAMMAR_TEXT, m_grammar);
  // A result of -1 clears the combo box's selection.
  const int index = Find_exact(h, IDC_STT_GRAMMAR, m_grammar);
  Send(h, IDC_STT_GRAMMAR, CB_SETCURSEL, static_cast<WPARAM>(index));
}

// On a selection change the entry is read, as the edit part still has the old text; after typing,
// or with no entry selected, the edit text counts. Both lists are then selected to match.
void CSpeechToTextGeneral::OnGrammarCombo(bool typed) {
  HWND h = m_hWnd;
  const int index = static_cast<int>(Send(h, IDC_STT_GRAMMAR, CB_GETCURSEL));
  const CString text = typed || index < 0 ? Text_of(h, IDC_STT_GRAMMAR) : Entry_text(h, IDC_STT_GRAMMAR, index);
  m_grammar = text;
  ::SetDlgItemTextW(h, IDC_STT_GRAMMAR_TEXT, text);
  for (int list : {IDC_STT_ENGINE_LIST, IDC_STT_ATTRIBUTE_LIST}) {
    Deselect_all(h, list);
    SelectInList(list, text);
  }
}

// Switches between sending a key and running a script. ShowHint comes last, since it may disable
// the parameter controls that were just enabled.
void CSpeechToTextGeneral::OnActionRadio(int radio) {
  HWND h = m_hWnd;
  const bool script = radio == IDC_STT_SCRIPT_RADIO;
  Check(h, IDC_STT_SCRIPT_RADIO, script);
  Check(h, IDC_STT_PRINT_RADIO, !script);
  Enable(h, IDC_STT_KEY_LABEL, !script);
  Enable(h, IDC_STT_KEY, !script);
  for (int id : {IDC_SCRIPT, IDC_EDIT_SCRIPTS, IDC_STT_PARAMETERS_LABEL, IDC_PARAMETERS, IDC_PARAMETER_HINT})
    Enable(h, id, script);
  if (script) ShowHint();
}

// Refills the box and selects the current script, in three steps: a loaded script of that name if
// there is no description, else a new entry for the stored reference, else the first script.
void CSpeechToTextGeneral::FillScripts() {
  HWND h = m_hWnd;
  Fill_script_names(h);
  int index = -1;
  if (m_description.empty() && !m_scriptName.empty()) {
    const QX_Macro* script = Loaded_script(m_scriptName.c_str());
    for (int i = 0; script && i < static_cast<int>(Send(h, IDC_SCRIPT, CB_GETCOUNT)); ++i)
      if (Entry_text(h, IDC_SCRIPT, i) == Wide_of_ansi(m_scriptName.c_str())) index = i;
  }
  if (index < 0 && !m_scriptName.empty()) {
    std::string entry = m_scriptName;
    // Restores the form that Split_script_reference takes apart: name "Print" and description "x"
    // give "Print(x)".
    if (!m_description.empty()) entry += "(" + m_description + ")";
    index = Add_entry(h, IDC_SCRIPT, Wide_of_ansi(entry.c_str()), 0);
  }
  // With no scripts at all the index stays -1, and the box ends with nothing selected.
  if (index < 0 && Send(h, IDC_SCRIPT, CB_GETCOUNT) > 0) index = 0;
  Send(h, IDC_SCRIPT, CB_SETCURSEL, static_cast<WPARAM>(index));
  ShowHint();
}

// Relies on m_scriptName and m_description being current, so callers update them first. Stored
// parameters are dropped together with the box's text when the script takes none.
void CSpeechToTextGeneral::ShowHint() {
  HWND h = m_hWnd;
  const bool shown = Show_parameter_hint(h, m_scriptName, !m_description.empty());
  if (!shown) m_parameters.clear();
  // The shared helper enables the controls by the hint alone, so they are disabled again when the
  // script radio is not chosen.
  if (!Checked(h, IDC_STT_SCRIPT_RADIO)) {
    Enable(h, IDC_PARAMETERS, false);
    Enable(h, IDC_STT_PARAMETERS_LABEL, false);
  }
}

// Reports most of its controls as handled whatever the notification, so other codes from them do
// not reach the base class. The script box passes on codes it doesn't use.
BOOL CSpeechToTextGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  HWND h = m_hWnd;
  switch (id) {
    case IDC_STT_SEVERAL:
      if (code == BN_CLICKED) OnSeveral();
      return TRUE;
    case IDC_STT_ENGINE_RADIO:
    case IDC_STT_ATTRIBUTE_RADIO:
      if (code == BN_CLICKED) OnModeRadio(id);
      return TRUE;
    // With several grammars the lists' labels choose their list too.
    case IDC_STT_ENGINE_LABEL:
    case IDC_STT_ATTRIBUTE_LABEL:
      if (code == STN_CLICKED && Checked(h, IDC_STT_SEVERAL))
        OnModeRadio(id == IDC_STT_ENGINE_LABEL ? IDC_STT_ENGINE_RADIO : IDC_STT_ATTRIBUTE_RADIO);
      return TRUE;
    case IDC_STT_ENGINE_LIST:
    case IDC_STT_ATTRIBUTE_LIST:
      if (code == LBN_SELCHANGE) OnListChanged(id);
      return TRUE;
    case IDC_STT_GRAMMAR:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) OnGrammarCombo(code == CBN_EDITCHANGE);
      return TRUE;
    case IDC_STT_PRINT_RADIO:
    case IDC_STT_SCRIPT_RADIO:
      if (code == BN_CLICKED) OnActionRadio(id);
      return TRUE;
    case IDC_STT_VERIFY:
      // Adds or removes the verify page at once, while the sheet is open.
      if (code == BN_CLICKED && m_pSheet) m_pSheet->ShowVerifyPage(Checked(h, IDC_STT_VERIFY));
      return TRUE;
    case IDC_STT_FILE_INFO:
      if (code == BN_CLICKED) ::MessageBoxW(h, m_fileInformation.c_str(), u"Grammar File Information", MB_OK);
      return TRUE;
    case IDC_SCRIPT:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) {
        const int index = static_cast<int>(Send(h, IDC_SCRIPT, CB_GETCURSEL));
        const CString text = code == CBN_EDITCHANGE || index < 0 ? Text_of(h, IDC_SCRIPT) : Entry_text(h, IDC_SCRIPT, index);
        // Splits the text into the two members before ShowHint, which reads them and not the box.
        Split_script_reference(text.GetString(), &m_scriptName, &m_description);
        ShowHint();
        return TRUE;
      }
      break;
    default: break;
  }
  return CPropertyPage::OnCommand(wParam, lParam);
}

// Reads and checks the page when it is saved. CDataExchange::Fail throws, so nothing after it
// runs, and PrepareCtrl before it sets the control that gets the focus. Members may have changed
// by then, but the sheet copies them back only after OK.
void CSpeechToTextGeneral::DoDataExchange(CDataExchange* dx) {
  HWND h = m_hWnd;
  if (!dx->m_bSaveAndValidate) return;
  m_bVerify = Checked(h, IDC_STT_VERIFY) ? 1 : 0;
  m_bDelay = Checked(h, IDC_STT_DELAY) ? 1 : 0;
  m_settings = Text_of(h, IDC_STT_SETTINGS);
  // With a file, the read-only text is read first, as it holds joined names, and the combo box is
  // used if that is empty. Without a file both reads go to the free text box.
  const int combo = m_bGrammarFileFound ? IDC_STT_GRAMMAR : IDC_STT_FREE_GRAMMAR;
  m_grammar = Text_of(h, m_bGrammarFileFound ? IDC_STT_GRAMMAR_TEXT : IDC_STT_FREE_GRAMMAR);
  if (m_grammar.IsEmpty()) m_grammar = Text_of(h, combo);
  if (m_grammar.IsEmpty()) {
    AfxMessageBox(Loaded(IDS_STT_NO_GRAMMAR), MB_ICONEXCLAMATION);
    dx->PrepareCtrl(combo);
    dx->Fail();
  }
  // Counts names as plus signs plus one: "a+b+c" has two signs and three names. The limit is 10
  // for the newer kind of file and 4 otherwise.
  const int most = m_bNewerKind ? 10 : 4;
  int names = 1;
  for (int i = 0; i < m_grammar.GetLength(); ++i) names += m_grammar[i] == u'+';
  if (names > most) {
    CString message;
    message.Format(Loaded(IDS_STT_TOO_MANY), most);
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->PrepareCtrl(IDC_STT_GRAMMAR);
    dx->Fail();
  }
  m_wKey = static_cast<WORD>(Selected_data(h, IDC_STT_KEY));
  // Clearing the script members matters for the next display, since OnInitDialog chooses the radio
  // by whether m_scriptName is empty.
  if (!Checked(h, IDC_STT_SCRIPT_RADIO)) {
    m_scriptName.clear();
    m_description.clear();
    m_parameters.clear();
    return;
  }
  Split_script_reference(Text_of(h, IDC_SCRIPT).Left(4000).GetString(), &m_scriptName, &m_description);
  m_parameters = Ansi_cut(Text_of(h, IDC_PARAMETERS), kScriptArgumentBytes);
  if (!Script_exists(m_scriptName.c_str())) {
    Error_box(h, IDS_STT_NO_SCRIPT);
    dx->PrepareCtrl(IDC_SCRIPT);
    dx->Fail();
  }
  if (!Check_script_arguments(m_scriptName.c_str(), m_parameters.c_str())) {
    dx->PrepareEditCtrl(IDC_PARAMETERS);
    dx->Fail();
  }
}

// Opens the script editor, then reloads the list and follows the choice made there. The text is
// saved first, as refilling the box would lose it.
void CSpeechToTextGeneral::OnEditScripts() {
  HWND h = m_hWnd;
  const CString text = Text_of(h, IDC_SCRIPT);
  const int before = static_cast<int>(Send(h, IDC_SCRIPT, CB_GETCURSEL));
  const EditorLaunch launch = Launch_script_editor(text, h);
  if (!launch.started) return;
  if (launch.reloaded) {
    std::string name, description;
    Split_script_reference(text.GetString(), &name, &description);
    // The text in the box becomes the stored script only if it exists after the reload;
    // FillScripts then selects from the members.
    if (Script_exists(name.c_str())) {
      m_scriptName = name;
      m_description = description;
    }
    FillScripts();
  }
  // -1 (nothing chosen) leaves the selection; otherwise the box's text is read again.
  const int count = static_cast<int>(Send(h, IDC_SCRIPT, CB_GETCOUNT));
  if (launch.ended && count > 0 && !launch.chosen.empty()) {
    const int index = Find_same_case(h, IDC_SCRIPT, Wide_of_ansi(launch.chosen.c_str()));
    if (index >= 0 && index != before) {
      Send(h, IDC_SCRIPT, CB_SETCURSEL, static_cast<WPARAM>(index));
      // Selecting by message sends no notification, so the handler is called to split the name and
      // show its hint.
      OnCommand(MAKEWPARAM(IDC_SCRIPT, CBN_SELCHANGE), 0);
      return;
    }
  }
  if (launch.ended && launch.exitCode == -1) return;
  // Passing this as an edit makes the handler read the box's text and not the selected entry.
  OnCommand(MAKEWPARAM(IDC_SCRIPT, CBN_EDITCHANGE), 0);
}

// --- Verify page ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSpeechToTextVerify, CPropertyPage)
  ON_BN_CLICKED(IDC_STT_FILE_INFO, OnFileInfo)
END_MESSAGE_MAP()

CSpeechToTextVerify::CSpeechToTextVerify() : CPropertyPage(IDD_STT_VERIFY) {}

// Offers each grammar name once. The base class comes last, as it loads the members into the
// controls through DoDataExchange. If the file cannot be read, the list gets no names.
BOOL CSpeechToTextVerify::OnInitDialog() {
  std::u16string path;
  Find_grammar_file(&path, &m_fileInformation);
  std::string bytes;
  if (Read_grammar_file(path, &bytes))
    for (const GrammarName& name : Read_grammar_names(bytes).names)
      if (Find_exact(m_hWnd, IDC_STT_VERIFY_GRAMMAR, name.name.c_str()) < 0)
        Add_entry(m_hWnd, IDC_STT_VERIFY_GRAMMAR, name.name.c_str(), 0);
  return CPropertyPage::OnInitDialog();
}

// Moves data both ways. Each limit check has to follow the transfer of its own control, because
// MFC puts the focus on the control last transferred when a check fails.
void CSpeechToTextVerify::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_STT_QUESTION, m_question);
  DDX_Text(dx, IDC_STT_VERIFY_GRAMMAR, m_grammar);
  DDV_MaxChars(dx, m_grammar, kVerifyChars);
  DDX_Text(dx, IDC_STT_RESPONSE, m_response);
  DDV_MaxChars(dx, m_response, kVerifyChars);
  DDX_Text(dx, IDC_STT_TTS_RIGHT, m_rightSpeech);
  DDX_Text(dx, IDC_STT_TTS_WRONG, m_wrongSpeech);
  DDX_Text(dx, IDC_STT_TIMEOUT, m_nTimeout);
  DDV_MinMaxInt(dx, m_nTimeout, 1, 60);
  // The required fields may be empty when the page is first shown, so they are checked on saving
  // alone.
  if (!dx->m_bSaveAndValidate) return;
  // Holds references, so the tests see the values just read. The first empty field ends the check,
  // because Fail throws.
  const struct {
    const CString& text;
    UINT message;
    int control;
  } required[] = {{m_question, IDS_STT_NO_QUESTION, IDC_STT_QUESTION},
                  {m_grammar, IDS_STT_NO_VERIFY_GRAMMAR, IDC_STT_VERIFY_GRAMMAR},
                  {m_response, IDS_STT_NO_RESPONSE, IDC_STT_RESPONSE}};
  for (const auto& each : required) {
    if (!each.text.IsEmpty()) continue;
    AfxMessageBox(Loaded(each.message), MB_ICONEXCLAMATION);
    dx->PrepareCtrl(each.control);
    dx->Fail();
  }
}

void CSpeechToTextVerify::OnFileInfo() {
  ::MessageBoxW(m_hWnd, m_fileInformation.c_str(), u"Grammar File Information", MB_OK);
}

// --- Actions page ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSpeechToTextActionsPage, CPropertyPage)
  ON_BN_CLICKED(IDC_STT_ADD, OnAdd)
  ON_BN_CLICKED(IDC_STT_EDIT, OnEdit)
  ON_BN_CLICKED(IDC_STT_DELETE, OnDelete)
END_MESSAGE_MAP()

CSpeechToTextActionsPage::CSpeechToTextActionsPage(UINT titleId) : CPropertyPage(IDD_STT_ACTIONS, titleId) {}

// The page owns its list until the sheet takes it over after OK.
CSpeechToTextActionsPage::~CSpeechToTextActionsPage() { gridmorph::Destroy(m_pList); }

// Can run several times for one sheet, since ShowVerifyPage removes and adds this page again. Each
// run fills the new window from m_rows.
BOOL CSpeechToTextActionsPage::OnInitDialog() {
  const BOOL result = CPropertyPage::OnInitDialog();
  HWND h = m_hWnd;
  if (m_list.m_hWnd) m_list.Detach();  // the window of an earlier display
  m_list.Attach(::GetDlgItem(h, IDC_STT_ACTION_LIST));
  ::SetDlgItemTextW(h, IDC_STT_ACTIONS_LABEL, Loaded(m_bGlobal ? IDS_STT_GLOBAL_LABEL : IDS_STT_LOCAL_LABEL));
  CListCtrl* list = &m_list;
  list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  list->InsertColumn(0, u"Result", LVCFMT_LEFT, 100);
  list->InsertColumn(1, u"Action", LVCFMT_LEFT, 198);
  // The rows are copied from the list once; copying again would undo edits made before the page
  // was removed and shown again.
  if (!m_rowsTaken) {
    for (const CSpeechToTextResultToAction* item = m_pList ? m_pList->m_pHead : nullptr; item; item = item->m_pNext)
      m_rows.push_back({CString(item->GetResult()), CString(item->GetAction())});
    m_rowsTaken = true;
  }
  // A row in the window and its entry in m_rows share an index. OnEdit and OnDelete depend on
  // that, so the list must not be sorted on its own.
  for (size_t row = 0; row < m_rows.size(); ++row) {
    const int index = list->InsertItem(static_cast<int>(row), m_rows[row].first);
    list->SetItemText(index, 1, m_rows[row].second);
  }
  Enable(h, IDC_STT_EDIT, !m_rows.empty());
  Enable(h, IDC_STT_DELETE, !m_rows.empty());
  if (!m_rows.empty()) SelectOnly(0);
  return result;
}

void CSpeechToTextActionsPage::SelectOnly(int row) {
  CListCtrl* list = &m_list;
  // Item -1 stands for all items, so earlier selections and focus are cleared before the one row
  // is set.
  list->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  list->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Writes the results back only on OK, cut to 199 and 1999 characters. Callers can therefore pass
// stored strings directly, and cancelling leaves them unchanged.
bool CSpeechToTextActionsPage::RunEditor(CString* result, CString* action) {
  CSpeechToTextActionResultDlg editor(this);
  editor.m_result = *result;
  editor.m_action = *action;
  if (editor.DoModal() != IDOK) return false;
  *result = editor.m_result.Left(199);
  *action = editor.m_action.Left(1999);
  return true;
}

void CSpeechToTextActionsPage::OnAdd() {
  CString result, action;
  if (!RunEditor(&result, &action)) return;
  CListCtrl* list = &m_list;
  // Added to m_rows and to the window at the same position, to keep the two in step.
  m_rows.push_back({result, action});
  const int row = list->InsertItem(static_cast<int>(m_rows.size() - 1), result);
  list->SetItemText(row, 1, action);
  SelectOnly(row);
  Enable(m_hWnd, IDC_STT_EDIT, true);
  Enable(m_hWnd, IDC_STT_DELETE, true);
}

void CSpeechToTextActionsPage::OnEdit() {
  CListCtrl* list = &m_list;
  if (m_rows.empty()) return;
  int row = list->GetNextItem(-1, LVNI_SELECTED);
  // With no usable selection the first row is edited; the check above guarantees that it exists.
  if (row < 0 || row >= static_cast<int>(m_rows.size())) row = 0;
  if (!RunEditor(&m_rows[static_cast<size_t>(row)].first, &m_rows[static_cast<size_t>(row)].second)) return;
  list->SetItemText(row, 0, m_rows[static_cast<size_t>(row)].first);
  list->SetItemText(row, 1, m_rows[static_cast<size_t>(row)].second);
  SelectOnly(row);
}

// Unlike OnEdit, does nothing without a valid selection. The row leaves the window and m_rows
// together, so later indices still match.
void CSpeechToTextActionsPage::OnDelete() {
  CListCtrl* list = &m_list;
  const int row = list->GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  list->DeleteItem(row);
  m_rows.erase(m_rows.begin() + row);
  Enable(m_hWnd, IDC_STT_EDIT, !m_rows.empty());
  Enable(m_hWnd, IDC_STT_DELETE, !m_rows.empty());
  if (!m_rows.empty()) SelectOnly(0);
}

BOOL CSpeechToTextActionsPage::OnApply() {
  TakeRows();
  return TRUE;
}

// Turns the edited rows into a new list. It can run twice, from OnApply and again from the sheet,
// because it builds the list from m_rows each time.
void CSpeechToTextActionsPage::TakeRows() {
  // A page that was never displayed has no rows of its own. Returning here keeps the list the
  // sheet gave it, which would otherwise be replaced by nothing.
  if (!m_rowsTaken) return;
  gridmorph::Destroy(m_pList);
  if (m_rows.empty()) return;
  m_pList = new (std::nothrow) SpeechResultList;
  for (const auto& [result, action] : m_rows) {
    // Does not throw when memory runs out: the loop stops, and items already added remain.
    auto* item = m_pList ? new (std::nothrow) CSpeechToTextResultToAction : nullptr;
    if (!item) break;
    item->m_pOwner = m_pList;
    item->Set(result, action);
    m_pList->Append(item);
  }
}

// --- The sheet ------------------------------------------------------------------------------------

CSpeechToText::CSpeechToText(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheet(captionId, parent, selectPage), m_localPage(IDS_STT_LOCAL_TITLE), m_globalPage(IDS_STT_GLOBAL_TITLE) {
  // Lets the general page's verify box reach ShowVerifyPage.
  m_general.m_pSheet = this;
  m_globalPage.m_bGlobal = 1;
}

CSpeechToText::~CSpeechToText() {
  gridmorph::Destroy(m_pLocal);
  gridmorph::Destroy(m_pGlobal);
}

// AddPage can only append, so the two action pages are taken out and added again to put the verify
// page before them. Their edits survive in m_rows. Nothing happens if the page is already in the
// wanted state.
void CSpeechToText::ShowVerifyPage(bool shown) {
  const bool present = GetPageIndex(&m_verify) >= 0;
  if (shown && !present) {
    RemovePage(&m_globalPage);
    RemovePage(&m_localPage);
    AddPage(&m_verify);
    AddPage(&m_localPage);
    AddPage(&m_globalPage);
  } else if (!shown && present) {
    RemovePage(&m_verify);
  }
}

INT_PTR CSpeechToText::DoModal() {
  // Assigns the shared base part alone, so the page's window and control state are not touched.
  static_cast<SpeechGeneralValues&>(m_general) = *this;
  m_verify.m_question = m_question;
  m_verify.m_grammar = m_verifyGrammar;
  m_verify.m_response = m_response;
  m_verify.m_rightSpeech = m_rightSpeech;
  m_verify.m_wrongSpeech = m_wrongSpeech;
  m_verify.m_nTimeout = m_nTimeout;
  // Clears what an earlier run left behind; otherwise m_rowsTaken would make the pages show old
  // rows and not the lists copied below.
  for (CSpeechToTextActionsPage* page : {&m_localPage, &m_globalPage}) {
    gridmorph::Destroy(page->m_pList);
    page->m_rows.clear();
    page->m_rowsTaken = false;
  }
  // The pages work on copies, so cancelling leaves the sheet's own lists as they were.
  gridmorph::Copy_list(m_pLocal, &m_localPage.m_pList);
  gridmorph::Copy_list(m_pGlobal, &m_globalPage.m_pList);
  while (GetPageCount() > 0) RemovePage(0);
  // The pages are added in display order, and ShowVerifyPage keeps to the same order.
  AddPage(&m_general);
  if (m_bVerify) AddPage(&m_verify);
  AddPage(&m_localPage);
  AddPage(&m_globalPage);
  m_psh.dwFlags |= PSH_NOAPPLYNOW;
  const INT_PTR result = CPropertySheet::DoModal();
  // Returns before anything is copied back, so the caller finds the old values after a cancel.
  if (result != IDOK) return result;
  // A page removed while the sheet ran was not asked to apply.
  m_localPage.TakeRows();
  // By now each page's list holds its final rows, or the untouched copy if the page was never
  // shown.
  m_globalPage.TakeRows();
  static_cast<SpeechGeneralValues&>(*this) = m_general;
  m_question = m_verify.m_question;
  m_verifyGrammar = m_verify.m_grammar;
  m_response = m_verify.m_response;
  m_rightSpeech = m_verify.m_rightSpeech;
  m_wrongSpeech = m_verify.m_wrongSpeech;
  m_nTimeout = m_verify.m_nTimeout;
  // The old lists are freed before their pointers are replaced.
  gridmorph::Destroy(m_pLocal);
  gridmorph::Destroy(m_pGlobal);
  // Hands the lists over and leaves null in the pages; otherwise page and sheet would both destroy
  // the same list.
  m_pLocal = std::exchange(m_localPage.m_pList, nullptr);
  m_pGlobal = std::exchange(m_globalPage.m_pList, nullptr);
  return result;
}
