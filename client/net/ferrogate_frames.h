// The terminal proxy's binary frames. Once the proxy's handshake reply has
// granted a protocol number, every byte of the session travels in frames:
//
//   0     action: 1 data, 2 disconnect
//   1     flags: bit 0 set when a CRC follows the header
//   2     compression: 0 none, 1 zlib
//   3     0
//   4-5   expanded length (payload after decompression), big-endian
//   6-7   payload length, big-endian
//   8-11  with flag bit 0: CRC-32 of the expanded payload, big-endian
//
// The client sends data frames with a CRC and without compression, at most
// 988 payload bytes each.
#pragma once

#include "client/net/link_io.h"

struct TcpSocketRecord;

constexpr int kFrameIncomplete = 0x7FFFFFFF;
constexpr DWORD kMaxFramePayload = 988;
constexpr int kFerrogateCrcError = 19001;
constexpr int kFerrogateProtocolError = 19002;
constexpr int kFerrogateDecompressionError = 19003;

// Bytes delivered; 0 when closed or after the proxy's disconnect frame; -1
// on an error (in `error`); kFrameIncomplete while a frame is incomplete.
// Without proxy framing a plain Session_socket_read.
int Ferrogate_read_frame(TunnelLink* link, SOCKET s, BYTE* buffer, DWORD size, int* error,
                         int session);
// Where the frames' bytes come from: up to `count` bytes into `out`; the
// count read, 0 when the connection closed, negative on an error (its code
// in `error`).
struct FrameSource {
  int (*read)(void* context, BYTE* out, DWORD count, int* error);
  void* context;
};
// Ferrogate_read_frame over any byte source, with the record's frame
// buffers (the record need not belong to a session: `session` -1 logs
// nothing).
int Ferrogate_read_frame_from(TcpSocketRecord* record, const FrameSource& source, BYTE* buffer, DWORD size,
                              int* error, int session);
// Payload bytes written: whole frames only, so after a would-block the
// count of the frames that went out (the caller keeps the rest); the
// negative result when not even the first frame could go. Length 0 sends
// the empty data frame. Without proxy framing a plain Session_socket_write.
int Ferrogate_write_data(TunnelLink* link, SOCKET s, const BYTE* data, DWORD length, int* error,
                         int session);
// The closing path: the disconnect frame on an orderly close of a proxy
// session whose proxy has not said goodbye, then Close_session_socket.
void Ferrogate_send_disconnect(TunnelLink* link, SOCKET s, int session, int reason, int value);
