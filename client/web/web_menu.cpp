// The browser commands of the menus: their states, the context menu over a
// page, the commands of the on-screen buttons of a page, and the client's
// modifier state as the browser hosts read and set it.
#include "client/runtime/startup_state.h"
#include "client/web/web_menu.h"

#include "client/display/screen_button.h"
#include "client/display/screen_view.h"
#include "client/net/monitor_server.h"
#include "client/runtime/activity.h"
#include "client/runtime/modifier_keys.h"
#include "client/runtime/resource_ids.h"
#include "client/web/browser.h"
#include "client/web/web_connections.h"
#include "client/web/web_services.h"

namespace {

// The eleven ids from 40186 to 40196 are walked as one range when check marks are cleared or the
// menu is grayed. 40189 lies in that range without a constant of its own, so with a browser
// present only its check mark is touched.
constexpr UINT kBack = 40186;
constexpr UINT kForward = 40187;
constexpr UINT kStop = 40188;
constexpr UINT kHome = 40190;
constexpr UINT kExtra = 40191;
constexpr UINT kZoomFirst = 40192;
constexpr UINT kZoomLast = 40196;
constexpr UINT kFirstCommand = 40186;
constexpr UINT kLastCommand = 40196;
constexpr int kFirstButtonCommand = 43000;
constexpr int kLastButtonCommand = 43999;

// 1 while a context menu is up. It is changed only through interlocked calls, so of two requests
// just one gets to open the menu.
volatile LONG g_bContextMenuOpen = 0;

void Enable(HMENU menu, UINT command, bool enabled) {
  EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

}  // namespace

// Check marks are cleared before anything else, because the same menu may carry the zoom mark of
// an earlier call. Without a browser the whole range is grayed and the call ends there.
void WebConnectionUpdateMenu(int session, HMENU menu) {
  if (!menu) return;
  for (UINT command = kFirstCommand; command <= kLastCommand; ++command) {
    CheckMenuItem(menu, command, MF_BYCOMMAND | MF_UNCHECKED);
  }
  CBrowser* browser = Web_browser(session);
  if (!browser) {
    for (UINT command = kFirstCommand; command <= kLastCommand; ++command) Enable(menu, command, false);
    return;
  }
  Enable(menu, kBack, browser->CanGoBack() != 0);
  Enable(menu, kForward, browser->CanGoForward() != 0);
  Enable(menu, kStop, browser->CanStop() != 0);
  Enable(menu, kHome, browser->CanGoHome() != 0);
  Enable(menu, kExtra, browser->CanExtraCommand() != 0);
  const bool zoom = browser->IsZoomEnabled() != 0;
  for (UINT command = kZoomFirst; command <= kZoomLast; ++command) Enable(menu, command, zoom);
  const int level = browser->GetZoomLevel(0);
  // Levels 0 to 4 map onto commands 40192 to 40196, so level 2 marks 40194. A level outside that
  // range leaves no zoom item marked.
  if (level >= 0 && level <= static_cast<int>(kZoomLast - kZoomFirst)) {
    CheckMenuRadioItem(menu, kZoomFirst, kZoomLast, kZoomFirst + level, MF_BYCOMMAND);
  }
}

void WebConnectionShowContextMenu(int session, int x, int y) {
  if (Monitor_control_mode()) return;
  // TrackPopupMenu runs its own message loop, so another request can arrive before it returns.
  // That request finds 1 here and leaves.
  if (InterlockedCompareExchange(&g_bContextMenuOpen, 1, 0) != 0) return;
  if (HMENU loaded = LoadMenuW(Get_resource_module(), MAKEINTRESOURCEW(IDR_WEB_MENU))) {
    if (HMENU popup = GetSubMenu(loaded, 0)) {
      WebConnectionUpdateMenu(session, popup);
      TrackPopupMenu(popup, TPM_RIGHTALIGN, x, y, 0, Get_main_window(), nullptr);
    }
    // Destroying the loaded menu also destroys its submenu, so the popup needs no call of its own.
    DestroyMenu(loaded);
  }
  InterlockedExchange(&g_bContextMenuOpen, 0);
}

int DispatchWebMenuCommand(int session, int command, int source) {
  Note_activity(3);
  if (command < kFirstButtonCommand || command > kLastButtonCommand) return 0;
  CScreenView* view = Web_services().view();
  CScreenButton* button = view ? view->FindButton(command) : nullptr;
  if (!button || !button->m_pCallback) return 0;
  if (HWND document = WebConnectionGetDocumentWindow(session)) SetFocus(document);
  // The focus has already moved to the page's document, even when the callback is held back here.
  // The command still counts as taken: the result is 1 either way.
  if (!(Monitor_control_mode() && source != -1)) button->m_pCallback(command, button->m_dwUserValue);
  return 1;
}

void GetModifierKeyState(int* ctrl, int* alt, int* shift) {
  const WORD keys = Web_services().modifier_keys();
  if (ctrl) *ctrl = (keys & kCtrlDown) ? 1 : 0;
  if (alt) *alt = (keys & kAltDown) ? 1 : 0;
  if (shift) *shift = (keys & kShiftDown) ? 1 : 0;
}

void SetModifierKeyState(int ctrl, int alt, int shift) {
  const WebServices& services = Web_services();
  const WORD before = services.modifier_keys();
  // The full masks are cleared but only held bits are set below, so a latched Ctrl becomes held
  // with `ctrl` set and disappears without it. Other bits of the word are kept.
  WORD keys = before & static_cast<WORD>(~(kCtrlDown | kAltDown | kShiftDown));
  if (ctrl) keys |= kCtrlHeldBit;
  if (alt) keys |= kAltHeldBit;
  if (shift) keys |= kShiftHeldBit;
  services.set_modifier_keys(keys);
  if (keys != before) services.update_cursor_type();
}
