/*
 * Shows message boxes whose texts may be string ids, and on the soft-key device type lets F1 and
 * F2 answer them. Message_box resolves the ids, puts the caption and style in shared tables and
 * starts a watcher thread before it opens the box. The watcher finds the box by its caption and
 * puts Message_box_softkey_proc in front of the window procedures of the box and its children;
 * that procedure passes on what it does not answer. Message_box_async runs the same Message_box on
 * another thread and reports through the caller's record.
 */
#include "client/runtime/message_box.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "client/runtime/async_dialog.h"
#include "client/runtime/dialog_ids.h"
#include "client/runtime/startup_state.h"

namespace {

// The one box the soft keys answer (a second box takes the tables over).
constexpr int kSoftKeyWindows = 10;
constexpr int kSoftKeyTries = 100;
constexpr int kTitleRead = 100;

// windows[i] and previous[i] belong together for i below count. The lock guards every field,
// because the watcher and the box's own thread both use them.
struct SoftKeyTables {
  std::mutex lock;
  HWND windows[kSoftKeyWindows] = {};
  WNDPROC previous[kSoftKeyWindows] = {};
  int count = 0;
  UINT style = 0;
  std::u16string caption;
};

// Never deleted, so a watcher or a replaced window procedure still running at exit finds the lock
// alive.
SoftKeyTables& SoftKeys() {
  static auto* tables = new SoftKeyTables;
  return *tables;
}

// F1 and F2 by the box's button type; 0 where the key does nothing.
int SoftKeyAnswer(UINT buttonType, bool f1) {
  // The row is the MB_ type value: MB_YESNO is 4, so F2 gives kAnswers[4][1], IDNO.
  static const int kAnswers[][2] = {
      {IDOK, 0}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY}, {IDYES, IDNO}, {IDYES, IDNO}, {IDRETRY, IDCANCEL},
  };
  if (buttonType >= sizeof(kAnswers) / sizeof(kAnswers[0])) return 0;
  return kAnswers[buttonType][f1 ? 0 : 1];
}

// Allocated with malloc because the owners release it with free; null when memory runs out.
WCHAR* Copy_text(const WCHAR* text) {
  size_t length = wcslen(text);
  auto* copy = static_cast<WCHAR*>(std::malloc((length + 1) * sizeof(WCHAR)));
  if (copy) std::copy(text, text + length + 1, copy);
  return copy;
}

// A text argument as a text: ids are loaded into `holder`.
const WCHAR* Resolve(const WCHAR* text, WCHAR** holder) {
  // Null would also pass Is_string_id, so it is tested first and stays null. Only `holder` is ever
  // to be freed; the result may be the caller's own pointer.
  if (!text || !Is_string_id(text)) return text;
  return Load_resource_string(static_cast<UINT>(reinterpret_cast<uintptr_t>(text)), holder);
}

// Owns copies of the texts, since the caller's may be gone before the thread runs. hasText and
// hasCaption keep null apart from empty: only a null caption shows "Error".
struct AsyncBox {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  bool hasText;
  bool hasCaption;
  UINT style;
  AsyncDialogResult* record;
};

DWORD Async_box_thread(LPVOID parameter) {
  std::unique_ptr<AsyncBox> job(static_cast<AsyncBox*>(parameter));
  int answer = Message_box(job->owner, job->hasText ? job->text.c_str() : nullptr,
                           job->hasCaption ? job->caption.c_str() : nullptr, job->style);
  if (job->record) {
    // The result goes in before done, so a poller that sees done 1 also reads the right answer.
    job->record->result.store(answer);
    job->record->done.store(1);
  }
  return 0;
}

}  // namespace

WCHAR* Load_resource_string(UINT id, WCHAR** string) {
  // Zeroed, so a missing module or string yields an empty text.
  WCHAR buffer[kResourceStringMax + 1] = {};
  if (HMODULE module = Get_resource_module()) LoadStringW(module, id, buffer, kResourceStringMax + 1);
  WCHAR* copy = Copy_text(buffer);
  if (string) {
    // *string must be null or a malloc block. Afterwards it and the return value are the same
    // block, to be freed once.
    std::free(*string);
    *string = copy;
  }
  return copy;
}

void Store_string_or_id(WCHAR** string, const WCHAR* idOrText) {
  if (!string) return;
  std::free(*string);
  *string = nullptr;
  if (!idOrText) return;
  if (Is_string_id(idOrText)) {
    // *string is already null here, so the free inside does nothing.
    Load_resource_string(static_cast<UINT>(reinterpret_cast<uintptr_t>(idOrText)), string);
  } else {
    *string = Copy_text(idOrText);
  }
}

int Message_box(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style) {
  WCHAR* loadedText = nullptr;
  WCHAR* loadedCaption = nullptr;
  text = Resolve(text, &loadedText);
  caption = Resolve(caption, &loadedCaption);
  int answer;
  if (g_dwDeviceType != kSoftKeyDeviceType) {
    answer = MessageBoxW(owner, text, caption, style);
  } else {
    // Two soft keys answer at most two buttons.
    if ((style & MB_TYPEMASK) == MB_YESNOCANCEL) style = (style & ~MB_TYPEMASK) | MB_YESNO;
    {
      SoftKeyTables& tables = SoftKeys();
      std::lock_guard<std::mutex> hold(tables.lock);
      tables.count = 0;
      tables.style = style;
      // A box without a caption shows the system's "Error", so that is the
      // title to look for.
      tables.caption = caption ? std::u16string(caption).substr(0, kTitleRead) : u"Error";
    }
    // Manual reset: the event stays set even if the watcher only waits on it later.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The watcher gets and closes a handle of its own, so `ended` can be closed here as soon as
    // the box returns. Without event or thread the box still appears, just without soft keys.
    HANDLE watcherCopy = nullptr;
    if (ended && DuplicateHandle(GetCurrentProcess(), ended, GetCurrentProcess(), &watcherCopy, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS)) {
      HANDLE thread = CreateThread(nullptr, 0, Message_box_softkey_thread, watcherCopy, 0, nullptr);
      if (thread) CloseHandle(thread);
      else CloseHandle(watcherCopy);
    }
    answer = MessageBoxW(owner, text, caption, style);
    if (ended) {
      SetEvent(ended);
      CloseHandle(ended);
    }
  }
  std::free(loadedText);
  std::free(loadedCaption);
  return answer;
}

int Message_box_by_ids(HWND owner, UINT textId, UINT captionId, UINT style) {
  WCHAR* text = Load_resource_string(textId, nullptr);
  WCHAR* caption = Load_resource_string(captionId, nullptr);
  // A failed load is passed as an empty text, because a null caption would turn into "Error".
  int answer = Message_box(owner, text ? text : u"", caption ? caption : u"", style);
  std::free(text);
  std::free(caption);
  return answer;
}

int Error_box_by_id(HWND owner, UINT textId) {
  return Message_box_by_ids(owner, textId, IDS_ERROR_CAPTION, MB_OK);
}

DWORD Message_box_softkey_thread(LPVOID parameter) {
  HANDLE ended = static_cast<HANDLE>(parameter);
  std::u16string caption;
  {
    SoftKeyTables& tables = SoftKeys();
    std::lock_guard<std::mutex> hold(tables.lock);
    caption = tables.caption;
  }
  uint64_t seen = qx::ui::DialogEvents();
  HWND box = nullptr;
  for (int tries = 0; tries < kSoftKeyTries && !box; ++tries) {
    if (Is_async_dialog_window(GetForegroundWindow(), caption.c_str())) {
      box = GetForegroundWindow();
      break;
    }
    // Instead of a bare yield: until the next dialog appears or this box ends.
    if (qx::ui::WaitForDialogEvent(seen, 1, ended) == WAIT_OBJECT_0) break;
  }
  if (box) {
    SoftKeyTables& tables = SoftKeys();
    // Held during the replacement: the box's thread may enter the new procedure at once and must
    // wait until the previous one is recorded.
    std::lock_guard<std::mutex> hold(tables.lock);
    tables.count = 0;
    auto replace = [&](HWND window) {
      WNDPROC previous = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Message_box_softkey_proc)));
      if (!previous) return;
      tables.windows[tables.count] = window;
      tables.previous[tables.count] = previous;
      ++tables.count;
    };
    // The box goes first because the procedure ends windows[0]. The children follow since the
    // focused button receives the keys.
    replace(box);
    for (HWND child = GetWindow(box, GW_CHILD); child && tables.count < kSoftKeyWindows;
         child = GetWindow(child, GW_HWNDNEXT))
      replace(child);
  }
  CloseHandle(ended);
  return 0;
}

LRESULT Message_box_softkey_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = nullptr;
  UINT style = 0;
  HWND box = nullptr;
  {
    // Copied out and unlocked before the previous procedure is called, which may re-enter this
    // one; the mutex is not recursive.
    SoftKeyTables& tables = SoftKeys();
    std::lock_guard<std::mutex> hold(tables.lock);
    for (int i = 0; i < tables.count; ++i)
      if (tables.windows[i] == window) previous = tables.previous[i];
    style = tables.style;
    box = tables.count ? tables.windows[0] : nullptr;
  }
  if (!previous) return DefWindowProcW(window, message, wParam, lParam);
  // Keeps the dialog manager from taking keys before the control sees them.
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  if (message == WM_KEYDOWN && (wParam == VK_F1 || wParam == VK_F2)) {
    int answer = SoftKeyAnswer(style & MB_TYPEMASK, wParam == VK_F1);
    if (answer) {
      // Ends the box, not `window`, which may be one of its buttons. MessageBoxW then returns the
      // answer.
      EndDialog(box, answer);
      return 0;
    }
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

int Message_box_async(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style,
                      AsyncDialogResult* record) {
  WCHAR* loadedText = nullptr;
  WCHAR* loadedCaption = nullptr;
  text = Resolve(text, &loadedText);
  caption = Resolve(caption, &loadedCaption);
  auto* job = new AsyncBox{owner, text ? text : u"", caption ? caption : u"", text != nullptr,
                           caption != nullptr, style, record};
  std::u16string title = caption ? caption : u"Error";
  std::free(loadedText);
  std::free(loadedCaption);
  // Reset before the thread starts, so its answer cannot be overwritten. The record must outlive
  // the box, as the thread writes to it at the end.
  if (record) {
    record->done = 0;
    record->result = 0;
    record->window = nullptr;
  }
  HANDLE thread = CreateThread(nullptr, 0, Async_box_thread, job, 0, nullptr);
  if (!thread) {
    delete job;
    return 0;
  }
  if (record) Find_async_window(owner, title.c_str(), record, thread);
  CloseHandle(thread);
  return 1;
}
