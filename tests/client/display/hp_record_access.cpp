/*
 * Gives tests access to the VT/HP screen record. The configured class goes into shared settings
 * and has to be set before a session starts; the other functions look up the record by session
 * number on each call. Without a record, readers return an empty string, 0 or -1, and the label
 * setter does nothing.
 */
#include "tests/client/display/hp_record_access.h"

#include <cstring>

#include "client/emulation/vt_screen.h"

namespace qx::test {

void Set_vt_configured_class(int terminalClass) {
  g_VthpConfig.settings.terminal_class = static_cast<int16_t>(terminalClass);
}

std::string Vthp_row_bytes(int session, int row) {
  const ScreenVthp* record = Get_vthp_screen(session);
  if (!record || row < 0 || row >= Vthp_rows(record)) return "";
  std::string text;
  const int columns = Vthp_columns(record);
  for (int column = 0; column < columns; ++column) {
    // A cell takes two bytes, character first: at 80 columns, row 1, column 2 is read at (80 + 2)
    // * 2 = 164.
    const unsigned char byte = record->cells[(row * columns + column) * 2];
    text += static_cast<char>(byte ? byte : ' ');
  }
  // On an all-blank row npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

int Vthp_row_count(int session) {
  const ScreenVthp* record = Get_vthp_screen(session);
  return record ? Vthp_rows(record) : 0;
}

std::string Vthp_cursor(int session) {
  const ScreenVthp* record = Get_vthp_screen(session);
  if (!record) return "";
  return std::to_string(record->cursor_row) + "," + std::to_string(record->cursor_column);
}

int Hp_mode_of_menu_key(int session, int key) {
  const ScreenVthp* record = Get_vthp_screen(session);
  if (!record) return -1;
  const HpState& hp = record->hp;
  // Two leading zeros pad the array so that the key number is the index.
  const BYTE values[] = {0, 0, hp.modify_all, hp.block_mode, hp.remote_mode, hp.strap_d,
                         hp.memory_lock, hp.display_functions, hp.auto_line_feed};
  return key >= 2 && key <= 8 ? values[key] : -1;
}

void Set_hp_labels(int session, const char* const labels[8]) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record || !record->hp_buffers) return;
  for (int k = 0; k < kHpUserKeyCount; ++k) {
    HpUserKey& key = record->hp_buffers->keys[k];
    // Longer texts are cut at kHpLabelMax, so label needs one more byte for the terminator.
    size_t length = strnlen(labels[k], kHpLabelMax);
    memcpy(key.label, labels[k], length);
    key.label[length] = 0;
    key.label_length = static_cast<BYTE>(length);
  }
}

}  // namespace qx::test
