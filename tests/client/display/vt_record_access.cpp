// What the display tests change of a VT/HP record directly; the VT/HP
// layer's header and the view's cannot meet in one file.
#include "client/emulation/vt_screen.h"

namespace qx::test {

void Set_vt_terminal_class(int session, int terminalClass) {
  if (ScreenVthp* record = Get_vthp_screen(session)) record->settings.terminal_class = static_cast<int16_t>(terminalClass);
}

void Set_vt_character_byte(int session, int row, int column, unsigned char character) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record || !record->cells || row < 0 || row >= Vthp_rows(record) || column < 0 ||
      column >= Vthp_columns(record))
    return;
  record->cells[Vthp_cell(record, row, column) * 2] = character;
}

void Set_vt_combining_bytes(int session, int row, int column, unsigned char first, unsigned char second) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record || row < 0 || row >= Vthp_rows(record) || column < 0 || column >= Vthp_columns(record)) return;
  const int cell = Vthp_cell(record, row, column);
  record->combining[cell * 2] = first;
  record->combining[cell * 2 + 1] = second;
}

}  // namespace qx::test
