// ida: actions as a browser, a scan or an action text asks for them. Most
// are queued and performed one per idle pass on the main thread, outside
// the browser's event handling.
#include "client/runtime/active_state.h"
#include "client/runtime/app_messages.h"
#include "client/runtime/startup_state.h"
#include "client/web/ida_actions.h"

#include <iterator>

#include "client/display/etn_emulator.h"
#include "shared/sip/sip.h"
#include "client/net/monitor_notify.h"
#include "client/net/monitor_server.h"
#include "client/peripherals/scanner_interface.h"
#include "client/runtime/beeps.h"
#include "client/runtime/keyboard_mode.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/web/browser.h"
#include "platform/html/origin.h"
#include "client/web/web_connections.h"
#include "client/web/web_services.h"

namespace {

// Two null arguments count as equal, but a null never equals a text, not even an empty one; the
// early return also keeps null away from wcscmp.
bool Same_argument(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return a == b;
  return wcscmp(a, b) == 0;
}

// The box is modal, so the action that raised it does not finish until the person closes it.
void Show_ida_error(const WCHAR* text) {
  Message_box(Get_terminal_window(), text, u"IDA Error", MB_OK | MB_ICONSTOP);
}

// Puts the SIP away before the on-screen keyboard comes up, so the two are not asked for together.
// The emulator's keyboard file is reloaded only when the mode really changes: a second numeric
// request in a row just shows the keyboard again.
void Keyboard_layout(int numeric) {
  ShowSIPForced(0);
  if (g_nKeyboardMode != numeric) {
    g_nKeyboardMode = numeric;
    if (g_pActiveEmulator) g_pActiveEmulator->LoadKeyboardFile(0);
  }
  Web_services().toggle_on_screen_keyboard(1);
}

// Works in two halves. The mode is recorded on the browser (when one is passed) even if its
// session is in the background; the scanner itself is touched only for the active session, so a
// background page cannot change the scanner under the session in front.
void Scanner_action(CBrowser* browser, int code, bool active) {
  if (browser) browser->SetScannerMode(code == kIdaScannerEnable ? 0 : code == kIdaScannerDisable ? 1 : 3);
  if (!g_pScannerExtension || !active) return;
  if (code == kIdaScannerEnable) {
    g_pScannerExtension->SetScannerState(2, FALSE);
    g_pScannerExtension->DisableTrigger(TRUE);
  } else if (code == kIdaScannerDisable) {
    g_pScannerExtension->SetScannerState(1, FALSE);
    g_pScannerExtension->DisableTrigger(FALSE);
  } else {
    g_pScannerExtension->PauseForwardTrigger(0);
  }
}

// Expects only the enable and disable codes of back, forward, home and zoom; Browser_action has
// dealt with the other codes before it calls this.
void Set_enabled_flag(CBrowser* browser, int code) {
  const bool enable = code == kIdaBackEnable || code == kIdaForwardEnable || code == kIdaHomeEnable ||
                      code == kIdaZoomEnable;
  // Each test relies on the codes being numbered in the order back, forward, home, zoom, with each
  // disable code last in its group. kIdaForwardDisable, for example, is above kIdaBackDisable but
  // not above itself, so it picks m_bForwardEnabled, which then gets 0. Renumbering the codes
  // would change the wrong flag.
  int* flag = code <= kIdaBackDisable      ? &browser->m_bBackEnabled
              : code <= kIdaForwardDisable ? &browser->m_bForwardEnabled
              : code <= kIdaHomeDisable    ? &browser->m_bHomeEnabled
                                           : &browser->m_bZoomEnabled;
  *flag = enable ? 1 : 0;
  // Comes after the flag is written, so that whatever reacts to the change finds the new value.
  WebConnectionStateChanged();
}

void Activate_session(int session) {
  // `session` counts from 0 and the message from 1. With two sessions open, index 2 fails since 1
  // < 2, and the text names Session 3. Index 0 skips the test and is always passed on.
  if (session > 0 && g_nSessionCount - 1 < session) {
    WCHAR text[64];
    StringCchPrintfW(text, std::size(text), u"Session %d Is Not Available!", session + 1);
    Show_ida_error(text);
    return;
  }
  Web_services().set_active_emulator(session);
}

// Whether a page of `origin` (empty: no page asked) may send the browser
// to `url`, as its links may.
bool Page_may_go(const std::u16string& origin, const char* url) {
  if (origin.empty()) return true;
  if (!url) return false;
  // Only the scheme matters to the rule, and it is ASCII.
  std::u16string wide;
  // The cast through unsigned char stops sign extension: where char is signed, byte 0xE9 would
  // otherwise become 0xFFE9 instead of 0x00E9.
  for (const char* at = url; *at; ++at) wide += char16_t(static_cast<unsigned char>(*at));
  return qx::html::MayLoad(origin, wide);
}

// The actions that need a browser. A page's Back and Forward meet the
// rule its history.back() meets; its Home, the rule its links meet.
void Browser_action(CBrowser* browser, int code, const std::u16string& origin) {
  switch (code) {
    case kIdaReprint:
      browser->Reprint();
      return;
    case kIdaBack:
    case kIdaForward: {
      const int step = code == kIdaBack ? -1 : 1;
      // A page's request carries its origin along, so that the step can be judged against it; a
      // request with no origin takes the plain GoBack or GoForward.
      if (!origin.empty()) {
        browser->GoByAsPage(step, origin);
      } else if (step < 0) {
        browser->GoBack();
      } else {
        browser->GoForward();
      }
      return;
    }
    case kIdaStop:
      browser->Stop();
      return;
    case kIdaRefresh:
      browser->Refresh();
      return;
    case kIdaHome:
      if (Page_may_go(origin, browser->m_pszHomeUrl)) browser->GoHome();
      return;
    case kIdaZoomIn:
      // No upper limit is applied here, whereas zooming out stops at level 0 below.
      browser->SetZoomLevel(browser->GetZoomLevel(0) + 1, 1);
      return;
    case kIdaZoomOut: {
      const int level = browser->GetZoomLevel(0);
      if (level >= 1) browser->SetZoomLevel(level - 1, 1);
      return;
    }
    default:
      break;
  }
  // The five level codes are consecutive, so the distance from kIdaZoomLevel0 is the level itself:
  // kIdaZoomLevel4 gives 4.
  if (code >= kIdaZoomLevel0 && code <= kIdaZoomLevel4) {
    browser->SetZoomLevel(code - kIdaZoomLevel0, 1);
  } else {
    Set_enabled_flag(browser, code);
  }
}

}  // namespace

// Takes ownership of `argument` on every path: the early return frees it, and each case ends in a
// break that leads to the one release at the bottom. A new case must break too, not return, or the
// argument leaks.
void PerformIdaAction(CBrowser* browser, int code, WCHAR* argument, bool keepScannerMode,
                      const std::u16string& origin) {
  const bool initialised = browser && browser->IsInitialized();
  // The codes from kIdaReprint to kIdaZoomOut act on the browser itself, so they are dropped
  // without one that is initialised. This check is also what lets Browser_action use its pointer
  // without testing it.
  if (code >= kIdaReprint && code <= kIdaZoomOut && !initialised) {
    Free_ida_argument(argument);
    return;
  }
  // Without a browser the action counts as meant for the active session, so `active` is then true.
  const int session = browser ? browser->GetSessionIndex() : g_nActiveSession;
  const bool active = session == g_nActiveSession;
  // The monitor is told before the action runs, while the argument still exists.
  if (initialised) Monitor_notify_browser_state(session, code, argument);
  if (code >= kIdaInvalid && Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_WEB, "%s", Ida_action_name(code));
  switch (code) {
    case kIdaInvalid:
      // The argument here is the finished message that ParseIdaLink built. In monitor control mode
      // no box is shown, and the text is just freed.
      if (argument && !Monitor_control_mode()) Show_ida_error(argument);
      break;
    case kIdaProgramExit:
      // Posted rather than sent, so this function returns and frees its argument before the main
      // window handles the exit.
      PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
      break;
    case kIdaProgramExitPrompt:
      if (Message_box(Get_main_window(), u"Are you sure you want to exit the application?", u"Confirm Exit",
                      MB_YESNO) == IDYES) {
        PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
      }
      break;
    case kIdaWarmBoot:
    case kIdaWarmBootPrompt:
      Web_services().warm_boot_device(code == kIdaWarmBootPrompt);
      break;
    case kIdaColdBoot:
    case kIdaColdBootPrompt:
      Web_services().cold_boot_device(code == kIdaColdBootPrompt);
      break;
    case kIdaSessionDisconnect:
    case kIdaSessionDisconnectPrompt:
      if (active) {
        // A background session's request is ignored, because the command goes to the main window
        // and names no session.
        SendMessageW(Get_main_window(), WM_COMMAND,
                     code == kIdaSessionDisconnect ? kCmdDisconnectNow : kCmdDisconnect, 0);
      }
      break;
    case kIdaSessionPrevious:
      Web_services().process_command_key(0x8200);
      break;
    case kIdaSessionNext:
      Web_services().process_command_key(0x8300);
      break;
    case kIdaSipShow:
      if (active && !IsSIPVisible()) {
        Web_services().toggle_on_screen_keyboard(0);
        ShowSIPForced(1);
      }
      break;
    case kIdaSipHide:
      if (active && IsSIPVisible()) ShowSIPForced(0);
      break;
    case kIdaSipToggle:
      if (active) {
        Web_services().toggle_on_screen_keyboard(0);
        // Visibility is read after the on-screen keyboard was put away, so the toggle goes by the
        // SIP's state at that moment.
        ShowSIPForced(IsSIPVisible() ? 0 : 1);
      }
      break;
    case kIdaKeyboardShow:
    case kIdaKeyboardNumeric:
      if (active) Keyboard_layout(code == kIdaKeyboardNumeric ? 1 : 0);
      break;
    case kIdaKeyboardHide:
      if (active) Web_services().toggle_on_screen_keyboard(0);
      break;
    case kIdaScannerEnable:
    case kIdaScannerDisable:
    case kIdaScannerPauseForward:
      // Passing null for the browser is how keepScannerMode takes effect: Scanner_action then
      // skips the stored mode but still drives the scanner.
      Scanner_action(keepScannerMode ? nullptr : browser, code, active);
      break;
    case kIdaSuspend:
    case kIdaSuspendPrompt:
      Web_services().suspend_device(code == kIdaSuspendPrompt, 0, 0);
      break;
    case kIdaBeep:
      Message_beep();
      break;
    case kIdaErrorBeep:
      Error_beep();
      break;
    default:
      // The session codes are consecutive, so kIdaSession1 to kIdaSession4 become the indexes 0 to
      // 3.
      if (code >= kIdaSession1 && code <= kIdaSession4) {
        Activate_session(code - kIdaSession1);
      } else if (code >= kIdaReprint && code <= kIdaZoomOut) {
        Browser_action(browser, code, origin);
      }
      break;
  }
  Free_ida_argument(argument);
}

CDeferredActionQueue::~CDeferredActionQueue() { Clear(); }

// Owns `argument` from the call on: it is either stored in the queue or freed here. Only the
// newest entry is compared, so A, A becomes one entry while A, B, A stays three. The origin counts
// as well: the same action asked for by two different pages is kept twice.
void CDeferredActionQueue::Push(CBrowser* browser, int code, WCHAR* argument, bool keepScannerMode,
                                const std::u16string& origin) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const bool full = m_nCount >= kCapacity;
    const Entry* last = m_nCount ? &m_entries[m_nCount - 1] : nullptr;
    const bool repeated =
        last && last->browser == browser && last->code == code && Same_argument(last->argument, argument) &&
        last->keepScannerMode == keepScannerMode && last->origin == origin;
    if (!full && !repeated) {
      m_entries[m_nCount++] = Entry{browser, code, argument, keepScannerMode, origin};
      return;
    }
  }
  Free_ida_argument(argument);
}

// Copies the oldest entry, performs it with the lock released, then removes it. The lock must be
// free meanwhile because an action may come back to Push, Clear or RemoveBrowser, and the mutex is
// not recursive.
bool CDeferredActionQueue::PerformNext() {
  Entry entry;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // m_bRunning turns away a nested call, as when an action shows a message box and its message
    // loop reaches another idle pass; the same entry would otherwise be performed twice.
    if (m_nCount == 0 || m_bRunning) return false;
    m_bRunning = true;
    entry = m_entries[0];
  }
  // The browser may have closed since the entry was queued. Such an entry, or one without a
  // browser, only has its argument freed, yet it still counts as taken.
  if (entry.browser && Is_browser_in_table(entry.browser)) {
    PerformIdaAction(entry.browser, entry.code, entry.argument, entry.keepScannerMode, entry.origin);
  } else {
    Free_ida_argument(entry.argument);
  }
  std::lock_guard<std::mutex> hold(m_lock);
  // The entry is still the oldest: Clear keeps a running entry.
  if (m_nCount > 0) {
    // Moves the later entries down one place, including those pushed while the action ran, so the
    // order of arrival is kept.
    for (int i = 1; i < m_nCount; ++i) m_entries[i - 1] = m_entries[i];
    --m_nCount;
  }
  m_bRunning = false;
  return true;
}

void CDeferredActionQueue::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  // An entry being performed owns its argument until it is done.
  const int first = m_bRunning && m_nCount > 0 ? 1 : 0;
  // With three entries and the first one running, this frees the arguments of the second and third
  // and leaves a count of 1, which PerformNext brings to 0 when the action ends.
  for (int i = first; i < m_nCount; ++i) Free_ida_argument(m_entries[i].argument);
  m_nCount = first;
}

void CDeferredActionQueue::RemoveBrowser(CBrowser* browser) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < m_nCount; ++i) {
    // Entries are not taken out, so the positions that a running PerformNext depends on stay as
    // they are; PerformNext later discards the nameless ones and frees their arguments.
    if (m_entries[i].browser == browser) m_entries[i].browser = nullptr;
  }
}

// Includes the entry being performed, which leaves the queue only once its action is done.
int CDeferredActionQueue::Count() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_nCount;
}
