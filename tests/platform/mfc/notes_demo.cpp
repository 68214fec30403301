// The document framework's test program in front of a person:
// QX_DISPLAY=sdl build/bin/notes_demo [file.qxn]. Lines are added from the
// Edit menu, the toolbar or the form under the page; File saves and opens
// them.
#include "tests/platform/mfc/notes_app.h"

namespace {

notes::NoteApp theApp;

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
