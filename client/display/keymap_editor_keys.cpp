// Until the keymap editor is built it is never open.
#include "client/display/keymap_editor_keys.h"

int Keymap_editor_key(WORD, WORD, int) { return 0; }
