/*
 * Finds a dialog that another thread opened by polling the foreground window while the calling
 * thread keeps handling messages. Each pass checks the window's class and title, then whether the
 * dialog is already done, then waits. A search that finds nothing leaves record->window as it was.
 */
#include "client/runtime/async_dialog.h"

#include "client/runtime/dialogs.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr int kTitleRead = 100;
constexpr int kFindTries = 20;
constexpr DWORD kFindPauseMs = 50;

}  // namespace

bool Is_async_dialog_window(HWND window, const WCHAR* title) {
  if (!window || !title) return false;
  WCHAR className[kTitleRead + 1] = {};
  WCHAR text[kTitleRead + 1] = {};
  GetClassNameW(window, className, kTitleRead + 1);
  if (wcscmp(className, u"#32770") != 0 && wcscmp(className, u"Dialog") != 0) return false;
  GetWindowTextW(window, text, kTitleRead + 1);
  // The window text was cut at 100 characters, so a longer title is compared only that far; a
  // shorter one must match to its end.
  return wcsncmp(text, title, kTitleRead) == 0;
}

void Find_async_window(HWND owner, const WCHAR* title, AsyncDialogResult* record, HANDLE thread) {
  if (owner) {
    HWND main = Get_main_window();
    HWND front = GetForegroundWindow();
    bool ours = front && (front == main || front == owner || (main && IsChild(main, front)) || IsChild(owner, front));
    if (!ours) SetForegroundWindow(owner);
  }
  uint64_t seen = qx::ui::DialogEvents();
  // Twenty pauses of at most 50 ms make about one second of waiting, less when events end them
  // early.
  for (int tries = 0; tries < kFindTries; ++tries) {
    HWND front = GetForegroundWindow();
    if (Is_async_dialog_window(front, title)) {
      record->window = front;
      return;
    }
    // A dialog that has closed already cannot be found any more.
    if (record->done) return;
    Process_pending_messages();
    // The pause ends early when a dialog appears or the thread ends.
    if (qx::ui::WaitForDialogEvent(seen, kFindPauseMs, thread) == WAIT_OBJECT_0) {
      Process_pending_messages();
      continue;
    }
    Process_pending_messages();
  }
}
