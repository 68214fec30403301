// The TCP layer's per-byte work: cutting host records at IAC EOR, doubling
// 255 bytes on the way out, and the network log's hex dump lines.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/net/network_log.h"
#include "client/net/tcp_poll.h"
#include "client/net/tcp_send.h"

namespace {

// A 5250 record of the read buffer's size whose last two bytes are IAC EOR
// and whose data holds 255 239 pairs that must not cut it.
std::vector<BYTE> Record5250() {
  std::vector<BYTE> record(kReadBufferSize, 0x40);
  int length = kReadBufferSize - 2;
  record[0] = BYTE(length >> 8);
  record[1] = BYTE(length);
  for (int i = 100; i + 1 < length; i += 100) {
    record[size_t(i)] = 0xFF;
    record[size_t(i) + 1] = 0xEF;
  }
  record[size_t(length)] = 0xFF;
  record[size_t(length) + 1] = 0xEF;
  return record;
}

void BM_FindEndOfRecord5250(benchmark::State& state) {
  std::vector<BYTE> record = Record5250();
  for (auto _ : state) {
    int position = 0;
    benchmark::DoNotOptimize(Find_end_of_record(record.data(), int(record.size()), &position, 0, 0));
    benchmark::DoNotOptimize(position);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(record.size()));
}
BENCHMARK(BM_FindEndOfRecord5250);

void BM_DoubleIacBytes(benchmark::State& state) {
  std::vector<BYTE> data(size_t(state.range(0)));
  for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
  std::vector<BYTE> out(2 * data.size());
  for (auto _ : state) {
    int count = 0;
    Double_iac_bytes(data.data(), int(data.size()), out.data(), &count);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DoubleIacBytes)->Arg(1024)->Arg(5941);

void BM_HexDumpLine(benchmark::State& state) {
  BYTE data[16];
  for (int i = 0; i < 16; ++i) data[i] = BYTE(0xC1 + i);
  char line[128];
  for (auto _ : state) {
    benchmark::DoNotOptimize(Format_hex_dump_line(line, sizeof line, data, 16, 0x120, int(state.range(0))));
  }
  state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(BM_HexDumpLine)->Arg(0)->Arg(1);

}  // namespace
