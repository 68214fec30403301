// The host screen's input fields as the reformatter sees them: collected
// for the field tests, and written with a recognised screen's field values.
#pragma once

#include "platform/windows.h"
#include "shared/reformat/screen_modifications.h"

// The session's input fields in field order, at most `capacity` (5250: the
// fields of the screen record; 3270 and VT/HP: as their field services
// report them; other emulations none). The reformatter takes 100; the
// screen capture file every field.
int Collect_host_fields(int session, DWORD type, HostFieldEntry* fields, int capacity = kMaxHostFields);
// Writes every field value of the layout into the host input fields that
// start at its row and column (5250 and 3270 sessions); whether any was
// written. Each write asks for a display update.
bool Write_field_values(int session, DWORD type, const CScreenModifications* layout);
