// The reformatter hears of host data here; the speech indicator has nobody
// to tell until speech is built.
#include "client/shell/connect_notices.h"

#include "client/reformat/reformat_runtime.h"
#include "client/shell/standin_notice.h"

void Mark_session_new_connection(int session) { Mark_session_host_data(session); }

void Show_speech_indicator() {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_STT, "The speech indicator");
}
