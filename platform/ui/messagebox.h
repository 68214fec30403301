// Message boxes. Every box is recorded (text, caption, style, owner). On a
// display that shows message boxes to a person (a window on sdl, a box over
// the cells on the text display) it is shown there and waits for the button
// pressed; otherwise it is answered from a queue of answers that tests fill,
// or with its default button. Callable from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION 0x00000040u
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
#define MessageBox MessageBoxW

// A system sound by its message box icon (MB_OK, MB_ICONHAND ... or
// 0xFFFFFFFF for a plain beep). Recorded, never played: a test reads the
// beeps with qx::ui::TakeBeeps.
BOOL MessageBeep(UINT type);

namespace qx::ui {

struct MessageBoxRecord {
  HWND owner;
  std::u16string text;     // empty for a null text
  std::u16string caption;  // empty for a null caption
  bool hasCaption;
  UINT style;
  int answer;
};

// Test control.
void QueueMessageBoxAnswer(int answer);
std::vector<MessageBoxRecord> TakeMessageBoxes();  // all shown so far, oldest first
void ResetMessageBoxes();  // also forgets the beeps
std::vector<UINT> TakeBeeps();  // MessageBeep's types so far, oldest first

// A display that can show boxes to a person replaces the headless answer;
// it returns the button pressed.
using MessageBoxPresenter = int (*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

}  // namespace qx::ui
