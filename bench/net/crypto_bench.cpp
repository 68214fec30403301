// The hashes and the stream cipher: RC4 runs over every byte of an
// enciphered proxy or session-monitor link, SHA-1 over every configuration
// file at start-up.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/net/hashes.h"
#include "client/net/stream_cipher.h"

namespace {

// These time the RC4 and hash calls on buffers in memory. The cipher is keyed once before its
// timed loop, so key set-up is measured apart, in BM_Rc4KeyAndDrop; the hashes start a new context
// for every pass.
void BM_Rc4Crypt(benchmark::State& state) {
  const BYTE key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Rc4State cipher;
  Rc4_set_key(&cipher, key, sizeof key);
  Rc4_skip(&cipher, kRc4DroppedBytes);
  std::vector<BYTE> data(size_t(state.range(0)), 0x5A);
  for (auto _ : state) {
    // Enciphers in place with the keystream running on, so each pass works on the last one's
    // output; RC4's work per byte does not depend on the data.
    Rc4_crypt(&cipher, data.data(), DWORD(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rc4Crypt)->Arg(16)->Arg(1460)->Arg(65536);

void BM_Rc4KeyAndDrop(benchmark::State& state) {
  const BYTE key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    Rc4State cipher;
    Rc4_set_key(&cipher, key, sizeof key);
    Rc4_skip(&cipher, kRc4DroppedBytes);
    // Nothing is enciphered here, so this use of the state keeps the set-up from being optimised
    // away.
    benchmark::DoNotOptimize(cipher.s);
  }
}
BENCHMARK(BM_Rc4KeyAndDrop);

void BM_Sha1(benchmark::State& state) {
  std::vector<BYTE> data(size_t(state.range(0)), 0xA5);
  BYTE digest[kSha1DigestSize];
  for (auto _ : state) {
    Sha1Context context;
    Sha1_init(&context);
    Sha1_update(&context, data.data(), DWORD(data.size()));
    Sha1_final(digest, &context);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Padding adds at least 9 bytes: 100 become 109, hashed as two 64-byte blocks.
BENCHMARK(BM_Sha1)->Arg(100)->Arg(65536);

void BM_Md5(benchmark::State& state) {
  std::vector<BYTE> data(size_t(state.range(0)), 0xA5);
  BYTE digest[kMd5DigestSize];
  for (auto _ : state) {
    Md5Context context;
    Md5_init(&context);
    Md5_update(&context, data.data(), DWORD(data.size()));
    Md5_final(digest, &context);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// 64 bytes fill one block and the padding takes a second, so the small size shows a lower byte
// rate.
BENCHMARK(BM_Md5)->Arg(64)->Arg(65536);

}  // namespace
