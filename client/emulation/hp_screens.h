// The HP local screens (modes menu, function key labels) and the VT/HP
// message row, as the display update redraws them.
#pragma once

void Show_hp_modes_menu();
void Show_hp_function_key_labels();
// Shows the configured message row of the active VT screen as message
// lines.
void Display_vt_message_row();
