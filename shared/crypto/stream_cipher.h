// The RC4 stream cipher. Every user in the client keys a state and then
// drops the first 256 bytes of key stream (Rc4_skip), which are the weakest.
#pragma once

#include "platform/windows.h"

constexpr DWORD kRc4DroppedBytes = 256;

struct Rc4State {
  BYTE s[256];
  WORD i;
  WORD j;
};

// The key schedule over 1 to 256 key bytes; a longer key uses its first
// 256 bytes, an empty one is taken as a single zero byte.
void Rc4_set_key(Rc4State* state, const BYTE* key, DWORD keyLength);
// Advances the key stream by `count` bytes without using them.
void Rc4_skip(Rc4State* state, DWORD count);
// Enciphers or deciphers in place: the same operation both ways.
void Rc4_crypt(Rc4State* state, BYTE* data, DWORD length);
// Keys the state from a password text folded into 8 bytes (the
// session-monitor link), then drops 256 bytes. `firstPassLength` bytes of
// the text, read as zero-padded, go into the first pass.
void Rc4_set_folded_key(Rc4State* state, const char* text, DWORD textLength,
                        DWORD firstPassLength);
