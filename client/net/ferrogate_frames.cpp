/*
 * Reads and writes a session's bytes as proxy frames, or passes them straight to the socket calls
 * when the session's record shows no framing. A read first hands out bytes left from an earlier
 * frame; otherwise it collects a frame in the record's input buffer, over several calls if needed,
 * unwraps it into the data buffer and delivers from there. This partial state lives in the
 * TcpSocketRecord, so reads on one record must not overlap. Writing keeps no state between calls:
 * data is cut into chunks, framed on the stack and sent.
 */
#include "client/net/ferrogate_frames.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "client/net/network_log.h"
#include "client/net/tcp_session.h"
#include "shared/log/logging.h"

namespace {

constexpr DWORD kPlainHeaderSize = 8;
constexpr DWORD kCrcHeaderSize = 12;
constexpr DWORD kMinimumBuffer = 2000;
constexpr DWORD kBufferSlack = 100;
constexpr BYTE kActionData = 1;
constexpr BYTE kActionDisconnect = 2;
constexpr BYTE kFlagCrc = 1;

DWORD Big16(const BYTE* bytes) { return DWORD(bytes[0]) << 8 | bytes[1]; }
DWORD Big32(const BYTE* bytes) {
  return DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
}
void Put16(BYTE* bytes, DWORD value) {
  bytes[0] = BYTE(value >> 8);
  bytes[1] = BYTE(value);
}
void Put32(BYTE* bytes, DWORD value) {
  Put16(bytes, value >> 16);
  Put16(bytes + 2, value);
}

// A handshake reply without a protocol field stores 0 in proxy_protocol, so such a session keeps
// using plain bytes.
bool Uses_framing(const TcpSocketRecord* record) {
  return record && record->proxy_protocol && record->handshake_text;
}

void Log_error(DWORD level, const char* format, DWORD a, DWORD b = 0) {
  if (Log_enabled(level)) Log_line(level, LOGMOD_TELNET, format, a, b);
}

// Drops the collected input, since nothing in it marks where another frame could start; bytes
// already in frame_data stay untouched.
int Frame_error(TcpSocketRecord* record, int* error, int code) {
  record->frame_input_fill = 0;
  *error = code;
  return -1;
}

// Room for `needed` bytes in a frame buffer; false (logged) without memory.
bool Reserve(BYTE** buffer, DWORD* capacity, DWORD needed, const char* grownFormat) {
  if (needed <= *capacity) return true;
  // realloc keeps the header bytes already collected when the buffer grows for the payload. On
  // failure the old block stays valid and still belongs to the record.
  auto* grown = static_cast<BYTE*>(realloc(*buffer, needed));
  if (!grown) {
    if (Log_enabled(LOG_CRITICAL)) Log_line(LOG_CRITICAL, LOGMOD_TELNET, "Out of memory allocating Ferrogate buffer.");
    return false;
  }
  *buffer = grown;
  *capacity = needed;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TELNET, grownFormat, needed);
  return true;
}

// With 1500 bytes waiting and room for 1000, one call copies 1000 and moves the other 500 to the
// front, where the next call finds them. Source and target of that move can overlap, hence
// memmove.
int Deliver(TcpSocketRecord* record, BYTE* buffer, DWORD size) {
  DWORD count = record->frame_data_fill < size ? record->frame_data_fill : size;
  memcpy(buffer, record->frame_data, count);
  memmove(record->frame_data, record->frame_data + count, record->frame_data_fill - count);
  record->frame_data_fill -= count;
  return int(count);
}

void Log_session_line(const char* format, int session, int count = 0, int extra = 0) {
  if (session < 0 || !Network_logging_enabled()) return;
  char line[96];
  qx_snprintf(line, sizeof line, format, session + 1, count, extra);
  Network_log_write(line, 1);
}

// Unwraps the complete frame at the start of the input buffer.
int Unwrap(TcpSocketRecord* record, BYTE* buffer, DWORD size, int* error, int session) {
  BYTE* frame = record->frame_input;
  DWORD headerSize = (frame[1] & kFlagCrc) ? kCrcHeaderSize : kPlainHeaderSize;
  DWORD expanded = Big16(frame + 4);
  DWORD payload = Big16(frame + 6);
  // Handled before compression and CRC are looked at. The caller sees 0 as for a closed
  // connection, and disconnect_received keeps Ferrogate_send_disconnect from sending a goodbye of
  // its own.
  if (frame[0] == kActionDisconnect) {
    Log_session_line("Session %d - Disconnect sent by Ferrogate\r\n", session);
    record->disconnect_received = 1;
    record->frame_input_fill = 0;
    *error = 0;
    return 0;
  }
  if (frame[0] != kActionData) {
    Log_error(LOG_WARNING, "Ferrogate used an unsupported action %u", frame[0]);
    return Frame_error(record, error, kFerrogateProtocolError);
  }
  DWORD fill = record->frame_data_fill;
  if (fill + expanded > record->frame_data_capacity) {
    // Adds at least 2000 bytes to the present capacity: from 0, an expanded length of 300 gives
    // 2000; from 2000, a length of 3000 gives 5000.
    DWORD growth = expanded > kMinimumBuffer ? expanded : kMinimumBuffer;
    if (!Reserve(&record->frame_data, &record->frame_data_capacity, record->frame_data_capacity + growth,
                 "Allocated processed Ferrogate buffer of size %u.")) {
      record->frame_input_fill = 0;
      return -1;
    }
  }
  BYTE* target = record->frame_data + fill;
  const BYTE* source = frame + headerSize;
  if (frame[2] == 1) {
    // uncompress takes the available room in `produced` and leaves the real size there. Data that
    // would expand further fails inside zlib; data that falls short is caught by the comparison
    // below.
    uLongf produced = expanded;
    int result = uncompress(target, &produced, source, payload);
    if (result != Z_OK) {
      Log_error(LOG_WARNING, "Ferrogate decompression returned error %d", DWORD(result));
      return Frame_error(record, error, kFerrogateDecompressionError);
    }
    if (produced != expanded) {
      Log_error(LOG_WARNING, "Ferrogate decompression size %u, expected %u", DWORD(produced), expanded);
      return Frame_error(record, error, kFerrogateDecompressionError);
    }
  } else if (frame[2] == 0) {
    // Room was reserved for `expanded` bytes but `payload` bytes are copied, so unequal lengths
    // must stop before the copy.
    if (expanded != payload) {
      Log_error(LOG_WARNING, "Ferrogate protocol error (Uncompressed: %u != Compressed: %u)", expanded,
                payload);
      return Frame_error(record, error, kFerrogateProtocolError);
    }
    if (payload) memcpy(target, source, payload);
  } else {
    Log_error(LOG_WARNING, "Ferrogate used an unsupported compression type %u", frame[2]);
    return Frame_error(record, error, kFerrogateProtocolError);
  }
  if (frame[1] & kFlagCrc) {
    DWORD sent = Big32(frame + 8);
    // The CRC covers the bytes after decompression. They lie beyond frame_data_fill until it is
    // raised below, so a mismatch delivers none of them.
    DWORD actual = DWORD(crc32(0, target, expanded));
    if (sent != actual) {
      Log_error(LOG_CRITICAL, "Ferrogate protocol error (CRC Sent: 0x%08X, Actual CRC: 0x%08X)", sent, actual);
      return Frame_error(record, error, kFerrogateCrcError);
    }
  }
  // The reader never asks for more than the current frame, so no byte of the next one is lost by
  // emptying the buffer.
  record->frame_input_fill = 0;
  record->frame_data_fill += expanded;
  // An empty data frame has nothing to deliver, and 0 would read as a closed connection.
  if (expanded == 0) return kFrameIncomplete;
  if (session >= 0 && Network_logging_enabled()) {
    Log_session_line("Session %d - Read %d Byte(s) (from Ferrogate)\r\n", session, int(expanded));
    Network_log_hex_dump(target, expanded, Dump_as_ebcdic(session, target, expanded, true));
  }
  return Deliver(record, buffer, size);
}

}  // namespace

int Ferrogate_read_frame(TunnelLink* link, SOCKET s, BYTE* buffer, DWORD size, int* error,
                         int session) {
  int ignored = 0;
  if (!error) error = &ignored;
  TcpSocketRecord* record = session >= 0 ? Get_socket_record(session) : nullptr;
  if (!Uses_framing(record)) return Session_socket_read(link, s, buffer, size, error, session, 1);
  struct Link {
    TunnelLink* link;
    SOCKET s;
    int session;
  } context{link, s, session};
  const FrameSource source{[](void* context, BYTE* out, DWORD count, int* error) {
                             auto* at = static_cast<Link*>(context);
                             return Session_socket_read(at->link, at->s, out, count, error, at->session, 0);
                           },
                           &context};
  return Ferrogate_read_frame_from(record, source, buffer, size, error, session);
}

int Ferrogate_read_frame_from(TcpSocketRecord* record, const FrameSource& source, BYTE* buffer, DWORD size,
                              int* error, int session) {
  int ignored = 0;
  if (!error) error = &ignored;
  // Leftovers go out before the source is touched, so Unwrap starts with no undelivered bytes when
  // called from here.
  if (record->frame_data_fill) return Deliver(record, buffer, size);
  if (!Reserve(&record->frame_input, &record->frame_input_capacity, kMinimumBuffer,
               "Allocated Ferrogate buffer of size %u.")) {
    record->frame_input_fill = 0;
    return -1;
  }
  bool readBefore = false;
  for (;;) {
    DWORD fill = record->frame_input_fill;
    DWORD wanted;
    // Eight bytes come first because they tell the size of the rest. With the CRC flag and a
    // payload of 988 the frame has 12 + 988 = 1000 bytes, so the second read asks for 992.
    if (fill < kPlainHeaderSize) {
      wanted = kPlainHeaderSize;
    } else {
      const BYTE* frame = record->frame_input;
      DWORD headerSize = (frame[1] & kFlagCrc) ? kCrcHeaderSize : kPlainHeaderSize;
      DWORD expanded = Big16(frame + 4), payload = Big16(frame + 6);
      wanted = headerSize + payload;
      if (fill >= wanted) break;
      // Payload 1950 gives 2050 and expanded length 5000 gives 5100; the slack covers the header.
      // A payload of 1900 stays at 2000, enough for its 1912 bytes.
      DWORD room = kMinimumBuffer;
      if (expanded > kMinimumBuffer) room = expanded + kBufferSlack;
      if (payload + kBufferSlack > room) room = payload + kBufferSlack;
      if (!Reserve(&record->frame_input, &record->frame_input_capacity, room,
                   "Allocated Ferrogate buffer of size %u.")) {
        record->frame_input_fill = 0;
        return -1;
      }
    }
    int got = source.read(source.context, record->frame_input + fill, wanted - fill, error);
    if (got <= 0) {
      // Once this call has taken bytes, a close is reported as an incomplete frame and left for a
      // later call; an error is passed on at once.
      if (!readBefore) return got;
      return got == 0 ? kFrameIncomplete : got;
    }
    readBefore = true;
    record->frame_input_fill += DWORD(got);
    // A short read ends the call but keeps the partial frame, and the next call goes on at the
    // same fill. One call thus reads at most twice.
    if (record->frame_input_fill < wanted) return kFrameIncomplete;
  }
  return Unwrap(record, buffer, size, error, session);
}

int Ferrogate_write_data(TunnelLink* link, SOCKET s, const BYTE* data, DWORD length, int* error,
                         int session) {
  int ignored = 0;
  if (!error) error = &ignored;
  TcpSocketRecord* record = session >= 0 ? Get_socket_record(session) : nullptr;
  if (!Uses_framing(record)) return Session_socket_write(link, s, data, length, error, session, 1);
  if (length == 0) {
    const BYTE empty[kPlainHeaderSize] = {kActionData, 0, 0, 0, 0, 0, 0, 0};
    int result = Session_socket_write_whole(link, s, empty, sizeof empty, error, session, 0);
    return result < 0 ? result : 0;
  }
  BYTE frame[kCrcHeaderSize + kMaxFramePayload];
  int total = 0;
  // The offset moves only after a chunk has gone out. A length of 2000 makes frames of 988, 988
  // and 24 payload bytes; if the third fails, the result is 1976, without the headers.
  for (DWORD offset = 0; offset < length;) {
    DWORD chunk = length - offset < kMaxFramePayload ? length - offset : kMaxFramePayload;
    frame[0] = kActionData;
    frame[1] = kFlagCrc;
    frame[2] = 0;
    frame[3] = 0;
    Put16(frame + 4, chunk);
    Put16(frame + 6, chunk);
    Put32(frame + 8, DWORD(crc32(0, data + offset, chunk)));
    memcpy(frame + kCrcHeaderSize, data + offset, chunk);
    int result = Session_socket_write_whole(link, s, frame, kCrcHeaderSize + chunk, error, session, 0);
    if (result < 0) {
      Log_session_line("Session %d - Error %d Writing %d Byte(s) (to Ferrogate)\r\n", session, *error,
                       int(chunk));
      // Frames that went out stay sent: only the rest is for the caller to
      // offer again.
      return total > 0 ? total : result;
    }
    if (session >= 0 && Network_logging_enabled()) {
      Log_session_line("Session %d - Wrote %d Byte(s) (to Ferrogate)\r\n", session, int(chunk));
      Network_log_hex_dump(data + offset, chunk, Dump_as_ebcdic(session, data + offset, chunk, false));
    }
    total += int(chunk);
    offset += chunk;
  }
  return total;
}

void Ferrogate_send_disconnect(TunnelLink* link, SOCKET s, int session, int reason, int value) {
  TcpSocketRecord* record = session >= 0 ? Get_socket_record(session) : nullptr;
  if (Uses_framing(record) && !record->disconnect_received && reason == CLOSE_ORDERLY && value == 0) {
    Log_session_line("Session %d - Disconnect sent to Ferrogate\r\n", session);
    const BYTE goodbye[kPlainHeaderSize] = {kActionDisconnect, 0, 0, 0, 0, 0, 0, 0};
    int error = 0;
    // The result is ignored because the socket is closed next whether or not the goodbye went out;
    // the flush has to come before that close.
    Session_socket_write_whole(link, s, goodbye, sizeof goodbye, &error, session, 0);
    Session_flush_held_bytes(session, &error);
  }
  Close_session_socket(link, s, session, reason, value);
}
