// The main loop's step for each message (TranslateAndDispatch), the nested
// pump that dialogs and waits use (PumpMessages), and the terminal window's
// procedure as far as the application object needs it before the key paths
// are in place.
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/shell/activity.h"
#include "client/shell/app.h"
#include "client/shell/app_hooks.h"
#include "client/shell/logging.h"
#include "client/shell/startup.h"

BYTE g_bCharFromKeyDown = 0;
BYTE g_bImeComposing = 0;
BYTE g_bMenuOpened = 0;

namespace {

constexpr WORD kAltHeldOrLatched = 0x0101;
constexpr WORD kCtrlHeldOrLatched = 0x0202;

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

// Whether the queue's head is a character message that was not there
// before (by its time stamp): the translation produced it.
bool New_character_at_head(const MSG& before, bool hadBefore) {
  MSG after;
  if (!PeekMessageW(&after, nullptr, 0, 0, PM_NOREMOVE)) return false;
  if (after.message != WM_CHAR) return false;
  return !hadBefore || before.message != WM_CHAR || before.time != after.time;
}

}  // namespace

void CSablirox::TranslateAndDispatch(MSG* message, WORD modifiers) {
  if (g_pSslExtension) g_pSslExtension->AddRandomEvent(message);
  if (g_pSshExtension) g_pSshExtension->AddRandomEvent(message);
  if (Is_user_input(message->message)) Note_activity(3);
  if (message->message == kMsgVoiceEngine) Log_voice_message("Processed!", message);

  if (HWND editor = Keymap_editor_window()) {
    if (IsDialogMessageW(editor, message)) return;
  }
  if (Is_key_message(message->message) && message->message == WM_KEYDOWN && message->wParam == 0 &&
      message->lParam == 1) {
    g_bCharFromKeyDown = 1;
    TranslateMessage(message);
    DispatchMessageW(message);
    return;
  }
  if (message->message == WM_IME_STARTCOMPOSITION) g_bImeComposing = 1;
  if (message->message == WM_IME_ENDCOMPOSITION) g_bImeComposing = 0;

  const bool keyUpOrDown = message->message == WM_KEYDOWN || message->message == WM_KEYUP;
  if (!g_bImeComposing && keyUpOrDown && message->wParam != VK_PROCESSKEY) {
    if (!g_bStickyKeys && !(modifiers & (kAltHeldOrLatched | kCtrlHeldOrLatched))) {
      if (Keymap_editor_window()) {
        DispatchMessageW(message);
        return;
      }
      MSG before;
      const bool hadBefore = PeekMessageW(&before, nullptr, 0, 0, PM_NOREMOVE) != 0;
      TranslateMessage(message);
      if (message->message == WM_KEYDOWN && New_character_at_head(before, hadBefore)) return;
      DispatchMessageW(message);
      return;
    }
    const WPARAM key = message->wParam;
    if (GetMessageSource() == MSGSRC_SOFTWARE_POST && g_pActiveEmulator && key != VK_SHIFT &&
        key != VK_CONTROL && key != VK_MENU) {
      g_bCharFromKeyDown = 1;
      TranslateMessage(message);
    }
    DispatchMessageW(message);
    return;
  }
  TranslateMessage(message);
  DispatchMessageW(message);
}

// The voice engine's message stays queued for the main loop; a nested pump
// passes over it and serves the messages behind it, which would otherwise
// wait behind it until the main loop runs again.
int CSablirox::PumpMessages(int whileStopping) {
  for (;;) {
    MSG head;
    if (!PeekMessageW(&head, nullptr, 0, 0, PM_NOREMOVE)) return 0;
    if (!whileStopping && (Is_shutting_down() || !m_bRunning)) return 1;
    if (head.message == WM_QUIT) return 1;
    MSG message;
    if (head.message == kMsgVoiceEngine) {
      Log_voice_message("Detected!  Leaving in the queue.", &head);
      // Anything behind it: below its number, then above it.
      if (!PeekMessageW(&message, nullptr, 0, kMsgVoiceEngine - 1, PM_REMOVE) &&
          !PeekMessageW(&message, nullptr, kMsgVoiceEngine + 1, 0xFFFFFFFFu, PM_REMOVE)) {
        return 0;
      }
    } else if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      return 1;
    }
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return 1;
    }
    if (message.message != WM_TIMER) TranslateAndDispatch(&message, m_wModifierKeys);
  }
}

LRESULT CSablirox::OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (Hook_key_message(window, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (m_pView) m_pView->OnPaint(dc, paint.rcPaint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_SIZE:
      if (!Is_shutting_down() && m_pView) m_pView->SetFontSize(m_pView->GetFontSize());
      return 0;
    case WM_KILLFOCUS:
    case WM_HELP:
      return 0;
    default:
      break;
  }
  if ((message == g_uMsgAgentShutdown && g_uMsgAgentShutdown) ||
      (message == g_uMsgDisplayMessage && g_uMsgDisplayMessage) ||
      (message == g_uMsgScanData && g_uMsgScanData)) {
    return WndProc(m_hMainWnd, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
