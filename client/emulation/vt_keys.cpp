// The keys of a VT/HP session and the VT encoders: cursor keys by the
// cursor-key mode, the keypad by the keypad mode, the VT220 editing keys
// and function keys, in 7-bit (ESC [ and ESC O) or 8-bit (CSI and SS3)
// form.
#include "client/emulation/vt_keys.h"

#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/hp_keys.h"
#include "client/emulation/hp_transfer.h"
#include "client/emulation/vt_block.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_parser.h"
#include "client/runtime/beeps.h"
#include "client/runtime/session.h"
#include "shared/log/logging.h"

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kCsi8 = 0x9B;
constexpr BYTE kSs38 = 0x8F;

enum KeyForm { kFormVt100, kForm7Bit, kForm8Bit };

// A sequence after its introducer: ESC [ (CSI) or ESC O (SS3).
enum Introducer { kIntroducerCsi, kIntroducerSs3 };

void Send_sequence(ScreenVthp* record, KeyForm form, Introducer introducer, const char* tail,
                   int force, bool terminate) {
  BYTE out[16];
  int length = 0;
  if (form == kForm8Bit) {
    out[length++] = introducer == kIntroducerCsi ? kCsi8 : kSs38;
  } else {
    out[length++] = kEsc;
    out[length++] = introducer == kIntroducerCsi ? '[' : 'O';
  }
  for (const char* p = tail; *p && length < static_cast<int>(sizeof out) - 1; ++p)
    out[length++] = static_cast<BYTE>(*p);
  if (terminate && record->termination_byte) out[length++] = record->termination_byte;
  Vt_send_to_host(record, out, length, force);
}

void Send_byte(ScreenVthp* record, BYTE byte, int force) { Vt_send_to_host(record, &byte, 1, force); }

// The keys all three VT encoders share; false for any other key.
bool Encode_common_key(ScreenVthp* record, WORD key, KeyForm form) {
  switch (key) {
    case kVtKeyHardReset:
      Vt_full_reset(record, 1);
      Emulation_services().turn_scanner_on(0);
      Vt_note_change(record);
      return true;
    case kVtKeySoftReset:
      Vt_soft_reset(record);
      Emulation_services().turn_scanner_on(0);
      Vt_note_change(record);
      return true;
    case kVtKeyTab:
      Send_byte(record, 0x09, 0);
      return true;
    case kVtKeyBackTab:
      Send_sequence(record, form, kIntroducerCsi, "Z", 0, false);
      return true;
    case kVtKeyKeypadEnter:
      if (record->keypad_mode) Send_sequence(record, form, kIntroducerSs3, "M", 1, false);
      else Vt_return_key(record);
      return true;
    case kVtKeyReturn:
      Vt_return_key(record);
      return true;
    case kVtKeyUp:
    case kVtKeyDown:
    case kVtKeyRight:
    case kVtKeyLeft: {
      const char* final = key == kVtKeyUp ? "A" : key == kVtKeyDown ? "B" : key == kVtKeyRight ? "C" : "D";
      Send_sequence(record, form, record->cursor_key_mode ? kIntroducerSs3 : kIntroducerCsi, final, 0,
                    false);
      return true;
    }
    default:
      return false;
  }
}

bool Is_function_key(WORD key) {
  return (key >= kVtKeyF1 && key <= kVtKeyF10) || (key >= kVtKeyShiftF1 && key <= kVtKeyShiftF10);
}

struct EditingKey {
  WORD key;
  const char* tail;
};

constexpr EditingKey kEditingKeys[] = {
    {kVtKeyHome, "1~"}, {kVtKeyInsert, "2~"}, {kVtKeyDelete, "3~"},
    {kVtKeyEnd, "4~"},  {kVtKeyPageUp, "5~"}, {kVtKeyPageDown, "6~"},
};

// F6-F10 and the shifted F1-F10 (the VT keys F11-F20).
constexpr const char* kF6ToF10[] = {"17~", "18~", "19~", "20~", "21~"};
constexpr const char* kF11ToF20[] = {"23~", "24~", "25~", "26~", "28~",
                                     "29~", "31~", "32~", "33~", "34~"};
constexpr const char* kF1ToF5[] = {"P", "Q", "R", "S", "T"};

void Encode_vt220(ScreenVthp* record, WORD key, KeyForm form) {
  if (Encode_common_key(record, key, form)) return;
  for (const EditingKey& entry : kEditingKeys) {
    if (entry.key == key) {
      Send_sequence(record, form, kIntroducerCsi, entry.tail, 1, false);
      return;
    }
  }
  if (!Is_function_key(key)) {
    Vt_send_key_char(record, key);
    return;
  }
  const bool block = record->block_mode != 0;
  const int force = block ? 1 : 0;
  const bool terminate = block && form == kForm8Bit;
  if (key >= kVtKeyShiftF1) {
    Send_sequence(record, form, kIntroducerCsi, kF11ToF20[(key - kVtKeyShiftF1) >> 8], force,
                  terminate);
    return;
  }
  const int number = (key - kVtKeyF1) >> 8;  // 0 for F1
  if (number < 4 || (number == 4 && block)) {
    Send_sequence(record, form, kIntroducerSs3, kF1ToF5[number], force, terminate);
  } else if (number > 4) {
    Send_sequence(record, form, kIntroducerCsi, kF6ToF10[number - 5], force, terminate);
  }
}

}  // namespace

void Vt_return_key(ScreenVthp* record) {
  Emulation_services().note_screen_changed_for_reformatter(record->session);
  if (Vthp_class(record) >= VT_CLASS_VT220 && record->block_mode) {
    Vt_block_transmit(record);
    return;
  }
  static const BYTE kCrLf[2] = {0x0D, 0x0A};
  Vt_send_to_host(record, kCrLf, record->new_line_mode || g_VthpConfig.new_line_on_enter ? 2 : 1, 0);
}

void Vt_send_key_char(ScreenVthp* record, WORD key) {
  if (key > 0xFF) {
    if (key == kVtKeyNul) Send_byte(record, 0, 0);
    return;
  }
  BYTE c = static_cast<BYTE>(key);
  if (Vthp_class(record) != VT_CLASS_HP) {
    const bool swap = record->settings.backspace_delete_swap != 0;
    if (swap && c == 0x08) {
      if (!g_VthpConfig.local_line_editing) c = 0x7F;
    } else if (swap && c == 0x7F) {
      c = 0x08;
    }
  } else {
    if (Hp_caps_mode(record)) {
      if (c >= 'a' && c <= 'z') c = static_cast<BYTE>(c - 'a' + 'A');
      if (c == '`' || c == '~') {
        Error_beep();
        return;
      }
      if (c == '{' || c == '|' || c == '}') c = static_cast<BYTE>(c - 0x20);
    }
    if (!Hp_remote_mode(record)) {
      Vt_echo_char_hp(record, c);
      return;
    }
  }
  Send_byte(record, c, 0);
}

void Encode_vt100_key(ScreenVthp* record, WORD key) {
  if (Encode_common_key(record, key, kFormVt100)) return;
  if (key >= kVtKeyF1 && key < kVtKeyF1 + 0x0400) {
    Send_sequence(record, kFormVt100, kIntroducerSs3, kF1ToF5[(key - kVtKeyF1) >> 8], 1, false);
    return;
  }
  switch (key) {
    case kVtKeyShiftF1: Send_byte(record, kEsc, 0); return;
    case kVtKeyShiftF1 + 0x0100: Send_byte(record, 0x08, 0); return;
    case kVtKeyShiftF1 + 0x0200: Send_byte(record, 0x0A, 0); return;
    default: break;
  }
  if (Is_function_key(key)) return;
  Vt_send_key_char(record, key);
}

void Encode_vt220_key_8bit(ScreenVthp* record, WORD key) { Encode_vt220(record, key, kForm8Bit); }
void Encode_vt220_key_7bit(ScreenVthp* record, WORD key) { Encode_vt220(record, key, kForm7Bit); }

namespace {

// Sessions whose keyboard the host's own sequence locked and whose refused
// key was logged: once a lock, until a key gets through again.
bool g_toldHostLock[kMaxSessions];

// A key refused: the beep and "Keyboard Locked" on the screen, and, when
// the host's own sequence holds the keyboard (ESC c, its keyboard-lock
// command), one line in the log a lock, for a person who finds typed
// text gone.
void Refuse_key(ScreenVthp* record) {
  if (Vthp_record_is_shown(record)) Error_beep();
  Emulation_services().display_kov_message("  Keyboard Locked", nullptr, nullptr, nullptr, 2);
  const int session = record->session;
  const bool byHost = record->host_keyboard_lock || (Vthp_class(record) == VT_CLASS_HP && record->hp.host_lock);
  if (!byHost || session < 0 || session >= kMaxSessions || g_toldHostLock[session]) return;
  g_toldHostLock[session] = true;
  if (Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_VTHP,
             "Session %d: the host locked the keyboard (%s); typed keys are refused until the host unlocks it "
             "or the terminal is reset",
             session, record->host_keyboard_lock ? "its keyboard-lock command" : "ESC c");
}

}  // namespace

void Process_vt_key(int session, WORD key) {
  ScreenVthp* record = Get_vthp_screen(session);
  if (!record) return;
  if (g_VthpConfig.local_line_editing && key == g_VthpConfig.line_erase_key) {
    Vt_erase_edit_line(record);
    return;
  }
  // The host's keyboard lock refuses a key as a locked keyboard does, and
  // says so, never dropping it unseen.
  if (record->host_keyboard_lock && key != kVtKeySoftReset) {
    Refuse_key(record);
    return;
  }
  // A key that stands for a DC1 the host never sent is typed itself once
  // that opened the keyboard; one that did not (strap G's DC2 first) is
  // refused as any key of a locked keyboard, which says so.
  if (Vthp_keyboard_locked(record) && key != kVtKeyHardReset && key != kVtKeySoftReset &&
      !(Vthp_class(record) == VT_CLASS_HP && Hp_key_replaces_lost_dc1(record) && !Vthp_keyboard_locked(record))) {
    Refuse_key(record);
    return;
  }
  if (session >= 0 && session < kMaxSessions) g_toldHostLock[session] = false;
  if (key == kVtKeyReturn) Emulation_services().count_transaction(session);
  g_bVtKeyboardEcho = 1;
  switch (Vthp_class(record)) {
    case VT_CLASS_HP: Encode_hp_key(record, key); break;
    case VT_CLASS_VT100: Encode_vt100_key(record, key); break;
    default:
      if (record->settings.eight_bit_controls) Encode_vt220_key_8bit(record, key);
      else Encode_vt220_key_7bit(record, key);
      break;
  }
  g_bVtKeyboardEcho = 0;
}
