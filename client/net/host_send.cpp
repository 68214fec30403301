/*
 * Routes an emulation's reply bytes to one destination: the capture buffer if set, else nowhere in
 * non-host mode, else the test sink, else the session's connection. Capture comes first and
 * returns early, so captured data neither turns the scanner off nor updates the send time.
 */
#include "client/net/host_send.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/net/net_services.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

BYTE* g_pSendCaptureBuffer = nullptr;

namespace {

HostDataSink g_sink = nullptr;
void* g_sinkContext = nullptr;

}  // namespace

// Only the previous function is returned, so a caller that puts it back must supply its context
// again; a null sink restores the host route.
HostDataSink Set_host_data_sink(HostDataSink sink, void* context) {
  HostDataSink previous = g_sink;
  g_sink = sink;
  g_sinkContext = context;
  return previous;
}

void Send_host_data(int session, int appendEor, const BYTE* data, int length) {
  if (!data || length < 0) return;
  if (g_pSendCaptureBuffer) {
    // The capture buffer holds a reply line, not a screen: it keeps what
    // fits with its terminating zero.
    int kept = length < kSendCaptureBufferSize ? length : kSendCaptureBufferSize - 1;
    // A reply of 250 bytes keeps 99 and the zero. Each call writes from the start, so a later
    // reply replaces an earlier one.
    memcpy(g_pSendCaptureBuffer, data, static_cast<size_t>(kept));
    g_pSendCaptureBuffer[kept] = 0;
    return;
  }
  if (g_pSettings && !g_pSettings->ScanLockOption && session == g_nActiveSession &&
      Net_services().shell.input_is_inhibited(session)) {
    Net_services().peripherals.turn_scanner_off(0);
  }
  if (SessionRecord* record = Get_session_record(session)) Get_unix_time(&record->last_send_time);
  if (g_bNonHostMode) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, "--Not Sending data to host -- non-host mode");
  } else if (g_sink) {
    g_sink(g_sinkContext, session, appendEor, data, length);
  } else {
    Send_host_bytes(session, data, length, appendEor);
  }
  if (appendEor && Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, "      EOR APPENDED");
}
