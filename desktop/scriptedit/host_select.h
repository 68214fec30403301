// Choosing a host profile for a script's host page, and starting the host
// profile editor (Yarrowby) when there is none: the editor runs in a
// worker thread, and when it ends the user-interface thread is told (a
// posted message) and loads the host list again.
#pragma once

#include <string>

#include "desktop/scriptedit/quillet_ids.h"
#include "platform/windows.h"

constexpr int kSelectHostSelecting = 0;

// The chosen host's index in the host list, or -1. One host is chosen
// without a dialog; none offers to start Yarrowby (and answers -1 at once).
int Select_host_profile(HWND owner, int mode, int initialIndex, int useListView);

using CommandCallback = void (*)(LPARAM user, int launched);
// Starts a thread that runs the command line, waits for the process's
// end and calls `callback(user, launched)`; FALSE when no thread started
// (the call-back is then not called).
BOOL Run_command_in_thread(const WCHAR* commandLine, CommandCallback callback, LPARAM user);

// Yarrowby's end, on the worker thread: handed to the user-interface
// thread, which tells a failed start ("Launch Failure") or reloads the
// host list.
void On_host_editor_closed(LPARAM user, int launched);

// The folder Yarrowby starts in (the program folder) and the
// configuration folder whose profiles.dat it edits.
void Set_host_editor_folders(const std::u16string& programFolder, const std::u16string& configurationFolder);
// The command line of the Yarrowby start.
std::u16string Host_editor_command_line();
