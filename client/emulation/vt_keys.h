// The keys of a VT/HP session: the keyboard locks and local line editing,
// then the encoder of the session's terminal class, which turns a key into
// the bytes its host expects.
//
// Keys are KeyCodes: scan code in the high byte, character in the low byte
// (plain characters have no scan code).
#pragma once

#include "client/emulation/vt_screen.h"
#include "platform/windows.h"

constexpr WORD kVtKeyTab = 0x0009;
constexpr WORD kVtKeyReturn = 0x000D;
constexpr WORD kVtKeyBackTab = 0x0F00;
constexpr WORD kVtKeyKeypadEnter = 0x1200;
constexpr WORD kVtKeySoftReset = 0x1F00;
constexpr WORD kVtKeyHardReset = 0x2300;
constexpr WORD kVtKeyF1 = 0x3B00;   // F1-F10: 0x3B00-0x4400
constexpr WORD kVtKeyF10 = 0x4400;
constexpr WORD kVtKeyHome = 0x4700;
constexpr WORD kVtKeyUp = 0x4800;
constexpr WORD kVtKeyPageUp = 0x4900;
constexpr WORD kVtKeyLeft = 0x4B00;
constexpr WORD kVtKeyRight = 0x4D00;
constexpr WORD kVtKeyEnd = 0x4F00;
constexpr WORD kVtKeyDown = 0x5000;
constexpr WORD kVtKeyPageDown = 0x5100;
constexpr WORD kVtKeyInsert = 0x5200;
constexpr WORD kVtKeyDelete = 0x5300;
constexpr WORD kVtKeyShiftF1 = 0x5400;  // shifted F1-F10 (F11-F20): 0x5400-0x5D00
constexpr WORD kVtKeyShiftF10 = 0x5D00;
constexpr WORD kVtKeyNul = 0xCE32;      // sends a NUL byte

// One key of a session.
void Process_vt_key(int session, WORD key);
// The encoders of the terminal classes, for the record's session.
void Encode_vt100_key(ScreenVthp* record, WORD key);
void Encode_vt220_key_8bit(ScreenVthp* record, WORD key);
void Encode_vt220_key_7bit(ScreenVthp* record, WORD key);
// A plain character key.
void Vt_send_key_char(ScreenVthp* record, WORD key);
// The Return key of a VT session (block transmission on a VT220 in block
// mode).
void Vt_return_key(ScreenVthp* record);
