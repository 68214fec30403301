// Fuzz target of the text unescaping of print data and speech: the first
// byte keeps unknown escapes or not, the rest is the text. The output is
// never longer than the text and always terminated.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/web/page_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const int length = static_cast<int>(size - 1);
  // Exactly the room the callers give: the text's length and a terminator.
  std::vector<char> text(data + 1, data + size);
  std::vector<char> output(static_cast<size_t>(length) + 1, '\x7F');
  const int written = Unescape_text(text.data(), length, output.data(), data[0] & 1);
  if (written < 0 || written > length || output[static_cast<size_t>(written)] != 0) abort();
  return 0;
}
