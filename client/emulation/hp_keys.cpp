// The HP key encoder, the user keys and their definition by ESC & f.
#include "client/emulation/hp_keys.h"

#include <cstring>

#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/hp_internal.h"
#include "client/emulation/hp_screens.h"
#include "client/emulation/hp_transfer.h"
#include "client/emulation/vt_keys.h"
#include "client/emulation/vt_output.h"
#include "client/runtime/beeps.h"

namespace {

// Turns key codes into escape sequences, text, resets or local screens, and lets the host redefine
// the user keys. Encode_hp_key tries the editing table, then f1-f8, then a switch, and passes a
// key it does not know on as a character. Editing sequences and user keys share two ways out:
// Act_locally applies bytes to the screen, and a plain Vt_send_to_host passes them on.
// Process_hp_user_key_group reads the parameter pairs, waits until the text bytes behind them have
// arrived, and then stores, saves, restores and runs keys in hp_buffers, in that order.
constexpr BYTE ESC = 0x1B;

// The editing keys and the final of the sequence each sends.
struct EditingKey {
  WORD key;
  BYTE final;
};

// Holds the keys whose final is fixed. The two insert keys depend on insert_mode and are therefore
// handled in the switch of Encode_hp_key.
constexpr EditingKey kEditingKeys[] = {
    {0x0F00, 'i'},  // back tab
    {0x4700, 'M'},  // delete line
    {0x4800, 'A'},  // cursor up
    {0x4900, 'V'},  // previous page
    {0x4B00, 'D'},  // cursor left
    {0x4D00, 'C'},  // cursor right
    {0x4F00, 'P'},  // delete character
    {0x5000, 'B'},  // cursor down
    {0x5100, 'U'},  // next page
    {0x5200, 'L'},  // insert line
    {0x5600, 'K'},  // clear line
    {0x5700, 'J'},  // clear display
    {0x5900, 'O'},  // delete character with wrap
    {0x5A00, 'T'},  // scroll down
    {0x5B00, 'S'},  // scroll up
};

void Send_editing_final(ScreenVthp* record, BYTE final) {
  const BYTE sequence[2] = {ESC, final};
  Send_hp_function_sequence(record, sequence, 2);
}

void Send_bytes(ScreenVthp* record, const char* bytes, int length) {
  Vt_send_to_host(record, reinterpret_cast<const BYTE*>(bytes), length, 0);
}

// Transfers at once when that is allowed; otherwise the key press is kept as a request on the
// record's stack instead of being lost.
void Enter_key(ScreenVthp* record) {
  if (Hp_transfer_allowed_for_enter(record)) {
    Emulation_services().note_screen_changed_for_reformatter(record->session);
    Hp_transfer(record, 1);
  } else {
    Push_hp_request(record, HP_REQUEST_ENTER);
  }
}

void Return_key(ScreenVthp* record) {
  // With a definition other than 3, Return is just another Enter key. With 3 it sends a tab in
  // format mode and CR elsewhere.
  if (record->hp.return_definition != 3) {
    Enter_key(record);
    return;
  }
  if (record->hp.format_mode) {
    Send_bytes(record, "\t", 1);
    return;
  }
  Emulation_services().note_screen_changed_for_reformatter(record->session);
  // The length picks the bytes from one literal: 2 sends CR LF, 1 sends CR alone.
  Send_bytes(record, "\r\n", record->hp.auto_line_feed ? 2 : 1);
}

// The bytes act on the local screen as if the host had sent them.
void Act_locally(ScreenVthp* record, const BYTE* bytes, int length) {
  // hp.block_mode is set to 1 only for the duration of the call, which keeps the bytes on the
  // local screen. The user's own setting must be put back afterwards, or one editing key would
  // leave the session in block mode.
  BYTE block = record->hp.block_mode;
  record->hp.block_mode = 1;
  Vt_send_to_host(record, bytes, length, 0);
  record->hp.block_mode = block;
}

// `capacity` leaves out the terminating NUL, so `to` must have capacity + 1 bytes. Longer text is
// cut, and the stored length is the cut one; NULs inside the text count.
void Copy_key_text(char* to, BYTE* toLength, int capacity, const BYTE* from, int length) {
  if (length > capacity) length = capacity;
  memcpy(to, from, static_cast<size_t>(length));
  to[length] = 0;
  *toLength = static_cast<BYTE>(length);
}

// A letter without digits fails even when 0 lies in the range, so the caller's default stays in
// force.
bool In_range(const HpPair& pair, int low, int high) {
  return pair.given && pair.value >= low && pair.value <= high;
}

}  // namespace

void Encode_hp_key(ScreenVthp* record, WORD key) {
  for (const EditingKey& entry : kEditingKeys) {
    if (entry.key == key) {
      Send_editing_final(record, entry.final);
      return;
    }
  }
  if (key >= kHpKeyUserF1 && key <= kHpKeyUserF8) {
    // The f-key codes are 0x100 apart: f3 is 0x3D00, and 0x3D00 - 0x3B00 = 0x200 gives index 2.
    Execute_hp_user_key(record, (key - kHpKeyUserF1) >> 8);
    return;
  }
  switch (key) {
    case kVtKeyTab: Send_bytes(record, "\t", 1); return;
    case kVtKeyReturn: Return_key(record); return;
    case kVtKeyKeypadEnter: Enter_key(record); return;
    case kVtKeySoftReset:
      Soft_reset_hp_terminal(record);
      Emulation_services().turn_scanner_on(0);
      Vt_note_change(record);
      return;
    case kVtKeyHardReset:
      Reset_hp_terminal(record, 1);
      Emulation_services().turn_scanner_on(0);
      Vt_note_change(record);
      return;
    case kHpKeyLabels: Show_hp_function_key_labels(record); return;
    // With either insert mode on, both insert keys send R. With it off, this one asks for mode 2
    // (ESC Q) and the next for mode 1 (ESC N).
    case 0x5300: Send_editing_final(record, record->hp.insert_mode ? 'R' : 'Q'); return;
    case 0x5800: Send_editing_final(record, record->hp.insert_mode ? 'R' : 'N'); return;
    // Swallowed here, because the default branch would send it on as a character.
    case 0x5400: return;
    case 0x5500: Error_beep(); return;
    case kHpKeyModesMenu:
      if (record->hp.modes_key_enabled) Show_hp_modes_menu(record);
      return;
    default:
      Vt_send_key_char(record, key);
      return;
  }
}

int Hp_caps_mode(const ScreenVthp* record) { return record->hp.caps_mode; }

void Execute_hp_user_key(ScreenVthp* record, int index) {
  // The buffers exist only after the first HP hard reset; before that a user key does nothing.
  if (!record->hp_buffers || index < 0 || index >= kHpUserKeyCount) return;
  const HpUserKey& key = record->hp_buffers->keys[index];
  const BYTE* text = reinterpret_cast<const BYTE*>(key.string);
  switch (key.type) {
    case 1:
      Act_locally(record, text, key.string_length);
      return;
    case 2:
      if (Hp_reply_allowed(record)) {
        Send_hp_reply_line(record, text, key.string_length);
      } else {
        // The request holds only the key's index, not its text.
        Push_hp_request(record, HP_REQUEST_USER_KEY_1 + index);
      }
      return;
    default:
      Vt_send_to_host(record, text, key.string_length, 0);
      return;
  }
}

void Send_hp_function_sequence(ScreenVthp* record, const BYTE* text, int length) {
  if (record->hp.display_functions || record->hp.strap_a) {
    if (record->hp.remote_mode) Vt_send_to_host(record, text, length, 0);
    return;
  }
  Act_locally(record, text, length);
}

void Store_hp_user_key(ScreenVthp* record, int type, int number, const BYTE* label,
                       int labelLength, const BYTE* string, int stringLength) {
  if (!record->hp_buffers || number < 1 || number > kHpUserKeyCount) return;
  HpUserKey& key = record->hp_buffers->keys[number - 1];
  // The type is written on every call, unlike label and string, which a length of 0 leaves as they
  // were.
  key.type = static_cast<int16_t>(type);
  if (labelLength > 0) Copy_key_text(key.label, &key.label_length, kHpLabelMax, label, labelLength);
  if (stringLength == -1) {
    key.string[0] = 0;
    key.string_length = 0;
  } else if (stringLength > 0) {
    Copy_key_text(key.string, &key.string_length, kHpStringMax, string, stringLength);
  }
}

// There is one saved set, so a second save replaces the first. Tab stops and margins are saved
// even when no buffers exist.
void Save_hp_user_keys(ScreenVthp* record) {
  if (HpBuffers* buffers = record->hp_buffers) {
    memcpy(buffers->saved_keys, buffers->keys, sizeof buffers->keys);
  }
  memcpy(record->hp.saved_tab_stops, record->tab_stops, sizeof record->hp.saved_tab_stops);
  record->hp.saved_left_margin = record->hp.left_margin;
  record->hp.saved_right_margin = record->hp.right_margin;
}

void Restore_hp_user_keys(ScreenVthp* record) {
  if (HpBuffers* buffers = record->hp_buffers) {
    memcpy(buffers->keys, buffers->saved_keys, sizeof buffers->keys);
  }
  memcpy(record->tab_stops, record->hp.saved_tab_stops, sizeof record->hp.saved_tab_stops);
  record->hp.left_margin = record->hp.saved_left_margin;
  record->hp.right_margin = record->hp.saved_right_margin;
}

void Process_hp_user_key_group(ScreenVthp* record, int* position, int finalIndex) {
  const BYTE* data = g_pVtData;
  const int length = g_nVtDataLength;
  // The group letter stands two bytes after ESC. A held sequence starts again from ESC, so the
  // next block parses the whole group anew.
  const int escape = *position - 2;
  int type = -1;
  int number = -1;
  int labelLength = -1;
  bool stringGiven = false;
  // A definition without an L pair takes one string byte.
  int stringLength = 1;
  int saveRestore = -1;
  int execute = -1;
  int returnM = -1;
  bool returnP = false;
  int p = *position + 1;
  HpPair pair;
  while (Next_hp_pair(data, &p, finalIndex, &pair)) {
    switch (pair.letter) {
      case 'A': if (In_range(pair, 0, 2)) type = pair.value; break;
      case 'K': if (In_range(pair, 1, kHpUserKeyCount)) number = pair.value; break;
      case 'D': if (In_range(pair, 0, kHpLabelMax)) labelLength = pair.value; break;
      case 'L':
        if (In_range(pair, -1, kHpStringMax)) {
          stringGiven = true;
          stringLength = pair.value;
        }
        break;
      case 'B': if (In_range(pair, 0, 1)) saveRestore = pair.value; break;
      case 'E': if (In_range(pair, 1, kHpUserKeyCount)) execute = pair.value - 1; break;
      // Takes effect before a possible hold; parsing the group again just sets the same value.
      case 'R': record->hp.return_definition = 3; break;
      case 'P': returnP = pair.letterIndex == finalIndex; break;
      case 'M': if (pair.given) returnM = pair.value; break;
      default: break;
    }
  }
  const int after = finalIndex + 1;
  const int available = length - after;
  // Any one of A, K, D and L makes this a definition, and the rest get defaults. ESC & f 1a2k2d3L
  // followed by GOabc needs 5 bytes and gives f2 type 1, label GO and string abc.
  if (type >= 0 || number >= 0 || labelLength >= 0 || stringGiven) {
    int labelBytes = labelLength > 0 ? labelLength : 0;
    int stringBytes = stringLength > 0 ? stringLength : 0;
    if (available < labelBytes + stringBytes) {
      Hold_vt_escape(record, data, length, escape, position, VT_DISCARD_NONE);
      return;
    }
    // stringLength is passed unclamped, since -1 must reach the store to empty the string, while
    // stringBytes counts it as 0 bytes of text.
    Store_hp_user_key(record, type >= 0 ? type : 0, number >= 0 ? number : 1, data + after,
                      labelBytes, data + after + labelBytes, stringLength);
    *position = after + labelBytes + stringBytes;
  } else if (returnP) {
    // The second byte decides the length: two bytes suffice with '>', otherwise six must be there.
    // The test for two comes first, so that byte is not read past the block.
    if (available < 2 || (data[after + 1] != '>' && available < 6)) {
      Hold_vt_escape(record, data, length, escape, position, VT_DISCARD_NONE);
      return;
    }
    if (data[after + 1] == '!' && available >= 6) {
      int code = 0;
      for (int i = after + 2; i < after + 5; ++i) {
        // Three digits follow the '!', and a byte that is no digit counts as 0. The form takes six
        // bytes in all, one of them after the digits.
        code = code * 10 + (data[i] >= '0' && data[i] <= '9' ? data[i] - '0' : 0);
      }
      if (returnM == 1 && code == 154) record->hp.return_definition = 2;
      if (returnM == 1 && code == 149) record->hp.return_definition = 3;
      *position = after + 6;
    } else {
      if (returnM == 1) record->hp.return_definition = 3;
      *position = after + 2;
    }
  } else {
    *position = after;
  }
  // These wait until nothing can be held any more, so they run once per sequence. A save includes
  // a key defined by the same group, and a key that is executed has its restored text.
  if (saveRestore == 0) Save_hp_user_keys(record);
  if (saveRestore == 1) Restore_hp_user_keys(record);
  if (execute >= 0) Execute_hp_user_key(record, execute);
}
