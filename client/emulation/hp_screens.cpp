// The HP label screen and modes menu, host messages and the message row.
#include "client/emulation/hp_screens.h"

#include <cstring>

#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/hp_internal.h"
#include "client/emulation/hp_keys.h"
#include "client/config/terminal_config.h"
#include "client/runtime/beeps.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/next_key.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"

namespace {

// Draws the two overlays that replace the terminal screen and collects host messages for display
// as lines. Both overlays use Begin_overlay and Draw_label; the menu adds marks, which
// Process_hp_modes_key redraws when a function key flips a flag. A host message starts in
// Process_hp_message_group, grows in Continue_hp_message over as many blocks as it needs, and is
// laid out by Finish_message when its byte count runs out. It then waits in g_pendingMessage for
// Show_pending_hp_message. Display_vt_message_row works apart from this and takes its text from
// the screen cells.
constexpr BYTE kScreenModeModesMenu = 10;
constexpr BYTE kScreenModeLabels = 11;
constexpr int kHalf = 8;
constexpr DWORD kMessageBellGapMs = 75;
// Message lines of the message row and of host messages, as wide as the
// widest view, NUL-terminated.
constexpr int kLineSize = kHpColumnsMax + 1;

struct MessageLines {
  char lines[kHpMessageLineCount][kLineSize];
  int count;
};

// There is one slot: a message that finishes before the last one was shown replaces it.
MessageLines g_pendingMessage;
bool g_bMessagePending = false;
// Keeps Display_vt_message_row from running again inside its own beep or display call.
bool g_bMessageRowBusy = false;

struct ModesEntry {
  const char* label;  // 16 characters: two halves of 8
  int row;            // of the mark, -1 for none
  bool right;         // in the right half of the screen
};

// The index is the function key's and must match Mode_flag. The mark rows follow from Draw_label:
// entry k has its second half on row (k % 4) * 2 + 1, so entry 6 is marked on row 5.
constexpr ModesEntry kModes[kHpUserKeyCount] = {
    {"  LINE   MODIFY ", -1, false}, {" MODIFY   ALL   ", 3, false},
    {" BLOCK    MODE  ", 5, false},  {" REMOTE   MODE  ", 7, false},
    {"  PAGE    MODE  ", 1, true},   {" MEMORY   LOCK  ", 3, true},
    {"DISPLAY FUNCTNS ", 5, true},   {"  AUTO     LF   ", 7, true},
};

// The result stays within 1 to kHpColumnsMax, so callers can divide by it, index a message line
// with it and store it in a BYTE.
int Visible_width() {
  int columns = 0;
  Emulation_services().get_screen_window(nullptr, nullptr, &columns, nullptr);
  if (columns < 1) return 1;
  return columns > kHpColumnsMax ? kHpColumnsMax : columns;
}

// Still null when the active session has no such screen; callers must test for that.
ScreenVthp* Record_or_active(ScreenVthp* record) {
  return record ? record : Get_vthp_screen(g_nActiveSession);
}

WORD Label_attribute() { return static_cast<WORD>(Emulation_services().get_vthp_default_colors() << 8 | kAttrReverse); }
WORD Plain_attribute() { return static_cast<WORD>(Emulation_services().get_vthp_default_colors() << 8); }

// The overlay's screen: cleared, the view's origin at its start.
void Begin_overlay(BYTE mode) {
  g_nScreenMode = mode;
  Emulation_services().clear_screen();
  int row = 0;
  int column = 0;
  Emulation_services().get_view_origin(&row, &column);
  Emulation_services().clear_screen_region(row, column, kHpCellsMax, kHpColumnsMax);
}

// Key k's name ("F1"-"F8") and the two halves of a 16-character label.
void Draw_label(int k, const char* label, int width) {
  // Keys 0-3 fill the left half and 4-7 the right, two rows each. With width 80, k = 5 puts F6 at
  // column 40 of row 2 and its label halves at column 42 of rows 2 and 3.
  int row = (k % 4) * 2;
  int column = k < 4 ? 0 : width / 2;
  char name[3] = {'F', static_cast<char>('1' + k), 0};
  Emulation_services().write_text_at(column, row, 2, name, Plain_attribute());
  Emulation_services().write_text_at(column + 2, row, kHalf, label, Label_attribute());
  Emulation_services().write_text_at(column + 2, row + 1, kHalf, label + kHalf, Label_attribute());
}

void Park_cursor() {
  int columns = 0;
  int rows = 0;
  Emulation_services().get_screen_window(nullptr, nullptr, &columns, &rows);
  Emulation_services().set_view_cursor(rows, columns);
}

// Points into the record, so the menu reads and flips the mode itself. Index 0 has no flag, which
// is why its entry in kModes has no mark row.
BYTE* Mode_flag(ScreenVthp* record, int k) {
  HpState& hp = record->hp;
  switch (k) {
    case 1: return &hp.modify_all;
    case 2: return &hp.block_mode;
    case 3: return &hp.remote_mode;
    case 4: return &hp.strap_d;
    case 5: return &hp.memory_lock;
    case 6: return &hp.display_functions;
    case 7: return &hp.auto_line_feed;
    default: return nullptr;
  }
}

void Draw_mark(ScreenVthp* record, int k, int width) {
  const BYTE* flag = Mode_flag(record, k);
  if (!flag) return;
  // The last character of the label's second half: with width 80, column 9 on the left and 49 on
  // the right.
  int column = (kModes[k].right ? width / 2 : 0) + 2 + kHalf - 1;
  Emulation_services().write_text_at(column, kModes[k].row, 1, *flag ? "*" : " ", Label_attribute());
}

void Show_lines(const MessageLines& message) {
  // Lines beyond the count stay null.
  const char* line[kHpMessageLineCount] = {};
  for (int i = 0; i < message.count; ++i) line[i] = message.lines[i];
  Emulation_services().display_kov_message(line[0], line[1], line[2], line[3], 0);
}

// A finished host message: the first min(n, 4 W) text bytes, blank-padded
// to whole lines of W.
void Finish_message(ScreenVthp* record) {
  HpState& hp = record->hp;
  int width = hp.message_width > 0 ? hp.message_width : 1;
  int kept = hp.message_kept;
  // A message for a session that is not the active one is dropped here, without a bell.
  if (kept == 0 || !Hp_is_active(record)) return;
  if (hp.message_mode == 1 || hp.message_mode == 3) {
    Message_beep();
    Sleep_ms(kMessageBellGapMs);
    Vthp_ring_bell(record);
  }
  MessageLines& message = g_pendingMessage;
  // Rounds up: 100 bytes at width 80 give 2 lines, the second with 20 bytes of text and 60 blanks.
  message.count = (kept + width - 1) / width;
  for (int i = 0; i < message.count; ++i) {
    for (int c = 0; c < width; ++c) {
      int at = i * width + c;
      message.lines[i][c] = at < kept ? static_cast<char>(hp.message_text[at]) : ' ';
    }
    message.lines[i][width] = 0;
  }
  // Shown by the display update that follows the block.
  g_bMessagePending = true;
  // Modes 0 and 1 take one key out of the queue and drop it, but only when one is already there.
  if (hp.message_mode <= 1 && Key_queue_not_empty()) Get_next_key();
}

}  // namespace

void Show_hp_function_key_labels(ScreenVthp* record) {
  record = Record_or_active(record);
  Begin_overlay(kScreenModeLabels);
  // The screen is already cleared and its mode set at this point, so without user keys an empty
  // label screen remains.
  if (!record || !record->hp_buffers) return;
  int width = Visible_width();
  for (int k = 0; k < kHpUserKeyCount; ++k) {
    const HpUserKey& key = record->hp_buffers->keys[k];
    char label[2 * kHalf + 1];
    memset(label, ' ', 2 * kHalf);
    label[2 * kHalf] = 0;
    for (int i = 0; i < key.label_length && i < 2 * kHalf; ++i) {
      // A NUL counts in the label's length but would end the text early, so it leaves the blank
      // standing.
      if (key.label[i]) label[i] = key.label[i];
    }
    Draw_label(k, label, width);
  }
}

void Show_hp_modes_menu(ScreenVthp* record) {
  record = Record_or_active(record);
  Begin_overlay(kScreenModeModesMenu);
  int width = Visible_width();
  for (int k = 0; k < kHpUserKeyCount; ++k) {
    Draw_label(k, kModes[k].label, width);
    if (record) Draw_mark(record, k, width);
  }
  Park_cursor();
}

int Process_hp_modes_key(ScreenVthp* record, WORD key) {
  record = Record_or_active(record);
  if (key == kHpKeyModesMenu) return 1;
  if (key == kHpKeyUserF1) {
    Error_beep();
  } else if (record && key > kHpKeyUserF1 && key <= kHpKeyUserF8) {
    int k = (key - kHpKeyUserF1) >> 8;
    BYTE* flag = Mode_flag(record, k);
    *flag = *flag ? 0 : 1;
    // The record has a second block-mode field outside the HP state, which has to follow the flag.
    if (flag == &record->hp.block_mode) record->block_mode = record->hp.block_mode;
    Draw_mark(record, k, Visible_width());
  }
  Park_cursor();
  return 0;
}

void Process_hp_message_group(ScreenVthp* record, int* position, int finalIndex) {
  const BYTE* data = g_pVtData;
  int p = *position + 1;
  *position = finalIndex + 1;
  HpPair pair;
  while (Next_hp_pair(data, &p, finalIndex, &pair)) {
    switch (pair.letter) {
      case 'D':
        if (pair.given && pair.value >= 0 && pair.value <= 3) record->hp.message_mode = static_cast<BYTE>(pair.value);
        break;
      case 'R': record->hp.modes_key_enabled = 1; break;
      case 'S': record->hp.modes_key_enabled = 0; break;
      case 'L':
        // The message text begins right behind the final byte, so L counts only as the last letter
        // of the group and with a positive count.
        if (pair.letterIndex != finalIndex || !pair.given || pair.value <= 0) break;
        record->hp.message_remaining = pair.value;
        record->hp.message_kept = 0;
        // The width is fixed when the message starts, so a view resized between two blocks does
        // not change its layout.
        record->hp.message_width = static_cast<BYTE>(Visible_width());
        *position = Continue_hp_message(record, data, g_nVtDataLength, finalIndex + 1);
        return;
      default: break;
    }
  }
}

int Continue_hp_message(ScreenVthp* record, const BYTE* data, int length, int position) {
  HpState& hp = record->hp;
  if (hp.message_remaining <= 0) return position;
  // Takes what this block has, up to the bytes still due. With 100 due and 60 here, 40 remain and
  // are taken from the start of the next block.
  int take = length - position;
  if (take > hp.message_remaining) take = hp.message_remaining;
  int keep = kHpMessageLineCount * (hp.message_width > 0 ? hp.message_width : 1);
  // Bytes beyond four lines are not stored but still count as taken, or they would be parsed as
  // host data. At width 80 a message of 400 bytes keeps 320.
  for (int i = 0; i < take && hp.message_kept < keep; ++i) {
    BYTE byte = data[position + i];
    hp.message_text[hp.message_kept++] = byte ? byte : ' ';
  }
  hp.message_remaining -= take;
  if (hp.message_remaining == 0) Finish_message(record);
  return position + take;
}

void Show_pending_hp_message() {
  if (!g_bMessagePending) return;
  // Cleared before the lines are drawn, so a display update during the drawing does not show the
  // message twice.
  g_bMessagePending = false;
  Show_lines(g_pendingMessage);
}

void Display_vt_message_row() {
  ScreenVthp* record = Get_vthp_screen(g_nActiveSession);
  // Rows count from 1; a setting of 0, also used when there are no settings, turns the feature
  // off.
  int row = g_pSettings ? g_pSettings->VtMessageRowSetting : 0;
  if (g_bMessageRowBusy || !record || row < 1 || row > Vthp_rows(record)) return;
  g_bMessageRowBusy = true;
  int width = Visible_width();
  int columns = Vthp_columns(record);
  // Zeroing supplies the NUL that ends each line; the loop below writes text only.
  MessageLines message = {};
  bool text[kHpMessageLineCount] = {};
  for (int i = 0; i < columns && i < kHpMessageLineCount * width; ++i) {
    BYTE byte = record->cells[((row - 1) * columns + i) * 2];
    int line = i / width;
    bool blank = byte == 0 || byte == ' ';
    message.lines[line][i % width] = blank ? ' ' : static_cast<char>(byte);
    if (!blank) text[line] = true;
    if (line + 1 > message.count) message.count = line + 1;
  }
  // Text in later lines alone shows nothing. Once the first line has text, blank later lines are
  // passed as null.
  if (text[0]) {
    Error_beep();
    const char* line[kHpMessageLineCount] = {message.lines[0]};
    for (int i = 1; i < message.count; ++i) line[i] = text[i] ? message.lines[i] : nullptr;
    Emulation_services().display_kov_message(line[0], line[1], line[2], line[3], 0);
  }
  g_bMessageRowBusy = false;
}

void Reset_hp_screens() {
  g_bMessagePending = false;
  g_bMessageRowBusy = false;
  memset(&g_pendingMessage, 0, sizeof g_pendingMessage);
}
