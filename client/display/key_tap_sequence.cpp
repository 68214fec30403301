// Until the multi-tap tables are built no table file is read: every table
// is empty and the three are never made.
#include "client/display/key_tap_sequence.h"

#include "client/shell/logging.h"
#include "client/shell/standin_notice.h"

CKeyTapSequence* g_pFunctionTaps = nullptr;
CKeyTapSequence* g_pAlphaTaps = nullptr;
CKeyTapSequence* g_pCustomTaps = nullptr;

namespace {
bool g_warned = false;
}  // namespace

CKeyTapSequence::CKeyTapSequence(const WCHAR*, ModeToggle toggle, UINT timeoutMs)
    : m_pToggle(toggle), m_uTimeoutMs(timeoutMs) {
  Warn_not_available_once(&g_warned, LOGMOD_KEYBOARD, "The multi-tap tables");
}

void CKeyTapSequence::Reset() {}

int CKeyTapSequence::OnKey(WORD, HWND, HWND, CScreenView*) { return 1; }

void CKeyTapSequence::OnTimer(UINT_PTR) {}
