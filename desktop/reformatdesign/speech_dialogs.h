// The speech-to-text action sheet (`CSpeechToText` with its General,
// Verify and two result-action pages) and the editor of one result and its
// "action:" text (`CSpeechToTextActionResultDlg`). The caller fills the
// members, runs the sheet and stores them into the action after OK.
#pragma once

#include <string>
#include <vector>

#include "desktop/reformatdesign/speech_grammar.h"
#include "platform/mfc/afx.h"
#include "shared/reformat/reformat_actions.h"

// --- "action:" texts ------------------------------------------------------------------------------

// The choices of the result editor, one per radio button.
enum class SpeechChoice { kReplace, kKey, kScript, kIda, kSetting, kBeep, kErrorBeep, kRestart, kCancel, kIgnore, kNone };

// An action text taken apart: the choice and what its controls hold.
// kNone: a text of another form, kept as it is.
struct SpeechAction {
  SpeechChoice choice = SpeechChoice::kIgnore;
  std::u16string value;  // replace text, key, IDA name or setting
  std::u16string scriptName;
  std::u16string parameters;
  bool pause = false;  // "action:qxswait:"
};

SpeechAction Parse_speech_action(const std::u16string& text);
// The text of a choice; empty for a setting that starts with neither
// "stt_" nor "tts_"; the kept text for kNone.
std::u16string Build_speech_action(const SpeechAction& action, const std::u16string& kept = {});
// The radio button of a choice (0 for kNone).
int Speech_choice_radio(SpeechChoice choice);

constexpr int kIdaCount = 27;
const WCHAR* Ida_name(int index);  // null outside 0-26

// --- Result editor (223) --------------------------------------------------------------------------

class CSpeechToTextActionResultDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSpeechToTextActionResultDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnEditScripts();
  void OnHelp();

  CString m_result;
  CString m_action;  // the final action text
  CString m_editorPath;

 private:
  void Choose(SpeechChoice choice);
  void Rebuild();
  void FollowScript(bool typed);
  void FillScripts();

  SpeechChoice m_choice = SpeechChoice::kIgnore;
  CString m_kept;  // a text of another form, until a choice is made
  CString m_scriptText;  // the script box's entry or typed text
  bool m_bBusy = false;
};

// --- Pages ----------------------------------------------------------------------------------------

class CSpeechToText;

// What the sheet and its General page exchange.
struct SpeechGeneralValues {
  CString m_grammar;
  int m_bVerify = 0;
  int m_bDelay = 0;
  WORD m_wEmulation = 0;
  WORD m_wKey = 0;
  CString m_settings;
  std::string m_scriptName;   // ANSI, 99
  std::string m_description;  // ANSI, 1999
  std::string m_parameters;   // ANSI, 1999
};

class CSpeechToTextGeneral : public CPropertyPage, public SpeechGeneralValues {
  DECLARE_MESSAGE_MAP()
 public:
  CSpeechToTextGeneral();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnEditScripts();

  int m_bGrammarFileFound = 1;
  std::u16string m_fileInformation;
  int m_bNewerKind = 0;
  CSpeechToText* m_pSheet = nullptr;

 private:
  void LayOutGrammars();
  void OnSeveral();
  void OnModeRadio(int radio);
  void ShowGrammar(const CString& text);
  void OnListChanged(int list);
  void OnGrammarCombo(bool typed);
  void OnActionRadio(int radio);
  void FillScripts();
  void ShowHint();
  void SelectInList(int list, const CString& name);
};

class CSpeechToTextVerify : public CPropertyPage {
  DECLARE_MESSAGE_MAP()
 public:
  CSpeechToTextVerify();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnFileInfo();

  CString m_question;
  CString m_grammar;
  CString m_response;
  CString m_rightSpeech;
  CString m_wrongSpeech;
  int m_nTimeout = 10;
  std::u16string m_fileInformation;
};

class CSpeechToTextActionsPage : public CPropertyPage {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CSpeechToTextActionsPage(UINT titleId);
  ~CSpeechToTextActionsPage() override;
  BOOL OnInitDialog() override;
  BOOL OnApply() override;
  void OnAdd();
  void OnEdit();
  void OnDelete();

  int m_bGlobal = 0;
  // In: the page's copy (owned); after OK the rows as a new list, null for
  // none. The rows live here while the sheet runs, so that removing and
  // adding the page keeps them.
  SpeechResultList* m_pList = nullptr;
  std::vector<std::pair<CString, CString>> m_rows;
  bool m_rowsTaken = false;  // the rows were taken from the list
  // The rows into a new list (null for none), once the page was shown.
  void TakeRows();

 private:
  bool RunEditor(CString* result, CString* action);
  CListCtrl m_list;
  void SelectOnly(int row);
};

// --- The sheet ------------------------------------------------------------------------------------

class CSpeechToText : public CPropertySheet, public SpeechGeneralValues {
 public:
  CSpeechToText(UINT captionId = 175, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CSpeechToText() override;
  INT_PTR DoModal() override;
  void ShowVerifyPage(bool shown);

  CString m_question = u"Is #R# correct?  Say Yes Please or No Thank You.";
  CString m_verifyGrammar = u"YesNoPolite";
  CString m_response = u"yes";
  CString m_rightSpeech = u"Accepted";
  CString m_wrongSpeech = u"Try Again";
  int m_nTimeout = 10;
  SpeechResultList* m_pLocal = nullptr;   // owned
  SpeechResultList* m_pGlobal = nullptr;  // owned

  CSpeechToTextGeneral m_general;
  CSpeechToTextVerify m_verify;
  CSpeechToTextActionsPage m_localPage;
  CSpeechToTextActionsPage m_globalPage;
};
