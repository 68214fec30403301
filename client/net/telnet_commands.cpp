// Until the connection layer comes, commands go to the installed sink, or
// nowhere with one warning.
#include "client/net/telnet_commands.h"

#include "client/net/rf_wait.h"
#include "client/shell/standin_notice.h"

namespace {

TelnetCommandSink g_sink = nullptr;
void* g_sinkContext = nullptr;
bool g_warned = false;

}  // namespace

TelnetCommandSink Set_telnet_command_sink(TelnetCommandSink sink, void* context) {
  TelnetCommandSink previous = g_sink;
  g_sink = sink;
  g_sinkContext = context;
  return previous;
}

void Send_telnet_command(int session, BYTE command) {
  if (!Begin_rf_out_of_range_wait()) return;
  if (g_sink) {
    g_sink(g_sinkContext, session, command);
    return;
  }
  Warn_not_available_once(&g_warned, LOGMOD_TELNET, "sending telnet commands");
}
