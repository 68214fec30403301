// Fuzz target of Quillet's SCRIPTS.BIN loader with its group block: the
// scripts and entries read; every entry kept has a path of 1 to 1040
// bytes, the block written from them reads back the same entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "desktop/scriptedit/script_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  ScriptStore store;
  Load_scripts_from_bytes(store, std::string(reinterpret_cast<const char*>(data), size));
  std::string block;
  if (!Append_script_groups(block, store.groups.first)) abort();
  ScriptStore back;
  Load_scripts_from_bytes(back, block);
  const ScriptGroupEntry* a = store.groups.first;
  const ScriptGroupEntry* b = back.groups.first;
  for (; a && b; a = a->next, b = b->next) {
    const size_t length = std::strlen(a->text);
    if (length < 1 || length > kScriptGroupTextMax) abort();
    if (std::strcmp(a->text, b->text) != 0 || a->isScript != b->isScript || a->expanded != b->expanded) abort();
  }
  if (a || b || back.scripts) abort();
  Free_store_contents(store);
  Free_store_contents(back);
  return 0;
}
