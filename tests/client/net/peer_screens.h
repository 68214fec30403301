// The screens of session peers as plain text, and a peer's output file:
// what the tests against real hosts look at.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/vt_screen.h"
#include "tests/tools/vt_dump/vt_screen_dump.h"

namespace qx::test {

// Turns the screen of a session into plain text that a test can search, one character for each
// cell and a newline after each row, and reads a whole file as bytes. A session without a screen
// gives an empty string.
inline std::string Read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Anything outside 0x20 to 0x7E becomes one space, so columns keep their places: 0x41 gives 'A',
// 0xE9 a blank.
inline char Plain(WORD character) { return character >= 0x20 && character < 0x7F ? char(character) : ' '; }

inline std::string Screen_3270(int session) {
  const Session3270* s = Get_3270_session(session);
  if (!s) return "";
  int rows = 0, columns = 0;
  Get_3270_screen_size(session, &rows, &columns);
  std::string text;
  for (int a = 0; a < rows * columns; ++a) {
    BYTE c = s->chars[a];
    // Field attributes and codes below 0x20 are blanked before translation, as they take a cell
    // but show no character.
    text += (s->attrs[a] & k3270PlaneFieldAttribute) || c < 0x20 ? ' ' : Plain(Session_ibm_display_char(session, c));
    if (a % columns == columns - 1) text += '\n';
  }
  return text;
}

inline std::string Screen_5250(int session) {
  const Screen5250* screen = Get_5250_screen(session);
  if (!screen) return "";
  const int rows = Get_5250_rows(screen), columns = Get_5250_columns(screen);
  std::string text;
  for (int i = 0; i < rows * columns; ++i) {
    BYTE byte = screen->plane[i];
    // Zero bytes and attribute bytes also fill a cell, so they become spaces rather than being
    // dropped.
    text += byte == 0 || Is_5250_attribute_byte(session, byte) ? ' ' : Plain(Session_ibm_display_char(session, byte));
    if (i % columns == columns - 1) text += '\n';
  }
  return text;
}

inline std::string Screen_vt(int session) {
  const ScreenVthp* screen = Get_vthp_screen(session);
  if (!screen) return "";
  std::string text;
  // The row count is fixed at 24 here, not asked from the session.
  for (int row = 0; row < 24; ++row) text += qx::vtdump::Row_text(screen, row) + "\n";
  return text;
}

}  // namespace qx::test
