// Text forms of a VT/HP screen for tests, the replay tool and the
// benchmark: rows as UTF-8 (blanks kept), the cursor, and per cell the
// renditions and colours that differ from the defaults.
#pragma once

#include <string>

#include "client/emulation/vt_screen.h"

namespace qx::vtdump {

// One row through the VT display table (display byte -> Unicode).
std::string Row_text(const ScreenVthp* record, int row);
// Every row, then "cursor R,C"; with attributes, one "attr" line per cell
// whose rendition or colours are not the defaults.
std::string Dump(const ScreenVthp* record, bool attributes);
// The 610-byte CHARSET.BIN the tests use: the DEC special graphics map
// 0x5F-0x7E to display bytes 0x80-0x9F, the DEC supplemental set to the
// upper half of Latin-1, the other two tables are the identity.
std::string Test_charset_file(const char* setName);
// Unicode of the DEC special graphics 0x5F-0x7E at display bytes
// 0x80-0x9F of the VT display table, as a key-map file would set them.
void Load_test_display_table();

}  // namespace qx::vtdump
