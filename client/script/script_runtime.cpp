// Until the scripting engine is built, there are no scripts and no capture.
#include "client/script/script_runtime.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
void Warn_once() { Warn_not_available_once(&g_warned, LOGMOD_SCRIPT, "Scripting"); }
}  // namespace

int Load_scripts_file(const WCHAR*) {
  Warn_once();
  return 0;
}
void Free_all_scripts() {}
void Run_session_scripts(int) {}
int Open_screen_capture_file(ScreenCaptureFile*, const WCHAR*) {
  Warn_once();
  return 0;
}
void Close_screen_capture_file(ScreenCaptureFile* capture) {
  if (capture && capture->file != INVALID_HANDLE_VALUE && capture->file) CloseHandle(capture->file);
  if (capture) capture->file = INVALID_HANDLE_VALUE;
}
void Run_script_editor(HWND) { Warn_once(); }
void Choose_menu_script(int) { Warn_once(); }
void Start_script_capture() { Warn_once(); }
void Stop_script_capture() {}
void Capture_screen_verification() { Warn_once(); }
void Capture_current_cursor_position() { Warn_once(); }
void Capture_field_settings() { Warn_once(); }
void Show_running_scripts(HWND, int) { Warn_once(); }
