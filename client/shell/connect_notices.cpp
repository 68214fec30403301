// The reformatter hears of host data here, and the status indicators of the
// speech-to-text engine's work.
#include "client/shell/connect_notices.h"

#include "client/display/screen_view.h"
#include "client/display/status_icons.h"
#include "client/reformat/reformat_runtime.h"
#include "client/shell/app.h"

void Mark_session_new_connection(int session) { Mark_session_host_data(session); }

void Set_speech_indicator(int session, int state) {
  // Not forced: the indicator moves only once the session shows it.
  if (CScreenView* view = g_pActiveView) view->StatusIcons().SetIconState(session, state, 0);
}
