// Until speech is built there is nobody to tell.
#include "client/shell/connect_notices.h"

#include "client/shell/standin_notice.h"

void Show_speech_indicator() {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_STT, "The speech indicator");
}
