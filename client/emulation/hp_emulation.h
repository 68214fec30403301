// The HP 700/92 emulation: the parser that turns a block of host data
// into display memory (per-cell enhancement, field and character-set marks
// in HP_info), its escape repertoire with modes, straps, margins and tab
// stops, the hard and soft resets, and the field navigation the keys and
// the transfers share. Keys, user keys, the label screen, the modes menu
// and host messages are hp_keys.h and hp_screens.h; requests, the
// handshake, status replies and transfers hp_transfer.h.
#pragma once

#include "client/emulation/vt_screen.h"

// Numbers in HP parameter groups saturate here.
constexpr int kHpMaxNumber = 32767;

// One block of host data of an HP session (held bytes already joined).
void Parse_hp_data(ScreenVthp* record, BYTE* data, int length);
// The hard reset (announce: DC1 goes to the host) and the soft reset.
void Reset_hp_terminal(ScreenVthp* record, int announce);
void Soft_reset_hp_terminal(ScreenVthp* record);
void Free_hp_buffers(ScreenVthp* record);

// ESC & ) * sequences: the index of the final byte of the sequence whose
// first byte after the introducer is at `from`, or 0 when the block ends
// first. The ESC & dispatcher (also for VT sessions) starts with *position
// on the group letter and leaves it after what the group consumed; it may
// hold the sequence, which moves *position to the end of the block.
int Find_hp_final(const BYTE* data, int length, int from);
void Process_hp_escape_group(ScreenVthp* record, int* position, int finalIndex);
// A C0 control of the HP table (also ESC % n C on an HP session).
void Process_hp_c0_control(ScreenVthp* record, BYTE byte);

// Field navigation of format mode.
int In_unprotected_field(const ScreenVthp* record);
// 1 when the cursor moved to a field start; with stopAtEnd the search
// ends (cursor back where it was) instead of wrapping past the last cell.
int Next_unprotected_field(ScreenVthp* record, int stopAtEnd);
void Previous_unprotected_field(ScreenVthp* record);

// Queries of the VT/HP layer.
int Hp_keyboard_locked(const ScreenVthp* record);
void Clear_hp_lock_flag(ScreenVthp* record);
int Hp_block_mode(const ScreenVthp* record);
int Hp_format_mode(const ScreenVthp* record);
int Hp_remote_mode(const ScreenVthp* record);
// The field mark of a cell (0 none, 1 unprotected start, 2 transmit-only
// start, 3 end of field).
int Hp_field_mark(const ScreenVthp* record, int cell);
int Hp_unprotected_field_start(const ScreenVthp* record, int cell);
// The enhancement class (0-3) and character set (0-2) of a cell, and
// whether it starts a run.
int Hp_cell_class(const ScreenVthp* record, int cell);
int Hp_cell_set(const ScreenVthp* record, int cell);
int Hp_cell_run_start(const ScreenVthp* record, int cell);
