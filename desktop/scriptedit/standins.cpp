#include "desktop/scriptedit/standins.h"

#include "shared/log/standin_notice.h"

INT_PTR Script_text_dialog_proc(HWND dialog, UINT message, WPARAM, LPARAM) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_SHELL, "The Edit Script Text dialog");
  if (message == WM_INITDIALOG && dialog && IsWindow(dialog) && GetPropW(dialog, u"ScriptTextDialog"))
    EndDialog(dialog, IDCANCEL);
  return FALSE;
}
