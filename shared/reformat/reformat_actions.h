// The actions of a recognised screen as REFORMAT.BIN holds them: support
// actions performed while the screen stays (speech, speech recognition,
// scripts), closing actions performed when it is left, and the table that
// maps speech-to-text results to local action texts. Only the records
// live here; performing them is the client's.
#pragma once

#include "platform/windows.h"
#include "shared/reformat/reformat_io.h"
#include "shared/reformat/reformat_types.h"

class CSupportActionBase;
class CClosingActionBase;
class CSpeechToTextResultToAction;
using SupportActionList = ReformatItemList<CSupportActionBase>;
using ClosingActionList = ReformatItemList<CClosingActionBase>;
using SpeechResultList = ReformatItemList<CSpeechToTextResultToAction>;

enum SupportActionType : int {
  kSupportTtsText = 0,
  kSupportTtsCopy = 1,
  kSupportSpeechToText = 2,
  kSupportScript = 3,
};
enum ClosingActionType : int {
  kClosingTtsText = 0,
  kClosingScript = 1,
};

// Settings texts of the speech actions, script arguments and parameters:
// 1999 bytes each; script names 99.
constexpr int kActionSettingsSize = 2000;
constexpr int kActionScriptNameSize = 100;

// A script call as the actions store it: name, fixed arguments, parameter
// list; in the file one text "name<TAB>arguments<TAB>parameters".
struct ScriptCall {
  char name[kActionScriptNameSize];
  char arguments[kActionSettingsSize];
  char parameters[kActionSettingsSize];
};

// A text to speak with its settings.
struct SpeechText {
  WCHAR text[1001];
  char settings[kActionSettingsSize];
  char temporarySettings[kActionSettingsSize];
};

class CSupportActionBase {
 public:
  virtual ~CSupportActionBase() = default;
  virtual SupportActionList* GetOwner() const { return m_pOwner; }
  virtual int GetType() const = 0;
  virtual void Describe(WCHAR* out, int capacity) const = 0;
  virtual CSupportActionBase* Clone(SupportActionList* owner) const = 0;
  virtual bool IsEqual(const CSupportActionBase* other) const = 0;
  virtual bool Read(ReformatStream& in, HWND owner, bool withTags) = 0;
  virtual bool Write(ReformatSink& out, bool withTags) const = 0;
  virtual WORD Tag() const = 0;

  SupportActionList* m_pOwner = nullptr;
  CSupportActionBase* m_pNext = nullptr;
};

// Type 0: speaks a text.
class CSupportActionTextToSpeech_Text : public CSupportActionBase {
 public:
  int GetType() const override { return kSupportTtsText; }
  void Describe(WCHAR* out, int capacity) const override;
  CSupportActionBase* Clone(SupportActionList* owner) const override;
  bool IsEqual(const CSupportActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagTtsText; }
  const WCHAR* GetText() const { return m_speech.text; }
  const char* GetSettings() const { return m_speech.settings; }
  const char* GetTemporarySettings() const { return m_speech.temporarySettings; }
  void Set(const WCHAR* text, const char* settings, const char* temporarySettings);

  SpeechText m_speech{};
};

// Type 1: speaks a range of the screen.
class CSupportActionTextToSpeech_Copy : public CSupportActionBase {
 public:
  int GetType() const override { return kSupportTtsCopy; }
  void Describe(WCHAR* out, int capacity) const override;
  CSupportActionBase* Clone(SupportActionList* owner) const override;
  bool IsEqual(const CSupportActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagTtsCopy; }
  int GetRow() const { return m_nRow; }
  int GetColumn() const { return m_nColumn; }
  int GetLength() const { return m_nLength; }
  const char* GetSettings() const { return m_szSettings; }
  const char* GetTemporarySettings() const { return m_szTemporarySettings; }
  void Set(int row, int column, int length, const char* settings, const char* temporarySettings);

  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  int32_t m_nLength = 0;
  char m_szSettings[kActionSettingsSize]{};
  char m_szTemporarySettings[kActionSettingsSize]{};
};

// Type 2: listens, then types the result and a key or hands it to a
// script, optionally after a spoken confirmation.
class CSupportActionSpeechToText : public CSupportActionBase {
 public:
  int GetType() const override { return kSupportSpeechToText; }
  void Describe(WCHAR* out, int capacity) const override;
  CSupportActionBase* Clone(SupportActionList* owner) const override;
  bool IsEqual(const CSupportActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagSpeechToText; }
  // Everything but the verification.
  void Set(const char* grammar, WORD keyEmulation, WORD key, int delay, const char* settings,
           const char* scriptName, const char* scriptArguments, const char* scriptParameters);
  // A clear flag with no texts clears the verification.
  void SetVerification(int verify, const char* question, const char* grammar,
                       const char* expectedAnswer, const char* confirmation, const char* failure,
                       WORD timeout);

  char m_szGrammar[256]{};
  WORD m_wKeyEmulation = 0;  // 1 5250, 2 3270, other VT
  WORD m_wKey = 0;           // KeyCode sent after the typed result; 0 none
  int32_t m_nDelay = 0;      // 1: start when text-to-speech has finished
  char m_szSettings[kActionSettingsSize]{};
  ScriptCall m_script{};
  int32_t m_bVerify = 0;
  char m_szQuestion[1000]{};  // UTF-8; "#R#" stands for the result
  char m_szVerifyGrammar[256]{};
  char m_szExpectedAnswer[256]{};
  char m_szConfirmation[1000]{};
  char m_szFailure[1000]{};
  WORD m_wVerifyTimeout = 0;  // seconds
};

// Type 3: starts a script.
class CSupportActionScript : public CSupportActionBase {
 public:
  int GetType() const override { return kSupportScript; }
  void Describe(WCHAR* out, int capacity) const override;
  CSupportActionBase* Clone(SupportActionList* owner) const override;
  bool IsEqual(const CSupportActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagScript; }
  const char* GetName() const { return m_script.name; }
  const char* GetArguments() const { return m_script.arguments; }
  const char* GetParameters() const { return m_script.parameters; }
  void Set(const char* name, const char* arguments, const char* parameters, int testAlreadyRunning,
           int stopOnChange, int waitForScript);

  ScriptCall m_script{};
  int32_t m_bTestAlreadyRunning = 0;
  int32_t m_bStopOnChange = 0;
  int32_t m_bWaitForScript = 0;
};

class CClosingActionBase {
 public:
  virtual ~CClosingActionBase() = default;
  virtual ClosingActionList* GetOwner() const { return m_pOwner; }
  virtual int GetType() const = 0;
  virtual void Describe(WCHAR* out, int capacity) const = 0;
  virtual CClosingActionBase* Clone(ClosingActionList* owner) const = 0;
  virtual bool IsEqual(const CClosingActionBase* other) const = 0;
  virtual bool Read(ReformatStream& in, HWND owner, bool withTags) = 0;
  virtual bool Write(ReformatSink& out, bool withTags) const = 0;
  virtual WORD Tag() const = 0;

  ClosingActionList* m_pOwner = nullptr;
  CClosingActionBase* m_pNext = nullptr;
};

class CClosingActionTextToSpeech_Text : public CClosingActionBase {
 public:
  int GetType() const override { return kClosingTtsText; }
  void Describe(WCHAR* out, int capacity) const override;
  CClosingActionBase* Clone(ClosingActionList* owner) const override;
  bool IsEqual(const CClosingActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagClosingTtsText; }
  const WCHAR* GetText() const { return m_speech.text; }
  const char* GetSettings() const { return m_speech.settings; }
  const char* GetTemporarySettings() const { return m_speech.temporarySettings; }
  void Set(const WCHAR* text, const char* settings, const char* temporarySettings);

  SpeechText m_speech{};
};

class CClosingActionScript : public CClosingActionBase {
 public:
  int GetType() const override { return kClosingScript; }
  void Describe(WCHAR* out, int capacity) const override;
  CClosingActionBase* Clone(ClosingActionList* owner) const override;
  bool IsEqual(const CClosingActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagClosingScript; }
  const char* GetName() const { return m_script.name; }
  const char* GetArguments() const { return m_script.arguments; }
  const char* GetParameters() const { return m_script.parameters; }
  void Set(const char* name, const char* arguments, const char* parameters, int testAlreadyRunning,
           DWORD waitMilliseconds);

  ScriptCall m_script{};
  int32_t m_bTestAlreadyRunning = 0;
  // How long the closing actions wait for the script; 0 not at all. The
  // file holds milliseconds (the designer converts its seconds).
  DWORD m_dwWaitMilliseconds = 2000;
};

// A speech-to-text result and the local action text it stands for.
class CSpeechToTextResultToAction {
 public:
  const WCHAR* GetResult() const { return m_szResult; }
  const WCHAR* GetAction() const { return m_szAction; }
  void Set(const WCHAR* result, const WCHAR* action);
  void Describe(WCHAR* out, int capacity) const;
  CSpeechToTextResultToAction* Clone(SpeechResultList* owner) const;
  bool IsEqual(const CSpeechToTextResultToAction* other) const;
  bool Read(ReformatStream& in, HWND owner, bool withTags);
  bool Write(ReformatSink& out, bool withTags) const;
  WORD Tag() const { return kTagSpeechResultList; }

  CSpeechToTextResultToAction* m_pNext = nullptr;
  SpeechResultList* m_pOwner = nullptr;
  WCHAR m_szResult[200]{};
  WCHAR m_szAction[2000]{};
};

// List bodies: u16 version 1, u16 count, the tagged items (with tags also
// the list's own tags). Reading appends; 0 on failure (an unknown item tag
// fails without a message of its own; the items read before stay).
int Load_support_action_list(SupportActionList* list, ReformatStream& in, HWND owner, int withTags);
int Load_closing_action_list(ClosingActionList* list, ReformatStream& in, HWND owner, int withTags);
int Load_speech_result_list(SpeechResultList* list, ReformatStream& in, HWND owner, int withTags);
int Write_support_action_list(const SupportActionList* list, ReformatSink& out, int withTags);
int Write_closing_action_list(const ClosingActionList* list, ReformatSink& out, int withTags);
int Write_speech_result_list(const SpeechResultList* list, ReformatSink& out, int withTags);
// Delete every item; the list stays, empty (the speech results' list too
// unless `freeList`, which deletes it).
void Clear_support_action_list(SupportActionList* list);
void Clear_closing_action_list(ClosingActionList* list);
void Clear_speech_result_list(SpeechResultList* list, int freeList);

// The key name of a speech-to-text action's key, as its description shows
// it.
const WCHAR* Speech_key_name(WORD keyEmulation, WORD key);
