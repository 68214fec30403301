#include "client/net/window_title.h"

#include "client/emulation/vt_screen.h"
#include "client/shell/runtime/session.h"
#include "client/shell/startup.h"
#include "client/web/web_session_close.h"

namespace {

constexpr int kTitleSize = 100;

WCHAR g_defaultTitle[kTitleSize] = {};
bool g_defaultKept = false;

}  // namespace

void Update_window_title(int session) {
  HWND window = g_hMainWnd.load();
  if (!window) return;
  if (!g_defaultKept) {
    GetWindowTextW(window, g_defaultTitle, kTitleSize);
    g_defaultKept = true;
  }
  WCHAR title[kTitleSize];
  lstrcpynW(title, g_defaultTitle, kTitleSize);
  const SessionRecord* record = session >= 0 ? Get_session_record(session) : nullptr;
  if (record && record->type == EMULATION_VTHP) {
    const ScreenVthp* screen = Get_vthp_screen(session);
    if (screen && screen->window_title[0]) {
      MultiByteToWideChar(CP_ACP, 0, screen->window_title, -1, title, kTitleSize);
      title[kTitleSize - 1] = 0;
    }
  } else if (record && record->type == EMULATION_WEB) {
    if (const WCHAR* page = WebConnectionGetTitle(session)) lstrcpynW(title, page, kTitleSize);
  }
  WCHAR current[kTitleSize] = {};
  GetWindowTextW(window, current, kTitleSize);
  if (title[0] && lstrcmpW(title, current) != 0) SetWindowTextW(window, title);
}

void Reset_window_title() {
  g_defaultTitle[0] = 0;
  g_defaultKept = false;
}
