// A digit held for the configured conversion time becomes a function key:
// "1"-"9" and "0" give F1-F10, with Shift F11-F20. The digit is held back
// on its key-down until it is known whether it is tapped or held.
#include "client/config/terminal_config.h"
#include "client/display/etn_emulator.h"
#include "client/shell/app.h"
#include "shared/log/logging.h"
#include "client/runtime/modifier_keys.h"

namespace {

bool Is_digit(WORD key) { return key >= '0' && key <= '9'; }

DWORD Conversion_time() { return g_pSettings ? g_pSettings->KeyConversionSetting : 0; }

}  // namespace

void CSablirox::ConvertDigit(WORD digit, WORD modifiers) {
  const int number = digit == '0' ? 10 : digit - '0';
  const bool shift = (modifiers & kShiftDown) != 0;
  const WORD functionKey = static_cast<WORD>((shift ? VK_F11 : VK_F1) + number - 1);
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Converting key %c to 0x%04X", digit, functionKey);
  AddVirtualKey(g_pActiveEmulator, functionKey, 0);
  if (shift) {
    m_wModifierKeys &= static_cast<WORD>(~kShiftDown);
    UpdateCursorType();
  }
  m_dwConvertedTick = GetTickCount();
  if (!m_dwConvertedTick) m_dwConvertedTick = 1;
}

int CSablirox::ConvertKey(WORD key, BOOL down) {
  const DWORD limit = Conversion_time();
  if (!limit) return 0;
  const DWORD now = GetTickCount();
  if (!down) {
    // Only the held digit's own release decides: a modifier let go first
    // does not cut the press short.
    if (!m_wPendingDigit || key != m_wPendingDigit) return 0;
    if (!m_dwConvertedTick) {
      if (now - m_dwPendingDigitTick < limit) {
        if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Key %c not converted", m_wPendingDigit);
        AddVirtualKey(g_pActiveEmulator, m_wPendingDigit, m_wPendingDigitModifiers);
        UpdateModifiers();
      } else {
        ConvertDigit(m_wPendingDigit, m_wPendingDigitModifiers);
      }
    }
    m_wPendingDigit = 0;
    m_dwConvertedTick = 0;
    return 0;
  }

  if (m_wPendingDigit) {
    if (key == m_wPendingDigit) {
      // Auto-repeat of the held digit.
      if (!m_dwConvertedTick) {
        if (now - m_dwPendingDigitTick >= limit) ConvertDigit(m_wPendingDigit, m_wPendingDigitModifiers);
        return 1;
      }
      if (now - m_dwConvertedTick < limit) return 1;
    } else if (!m_dwConvertedTick) {
      if (Log_enabled(LOG_INFO))
        Log_line(LOG_INFO, LOGMOD_KEYBOARD, "Key %c not converted (from backup location)", m_wPendingDigit);
      AddVirtualKey(g_pActiveEmulator, m_wPendingDigit, m_wPendingDigitModifiers);
    } else if (now - m_dwConvertedTick < limit) {
      return 1;
    }
    m_wPendingDigit = 0;
    m_dwConvertedTick = 0;
  }
  if (!Is_digit(key) || (m_wModifierKeys & (kAltDown | kCtrlDown))) return 0;
  m_wPendingDigit = key;
  m_wPendingDigitModifiers = m_wModifierKeys;
  m_dwPendingDigitTick = now;
  m_dwConvertedTick = 0;
  return 1;
}
