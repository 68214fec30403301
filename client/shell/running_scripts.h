// The running-scripts window of the Scripting menu (command 40211).
#pragma once

#include "platform/windows.h"

// The command that carries the refresh thread's report to the dialog.
constexpr WORD IDC_RUNNING_SCRIPTS_REPORT = 1403;
constexpr int kRunningScriptsRows = 40;  // 4 sessions x 10 script slots
constexpr int kRunningScriptsTextSize = 101;

// One row of the report: a script running in a slot of a session.
struct RunningScriptsRow {
  int slot;
  int session;
  BYTE speech;   // a speech grammar of the script is pending
  BYTE waiting;  // the script waits
  char name[kRunningScriptsTextSize];
  char caller[kRunningScriptsTextSize];   // "N/A" for none
  char grammar[kRunningScriptsTextSize];  // "N/A" for none
};
struct RunningScriptsReport {
  int count;
  RunningScriptsRow rows[kRunningScriptsRows];
};

// Shows the scripts running in the sessions, refreshed every second, and
// lets the user cancel them (dialog 340 of the resource module).
void Show_running_scripts(HWND owner, int session);
// The refresh thread: while the dialog refreshes, a new report each second,
// posted to the dialog as the command 1403 (the dialog frees it).
DWORD Running_scripts_refresh_thread(LPVOID parameter);
INT_PTR Running_scripts_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
