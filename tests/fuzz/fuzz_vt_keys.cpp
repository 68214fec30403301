// Fuzz target of the VT keys and block mode: host bytes paint a screen
// (block mode, areas and fields from the data or from a prefix the first
// byte picks), then the rest of the bytes are keys, with typed data between
// them. Nothing may crash or touch memory outside its buffers, and the
// cursor must stay on the screen.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/emulation/vt_keys.h"
#include "tests/fuzz/session_vt.h"

namespace {

constexpr WORD kKeys[] = {
    kVtKeyTab,    kVtKeyReturn,   kVtKeyBackTab, kVtKeyKeypadEnter, kVtKeySoftReset, kVtKeyHardReset,
    kVtKeyF1,     kVtKeyF1 + 0x0400, kVtKeyF10,  kVtKeyHome,        kVtKeyUp,        kVtKeyPageUp,
    kVtKeyLeft,   kVtKeyRight,    kVtKeyEnd,     kVtKeyDown,        kVtKeyPageDown,  kVtKeyInsert,
    kVtKeyDelete, kVtKeyShiftF1,  kVtKeyShiftF10, kVtKeyNul,        0x08,            0x7F,
};
constexpr int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

// Host prefixes that put the session into the block-mode states.
constexpr const char* kPrefixes[] = {
    "",
    "\x1b[=1l",
    "\x1b[=1l\x1b[1l\x1b[17h\x1b[?11h",
    "\x1b[=1l\x1b[17l\x1b[3;5H\x1b" "Fabc\x1bG\x1b[5;1H\x1b[2oxy\x1b[0o",
    "\x1b[=3h\x1b[6;1H$ \x1b[=1h",
    "\x1b[=1l\x1b[1l\x1b[17l\x1b[15l\x1b[4|\x1b[2;2H\x1b[10opw\x1b[0o",
    "\x1b[=1l\x1b[?14l",
    "A{  }B{  }\x1b[1;8H",
};

void Check(const ScreenVthp* record) {
  if (!record || record->cursor_row >= Vthp_rows(record) ||
      record->cursor_column > Vthp_columns(record))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_vt_layer();
  if (!ready || size < 2 || size > 1 << 16) return 0;
  const uint8_t choice = data[0];
  ScreenVthp* record = Restart_vt_session_0(choice, [choice] {
    g_VthpConfig.settings.field_delimiter_mode = (choice >> 3) & 1;
    g_VthpConfig.tab_action = (choice >> 4) & 3;
    g_VthpConfig.line_erase_key = 0x15;
  });
  Check(record);

  const char* prefix = kPrefixes[data[1] % (sizeof kPrefixes / sizeof kPrefixes[0])];
  Feed_vt_session_0(reinterpret_cast<const uint8_t*>(prefix), static_cast<int>(strlen(prefix)));
  const int length = static_cast<int>(size) - 2;
  const int hostBytes = length * (data[1] >> 3) / 32;
  Feed_vt_session_0(data + 2, hostBytes);
  Check(record);
  for (int at = 2 + hostBytes; at < static_cast<int>(size); ++at) {
    const uint8_t byte = data[at];
    if (byte < 2 * kKeyCount) {
      Process_vt_key(0, kKeys[byte % kKeyCount]);
    } else if (byte >= 0xF8) {
      static const BYTE kTyped[] = {'x', '\t', 'y', '\r', 'z'};
      Vt_send_typed_data(record, kTyped, sizeof kTyped);
    } else {
      Process_vt_key(0, byte);
    }
    Check(record);
  }
  return 0;
}
