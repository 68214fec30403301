// What the main window's Scripting menu, the reformatting runtime and
// script capture ask of the running scripts, and the chooser of menu
// scripts (dialog 229 of the resource module).
#pragma once

#include "platform/windows.h"
#include "shared/script/script_model.h"

// True for a session 0-3 that is connected and runs scripts.
int Session_has_running_scripts(int session);
// True when one of the session's slots holds an instance of the script.
int Is_script_running_in_session(int session, const QX_Macro* script);
// 0 when the session has no free slot; else the number of loaded scripts
// marked to run from the menu that may start in the session now.
int Count_menu_scripts(int session);

// The chooser's parameter: where the chosen script goes, and the session.
struct MenuScriptChoice {
  QX_Macro** result;
  int session;
};
// The chooser's dialog procedure: the menu scripts that may start, in load
// order, the session's last choice selected; OK (or a double click) stores
// the selected script and remembers it for the session (ends with 1),
// Cancel ends with 2.
INT_PTR Menu_script_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The Scripting menu's command: with one menu script that may start it is
// activated; with more the chooser decides.
void Choose_menu_script(int session);
// The remembered choices point at loaded scripts: forgotten when those go.
void Forget_menu_script_choices();
