#include "client/net/host_send.h"

#include <cstring>

#include "client/shell/helpers.h"
#include "client/shell/logging.h"
#include "client/shell/session.h"

BYTE* g_pSendCaptureBuffer = nullptr;

namespace {

HostDataSink g_sink = nullptr;
void* g_sinkContext = nullptr;
bool g_warnedNoConnection = false;

}  // namespace

HostDataSink Set_host_data_sink(HostDataSink sink, void* context) {
  HostDataSink previous = g_sink;
  g_sink = sink;
  g_sinkContext = context;
  return previous;
}

void Send_host_data(int session, int appendEor, const BYTE* data, int length) {
  if (!data || length < 0) return;
  if (g_pSendCaptureBuffer) {
    int kept = length < kSendCaptureBufferSize ? length : kSendCaptureBufferSize - 1;
    memcpy(g_pSendCaptureBuffer, data, static_cast<size_t>(kept));
    g_pSendCaptureBuffer[kept] = 0;
    return;
  }
  if (SessionRecord* record = Get_session_record(session)) {
    Get_unix_time(&record->last_send_time);
  }
  if (g_sink) {
    g_sink(g_sinkContext, session, appendEor, data, length);
  } else if (!g_warnedNoConnection) {
    g_warnedNoConnection = true;
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_TELNET,
               "No connection layer is available yet: host data is not sent");
    }
  }
  if (appendEor && Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, LOGMOD_TELNET, "      EOR APPENDED");
  }
}
