// The scripting engine as the shell reaches it: the scripts file, the
// per-session script run, script capture and the screen capture file.
#pragma once

#include "platform/windows.h"

// An open screen capture.
struct ScreenCaptureFile {
  HANDLE file;
};

// Loads the scripts of SCRIPTS.BIN (a device path) when none are loaded:
// every record up to the end of the file or the first that does not read
// (the newer-format question answered No ends it too); then resets the run
// state (the connected flags too when `resetConnected` is set) and
// remembers the path. In any case then loads PersistentVars.bin, whose
// result it returns (1 when its end byte was reached).
int Load_scripts_file(const WCHAR* path, int resetConnected);
// Frees the loaded scripts, saves PersistentVars.bin when a value changed
// and frees the persistent values.
void Free_all_scripts();
void Run_session_scripts(int flag);
// 1 when the capture file was created and opened.
int Open_screen_capture_file(ScreenCaptureFile* capture, const WCHAR* path);
void Close_screen_capture_file(ScreenCaptureFile* capture);
void Run_script_editor(HWND owner);
void Choose_menu_script(int session);
void Start_script_capture();
void Stop_script_capture();
void Capture_screen_verification();
void Capture_current_cursor_position();
void Capture_field_settings();
// The running-scripts report of the session (menu command 40211).
void Show_running_scripts(HWND owner, int session);
