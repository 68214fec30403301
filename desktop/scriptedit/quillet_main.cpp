// Quillet, the desktop script editor.
//   QUILLET.EXE ["script name"] [-ExitCode]
#include "desktop/scriptedit/quillet.h"
#include "platform/windows.h"
#include "shared/log/shared_log.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  qx::ui::UseDesktopDialogClass(true);
  Use_error_stream_for_shared_log();  // the stand-ins' notices reach a person
  return Run_quillet(instance, commandLine);
}
