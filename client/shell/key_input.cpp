/*
 * Turns typed characters into entries of the key queue. A character passes the wedge scan state
 * first, then the function-key prefix count, and what remains goes through Put_key_for, where the
 * key test or the monitor's control mode can swallow it before it is queued. Characters from 0x80
 * up are converted to bytes that take the same road one by one, except on WEB sessions of the
 * higher terminal types. Scan buffer, prefix count and held surrogate are shared by all sessions,
 * so the handling of a character depends on those typed before it. The Queue_ functions skip all
 * this and write to the queue directly.
 */
#include "client/shell/key_input.h"

#include <cctype>
#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/key_test.h"
#include "client/display/scan_data_entry.h"
#include "client/display/terminal_display.h"
#include "client/emulation/codepage.h"
#include "client/emulation/ds5250.h"
#include "client/emulation/session3270.h"
#include "client/emulation/typed_text.h"
#include "client/net/monitor_server.h"
#include "client/net/telnet_session.h"
#include "client/script/script_capture.h"
#include "client/runtime/activity.h"
#include "client/runtime/beeps.h"
#include "client/shell/app.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/shell/message_line_state.h"
#include "client/runtime/modifier_keys.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"

namespace {

constexpr DWORD kKeyLogMask = LOGMOD_SHELL | LOGMOD_KEYBOARD;
constexpr DWORD kWedgeLogMask = LOGMOD_SHELL;
constexpr int kKeyStringMax = 41;
constexpr int kFirstVtHpTerminalType = 18;

struct WedgeScan {
  BYTE active;
  BYTE overflow;  // more characters came than the buffer holds
  // One byte more than the capacity, so that the terminator still fits after a scan of exactly
  // 1793 characters.
  char buffer[kWedgeScanBufferCapacity + 1];
  int32_t length;
};
WedgeScan g_wedge = {};
int32_t g_nFunctionPrefixCount = 0;
// The first unit of a pair typed as two characters.
WCHAR g_wHeldHighSurrogate = 0;

DWORD Active_type() {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  return record ? record->type : EMULATION_NONE;
}

void Log_key(const char* format, WORD key) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kKeyLogMask, format, key);
}

void Wedge_log(const char* format, const char* text) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kWedgeLogMask, format, text);
}

bool Case_inverted() {
  const CSablirox* app = Get_app();
  return app && (app->ModifierKeys() & kCapsLockBit);
}

void End_wedge_scan() {
  g_wedge.active = 0;
  // A scan that overflowed is dropped whole, not delivered cut short: 1794 characters give a
  // warning and no data.
  if (g_wedge.overflow) {
    g_wedge.overflow = 0;
    g_wedge.length = 0;
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, kWedgeLogMask, "HID scan longer than %d characters: refused", kWedgeScanBufferCapacity);
    return;
  }
  char* data = g_wedge.buffer;
  int length = g_wedge.length;
  data[length] = '\0';
  Wedge_log("End of HID scan detected: %s", data);
  // With caps lock on, the letters of the scan have their case swapped, so "Ab1" becomes "aB1".
  if (Case_inverted()) {
    for (int i = 0; i < length; ++i) {
      const int c = static_cast<unsigned char>(data[i]);
      if (islower(c)) data[i] = static_cast<char>(toupper(c));
      else if (isupper(c)) data[i] = static_cast<char>(tolower(c));
    }
    Wedge_log("Scan data after case conversion: %s", data);
  }
  // The case swap has to come first, because the identifier's letter is case-sensitive: 'E' and
  // 'e' give different symbologies.
  const BYTE symbology = Take_aim_identifier(data, &length);
  g_wedge.length = 0;
  Handle_scan_data(data, length, symbology);
}

// Wedge scan state for one typed character; true when the character
// belonged to a scan.
bool Wedge_scan_takes(WORD key) {
  const BYTE end = g_pSettings ? g_pSettings->hid_scan_identifier_end : 0;
  const BYTE start = g_pSettings ? g_pSettings->hid_scan_identifier_start : 0;
  if (g_wedge.active) {
    // The end character is tested before all else, so the same character can serve as start and
    // end, and a different start character inside a scan is plain data.
    if (key == end) {
      End_wedge_scan();
      return true;
    }
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kWedgeLogMask, "Adding character to HID data: %c", key & 0xFF);
    if (g_wedge.length < kWedgeScanBufferCapacity) {
      g_wedge.buffer[g_wedge.length++] = static_cast<char>(key);
    } else {
      // Characters beyond the capacity are still swallowed up to the end character; otherwise the
      // tail of a long scan would reach the session as typed keys.
      g_wedge.overflow = 1;
    }
    return true;
  }
  // A start character of 0 means that no scan can begin, which is also the case without settings.
  if (start && key == start) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kWedgeLogMask, "Start of HID scan detected");
    g_wedge.active = 1;
    g_wedge.overflow = 0;
    g_wedge.length = 0;
    return true;
  }
  return false;
}

// The AIM code character and modifier digit as the client's symbology code.
BYTE Aim_symbology(char code, char modifier) {
  switch (code) {
    case 'A':
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kWedgeLogMask, "  setting symbology to QXSYM_CODE39");
      return '7';
    // The modifier digit counts for 'C' and 'E' only: "]C1" gives '?', any other digit after 'C'
    // gives '<'.
    case 'C':
      return modifier == '1' ? '?' : '<';
    case 'E':
      return modifier == '4' ? '4' : 0xF1;
    case 'F':
      return '6';
    case 'G':
      return ';';
    case 'H':
      return ':';
    case 'I':
      return '9';
    case 'M':
      return '3';
    case 'S':
      return '8';
    case 'X':
      return 'B';
    case 'e':
      return 'L';
    default:
      return kWedgeScanSymbology;
  }
}

// `follows`: typed on the session on show, so a session switch queued
// before the key takes it along.
int Put_key_for(int session, bool follows, WORD key, int kind, BYTE flags = 0) {
  Log_key("PutKey(0x%4.4x)", key);
  Note_activity(3);
  if (Key_test_key(key, kind)) return 1;
  // A key held back here still returns 1, so the caller cannot tell it from a queued one.
  if (kind != kKeySourceScript && Monitor_control_mode()) return 1;
  // Capture has to precede the next block, which turns the script kind into the user kind; the
  // other way round, a script's own keys would be captured as typed ones.
  if (kind == kKeySourceUser) Capture_key_input(session, key);
  if (kind == kKeySourceScript) {
    kind = kKeySourceUser;
    if (g_pSettings && g_pSettings->SwapCrLfKeys && Is_5250_emulation(Session_emulation_type(session))) {
      if (key == 10) key = 13;
      else if (key == 13) key = 10;
    }
  }
  if (follows) {
    Queue_key(key, kind, flags);
  } else {
    Queue_session_key(session, key, kind, flags);
  }
  return 1;
}

}  // namespace

int PutKey(WORD key, int kind) { return Put_key_for(g_nActiveSession, true, key, kind); }

int Put_session_key(int session, WORD key, int kind) { return Put_key_for(session, false, key, kind); }

int AddKey(WORD key) {
  Log_key("AddKey(0x%4.4x)", key);
  // The scan state comes before the special KeyCodes, so that inside a scan even the prefix key
  // counts as data.
  if (Wedge_scan_takes(key)) return 1;
  if (key == kKeyEmulationEnter) {
    key = Is_5250_emulation(Active_type()) ? 10 : 13;
  } else if (key == kKeyFunctionPrefix) {
    ++g_nFunctionPrefixCount;
    return 1;
  } else if (key == kKeyIgnored) {
    return 1;
  }
  if (g_nFunctionPrefixCount > 0) key = Translate_function_key(key);
  return key ? PutKey(key, kKeySourceUser) : 0;
}

WORD Translate_function_key(WORD character) {
  const int count = g_nFunctionPrefixCount;
  // The count is cleared whatever the character is: a prefix followed by a letter is lost and the
  // letter passes unchanged.
  g_nFunctionPrefixCount = 0;
  if (character < '0' || character > '9' || count <= 0) return character;
  // '1'..'9' are keys 0..8 of a row, '0' is the tenth.
  const int index = character == '0' ? 9 : character - '1';
  // One prefix and '5' give 0x3B00 + (4 << 8) = 0x3F00; two prefixes and '0' give 0x5400 + (9 <<
  // 8) = 0x5D00. The third row has only '1' to '4', and none on VT/HP.
  switch (count) {
    case 1:
      return static_cast<WORD>(0x3B00 + (index << 8));
    case 2:
      return static_cast<WORD>(0x5400 + (index << 8));
    case 3:
      if (Active_type() == EMULATION_VTHP || index > 3) return 0;
      return static_cast<WORD>(0x5E00 + (index << 8));
    default:
      return 0;
  }
}

BYTE Take_aim_identifier(char* data, int* length) {
  if (*length <= 3 || data[0] != ']' || !isalpha(static_cast<unsigned char>(data[1])) ||
      !isdigit(static_cast<unsigned char>(data[2])))
    return kWedgeScanSymbology;
  Wedge_log("%s", "AIM detected");
  const BYTE symbology = Aim_symbology(data[1], data[2]);
  // Source and target overlap, hence memmove. "]C1ABC" of length 6 becomes "ABC" of length 3 with
  // symbology '?'.
  memmove(data, data + 3, static_cast<size_t>(*length - 3));
  *length -= 3;
  data[*length] = '\0';
  Wedge_log("Scan data after AIM: %s", data);
  return symbology;
}

int AddUnicodeKey(WCHAR character) {
  Log_key("AddUnicodeKey(0x%04x)", character);
  if (character < 0x80) {
    g_wHeldHighSurrogate = 0;
    return AddKey(character);
  }
  // Asked here as well as in Put_key_for, so that the test sees the character itself and not the
  // bytes it is converted to.
  if (Key_test_key(character, kKeySourceWeb)) return 1;

  const int session = g_nActiveSession;
  const DWORD type = Active_type();
  const TelnetSession* telnet = Get_telnet_session(session);
  if (type == EMULATION_WEB && telnet && telnet->terminal_type_index >= kFirstVtHpTerminalType) {
    PutWebUnicodeKey(character);
    return 1;
  }
  // A character beyond the first plane comes as two units: the first
  // waits for the second.
  WCHAR units[2] = {character, 0};
  int count = 1;
  if (character >= 0xD800 && character <= 0xDBFF) {
    g_wHeldHighSurrogate = character;
    return 1;
  }
  // 0xD83D followed by 0xDE00 is converted as one character. A second unit with no first one held
  // goes to the conversion alone.
  if (character >= 0xDC00 && character <= 0xDFFF && g_wHeldHighSurrogate) {
    units[0] = g_wHeldHighSurrogate;
    units[1] = character;
    count = 2;
  }
  g_wHeldHighSurrogate = 0;
  std::string keys;
  char32_t refused = 0;
  if (!Session_text_as_keys(session, units, count, &keys, &refused)) {
    // Sent as "?" it would change the text without a word: refused.
    Refuse_character_for_host(session, refused);
    return 1;
  }
  // The cast keeps a byte such as 0xE9 from being sign-extended to 0xFFE9 where char is signed.
  for (char byte : keys) AddKey(static_cast<BYTE>(byte));
  return 1;
}

void PutWebUnicodeKey(WCHAR character) {
  Log_key("PutWebUnicodeKey(0x%4.4x)", character);
  if (character) Put_key_for(g_nActiveSession, true, character, kKeySourceWeb, kKeyFlagCharacter);
}

void Note_view_scrolled() {
  Request_pan();
  g_bViewMovedByUser = 1;
  if (!g_MessageLines.shown) return;
  Clear_message_lines();
  if (Monitor_control_mode() || Input_is_inhibited(g_nActiveSession))
    Display_kov_message(nullptr, nullptr, nullptr, nullptr, 0);
}

int Queue_key_string(const WCHAR* text, int kind) {
  if (!text) return 1;
  int units = 0;
  while (units < kKeyStringMax && text[units]) ++units;
  // Typed text is in the screen's code page: its road makes the host's.
  BYTE bytes[kKeyStringMax * 2 + 1] = {};
  char32_t refused = 0;
  // Two bytes per unit plus one are reserved. A negative count means that a character was refused,
  // and then nothing of the text is queued.
  const int count = Session_text_as_display(g_nActiveSession, text, units, bytes, static_cast<int>(sizeof bytes), &refused);
  if (count < 0) Refuse_character_for_host(g_nActiveSession, refused);
  if (count > 0) Queue_key_sequence(count, bytes, kind, kind == kKeyKindText ? kKeyFlagTextStart : 0);
  return 1;
}

int Queue_plain_key(WORD key, int kind) { return Queue_key(key, kind, 0); }

int Queue_bytes_as_keys(const BYTE* bytes, int count) {
  // Only the first byte carries the text start flag, which marks the run as one text; a null
  // pointer or a count of 0 queues nothing.
  for (int i = 0; bytes && i < count; ++i) Queue_key(bytes[i], kKeyKindText, i == 0 ? kKeyFlagTextStart : 0);
  return 1;
}

void Reset_key_input() {
  g_wedge = {};
  g_nFunctionPrefixCount = 0;
  g_wHeldHighSurrogate = 0;
}
