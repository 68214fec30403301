// VT block mode: forms painted by the host, filled on the device and sent
// in one block. The fields are areas of the cell-flag plane (protected and
// selected areas, qualification-10 areas) or, in field-delimiter mode,
// runs between configured field-start and field-end characters.
#pragma once

#include "client/emulation/vt_screen.h"

// A transmission (Return, typed CR, ESC 5, the runtime's transmit): only
// in block mode.
void Vt_block_transmit(ScreenVthp* record);
// 1 when the cursor moved to the next field start; 0 when there is none
// (with noWrap the cursor stays where it was at the end of the screen).
int Vt_next_field(ScreenVthp* record, int noWrap);
void Vt_previous_field(ScreenVthp* record);
// Field-delimiter mode: fields in all and fields before the cursor.
void Vt_count_fields(ScreenVthp* record);
// HT in block mode: the next field, or for typed data the configured tab
// action.
void Vt_block_tab(ScreenVthp* record);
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
