#include "desktop/scriptedit/standins.h"

#include <cstdio>

namespace {

// Desktop tools log nowhere; the notice goes to the error stream once.
void Warn_not_available_once(bool* warned, const char* facility) {
  if (*warned) return;
  *warned = true;
  std::fprintf(stderr, "%s is not available yet\n", facility);
}

}  // namespace

INT_PTR Script_text_dialog_proc(HWND dialog, UINT message, WPARAM, LPARAM) {
  static bool warned = false;
  Warn_not_available_once(&warned, "The Edit Script Text dialog");
  if (message == WM_INITDIALOG && dialog && IsWindow(dialog) && GetPropW(dialog, u"ScriptTextDialog"))
    EndDialog(dialog, IDCANCEL);
  return FALSE;
}
