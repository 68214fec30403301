/*
 * Computes MD5 and SHA-1 over input that may arrive in pieces of any length. The updates share one
 * buffering routine, which collects bytes into 64-byte blocks and passes each full block to the
 * compression function it is given. The final calls send padding and the bit count through that
 * same routine, so the last block is compressed like the others, and then store the state words as
 * the digest. Init must come first, because both the chaining state and the buffer's fill level,
 * which is derived from the bit count, start there.
 */
#include "shared/crypto/hashes.h"

#include <cstring>

namespace {

// The bit count must stay between 1 and 31: with 0 the right shift would be by 32, which is
// undefined for a 32-bit value.
inline DWORD RotateLeft(DWORD value, int bits) { return (value << bits) | (value >> (32 - bits)); }

inline DWORD LoadLe32(const BYTE* p) {
  return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

inline DWORD LoadBe32(const BYTE* p) {
  return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]);
}

inline void StoreLe32(BYTE* p, DWORD value) {
  for (int k = 0; k < 4; ++k) p[k] = BYTE(value >> (8 * k));
}

inline void StoreBe32(BYTE* p, DWORD value) {
  for (int k = 0; k < 4; ++k) p[k] = BYTE(value >> (24 - 8 * k));
}

// The bit count, the block buffer and its fill level are the same for both
// hashes; only the compression differs.
template <typename Context, typename Transform>
void AddBytes(Context* context, const BYTE* data, DWORD length, Transform transform) {
  // The fill level is not stored but derived: 800 bits are 100 bytes, and 100 & 63 gives 36 bytes
  // waiting in the buffer.
  DWORD used = (context->count[0] >> 3) & (kHashBlockSize - 1);
  // The shift loses the top three bits of the length; they are added to the high word below as
  // length >> 29. A length of 0x20000000 adds 0 here and 1 there.
  const DWORD low = context->count[0] + (length << 3);
  // An unsigned sum smaller than one of its operands has wrapped, so the carry goes to the high
  // word.
  if (low < context->count[0]) ++context->count[1];
  context->count[0] = low;
  context->count[1] += length >> 29;

  if (used) {
    // With 36 bytes waiting there is room for 28: 27 new bytes are only stored, while 28 complete
    // the block and compress it at once.
    const DWORD room = kHashBlockSize - used;
    if (length < room) {
      std::memcpy(context->buffer + used, data, length);
      return;
    }
    std::memcpy(context->buffer + used, data, room);
    transform(context, context->buffer);
    data += room;
    length -= room;
  }
  // Whole blocks are compressed straight from the caller's data without passing through the
  // buffer.
  for (; length >= DWORD(kHashBlockSize); data += kHashBlockSize, length -= kHashBlockSize)
    transform(context, data);
  // From 0 to 63 bytes remain, and they start at the front of the buffer because no earlier bytes
  // are waiting at this point.
  std::memcpy(context->buffer, data, length);
}

// Appends 0x80, zeros and the 64-bit bit count in the hash's byte order.
template <typename Context, typename Transform>
void Pad(Context* context, bool bigEndianLength, Transform transform) {
  // The bit count is saved before any padding is added, since AddBytes would count the padding as
  // message bytes too.
  BYTE length[8];
  if (bigEndianLength) {
    StoreBe32(length, context->count[1]);
    StoreBe32(length + 4, context->count[0]);
  } else {
    StoreLe32(length, context->count[0]);
    StoreLe32(length + 4, context->count[1]);
  }
  static const BYTE kPadding[kHashBlockSize] = {0x80};
  const DWORD used = (context->count[0] >> 3) & (kHashBlockSize - 1);
  // Padding stops at byte 56 of a block so that the eight length bytes complete it. With 55 bytes
  // used, 1 is added; with 56 used, there is no room left for the length and 64 are added, which
  // spills into another block. The table is just large enough for that maximum.
  const DWORD padLength = used < 56 ? 56 - used : 120 - used;
  AddBytes(context, kPadding, padLength, transform);
  AddBytes(context, length, 8, transform);
}

constexpr DWORD kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
// The row is the round, the column the step modulo 4.
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void Md5_init(Md5Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->count[0] = context->count[1] = 0;
}

void Md5_transform(Md5Context* context, const BYTE block[kHashBlockSize]) {
  DWORD x[16];
  for (int k = 0; k < 16; ++k) x[k] = LoadLe32(block + 4 * k);
  DWORD a = context->state[0], b = context->state[1], c = context->state[2],
        d = context->state[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    DWORD f;
    int word;
    switch (round) {
      case 0: f = (b & c) | (~b & d); word = step; break;
      // Each round visits all 16 words in its own order: step 16 takes (80 + 1) % 16 = word 1,
      // step 17 takes word 6.
      case 1: f = (d & b) | (~d & c); word = (5 * step + 1) % 16; break;
      case 2: f = b ^ c ^ d; word = (3 * step + 5) % 16; break;
      default: f = c ^ (b | ~d); word = (7 * step) % 16; break;
    }
    // Computed before the registers move, because it needs the old a, b, c and d; the sums wrap
    // modulo 2^32 by design.
    const DWORD rotated = RotateLeft(a + f + x[word] + kMd5Sine[step], kMd5Shift[round][step % 4]);
    a = d;
    d = c;
    c = b;
    // At this point b still holds its old value, which c has just received, so the new b is the
    // old b plus the rotated sum.
    b += rotated;
  }
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
}

void Md5_update(Md5Context* context, const BYTE* data, DWORD length) {
  AddBytes(context, data, length, Md5_transform);
}

// Padding leaves the buffer empty and the state complete, so the four words can be written
// directly. Clearing the first state word afterwards makes the context unusable until the next
// init.
void Md5_final(BYTE digest[kMd5DigestSize], Md5Context* context) {
  Pad(context, false, Md5_transform);
  for (int k = 0; k < 4; ++k) StoreLe32(digest + 4 * k, context->state[k]);
  context->state[0] = 0;
}

void Sha1_init(Sha1Context* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
  context->state[4] = 0xC3D2E1F0;
  context->count[0] = context->count[1] = 0;
}

void Sha1_transform(Sha1Context* context, const BYTE block[kHashBlockSize]) {
  DWORD w[80];
  for (int t = 0; t < 16; ++t) w[t] = LoadBe32(block + 4 * t);
  // Each word depends on words up to 16 places back, so the block's own 16 words must be loaded
  // first and the rest filled in ascending order.
  for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  DWORD a = context->state[0], b = context->state[1], c = context->state[2],
        d = context->state[3], e = context->state[4];
  for (int t = 0; t < 80; ++t) {
    DWORD f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    // Uses all five old registers, so it has to be computed before they shift down.
    const DWORD temp = RotateLeft(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = temp;
  }
  // The result is added to the previous state instead of replacing it, which chains each block to
  // those before it.
  context->state[0] += a;
  context->state[1] += b;
  context->state[2] += c;
  context->state[3] += d;
  context->state[4] += e;
}

void Sha1_update(Sha1Context* context, const BYTE* data, DWORD length) {
  AddBytes(context, data, length, Sha1_transform);
}

void Sha1_final(BYTE digest[kSha1DigestSize], Sha1Context* context) {
  Pad(context, true, Sha1_transform);
  for (int k = 0; k < 5; ++k) StoreBe32(digest + 4 * k, context->state[k]);
  context->state[0] = 0;
}
