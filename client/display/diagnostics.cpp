// Program diagnostics: a full-screen mode in which a technician tries the
// device keys (as the client translates them and as the system reports
// them) and the scanner, magnetic-stripe and RFID readers without a host.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/config/terminal_config.h"
#include "client/display/diagnostics_state.h"
#include "client/display/display_services.h"
#include "client/display/full_screen_modes.h"
#include "client/display/screen_region.h"
#include "client/display/terminal_display.h"
#include "client/net/com_data.h"
#include "client/net/com_read.h"
#include "client/runtime/beeps.h"
#include "client/runtime/idle_state.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/next_key.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/runtime/test_mode_state.h"
#include "client/runtime/view_cursor.h"

namespace {

constexpr WORD kEscape = 27;
constexpr WORD kPasteAsScan = 0xB291;
constexpr DWORD kKeyPacingMs = 200;
// These two codes arrive in the same value as the barcode types and are told apart from them in
// Show_scan.
constexpr BYTE kCodeMsr = 100;
constexpr BYTE kCodeRfid = 101;
constexpr int kScanBufferSize = 4300;

// Restarted when the scan test is chosen from the menu, not in Show_scan_test, which also runs for
// every scan and would hold the number at 1.
DWORD g_dwScanCount = 0;
// What Clear_screen_region returned on entry; handed to status_screen_hook when the host screen
// comes back.
int g_nSavedScreen = 0;
// Tick of the last key in each keyboard test, index 0 translated and 1 Windows; 0 means no key so
// far.
DWORD g_adwLastKeyTick[2] = {};

bool Leaves(WORD key) { return key == 'Q' || key == 'q' || key == kDiagnosticsKey; }

// Holds a key that follows the last one of its test too closely, so that
// each is seen for a while.
void Pace(int test) {
  DWORD& last = g_adwLastKeyTick[test];
  const DWORD passed = GetTickCount() - last;
  // The unsigned difference stays right when the tick counter wraps. A key 150 ms after the last
  // one waits another 50 ms.
  if (last && passed < kKeyPacingMs) Sleep_ms(kKeyPacingMs - passed);
  // Read again after the wait, so the next interval counts from when this key is shown.
  last = GetTickCount();
}

// The format must hold exactly one conversion for an int-sized value, such as %c, %d or %04X.
void Write_format(const char* format, unsigned value) {
  char line[64];
  qx_snprintf(line, sizeof line, format, value);
  Display_services().write_line_to_screen(line);
}

// "Macro: " and the handler's bytes; a 0 byte with two more after it is a
// key code (low byte first). A line that would pass the screen's width goes
// on, indented, on the next.
void Write_handler_bytes(const ScanHandlerValue& handler) {
  int width = 0;
  Display_services().get_screen_window(nullptr, nullptr, &width, nullptr);
  char line[512] = "Macro: ";
  size_t used = strlen(line);
  for (int at = 0; at < handler.length;) {
    char item[8];
    const BYTE byte = handler.data[at];
    // Bytes 00 1B 02 are shown as "021B" and use up three positions. A 0 with fewer than two bytes
    // after it is printed as "00", which keeps the reads inside the data.
    if (byte == 0 && at + 2 < handler.length) {
      qx_snprintf(item, sizeof item, "%04X ", handler.data[at + 1] | handler.data[at + 2] << 8);
      at += 3;
    } else {
      qx_snprintf(item, sizeof item, "%02X ", byte);
      ++at;
    }
    const size_t length = strlen(item);
    // The item's trailing space counts towards the width. On 20 columns the 7 characters of
    // "Macro: " and four bytes make 19, so a fifth byte starts a new line. A width of 0 turns
    // wrapping off.
    if (width > 0 && used + length > static_cast<size_t>(width)) {
      Display_services().write_line_to_screen(line);
      strcpy(line, "  ");
      used = 2;
    }
    memcpy(line + used, item, length + 1);
    used += length;
  }
  Display_services().write_line_to_screen(line);
}

// Writes the data from the cursor on, row by row, until it is shown or
// the screen ends; the cursor stays behind it (at the next row's start
// when the row is full).
void Write_scan_rows(const BYTE* data, int length) {
  int rows = 0;
  int columns = 0;
  Display_services().get_screen_window(nullptr, nullptr, &columns, &rows);
  int row = 0;
  int column = 0;
  Display_services().get_window_cursor(&row, &column);
  // Stops at the bottom row, so long data is cut there and does not scroll the heading away. A 0
  // byte is drawn as a space to keep its column.
  for (int at = 0; at < length && row < rows && columns > 0; ++at) {
    Display_services().set_view_cursor(row, column);
    Display_services().write_raw_char_to_screen(data[at] ? data[at] : u' ');
    if (++column >= columns) {
      column = 0;
      ++row;
    }
  }
  // When the data has filled the screen, row lies past the last one and the cursor is left alone.
  if (row < rows) Display_services().set_view_cursor(row, column);
}

// Takes the scan's bytes off the key queue, redraws the test screen and lists number, type, length
// and data. The static buffer is overwritten by the next scan.
void Show_scan(BYTE code) {
  static BYTE data[kScanBufferSize];
  const int length = Take_queued_key_bytes(data, sizeof data);
  ++g_dwScanCount;
  // Clears the previous result, so each scan starts directly below the heading.
  Show_scan_test();
  char line[96];
  if (code == kCodeMsr)
    qx_snprintf(line, sizeof line, "MSR #%u:", static_cast<unsigned>(g_dwScanCount));
  else if (code == kCodeRfid)
    qx_snprintf(line, sizeof line, "RFID #%u:", static_cast<unsigned>(g_dwScanCount));
  else
    qx_snprintf(line, sizeof line, "Barcode #%u: %s", static_cast<unsigned>(g_dwScanCount), Barcode_type_name(code));
  Display_services().write_line_to_screen(line);
  Write_format("Length %d", static_cast<unsigned>(length));
  const TerminalConfig& settings = *g_pSettings;
  if (settings.ScanPrefixEnabled && settings.ScanPrefixTextLength && code != kCodeMsr && code != kCodeRfid) {
    // A stored length above the field's size is cut to it, so the read stays inside the prefix
    // text. The prefix is not part of the length shown above.
    const int prefix = settings.ScanPrefixTextLength < kScanTextSize ? settings.ScanPrefixTextLength : kScanTextSize;
    Write_scan_rows(reinterpret_cast<const BYTE*>(settings.ScanPrefixText), prefix);
  }
  // Continues at the cursor left by the prefix, so the two appear as one run of text.
  Write_scan_rows(data, length);
  // Drops whatever was queued behind this scan, so that it is not taken for the next input.
  Discard_queued_keys();
}

}  // namespace

// The code is the index into the table, so entries must keep their places: 0 is UPCE0, 5 is EAN13.
// Codes 90 and 102 lie outside the table and are handled separately; everything else, negative
// codes included, is "Unknown Type".
const char* Barcode_type_name(int code) {
  static const char* const kNames[] = {
      "UPCE0", "UPCE1", "UPCA", "MSI", "EAN8", "EAN13", "CODABAR", "CODE 39", "D 2 OF 5", "I 2 OF 5", "CODE 11",
      "CODE 93", "CODE 128", "PDF417", "D 2 OF 5 IATA", "GS1-128 (UCC/EAN-128)", "MICROPDF", "MAXICODE",
      "DATAMATRIX", "QR CODE", "GS1 DATABAR (RSS 14)", "GS1 DATABAR LIMITED (RSS LIMITED)",
      "GS1 DATABAR EXPANDED (RSS EXPANDED)", "COMPOSITE", "AZTEC", "TRIOPTIC 39", "COUPON CODE", "BOOKLAND",
      "CODE 32", "MACRO PDF", "MACRO MICROPDF", "SIGNATURE", "WEBCODE", "CUECODE", "TLC 39", "POSTNET", "PLANET",
      "BRITISH POSTAL", "JAPAN POSTAL", "AUSTRALIA POSTAL", "DUTCH POSTAL", "CANADA POSTAL", "AZTEC MESA",
      "CODE 49", "OCR", "CODABLOCK", "MATRIX 2 OF 5", "PLESSEY", "CHINA POSTAL", "KOREA POSTAL", "TELEPEN",
      "CODE 16K", "POSICODE", "UPC", "USPS4CB", "IDTAG", "CHINESE SENSIBLE", "SUPP"};
  if (code >= 0 && code < static_cast<int>(std::size(kNames))) return kNames[code];
  if (code == 90) return "OTHER";
  if (code == 102) return "COM PORT SCAN";
  return "Unknown Type";
}

// Turns the display flag off and saves the screen before drawing the menu. Exit_diagnostics is the
// counterpart that undoes both.
void Enter_diagnostics() {
  g_bDisplayOn = 0;
  g_nSavedScreen = Clear_screen_region(0, 0, 0, 0);
  g_nDiagnosticsState = kDiagnosticsMenu;
  Show_diagnostics_menu();
}

void Exit_diagnostics() {
  // Done before the check below, so the full-screen mode is released even when diagnostics are
  // already off.
  if (g_nFullScreenMode == kFullScreenDiagnostics) g_nFullScreenMode = kFullScreenNone;
  if (g_nDiagnosticsState == kDiagnosticsOff) return;
  // Set before the web session is activated below, because Diagnostics_mode_on reads this state
  // and a browser stays hidden while it is nonzero.
  g_nDiagnosticsState = kDiagnosticsOff;
  Display_services().status_screen_hook(g_nSavedScreen);
  g_bDisplayOn = 1;
  g_bDisplayUpdateRequested = 1;
  Display_services().move_screen_to_cursor();
  Display_services().show_cursor();
  Sync_view_cursor(g_nActiveSession);
  Display_services().web_connection_activate(g_nActiveSession);
}

void Show_diagnostics_menu() {
  Display_services().reset_screen_window();
  Display_services().write_line_to_screen("PROGRAM DIAGNOSTICS");
  Display_services().write_line_to_screen("K) Keyboard Test");
  Display_services().write_line_to_screen("S) Scan/MSR Test");
  Display_services().write_line_to_screen("W) Windows Keyboard Test");
  Display_services().write_line_to_screen("Q) Quit Diagnostics");
  Display_services().hide_cursor();
  g_nDiagnosticsState = kDiagnosticsMenuShown;
  if (Session_emulation_type(g_nActiveSession) == EMULATION_WEB)
    Display_services().web_connection_activate(g_nActiveSession);
}

// Handles at most one key per call and returns at once when the queue is empty. The result is 0
// when diagnostics have been left.
int Diagnostics_menu_key() {
  if (!Key_queue_not_empty()) return 1;
  const WORD key = Get_next_key();
  // toupper is defined only for character values, so larger key codes pass through unchanged.
  const WORD upper = key < 0x80 ? static_cast<WORD>(toupper(key)) : key;
  if (key == kEscape || upper == 'Q' || key == kDiagnosticsKey) {
    Exit_diagnostics();
    return 0;
  }
  // A command key may itself end diagnostics, so the result is taken from the state after the
  // call.
  if (Display_services().process_command_key(key)) return g_nDiagnosticsState != kDiagnosticsOff;
  switch (upper) {
    case 'K':
      Show_keyboard_test(kDiagnosticsKeyboardTest);
      break;
    case 'S':
      g_dwScanCount = 0;
      Show_scan_test();
      Display_services().turn_scanner_on(1);
      break;
    case 'W':
      Show_keyboard_test(kDiagnosticsWindowsKeyboardTest);
      break;
    case 'T':
      // T is accepted although the menu does not list it. In a WEB session it falls through and is
      // treated as a wrong key.
      if (Session_emulation_type(g_nActiveSession) != EMULATION_WEB) {
        // The prompt takes the screen over as it is: the host screen is not
        // shown in between.
        g_nDiagnosticsState = kDiagnosticsOff;
        Display_services().status_screen_hook(g_nSavedScreen);
        Prompt_test_mode(0);
        if (g_nFullScreenMode == kFullScreenTestAccessCode) return 1;
        // A test that runs keeps the prompt closed: the host screen returns.
        g_nDiagnosticsState = kDiagnosticsMenuShown;
        Exit_diagnostics();
        return 0;
      }
      [[fallthrough]];
    default:
      Error_beep();
      Show_diagnostics_menu();
      break;
  }
  return 1;
}

// Draws the heading for either keyboard test and makes it current. It runs again for every key,
// which clears the previous key's lines.
void Show_keyboard_test(int state) {
  Display_services().reset_screen_window();
  if (state == kDiagnosticsWindowsKeyboardTest) Display_services().write_text_to_screen("WINDOWS ");
  Display_services().write_line_to_screen("KEYBOARD TEST");
  Display_services().write_line_to_screen("--Press Q to return--");
  Display_services().write_line_to_screen("");
  g_nDiagnosticsState = state;
}

int Keyboard_test_key() {
  if (!Key_queue_not_empty()) return 1;
  const WORD key = Get_next_key();
  if (Leaves(key)) {
    Show_diagnostics_menu();
    return 1;
  }
  // Waits before the redraw, so that the previous key is the one that stays visible.
  Pace(0);
  Show_keyboard_test(kDiagnosticsKeyboardTest);
  // The range check comes first because isprint takes only character values. 'A' shows both the
  // character and code 0041; a key above 127 shows its code alone.
  if (key < 128 && isprint(key)) Write_format("Key Pressed: %c", key);
  Write_format("Scan Code:   %04X", key);
  const ScanHandlerValue* handler = nullptr;
  if (Display_services().find_scan_handler(key, &handler) && handler && handler->data) Write_handler_bytes(*handler);
  return 1;
}

int Windows_keyboard_test_key() {
  if (!Key_queue_not_empty()) return 1;
  const WORD key = Get_next_key();
  // Keys are virtual key codes here, where the Q key is 'Q' and the value of 'q' is VK_F2. Leaves
  // would therefore end the test on F2.
  if (key == 'Q' || key == kDiagnosticsKey) {
    Show_diagnostics_menu();
    return 1;
  }
  Pace(1);
  Show_keyboard_test(kDiagnosticsWindowsKeyboardTest);
  Display_services().write_line_to_screen("Windows Virtual");
  Write_format("  Key Code:   %04X", key);
  return 1;
}

void Show_scan_test() {
  Display_services().reset_screen_window();
  Display_services().write_line_to_screen("SCAN/MSR TEST");
  Display_services().write_line_to_screen("--Press Q to return--");
  g_nDiagnosticsState = kDiagnosticsScanTest;
}

// Sorts the front of the queue three ways: a key is a command or the way out, a COM entry is first
// turned into data, and anything else is shown as a scan.
int Scan_test_data() {
  if (!Key_queue_not_empty()) return 1;
  int kind = Get_queued_key_kind();
  if (kind == kKeyKindKey) {
    const WORD key = Get_next_key();
    if (Leaves(key)) {
      Show_diagnostics_menu();
    } else if (key == kPasteAsScan) {
      // The result is ignored, so this key never beeps, unlike the other keys below.
      Display_services().process_command_key(key);
    } else if (!Display_services().process_command_key(key)) {
      Error_beep();
    }
    return g_nDiagnosticsState != kDiagnosticsOff;
  }
  if (kind == kKeyKindComData) {
    // The entry's value is copied before the entry is discarded, since Com_read_data needs it
    // afterwards.
    const WORD key = Peek_queued_key();
    Discard_current_key();
    if (g_ComData.enabled) Com_read_data(key);
    if (!Key_queue_not_empty()) return 1;
    kind = Get_queued_key_kind();
    // Reading the port may leave no scan at the front of the queue. A key or a further COM entry
    // is left there for the next call.
    if (kind == kKeyKindKey || kind == kKeyKindComData) return 1;
  }
  // The flags hold the scan's code and are read before Show_scan takes the entry's bytes off the
  // queue.
  Show_scan(Get_queued_key_flags());
  return 1;
}

// Passes control to the current screen's handler, which deals with one input at most and may
// change the state for the next call.
int Diagnostics_key() {
  switch (g_nDiagnosticsState) {
    case kDiagnosticsOff:
      return 0;
    case kDiagnosticsMenu:
      Show_diagnostics_menu();
      return 1;
    case kDiagnosticsMenuShown:
      return Diagnostics_menu_key();
    case kDiagnosticsKeyboardTest:
      return Keyboard_test_key();
    case kDiagnosticsScanTest:
      return Scan_test_data();
    case kDiagnosticsWindowsKeyboardTest:
      return Windows_keyboard_test_key();
    default:
      // Reached for kDiagnosticsAnyKey: the key is thrown away and only brings the menu back.
      if (Key_queue_not_empty()) {
        Get_next_key();
        Show_diagnostics_menu();
      }
      return 1;
  }
}

// Clears the variables only. It neither restores the saved screen nor turns the display on, which
// Exit_diagnostics does.
void Reset_diagnostics() {
  g_nDiagnosticsState = kDiagnosticsOff;
  g_dwScanCount = 0;
  g_nSavedScreen = 0;
  g_adwLastKeyTick[0] = g_adwLastKeyTick[1] = 0;
}
