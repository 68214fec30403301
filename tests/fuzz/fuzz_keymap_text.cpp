// Fuzz target of the key-map files: arbitrary bytes as a key-map text, as a
// character file and as a display character file. Whatever a key-map text
// loads is written with the client's writer and read again: the six tables,
// the sticky flags and the description must come back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/display/keymap_files.h"

namespace {

void Defaults(KeyTable* tables) {
  for (int scope = 0; scope < kKeyScopeCount; ++scope) {
    if (scope == kKeyScopeWeb) Init_web_key_table(&tables[scope]);
    else Init_key_table(&tables[scope]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static KeyTable loaded[kKeyScopeCount];
  static KeyTable again[kKeyScopeCount];
  Defaults(loaded);
  DWORD sticky = 0;
  char description[kKeymapDescriptionSize];
  Parse_keymap_text(reinterpret_cast<const char*>(data), size, loaded, &sticky, description);
  if (!memchr(description, 0, sizeof description)) abort();

  char* text = nullptr;
  size_t length = 0;
  FILE* memory = open_memstream(&text, &length);
  if (!memory) return 0;
  const int written = Write_keymap_text(memory, loaded, sticky, description);
  fclose(memory);
  if (!written) abort();
  Defaults(again);
  DWORD stickyAgain = 0;
  char descriptionAgain[kKeymapDescriptionSize];
  Parse_keymap_text(text, length, again, &stickyAgain, descriptionAgain);
  free(text);
  if (memcmp(loaded, again, sizeof loaded) != 0 || sticky != stickyAgain ||
      strcmp(description, descriptionAgain) != 0)
    abort();

  Defaults(loaded);
  Apply_char_data(data, size, loaded);
  WORD display[256] = {};
  Parse_unicode_value_text(reinterpret_cast<const char*>(data), size, display);
  return 0;
}
