// The HP 700/92 emulation as the VT/HP layer calls it.
#pragma once

#include "client/emulation/vt_screen.h"

void Parse_hp_data(ScreenVthp* record, BYTE* data, int length);
// The HP hard reset; announce makes it tell the host.
void Reset_hp_terminal(ScreenVthp* record, int announce);
void Free_hp_buffers(ScreenVthp* record);
// ESC & sequences on a VT record: the index of the final byte of the
// sequence that starts at `from` (the byte after "&"), or 0 when the block
// ends first; then the handler, which leaves the position after it.
int Find_hp_escape_final(const BYTE* data, int length, int from);
void Process_hp_escape(ScreenVthp* record, int* position, int finalIndex);
// C0 control executed by ESC % n C on an HP session.
void Process_hp_c0_control(ScreenVthp* record, BYTE byte);
int Hp_keyboard_locked(const ScreenVthp* record);
void Clear_hp_lock_flag(ScreenVthp* record);
int Hp_block_mode(const ScreenVthp* record);
int Hp_format_mode(const ScreenVthp* record);
int Hp_remote_mode(const ScreenVthp* record);
// The field mark of a cell of the HP format buffer (1 field start, 3 end).
int Hp_field_mark(const ScreenVthp* record, int cell);
// 1 when the cell starts an unprotected field.
int Hp_unprotected_field_start(const ScreenVthp* record, int cell);
