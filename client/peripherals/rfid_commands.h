// ESC $ commands of VT/HP hosts for the RFID reader.
#pragma once

#include "platform/windows.h"

struct ScreenVthp;

// The command data[from .. final]: the parameter text, then the final
// letter at data[final]. The reader answers the host itself.
void Rfid_handle_host_command(ScreenVthp* record, const BYTE* data, int from, int final);
