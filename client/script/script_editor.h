// The on-device script editor: the list of the loaded scripts (dialog 227)
// and the saving of SCRIPTS.BIN. `Run_script_editor` itself is declared
// with the runtime (script_runtime.h).
#pragma once

#include "platform/windows.h"

INT_PTR Script_list_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Writes every loaded script, in list order, into SCRIPTS.BIN (the file
// Load_scripts_file read): the whole file goes to tempmacros.bin beside
// it first and takes SCRIPTS.BIN's place only once complete, and is then
// sent to the session monitor. 0, with SCRIPTS.BIN as it was and the
// reason told (owned by `owner`), when any script or byte could not be
// written; also 0 without a known scripts file.
int Save_scripts_file(HWND owner);
// Points the shared sheets and dialogs at the client (resources, boxes,
// the input panel, host profiles) before one of them runs.
void Prepare_script_editor_services();
