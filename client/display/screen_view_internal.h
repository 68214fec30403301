// What the screen view's files share about the active session.
#pragma once

#include "client/display/display_types.h"
#include "client/shell/session.h"

// Whether the active session runs that emulation (EmulationType).
inline bool Active_session_is(DWORD type) {
  const SessionRecord* session = Get_session_record(g_nActiveSession);
  return session && session->type == type;
}

// Blanks rows x (columns + 1) cells of three planes: blank characters, no
// scripting characters, the attribute; each row's terminator cell gets 0.
inline void Blank_planes(WORD* chars, ScriptingChars* scripting, DisplayAttribute* attributes,
                         int rows, int columns, DisplayAttribute attribute) {
  const size_t stride = static_cast<size_t>(columns) + 1;
  for (size_t i = 0; i < stride * rows; ++i) {
    chars[i] = u' ';
    scripting[i] = {0, 0};
    attributes[i] = attribute;
  }
  for (int row = 0; row < rows; ++row) chars[row * stride + columns] = kCellEmpty;
}
