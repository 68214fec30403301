// Fuzz target of the proxy frame reader: the bytes after the first one as
// what the proxy sends, handed out by a byte source in pieces of the sizes
// the bytes pick, into a reader buffer the first byte sizes. Every call
// must deliver at most the buffer's size, and an error must leave no frame
// half read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/net/ferrogate_frames.h"
#include "client/net/tcp_session.h"

namespace {

struct Stream {
  const uint8_t* data;
  size_t size;
  size_t at;
  int step;
};

int Read(void* context, BYTE* out, DWORD count, int* error) {
  auto* stream = static_cast<Stream*>(context);
  if (stream->at >= stream->size) {
    *error = WSAEWOULDBLOCK;
    return -1;
  }
  size_t piece = 1 + stream->data[(stream->step++ * 7) % stream->size] % 700;
  if (piece > count) piece = count;
  if (piece > stream->size - stream->at) piece = stream->size - stream->at;
  memcpy(out, stream->data + stream->at, piece);
  stream->at += piece;
  return int(piece);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  char handshake[] = "*HSP";
  TcpSocketRecord record{};
  record.socket = -1;
  record.proxy_protocol = 1;
  record.handshake_text = handshake;
  Stream stream{data + 1, size - 1, 0, 0};
  const FrameSource source{Read, &stream};
  const DWORD room = 1 + data[0] * 8;
  BYTE* buffer = static_cast<BYTE*>(malloc(room));
  for (int calls = 0; calls < 100000; ++calls) {
    int error = 0;
    const int got = Ferrogate_read_frame_from(&record, source, buffer, room, &error, -1);
    if (got == kFrameIncomplete) continue;
    if (got > int(room)) abort();
    if (got < 0 && error != WSAEWOULDBLOCK && record.frame_input_fill != 0) abort();
    if (got == 0 && record.disconnect_received) break;
    if (got < 0 && stream.at >= stream.size && record.frame_data_fill == 0) break;
  }
  free(buffer);
  free(record.frame_input);
  free(record.frame_data);
  return 0;
}
