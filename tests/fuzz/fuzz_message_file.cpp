// Fuzz target of the emulator message file: arbitrary bytes as emulate.msg,
// then every line of every message read at several lengths, trimmed and
// not, and the message number put into each line. Nothing may read outside
// the file or write outside a buffer; every result stays terminated.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/runtime/message_file.h"

namespace {

void Check(const char* text, size_t size) {
  if (memchr(text, 0, size) == nullptr) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  if (Load_emulator_messages_from(data, size) != 0) return 0;
  const int lengths[] = {0, 20, 400};
  char buffer[kEmulatorMessageBufferSize];
  for (int message = -1; message <= kEmulatorMessageCount; ++message) {
    for (int line = 0; line < 256; ++line) {
      for (int length : lengths) {
        for (int flags = 0; flags < 2; ++flags) {
          Get_emulator_message(message, line, buffer, sizeof buffer, length, flags);
          Check(buffer, sizeof buffer);
        }
      }
      Get_emulator_message(message, line, buffer, 8, 0, 0);
      Check(buffer, 8);
      Insert_message_number(buffer, 8, line % 10, "12345", 200);
      Check(buffer, 8);
      if (strncmp(buffer, "*Error", 6) == 0) break;
    }
  }
  Free_emulator_messages();
  return 0;
}
