// The client's message boxes: the one entry point for every question and
// error (Message_box), the resource-id variants, the resource-string
// helpers, and the threaded message box for callers that must not block.
//
// A text argument below 5001 is a string id of the resource module; any
// larger value points to a UTF-16 text (TEXT_ID makes such an argument
// from a number). An id without a string is an empty text.
//
// On the device kind whose two soft keys stand for F1 and F2 (device type
// 0x00640032) a box can be answered with those keys.
#pragma once

#include <atomic>

#include "platform/windows.h"

constexpr UINT kLastResourceStringId = 5000;
constexpr int kResourceStringMax = 200;  // characters loaded at most
constexpr DWORD kSoftKeyDeviceType = 0x00640032;

inline const WCHAR* TEXT_ID(UINT id) { return reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(id)); }
inline bool Is_string_id(const WCHAR* text) {
  return reinterpret_cast<uintptr_t>(text) <= kLastResourceStringId;
}

// What the threaded variants fill for a caller that polls: done turns 1
// after the box or dialog closed (and after result and value were
// written); result is the button (message box) or 1/0 (input dialog);
// window is the box or dialog once found. value (input dialog only) is the
// caller's buffer of valueSize characters: the initial value in, the
// entered value out. done and result are written by the dialog's thread
// while the caller reads them, hence atomic.
struct AsyncDialogResult {
  std::atomic<LONG> done;
  std::atomic<LONG> result;
  HWND window;
  WCHAR* value;
  UINT valueSize;
};

int Message_box(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style);
int Message_box_by_ids(HWND owner, UINT textId, UINT captionId, UINT style);
int Error_box_by_id(HWND owner, UINT textId);

// Loads string `id` (at most 200 characters) into a new heap string that
// replaces (and frees) what *string held; the new string, empty when the
// module has none. Free it with free().
WCHAR* Load_resource_string(UINT id, WCHAR** string);
// Frees *string; then null for 0, the resource string for an id below
// 5001, else a copy of the text.
void Store_string_or_id(WCHAR** string, const WCHAR* idOrText);

// Runs Message_box on a thread of its own. Without a record answers 1 at
// once; with one, looks for the box (about one second at most) while
// handling this thread's messages. 0 when the thread could not start.
int Message_box_async(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style,
                      AsyncDialogResult* record);

// The soft-key answering of message boxes (exposed for the window
// procedure replacement and for tests).
LRESULT Message_box_softkey_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD Message_box_softkey_thread(LPVOID parameter);
