// Until reformatting and speech are built there is nobody to tell.
#include "client/shell/connect_notices.h"

#include "client/shell/standin_notice.h"

void Mark_session_new_connection(int) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_REFORMAT, "Marking new connections for reformatting");
}

void Show_speech_indicator() {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_STT, "The speech indicator");
}
