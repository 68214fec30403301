// The message boxes and input dialogs of running scripts. They run on a
// thread of their own (or on the session monitor) and only fill the answer
// record of their request; the script waits (executor result 2) until the
// scheduler sees it done, and the action that asked runs again with the
// argument values saved in the request. Only a cancel closes a pending
// box: every path that empties a slot first ends its box or dialog as
// Cancel and waits until the dialog's thread has let go of the request.
#pragma once

#include <functional>

#include "client/script/script_instance.h"
#include "client/runtime/message_box.h"
#include "shared/script/action_table.h"

constexpr int kScriptInputTextSize = 4300;  // characters, the terminator included

struct ScriptMessageBoxRequest {
  AsyncDialogResult answer;  // done, pressed button, the box once found
  QX_Macro_Action* action;   // the action that asked
  int argumentCount;
  ScriptEvaluatedValue* arguments;  // copies of its evaluated arguments
};

struct ScriptInputRequest {
  AsyncDialogResult answer;  // done, 1 when OK was pressed, the dialog, the text
  WCHAR text[kScriptInputTextSize + 1];
  QX_Macro_Action* action;
  int argumentCount;
  ScriptEvaluatedValue* arguments;
};

// Input modes.
constexpr UINT kScriptInputText = 0;
constexpr UINT kScriptInputPassword = 1;
constexpr UINT kScriptInputUpperCase = 2;
constexpr UINT kScriptInputLowerCase = 4;
constexpr UINT kScriptInputNumber = 8;

// A new request whose box or dialog is up, on the session monitor while it
// has remote control and takes it, else on a thread of its own; none when
// neither starts (or memory runs out). The caller stores it in the slot's
// entry of g_apScriptMessageBoxes or g_apScriptInputs.
ScriptMessageBoxRequest* Start_script_message_box(HWND owner, const WCHAR* text,
                                                  const WCHAR* caption, UINT style,
                                                  QX_Macro_Action* action, int argumentCount,
                                                  const ScriptEvaluatedValue* arguments);
ScriptInputRequest* Start_script_input_box(HWND owner, const WCHAR* prompt, const WCHAR* title,
                                           const WCHAR* defaultText, UINT minimumLength,
                                           UINT maximumLength, UINT mode, INT minimumValue,
                                           INT maximumValue, QX_Macro_Action* action,
                                           int argumentCount,
                                           const ScriptEvaluatedValue* arguments);
// True once answered.
bool Script_request_done(const ScriptMessageBoxRequest* request);
bool Script_request_done(const ScriptInputRequest* request);
// Frees an answered request (a pending one is closed as Cancel first).
void Free_script_message_box(ScriptMessageBoxRequest* request);
void Free_script_input_box(ScriptInputRequest* request);
// Ends the slot's pending box and dialog as Cancel, waits for them to go,
// and frees both requests and clears the slot's entries.
void Close_script_slot_requests(int slotIndex);

// A pause of a few milliseconds of real time, whatever clock the platform
// runs on (the manual test clock included), shorter when `done` holds.
void Script_pause(const std::function<bool()>& done);

// The same for any threaded box or dialog: ends it with IDCANCEL and
// waits, handling this thread's window messages, until its thread reported
// done. False when that never happened (the record must then be left
// alone, never freed).
bool Close_async_dialog(AsyncDialogResult* answer);
