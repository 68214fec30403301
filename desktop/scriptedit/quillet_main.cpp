// Quillet, the desktop script editor.
//   QUILLET.EXE ["script name"] [-ExitCode]
#include "desktop/scriptedit/quillet.h"
#include "platform/windows.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  qx::ui::UseDesktopDialogClass(true);
  return Run_quillet(instance, commandLine);
}
