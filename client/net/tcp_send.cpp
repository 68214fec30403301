/*
 * Writes bytes to the sessions' hosts and keeps, for each session, a list of what its socket has
 * not yet taken. Tcp_send_escaped doubles data bytes 255 and adds the end-of-record mark; Tcp_send
 * then gathers the bytes, queues them behind older ones or writes them through Tcp_send_now. What
 * the socket leaves over is queued and tried again by Send_buffer_list or the next Tcp_send, so
 * the host gets its bytes in order. The count of waiting bytes drives two limits: past one,
 * reading from the host pauses; past the other, data is refused and Close_sessions_over_send_limit
 * closes the session.
 */
#include "client/net/tcp_send.h"

#include <cstdlib>
#include <cstring>

#include "client/net/ferrogate_frames.h"
#include "client/net/monitor_messages.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_layer.h"
#include "client/net/telnet_session.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"

SendList g_SendLists[kSendListCount] = {};

namespace {

constexpr BYTE kIac = 255;
constexpr BYTE kEor = 239;

void Log(DWORD level, const char* format, int a, int b = 0) {
  if (Log_enabled(level)) Log_line(level, LOGMOD_TELNET, format, a, b);
}

void Dump(const BYTE* data, int length, const char* title) {
  if (length > 0 && Log_enabled(LOG_VERBOSE)) Log_hex_dump(LOGMOD_TELNET, data, DWORD(length), "%s", title);
}

SendList* List_of(int session) {
  return session >= 0 && session < kSendListCount ? &g_SendLists[session] : nullptr;
}

// Needs a list that is not empty. Only `remaining` comes off the byte count, since Send_list_of
// has already taken off what went out in part: of 1000 bytes with 400 sent earlier, 600 are
// subtracted here.
void Pop_head(SendList& list) {
  SendListBuffer* head = list.head;
  list.head = head->next;
  if (!list.head) list.tail = nullptr;
  --list.count;
  list.bytes -= head->remaining;
  free(head->data);
  free(head);
}

// Sessions whose host left more than kSendLimitBytes waiting: their data
// is refused until the poll has closed them.
bool g_sendRefused[kSendListCount] = {};
// Sessions whose reading waits for their sends, as last logged.
bool g_readingPaused[kSendListCount] = {};
// Sessions whose socket would take no more (would-block) since their sends
// last drained: a stall is logged once, not at every poll that tries again
// nor at each write of a host that reads slowly.
bool g_sendStalled[kSendListCount] = {};

// A failed write of the session: a would-block once per stall, any other
// error each time.
void Log_send_error(int session, const char* format, int a, int b = 0) {
  if (g_nTcpLastError == WSAEWOULDBLOCK && session >= 0 && session < kSendListCount) {
    if (g_sendStalled[session]) return;
    g_sendStalled[session] = true;
  }
  Log(LOG_WARNING, format, a, b);
}

// True (and the session marked for closing) when `length` more bytes would
// take the session's waiting data past its limit.
bool Refused(int session, SendList& list, int length) {
  // Landing exactly on the limit is allowed. Once set, the mark refuses even a single byte after
  // the list has shrunk again, because the host's stream already has a gap; only Drop_send_list
  // clears it.
  if (list.bytes + DWORD(length) <= kSendLimitBytes && !g_sendRefused[session]) return false;
  if (!g_sendRefused[session]) {
    g_sendRefused[session] = true;
    Log(LOG_WARNING, "Session %d: its host has not taken %d bytes sent to it; the session is closed", session,
        int(list.bytes));
  }
  return true;
}

// While above 0, sends to a connected session named for the gathering
// wait in the send list, joined to what that session already has waiting,
// and leave together when the gathering ends or a poll flushes the list.
int g_nSendGather = 0;
// One bit for each session, which is why the gathering functions take only sessions 0 to 31.
unsigned g_uGatheredSessions = 0;
bool g_bKeepGatheredThroughPoll = false;
int g_nTcpWrites = 0;

bool Gathering_for(int session) {
  if (g_nSendGather <= 0 || session < 0 || session >= 32 || !(g_uGatheredSessions & (1u << session))) return false;
  const TcpSocketRecord* record = Get_socket_record(session);
  return record && record->state == SOCKET_CONNECTED;
}

// Behind the session's bytes already waiting at the tail; false without
// memory or a tail.
bool Join_tail(int session, const BYTE* data, int length) {
  SendList* list = List_of(session);
  SendListBuffer* tail = list ? list->tail : nullptr;
  if (!tail || Refused(session, *list, length)) return false;
  // The end of the data in the buffer, counting the front part already sent, because `offset`
  // moves on without shifting the bytes. If they do not fit, the buffer at least doubles: one of
  // 10 full bytes asked to take 5 more grows to 10 * 2 + 64 = 84.
  const size_t used = size_t(tail->offset) + tail->remaining;
  if (used + size_t(length) > tail->capacity) {
    size_t capacity = tail->capacity ? tail->capacity : used;
    while (capacity < used + size_t(length)) capacity = capacity * 2 + 64;
    if (capacity > 0x7FFFFFFF) return false;
    auto* grown = static_cast<BYTE*>(realloc(tail->data, capacity));
    // A failed realloc leaves the old block valid, so the list is still whole and Tcp_send falls
    // back to a buffer of its own.
    if (!grown) return false;
    tail->data = grown;
    tail->capacity = DWORD(capacity);
  }
  memcpy(tail->data + used, data, size_t(length));
  tail->remaining += DWORD(length);
  list->bytes += DWORD(length);
  return true;
}

// Sends what waits for one session; the last send's result, `value` when
// nothing waits.
int Send_list_of(int session, int value) {
  SendList& list = g_SendLists[session];
  int result = value;
  while (SendListBuffer* head = list.head) {
    int remaining = int(head->remaining);
    result = Tcp_send_now(session, head->data + head->offset, remaining);
    if (result == remaining) {
      Log(LOG_VERBOSE, "-- Session %d: Packet Send Complete, Sent %d bytes", session, result);
      Pop_head(list);
      if (!list.head) {
        g_sendStalled[session] = false;
        if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, "-- Buffer is now empty");
        break;
      }
      continue;
    }
    if (result == 0) break;
    if (result == -2) {
      Log(LOG_INFO, "Unable to send, no connection for session %d", session);
      Pop_head(list);
      break;
    }
    if (result < 0) {
      Log_send_error(session, "Error %d: sending data from buffer list on socket %d", g_nTcpLastError, session);
      break;
    }
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_TELNET, "-- Session %d: Sent %d bytes, start of send:%d", session, result,
               int(head->offset));
    }
    // Of 1000 bytes with 400 taken, `offset` becomes 400 and `remaining` 600, and the next try
    // starts at the first unsent byte. The loop stops here, as a short write means the socket has
    // no more room for now.
    head->offset += DWORD(result);
    head->remaining -= DWORD(result);
    list.bytes -= DWORD(result);
    break;
  }
  return result;
}

bool Any_send_waiting() {
  for (const SendList& list : g_SendLists)
    if (list.head) return true;
  return false;
}

// Keeps the latest bytes sent, for sessions 0 to 3 that have a ring. `position` is the next place
// to write; `wrapped` tells that the ring has been filled at least once, so older bytes get
// overwritten.
void Copy_to_resend_ring(int session, const BYTE* data, int count) {
  ResendRing* ring = session >= 0 && session < 4 ? g_pResendRings[session] : nullptr;
  if (!ring) return;
  for (int i = 0; i < count; ++i) {
    ring->data[ring->position++] = data[i];
    if (ring->position == kResendRingSize) {
      ring->position = 0;
      ring->wrapped = 1;
    }
  }
}

}  // namespace

bool Needs_iac_doubling(const TcpSocketRecord* record, const BYTE* data, int length) {
  if (!record || record->raw_mode || !data || length <= 0) return false;
  return memchr(data, kIac, size_t(length)) != nullptr;
}

// `out` needs room for twice `length`. The bytes 1, 255, 2 become 1, 255, 255, 2 with a count of
// 4.
void Double_iac_bytes(const BYTE* data, int length, BYTE* out, int* count) {
  int used = 0;
  for (int i = 0; i < length; ++i) {
    out[used++] = data[i];
    if (data[i] == kIac) out[used++] = kIac;
  }
  *count = used;
}

int Send_host_bytes(int session, const BYTE* data, int length, int appendEor) {
  return Tcp_send_escaped(session, data, length, appendEor);
}

int Tcp_send_escaped(int session, const BYTE* data, int length, int appendEor) {
  const TcpSocketRecord* record = Get_socket_record(session);
  if (!g_bTcpLayerUp || !record) return -2;
  if (length < 0 || (!data && length > 0)) return -2;
  bool doubling = Needs_iac_doubling(record, data, length);
  if (!doubling && !appendEor) return Tcp_send(session, data, length);
  // Room for the worst case: every byte doubled, and two more for the mark. Three bytes of 255
  // with the mark need 6 + 2 = 8.
  auto* work = static_cast<BYTE*>(malloc(2 * (size_t(length) + 1)));
  if (!work) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_TELNET, "ERROR:  No memory for sending TCP data.");
    return -3;
  }
  int count = length;
  if (doubling) {
    Double_iac_bytes(data, length, work, &count);
  } else if (length > 0) {
    memcpy(work, data, size_t(length));
  }
  // Added after the doubling, so that the mark's own 255 stays single and is read as a command.
  if (appendEor) {
    work[count++] = kIac;
    work[count++] = kEor;
  }
  // On success the result counts the bytes as sent, not as given: three bytes with one 255 among
  // them, plus the mark, return 6. The work buffer can be freed at once because the send list
  // keeps its own copies.
  int result = Tcp_send(session, work, count);
  free(work);
  return result;
}

// A result equal to `length` means the bytes were written or handed to the send list, not that the
// host has them; -2 means the session is refused or not connected.
int Tcp_send(int session, const BYTE* data, int length) {
  // Refused data leaves a gap: nothing more goes to that host.
  if (session >= 0 && session < kSendListCount && g_sendRefused[session]) return -2;
  if (length > 0 && Gathering_for(session)) {
    if (!Join_tail(session, data, length)) Add_send_buffer(session, data, length);
    return length;
  }
  if (SendList* list = List_of(session); list && list->head) {
    Send_list_of(session, 0);
    if (list->head) {
      // The session's earlier data still waits: these bytes go behind it.
      Add_send_buffer(session, data, length);
      return length;
    }
  }
  int written = Tcp_send_now(session, data, length);
  // With no bytes there is nothing to queue, so the caller gets the plain result of the write.
  if (length == 0) return written;
  if (written == length) {
    if (session >= 0 && session < kSendListCount) g_sendStalled[session] = false;
    Dump(data, length, "SENT Data to the server");
    return length;
  }
  if (written == 0) {
    Log(LOG_INFO, "Sent *ZERO* Data to the HOST - session %d", session);
    Add_send_buffer(session, data, length);
  } else if (written == -2) {
    Log(LOG_INFO, "Unable to send, no connection for session %d", session);
    return -2;
  } else if (written < 0) {
    Log_send_error(session, "Error sending data to host: %d", g_nTcpLastError);
    Add_send_buffer(session, data, length);
  } else {
    Dump(data, written, "Sent *PARTIAL* Data to the HOST");
    Log(LOG_VERBOSE, "Send *Partial* data to the host %d of %d", written, length);
    // Of 1000 bytes with 300 written, the 700 from data + 300 on are queued.
    Add_send_buffer(session, data + written, length - written);
  }
  return length;
}

int Tcp_send_now(int session, const BYTE* data, int length) {
  TcpSocketRecord* record = Get_socket_record(session);
  if (!record) return -2;
  Get_unix_time(&record->last_send);
  if (record->state != SOCKET_CONNECTED) return -2;
  int error = 0;
  SOCKET s = record->socket >= 0 ? SOCKET(record->socket) : INVALID_SOCKET;
  int written = Ferrogate_write_data(record->link, s, data, DWORD(length), &error, session);
  if (length > 0) ++g_nTcpWrites;
  // Changes only on a failed write, so it is worth reading only right after a negative result.
  if (written < 0) g_nTcpLastError = error;
  if (written > 0) {
    if (TelnetSession* telnet = Get_telnet_session(session)) telnet->bytes_sent += DWORD(written);
    if (Monitor_mirror_host_data()) Monitor_send_message(101, DWORD(session), data, DWORD(written));
    // Only what went out: the rest reaches the ring when it is sent.
    Copy_to_resend_ring(session, data, written);
  }
  return written;
}

void Add_send_buffer(int session, const BYTE* data, int length) {
  SendList* list = List_of(session);
  if (length <= 0 || !data || !list || Refused(session, *list, length)) return;
  auto* buffer = static_cast<SendListBuffer*>(malloc(sizeof(SendListBuffer)));
  BYTE* copy = static_cast<BYTE*>(malloc(size_t(length)));
  // Either allocation may have failed; free accepts the null one.
  if (!buffer || !copy) {
    free(buffer);
    free(copy);
    Log(LOG_WARNING, "ERROR not enough memory to add data to buffer list for session: %d", session);
    return;
  }
  Log(LOG_VERBOSE, "List data_buffer (%d bytes) allocated successfully", length);
  memcpy(copy, data, size_t(length));
  *buffer = SendListBuffer{session, copy, DWORD(length), 0, nullptr, DWORD(length)};
  if (list->tail) {
    list->tail->next = buffer;
  } else {
    list->head = buffer;
  }
  list->tail = buffer;
  ++list->count;
  list->bytes += DWORD(length);
  Log(LOG_VERBOSE, "-- Added data to buffer size:%d, session:%d", length, session);
}

int Send_buffer_list(int value) {
  int result = value;
  for (int session = 0; session < kSendListCount; ++session)
    if (g_SendLists[session].head) result = Send_list_of(session, value);
  return result;
}

void Drop_send_list(int session) {
  SendList* list = List_of(session);
  if (!list) return;
  while (list->head) Pop_head(*list);
  // The marks belong to the connection that ended; left set, they would refuse the data of the
  // session's next one.
  g_sendRefused[session] = false;
  g_readingPaused[session] = false;
  g_sendStalled[session] = false;
}

DWORD Send_bytes_waiting(int session) {
  const SendList* list = List_of(session);
  return list ? list->bytes : 0;
}

bool Tcp_reading_paused(int session) {
  if (session < 0 || session >= kSendListCount) return false;
  const bool paused = g_SendLists[session].bytes > kSendPauseBytes;
  if (paused != g_readingPaused[session]) {
    g_readingPaused[session] = paused;
    Log(LOG_WARNING,
        paused ? "Session %d: its host is not reading; its data is not read until it takes %d bytes waiting"
               : "Session %d: its host reads again; its data is read again (%d bytes waiting)",
        session, int(g_SendLists[session].bytes));
  }
  return paused;
}

void Close_sessions_over_send_limit() {
  for (int session = 0; session < kSendListCount; ++session) {
    if (!g_sendRefused[session]) continue;
    if (TelnetSession* telnet = Get_telnet_session(session))
      qx_snprintf(telnet->status_text, sizeof telnet->status_text, "%s", "Host took no data: session closed");
    // The refusal mark still stands during the close, so Tcp_send returns -2 for anything given to
    // it meanwhile. Drop_send_list comes last because it clears the mark.
    Telnet_close_session(session, 0, 0);
    Drop_send_list(session);
  }
}

void Begin_send_gather() { ++g_nSendGather; }

void Gather_sends_of(int session) {
  if (g_nSendGather > 0 && session >= 0 && session < 32) g_uGatheredSessions |= 1u << session;
}

// Gatherings nest: after two begins the first end only lowers the count to 1, and the second sends
// what waits, for sessions that were not named as well. An end without a begin does nothing.
void End_send_gather() {
  if (g_nSendGather > 0 && --g_nSendGather == 0) {
    g_bKeepGatheredThroughPoll = false;
    g_uGatheredSessions = 0;
    if (Any_send_waiting()) Send_buffer_list(0);
  }
}

void Flush_gathered_sends() {
  if (g_nSendGather > 0 && Any_send_waiting()) Send_buffer_list(0);
}

// Holds for one poll, since Poll_keeps_gathered_sends clears it when asked. Outside a gathering it
// stores false.
void Keep_gathered_through_next_poll() { g_bKeepGatheredThroughPoll = g_nSendGather > 0; }

bool Poll_keeps_gathered_sends() {
  const bool keep = g_bKeepGatheredThroughPoll;
  g_bKeepGatheredThroughPoll = false;
  return keep;
}

int Tcp_writes_made() { return g_nTcpWrites; }

void Reset_send_list() {
  for (int session = 0; session < kSendListCount; ++session) Drop_send_list(session);
  g_nSendGather = 0;
  g_uGatheredSessions = 0;
  g_bKeepGatheredThroughPoll = false;
}
