// Fuzz target of the 5250 record layer: arbitrary host bytes, fed whole and
// then in blocks of varying size, into a connected 5250 session. Nothing
// may crash, hang, or touch memory outside its buffers, and the screen must
// stay inside its geometry.
#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/session_5250.h"

namespace {

void Check(const Screen5250* screen) {
  if (screen->field_count > kMaxFields5250 || screen->cursor_row >= Get_5250_rows(screen) ||
      screen->cursor_column >= Get_5250_columns(screen) ||
      screen->write_position >= Get_5250_screen_size(screen))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Set_up_5250_session_0();
  if (!ready || size > 1 << 16) return 0;
  const int length = static_cast<int>(size);

  Reset_5250_session(0);
  Handle_dspt_parcel(0, data, length);
  Check(Get_5250_screen(0));

  // The same bytes in blocks whose sizes the first byte chooses.
  Reset_5250_session(0);
  const int step = size ? data[0] % 61 + 1 : 1;
  for (int at = 0; at < length; at += step) {
    Handle_dspt_parcel(0, data + at, length - at < step ? length - at : step);
  }
  Screen5250* screen = Get_5250_screen(0);
  Check(screen);

  // What the host's data left must still serve a reply and a saved screen.
  Send_5250_key_and_data(screen, kAidEnter);
  Save_5250_screen(0);
  return 0;
}
