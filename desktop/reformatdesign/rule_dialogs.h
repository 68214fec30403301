// The dialogs of the rule commands: the layout's size, font size and
// background (206, 224, 234), its texts, copy attributes and field values
// (200, 218, 215), the speech and script actions (208, 225, 212, 241) and
// the verification tests (239, 226, 240, 205, 236). The caller fills the
// members, runs the dialog and copies them into the items after OK; a
// dialog never touches an item itself.
#pragma once

#include <string>

#include "platform/mfc/afx.h"
#include "shared/reformat/reformat_types.h"

// --- Colours and weights shared by the text and copy dialogs ---------------------------------------

constexpr int kColourCount = 16;
const WCHAR* Colour_name(int value);  // "Black" ... "Bright White"; null outside 0-15

// Flags of a display attribute word, relative to bit 16.
constexpr DWORD kFlagBold = 0x0001;
constexpr DWORD kFlagUnderlined = 0x0002;
constexpr DWORD kFlagReversed = 0x0004;
constexpr DWORD kFlagBlinking = 0x0008;
constexpr DWORD kFlagItalic = 0x0010;
constexpr DWORD kFlagCrossedOut = 0x0080;
constexpr DWORD kFlagFaint = 0x0100;
constexpr DisplayAttribute kDefaultTextAttribute = 15;

// The text of a dialog control as UTF-8 of at most `limit` bytes, or as
// ANSI of at most `limit` bytes; both cut only between characters.
std::string Utf8_cut(const CString& text, int limit);
std::string Ansi_cut(const CString& text, int limit);
CString Wide_of_ansi(const char* text);

// A loaded script's parameters as the script dialogs hint them ("a
// (String), b (Number)"); empty when the script is not loaded or has none.
std::u16string Script_parameter_hint(const char* name);

// --- Layout dialogs -------------------------------------------------------------------------------

class CScreenSize : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CScreenSize(UINT deviceRows, UINT deviceColumns, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  int m_nRows = 0;
  int m_nColumns = 0;
  int m_bApplyToAll = 0;
  UINT m_nDeviceRows;
  UINT m_nDeviceColumns;
};

class CFontSize : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CFontSize(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnDefault();
  void OnPointSize();
  void OnHelp();

  int m_nFontSize = 0;  // 0: the default
  int m_nDefaultShown = 12;
  int m_bApplyToAll = 0;
};

class CBackgroundColor : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CBackgroundColor(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnDefault();
  void OnChosen();
  void OnAllScreens();

  int m_nBackground = 0;  // 0 default, else colour + 1
  int m_bApplyToItems = 1;
  int m_bApplyToCollection = 0;
  int m_bApplyToAll = 0;
};

// The style controls of dialogs 200 and 218 (colours, weight, style and
// width boxes).
class CStyledDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  using CDialog::CDialog;
  void OnDoubleWidth();
  void OnDoubleHeight();

  DisplayAttribute m_dwAttribute = kDefaultTextAttribute;
  int m_nSizeMode = 0;

 protected:
  void ShowStyle();
  void ReadStyle();
  void FollowWidthBoxes();
};

class CTextEdit : public CStyledDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CTextEdit(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnKindChanged();
  void OnHelp();

  CString m_text;
  int m_bUseVariable = 0;
  CString m_variable;
  int m_bApplyToCollection = 0;
  bool m_bAlternativeWording = false;
};

class CCopyAttributes : public CStyledDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CCopyAttributes(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnModeChanged();
  void OnHelp();

  DWORD m_dwMode = 0;  // 0, 1, or 3 (custom while the cursor is inside)
  int m_bApplyToCollection = 0;
  bool m_bHideApply = false;
};

class CFieldValue : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CFieldValue(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  CString m_value;
};

// --- Actions --------------------------------------------------------------------------------------

class CTextToSpeech : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CTextToSpeech(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  CString m_text;
  CString m_settings;
  CString m_temporarySettings;
  bool m_bClosing = false;
};

class CTextToSpeechCopy : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CTextToSpeechCopy(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  CString m_settings;
  CString m_temporarySettings;
};

struct QX_Macro;

class CScriptingSupport : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CScriptingSupport(bool closing, CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void FillScriptList();
  // `name` null: the combo's own text.
  void ShowParameterHint(const char* name);
  void OnScriptChosen();
  void OnScriptTyped();
  void OnWaitClicked();
  void OnEditScripts();
  void OnHelp();

  bool m_bClosing;
  int m_bDontLaunchIfRunning = 0;
  int m_bStopOnChange = 0;
  int m_bWaitForScript = 0;
  DWORD m_dwWaitMilliseconds = 500;  // closing only; 0: no wait
  std::string m_scriptName;     // ANSI, 99
  std::string m_oldArguments;   // ANSI, 1999
  std::string m_parameters;     // ANSI, 1999
};

// --- Verification tests ---------------------------------------------------------------------------

// Row, column (1-based in, 0-based out after OK) and, but for 240, text.
class CTextTestDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CTextTestDialog(UINT templateId, int textId, CWnd* parent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  int m_nRow = 1;
  int m_nColumn = 1;
  CString m_text;

 private:
  int m_nTextId;
};

class CVerifyTextMatches : public CTextTestDialog {
 public:
  explicit CVerifyTextMatches(CWnd* parent = nullptr);
};
class CVerifyTextDifferent : public CTextTestDialog {
 public:
  explicit CVerifyTextDifferent(CWnd* parent = nullptr);
};
class CVerifyTextNoChange : public CTextTestDialog {
 public:
  explicit CVerifyTextNoChange(CWnd* parent = nullptr);
};

class CEditHostProfile : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CEditHostProfile(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnHelp();

  char m_szName[60] = {};
  int m_bApplyToCollection = 0;
  int m_bAlternativeWording = 0;
};

class CPersistentVariable : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CPersistentVariable(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnNameChosen();
  void OnNameTyped();
  void OnHelp();

  std::string m_name;   // UTF-8, 99
  std::string m_value;  // UTF-8, 4299

 private:
  void FollowName(const CString& name);
};
