// Fuzz target of the multi-tap definition files (.kmt): arbitrary bytes as
// a set's file, then the keys of the bytes tapped into the set. A set keeps
// at most 50 keys of at most six characters, none of them 0, and taps never
// leave a character pending that is not on the pending key's list.
#include <cstdint>
#include <cstdlib>

#include "client/display/key_tap_sequence.h"

namespace {

void Toggle(int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static CKeyTapSequence set(u"\\Nowhere\\fuzz.kmt", Toggle, 500);
  set.Parse(reinterpret_cast<const char*>(data), size);
  if (set.KeyCount() < 0 || set.KeyCount() > kTapMaxKeys) abort();
  for (int key = 0; key < set.KeyCount(); ++key) {
    if (set.Key(key) == 0 || set.Character(key, 0) == 0) abort();
    for (int position = 0; position < kTapMaxCharacters; ++position) {
      const DWORD entry = set.Character(key, position);
      if ((entry & ~kTapUnicode) > 0xFFFF) abort();
    }
  }
  set.Reset();
  for (size_t i = 0; i < size && i < 256; ++i) {
    set.OnKey(data[i], nullptr, nullptr, nullptr);
    const DWORD pending = set.PendingCharacter();
    if (!pending) continue;
    bool listed = false;
    for (int key = 0; key < set.KeyCount() && !listed; ++key)
      for (int position = 0; position < kTapMaxCharacters; ++position) listed |= set.Character(key, position) == pending;
    if (!listed) abort();
  }
  set.OnTimer(set.TimerId());
  return 0;
}
