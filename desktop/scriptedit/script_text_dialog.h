// The Edit Script Text dialog (template 295): one script as .qxt text in
// a small editor with a menu bar, a toolbar, a build log and a line
// indicator; the log's lines lead to the script's lines and to the Error
// Help (template 298). Closing builds the file and, when it builds, puts
// the script into the loaded scripts and rewrites SCRIPTS.BIN at once.
//
// User-interface thread; one dialog at a time.
#pragma once

#include <functional>
#include <string>

#include "desktop/scriptedit/script_store.h"
#include "platform/windows.h"

// What the dialog edits, given by its caller.
struct ScriptTextContext {
  ScriptStore* store = nullptr;   // the loaded scripts and SCRIPTS.BIN
  HINSTANCE resources = nullptr;  // Quillet's templates and pictures
  QX_Macro* script = nullptr;     // a loaded script to edit, or none
  std::u16string path;            // the text file (relative to the current folder or full); empty: none
  // Told each time closing has changed the loaded scripts, before
  // SCRIPTS.BIN is written: `entered` is now in the list; `removed` (or
  // none) left it (the script was renamed in its text) and is the
  // callee's to free. Unset: `removed` is freed by the dialog.
  std::function<void(QX_Macro* removed, QX_Macro* entered)> committed;
  QX_Macro* entered = nullptr;    // the last script that entered the list
};

// Runs the dialog modally. Truthy whenever it was shown; 0 when it could
// not open (no free ScriptN.qxt name for a new script).
INT_PTR Run_script_text_dialog(HWND owner, ScriptTextContext& context);

// The dialog procedure; WM_INITDIALOG takes the context.
INT_PTR CALLBACK Script_text_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Builds the file (see Build_script_text_keeping) and writes the log:
// "Building...", each message, then "<file> - <e> error(s), <w>
// warning(s)" and the local time. With `loadText` the text box takes the
// file's text. 1 when the build succeeded; the built script is kept by
// the dialog.
int Build_text_with_log(HWND dialog, const WCHAR* path, bool loadText, bool keepInvalid);

// The first free "Script<n>.qxt" (n from 1 to 4095) of `folder` (ending
// in a separator); empty when all are taken.
std::u16string Free_script_file_name(const std::u16string& folder);
