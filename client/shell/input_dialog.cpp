/*
 * Runs a modal text-input dialog, either on the caller's thread or on one of its own.
 * Show_input_dialog describes the request in an InputDialogData on its stack; the dialog procedure
 * hangs that record on the window as a property and reads the edit back into the caller's buffer
 * as the user types. The buffer is both initial value and result, so its content may have changed
 * even when the dialog is cancelled. The threaded form copies its strings into an InputJob and
 * answers through the AsyncDialogResult record, which must outlive the dialog thread.
 */
#include "client/shell/input_dialog.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "client/display/sip.h"
#include "client/shell/async_dialog.h"
#include "client/shell/dialog_ids.h"
#include "client/shell/dialogs.h"
#include "client/shell/startup.h"

namespace {

constexpr WCHAR kDataProperty[] = u"InputDlgData";
constexpr INT kNoRangeMaximum = 0x7FFFFFFF;

// The alternative edit controls by option bit, first matching bit first.
struct Alternative {
  UINT option;
  int id;
};
constexpr Alternative kAlternatives[] = {
    {kInputAlternative1, IDC_INPUT_EDIT_UPPER},
    {kInputAlternative2, IDC_INPUT_EDIT_LOWER},
    {kInputNumber, IDC_INPUT_EDIT_NUMBER},
};

InputDialogData* Data_of(HWND dialog) { return static_cast<InputDialogData*>(GetPropW(dialog, kDataProperty)); }

// Reads the edit into the value buffer and answers its length.
UINT Read_value(HWND dialog, InputDialogData& data) {
  // The count includes the terminator, so the value buffer must hold maximumLength + 1 characters.
  GetDlgItemTextW(dialog, static_cast<int>(data.editControlId), data.value, static_cast<int>(data.maximumLength + 1));
  return static_cast<UINT>(wcslen(data.value));
}

void Enable_ok(HWND dialog, const InputDialogData& data, UINT length) {
  EnableWindow(GetDlgItem(dialog, IDOK), length >= data.minimumLength);
}

void Move_by(HWND dialog, HWND control, int dx, int dy, int grow, int growHeight) {
  if (!control) return;
  RECT rect;
  GetWindowRect(control, &rect);
  // MoveWindow wants a child's place in the parent's client coordinates; the RECT is converted as
  // its two corner points.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  MoveWindow(control, rect.left + dx, rect.top + dy, rect.right - rect.left + grow, rect.bottom - rect.top + growHeight, FALSE);
}

// The dialog grows to fit a prompt wider or taller than its control.
void Fit_prompt(HWND dialog, const InputDialogData& data) {
  HWND prompt = GetDlgItem(dialog, IDC_INPUT_PROMPT);
  if (!prompt || !data.prompt || !data.prompt[0]) return;
  RECT box, promptRect;
  GetWindowRect(dialog, &box);
  GetWindowRect(prompt, &promptRect);
  const int promptWidth = promptRect.right - promptRect.left, promptHeight = promptRect.bottom - promptRect.top;
  // The widest prompt with which the grown dialog still fits the screen. With a screen 480 wide, a
  // dialog of 300 and a prompt of 260 that is 480 - 300 + 260 = 440.
  const int limit = GetSystemMetrics(SM_CXSCREEN) - (box.right - box.left) + promptWidth;
  SIZE needed = Measure_dialog_text(prompt, data.prompt, limit);
  // A prompt that needs less than its control gives 0, so the dialog never shrinks.
  const int dw = std::max<int>(0, needed.cx - promptWidth), dh = std::max<int>(0, needed.cy - promptHeight);
  if (!dw && !dh) return;
  SetWindowPos(dialog, nullptr, 0, 0, box.right - box.left + dw, box.bottom - box.top + dh,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // For a prompt 60 wider and 15 taller, OK moves 30 right and 15 down, while the edit moves 15
  // down and takes the whole 60 as width.
  Move_by(dialog, GetDlgItem(dialog, IDOK), dw / 2, dh, 0, 0);
  Move_by(dialog, GetDlgItem(dialog, static_cast<int>(data.editControlId)), 0, dh, dw, 0);
  Move_by(dialog, prompt, 0, 0, dw, dh);
}

INT_PTR Init_dialog(HWND dialog, InputDialogData& data) {
  // The property and the control id must be in place before the edit's text is set below: setting
  // it sends a WM_COMMAND that Input_dialog_proc serves from this record.
  SetPropW(dialog, kDataProperty, &data);
  data.editControlId = IDC_INPUT_EDIT;
  for (const Alternative& alternative : kAlternatives) {
    // An option whose control the template lacks is passed over; if none fits, the standard edit
    // stays in use.
    if (!(data.options & alternative.option) || !GetDlgItem(dialog, alternative.id)) continue;
    ShowWindow(GetDlgItem(dialog, IDC_INPUT_EDIT), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, alternative.id), SW_SHOW);
    data.editControlId = static_cast<UINT>(alternative.id);
    break;
  }
  const int edit = static_cast<int>(data.editControlId);
  if (data.options & kInputPassword) SendDlgItemMessageW(dialog, edit, EM_SETPASSWORDCHAR, u'*', 0);
  SetDlgItemTextW(dialog, IDC_INPUT_PROMPT, data.prompt ? data.prompt : u"");
  if (data.title) SetWindowTextW(dialog, data.title);
  if (data.value && data.value[0]) SetDlgItemTextW(dialog, edit, data.value);
  Enable_ok(dialog, data, data.value ? static_cast<UINT>(wcslen(data.value)) : 0);
  // The limit binds what the user types, not text set by the program, so it does not cut the
  // initial value.
  SendDlgItemMessageW(dialog, edit, EM_LIMITTEXT, data.maximumLength, 0);
  Fit_prompt(dialog, data);
  Center_window(dialog, nullptr);
  return TRUE;
}

// What the dialog thread needs, with its own copies of the strings because the caller's may be
// gone by the time the thread reads them. The two flags keep a null title, which leaves the
// template's caption, apart from an empty one, which blanks it. The record is borrowed, not owned.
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
  // The thread owns the job from here and frees it on return.
  std::unique_ptr<InputJob> job(static_cast<InputJob*>(parameter));
  AsyncDialogResult* record = job->record;
  int answer = Show_input_dialog(job->owner, job->hasPrompt ? job->prompt.c_str() : nullptr,
                                 job->hasTitle ? job->title.c_str() : nullptr, record->value,
                                 job->minimumLength, job->maximumLength, job->options, job->rangeMinimum,
                                 job->rangeMaximum);
  // The answer is stored before the done mark, so whoever sees the mark also finds the answer.
  record->result.store(answer);
  record->done.store(1);
  return 0;
}

}  // namespace

INT_PTR Input_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return Init_dialog(dialog, *reinterpret_cast<InputDialogData*>(lParam));
  InputDialogData* data = Data_of(dialog);
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no record and are left to
  // the default handling.
  if (!data) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      UINT id = LOWORD(wParam);
      if (id == data->editControlId) {
        Enable_ok(dialog, *data, Read_value(dialog, *data));
        return TRUE;
      }
      if (id == IDOK) {
        // Enter with too short a value cancels.
        EndDialog(dialog, Read_value(dialog, *data) >= data->minimumLength ? 1 : 2);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      RemovePropW(dialog, kDataProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

int Show_input_dialog(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                      UINT minimumLength, UINT maximumLength, UINT options, INT rangeMinimum,
                      INT rangeMaximum) {
  if (!value) return 0;
  ShowSIP(1);
  int accepted = 0;
  for (;;) {
    InputDialogData data{owner, prompt, title, value, minimumLength, maximumLength, options,
                         rangeMinimum, rangeMaximum, IDC_INPUT_EDIT};
    INT_PTR result = DialogBoxParamW(Get_resource_module(), MAKEINTRESOURCEW(IDD_INPUT_DIALOG), owner,
                                     Input_dialog_proc, reinterpret_cast<LPARAM>(&data));
    // Only 1 accepts: cancelling gives 2, and a dialog that could not be created gives 0 or -1.
    accepted = result == 1 ? 1 : 0;
    if (!accepted || !(options & kInputNumber)) break;
    // Text without a leading number reads as 0. With a range of 1 to 10, "12" brings the error
    // message, and the loop then opens the dialog again with "12" still in the buffer.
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
  ShowSIP(0);
  return accepted;
}

// A minimum length of 1 keeps an empty value from being accepted.
int Show_input_dialog_default(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                              UINT maximumLength) {
  return Show_input_dialog(owner, prompt, title, value, 1, maximumLength, 0, 0, kNoRangeMaximum);
}

// With kInputNumber this refuses negative numbers and leaves the upper end open.
int Show_input_dialog_opts(HWND owner, const WCHAR* prompt, const WCHAR* title, WCHAR* value,
                           UINT minimumLength, UINT maximumLength, UINT options) {
  return Show_input_dialog(owner, prompt, title, value, minimumLength, maximumLength, options, 0, kNoRangeMaximum);
}

int Start_input_dialog_thread(HWND owner, const WCHAR* prompt, const WCHAR* title,
                              const WCHAR* initialValue, UINT minimumLength, UINT maximumLength,
                              UINT options, AsyncDialogResult* record, INT rangeMinimum,
                              INT rangeMaximum) {
  if (!record || !record->value || record->valueSize == 0) return 0;
  // The dialog writes at most what the record's buffer holds.
  if (maximumLength + 1 > record->valueSize) maximumLength = record->valueSize - 1;
  // Reset before the thread exists, so that its answer cannot be overwritten here.
  record->done = 0;
  record->result = 0;
  record->window = nullptr;
  // An initial value longer than the limit is cut to it; a null one leaves the buffer empty.
  size_t length = initialValue ? std::min<size_t>(wcslen(initialValue), maximumLength) : 0;
  if (initialValue) std::copy(initialValue, initialValue + length, record->value);
  record->value[length] = 0;
  auto* job = new InputJob{owner, prompt ? prompt : u"", title ? title : u"", prompt != nullptr, title != nullptr,
                           minimumLength, maximumLength, options, rangeMinimum, rangeMaximum, record};
  // A copy of its own, because the job belongs to the thread once that has started and may already
  // be deleted.
  std::u16string expected = title ? title : u"";
  HANDLE thread = CreateThread(nullptr, 0, Input_dialog_thread, job, 0, nullptr);
  if (!thread) {
    // No thread took the job over, so it is still ours to free.
    delete job;
    return 0;
  }
  Find_async_window(owner, expected.c_str(), record, thread);
  // Closing the handle does not end the thread.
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
