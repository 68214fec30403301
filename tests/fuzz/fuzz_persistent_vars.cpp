// Fuzz target of the PersistentVars.bin reader: nothing may crash, every
// name read is 1-99 bytes, and what was read is written and read again to
// the same bytes (each load turns the lists, so two loads give the first
// order back).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/script/persistent_file.h"

namespace {

template <class Entry>
void Check_names(const Entry* entry) {
  for (; entry; entry = entry->next) {
    const size_t length = strnlen(entry->variable.name, kScriptNameSize);
    if (length < 1 || length > kScriptNameMax) abort();
  }
}

std::string Build(const PersistentLists& lists) {
  std::string bytes;
  if (!Build_persistent_file(lists, bytes)) abort();
  return bytes;
}

void Parse(const std::string& bytes, PersistentLists& lists) {
  if (Parse_persistent_variables(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                                 lists) != 1)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  PersistentLists first;
  Parse_persistent_variables(data, size, first);
  Check_names(first.strings);
  Check_names(first.numbers);
  Check_names(first.booleans);
  const std::string bytes = Build(first);
  PersistentLists turned, again;
  Parse(bytes, turned);
  Parse(Build(turned), again);
  if (Build(again) != bytes) abort();
  Free_persistent_lists(first);
  Free_persistent_lists(turned);
  Free_persistent_lists(again);
  return 0;
}
