// A running script (`QX_Macro_Instance`) and what hangs from it: its value
// slots, buttons, key captures, switch stack, speech request and print
// buffer; and the evaluated values the executor works with. Main thread,
// except the fields the speech engine's thread fills (atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "client/script/script_values.h"
#include "platform/windows.h"
#include "shared/script/script_model.h"

// An evaluated argument or result: type 0 none, 1 string, 2 number, 4
// boolean, and the value.
struct ScriptEvaluatedValue {
  uint32_t type;
  int32_t number;
  uint8_t boolean;
  char text[kScriptTextBufferSize];
};
constexpr uint32_t kEvaluatedString = 1;
constexpr uint32_t kEvaluatedNumber = 2;
constexpr uint32_t kEvaluatedBoolean = 4;

void Clear_evaluated_value(ScriptEvaluatedValue* value);
void Set_evaluated_text(ScriptEvaluatedValue* value, const char* text, int length = -1);
void Set_evaluated_number(ScriptEvaluatedValue* value, int32_t number);
void Set_evaluated_boolean(ScriptEvaluatedValue* value, int flag);

// A button the script put on the screen; its "Pressed" variable turns TRUE
// when it is pressed.
struct ScriptButtonEntry {
  int identifier;
  int session;
  ScriptBooleanValue* pressed;
  ScriptButtonEntry* next;
};

// A key combination the script takes instead of the session.
struct ScriptKeyCapture {
  WORD key;
  BYTE modifier;  // 0, 16 Shift, 17 Control, 18 Alt
  ScriptBooleanValue* variable;
  ScriptKeyCapture* next;
};

// One open Switch: its action, its evaluated test and whether a Case
// matched. A jump out of the switch's block closes it.
struct ScriptSwitchEntry {
  ScriptSwitchEntry* next;
  const QX_Macro_Action* opening;
  uint8_t matched;
  ScriptEvaluatedValue test;
};

constexpr int kSpeechTextSize = 4300;

// A pending speech-to-text recognition of a script. The engine's thread
// fills the text and the recognised flag, then sets done.
struct ScriptSpeechRequest {
  std::atomic<LONG> done;
  std::atomic<LONG> recognised;
  WCHAR text[kSpeechTextSize];
  char grammar[kScriptNameSize];
  uint8_t blocking;  // Speech_To_Text; clear for Speech_To_Text_No_Wait
  ScriptBooleanValue* doneVariable;  // No_Wait only
  ScriptStringValue* textVariable;
};

struct QX_Macro_Instance {
  int32_t session;
  QX_Macro_Instance* caller;  // the instance whose Call started this one
  QX_Macro* script;
  ScriptStringValue* strings;
  ScriptNumberValue* numbers;
  ScriptBooleanValue* booleans;
  ScriptButtonEntry* buttons;
  ScriptKeyCapture* keyCaptures;
  QX_Macro_Action* currentAction;  // none: the script starts at its first action
  uint8_t started;  // then a current action of none means the script ran past its end
  uint8_t waitingForScreenUpdate;
  uint8_t noWebWarnings;
  DWORD wakeTick;  // 0 none
  uint8_t timedWait;
  HANDLE application;  // a program Run_Application waits for
  ScriptSpeechRequest* speechRequest;  // replaced only through Set_speech_request
  uint8_t speechConflict;
  uint8_t waitingForSpeechOutput;
  FILE* logFile;
  char logPath[kScriptTextBufferSize];  // to reopen the log after a Call
  BYTE* printBuffer;
  DWORD printUsed;
  DWORD printSize;
  uint8_t printJobDone;
  QX_Macro_Value returnValue;  // given by Return to the caller
  ScriptSwitchEntry* switches;
};

// A new instance of the script with one value slot per variable (each list
// in the reverse order of the script's); none, with nothing left behind,
// when memory runs out.
QX_Macro_Instance* Create_script_instance(int session, QX_Macro* script);
// Frees the caller chain behind the instance first, then the instance's
// buttons (screen and monitor), key captures, value slots, program handle,
// speech request, log file (with its closing line), print buffer, return
// value and switch stack; the record itself too when asked.
void Free_script_instance(QX_Macro_Instance* instance, bool freeItself);
// Replaces the instance's speech request under the slot-table lock (the
// running-scripts report reads it from another thread); frees the old one.
void Set_speech_request(QX_Macro_Instance* instance, ScriptSpeechRequest* request);

// The instance's slot for a variable; none.
ScriptStringValue* Find_string_slot(QX_Macro_Instance* instance, const QX_Macro_Variable* variable);
ScriptNumberValue* Find_number_slot(QX_Macro_Instance* instance, const QX_Macro_Variable* variable);
ScriptBooleanValue* Find_boolean_slot(QX_Macro_Instance* instance,
                                      const QX_Macro_Variable* variable);

// Instances in the chain from this one up to the script a trigger started
// (this one included).
int Script_call_depth(const QX_Macro_Instance* instance);
