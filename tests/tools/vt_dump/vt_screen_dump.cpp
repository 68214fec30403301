/*
 * Turns a screen record into text by reading its cells and colours, and builds the fixed character
 * data for doing so. Row_text sends display bytes through the global g_awVthpDisplayTable, so
 * Load_test_display_table must run before a dump that is to show the line-drawing glyphs.
 * Test_charset_file yields the matching translation, whose display bytes 0x80-0x9F are the slots
 * that function fills.
 */
#include "tests/tools/vt_dump/vt_screen_dump.h"

#include <cstdio>
#include <cstring>

#include "client/emulation/emulation_services.h"
#include "client/emulation/translation_tables.h"
#include "client/emulation/unicode_text.h"

namespace qx::vtdump {

namespace {

// DEC special graphics 0x5F-0x7E, with the glyph choices of the
// differential reference (0x5F unchanged, slanted less/greater-or-equal).
constexpr WCHAR kDecGraphics[32] = {
    0x005F, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2A7D, 0x2A7E, 0x03C0, 0x2260, 0x00A3, 0x00B7};

// One UTF-16 unit needs at most three bytes of UTF-8, so the buffer suffices; a conversion that
// returns zero or less adds nothing.
void Append_utf8(std::string* out, WCHAR unit) {
  char bytes[8];
  int n = Utf16_to_utf8(bytes, sizeof bytes, &unit, 1);
  out->append(bytes, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

std::string Row_text(const ScreenVthp* record, int row) {
  std::string text;
  int columns = Vthp_columns(record);
  // Each cell is two bytes, the display byte and then its renditions. Only column 0 is looked up,
  // so a row's cells must lie side by side.
  const BYTE* cells = record->cells + Vthp_cell(record, row, 0) * 2;
  for (int column = 0; column < columns; ++column) {
    BYTE byte = cells[column * 2];
    // A zero byte becomes a space without using the table, which keeps later columns in place.
    Append_utf8(&text, byte ? g_awVthpDisplayTable[byte] : u' ');
  }
  return text;
}

std::string Dump(const ScreenVthp* record, bool attributes) {
  std::string out;
  int rows = Vthp_rows(record);
  int columns = Vthp_columns(record);
  for (int row = 0; row < rows; ++row) {
    out += Row_text(record, row);
    out += '\n';
  }
  char line[96];
  snprintf(line, sizeof line, "cursor %d,%d\n", record->cursor_row, record->cursor_column);
  out += line;
  if (!attributes) return out;
  // Through the emulation's table, so that the dump needs no layer above it.
  BYTE defaults = Emulation_services().get_vthp_default_colors();
  for (int at = 0; at < rows * columns; ++at) {
    // With 80 columns, position 165 is row 2, column 5.
    const int cell = Vthp_cell(record, at / columns, at % columns);
    BYTE low = record->cells[cell * 2 + 1];
    BYTE colour = record->colours[cell];
    // Both must be at their defaults to skip a cell; a changed colour alone is enough for a line.
    if (low == 0 && colour == defaults) continue;
    // The low four bits are the foreground, the high four the background: 0x17 prints fg=7 bg=1.
    snprintf(line, sizeof line, "attr %d,%d bold=%d ul=%d rev=%d blink=%d fg=%d bg=%d\n",
             cell / columns, cell % columns, (low & kAttrBold) ? 1 : 0,
             (low & kAttrUnderline) ? 1 : 0, (low & kAttrReverse) ? 1 : 0,
             (low & kAttrBlink) ? 1 : 0, colour & 0x0F, colour >> 4);
    out += line;
  }
  return out;
}

std::string Test_charset_file(const char* setName) {
  std::string file(610, '\0');
  memcpy(&file[0], "KOV VT/HP CHARACTER SET TRANSLATION TABLES -", 44);
  // At most 52 bytes, 45 to 96, so byte 97 stays zero and the name ends before the first table at
  // 98.
  strncpy(&file[45], setName, 52);
  for (int i = 0; i < 128; ++i) {
    // For example, 0x71 becomes 0x92, where Load_test_display_table puts entry 18 of kDecGraphics,
    // 0x2500.
    file[98 + i] = static_cast<char>(i >= 0x5F && i <= 0x7E ? 0x80 + (i - 0x5F) : i);
    file[226 + i] = static_cast<char>(i | 0x80);
    file[354 + i] = static_cast<char>(i);
    file[482 + i] = static_cast<char>(i);
  }
  return file;
}

void Load_test_display_table() {
  for (int i = 0; i < 32; ++i) g_awVthpDisplayTable[0x80 + i] = kDecGraphics[i];
}

}  // namespace qx::vtdump
