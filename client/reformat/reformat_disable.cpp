// Until the reformatting runtime keeps a shown layout per session there is
// nothing to turn off.
#include "client/reformat/reformat_disable.h"

#include "client/shell/session.h"
#include "client/shell/standin_notice.h"

void Disable_reformatting(int session) {
  static bool warned = false;
  Warn_not_available_once(&warned, LOGMOD_REFORMAT, "Turning screen reformatting off");
  if (session == g_nActiveSession && Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_REFORMAT, "Reformatting is disabled.");
  }
}
