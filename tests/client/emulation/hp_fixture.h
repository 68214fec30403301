// An HP 700/92 session 0 on the VT/HP layer's test fixture: the hard
// reset done, its DC1 taken from what was sent, and the HP line-drawing
// codes of table 3 shown as the shipped character-set file shows them.
#pragma once

#include <string>

#include "client/emulation/hp_emulation.h"
#include "client/emulation/hp_internal.h"
#include "client/emulation/hp_keys.h"
#include "client/emulation/hp_transfer.h"
#include "client/emulation/vt_keys.h"
#include "tests/client/emulation/vt_fixture.h"

namespace qx::test {

class HpTest : public VtTest {
 protected:
  void SetUp() override {
    VtTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* pair : {",-", ".|", "r+", "t+", "f+", "g+", "5+", "6+", "7+", "8+", "/+", "c#"}) {
      g_abVtCharsetTables[3 * 128 + static_cast<BYTE>(pair[0])] = static_cast<BYTE>(pair[1]);
    }
  }

  ScreenVthp* StartHp(int session = 0) { return Start(VT_CLASS_HP, session); }

  ScreenVthp* Record(int session = 0) { return Get_vthp_screen(session); }

  // A key as the runtime hands it to the session.
  void Key(WORD key, int session = 0) { Process_vt_key(session, key); }

  std::string TakeSent() {
    std::string sent = sent_;
    sent_.clear();
    return sent;
  }

  int Class(int row, int column) {
    return Hp_cell_class(Record(), row * Vthp_columns(Record()) + column);
  }
  int Set(int row, int column) { return Hp_cell_set(Record(), row * Vthp_columns(Record()) + column); }
  int Mark(int row, int column) {
    return Hp_field_mark(Record(), row * Vthp_columns(Record()) + column);
  }
  bool RunStart(int row, int column) {
    return Hp_cell_run_start(Record(), row * Vthp_columns(Record()) + column) != 0;
  }
  // The attribute word of a cell: its low byte and its colour byte.
  WORD Attribute(int row, int column) {
    ScreenVthp* record = Record();
    int cell = row * Vthp_columns(record) + column;
    return static_cast<WORD>(record->cells[cell * 2 + 1] | record->colours[cell] << 8);
  }
  std::string Cursor() {
    return std::to_string(Record()->cursor_row) + "," + std::to_string(Record()->cursor_column);
  }
};

}  // namespace qx::test
