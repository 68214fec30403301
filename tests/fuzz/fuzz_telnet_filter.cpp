// Fuzz target of the telnet receive filter: host bytes cut into blocks at
// the sizes the first bytes give, through the filter of a session with no
// connection (answers go nowhere), then cut into records as a 3270 and a
// 5250 session would and the doubling undone. Nothing may write outside
// the block's buffer, hold more than the record's 50 bytes, or give a
// record longer than what came in.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/net/tcp_poll.h"
#include "client/net/tcp_session.h"
#include "client/net/telnet_filter.h"

namespace {

void Cut_records(std::vector<unsigned char> bytes, int is3270) {
  int offset = 0;
  int held = int(bytes.size());
  while (held > 0) {
    int position = 0;
    int length = held;
    int used = held;
    if (Find_end_of_record(bytes.data() + offset, held, &position, 1, is3270)) {
      length = position;
      used = position + 2;
    }
    if (length < 0 || used > held) abort();
    int plain = Telnet_undo_iac_doubling(bytes.data() + offset, length);
    if (plain < 0 || plain > length) abort();
    offset += used;
    held -= used;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 14) return 0;
  TcpSocketRecord record{};
  record.socket = -1;
  record.offered_terminal_type = data[0] % 27;
  record.device_name[0] = data[1] & 1 ? 'L' : 0;
  size_t at = 2;
  std::vector<unsigned char> kept;
  int step = 0;
  while (at < size) {
    size_t block = 1 + data[(at + step++) % size] % 64;
    if (block > size - at) block = size - at;
    // Exactly one byte of room beyond the block, as the read buffer has.
    std::vector<unsigned char> buffer(data + at, data + at + block);
    buffer.push_back(0xA5);
    int count = int(block);
    Telnet_end_of_record(&record, buffer.data(), &count, int(buffer.size()));
    if (count < 0 || count > int(buffer.size())) abort();
    if (record.held_count < 0 || record.held_count > kHeldSubnegotiationSize) abort();
    kept.insert(kept.end(), buffer.begin(), buffer.begin() + count);
    at += block;
  }
  Cut_records(kept, 1);
  Cut_records(kept, 0);
  return 0;
}
