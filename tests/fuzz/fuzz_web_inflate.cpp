// Fuzz target of the request worker's inflation: the first byte picks the
// window bits (zlib, raw deflate, zlib or gzip, or one the library refuses),
// the rest is the body; a small limit keeps bombs cheap.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/web/http_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static const int kBits[] = {15, -15, 47, 31, 8, -8, 99, 0};
  const int bits = kBits[data[0] % 8];
  const DWORD limit = 1 << 18;
  BYTE* out = nullptr;
  DWORD length = 0;
  bool tooLarge = false;
  const int ok = data[0] & 0x80 ? UncompressDeflate(data + 1, DWORD(size - 1), &out, &length, limit, &tooLarge)
                                : Uncompress(data + 1, DWORD(size - 1), &out, &length, bits, limit, &tooLarge);
  if (ok) {
    if (!out || length > limit || out[length] != 0 || tooLarge) abort();
    delete[] out;
  } else if (out || length) {
    abort();
  }
  return 0;
}
