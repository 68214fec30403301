// Until the on-screen keyboard is built, its window cannot be created.
#include "client/display/onscreen_keyboard.h"

#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

int COnScreenKeyboard::Create(HWND, const WCHAR*) {
  Warn_not_available_once(&g_warned, LOGMOD_DISPLAY, "The on-screen keyboard");
  return 0;
}

int COnScreenKeyboard::Show(int mode) {
  m_bShown = mode == 2 ? !m_bShown : mode;
  return m_bShown;
}

void COnScreenKeyboard::SetTitle(const WCHAR*) {}

int COnScreenKeyboard::LoadKeyboard(const WCHAR*, int) { return 0; }
