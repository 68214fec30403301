/*
 * Keeps the main window's title in step with a session. The first update saves the window's own
 * title, and each update starts from that copy, puts a host or page title over it if there is one,
 * and writes only a difference. Reset_window_title drops the copy, so the next update reads the
 * window again.
 */
#include "client/net/window_title.h"

#include "client/net/net_services.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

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
    const char* hostTitle = Net_services().emulation.vthp_window_title(session);
    if (hostTitle && hostTitle[0]) {
      MultiByteToWideChar(CP_ACP, 0, hostTitle, -1, title, kTitleSize);
      // A host title too long for the buffer can leave it unterminated.
      title[kTitleSize - 1] = 0;
    }
  } else if (record && record->type == EMULATION_WEB) {
    const WCHAR* page = Net_services().web.web_connection_get_title(session);
    if (page) lstrcpynW(title, page, kTitleSize);
  }
  WCHAR current[kTitleSize] = {};
  GetWindowTextW(window, current, kTitleSize);
  if (title[0] && lstrcmpW(title, current) != 0) SetWindowTextW(window, title);
}

void Reset_window_title() {
  g_defaultTitle[0] = 0;
  g_defaultKept = false;
}
