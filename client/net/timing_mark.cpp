/*
 * Sends a timing mark request on plain telnet sessions without waiting; the host's reply comes in
 * later as an option request, which telnet_negotiation.cpp just logs.
 */
#include "client/net/timing_mark.h"

#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_negotiation.h"
#include "shared/log/logging.h"

int Telnet_send_timing_mark(int session) {
  const TcpSocketRecord* record = Get_socket_record(session);
  if (!g_bTcpLayerUp || !record || record->raw_mode || record->web_session) return 0;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, " Sending Timing Mark Request");
  const BYTE request[3] = {kTelnetIac, kTelnetDo, kOptionTimingMark};
  return Tcp_send(session, request, 3);
}
