// Modal dialogs of the resource module bound to dialog objects, window
// centring clear of the soft input panel, and the message pump that
// dialogs and waits use.
#pragma once

#include "platform/windows.h"

// A dialog object: its dialog procedure is its first virtual operation.
class CDialogObject {
 public:
  virtual INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~CDialogObject() = default;
};

// Runs dialog template `id` (resource type 5) of `module` modally with the
// object as its procedure; the dialog's end result, -1 when the template
// is missing.
INT_PTR Run_modal_dialog(HWND owner, UINT id, CDialogObject* object, HMODULE module);
// Keeps the object of WM_INITDIALOG in DWL_USER and hands every message to
// it; 0 while it has none.
INT_PTR Dialog_proc_thunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Centres a dialog over its owner (or the given window), inside the work
// area and clear of a shown soft input panel. Non-zero when it was moved.
BOOL Center_window(HWND dialog, HWND owner);
BYTE Center_window_over(HWND window, HWND over);
// A window reaching under the shown soft input panel moves up to end at
// the panel's top; one too tall for the room above the panel (a sheet
// filling the screen) ends there shortened, its rows of controls closing
// up, then its controls in its lower half moving up with its foot and
// those across its middle shrinking, so that the buttons at its bottom
// stay where a tap reaches them. From then on it follows the panel: it
// takes its own place and size again when the panel hides, and moves up
// again when the panel shows. Nothing moves without a panel over it.
void Keep_above_sip(HWND window);

// Lets the window messages waiting in this thread's queue be handled: 0
// when the queue was emptied, non-zero when the client is leaving (a quit
// message, shutdown) or no application object exists.
int Process_pending_messages();

