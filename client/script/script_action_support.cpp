// What several action families share: the message box an action waits for
// and the UTF-16 view of script texts.
#include "client/script/script_actions.h"
#include "client/emulation/unicode_text.h"
#include "client/script/script_executor.h"
#include "client/script/script_requests.h"
#include "client/runtime/startup_state.h"
#include "shared/text/text.h"

// The request is kept under the slot's index, where Take_action_box_answer finds it on a later
// run.
int Show_action_box(ScriptActionCall& call, const WCHAR* text, const WCHAR* caption, UINT style) {
  ScriptMessageBoxRequest* request = Start_script_message_box(
      Get_terminal_window(), text, caption, style, call.action, call.argumentCount, call.arguments);
  if (!request) return SCRIPT_ABORT;
  g_apScriptMessageBoxes[call.SlotIndex()] = request;
  return SCRIPT_WAIT;
}

// An action runs again while it waits, so it has to ask here before it starts a box; otherwise
// every run would put up another one.
int Take_action_box_answer(ScriptActionCall& call, int* pressed) {
  const int index = call.SlotIndex();
  ScriptMessageBoxRequest* request = g_apScriptMessageBoxes[index];
  // A request left by a different action of the slot is not touched.
  if (!request || request->action != call.action) return -1;
  if (!Script_request_done(request)) return 0;
  if (pressed) *pressed = static_cast<int>(request->answer.result.load());
  // The entry is cleared before the request is freed, so the slot does not keep a dangling
  // pointer.
  g_apScriptMessageBoxes[index] = nullptr;
  Free_script_message_box(request);
  return 1;
}

int Script_text_units(const char* text, WCHAR* units) {
  // A null text counts as empty; the extra unit is for the terminator.
  return Utf8_to_utf16(units, kScriptUnitsMax + 1, text ? text : "", -1);
}

void Set_result_units(ScriptActionCall& call, const WCHAR* units, int count) {
  char text[kScriptTextBufferSize];
  const int length = Utf16_to_utf8(text, kScriptTextBufferSize, units, count);
  Set_evaluated_text(call.result, text, length);
}

void Set_result_display_text(ScriptActionCall& call, const char* bytes, int length) {
  char text[kScriptTextBufferSize];
  const int converted = Display_to_utf8(call.session, text, kScriptTextBufferSize,
                                        reinterpret_cast<const BYTE*>(bytes), length);
  Set_evaluated_text(call.result, text, converted);
}
