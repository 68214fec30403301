/*
 * Runs the text-input dialog on the caller's thread or on one of its own. The shorter forms fill
 * in defaults and end in Show_input_dialog, which keeps the soft input panel up while it repeats
 * the dialog until the answer is usable or the user cancels. The threaded form prepares the
 * record's buffer and hands an InputJob to the new thread; the answer comes back through the same
 * record.
 */
#include "client/runtime/input_dialog.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "client/runtime/async_dialog.h"
#include "client/runtime/dialog_ids.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/runtime_services.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr INT kNoRangeMaximum = 0x7FFFFFFF;

// Holds copies of the prompt and title, so the caller's strings may go away once the thread has
// started. The two flags keep a null text apart from an empty one. The record is only borrowed and
// must outlive the thread.
struct InputJob {
  HWND owner;
  std::u16string prompt;
  std::u16string title;
  bool hasPrompt;
  bool hasTitle;
  UINT minimumLength;
  UINT maximumLength;
  UINT options;
  INT rangeMinimum;
  INT rangeMaximum;
  AsyncDialogResult* record;
};

DWORD Input_dialog_thread(LPVOID parameter) {
  std::unique_ptr<InputJob> job(static_cast<InputJob*>(parameter));
  AsyncDialogResult* record = job->record;
  int answer = Show_input_dialog(job->owner, job->hasPrompt ? job->prompt.c_str() : nullptr,
                                 job->hasTitle ? job->title.c_str() : nullptr, record->value,
                                 job->minimumLength, job->maximumLength, job->options, job->rangeMinimum,
                                 job->rangeMaximum);
  // Stored before done, so that whoever sees done set finds the result and the text already in
  // place.
  record->result.store(answer);
  record->done.store(1);
  return 0;
}

}  // namespace

int Show_input_dialog(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                      UINT minimumLength, UINT maximumLength, UINT options, INT rangeMinimum,
                      INT rangeMaximum) {
  if (!value) return 0;
  Runtime_services().show_sip(1);
  int accepted = 0;
  // Each pass hands the dialog the same buffer, so a rejected number is there again to be
  // corrected. With a range of 5 to 10, "12" brings the message and another pass, while "7" ends
  // the loop.
  for (;;) {
    InputDialogData data{owner, prompt, title, value, minimumLength, maximumLength, options,
                         rangeMinimum, rangeMaximum, IDC_INPUT_EDIT};
    Set_input_dialog_centering(Center_window);
    accepted = Run_input_dialog(Get_resource_module(), data);
    // A cancelled dialog ends here too, before its text could be checked against the range.
    if (!accepted || !(options & kInputNumber)) break;
    LONG number = wcstol(value, nullptr, 10);
    WCHAR message[64];
    if (number < rangeMinimum) {
      StringCchPrintfW(message, 64, u"The value cannot be less than %d.", rangeMinimum);
    } else if (number > rangeMaximum) {
      StringCchPrintfW(message, 64, u"The value cannot be more than %d.", rangeMaximum);
    } else {
      break;
    }
    Message_box(owner, message, u"Error", MB_OK);
  }
  Runtime_services().show_sip(0);
  return accepted;
}

int Show_input_dialog_default(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                              UINT maximumLength) {
  return Show_input_dialog(owner, prompt, title, value, 1, maximumLength, 0, 0, kNoRangeMaximum);
}

int Show_input_dialog_opts(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                           UINT minimumLength, UINT maximumLength, UINT options) {
  return Show_input_dialog(owner, prompt, title, value, minimumLength, maximumLength, options, 0, kNoRangeMaximum);
}

int Start_input_dialog_thread(HWND owner, const WCHAR* prompt, const WCHAR* title,
                              const WCHAR* initialValue, UINT minimumLength, UINT maximumLength,
                              UINT options, AsyncDialogResult* record, INT rangeMinimum,
                              INT rangeMaximum) {
  // A size of 0 must be refused, as the cut below would wrap around when it subtracts 1. With a
  // valueSize of 16, a maximumLength of 40 becomes 15, which leaves room for the terminator.
  if (!record || !record->value || record->valueSize == 0) return 0;
  // The dialog writes at most what the record's buffer holds.
  if (maximumLength + 1 > record->valueSize) maximumLength = record->valueSize - 1;
  // Cleared before the thread exists; done left over from an earlier run would otherwise pass for
  // this one's answer.
  record->done = 0;
  record->result = 0;
  record->window = nullptr;
  size_t length = initialValue ? std::min<size_t>(wcslen(initialValue), maximumLength) : 0;
  if (initialValue) std::copy(initialValue, initialValue + length, record->value);
  record->value[length] = 0;
  auto* job = new InputJob{owner, prompt ? prompt : u"", title ? title : u"", prompt != nullptr, title != nullptr,
                           minimumLength, maximumLength, options, rangeMinimum, rangeMaximum, record};
  // A second copy of the title, because the thread owns the job and may have deleted it before the
  // window search below reads the title.
  std::u16string expected = title ? title : u"";
  HANDLE thread = CreateThread(nullptr, 0, Input_dialog_thread, job, 0, nullptr);
  if (!thread) {
    // No thread took the job over, so it is still owned here.
    delete job;
    return 0;
  }
  Find_async_window(owner, expected.c_str(), record, thread);
  // Gives up only this reference; the thread runs on.
  CloseHandle(thread);
  return 1;
}

int Start_input_dialog_thread_ex(HWND owner, const WCHAR* prompt, const WCHAR* title,
                                 const WCHAR* initialValue, UINT minimumLength,
                                 UINT maximumLength, UINT options, INT rangeMinimum,
                                 INT rangeMaximum, AsyncDialogResult* record) {
  return Start_input_dialog_thread(owner, prompt, title, initialValue, minimumLength, maximumLength, options,
                                   record, rangeMinimum, rangeMaximum);
}
