// Scanned data and whole strings typed into a 3270 session as keys.
#include <algorithm>
#include <cstring>
#include <vector>

#include "client/emulation/ds3270_internal.h"
#include "client/emulation/ds3270_settings.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/scan_codes.h"
#include "client/runtime/beeps.h"
#include "client/runtime/helpers.h"
#include "client/runtime/session.h"

namespace {

// Status-line messages of the emulator message file.
constexpr int kMessageScanStopped = 2;
constexpr int kMessageScanBackedOut = 4;

// Read right after Process_3270_key. When it is set while characters are still to come, the
// callers take the text to have outgrown its field.
bool Auto_advanced(const Session3270* s) { return (s->state_flags & k3270AutoAdvanced) != 0; }

// Because each call inserts at the very front, the text added last is typed first.
void Put_front(std::vector<BYTE>* text, const char* bytes, int count) {
  text->insert(text->begin(), bytes, bytes + count);
}

// A configured text's length, never beyond its field.
int Bounded_text_length(int length) { return length < kScanTextSize ? length : kScanTextSize - 1; }

// The key that the escape character and the bytes after it stand for;
// *used counts the bytes after the escape character. 0 when the sequence
// means nothing.
WORD Escaped_key(const std::vector<BYTE>& text, size_t at, size_t* used) {
  // An escape character that ends the text has no key, and *used is left alone.
  if (at >= text.size()) return 0;
  BYTE c = text[at];
  *used = 1;
  // The 24 letters map to consecutive key codes: 'C' gives KEY3270_PF1 + 2.
  if (c >= 'A' && c <= 'X') return static_cast<WORD>(KEY3270_PF1 + (c - 'A'));
  switch (c) {
    case '0':
      return KEY3270_ENTER;
    case '1':
      return KEY3270_CLEAR;
    case '2':
      return KEY3270_RESET;
    case '3':
      return KEY3270_PA1;
    case '4':
      return KEY3270_PA2;
    case '5':
      return KEY3270_PA3;
    case '#': {
      // Two hex digits must follow the '#': "#41" gives 4 * 16 + 1 = 65 and *used = 3. "#00" gives
      // 0, which the caller takes for a sequence without meaning.
      if (at + 2 >= text.size()) return 0;
      int high = Hex_digit_value(text[at + 1]);
      int low = Hex_digit_value(text[at + 2]);
      if (high < 0 || low < 0) return 0;
      *used = 3;
      return static_cast<WORD>(high * 16 + low);
    }
    default:
      return 0;
  }
}

// "*" in the first position after the cursor's field.
bool Asterisk_follows_field(int session, const Session3270* s) {
  int size = Buffer_size_3270(session);
  int a = s->cursor_address;
  // The walk wraps at the buffer's end and is bounded by its size. On a screen without fields it
  // comes back to the cursor, and the check below returns false.
  for (int i = 0; i < size && !Is_attribute_3270(s, a); ++i) a = (a + 1) % size;
  if (!Is_attribute_3270(s, a)) return false;
  return s->chars[(a + 1) % size] == '*';
}

// Maps a device key and presses it as the operator would.
bool Press_device_key(int session, WORD key) {
  if (!Map_pc_key_to_ibm_key(&key)) {
    Error_beep();
    return false;
  }
  Process_3270_key(session, key, 1);
  return true;
}

}  // namespace

void Process_3270_scan_data(const BYTE* data, int length, int symbology) {
  int session = g_nActiveSession;
  Session3270* s = Get_3270_session(session);
  if (!s || !data || length <= 0) return;
  const TerminalConfig& settings = *g_pSettings;
  bool stripeOrTag = symbology == kMagneticStripeType || symbology == kRfidType;
  std::vector<BYTE> text(data, data + length);

  // The strip text is removed when the scan starts with exactly these bytes. A scan that consists
  // of nothing else ends here without a key being pressed.
  int strip = Bounded_text_length(settings.ScanStripTextLength);
  if (!stripeOrTag && strip > 0 && static_cast<int>(text.size()) >= strip &&
      memcmp(text.data(), settings.ScanStripText, static_cast<size_t>(strip)) == 0) {
    text.erase(text.begin(), text.begin() + strip);
    if (text.empty()) return;
  }
  // The handlers may lengthen the scan up to the work buffer's size.
  int kept = static_cast<int>(text.size());
  // The zero-filled room lets the handlers write past the scan's end; kept goes in as the scan's
  // length and comes back as the new one.
  text.resize(std::max<size_t>(text.size(), kScanWorkMax) + 1, 0);
  Emulation_services().apply_scan_handlers(text.data(), symbology, &kept, static_cast<int>(text.size()));
  if (kept <= 0) return;
  text.resize(static_cast<size_t>(kept));
  if (symbology >= 0 && symbology < kScanTypeCount) {
    const char* suffix = settings.ScanTypeSuffixText[symbology];
    text.insert(text.end(), suffix,
                suffix + Bounded_text_length(settings.ScanTypeSuffixLength[symbology]));
    Put_front(&text, settings.ScanTypePrefixText[symbology],
              Bounded_text_length(settings.ScanTypePrefixLength[symbology]));
  }
  // Goes in front of the type prefix, so the typing order is general prefix, type prefix, scan,
  // type suffix.
  if (!stripeOrTag && settings.ScanPrefixEnabled) {
    Put_front(&text, settings.ScanPrefixText, Bounded_text_length(settings.ScanPrefixTextLength));
  }

  // Paired with the release at the end: display requests made while the keys are processed are
  // dropped, and one update is requested after the release.
  Hold_3270_display(true);
  if (!Scan_at_cursor_3270()) {
    Process_3270_key(session, KEY3270_TAB, 0);
    Process_3270_key(session, KEY3270_BACKTAB, 0);
  }
  bool ended = false;
  bool wasInLastField = false;
  for (size_t i = 0; i < text.size() && !ended; ++i) {
    BYTE c = text[i];
    WORD key = c;
    bool printable = false;
    if (c == Scan_escape_char_3270()) {
      size_t used = 0;
      key = Escaped_key(text, i + 1, &used);
      // Only the escape character is skipped; the bytes after it are then read as ordinary text.
      if (!key) {
        Error_beep();
        continue;
      }
      i += used;
    } else if (!Map_pc_key_to_ibm_key(&key)) {
      Error_beep();
      continue;
    } else {
      // Overflow is checked for characters only, so an escaped Tab or PF key in the scan does not
      // count as running out of the field.
      printable = (key >= 32 && key <= 126) || (key & 0xFF00) == KEY3270_DISPLAY_BYTE;
    }
    // Taken before the key is processed, since the key may move the cursor out of the field.
    // Automatic Enter uses the value of the last key pressed.
    wasInLastField = Is_3270_cursor_in_last_field(session) != 0;
    Process_3270_key(session, key, 1);
    // A locked keyboard ends the scan for good: the field exit and the automatic Enter below are
    // skipped too.
    if (Is_3270_keyboard_locked(session)) {
      ended = true;
      break;
    }
    // Filling a field exactly is no overflow. If "12345" advances the cursor at the '5', i + 1
    // equals the size and the test fails; with "123456" it holds at the '5' and the '6' is not
    // typed unless the action is to go on.
    if (Auto_advanced(s) && i + 1 < text.size() && printable) {
      if (Scan_overflow_action_3270() == 0) {
        Process_3270_key(session, KEY3270_BACKTAB, 0);
        Erase_3270_to_end_of_field(session);
        Error_beep();
        Emulation_services().display_message_number(kMessageScanBackedOut, 1, 20, 0);
        ended = true;
      } else if (Scan_overflow_action_3270() == 1) {
        if (Scan_overflow_beep_3270()) {
          Error_beep();
          Emulation_services().display_message_number(kMessageScanStopped, 1, 20, 0);
        }
        ended = true;
      }
    }
  }
  if (!ended) {
    // After an automatic advance the cursor has already left the field, so the erase would hit the
    // next field and the Tab would skip it.
    if (!Auto_advanced(s) && Has_3270_input_field(session) && Scan_field_exit_3270()) {
      if (Scan_erase_eof_3270()) Erase_3270_to_end_of_field(session);
      Process_3270_key(session, KEY3270_TAB, 0);
    }
    if (Scan_auto_enter_3270() == 1 || (Scan_auto_enter_3270() == 2 && wasInLastField) ||
        (Scan_asterisk_enter_3270() && Asterisk_follows_field(session, s))) {
      Process_3270_key(session, KEY3270_ENTER, 1);
    }
  }
  // Must come before the update request, which does nothing while the hold count is above zero.
  Hold_3270_display(false);
  Request_3270_display_update(session);
}

void Enter_3270_string(int session, const char* text) {
  Session3270* s = Get_3270_session(session);
  if (!s || !text) return;
  Process_3270_key(session, KEY3270_TAB, 0);
  size_t length = strlen(text);
  for (size_t i = 0; i < length; ++i) {
    // The cast keeps bytes above 7Fh from being sign-extended: E9 becomes key 00E9, not FFE9. A
    // character without a mapping beeps and is passed over.
    Press_device_key(session, static_cast<BYTE>(text[i]));
    if (Is_3270_keyboard_locked(session)) return;
    // Unlike a scan, a string that overflows is backed out regardless of the settings, and Enter
    // is not sent.
    if (Auto_advanced(s) && i + 1 < length) {
      Process_3270_key(session, KEY3270_BACKTAB, 0);
      Erase_3270_to_end_of_field(session);
      Error_beep();
      return;
    }
  }
  // Removes what is left of the field's former content behind the new text. Once the cursor has
  // advanced, the same call would erase the next field instead.
  if (!Auto_advanced(s) && Has_3270_input_field(session)) Erase_3270_to_end_of_field(session);
  Process_3270_key(session, KEY3270_ENTER, 1);
}
