// The scripting engine as the shell reaches it: the scripts file, the
// per-session script run, script capture and the screen capture file.
#pragma once

#include "platform/windows.h"

// An open screen capture.
struct ScreenCaptureFile {
  HANDLE file;
};

// Loads SCRIPTS.BIN (a device path); 1 when read.
int Load_scripts_file(const WCHAR* path);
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
