/*
 * Starts a script's message box or input dialog and owns the request record that the answering
 * side fills. A start tries the session monitor first when that has control, then a dialog on this
 * device; if neither starts, the record is discarded at once. Once a dialog is up, its record is
 * released only after done is set, because the dialog's thread still holds a pointer into it.
 * Freeing therefore goes through Close_async_dialog, which ends the dialog and waits.
 */
#include "client/script/script_requests.h"

#include <algorithm>
#include <new>

#include "client/net/monitor_prompts.h"
#include "client/net/monitor_server.h"
#include "client/script/script_state.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/input_dialog.h"
#include "shared/log/logging.h"
#include "platform/windows.h"

namespace {

// A closed dialog's thread reports within milliseconds; one that cannot be
// closed is given this many rounds of a few milliseconds of real time.
constexpr int kCloseRounds = 4000;

// Null stands for no arguments as well as for failed memory; the caller owns the array and
// releases it with delete[].
ScriptEvaluatedValue* Copy_arguments(int count, const ScriptEvaluatedValue* arguments) {
  if (count <= 0 || !arguments) return nullptr;
  auto* copy = new (std::nothrow) ScriptEvaluatedValue[static_cast<size_t>(count)];
  if (copy) std::copy(arguments, arguments + count, copy);
  return copy;
}

template <class Request>
Request* New_request(QX_Macro_Action* action, int argumentCount, const ScriptEvaluatedValue* arguments) {
  auto* request = new (std::nothrow) Request{};
  if (!request) return nullptr;
  request->action = action;
  request->arguments = Copy_arguments(argumentCount, arguments);
  // Follows the copy, so the count never exceeds what the array holds: 3 arguments whose copy
  // failed give 0.
  request->argumentCount = request->arguments ? argumentCount : 0;
  return request;
}

// A request whose dialog never started.
template <class Request>
void Discard_request(Request* request) {
  // Comes before the deletes because it is given an address inside the record.
  Monitor_forget_remote_prompt(&request->answer);
  delete[] request->arguments;
  delete request;
}

template <class Request>
void Free_request(Request* request) {
  if (!request) return;
  if (!Close_async_dialog(&request->answer)) {
    // Its thread may still write into it: it is left, not freed.
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SCRIPT, "A script's dialog did not close; its request is left");
    return;
  }
  Discard_request(request);
}

}  // namespace

ScriptMessageBoxRequest* Start_script_message_box(HWND owner, const WCHAR* text,
                                                  const WCHAR* caption, UINT style,
                                                  QX_Macro_Action* action, int argumentCount,
                                                  const ScriptEvaluatedValue* arguments) {
  auto* request = New_request<ScriptMessageBoxRequest>(action, argumentCount, arguments);
  if (!request) return nullptr;
  // When the monitor does not take the box, the local one is tried with the same answer record.
  if ((Monitor_control_mode() && Monitor_remote_message_box(text, caption, style, &request->answer)) ||
      Message_box_async(owner, text, caption, style, &request->answer))
    return request;
  Discard_request(request);
  return nullptr;
}

ScriptInputRequest* Start_script_input_box(HWND owner, const WCHAR* prompt, const WCHAR* title,
                                           const WCHAR* defaultText, UINT minimumLength,
                                           UINT maximumLength, UINT mode, INT minimumValue,
                                           INT maximumValue, QX_Macro_Action* action,
                                           int argumentCount,
                                           const ScriptEvaluatedValue* arguments) {
  auto* request = New_request<ScriptInputRequest>(action, argumentCount, arguments);
  if (!request) return nullptr;
  // The answer points into its own record, so the record must not be moved or copied while a
  // dialog is up. The size, 4301, covers the whole text array.
  request->answer.value = request->text;
  request->answer.valueSize = kScriptInputTextSize + 1;
  if (Monitor_control_mode() &&
      Monitor_remote_input_box(prompt, title, defaultText, minimumLength, maximumLength, mode,
                               minimumValue, maximumValue, &request->answer))
    return request;
  if (Start_input_dialog_thread_ex(owner, prompt, title, defaultText, minimumLength, maximumLength,
                                   mode, minimumValue, maximumValue, &request->answer))
    return request;
  Discard_request(request);
  return nullptr;
}

bool Script_request_done(const ScriptMessageBoxRequest* request) {
  return request && request->answer.done;
}

bool Script_request_done(const ScriptInputRequest* request) {
  return request && request->answer.done;
}

void Free_script_message_box(ScriptMessageBoxRequest* request) { Free_request(request); }

void Free_script_input_box(ScriptInputRequest* request) { Free_request(request); }

void Close_script_slot_requests(int slotIndex) {
  if (slotIndex < 0 || slotIndex >= kScriptSlotCount) return;
  ScriptMessageBoxRequest* box = g_apScriptMessageBoxes[slotIndex];
  ScriptInputRequest* input = g_apScriptInputs[slotIndex];
  // The entries are cleared before the waits below, which handle window messages: code run from
  // there finds no request in the slot and cannot free the same one twice.
  g_apScriptMessageBoxes[slotIndex] = nullptr;
  g_apScriptInputs[slotIndex] = nullptr;
  Free_script_message_box(box);
  Free_script_input_box(input);
}

void Script_pause(const std::function<bool()>& done) {
  // The first look asks for another one soon and answers false, the second answers true; so it is
  // the second look, not the time limit, that ends a wait without an answer.
  int looks = 0;
  qx::kernel::WaitUntil(INFINITE, [&] {
    if (done()) return true;
    qx::kernel::PollSoon();
    return ++looks > 1;
  });
}

bool Close_async_dialog(AsyncDialogResult* answer) {
  if (!answer) return true;
  bool ended = false;
  for (int round = 0; round < kCloseRounds && !answer->done; ++round) {
    // Read anew each round, because the window may not exist yet when the close is asked for;
    // EndDialog is repeated until it has succeeded once.
    HWND window = answer->window;
    if (!ended && window && IsWindow(window)) ended = EndDialog(window, IDCANCEL) != FALSE;
    // A dialog owned by a window of this thread can send it messages while closing, and would hang
    // if they were not handled here.
    Process_pending_messages();
    Script_pause([answer] { return answer->done != 0; });
  }
  return answer->done != 0;
}
