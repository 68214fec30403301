// The HP 700/92 keyboard: the key encoder the VT/HP key handling calls
// for an HP session, the eight user keys f1-f8 (defined by the host with
// ESC & f), and the editing keys that act on the local screen or, with
// strap A or display functions, go to the host.
#pragma once

#include "client/emulation/vt_screen.h"
#include "platform/windows.h"

// Key codes the HP encoder knows beside the VT ones (vt_keys.h).
constexpr WORD kHpKeyUserF1 = 0x3B00;  // f1-f8: 0x3B00-0x4200
constexpr WORD kHpKeyUserF8 = 0x4200;
constexpr WORD kHpKeyLabels = 0x4400;
constexpr WORD kHpKeyModesMenu = 0x5D00;

// One key of an HP session.
void Encode_hp_key(ScreenVthp* record, WORD key);
// Nonzero while the HP caps mode (ESC & k C) makes character keys send
// upper case.
int Hp_caps_mode(const ScreenVthp* record);
// User key f1-f8 (index 0-7) by its type: local, transmit or normal.
void Execute_hp_user_key(ScreenVthp* record, int index);
// A two-byte editing sequence: to the host with strap A or display
// functions (dropped in local mode), else acted on the local screen.
void Send_hp_function_sequence(ScreenVthp* record, const BYTE* text, int length);

// Key `number` (1-8) takes the type; a non-empty label replaces the label;
// a string length of -1 empties the string, above 0 replaces it.
void Store_hp_user_key(ScreenVthp* record, int type, int number, const BYTE* label,
                       int labelLength, const BYTE* string, int stringLength);
// ESC & f 0 B and 1 B: the keys with the tab stops and the margins.
void Save_hp_user_keys(ScreenVthp* record);
void Restore_hp_user_keys(ScreenVthp* record);
