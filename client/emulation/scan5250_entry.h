// Entering scanned (or runtime-typed) text into the current field of a
// 5250 screen, and the character rules such text must pass.
#pragma once

#include "client/emulation/screen5250.h"
#include "platform/windows.h"

// The message number of the rule the text breaks, or 0 when every
// character suits the field's shift type.
int Validate_5250_field_text(const Screen5250* screen, const Field5250& field, const BYTE* text,
                             int length);
// Writes a prepared piece into the current field from its first position,
// then ends the field as Field Exit does (or sends Enter for a full
// auto-enter field). beep: play the scanner's sound when the field ends;
// *sent becomes 1 when a reply went to the host.
void Enter_5250_scan_text(Screen5250* screen, const BYTE* text, int length, int barcodeType,
                          int beep, int* sent);
// The Input Device ID code of a bar-code type ("00" is keyboard input).
void Input_device_id_code(int barcodeType, char code[3]);
