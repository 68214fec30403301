// What the HP display tests read and set of a VT/HP record; the VT/HP
// layer's header and the view's cannot meet in one file.
#pragma once

#include <string>

namespace qx::test {

// The class new VT/HP sessions start with (0 HP, 1 VT100, 2 VT220, 3 xterm).
void Set_vt_configured_class(int terminalClass);
// A row of a session's screen as its bytes, empty cells as blanks, trailing
// blanks cut; "" without a record.
std::string Vthp_row_bytes(int session, int row);
int Vthp_row_count(int session);
// The cursor of a session's record as "row,column".
std::string Vthp_cursor(int session);
// The HP straps and modes the modes menu shows, by its key number 2-8.
int Hp_mode_of_menu_key(int session, int key);
// The user key labels of an HP session are set to these texts.
void Set_hp_labels(int session, const char* const labels[8]);

}  // namespace qx::test
