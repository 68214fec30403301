/*
 * Reads named values out of a handshake reply and replays the newest sent bytes from a session's
 * ring buffer. The reader walks alternating names and values and touches no session state. The
 * replay writes at most two stretches of the ring through the proxy framing.
 */
#include "client/net/ferrogate_resume.h"

#include <cstdlib>
#include <cstring>

#include "client/net/ferrogate_frames.h"
#include "client/net/tcp_session.h"
#include "client/runtime/helpers.h"

namespace {

constexpr int kReplyHeaderSize = 42;  // "*HSP", six digits, the digest

bool Write_part(TcpSocketRecord* record, const BYTE* data, int length) {
  if (length <= 0) return true;
  int error = 0;
  SOCKET s = record->socket >= 0 ? SOCKET(record->socket) : INVALID_SOCKET;
  return Ferrogate_write_data(record->link, s, data, DWORD(length), &error, record->session) >= length;
}

}  // namespace

int Ferrogate_reply_value(const char* reply, const char* name, char* out, int size) {
  if (!reply || !name || !out || size <= 0) return 0;
  const size_t total = strlen(reply);
  if (total < kReplyHeaderSize) return 0;
  char digits[7] = {};
  memcpy(digits, reply + 4, 6);
  // The six digits count the text less 10, so "000090" admits up to 100 characters; a longer reply
  // is refused, a shorter one is still searched.
  if (total > size_t(atoi(digits)) + 10) return 0;
  const size_t nameLength = strlen(name);
  const char* at = reply + kReplyHeaderSize;
  const char* end = reply + total;
  while (at < end) {
    const char* separator = static_cast<const char*>(memchr(at, ';', size_t(end - at)));
    if (!separator) return 0;
    const char* value = separator + 1;
    const char* valueEnd = static_cast<const char*>(memchr(value, ';', size_t(end - value)));
    if (!valueEnd) valueEnd = end;
    if (size_t(separator - at) == nameLength && strncmp(at, name, nameLength) == 0) {
      const size_t length = size_t(valueEnd - value);
      if (length >= size_t(size)) return 0;
      memcpy(out, value, length);
      out[length] = '\0';
      return 1;
    }
    // Stepping over the value too keeps a value that equals the name from matching as one.
    at = valueEnd + 1;
  }
  return 0;
}

int Ferrogate_resend_data(int session, int count) {
  TcpSocketRecord* record = Get_socket_record(session);
  const ResendRing* ring = session >= 0 && session < 4 ? g_pResendRings[session] : nullptr;
  if (!record || !ring || count < 0 || count > kResendRingSize) return 0;
  const int position = int(ring->position);
  if (!ring->wrapped && position < count) return 0;
  Get_unix_time(&record->last_send);
  if (record->state != SOCKET_CONNECTED) return 0;
  // With position 100 and count 250, the newest 100 bytes lie before the position and the 150
  // older ones at the ring's end. The older ones go first to keep the stream's order.
  const int recent = position < count ? position : count;
  const int older = count - recent;
  if (!Write_part(record, ring->data + kResendRingSize - older, older)) return 0;
  return Write_part(record, ring->data + position - recent, recent) ? 1 : 0;
}
