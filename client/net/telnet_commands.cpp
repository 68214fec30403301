/*
 * Sends one telnet command for a session: non-host mode and then the out-of-range wait can stop
 * it, otherwise the sink or the host gets it.
 */
#include "client/net/telnet_commands.h"

#include "client/net/rf_wait.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_negotiation.h"
#include "shared/log/logging.h"

namespace {

TelnetCommandSink g_sink = nullptr;
void* g_sinkContext = nullptr;

}  // namespace

TelnetCommandSink Set_telnet_command_sink(TelnetCommandSink sink, void* context) {
  TelnetCommandSink previous = g_sink;
  g_sink = sink;
  g_sinkContext = context;
  return previous;
}

int Send_telnet_command(int session, BYTE command) {
  if (g_bNonHostMode) {
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_TELNET, "--Not Sending telnet command to host -- non-host mode: %d", command);
    }
    return 0;
  }
  if (!Begin_rf_out_of_range_wait()) return 0;
  // Tested after both checks, so a sink misses whatever they stop.
  if (g_sink) {
    g_sink(g_sinkContext, session, command);
    // IAC plus the command byte make two bytes.
    return 2;
  }
  return Telnet_send_command_code(session, command);
}
