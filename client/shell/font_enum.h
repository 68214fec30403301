// The font enumeration callback that picks the screen's fixed-pitch face.
#pragma once

#include "platform/windows.h"

// lParam points to a face-name buffer of LF_FACESIZE characters. Variable-
// pitch fonts are passed over; "Courier New" is taken and ends the
// enumeration; "Courier" is taken and the enumeration goes on, so "Courier
// New" wins when both exist.
int Font_enum_proc(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD fontType, LPARAM lParam);
