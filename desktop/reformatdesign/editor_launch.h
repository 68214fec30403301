// The launch of the script editor (Quillet) from a script dialog: the
// editor is started (or a running one brought forward), the designer waits
// for it while pumping its own messages, reloads the scripts when the
// editor wrote them, and maps the editor's exit code to a script name.
#pragma once

#include <string>

#include "platform/mfc/afx.h"

struct EditorLaunch {
  bool started = false;  // an editor was started, or a kept one found
  bool ended = false;    // it ended while the designer waited
  int exitCode = 0;
  bool reloaded = false;  // SCRIPTS.BIN was read again
  // The script chosen in the editor; empty when none was chosen or the
  // code is no position of the list (the caller's choice then stays).
  std::string chosen;
};

// Runs the editor for `scriptName` with `owner` as the waiting dialog.
EditorLaunch Launch_script_editor(const CString& scriptName, HWND owner);

// The name at `position` of the editor's list: the loaded scripts sorted
// by name without case, a nameless one as "<Invalid Script>"; empty when
// the position is outside the list.
std::string Script_at_editor_position(int position);
