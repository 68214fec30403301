// VT/HP host output: the send decision, local line editing, the keyboard
// hold buffer, typed data and scan entry.
#include "client/emulation/vt_output.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/typed_text.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_block.h"
#include "client/emulation/vt_parser.h"
#include "client/net/host_send.h"
#include "client/net/rf_wait.h"
#include "client/net/timing_mark.h"
#include "client/runtime/beeps.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/view_cursor.h"

// Routes bytes typed, scanned or generated in a VT or HP session to the host, to the session's own
// screen, or to both. Scans are checked, given prefixes and suffixes and turned into the host's
// code page, then take the same path as typed text: Vt_send_to_host chooses between host and
// screen, and Vt_send_raw passes bytes to the network or holds them. Local display feeds bytes
// back through the parser, which may itself be running, so its globals are saved and restored. The
// hold and line-edit buffers are shared by all sessions, and only their counts say what is in
// them.
VtReplyCapture* g_pVtReplyCapture = nullptr;
BYTE g_abVtHoldBuffer[kVtHoldCapacity];
int g_nVtHoldCount = 0;
// Meaningful only while g_nVtHoldCount is above zero. Held bytes belong to this one session, and
// Vt_send_raw drops another session's bytes rather than mix them in.
int g_nVtHoldSession = 0;
BYTE g_abVtLineEdit[kVtLineEditCapacity];
int g_nVtLineEditCount = 0;

namespace {

// Of the held line, how many bytes were echoed and whether its end was seen.
int g_nLineEditEchoed = 0;
bool g_bLineEnded = false;

// Step left, overwrite the cell with a blank, step left again: removes one echoed character.
constexpr BYTE kTakeBack[3] = {0x08, ' ', 0x08};

bool Is_2d_symbology(int symbology) {
  switch (symbology) {
    case 13: case 16: case 17: case 18: case 19: case 24: case 29: case 30: case 42: case 45:
      return true;
    default:
      return false;
  }
}

// Keeps one byte of the buffer for the terminator. With size 100 and 95 bytes stored, room is 4,
// so of 10 new bytes 4 are copied, the rest are dropped and the terminator lands at index 99.
void Capture(const BYTE* bytes, int length) {
  VtReplyCapture* capture = g_pVtReplyCapture;
  if (!capture->buffer || capture->size <= 0) return;
  int room = capture->size - 1 - capture->length;
  int count = length < room ? length : room;
  if (count > 0) {
    memcpy(capture->buffer + capture->length, bytes, static_cast<size_t>(count));
    capture->length += count;
  }
  capture->buffer[capture->length] = 0;
}

// Sends to the session that held the bytes, which may not be the one sending now. Callers first
// check that Begin_rf_out_of_range_wait returned true.
void Send_hold_buffer() {
  if (g_nVtHoldCount == 0) return;
  Send_host_data(g_nVtHoldSession, 0, g_abVtHoldBuffer, g_nVtHoldCount);
  g_nVtHoldCount = 0;
}

void Take_back(ScreenVthp* record, int count) {
  for (int i = 0; i < count; ++i) Vt_local_display(record, kTakeBack, sizeof kTakeBack);
}

// True for bytes of the form 10xxxxxx: of 0xC3 0xA9, only 0xA9 matches, so counting the other
// bytes counts characters.
bool Is_utf8_continuation(BYTE byte) { return (byte & 0xC0) == 0x80; }

// Any control ends the line, not only a carriage return. A cursor key's ESC [ A ends it at ESC,
// and the two bytes after it go out with the same send.
bool Is_line_end(const ScreenVthp* record, BYTE byte) {
  if (byte < 0x20 || byte == 0x7F) return true;
  // A UTF-8 host's bytes from 0x80 on are parts of characters.
  return Vthp_class(record) == VT_CLASS_VT220 && Vt_c1_controls_active(record) && byte >= 0x80 &&
         byte <= 0x9F && !Vt_host_text_is_utf8(record);
}

// Holds and echoes typed bytes until a control byte, then removes the echo and sends the line
// whole, so that a host which echoes it writes where the local copy stood. It sends through
// Vt_send_raw, since Vt_send_to_host would only hold the line again.
void Send_line_edited(ScreenVthp* record, const BYTE* bytes, int length) {
  // Checked once for the whole piece, which lets the loop below store without a bound check. With
  // 34 bytes held, 5 more fit exactly in 39; with 35 held, the line and the new piece both go out
  // at once, unedited and in order.
  if (g_nVtLineEditCount + length > kVtLineEditCapacity) {
    int echoed = g_nLineEditEchoed;
    Vt_send_raw(record, g_abVtLineEdit, g_nVtLineEditCount);
    Vt_send_raw(record, bytes, length);
    g_nVtLineEditCount = 0;
    g_nLineEditEchoed = 0;
    g_bLineEnded = false;
    Take_back(record, echoed);
    return;
  }
  const bool utf8 = Vt_host_text_is_utf8(record);
  for (int i = 0; i < length; ++i) {
    BYTE byte = bytes[i];
    // Before the line's end a backspace edits the held bytes and is not sent; with nothing held it
    // is swallowed. After the end it is stored like any other byte.
    if (byte == 0x08 && !g_bLineEnded) {
      if (g_nVtLineEditCount > 0) {
        --g_nVtLineEditCount;
        // A UTF-8 host's character goes whole.
        while (utf8 && g_nVtLineEditCount > 0 && Is_utf8_continuation(g_abVtLineEdit[g_nVtLineEditCount]))
          --g_nVtLineEditCount;
        // Without an echoed character left, taking one back would erase what stood on the screen
        // before the line.
        if (g_nLineEditEchoed > 0) {
          --g_nLineEditEchoed;
          Take_back(record, 1);
        }
      }
      continue;
    }
    // Bytes that follow the line's end in the same call are kept and sent too, but not echoed:
    // "ab", a carriage return and "cd" send five bytes and echo two.
    g_abVtLineEdit[g_nVtLineEditCount++] = byte;
    if (Is_line_end(record, byte)) {
      g_bLineEnded = true;
    } else if (!g_bLineEnded) {
      // One echoed cell for each character, not each of its bytes.
      if (!utf8 || !Is_utf8_continuation(byte)) ++g_nLineEditEchoed;
      Vt_local_display(record, &byte, 1);
    }
  }
  if (!g_bLineEnded) return;
  int echoed = g_nLineEditEchoed;
  int count = g_nVtLineEditCount;
  // Only the count is reset. The bytes must stay untouched in g_abVtLineEdit until Vt_send_raw
  // below has read them.
  g_nVtLineEditCount = 0;
  g_nLineEditEchoed = 0;
  g_bLineEnded = false;
  Take_back(record, echoed);
  Vt_send_raw(record, g_abVtLineEdit, count);
}

// An empty affix matches nothing; otherwise an unset marker would match every scan and strip it of
// its prefixes.
bool Starts_with(const BYTE* data, int length, const ScanAffix& affix) {
  return affix.length > 0 && length >= affix.length &&
         memcmp(data, affix.text, affix.length) == 0;
}

// Sends prefixes + data + suffixes as one piece of typed data, built in a
// buffer of its own so that no length of them loses the scan. Only a
// failed allocation keeps it from the host, and then the person is told.
void Send_composed_scan(ScreenVthp* record, const BYTE* data, int length, const ScanAffix* prefixes[],
                        int prefixCount, const BYTE* suffix1, int suffix1Length, const BYTE* suffix2,
                        int suffix2Length) {
  int total = length + suffix1Length + suffix2Length;
  for (int i = 0; i < prefixCount; ++i) total += prefixes[i]->length;
  // An empty scan still goes on when it has a prefix or suffix to send.
  if (total <= 0) return;
  BYTE* composed = static_cast<BYTE*>(malloc(static_cast<size_t>(total)));
  if (!composed) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_VTHP, "VT: scan of %d bytes not sent, no memory", total);
    Error_beep();
    Emulation_services().display_kov_message("  Scan not sent:", "  out of memory", nullptr, nullptr, 2);
    return;
  }
  int at = 0;
  for (int i = 0; i < prefixCount; ++i) {
    memcpy(composed + at, prefixes[i]->text, prefixes[i]->length);
    at += prefixes[i]->length;
  }
  if (length > 0) memcpy(composed + at, data, static_cast<size_t>(length));
  at += length;
  if (suffix1Length > 0) memcpy(composed + at, suffix1, static_cast<size_t>(suffix1Length));
  at += suffix1Length;
  if (suffix2Length > 0) memcpy(composed + at, suffix2, static_cast<size_t>(suffix2Length));
  // One call for the whole, because Vt_send_typed_data refuses or sends its input as a unit and
  // may add a Tab after it.
  Vt_send_typed_data(record, composed, total);
  free(composed);
}

// The table needs entries for 0 to 56. Codes outside that range, such as 100 and 101, get no
// affix.
const ScanAffix* Symbology_affix(const ScanAffix* table, int symbology) {
  return symbology >= 0 && symbology <= 56 ? &table[symbology] : nullptr;
}

// A scan that starts with `marker` loses it and gets no prefix; any other
// goes through the scan handlers and gets the global prefix (when
// allowed and on) and its symbology's prefix. False when nothing is left.
bool Prepare_scan(BYTE* data, int size, int* length, int symbology, const ScanAffix* marker,
                  bool globalPrefix, const ScanAffix* prefixes[], int* prefixCount) {
  const VthpConfig& config = g_VthpConfig;
  // A matching marker of 2 bytes on a 10-byte scan leaves 8, moved down within the same buffer.
  // The scan handlers are skipped as well as the prefixes; suffixes are left to the caller.
  if (marker && Starts_with(data, *length, *marker)) {
    *length -= marker->length;
    memmove(data, data + marker->length, static_cast<size_t>(*length));
    return *length > 0;
  }
  Emulation_services().apply_scan_handlers(data, symbology, length, size);
  if (*length <= 0) return false;
  // At most two entries are added, global before symbology, which is the size callers give the
  // array.
  if (config.global_prefix_enabled && globalPrefix) prefixes[(*prefixCount)++] = &config.global_prefix;
  if (const ScanAffix* prefix = Symbology_affix(config.symbology_prefix, symbology)) {
    prefixes[(*prefixCount)++] = prefix;
  }
  return true;
}

void Send_2d_scan(ScreenVthp* record, BYTE* data, int size, int symbology, int length) {
  const VthpConfig& config = g_VthpConfig;
  const ScanAffix* prefixes[2];
  int prefixCount = 0;
  if (!Prepare_scan(data, size, &length, symbology, &config.prefix_2d, true, prefixes, &prefixCount)) {
    return;
  }
  // A long scan can arrive in pieces through the key queue. Prefixes go with the first piece only
  // and suffixes with the last, so three pieces go out as prefixes+A, B, C+suffixes. Each new
  // piece overwrites the data buffer, so the one before must be sent first.
  while (Key_sequence_in_progress()) {
    Send_composed_scan(record, data, length, prefixes, prefixCount, nullptr, 0, nullptr, 0);
    prefixCount = 0;
    length = Take_queued_key_bytes(data, size);
  }
  const ScanAffix* suffix = Symbology_affix(config.symbology_suffix, symbology);
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_VTHP, "Sent 2D data to the host");
  Send_composed_scan(record, data, length, prefixes, prefixCount,
                     suffix ? reinterpret_cast<const BYTE*>(suffix->text) : nullptr, suffix ? suffix->length : 0,
                     record->scan_suffix, record->scan_suffix_length);
  // Sent after the last piece, so that the mark follows the whole scan in the telnet stream.
  if (record->session < 4 && config.timing_mark[record->session]) {
    Telnet_send_timing_mark(record->session);
  }
  // Mode 1 turns the scanner off after either kind of scan, 3 only after a 2D one and 2 only for
  // the others, as Process_vthp_scan_data tests.
  if (record->scanner_control_mode == 1 || record->scanner_control_mode == 3) Emulation_services().turn_scanner_off(0);
}

}  // namespace

int Vt_format_csi_reply(const ScreenVthp* record, char* out, int size, const char* text,
                        bool force7Bit) {
  bool eightBit = record->settings.eight_bit_controls && !force7Bit;
  int written = qx_snprintf(out, static_cast<size_t>(size), eightBit ? "\x9B%s" : "\x1B[%s", text);
  // Returns the length without the terminator, cut to what fits. With size 8, "12;34R" behind ESC
  // [ needs 8 characters and gives 7; behind the one-byte introducer it needs 7 and fits.
  return written < 0 ? 0 : written < size ? written : size - 1;
}

// A nonzero force marks replies and transmissions: they skip line editing and go to the host
// without local echo. Unforced bytes go to the host outside block mode, with an echo if that is
// set, and only to the screen inside it. Capture is tested first, so captured bytes change neither
// the screen nor the edit buffer.
void Vt_send_to_host(ScreenVthp* record, const BYTE* bytes, int length, int force) {
  if (length <= 0 || !bytes) return;
  if (g_pVtReplyCapture) {
    Capture(bytes, length);
    return;
  }
  if (g_VthpConfig.local_line_editing && !force) {
    Send_line_edited(record, bytes, length);
    return;
  }
  if (Vthp_class(record) == VT_CLASS_HP) {
    if (force || !Hp_block_mode(record)) {
      Vt_send_raw(record, bytes, length);
      // Local echo (ESC & k 1 L, or the configuration) shows what is typed.
      if (record->settings.local_echo && !force) Vt_local_display(record, bytes, length);
    } else {
      Vt_local_display(record, bytes, length);
    }
    return;
  }
  if (record->block_mode) {
    // The fields are counted once, before the first bytes are displayed or sent.
    if (record->settings.field_delimiter_mode && !record->fields_counted) {
      Vt_count_fields(record);
      record->fields_counted = 1;
    }
    if (force) {
      Vt_send_raw(record, bytes, length);
    } else {
      Vt_local_display(record, bytes, length);
    }
    return;
  }
  Vt_send_raw(record, bytes, length);
  // Replies (forced) are never shown, only what the user sends.
  if (record->settings.local_echo && !force) Vt_local_display(record, bytes, length);
}

// The last step before the network. While the link is down, bytes are held only for the shown
// session and only if no other session's bytes are waiting; the rest are dropped.
void Vt_send_raw(ScreenVthp* record, const BYTE* bytes, int length) {
  if (length <= 0 || !bytes) return;
  if (g_pVtReplyCapture) {
    Capture(bytes, length);
    return;
  }
  // True means that bytes can go out now, whatever the name suggests. The held bytes go first, to
  // keep the order in which they were typed.
  if (Begin_rf_out_of_range_wait()) {
    Send_hold_buffer();
    for (int offset = 0; offset < length; offset += kVtRawPieceSize) {
      int piece = length - offset < kVtRawPieceSize ? length - offset : kVtRawPieceSize;
      Send_host_data(record->session, 0, bytes + offset, piece);
    }
    return;
  }
  if (!Vthp_record_is_shown(record)) return;
  if (g_nVtHoldCount > 0 && g_nVtHoldSession != record->session) return;
  // A piece is held whole or dropped whole, so no key's sequence is cut in half: with 45 bytes
  // held, 5 more are dropped but 4 would fit.
  if (g_nVtHoldCount + length <= kVtHoldCapacity) {
    memcpy(g_abVtHoldBuffer + g_nVtHoldCount, bytes, static_cast<size_t>(length));
    g_nVtHoldCount += length;
    g_nVtHoldSession = record->session;
  } else if (Log_enabled(LOG_WARNING)) {
    Log_line(LOG_WARNING, LOGMOD_VTHP, "Out of range: %d keyboard bytes dropped", length);
  }
}

void Vt_send_screen_bytes(ScreenVthp* record, const BYTE* bytes, int length, int pieceSize) {
  // Declared outside the branch because bytes points into it while the loop at the end sends.
  std::vector<char> utf8;
  if (Vt_host_text_is_utf8(record) && length > 0) {
    utf8.resize(static_cast<size_t>(length) * 3 + 1);
    int written = 0;
    // The conversion ends at a 0 byte: each run between them goes alone.
    for (int from = 0; from < length;) {
      // For 'A', 0, 'B' the first turn converts "A" and writes the 0 itself, and the second
      // converts "B" up to the end.
      const BYTE* zero = static_cast<const BYTE*>(memchr(bytes + from, 0, static_cast<size_t>(length - from)));
      const int end = zero ? static_cast<int>(zero - bytes) : length;
      if (end > from)
        written += Display_to_utf8(record->session, utf8.data() + written, static_cast<int>(utf8.size()) - written,
                                   bytes + from, end - from);
      if (zero) utf8[static_cast<size_t>(written++)] = 0;
      from = end + 1;
    }
    bytes = reinterpret_cast<const BYTE*>(utf8.data());
    length = written;
  }
  // pieceSize must be above zero, or the offset would not advance.
  for (int offset = 0; offset < length; offset += pieceSize) {
    int piece = length - offset < pieceSize ? length - offset : pieceSize;
    Vt_send_to_host(record, bytes + offset, piece, 1);
  }
}

void Vt_flush_send_buffer() {
  // Tested first so that no wait for the link begins with nothing to send.
  if (g_nVtHoldCount == 0) return;
  // Held keystrokes stay held until the link can take them.
  if (Begin_rf_out_of_range_wait()) Send_hold_buffer();
}

void Vt_local_display(ScreenVthp* record, const BYTE* bytes, int length) {
  if (length <= 0) return;
  // The parser changes its input in place, clearing high bits and closing gaps in sequences, while
  // callers pass constants and buffers they still need. If the allocation fails, nothing is shown.
  BYTE* copy = static_cast<BYTE*>(malloc(static_cast<size_t>(length)));
  if (!copy) return;
  memcpy(copy, bytes, static_cast<size_t>(length));
  BYTE* savedData = g_pVtData;
  int savedLength = g_nVtDataLength;
  if (g_nVtParseDepth == 0) {
    // Typed bytes are the host's: in UTF-8 host mode they are shown as the
    // host's echo of them would be.
    const bool vt = Vthp_class(record) != VT_CLASS_HP;
    BYTE* local = Session_utf8_typed_to_local(record->session, copy, length, &length,
                                              vt && Vt_c1_controls_active(record), record->wide_marks);
    int joinedLength = 0;
    BYTE* joined = length > 0 ? Join_vt_held_data(record, local, length, &joinedLength) : nullptr;
    if (joinedLength > 0) Parse_vthp_data(record, joined, joinedLength);
  } else {
    // Inside a parse the join buffer holds the host block being parsed.
    Parse_vthp_data(record, copy, length);
  }
  // This may run inside a parse, for instance when an answerback is echoed. The outer loop rereads
  // both globals on each turn and must find its own block there.
  g_pVtData = savedData;
  g_nVtDataLength = savedLength;
  free(copy);
  if (!Vthp_record_is_shown(record)) return;
  if (Vthp_class(record) == VT_CLASS_HP) {
    g_bDisplayUpdateRequested = 1;
    return;
  }
  // A full update already asked for covers the cursor too. Otherwise a cursor inside the visible
  // window needs only a cursor sync, and one outside it needs a redraw unless the window is fixed.
  if (g_bDisplayUpdateRequested) return;
  if (Emulation_services().cursor_in_visible_window()) {
    Sync_view_cursor(record->session);
  } else if (!g_VthpConfig.fixed_window) {
    g_bDisplayUpdateRequested = 1;
  }
}

void Vt_echo_char_hp(ScreenVthp* record, BYTE byte) { Vt_local_display(record, &byte, 1); }

void Vt_send_typed_data(ScreenVthp* record, const BYTE* data, int length) {
  // A scan is in the screen's code page; the host reads its own.
  std::string keys;
  char32_t refused = 0;
  if (!Session_display_text_as_keys(record->session, data, length, &keys, &refused)) {
    Refuse_character_for_host(record->session, refused);
    return;
  }
  const BYTE* bytes = reinterpret_cast<const BYTE*>(keys.data());
  length = static_cast<int>(keys.size());
  int terminalClass = Vthp_class(record);
  if (terminalClass == VT_CLASS_VT100) {
    Vt_send_to_host(record, bytes, length, 0);
    return;
  }
  if (terminalClass == VT_CLASS_HP) {
    g_bVtTypedData = 1;
    Vt_send_to_host(record, bytes, length, 0);
    int columns = Vthp_columns(record);
    // After a write in the last column the cursor can stand at the column count itself. On 80
    // columns, row 2, column 80 becomes 79 and gives cell 239; unclamped, it would name the first
    // cell of row 3.
    int column = record->cursor_column < columns ? record->cursor_column : columns - 1;
    // When the cursor already stands at the start of an unprotected field, a Tab would skip that
    // field, so it is sent only otherwise.
    if (Hp_format_mode(record) &&
        !Hp_unprotected_field_start(record, record->cursor_row * columns + column)) {
      static const BYTE kTab = 0x09;
      Vt_send_to_host(record, &kTab, 1, 0);
    }
    g_bVtTypedData = 0;
    return;
  }
  g_bVtTypedData = 1;
  // While this is set the parser takes field start and end characters as plain text, so typed data
  // cannot open or close a delimited field. It must be cleared again before host data is parsed.
  g_bVtKeyboardEcho = 1;
  if (!record->block_mode) {
    Vt_send_to_host(record, bytes, length, 0);
  } else {
    // In block mode a carriage return transmits the block instead of being displayed: "AB", a
    // return and "CD" show AB, transmit, then show CD. Empty runs between two returns are ignored
    // by Vt_send_to_host.
    int from = 0;
    for (int i = 0; i < length; ++i) {
      if (bytes[i] != 0x0D) continue;
      Vt_send_to_host(record, bytes + from, i - from, 0);
      Vt_block_transmit(record);
      from = i + 1;
    }
    Vt_send_to_host(record, bytes + from, length - from, 0);
    int columns = Vthp_columns(record);
    int column = record->cursor_column < columns ? record->cursor_column : columns - 1;
    // Block mode is tested again because the display or the transmission above may have changed
    // it.
    if (record->block_mode &&
        !(record->cell_flags[Vthp_cell(record, record->cursor_row, column)] & kCellProtectedStart)) {
      static const BYTE kTab = 0x09;
      Vt_send_to_host(record, &kTab, 1, 0);
    }
  }
  g_bVtTypedData = 0;
  g_bVtKeyboardEcho = 0;
  if (record->block_mode && Vthp_record_is_shown(record)) g_bDisplayUpdateRequested = 1;
}

// Works on data in place. The order of the tests matters: 2D codes and reader errors leave first,
// then the scanner is switched off, so a scan refused by a locked keyboard still switches it off.
void Process_vthp_scan_data(BYTE* data, int size, int symbology, int length) {
  ScreenVthp* record = Get_vthp_screen(g_nActiveSession);
  if (!record || !data || length <= 0 || length > size) return;
  const VthpConfig& config = g_VthpConfig;
  if (Is_2d_symbology(symbology)) {
    Send_2d_scan(record, data, size, symbology, length);
    return;
  }
  // This code carries a read failure, not data. It beeps, shows a message for NR or NG, and sends
  // nothing to the host.
  if (symbology == 128) {
    Error_beep();
    if (length >= 2 && data[0] == 'N' && data[1] == 'R') {
      Emulation_services().display_kov_message("    NO DATA READ    ", "     SCAN AGAIN     ", nullptr, nullptr, 2);
    } else if (length >= 2 && data[0] == 'N' && data[1] == 'G') {
      Emulation_services().display_kov_message("    DATA DAMAGED    ", "   CHECK BAR CODE   ", nullptr, nullptr, 2);
    }
    return;
  }
  if (record->scanner_control_mode == 1 || record->scanner_control_mode == 2) Emulation_services().turn_scanner_off(0);
  if (Vthp_keyboard_locked(record)) {
    Error_beep();
    Emulation_services().display_kov_message("  Keyboard Locked", nullptr, nullptr, nullptr, 2);
    return;
  }
  // "%.ABC" sends ABC as it stands, without handlers, prefixes or suffixes.
  if (length >= 2 && data[0] == '%' && data[1] == '.') {
    Vt_send_typed_data(record, data + 2, length - 2);
    return;
  }
  // These two codes skip the marker test and the global prefix. Being above 56 they have no
  // symbology affixes either, which leaves only the record's scan suffix.
  bool reader = symbology == 100 || symbology == 101;
  const ScanAffix* prefixes[2];
  int prefixCount = 0;
  if (!Prepare_scan(data, size, &length, symbology, reader ? nullptr : &config.strip_prefix, !reader,
                    prefixes, &prefixCount)) {
    return;
  }
  // In a form Vt_send_typed_data moves to the next field itself, so both suffixes are left out; in
  // VT block mode a carriage return among them would transmit the block early.
  bool formMode = (Vthp_class(record) == VT_CLASS_HP && Hp_format_mode(record)) ||
                  (Vthp_class(record) >= VT_CLASS_VT220 && record->block_mode);
  const ScanAffix* suffix = formMode ? nullptr : Symbology_affix(config.symbology_suffix, symbology);
  Send_composed_scan(record, data, length, prefixes, prefixCount,
                     suffix ? reinterpret_cast<const BYTE*>(suffix->text) : nullptr, suffix ? suffix->length : 0,
                     formMode ? nullptr : record->scan_suffix, formMode ? 0 : record->scan_suffix_length);
}

// Drops the held line without sending anything. With no line held it changes nothing on the
// screen.
void Vt_erase_edit_line(ScreenVthp* record) {
  int echoed = g_nLineEditEchoed;
  g_nVtLineEditCount = 0;
  g_nLineEditEchoed = 0;
  g_bLineEnded = false;
  Take_back(record, echoed);
}

// Zeroing the counts is enough to empty both buffers. Held bytes are discarded unsent, an echoed
// line stays on the screen, and the capture is only detached, not freed.
void Reset_vt_output() {
  g_pVtReplyCapture = nullptr;
  g_nVtHoldCount = 0;
  g_nVtHoldSession = 0;
  g_nVtLineEditCount = 0;
  g_nLineEditEchoed = 0;
  g_bLineEnded = false;
}
