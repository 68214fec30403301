// The reformatter hears of host data here, and the status indicators of the
// speech-to-text engine's work.
#include "client/shell/connect_notices.h"

#include <cstdio>

#include "client/display/screen_view.h"
#include "client/display/status_icons.h"
#include "client/reformat/reformat_runtime.h"
#include "client/shell/app.h"
#include "client/shell/runtime/session.h"
#include "client/shell/startup.h"

void Mark_session_new_connection(int session) { Mark_session_host_data(session); }

void Set_speech_indicator(int session, int state) {
  // Not forced: the indicator moves only once the session shows it.
  if (CScreenView* view = g_pActiveView) view->StatusIcons().SetIconState(session, state, 0);
}

void Show_session_notice(int session, const char* line1, const char* line2) {
  if (session != g_nActiveSession || !g_uMsgDisplayMessage) return;
  // The main window reads the lines when it takes the message: they stay.
  static char texts[2][21];
  static const char* lines[4] = {texts[0], texts[1], nullptr, nullptr};
  snprintf(texts[0], sizeof texts[0], "%s", line1 ? line1 : "");
  snprintf(texts[1], sizeof texts[1], "%s", line2 ? line2 : "");
  // Held for half a minute unless another message or a switch replaces it:
  // the host's next screen alone would take it away before anyone could
  // read it.
  constexpr WPARAM kHeldSeconds = 30;
  PostMessageW(Get_main_window(), g_uMsgDisplayMessage, kHeldSeconds, reinterpret_cast<LPARAM>(lines));
}
