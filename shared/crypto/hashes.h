// MD5 and SHA-1 with a byte-oriented init / update / final interface. The
// contexts are plain records owned by the caller; nothing is allocated, so
// separate contexts may be used from any thread.
#pragma once

#include "platform/windows.h"

constexpr int kMd5DigestSize = 16;
constexpr int kSha1DigestSize = 20;
constexpr int kHashBlockSize = 64;

struct Md5Context {
  DWORD state[4];
  DWORD count[2];  // message length in bits, low word first
  BYTE buffer[kHashBlockSize];
};

struct Sha1Context {
  DWORD state[5];
  DWORD count[2];  // message length in bits, low word first
  BYTE buffer[kHashBlockSize];
};

void Md5_init(Md5Context* context);
void Md5_update(Md5Context* context, const BYTE* data, DWORD length);
// Writes the digest in RFC 1321 byte order. The context must be initialised
// again before it serves another digest.
void Md5_final(BYTE digest[kMd5DigestSize], Md5Context* context);
void Md5_transform(Md5Context* context, const BYTE block[kHashBlockSize]);

void Sha1_init(Sha1Context* context);
void Sha1_update(Sha1Context* context, const BYTE* data, DWORD length);
// Writes the digest as big-endian words. The context must be initialised
// again before it serves another digest.
void Sha1_final(BYTE digest[kSha1DigestSize], Sha1Context* context);
void Sha1_transform(Sha1Context* context, const BYTE block[kHashBlockSize]);
