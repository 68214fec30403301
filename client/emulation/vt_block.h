// VT block mode: forms painted by the host, filled on the device and sent
// in one block. What the parser and the sending side call of it.
#pragma once

#include "client/emulation/vt_screen.h"

void Vt_block_transmit(ScreenVthp* record);
// 1 when the cursor moved to the next field start; 0 when there is none
// (with noWrap the cursor stays where it was at the end of the screen).
int Vt_next_field(ScreenVthp* record, int noWrap);
void Vt_previous_field(ScreenVthp* record);
void Vt_count_fields(ScreenVthp* record);
// Area sequences: ESC V, ESC W, ESC F, ESC G and CSI Ps o.
void Vt_start_protected_area(ScreenVthp* record);
void Vt_end_protected_area(ScreenVthp* record);
void Vt_start_selected_area(ScreenVthp* record);
void Vt_end_selected_area(ScreenVthp* record);
void Vt_area_qualification(ScreenVthp* record, int qualification);
// CSI = Ps h (set 1) and CSI = Ps l (set 0).
void Vt_block_mode_switch(ScreenVthp* record, int parameter, int set);
// ESC 5: one transmission as if transfer were enabled.
void Vt_block_transmit_now(ScreenVthp* record);
