// The main loop's step for each message (TranslateAndDispatch), the nested
// pump that dialogs and waits use (PumpMessages), and the terminal window's
// procedure (OnKeyMessage), which hands keys to the paths of key_paths.cpp.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/window/typed_input.h"
#include "client/display/screen_view.h"
#include "client/display/diagnostics_state.h"
#include "client/display/key_tap_sequence.h"
#include "client/display/terminal_display.h"
#include "client/net/monitor_input_lock.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/activity.h"
#include "client/shell/app.h"
#include "client/shell/app_hooks.h"
#include "shared/log/logging.h"
#include "client/runtime/modifier_keys.h"
#include "client/shell/resource_images.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "client/web/web_connection.h"
#include "client/web/web_keys.h"
#include "platform/window/menu_input.h"

BYTE g_bCharFromKeyDown = 0;
BYTE g_bImeComposing = 0;
BYTE g_bMenuOpened = 0;

namespace {

constexpr DWORD kKeyLog = LOGMOD_SHELL | LOGMOD_KEYBOARD;

bool Is_user_input(UINT message) {
  return (message >= 0x200 && message <= 0x20D) || (message >= 0x100 && message <= 0x108) ||
         (message >= 0x10D && message <= 0x10F) || (message >= 0x281 && message <= 0x291);
}

bool Is_key_message(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
         message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

void Log_voice_message(const char* what, const MSG* message) {
  if (!Log_enabled(LOG_WARNING)) return;
  Log_line(LOG_WARNING, LOGMOD_SHELL, "*** Rovedoz Internal Message %s ***  (HWND 0x%08X, WPARAM 0x%08X, LPARAM 0x%08X",
           what, static_cast<unsigned>(reinterpret_cast<uintptr_t>(message->hwnd)),
           static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
}

void Log_pump_step(const char* step) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLog, "%s", step);
}

void Log_key_message(const char* name, WPARAM wParam, LPARAM lParam, WORD modifiers) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, kKeyLog, "%s: 0x%04X, 0x%08X (Modifiers: 0x%04X)", name, static_cast<unsigned>(wParam),
             static_cast<unsigned>(lParam), modifiers);
}

// The input method's finished text: each character goes through the key
// paths as a marked character, key-down and key-up, in order. A text whose
// memory cannot be had is dropped.
void Take_ime_result(HWND window) {
  HIMC context = ImmGetContext(window);
  if (!context) return;
  const LONG size = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  const size_t capacity = size > 0 ? static_cast<size_t>(size) / sizeof(WCHAR) : 0;
  std::unique_ptr<WCHAR[]> text(capacity ? new (std::nothrow) WCHAR[capacity] : nullptr);
  const LONG bytes = text ? ImmGetCompositionStringW(context, GCS_RESULTSTR, text.get(),
                                                     static_cast<DWORD>(capacity * sizeof(WCHAR)))
                          : 0;
  ImmReleaseContext(window, context);
  if (bytes <= 0) return;
  const size_t count = std::min(capacity, static_cast<size_t>(bytes) / sizeof(WCHAR));
  if (Log_enabled(LOG_VERBOSE)) {
    static constexpr char kIntro[] = "Data from IME:";
    const size_t room = sizeof kIntro + 5 * count;
    if (std::unique_ptr<char[]> line{new (std::nothrow) char[room]}) {
      memcpy(line.get(), kIntro, sizeof kIntro);
      size_t used = sizeof kIntro - 1;
      for (size_t i = 0; i < count; ++i)
        used += static_cast<size_t>(qx_snprintf(line.get() + used, room - used, " %04X", unsigned(text[i])));
      Log_line(LOG_VERBOSE, kKeyLog, "%s", line.get());
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const WPARAM marked = WPARAM{text[i]} | 0x80000000u;
    PostMessageW(window, kMsgImeKeyDown, marked, 1);
    PostMessageW(window, kMsgImeKeyUp, marked, 1);
  }
}

// Whether translating the key-down put a new character message at the
// queue's head: one that was not there before (by its time stamp), or the
// key-down's own key-up with a character queued beside it.
bool Translation_made_character(const MSG& key, const MSG& before, bool hadBefore) {
  MSG after;
  if (!PeekMessageW(&after, nullptr, 0, 0, PM_NOREMOVE)) return false;
  if (after.message == WM_CHAR) return !hadBefore || before.message != WM_CHAR || before.time != after.time;
  MSG character;
  return after.message == WM_KEYUP && after.wParam == key.wParam &&
         PeekMessageW(&character, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE) && character.time >= key.time;
}

// The active session's browser claims messages for its own windows.
bool Web_takes_key(MSG* message) {
  HWND control = WebConnectionGetControlWindow(g_nActiveSession);
  if (!control || (message->hwnd != control && !IsChild(control, message->hwnd))) return false;
  int consumed = 0;
  if (!WebConnectionInterceptKey(g_nActiveSession, message, &consumed)) return false;
  if (consumed) return true;
  message->hwnd = Get_terminal_window();
  return false;
}

bool Active_session_is_web() {
  SessionRecord* record = Get_session_record(g_nActiveSession);
  return record && record->type == EMULATION_WEB;
}

}  // namespace

void CSablirox::TranslateAndDispatch(MSG* message, WORD modifiers) {
  if (g_pSslExtension) g_pSslExtension->AddRandomEvent(message->message, message->wParam, message->lParam);
  if (g_pSshExtension) g_pSshExtension->AddRandomEvent(message->message, message->wParam, message->lParam);
  if (Is_user_input(message->message)) Note_activity(3);
  if (message->message == kMsgVoiceEngine) Log_voice_message("Processed!", message);

  if (HWND editor = Keymap_editor_window()) {
    if (IsDialogMessageW(editor, message)) return;
  }
  if (Is_key_message(message->message)) {
    if (Web_takes_key(message)) return;
    if (message->message == WM_KEYDOWN && message->wParam == 0 && message->lParam == 1) {
      g_bCharFromKeyDown = 1;
      TranslateMessage(message);
      DispatchMessageW(message);
      return;
    }
  }
  if (message->message == WM_IME_STARTCOMPOSITION) g_bImeComposing = 1;
  if (message->message == WM_IME_ENDCOMPOSITION) g_bImeComposing = 0;

  const bool keyUpOrDown = message->message == WM_KEYDOWN || message->message == WM_KEYUP;
  if (g_bImeComposing || !keyUpOrDown || message->wParam == VK_PROCESSKEY) {
    TranslateMessage(message);
    DispatchMessageW(message);
    return;
  }
  if (!g_bStickyKeys && !(modifiers & (kAltDown | kCtrlDown))) {
    // A multi-tap mode needs the keys themselves, not their characters: the
    // key tables give the characters of the keys outside its set.
    if (Diagnostics_screen_shown() || Keymap_editor_window() ||
        (modifiers & (kFunctionModeBit | kAlphaModeBit | kCustomModeBit))) {
      Log_pump_step(" - Win diag key code");
      DispatchMessageW(message);
      return;
    }
    MSG before;
    const bool hadBefore = PeekMessageW(&before, nullptr, 0, 0, PM_NOREMOVE) != 0;
    TranslateMessage(message);
    Log_pump_step(" - Translated");
    // The character message carries the key.
    if (message->message == WM_KEYDOWN && Translation_made_character(*message, before, hadBefore)) return;
    Log_pump_step(" - Dispatched");
    DispatchMessageW(message);
    return;
  }
  const WPARAM key = message->wParam;
  if (GetMessageSource() == MSGSRC_SOFTWARE_POST && g_pActiveEmulator && !Active_session_is_web() &&
      key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU) {
    g_bCharFromKeyDown = 1;
    TranslateMessage(message);
  }
  DispatchMessageW(message);
}

// The voice engine's message stays queued for the main loop; a nested pump
// passes over it and serves the messages behind it, which would otherwise
// wait behind it until the main loop runs again.
int CSablirox::PumpMessages(int whileStopping) {
  ++m_nPumpDepth;
  const int stop = PumpQueue(whileStopping);
  if (--m_nPumpDepth == 0 && m_bShutdownDeferred) {
    // The handler that pumped sees 1 and returns; the main loop then shuts
    // down.
    m_bShutdownDeferred = FALSE;
    PostMessageW(m_hMainWnd, WM_SABLIROX_TERMINATE, m_deferredShutdownParam, 0);
    return 1;
  }
  return stop || m_bShutdownDeferred ? 1 : 0;
}

int CSablirox::PumpQueue(int whileStopping) {
  // A menu open below this pump owns the keys and the pointer: its loop
  // takes them as messages of no window, which taken here would be
  // dispatched to nothing, and the key the person typed into the menu lost.
  const UINT kinds = qx::window::TracksMenuInput() ? PM_QS_POSTMESSAGE | PM_QS_PAINT | PM_QS_SENDMESSAGE : 0;
  for (;;) {
    MSG head;
    if (!PeekMessageW(&head, nullptr, 0, 0, PM_NOREMOVE | kinds)) return 0;
    if (!whileStopping && (Is_shutting_down() || !m_bRunning || m_bShutdownDeferred)) return 1;
    if (head.message == WM_QUIT) return 1;
    MSG message;
    if (head.message == kMsgVoiceEngine) {
      Log_voice_message("Detected!  Leaving in the queue.", &head);
      // Anything behind it: below its number, then above it.
      if (!PeekMessageW(&message, nullptr, 0, kMsgVoiceEngine - 1, PM_REMOVE | kinds) &&
          !PeekMessageW(&message, nullptr, kMsgVoiceEngine + 1, 0xFFFFFFFFu, PM_REMOVE | kinds)) {
        return 0;
      }
    } else if (kinds) {
      if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | kinds)) return 0;
    } else if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      return 1;
    }
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return 1;
    }
    // The main window's timers wait for the main loop (its idle pass is
    // not to run inside itself). Every other timer runs, so that a long
    // wait still shows what it draws and ends what it times: a timer
    // procedure (the screen's refresh in a terminal), a dialog's, the
    // terminal's end of a multi-tap key.
    if (message.message != WM_TIMER || message.lParam || message.hwnd != m_hMainWnd)
      TranslateAndDispatch(&message, m_wModifierKeys);
  }
}

LRESULT CSablirox::OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A shape left owed while keys were queued is drawn once none waits,
  // in whatever loop takes them (a dialog's, a test's), not only the main one.
  if (m_bCursorTypeOwed && !qx::window::KeysWaitingHere()) UpdateCursorType();
  if (g_bMenuOpened) {
    g_bMenuOpened = 0;
    m_wModifierKeys &= static_cast<WORD>(~(kAltDown | kCtrlDown));
    UpdateCursorType();
  }
  if (Monitor_filter_local_input(message, wParam, lParam)) return 0;
  LRESULT result = 0;
  if (Hook_key_message(window, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_SIZE:
      if (!Is_shutting_down()) {
        if (m_pView) m_pView->SetFontSize(m_pView->GetFontSize());
        if (Active_session_is_web()) WebConnectionUpdateLayout(g_nActiveSession);
      }
      return 0;
    case WM_SETFOCUS:
      DropReleasedModifiers();
      UpdateSipButton();
      return 0;
    case WM_KILLFOCUS:
    case WM_HELP:
      return 0;
    case WM_PAINT: {
      RECT update;
      if (!GetUpdateRect(window, &update, FALSE) || IsRectEmpty(&update)) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (m_pView) m_pView->OnPaint(dc, paint.rcPaint);
        EndPaint(window, &paint);
      } else {
        RECT parts[qx::window::kMaxInvalidParts];
        const int partCount = qx::window::GetUpdateRects(window, parts, qx::window::kMaxInvalidParts);
        HDC dc = GetDC(window);
        if (m_pView) m_pView->OnPaint(dc, update, parts, partCount);
        ReleaseDC(window, dc);
        ValidateRect(window, nullptr);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_DRAWITEM:
      Draw_resource_image(lParam);
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Log_key_message(message == WM_KEYDOWN ? "WM_KEYDOWN" : "WM_SYSKEYDOWN", wParam, lParam, m_wModifierKeys);
      if (message == WM_SYSKEYDOWN && wParam == 0) break;
      // A key typed takes a notice of an action done away, and goes on; a
      // modifier alone is no key typed yet. (A letter comes as its
      // character only.)
      if (wParam != VK_SHIFT && wParam != VK_CONTROL && wParam != VK_MENU) Dismiss_message_lines_for_key();
      return OnKeyDown(window, message, wParam, lParam, kKeyDownFromStart);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      Log_key_message(message == WM_KEYUP ? "WM_KEYUP" : "WM_SYSKEYUP", wParam, lParam, m_wModifierKeys);
      return OnKeyUp(window, message, wParam, lParam, FALSE);
    case WM_CHAR:
    case WM_SYSCHAR:
      if (message == WM_SYSCHAR && (lParam & (LPARAM{1} << 29))) return 0;
      Log_key_message(message == WM_CHAR ? "WM_CHAR" : "WM_SYSCHAR", wParam, lParam, m_wModifierKeys);
      Dismiss_message_lines_for_key();
      return OnCharacter(window, message, wParam, lParam);
    case WM_IME_COMPOSITION:
      if (lParam & GCS_RESULTSTR) Take_ime_result(window);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) >= kCmdScreenButtonFirst && LOWORD(wParam) <= kCmdScreenButtonLast) {
        OnScreenButton(wParam, lParam);
        return 0;
      }
      break;
    case WM_TIMER:
      for (CKeyTapSequence* table : {g_pFunctionTaps, g_pAlphaTaps, g_pCustomTaps})
        if (table) table->OnTimer(wParam);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      OnViewScroll(message, wParam);
      return 0;
    case WM_MOUSEMOVE:
      if (m_pView) m_pView->OnStylusMove(wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      if (m_pView) m_pView->OnStylusDown(wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (m_pView) m_pView->OnStylusUp(wParam, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (m_pView) m_pView->OnStylusDoubleTap(wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      return OnMouseWheel(window, wParam, lParam);
    default: {
      BOOL handled = FALSE;
      const LRESULT answer = OnTerminalPrivateMessage(window, message, wParam, lParam, &handled);
      if (handled) return answer;
      break;
    }
  }
  if ((message == g_uMsgAgentShutdown && g_uMsgAgentShutdown) ||
      (message == g_uMsgDisplayMessage && g_uMsgDisplayMessage) ||
      (message == g_uMsgScanData && g_uMsgScanData)) {
    return WndProc(m_hMainWnd, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
