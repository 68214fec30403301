// Fuzz target of the argument text of script activation: the bytes, cut at
// their first zero, read assignment by assignment as Activate_script reads
// them. Nothing may crash or read past the text; every name and value ends
// inside its field; the cursor only moves forward, and the reading ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/script/script_activation.h"

namespace {

void Check_field(const char* field, int size) {
  if (strnlen(field, static_cast<size_t>(size)) >= static_cast<size_t>(size)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated by c_str
  const char* cursor = text.c_str();
  const char* end = cursor + std::strlen(cursor);
  ActivationAssignment assignment;
  for (size_t rounds = 0;; ++rounds) {
    if (rounds > size + 1) abort();  // every assignment consumes bytes
    const char* before = cursor;
    const int read = Read_activation_assignment(&cursor, &assignment);
    if (cursor < before || cursor > end) abort();
    Check_field(assignment.name, kScriptNameSize);
    Check_field(assignment.value, kScriptTextBufferSize);
    if (read != ACTIVATION_ASSIGNMENT) break;
    if (cursor == before) abort();
  }
  return 0;
}
