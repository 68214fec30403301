// Fuzz target of the login answers' escape form: the bytes as UTF-16 text
// decoded and encoded. Nothing may crash; decoding never lengthens a text
// by more than the added return, and a text whose unprintable characters
// are all below 256 comes back from encoding and decoding unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/hostprofiles/login_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t k = 0; k + 1 < size; k += 2) text += char16_t(data[k] | (data[k + 1] << 8));
  for (bool add : {false, true})
    if (yarrowby::DecodeLoginText(text, add).size() > text.size() + (add ? 1 : 0)) std::abort();
  bool narrowControls = true;
  for (char16_t c : text)
    if (c >= 0x100 && (c == 0x7F || c < 0x20 || (c >= 0x80 && c < 0xA0))) narrowControls = false;
  if (narrowControls && yarrowby::DecodeLoginText(yarrowby::EncodeLoginText(text, false), false) != text) std::abort();
  (void)yarrowby::EncodeLoginText(text, true);
  return 0;
}
