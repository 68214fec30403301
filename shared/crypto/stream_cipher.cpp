/*
 * Implements RC4 with its key schedule, a byte generator shared by skipping and enciphering, and a
 * key derivation from text. The two indexes are saved in the state after each call, so data may be
 * processed in pieces, provided both sides consume the same number of key-stream bytes.
 */
#include "shared/crypto/stream_cipher.h"

#include <utility>

void Rc4_set_key(Rc4State* state, const BYTE* key, DWORD keyLength) {
  static const BYTE kZero = 0;
  if (keyLength == 0 || !key) {
    key = &kZero;
    keyLength = 1;
  }
  if (keyLength > 256) keyLength = 256;
  for (int k = 0; k < 256; ++k) state->s[k] = BYTE(k);
  BYTE j = 0;
  for (int k = 0; k < 256; ++k) {
    // The BYTE cast keeps j within the 256 entries; a short key repeats through the modulo.
    j = BYTE(j + state->s[k] + key[k % keyLength]);
    std::swap(state->s[k], state->s[j]);
  }
  state->i = 0;
  state->j = 0;
}

namespace {

// One step of the generator; the next key-stream byte.
inline BYTE NextKeyByte(BYTE* s, BYTE& i, BYTE& j) {
  i = BYTE(i + 1);
  j = BYTE(j + s[i]);
  std::swap(s[i], s[j]);
  return s[BYTE(s[i] + s[j])];
}

}  // namespace

void Rc4_skip(Rc4State* state, DWORD count) {
  BYTE i = BYTE(state->i), j = BYTE(state->j);
  while (count--) NextKeyByte(state->s, i, j);
  state->i = i;
  state->j = j;
}

void Rc4_crypt(Rc4State* state, BYTE* data, DWORD length) {
  BYTE i = BYTE(state->i), j = BYTE(state->j);
  for (DWORD k = 0; k < length; ++k) data[k] ^= NextKeyByte(state->s, i, j);
  state->i = i;
  state->j = j;
}

void Rc4_set_folded_key(Rc4State* state, const char* text, DWORD textLength,
                        DWORD firstPassLength) {
  // Positions beyond the text, or a null text, read as zero, so the first pass may run past the
  // end.
  auto at = [&](DWORD index) -> BYTE {
    return index < textLength && text ? BYTE(text[index]) : 0;
  };
  BYTE key[8] = {};
  for (DWORD index = 0; index < firstPassLength; ++index)
    key[index % 8] = BYTE((key[(index + 7) % 8] | key[index % 8]) ^ at(index));
  // Continues from the first pass's bytes. With no first pass, "a" (0x61) has low bits 1, so the
  // first key byte becomes 0x61 ^ 0xF0 = 0x91.
  for (DWORD index = 0; index < textLength; ++index) {
    BYTE c = BYTE((key[(index + 7) % 8] | key[index % 8]) ^ at(index));
    const BYTE low = at(index) & 3;
    c ^= (low == 1 || low == 2) ? 0xF0 : 0x0F;
    key[index % 8] = c;
  }
  Rc4_set_key(state, key, sizeof key);
  Rc4_skip(state, kRc4DroppedBytes);
}
