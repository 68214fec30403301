// The reformatter hears of host data here; the speech indicator has nobody
// to tell until the status indicators are built.
#include "client/shell/connect_notices.h"

#include "client/reformat/reformat_runtime.h"
#include "client/shell/standin_notice.h"

namespace {
bool g_warned = false;
}  // namespace

void Mark_session_new_connection(int session) { Mark_session_host_data(session); }

void Show_speech_indicator() { Warn_not_available_once(&g_warned, LOGMOD_STT, "The speech indicator"); }

void Set_speech_indicator(int, int) { Warn_not_available_once(&g_warned, LOGMOD_STT, "The speech indicator"); }
