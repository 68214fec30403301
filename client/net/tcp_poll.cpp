#include "client/net/tcp_poll.h"

#include <cstring>

#include "client/net/ferrogate_frames.h"
#include "client/net/ferrogate_handshake.h"
#include "client/net/monitor_messages.h"
#include "client/net/tcp_events.h"
#include "client/net/tcp_send.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_filter.h"
#include "client/net/telnet_session.h"
#include "client/net/terminal_types.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

namespace {

constexpr int kSelectWaitSeconds = 3;
constexpr int kHandshakeFirstPart = 10;
constexpr int kHandshakeErrorSize = 200;
constexpr DWORD kClosedOnReadValue = 10101;
constexpr BYTE kIac = 255;
constexpr BYTE kEor = 239;

// The shared read buffer: bytes held for one session are delivered before
// that session's socket is read again. Beside a read's 2000 bytes it has
// room for a 255 that the receive filter puts back in front (held from the
// previous read) and for a record's terminating zero.
constexpr int kReadBufferCapacity = kReadBufferSize + 1;
BYTE g_readBuffer[kReadBufferCapacity + 1];
int g_readSession = -1;
int g_readOffset = 0;
int g_readHeld = 0;
bool g_readInProgress = false;
// The last read held telnet commands and no host data: the host waits for
// the answers already sent before it takes its next step.
bool g_negotiationRead = false;
// The connection was made in this pass: a host starts its negotiation (or
// greets) as soon as it accepts, so its first bytes are waited for too.
bool g_justConnected = false;
// Host data has reached the session on its connection: negotiation after
// it (a timing mark, say) is answered at the tick, and a host that keeps
// sending single commands cannot hold the main thread in waits.
bool g_hostDataDelivered[kMaxSessions] = {};
// A read stopped on the pass's budget since the main loop last asked.
bool g_hostDataWaiting = false;
// The end of a connection found in the pass that delivered its last data,
// told in the next pass (0: none, else the event + 1): the session shows
// the host's last words (an SSH or proxy refusal is such text) before its
// close takes the screen away.
int g_endHeld[kMaxSessions] = {};
// How long one pass may wait for a host's next negotiation step (the steps
// come back within a round trip; the idle tick stays).
constexpr DWORD kNegotiationWaitMs = 40;

void Log(DWORD level, const char* format, int value) {
  if (Log_enabled(level)) Log_line(level, LOGMOD_TELNET, format, value);
}

int64_t Now() { return Get_unix_time(nullptr); }

bool Timed_out(const TcpSocketRecord* record) {
  return Now() - record->connect_start > kConnectTimeoutSeconds;
}

SOCKET Socket_of(const TcpSocketRecord* record) {
  return record->socket >= 0 ? SOCKET(record->socket) : INVALID_SOCKET;
}

void Event(int session, int event) { Tcp_event(session, event, nullptr, 0); }

void Close_and_report(int session, int reason, int value, int event) {
  Tcp_close_connection(session, reason, value);
  Event(session, event);
}

bool Current_entry_is_proxy(int session) {
  const TelnetSession* telnet = Get_telnet_session(session);
  if (!telnet) return false;
  int entry = telnet->current_server_entry;
  return entry >= 0 && entry < kMaxServerEntries &&
         telnet->server_entries[entry].Ferrogate_nType >= kServerEntryFirstProxy;
}

void Resume_pending_again(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  if (telnet && telnet->resume_state == kResumeConnecting) telnet->resume_state = kResumePending;
}

void Report_connected(int session, TcpSocketRecord* record) {
  record->state = SOCKET_CONNECTED;
  Monitor_send_socket_record(session, record);
  Event(session, TCP_EVENT_CONNECTED);
}

// The next step once the socket (and SSL or SSH) stands: the proxy
// handshake, or data.
void Link_ready(int session, TcpSocketRecord* record) {
  if (record->handshake_text) {
    record->state = SOCKET_HANDSHAKE;
  } else {
    Report_connected(session, record);
  }
}

bool Open_ssl_link(int session, TcpSocketRecord* record) {
  char identity[96];
  qx_snprintf(identity, sizeof identity, "%d;%X:%s", session + 1, unsigned(record->port),
              record->host_name_text);
  TunnelLink* link = Session_link_open_ssl(record->link, Socket_of(record), record->ssl_mode == 2, 0,
                                           identity, session);
  if (!link) return false;
  record->link = link;
  return true;
}

void Poll_connecting(int session, TcpSocketRecord* record) {
  SOCKET s = Socket_of(record);
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  // A young connect may wait here; later passes stay short.
  timeval wait{Now() - record->connect_start < kSelectWaitSeconds ? kSelectWaitSeconds : 0, 0};
  int result = select(0, nullptr, &writable, &failed, &wait);
  if (result == SOCKET_ERROR) {
    int error = WSAGetLastError();
    Log(LOG_INFO, "EST CONNECT:  Connection failed %d", error);
    Close_and_report(session, CLOSE_ERROR, error, TCP_EVENT_LOST);
    return;
  }
  if (result == 0) {
    if (Timed_out(record)) {
      Log(LOG_INFO, "EST CONNECT:  Timeout for session %d", session);
      Close_and_report(session, CLOSE_NO_TRAFFIC, 0, TCP_EVENT_TIMED_OUT);
    }
    return;
  }
  if (FD_ISSET(s, &writable)) {
    if (record->ssl_mode) {
      if (Open_ssl_link(session, record)) {
        record->state = SOCKET_SSL;
        Log(LOG_INFO, "EST CONNECT: Connected for session %d, Negotiating SSL", session);
      } else {
        Log(LOG_INFO, "EST CONNECT: Connection failed (SSL) %d", session);
        Close_and_report(session, CLOSE_SSL, 0, TCP_EVENT_LOST);
      }
    } else if (record->handshake_text) {
      record->state = SOCKET_HANDSHAKE;
      Log(LOG_INFO, "EST CONNECT: Connected for session %d, Negotiating Ferrogate Handshake", session);
    } else {
      Log(LOG_INFO, "EST CONNECT:  Connected for session %d", session);
      Report_connected(session, record);
    }
    return;
  }
  int error = 0, length = sizeof error;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) error = 0;
  Resume_pending_again(session);
  if (error == WSAECONNREFUSED) {
    Log(LOG_INFO, "EST CONNECT:  Refused for session %d", session);
    Close_and_report(session, CLOSE_REFUSED, error, TCP_EVENT_REFUSED);
  } else if (error == WSAETIMEDOUT) {
    Log(LOG_INFO, "EST CONNECT:  Connection timed out %d", session);
    Close_and_report(session, CLOSE_NO_TRAFFIC, 0, TCP_EVENT_TIMED_OUT);
  } else {
    Log(LOG_INFO, "EST CONNECT:  Connection failed %d", error);
    Close_and_report(session, CLOSE_ERROR, error, TCP_EVENT_LOST);
  }
}

void Poll_ssl(int session, TcpSocketRecord* record) {
  int result = Session_link_test(record->link);
  if (result == 2) {
    Link_ready(session, record);
  } else if (result != 0) {
    Log(LOG_INFO, "EST CONNECT:  Connection failed (SSL) %d", session);
    Close_and_report(session, CLOSE_SSL, 0, result == 1 ? TCP_EVENT_SSL_VERIFY : TCP_EVENT_SSL_ERROR);
  } else if (Timed_out(record)) {
    Log(LOG_INFO, "EST CONNECT:  Timeout for (SSL) session %d", session);
    Close_and_report(session, CLOSE_NO_TRAFFIC, 0, TCP_EVENT_TIMED_OUT);
  }
}

// An SSH negotiation that never ends would hold the session forever: it
// gets the same time as a connect.
void Poll_ssh(int session, TcpSocketRecord* record) {
  int result = Session_link_test(record->link);
  if (result == 2) {
    Link_ready(session, record);
  } else if (result != 0) {
    Log(LOG_INFO, "EST CONNECT:  Connection failed (SSH) %d", session);
    Close_and_report(session, CLOSE_SSH, 0, TCP_EVENT_SSH_FAILED);
  } else if (Timed_out(record)) {
    Log(LOG_INFO, "EST CONNECT:  Timeout for (SSH) session %d", session);
    Close_and_report(session, CLOSE_NO_TRAFFIC, 0, TCP_EVENT_TIMED_OUT);
  }
}

void Handshake_failed(int session, const char* format) {
  Log(LOG_INFO, format, session);
  Close_and_report(session, CLOSE_HANDSHAKE, 0, TCP_EVENT_LOST);
}

void Poll_handshake(int session, TcpSocketRecord* record) {
  SOCKET s = Socket_of(record);
  int error = 0;
  if (record->handshake_phase == 0) {
    int length = int(strlen(record->handshake_text));
    int written = Session_socket_write(record->link, s, reinterpret_cast<const BYTE*>(record->handshake_text),
                                       DWORD(length), &error, session, 1);
    if (written < length) {
      Handshake_failed(session, "EST CONNECT: Connection failed (Send Handshake) %d");
      return;
    }
    record->handshake_phase = 1;
  }
  int wanted = record->handshake_phase == 1 ? kHandshakeFirstPart : record->handshake_outstanding;
  if (wanted > kReadBufferSize) wanted = kReadBufferSize;
  BYTE reply[kReadBufferSize];
  int got = wanted > 0 ? Session_socket_read(record->link, s, reply, DWORD(wanted), &error, session, 1) : -1;
  if (got > 0) {
    int outstanding = 0;
    char errorText[kHandshakeErrorSize] = {};
    if (!Ferrogate_parse_handshake_reply(session, reply, got, &outstanding, errorText, sizeof errorText)) {
      Handshake_failed(session, "EST CONNECT:  Connection failed (Receive Handshake Bad Data) %d");
      TelnetSession* telnet = Get_telnet_session(session);
      if (telnet && errorText[0]) {
        // The proxy's text names the host: the status line stays within its
        // 80 bytes whatever the name's length.
        qx_snprintf(telnet->status_text, sizeof telnet->status_text, errorText, telnet->display_name);
        if (session == g_nActiveSession) g_bDisplayUpdateRequested = 1;
      }
      return;
    }
    if (outstanding > 0) {
      record->handshake_phase = 2;
      record->handshake_outstanding = outstanding;
    } else {
      Report_connected(session, record);
      return;
    }
  } else if (got == 0) {
    Handshake_failed(session, "EST CONNECT:  Connection failed (Receive Handshake Socket Closed) %d");
    return;
  } else if (error != WSAEWOULDBLOCK && wanted > 0) {
    Handshake_failed(session, "EST CONNECT:  Connection failed (Receive Handshake Socket Error) %d");
    return;
  }
  if (Timed_out(record)) {
    Log(LOG_INFO, "EST CONNECT:  Timeout waiting for Ferrogate handshake session %d", session);
    Close_and_report(session, CLOSE_NO_TRAFFIC, 0, TCP_EVENT_TIMED_OUT);
  }
}

const char* Read_error_reason(int error) {
  switch (error) {
    case WSAEINTR: return "REASON:  Current operation was interrupted.";
    case WSAENOTSOCK: return "REASON:  Invalid socket descriptor for reading.";
    case WSAENOTCONN: return "REASON:  Socket not connected.";
    case kFerrogateCrcError: return "REASON:  Ferrogate data checksum was incorrect.";
    case kFerrogateProtocolError: return "REASON:  Ferrogate protocol error.";
    case kFerrogateDecompressionError: return "REASON:  Ferrogate decompression error.";
    default: return nullptr;
  }
}

// Reads the socket into the shared buffer; the record's count, or the
// result of Tcp_read when nothing is held.
int Fill_read_buffer(int session, TcpSocketRecord* record) {
  int error = 0;
  int got = Ferrogate_read_frame(record->link, Socket_of(record), g_readBuffer, kReadBufferSize, &error, session);
  if (got == kFrameIncomplete) return 0;
  if (got > 0) {
    if (TelnetSession* telnet = Get_telnet_session(session)) telnet->bytes_received += DWORD(got);
    record->host_data_seen = 1;
    Monitor_send_message(100, DWORD(session), g_readBuffer, DWORD(got));
    if ((!record->raw_mode && memchr(g_readBuffer, kIac, size_t(got))) || record->iac_pending ||
        record->held_count > 0) {
      if (Log_enabled(LOG_VERBOSE)) {
        Log_hex_dump(LOGMOD_TELNET, g_readBuffer, DWORD(got), "Raw data from Server with TELNET commands");
      }
      Telnet_end_of_record(record, g_readBuffer, &got, kReadBufferCapacity);
      // The negotiation may have ended the connection: nothing is delivered.
      if (record->state != SOCKET_CONNECTED) return -3;
      if (got <= 0) {
        g_negotiationRead = true;
        return 0;
      }
    }
    g_readSession = session;
    g_readOffset = 0;
    g_readHeld = got;
    return got;
  }
  if (got == 0) {
    Monitor_send_value(103, DWORD(session), kClosedOnReadValue, nullptr, 0);
    if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_TELNET, "ACTION: Found that socket is closed upon read.");
    Tcp_close_connection(session, CLOSE_FOUND_CLOSED, error);
    return -1;
  }
  if (error == WSAEWOULDBLOCK) return 0;
  g_nTcpLastError = error;
  Log(LOG_WARNING, "ERROR: SOREAD error encountered for session %d", session);
  const char* reason = Read_error_reason(error);
  if (reason) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_TELNET, "%s", reason);
  } else {
    Log(LOG_WARNING, "Received unknown SOREAD error code: %d", error);
  }
  if (Current_entry_is_proxy(session)) Get_telnet_session(session)->resume_state = kResumePending;
  Monitor_send_value(103, DWORD(session), DWORD(error), nullptr, 0);
  Tcp_close_connection(session, CLOSE_READ_ERROR, error);
  return -2;
}

// Waits, within what is left of the pass's allowance, for the host's next
// bytes; true when they have come.
bool Next_step_arrived(int session, DWORD started) {
  const TcpSocketRecord* record = Get_socket_record(session);
  if (!record || record->state != SOCKET_CONNECTED) return false;
  const DWORD waited = GetTickCount() - started;
  if (waited >= kNegotiationWaitMs) return false;
  const DWORD rest = kNegotiationWaitMs - waited;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Socket_of(record), &readable);
  timeval wait{0, long(rest * 1000)};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

// Where a session's current record stands: the bytes of it counted so far
// (undoubled, over every read since it began) and its first four bytes.
struct RecordProgress {
  int before = 0;
  BYTE header[4] = {};
};
RecordProgress g_recordProgress[kMaxSessions];

// The record's length as its first two bytes give it.
int Stated_length(const RecordProgress& progress) { return (progress.header[0] << 8) | progress.header[1]; }

// A 5250 record says its length and carries the GDS identifier 12 A0; one
// without it (random bytes, or a mark within its first four bytes) gives
// no length to go by.
bool Trusted_length(const RecordProgress& progress) {
  return progress.before >= 4 && progress.header[2] == 0x12 && progress.header[3] == 0xA0;
}

// Counts the bytes up to the record's IAC EOR into `progress`; 1 with its
// position when they hold it. For 5250 the mark ends the record where its
// length says, or past that length (the length was wrong); before it, the
// mark is data. With `lengthAlways` the first two bytes are the length
// whatever follows them; otherwise a record without a 5250 header ends at
// its first mark, as a 3270 record does.
int Find_record_end(const BYTE* data, int length, int* position, int is3270, bool lengthAlways,
                    RecordProgress* progress) {
  // The bytes are as the receive filter leaves them: a data byte 255 is
  // still doubled, so a 255 after a 255 is data whatever follows it.
  auto count = [&](BYTE byte) {
    if (progress->before < 4) progress->header[progress->before] = byte;
    ++progress->before;
  };
  bool pending = false;
  for (int i = 0; i < length; ++i) {
    BYTE byte = data[i];
    if (!pending) {
      pending = byte == kIac;
      if (!pending) count(byte);
      continue;
    }
    pending = false;
    if (byte == kEor) {
      bool ends = is3270;
      if (!ends && lengthAlways) {
        ends = progress->before >= 2 && progress->before == Stated_length(*progress);
      } else if (!ends) {
        ends = !Trusted_length(*progress) || progress->before >= Stated_length(*progress);
      }
      if (ends) {
        if (position) *position = i - 1;
        return 1;
      }
      count(kIac);
    }
    count(byte);
  }
  return 0;
}

}  // namespace

int Find_end_of_record(const BYTE* data, int length, int* position, int tn3270e, int is3270) {
  (void)tn3270e;
  RecordProgress progress;
  return Find_record_end(data, length, position, is3270, true, &progress);
}

void Tcp_forget_read(int session) {
  if (session < 0 || session >= kMaxSessions) return;
  g_recordProgress[session] = RecordProgress{};
  // Bytes read from a connection that has ended are no data of the next.
  if (g_readSession == session) {
    g_readHeld = 0;
    g_readSession = -1;
  }
  g_hostDataDelivered[session] = false;
  g_endHeld[session] = 0;
}

int Tcp_read(int session, BYTE** data, BYTE* eor, BYTE* more) {
  TcpSocketRecord* record = Get_socket_record(session);
  if (!g_bTcpLayerUp || !record || record->state != SOCKET_CONNECTED) return -3;
  *eor = 0;
  *more = 0;
  if (g_readSession != session || g_readHeld <= 0) {
    int filled = Fill_read_buffer(session, record);
    if (filled <= 0) return filled;
  }
  BYTE* start = g_readBuffer + g_readOffset;
  int held = g_readHeld;
  const TelnetSession* telnet = Get_telnet_session(session);
  int type = telnet ? telnet->terminal_type_index : kNoTerminalType;
  bool ibm = type >= 0 && type < kTerminalTypeCount && g_TerminalTypes[size_t(type)].ibm;
  bool is3270 = type >= 10 && type <= 17;
  int position = 0;
  int length;
  RecordProgress scratch;
  RecordProgress* progress = session < kMaxSessions ? &g_recordProgress[session] : &scratch;
  if (ibm && Find_record_end(start, held, &position, is3270, false, progress)) {
    *progress = RecordProgress{};
    length = position;
    *eor = 1;
    g_readHeld -= position + 2;
    g_readOffset += position + 2;
    *more = g_readHeld > 0;
  } else {
    length = held;
    g_readHeld = 0;
  }
  if (!record->raw_mode) length = Telnet_undo_iac_doubling(start, length);
  start[length] = 0;
  if (length > 0 && Log_enabled(LOG_VERBOSE)) {
    Log_hex_dump(LOGMOD_TELNET, start, DWORD(length), "RECEIVED data from the Server");
  }
  Log(LOG_VERBOSE, *more ? "More data for session: %d" : "NO More data for session: %d", session);
  Log(LOG_VERBOSE, *eor ? "EOR found for session: %d" : "NO EOR found for session: %d", session);
  *data = start;
  return length;
}

int Tcp_read_continuation(int session) {
  if (g_readInProgress) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_TELNET, "Caught a dangerous recursive call!!!");
    return 0;
  }
  g_readInProgress = true;
  int delivered = 0;
  const DWORD started = GetTickCount();
  int passBytes = 0;
  for (;;) {
    BYTE* data = nullptr;
    BYTE eor = 0, more = 0;
    g_negotiationRead = false;
    int length = Tcp_read(session, &data, &eor, &more);
    const bool record = length > 0 || (length == 0 && eor);
    if (record) {
      HostRecord hostRecord{eor, more, WORD(length), data};
      Tcp_event(session, TCP_EVENT_HOST_DATA, &hostRecord, length + 4);
      delivered = 1;
      passBytes += length;
      if (session >= 0 && session < kMaxSessions) g_hostDataDelivered[session] = true;
    } else if (length == -1 || length == -2) {
      const TcpSocketRecord* socket = Get_socket_record(session);
      const bool proxyEnd = length == -2 || (socket && socket->proxy_protocol > 0 && !socket->disconnect_received);
      const bool resume = proxyEnd && Current_entry_is_proxy(session);
      if (resume) Get_telnet_session(session)->resume_state = kResumePending;
      const int event = length == -2 || resume ? TCP_EVENT_LOST : TCP_EVENT_CLOSED_BY_HOST;
      if (delivered && session >= 0 && session < kMaxSessions) {
        g_endHeld[session] = event + 1;
        g_hostDataWaiting = true;
        break;
      }
      Event(session, event);
    }
    // Each negotiation step is answered as it arrives, not a tick later.
    const bool starting = session >= 0 && session < kMaxSessions && !g_hostDataDelivered[session];
    if (length == 0 && ((g_negotiationRead && starting) || g_justConnected) && Next_step_arrived(session, started)) {
      g_justConnected = false;
      continue;
    }
    g_justConnected = false;
    if (!more) {
      // The buffer is delivered: the socket is read again while it gives
      // data and the pass's budget lasts.
      if (!record || Tcp_reading_paused(session)) break;
      if (passBytes >= kPassReadBytes || GetTickCount() - started >= kPassReadMs) {
        g_hostDataWaiting = true;
        break;
      }
      continue;
    }
    // Verbose: a flood of records continued across reads says it many times a second.
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, LOGMOD_TELNET, "--Retrieving continuation of the data stream--");
  }
  g_readInProgress = false;
  return delivered;
}

int Tcp_take_host_data_waiting() {
  const bool waiting = g_hostDataWaiting;
  g_hostDataWaiting = false;
  return waiting ? 1 : 0;
}

int Tcp_continue_read(int session) {
  const TcpSocketRecord* record = Get_socket_record(session);
  if (!g_bTcpLayerUp || !record || record->web_session || record->state != SOCKET_CONNECTED ||
      Tcp_reading_paused(session))
    return 0;
  return Tcp_read_continuation(session);
}

int Tcp_complete_connect(TcpSocketRecord* record) {
  if (!g_bTcpLayerUp || !record || record->state != SOCKET_TO_CONNECT) return CONNECT_NOT_READY;
  int session = record->session;
  int result = connect(Socket_of(record), reinterpret_cast<const sockaddr*>(&record->peer_address),
                       sizeof record->peer_address);
  int error = result == 0 ? 0 : WSAGetLastError();
  g_nTcpLastError = error;
  if (error == 0 || error == WSAEISCONN) {
    if (record->ssl_mode) {
      // The SSL link is opened here as it is after a connect that had to
      // wait, or the negotiation would find no link to test.
      if (!Open_ssl_link(session, record)) {
        Log(LOG_INFO, "EST CONNECT: Connection failed (SSL) %d", session);
        Tcp_close_connection(session, CLOSE_SSL, 0);
        return CONNECT_FAILED;
      }
      record->state = SOCKET_SSL;
      Log(LOG_INFO, "EST CONNECT: Connected for session, Negotiating SSL %d", session);
      return CONNECT_PENDING;
    }
    if (record->handshake_text) {
      record->state = SOCKET_HANDSHAKE;
      Log(LOG_INFO, "EST CONNECT:  Connected for session, Negotiating Ferrogate Handshake %d", session);
      return CONNECT_PENDING;
    }
    record->state = SOCKET_CONNECTED;
    Monitor_send_socket_record(session, record);
    Log(LOG_INFO, "EST CONNECT: Connected for session %d", session);
    return CONNECT_DONE;
  }
  if (error == WSAEWOULDBLOCK) {
    record->state = SOCKET_CONNECTING;
    return CONNECT_PENDING;
  }
  if (error == WSAETIMEDOUT || Timed_out(record)) {
    Log(LOG_INFO, "EST CONNECT:  Timeout for session %d", session);
    Tcp_close_connection(session, CLOSE_NO_TRAFFIC, 0);
    return CONNECT_TIMED_OUT;
  }
  if (error == WSAECONNREFUSED) {
    Log(LOG_INFO, "EST CONNECT:  Refused for session %d", session);
    Tcp_close_connection(session, CLOSE_REFUSED, error);
    return CONNECT_REFUSED;
  }
  return CONNECT_PENDING;
}

void Tcp_connect_step(int session) {
  if (session >= 0 && session < kMaxSessions) g_hostDataDelivered[session] = false;
  int result = Tcp_complete_connect(Get_socket_record(session));
  switch (result) {
    case CONNECT_DONE:
      Event(session, TCP_EVENT_CONNECTED);
      break;
    case CONNECT_PENDING:
      break;
    case CONNECT_NOT_READY: {
      static const char kText[] = "TCP Initialize Error";
      BYTE data[4 + sizeof kText] = {0, 0, BYTE(sizeof kText), BYTE(sizeof kText >> 8)};
      memcpy(data + 4, kText, sizeof kText);
      Tcp_event(session, TCP_EVENT_ERROR, data, int(sizeof data));
      break;
    }
    case CONNECT_TIMED_OUT:
      Resume_pending_again(session);
      Event(session, TCP_EVENT_TIMED_OUT);
      break;
    case CONNECT_REFUSED:
      Resume_pending_again(session);
      Event(session, TCP_EVENT_REFUSED);
      break;
    case CONNECT_FAILED:
      Event(session, TCP_EVENT_LOST);
      break;
    default:
      if (Log_enabled(LOG_INFO)) {
        Log_line(LOG_INFO, LOGMOD_TELNET, "Establish Connection returned with code: %d for session: %d",
                 result, session);
      }
      break;
  }
}

void Tcp_poll(int value) {
  if (!g_bTcpLayerUp) return;
  Monitor_poll_pass(value);
  if (!Poll_keeps_gathered_sends()) Send_buffer_list(0);
  // Not while a host's data is being parsed: its session stays till then.
  if (!g_readInProgress) Close_sessions_over_send_limit();
  for (int session = 0; session < g_nTcpSessionCount; ++session) {
    TcpSocketRecord* record = Get_socket_record(session);
    if (!record || record->web_session) continue;
    if (session < kMaxSessions && g_endHeld[session]) {
      const int event = g_endHeld[session] - 1;
      g_endHeld[session] = 0;
      Event(session, event);
      continue;
    }
    switch (record->state) {
      case SOCKET_TO_CONNECT:
        Tcp_connect_step(session);
        break;
      case SOCKET_CONNECTED:
        if (record->held_wire_fill) Session_flush_held_bytes(session, nullptr);
        if (!Tcp_reading_paused(session)) Tcp_read_continuation(session);
        break;
      case SOCKET_CONNECTING:
        Poll_connecting(session, record);
        if (record->state == SOCKET_CONNECTED) {
          g_justConnected = true;
          Tcp_read_continuation(session);
        }
        break;
      case SOCKET_SSL:
        Poll_ssl(session, record);
        break;
      case SOCKET_HANDSHAKE:
        Poll_handshake(session, record);
        break;
      case SOCKET_SSH:
        Poll_ssh(session, record);
        break;
      default:
        break;
    }
  }
}

void Reset_tcp_poll() {
  g_readSession = -1;
  g_readOffset = 0;
  g_readHeld = 0;
  g_readInProgress = false;
  g_hostDataWaiting = false;
  for (bool& delivered : g_hostDataDelivered) delivered = false;
  for (int& held : g_endHeld) held = 0;
  for (RecordProgress& progress : g_recordProgress) progress = RecordProgress{};
}
