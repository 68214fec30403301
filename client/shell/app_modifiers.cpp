// The keyboard state of the application object: held and latched
// modifiers, Caps Lock kept in step with the device, the multi-tap modes,
// the cursor shape that shows them, and the configured keys with a fixed
// meaning that are offered each key before a session sees it.
#include <algorithm>

#include "client/config/terminal_config.h"
#include "client/display/key_codes.h"
#include "client/display/key_tap_sequence.h"
#include "client/display/keyboard_layouts.h"
#include "client/display/screen_view.h"
#include "client/peripherals/reader_keys.h"
#include "client/script/hot_key_scripts.h"
#include "client/runtime/activity.h"
#include "client/shell/app.h"
#include "shared/log/logging.h"
#include "client/shell/app_modifiers.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "platform/window/typed_input.h"

// Keeps the modifier word m_wModifierKeys in step with the keyboard and shows its state as a
// cursor shape. Key events enter SystemKeyCheck, which sets and clears held and sticky bits; once
// another key has been used, UpdateModifiers counts it against held modifiers and spends the
// latches. Caps Lock goes round a loop: SetDesiredCapsLock records a wish in m_nCapsState and
// posts a check, OnCheckCaps sends the press, and SystemKeyCheck compares the outcome, so all
// three must agree on what each state number means.
int g_nVirtCaps = 0;
int g_nCapsCorrections = 0;

namespace {

constexpr DWORD kKeyLog = LOGMOD_SHELL | LOGMOD_KEYBOARD;

// Shift, Ctrl and Alt, in the order of the counters CSablirox keeps.
struct ModifierRule {
  WORD key;
  WORD held;
  WORD sticky;
  DWORD deviceSticky;  // the key map leaves this modifier to the device
  const char* keyName;
  const char* bitName;
  const char* counterName;
};
// SystemKeyCheck and UpdateModifiers pair each row with a counter by index alone, so reordering
// rows here needs the same change in both counters arrays.
constexpr ModifierRule kRules[] = {
    {VK_SHIFT, kShiftHeldBit, kShiftStickyBit, kDeviceStickyShift, "VK_SHIFT", "SHIFT_STICKY_BIT", "m_iShiftKeyPressed"},
    {VK_CONTROL, kCtrlHeldBit, kCtrlStickyBit, kDeviceStickyCtrl, "VK_CONTROL", "CTRL_STICKY_BIT", "m_iCtrlKeyPressed"},
    {VK_MENU, kAltHeldBit, kAltStickyBit, kDeviceStickyAlt, "VK_MENU", "ALT_STICKY_BIT", "m_iAltKeyPressed"},
};

// Even with sticky keys on, a modifier whose bit is set in g_dwDeviceStickyKeys does not latch
// here, or two latches would act on one key.
bool Latches(const ModifierRule& rule, bool stickyKeys) {
  return stickyKeys && !(g_dwDeviceStickyKeys & rule.deviceSticky);
}

void Log_word_change(WORD before, WORD after) {
  if (before != after && Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, kKeyLog, "  m_wModifierKeys changed to 0x%04X", after);
}

bool Alpha_table_defined() { return g_pAlphaTaps && g_pAlphaTaps->ModeKey() && g_pAlphaTaps->KeyCount() > 0; }

}  // namespace

// One modifier is reported however many are down: Ctrl and Shift together give 17, so a key
// configured for Shift does not match then.
BYTE Modifier_code(WORD modifiers) {
  if (modifiers & kAltDown) return VK_MENU;
  if (modifiers & kCtrlDown) return VK_CONTROL;
  if (modifiers & kShiftDown) return VK_SHIFT;
  return 0;
}

void Reset_caps_lock_driving() {
  g_nVirtCaps = 0;
  g_nCapsCorrections = 0;
}

// The first matching case wins, so the order is the priority: function mode hides a held Alt, and
// Shift with Caps Lock gives 4 where Shift alone gives 3.
void CSablirox::UpdateCursorType() {
  if (!m_pView) return;
  const WORD word = m_wModifierKeys;
  const bool caps = (word & kCapsLockBit) != 0;
  int type = 0;
  if (m_bStarted && !m_bForeground) type = 10;
  else if (word & (kFunctionModeBit | kKeyStateCursor7)) type = 7;
  else if (word & kAltDown) type = 1;
  else if (word & kCtrlDown) type = 2;
  else if (word & kShiftDown) type = caps ? 4 : 3;
  else if (word & kCustomModeBit) type = 11;
  else if (word & kAlphaModeBit) type = caps ? 9 : 8;
  else if ((word & kKeyStateCursor6) || Alpha_table_defined()) type = 6;
  else if (caps) type = 5;
  // A paste moves Shift down and up around each shifted key: the shape is
  // drawn once the keys that came together are taken, not twice a key
  // (the main loop's idle handler draws what is owed).
  m_bCursorTypeOwed = qx::window::KeysWaitingHere();
  // While keys wait only the debt is recorded. The type worked out above is dropped, so the later
  // drawing has to start from the word again.
  if (!m_bCursorTypeOwed) m_pView->SetCursorType(type, FALSE);
}

// S_OK means the key was a modifier or Caps Lock and is dealt with; E_FAIL means another key, with
// the word untouched. A lone tap makes a latch: Shift down sets its counter to 0, and Shift up
// finds 0 and sets the sticky bit. With a letter between, UpdateModifiers has raised the counter
// to 1 and no latch follows.
HRESULT CSablirox::SystemKeyCheck(WORD key, BOOL up, BOOL stickyKeys) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, kKeyLog, "SystemKeyCheck(wParam %#x, bUP %d, bStickyKeys %d), m_wModifierKeys 0x%04X", key,
             up ? 1 : 0, stickyKeys ? 1 : 0, m_wModifierKeys);
  int* counters[] = {&m_iShiftKeyPressed, &m_iCtrlKeyPressed, &m_iAltKeyPressed};
  for (size_t i = 0; i < std::size(kRules); ++i) {
    const ModifierRule& rule = kRules[i];
    if (key != rule.key) continue;
    const WORD before = m_wModifierKeys;
    int& counter = *counters[i];
    if (!Latches(rule, stickyKeys != FALSE)) {
      if (up) m_wModifierKeys &= static_cast<WORD>(~rule.held);
      else m_wModifierKeys |= rule.held;
    } else if (!up) {
      // A held key repeats its key-down.
      if (!(m_wModifierKeys & rule.held)) {
        // Only the first key-down restarts the count. If repeats did so too, Shift held over a
        // letter could end at 0 and latch on release.
        counter = 0;
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLog, "  %s reset to 0", rule.counterName);
        m_wModifierKeys |= rule.held;
      }
    } else if (!(m_wModifierKeys & rule.sticky)) {
      m_wModifierKeys &= static_cast<WORD>(~rule.held);
      if (counter != 0) {
        if (Log_enabled(LOG_INFO))
          Log_line(LOG_INFO, kKeyLog, "SystemKeyCheck %s up: Did not set %s because %s was %d", rule.keyName,
                   rule.bitName, rule.counterName, counter);
      } else {
        m_wModifierKeys |= rule.sticky;
      }
    } else {
      // A latch already set comes off at the next release of its key, whatever the counter says,
      // so a second tap undoes the first.
      m_wModifierKeys &= static_cast<WORD>(~(rule.held | rule.sticky));
    }
    Log_word_change(before, m_wModifierKeys);
    UpdateCursorType();
    return S_OK;
  }
  if (key != VK_CAPITAL) return E_FAIL;
  if (up) return S_OK;

  const bool device = (GetKeyState(VK_CAPITAL) & 1) != 0;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLog, "VK_CAPITAL %s", device ? "on" : "off");
  if (g_nVirtCaps) {
    SetCapsLock(!(m_wModifierKeys & kCapsLockBit));
  } else {
    // The device is given up on from the next press on.
    if (g_nCapsCorrections > kMaxCapsCorrections) g_nVirtCaps = 1;
    // States 3 and 4 mean a press was sent to turn Caps Lock off or on. Device on in state 3 is a
    // miss: the state returns to 1, the miss is counted and the check is posted again. The limit
    // of 10 is tested before counting, so the eleventh miss brings the count to 11 and the press
    // after it sets g_nVirtCaps.
    if ((device && m_nCapsState == 3) || (!device && m_nCapsState == 4)) {
      m_nCapsState = device ? 1 : 2;
      ++g_nCapsCorrections;
      PostMessageW(m_hTerminalWnd, kMsgCheckCaps, 0, 0);
    } else if ((device && m_nCapsState == 4) || (!device && m_nCapsState == 3)) {
      g_nCapsCorrections = 0;
      m_nCapsState = 0;
    }
    SetCapsLock(device);
  }
  UpdateModifiers();
  return S_OK;
}

// Runs after a key has been used. A held modifier that can latch has its counter raised, which
// tells SystemKeyCheck at the key-up that it served in a combination. A modifier that is latched
// but not held has served its one key and loses the sticky bit.
void CSablirox::UpdateModifiers() {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLog, "UpdateModifiers: m_wModifierKeys 0x%04X", m_wModifierKeys);
  const WORD before = m_wModifierKeys;
  int* counters[] = {&m_iShiftKeyPressed, &m_iCtrlKeyPressed, &m_iAltKeyPressed};
  for (size_t i = std::size(kRules); i-- > 0;) {
    const ModifierRule& rule = kRules[i];
    if (m_wModifierKeys & rule.held) {
      if (Latches(rule, g_bStickyKeys != 0)) {
        const int count = ++*counters[i];
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLog, "  %s incremented to %d", rule.counterName, count);
      } else {
        m_wModifierKeys &= static_cast<WORD>(~(rule.held | rule.sticky));
      }
    } else {
      m_wModifierKeys &= static_cast<WORD>(~rule.sticky);
    }
  }
  m_wModifierKeys &= static_cast<WORD>(~kKeyStatesPerKey);
  if (before != m_wModifierKeys) {
    Log_word_change(before, m_wModifierKeys);
    UpdateCursorType();
  }
}

// Changes the word, the selected keyboard and the cursor, but not the device's own toggle;
// SetDesiredCapsLock is the way to that.
void CSablirox::SetCapsLock(BOOL on) {
  if (on) m_wModifierKeys |= kCapsLockBit;
  else m_wModifierKeys &= static_cast<WORD>(~kCapsLockBit);
  Select_keyboard_by_shift_state(on ? "CAPSLOCK" : "UNSHIFTED");
  UpdateCursorType();
}

void CSablirox::ClearModifierBits(WORD bits) {
  const WORD before = m_wModifierKeys;
  m_wModifierKeys &= static_cast<WORD>(~bits);
  Log_word_change(before, m_wModifierKeys);
  UpdateCursorType();
}

// A key-up that never arrived leaves its held bit set, so the device is asked: the high bit of
// GetAsyncKeyState is set while a key is down. Sticky bits stay, since a latch outlives its key
// press.
void CSablirox::DropReleasedModifiers() {
  WORD released = 0;
  for (const ModifierRule& rule : kRules)
    if ((m_wModifierKeys & rule.held) && !(GetAsyncKeyState(rule.key) & 0x8000)) released |= rule.held;
  if (released) ClearModifierBits(released);
}

void CSablirox::SetDesiredCapsLock(BOOL on, BOOL store, BOOL pump) {
  // Stored before the tests below, so a wish made in the background is kept although no check is
  // posted for it.
  if (store) m_bDesiredCapsLock = on ? TRUE : FALSE;
  if (!m_bForeground || Is_shutting_down()) return;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLog, "SetDesiredCapsLock %s", on ? "on" : "off");
  if (pump) PumpMessages(0);
  m_nCapsState = on ? 2 : 1;
  PostMessageW(m_hTerminalWnd, kMsgCheckCaps, 0, 0);
  if (pump) PumpMessages(0);
}

// The word or the device, depending on g_nVirtCaps, says what Caps Lock is now. A wish already met
// goes to state 0; otherwise a press is sent, or the word alone is flipped. States 3 and 4 pass
// through unchanged, so an extra check sends no second press.
void CSablirox::OnCheckCaps() {
  Note_activity(3);
  BOOL current;
  if (g_nVirtCaps) {
    current = (m_wModifierKeys & kCapsLockBit) != 0;
  } else {
    current = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (current) m_wModifierKeys |= kCapsLockBit;
    else m_wModifierKeys &= static_cast<WORD>(~kCapsLockBit);
  }
  if (Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "WM_SABLIROX_CHECK_CAPS: m_wModifierKeys = 0x%x, m_nCapsState = %d, g_nVirtCaps = %d",
             m_wModifierKeys, m_nCapsState, g_nVirtCaps);
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "WM_SABLIROX_CHECK_CAPS: bCurrentState = %d", current ? 1 : 0);
    if (IsWindowEnabled(m_hTerminalWnd)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "WM_SABLIROX_CHECK_CAPS: Window is enabled");
  }
  if ((m_nCapsState == 1 && !current) || (m_nCapsState == 2 && current)) {
    m_nCapsState = 0;
  } else if (m_nCapsState == 1 || m_nCapsState == 2) {
    if (!g_nVirtCaps) {
      // The device reports the press; SystemKeyCheck closes the loop.
      keybd_event(VK_CAPITAL, 0, KEYEVENTF_SILENT, 0);
      keybd_event(VK_CAPITAL, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
      // The synthesized key-down comes back through the message queue after this function has
      // returned, so SystemKeyCheck finds 3 or 4 already set.
      m_nCapsState = m_nCapsState == 1 ? 3 : 4;
    } else {
      SetCapsLock(!current);
      m_nCapsState = 0;
    }
  }
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_SHELL, "WM_SABLIROX_CHECK_CAPS: Final m_nCapsState = %d, m_wModifierKeys = 0x%x",
             m_nCapsState, m_wModifierKeys);
}

// No setting names a Caps Lock key: the member stays 0 and no key is taken
// unless something sets it.
int CSablirox::CheckCapsLockKey(WORD key) {
  if (!key || key != m_wCapsLockKey || Modifier_code(m_wModifierKeys) != m_bCapsLockModifier) return 0;
  SetDesiredCapsLock(!(m_wModifierKeys & kCapsLockBit), TRUE);
  UpdateModifiers();
  return 1;
}

// The RFID handler is offered the key first, and one it takes does not reach the menu comparison.
// A negative MenuToggleKey matches no key.
int CSablirox::CheckHideMenuKey(WORD key) {
  const BYTE code = Modifier_code(m_wModifierKeys);
  if (Rfid_handle_key(key, code)) {
    UpdateModifiers();
    return 1;
  }
  if (!g_pSettings || g_pSettings->MenuToggleKey < 0 || g_pSettings->MenuToggleKey != key ||
      g_pSettings->MenuToggleModifier != code) {
    return 0;
  }
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, kKeyLog, "Hide Menu Key (%02X) was pressed", key);
  ShowMenu(2);
  SetForegroundWindow(m_hMainWnd);
  SetFocus(m_hTerminalWnd);
  UpdateSipButton();
  UpdateModifiers();
  return 1;
}

// The keyboard toggle is tried before the scripts, so a script on the same key and modifier is not
// started.
int CSablirox::CheckHotKey(WORD key) {
  const BYTE code = Modifier_code(m_wModifierKeys);
  if (g_pSettings && g_pSettings->KeyboardToggleKey >= 0 && g_pSettings->KeyboardToggleKey == key &&
      g_pSettings->KeyboardToggleModifier == code) {
    ToggleOnScreenKeyboard(2);
  } else if (!Start_hot_key_scripts(g_nActiveSession, key, code)) {
    return 0;
  }
  UpdateModifiers();
  return 1;
}

int CSablirox::PassKeyToSystem(WORD key) {
  if (!m_pfnAllKeys || !g_pSettings || !g_pSettings->SystemPassKeyCount) return 0;
  const BYTE code = Modifier_code(m_wModifierKeys);
  const int count = std::min<int>(g_pSettings->SystemPassKeyCount, kMaxSystemPassKeys);
  for (int i = 0; i < count; ++i) {
    const SystemPassKey& entry = g_pSettings->SystemPassKeys[i];
    if (entry.key != key || entry.modifier != code) continue;
    // All-keys mode is lifted around the synthesized presses so that the system gets them instead
    // of the client. The modifier encloses the key: for code 17 the order is 17 down, key down,
    // key up, 17 up.
    m_pfnAllKeys(FALSE);
    if (code) keybd_event(code, 0, KEYEVENTF_SILENT, 0);
    keybd_event(static_cast<BYTE>(key), 0, KEYEVENTF_SILENT, 0);
    keybd_event(static_cast<BYTE>(key), 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
    if (code) keybd_event(code, 0, KEYEVENTF_SILENT | KEYEVENTF_KEYUP, 0);
    m_pfnAllKeys(TRUE);
    return 1;
  }
  return 0;
}

void CSablirox::ToggleModeBit(WORD bit, int forceOff) {
  if (forceOff) m_wModifierKeys &= static_cast<WORD>(~bit);
  else m_wModifierKeys ^= bit;
  UpdateCursorType();
}

// Off -> lower case -> upper case -> off; leaving restores Caps Lock off
// when it was off before.
void CSablirox::ToggleAlphaMode(int forceOff) {
  // With Caps Lock on beforehand, the first press saves that and gives lower case, the second
  // gives upper case, and the third ends the mode with Caps Lock still on. Had it been off, the
  // third press would clear it.
  const bool on = (m_wModifierKeys & kAlphaModeBit) != 0;
  const bool caps = (m_wModifierKeys & kCapsLockBit) != 0;
  if (!on && !forceOff) {
    m_bAlphaSavedCapsLock = caps;
    m_wModifierKeys |= kAlphaModeBit;
    SetCapsLock(FALSE);
  } else if (on && !caps && !forceOff) {
    SetCapsLock(TRUE);
  } else if (on) {
    m_wModifierKeys &= static_cast<WORD>(~kAlphaModeBit);
    if (!m_bAlphaSavedCapsLock) SetCapsLock(FALSE);
  }
  UpdateCursorType();
}

void Toggle_function_mode(int forceOff) {
  if (CSablirox* app = Get_app()) app->ToggleModeBit(kFunctionModeBit, forceOff);
}

void Toggle_custom_mode(int forceOff) {
  if (CSablirox* app = Get_app()) app->ToggleModeBit(kCustomModeBit, forceOff);
}

void Toggle_alpha_mode(int forceOff) {
  if (CSablirox* app = Get_app()) app->ToggleAlphaMode(forceOff);
}
