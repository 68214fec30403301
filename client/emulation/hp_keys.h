// The HP 700/92 keyboard as the VT/HP key handling calls it.
#pragma once

#include "client/emulation/vt_screen.h"
#include "platform/windows.h"

// One key of an HP session.
void Encode_hp_key(ScreenVthp* record, WORD key);
// Nonzero while the HP caps mode (ESC & k C) makes character keys send
// upper case.
int Hp_caps_mode(const ScreenVthp* record);
