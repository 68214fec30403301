// Fuzz target of the HP 700/92 session: host bytes into an HP session with
// straps and modes the first byte picks, fed whole and then in blocks, then
// the last quarter of the bytes as keys (editing keys, user keys, Return,
// Enter) with the host's DC1 between them. Nothing may crash or touch
// memory outside its buffers; the cursor, the margins, the request stack,
// a host message and the held bytes stay inside their bounds.
//
// ESC @ pauses the session for a second; the target turns it into ESC ?
// (ignored) so that an input full of them still runs in a moment.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/emulation/vt_keys.h"
#include "client/runtime/session.h"
#include "tests/fuzz/session_vt.h"

namespace {

constexpr WORD kKeys[] = {
    0x0009, 0x000D, 0x0F00, 0x1200, 0x1F00, 0x2300, 0x3B00, 0x3C00, 0x3D00, 0x4200,
    0x4400, 0x4700, 0x4800, 0x4900, 0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200,
    0x5300, 0x5400, 0x5500, 0x5600, 0x5700, 0x5800, 0x5900, 0x5A00, 0x5B00, 0x5D00,
    0x0008, 0x001B,
};
constexpr int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

// Host prefixes that put the session into its modes.
constexpr const char* kPrefixes[] = {
    "",
    "\x1b&k1B",
    "\x1b&k1B\x1b&s1d1H",
    "\x1b&a3y10C\x1b[\x1b&a3y15C\x1b]\x1b&a5y0C\x1b[\x1b&a5y8C\x1b]\x1bW",
    "\x1b&a3y10C\x1b[\x1b&a3y15C\x1b]\x1bW\x1b&k1B\x1b&s1D",
    "\x1b&s1g0H",
    "\x1b&k1A1C\x1b&s1A",
    "\x1b&a10C\x1b" "4\x1b&a60C\x1b" "5\x1bQ",
};

void Check(const ScreenVthp* record) {
  if (!record) abort();
  const int rows = Vthp_rows(record);
  const int columns = Vthp_columns(record);
  const bool hp = Vthp_class(record) == VT_CLASS_HP;
  if (record->cursor_row >= rows || record->cursor_column > columns ||
      (hp && record->cursor_column >= columns) || record->held_length > kVthpMaxHeldSequence ||
      record->hp.request_count > kHpRequestStackSize || record->hp.message_kept > kHpMessageTextMax ||
      record->hp.message_remaining < 0 || (columns != 80 && columns != 132)) {
    abort();
  }
}

ScreenVthp* Start(uint8_t choice) {
  return Restart_vt_session_0(choice, [choice] {
    g_VthpConfig.settings.terminal_class = VT_CLASS_HP;
    g_VthpConfig.tab_action = (choice >> 3) & 3;
    g_VthpConfig.settings.hp_settings[kHpSettingUnderlineAsInverse] = (choice >> 5) & 1;
  });
}

void Feed(const std::vector<uint8_t>& bytes, int from, int length) {
  if (length > 0) Feed_vt_session_0(bytes.data() + from, length);
}

void Feed_text(const char* text) {
  Feed_vt_session_0(reinterpret_cast<const uint8_t*>(text), static_cast<int>(strlen(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_vt_layer();
  if (!ready || size < 2 || size > 1 << 16) return 0;
  // A session in the background: no beeps, and no pause for a message.
  g_nActiveSession = 1;
  std::vector<uint8_t> bytes(data, data + size);
  for (size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] == 0x1B && bytes[i + 1] == '@') bytes[i + 1] = '?';
  }
  const uint8_t choice = data[0];
  const char* prefix = kPrefixes[data[1] % (sizeof kPrefixes / sizeof kPrefixes[0])];
  const int length = static_cast<int>(size);
  const int hostEnd = 2 + (length - 2) * 3 / 4;

  ScreenVthp* record = Start(choice);
  Check(record);
  Feed_text(prefix);
  Feed(bytes, 2, hostEnd - 2);
  Check(Get_vthp_screen(0));

  // The same bytes in blocks, then keys.
  record = Start(choice);
  Feed_text(prefix);
  const int step = data[1] % 29 + 1;
  for (int at = 2; at < hostEnd; at += step) {
    Feed(bytes, at, hostEnd - at < step ? hostEnd - at : step);
    Check(record);
  }
  for (int at = hostEnd; at < length; ++at) {
    const uint8_t byte = data[at];
    if (byte < 2 * kKeyCount) {
      Process_vt_key(0, kKeys[byte % kKeyCount]);
    } else if (byte >= 0xF0) {
      Feed_text("\x11");
    } else {
      Process_vt_key(0, byte);
    }
    Check(record);
  }
  Feed_text("\x11");
  Process_vt_key(0, 0x1200);
  Feed_text("\x11\x11");
  Check(record);
  return 0;
}
