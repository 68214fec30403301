// The terminal window's key-down, key-up and character paths: each key is
// offered to the consumers that may claim it (input method fix-ups,
// keyboard-wedge scans, multi-tap modes, the keymap editor, the
// diagnostics screens, modifiers and configured special keys) before the
// active session's emulator gets it. Also the view's scroll messages and
// the window's private messages.
#include <cctype>
#include <cstdlib>

#include "client/config/terminal_config.h"
#include "client/display/diagnostics_state.h"
#include "client/display/etn_emulator.h"
#include "client/display/key_tap_sequence.h"
#include "client/display/keymap_editor_keys.h"
#include "client/display/onscreen_keyboard.h"
#include "client/display/scan_data_entry.h"
#include "client/display/screen_button.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/net/monitor_server.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/reader_keys.h"
#include "client/peripherals/scan_key.h"
#include "client/script/hot_key_scripts.h"
#include "client/runtime/activity.h"
#include "client/shell/app.h"
#include "client/shell/app_hooks.h"
#include "client/shell/app_settings.h"
#include "client/shell/idle.h"
#include "client/shell/key_input.h"
#include "shared/log/logging.h"
#include "client/shell/app_modifiers.h"
#include "client/runtime/session.h"
#include "client/shell/wedge_scan_pending.h"
#include "client/web/web_connections.h"
#include "client/web/web_keys.h"

namespace {

constexpr DWORD kKeyLog = LOGMOD_SHELL | LOGMOD_KEYBOARD;
// The mark lies above the low 16 bits: a cast to WORD yields the bare character, while a test on
// the DWORD still tells it from a virtual key.
constexpr DWORD kMarkedCharacter = 0x80000000u;  // a character, not a virtual key
constexpr WORD kModifiersDown = kAltDown | kCtrlDown | kShiftDown;
constexpr BYTE kWedgeSymbology = 0xF2;

bool Is_modifier(DWORD key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }

bool Keyboard_disabled() {
  if (!Keyboard_disabled_by_scripts(g_nActiveSession)) return false;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLog, "Keyboard disabled by the scripts");
  return true;
}

// A call with key 0 and no modifiers serves as the question whether the editor is open; real keys
// are offered to it only after a yes.
bool Keymap_editor_open() { return Keymap_editor_key(0, 0, 0) != 0; }

// A wedge scan waits for the next key: Enter hands it on, any other key
// throws it away.
bool Finish_pending_wedge_scan(DWORD key) {
  int length = 0;
  const char* text = Pending_wedge_scan_text(&length);
  if (!text) return false;
  if (key == VK_RETURN) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Processing scan data: %s", text);
    Handle_scan_data(text, length, kWedgeSymbology);
    // The scan is dropped only after its last use, since the text was obtained from the pending
    // scan itself.
    Drop_pending_wedge_scan();
    return true;
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Discarding scan data: %s", text);
  Drop_pending_wedge_scan();
  // The key that discarded the scan is not consumed: false lets it go on as an ordinary key press.
  return false;
}

// Ties a tap table to its mode bit in the modifier word and to the function that switches the
// mode. The table may be null, so users of the struct check it.
struct TapMode {
  CKeyTapSequence* table;
  WORD bit;
  void (*toggle)(int);
};

// Custom, Function, Alpha: the order in which modes are tried.
void Tap_modes(TapMode out[3]) {
  out[0] = {g_pCustomTaps, kCustomModeBit, Toggle_custom_mode};
  out[1] = {g_pFunctionTaps, kFunctionModeBit, Toggle_function_mode};
  out[2] = {g_pAlphaTaps, kAlphaModeBit, Toggle_alpha_mode};
}

bool Modifiers_match(const CKeyTapSequence& table, WORD word) {
  // Each modifier has to agree both ways: a table that needs Ctrl alone does not match Ctrl+Shift.
  // The comparisons with 0 reduce bit masks and flags to plain yes or no before they are compared.
  return ((word & kCtrlDown) != 0) == (table.NeedsCtrl() != 0) && ((word & kAltDown) != 0) == (table.NeedsAlt() != 0) &&
         ((word & kShiftDown) != 0) == (table.NeedsShift() != 0);
}

// Turns a scroll bar code into a relative move. A page keeps one line in view, so 24 visible rows
// move by 23; a thumb dragged to 30 with the origin at 10 gives 20. Codes without a move, such as
// the end of a drag, give 0.
int Scroll_delta(WORD code, int position, int origin, int visible, int total) {
  switch (code) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -(visible - 1);
    case SB_PAGEDOWN: return visible - 1;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return position - origin;
    case SB_TOP: return -total;
    case SB_BOTTOM: return total;
    default: return 0;
  }
}

}  // namespace

BOOL CSablirox::OfferToMultiTap(WORD key) {
  TapMode modes[3];
  Tap_modes(modes);
  // Mode keys are looked for in all three tables before an active mode gets the key, so a mode key
  // can switch its mode even while another one is active.
  for (const TapMode& mode : modes) {
    CKeyTapSequence* table = mode.table;
    if (!table || !table->ModeKey() || key != table->ModeKey() || table->KeyCount() <= 0 ||
        !Modifiers_match(*table, m_wModifierKeys))
      continue;
    UpdateModifiers();
    table->Reset();
    mode.toggle(0);
    return TRUE;
  }
  const bool held = (m_wModifierKeys & kModifiersDown) != 0;
  for (const TapMode& mode : modes) {
    if (!(m_wModifierKeys & mode.bit) || !mode.table) continue;
    // With a modifier held, an active mode that does not allow modifiers is passed over and the
    // next active one gets its chance.
    if (held && !mode.table->AllowsModifiers()) continue;
    // OnKey returns 0 for a key it took. The first eligible mode decides alone: if it declines,
    // later modes are not asked.
    return mode.table->OnKey(key, m_hMainWnd, m_hTerminalWnd, m_pView) == 0;
  }
  return FALSE;
}

BOOL CSablirox::OfferToSpecialKeys(WORD key) {
  // The order is the priority: the first consumer that claims the key keeps it from the rest. The
  // RFID trigger set here stays active until OnKeyUp sees the same key released.
  if (SystemKeyCheck(key, FALSE, g_bStickyKeys) == S_OK) return TRUE;
  if (CheckHideMenuKey(key)) return TRUE;
  if (Is_rfid_trigger_key(key)) {
    Set_rfid_trigger_active(1);
    return TRUE;
  }
  if (g_pScannerExtension && Scanner_is_scan_key(key) && Scanner_scan_key_pressed()) return TRUE;
  return CheckHotKey(key) || CheckCapsLockKey(key) || PassKeyToSystem(key) || ConvertKey(key, TRUE);
}

// The path has three entry points. A key from the start runs through the fix-ups and the pending
// scan; one from an input method message skips those; one from the keymap editor also skips the
// scripts' lock and multi-tap. From the editor check onwards all three are treated alike.
LRESULT CSablirox::OnKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyDownStep from) {
  DWORD key = static_cast<DWORD>(wParam);
  if (from == kKeyDownFromStart) {
    // Its character message follows.
    if (g_bCharFromKeyDown && message == WM_KEYDOWN && !Is_modifier(key)) return 0;
    if (Hook_window_created(&m_wModifierKeys)) UpdateCursorType();
    key = Key_down_fixup(window, static_cast<WORD>(key));
    if (!key || key == VK_PROCESSKEY) return 0;
    // VK_PACKET stands for a character, not a key. It is taken from the high word of lParam and
    // marked, so that later steps do not read it as a virtual key.
    if (key == VK_PACKET) key = kMarkedCharacter | HIWORD(lParam);
    if (m_bModifierLock && Is_modifier(key)) return 0;
    if (Finish_pending_wedge_scan(key)) return 0;
  }
  if (from != kKeyDownFromKeymapEditor) {
    Note_activity(3);
    if (Keyboard_disabled()) return 0;
    if (OfferToMultiTap(static_cast<WORD>(key))) return 0;
    if (key & kMarkedCharacter) {
      const WCHAR character = static_cast<WCHAR>(key);
      // A marked character is text unless it is an ASCII letter or digit typed with Alt or Ctrl.
      // Then 'c' becomes 'C', 0x43, which is also the virtual key code of that letter, and it goes
      // on as a key. The 0x7F test comes first because isalnum accepts only a limited range.
      if (character > 0x7F || !(m_wModifierKeys & (kAltDown | kCtrlDown)) || !isalnum(character)) {
        AddUnicodeKey(character);
        return 0;
      }
      key = static_cast<DWORD>(toupper(character));
    }
  }
  const WORD virtualKey = static_cast<WORD>(key);
  // The editor takes the key it waits for; the modifiers it lets go on
  // reach SystemKeyCheck, so that the modifier word it maps by follows them.
  if (Keymap_editor_open() && Keymap_editor_key(virtualKey, m_wModifierKeys, 0)) {
    UpdateModifiers();
    return 0;
  }
  // While a diagnostics screen is shown, the key goes through AddKey, and neither the special keys
  // nor the emulator see it.
  if (Diagnostics_screen_shown()) {
    AddKey(virtualKey);
    UpdateModifiers();
    return 0;
  }
  if (OfferToSpecialKeys(virtualKey)) return 0;
  if (!Hook_key_aux(virtualKey, lParam, m_wModifierKeys)) return 0;
  Pan_if_cursor_hidden();
  // The emulator gets the modifier word as it stood when the key came, so UpdateModifiers has to
  // follow this call. A key it does not take is left to Windows.
  const int taken = AddVirtualKey(g_pActiveEmulator, virtualKey, m_wModifierKeys);
  UpdateModifiers();
  return taken ? 0 : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CSablirox::OnKeyUp(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL fromActivity) {
  WORD key = static_cast<WORD>(wParam);
  if (!fromActivity) {
    g_bCharFromKeyDown = 0;
    if (Hook_window_created(&m_wModifierKeys)) UpdateCursorType();
    key = Key_fixup_after_ime(key, lParam, m_wModifierKeys);
    if (!key || key == VK_PROCESSKEY) return 0;
    // While the modifier lock holds, key releases are swallowed, including the one that ends it.
    // The lock ends once Shift, Ctrl and Alt are all up; with sticky keys their bits are then
    // cleared as well.
    if (m_bModifierLock) {
      const bool stillDown = (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000) ||
                             (GetKeyState(VK_MENU) & 0x8000);
      if (!stillDown) {
        m_bModifierLock = FALSE;
        if (g_bStickyKeys) {
          m_wModifierKeys &= static_cast<WORD>(~kModifiersDown);
          UpdateCursorType();
        }
      }
      return 0;
    }
    if (Keyboard_disabled() || (wParam & kMarkedCharacter)) return 0;
  }
  Note_activity(3);
  if (Keymap_editor_open() && Keymap_editor_key(key, m_wModifierKeys, 1)) return 0;
  if (Is_rfid_trigger_key(key)) {
    Set_rfid_trigger_active(0);
    return 0;
  }
  if (g_pScannerExtension && Scanner_is_scan_key(key)) {
    Scanner_scan_key_released();
    return 0;
  }
  // Unlike on key-down, the result is ignored here: the release still goes on to SystemKeyCheck,
  // so that modifier state is followed for converted keys too.
  ConvertKey(key, FALSE);
  if (SystemKeyCheck(key, TRUE, g_bStickyKeys) == S_OK) {
    Hook_key_up_done(key, lParam, m_wModifierKeys);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CSablirox::OnCharacter(HWND, UINT, WPARAM wParam, LPARAM lParam) {
  if (lParam == -1) g_bCharFromKeyDown = 1;
  // The flag is read and cleared at once, so it vouches for a single character message.
  const BYTE fromKeyDown = g_bCharFromKeyDown;
  g_bCharFromKeyDown = 0;
  // With sticky keys the key-down itself went to the session.
  if (g_bStickyKeys && !fromKeyDown) return 0;
  if (Keyboard_disabled()) return 0;
  const WCHAR character = static_cast<WCHAR>(wParam);
  if (Keymap_editor_open() && Keymap_editor_key(character, m_wModifierKeys, 0)) {
    UpdateModifiers();
    return 0;
  }
  // A diagnostics screen lets only Q through on this path; its other keys come from the key-down
  // path.
  if (Diagnostics_screen_shown() && character != u'Q' && character != u'q') return 0;
  WebConnectionCharTyped(g_nActiveSession, character);
  if (character >= 0x80) {
    // Tab and carriage return have the same values as VK_TAB and VK_RETURN, so the character can
    // be passed as a virtual key. AddKey takes no modifiers, and Shift+Tab would arrive as a plain
    // tab.
    AddUnicodeKey(character);
  } else if (g_bStickyKeys && (character == u'\t' || character == u'\r') && (m_wModifierKeys & kModifiersDown)) {
    AddVirtualKey(g_pActiveEmulator, character, m_wModifierKeys);
  } else {
    AddKey(character);
  }
  UpdateModifiers();
  return 0;
}

void CSablirox::OnViewScroll(UINT message, WPARAM wParam) {
  if (!m_pView) return;
  const bool vertical = message == WM_VSCROLL;
  const int delta = vertical ? Scroll_delta(LOWORD(wParam), HIWORD(wParam), m_pView->GetOriginRow(),
                                            m_pView->GetVisibleRows(), m_pView->GetRows())
                             : Scroll_delta(LOWORD(wParam), HIWORD(wParam), m_pView->GetOriginColumn(),
                                            m_pView->GetVisibleColumns(), m_pView->GetColumns());
  // The reformatted planes are selected for the scroll alone. An exit added between this call and
  // RestoreHostPlanes would leave the view on them.
  m_pView->SelectReformattedPlanes();
  if (vertical) m_pView->ScrollRows(delta);
  else m_pView->ScrollColumns(delta);
  m_pView->RestoreHostPlanes();
  Note_view_scrolled();
}

LRESULT CSablirox::OnMouseWheel(HWND window, WPARAM wParam, LPARAM lParam) {
  // The low word holds the buttons and modifier keys that are down; a wheel turn with any of them
  // is left to Windows.
  if (LOWORD(wParam)) return DefWindowProcW(window, WM_MOUSEWHEEL, wParam, lParam);
  if (WebConnectionPassWheel(g_nActiveSession, wParam, lParam)) return 0;
  if (!m_pView) return 0;
  const int delta = static_cast<SHORT>(HIWORD(wParam));
  m_pView->SelectReformattedPlanes();
  // Turning the wheel forward gives a positive delta and moves the view up: 240 / 120 = 2 becomes
  // -2 rows.
  m_pView->ScrollRows(-(delta / WHEEL_DELTA));
  m_pView->RestoreHostPlanes();
  Note_view_scrolled();
  return 0;
}

void CSablirox::OnScreenButton(WPARAM wParam, LPARAM lParam) {
  // Focus returns to the terminal before any check, so that typing goes on there even when the
  // button has nothing to do.
  SetFocus(m_hTerminalWnd);
  if (!m_pView) return;
  const int id = LOWORD(wParam);
  CScreenButton* button = m_pView->FindButton(id);
  if (!button || !button->m_pCallback) return;
  // In the monitor's control mode a button works only when the message carries -1 in lParam.
  if (Monitor_control_mode() && lParam != -1) return;
  button->m_pCallback(id, button->m_dwUserValue);
}

LRESULT CSablirox::OnTerminalPrivateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            BOOL* handled) {
  *handled = TRUE;
  switch (message) {
    case kMsgKeyboardKey: {
      const WORD key = static_cast<WORD>(wParam);
      // Keys meant for the system pass even while scripts have the keyboard disabled; the emulator
      // gets only what no hot key claims.
      if (PassKeyToSystem(key)) return 0;
      if (Keyboard_disabled()) return 0;
      if (!CheckHotKey(key) && g_pActiveEmulator) g_pActiveEmulator->OnChar(key);
      return 0;
    }
    case kMsgKeyboardSized:
      if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_SHELL, "WM_SABLIROX_KB_SIZED Message Received");
      LayoutWindows(0);
      return 0;
    case kMsgKeyboardHide:
      if (m_bKeyboardShown) ToggleOnScreenKeyboard(0);
      return 0;
    case kMsgMsrData:
      Msr_data_received(reinterpret_cast<const char*>(lParam));
      return 0;
    case kMsgMsrStatus:
      Msr_show_status(static_cast<int>(wParam));
      return 0;
    case kMsgCheckCaps:
      OnCheckCaps();
      return 0;
    case kMsgImeKeyDown:
      return OnKeyDown(window, WM_KEYDOWN, wParam, lParam, kKeyDownFromActivity);
    case kMsgImeKeyUp:
      // OnKeyUp skips these two checks when its last argument is TRUE, so they are made here. The
      // keymap editor's releases below go without them.
      if (Keyboard_disabled() || (wParam & kMarkedCharacter)) return 0;
      return OnKeyUp(window, WM_KEYUP, wParam, lParam, TRUE);
    case kMsgRfidTag:
      if (g_pRfidExtension) Rfid_tag_received(reinterpret_cast<const BYTE*>(lParam));
      return 0;
    case kMsgRfidStatus:
      if (g_pRfidExtension) Rfid_show_status(static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case kMsgKeymapKeyDown:
      return OnKeyDown(window, WM_KEYDOWN, wParam, lParam, kKeyDownFromKeymapEditor);
    case kMsgKeymapKeyUp:
      return OnKeyUp(window, WM_KEYUP, wParam, lParam, TRUE);
    case kMsgStatusIndicators:
      // With neither notify icons nor buttons for the session there is nothing to refresh.
      if (!m_pView || (!m_pView->StatusIcons().HasNotifyIcons() && !m_pView->CountButtons(g_nActiveSession)))
        return 0;
      if (wParam) {
        m_pView->StatusIcons().Update(nullptr, 1);
        m_pView->RepaintButtons();
      } else {
        WebConnectionPaintDocumentThenPost(g_nActiveSession, window, kMsgStatusIndicators);
      }
      return 0;
    case kMsgSwitchScanners:
      if (g_pScannerExtension) g_pScannerExtension->SwitchScanners(static_cast<int>(wParam));
      return 0;
    case kMsgScanRecord:
      Scan_data_from_record(wParam, lParam);
      // The record belongs to this handler once the message arrives: the sender must allocate it
      // with malloc and not touch it after posting.
      free(reinterpret_cast<void*>(lParam));
      return 0;
    case kMsgHideInputPanel:
      m_bHideInputPanelOnTimer = TRUE;
      if (m_bKeyboardShown) ToggleOnScreenKeyboard(0);
      // Has to be asked before ShowMenu(0) hides the bar. A second such message finds the bar
      // hidden and leaves the note as it is, so the restore still works.
      if (MenuBarVisible()) m_bMenuBarHiddenForPage = TRUE;
      ShowMenu(0);
      return 0;
    case kMsgRestoreMenuBar:
      m_bHideInputPanelOnTimer = FALSE;
      // Only a bar the stylus lock hid comes back: a page's navigation
      // otherwise would show the bar over every session for the rest of
      // the run.
      if (g_pSettings && m_bMenuBarHiddenForPage) ShowMenu(Menu_bar_hidden_by_configuration() ? 0 : 1);
      // Cleared even when no bar was shown, so one hiding leads to at most one restore.
      m_bMenuBarHiddenForPage = FALSE;
      return 0;
    default:
      *handled = FALSE;
      return 0;
  }
}
