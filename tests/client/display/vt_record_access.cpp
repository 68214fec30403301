// What the display tests change of a VT/HP record directly; the VT/HP
// layer's header and the view's cannot meet in one file.
#include "client/emulation/vt_screen.h"

namespace qx::test {

void Set_vt_terminal_class(int session, int terminalClass) {
  if (ScreenVthp* record = Get_vthp_screen(session)) record->settings.terminal_class = static_cast<int16_t>(terminalClass);
}

}  // namespace qx::test
