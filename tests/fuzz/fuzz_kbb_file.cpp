// Fuzz target of the on-screen keyboard's .KBB reader: arbitrary bytes as
// a keyboard file, loaded as the keyboard window loads it (pictures made,
// every keyboard's image built); then every keyboard made current and
// every key asked for. Every key read must lie inside the loaded bytes.
#include <cstdint>
#include <cstdlib>

#include "client/display/keyboard_layouts.h"
#include "client/display/onscreen_keyboard_state.h"
#include "tests/fuzz/fuzz_device_root.h"
#include "tests/fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qx::fuzz::Use_memory_device_root("kbb_file"), true);
  if (!ready || size > 1 << 20) return 0;
  OnScreenKeyboardState& s = Osk();
  if (!s.surface) {
    s.surface = CreateCompatibleDC(nullptr);
    s.surfaceDefault = GetCurrentObject(s.surface, OBJ_BITMAP);
  }
  qx::fuzz::Write_input_file(u"\\fuzz\\in.kbb", data, size);
  if (!Load_kbb_keyboard(u"\\fuzz\\in.kbb")) return 0;
  const SIZE area = Keyboard_area();
  if (area.cx > GetSystemMetrics(SM_CXSCREEN) || area.cy > GetSystemMetrics(SM_CYSCREEN)) abort();
  const int keySize = s.file.KeySize();
  for (size_t k = 0; k < s.file.keyboards.size(); ++k) {
    if (!Make_keyboard_current(static_cast<int>(k))) abort();
    const KbbKeyboard& keyboard = s.file.keyboards[k];
    if (keyboard.offset + 22 + static_cast<size_t>(keyboard.keyCount) * keySize > s.file.block.size()) abort();
    KbbKey key;
    for (int i = 0; i < Keyboard_key_count(); ++i) {
      if (!Keyboard_key(i, &key)) abort();
      (void)Keyboard_key_rect(i);
      (void)Kbb_arrow(key.label);
    }
  }
  (void)Get_keyboard_extent();
  return 0;
}
