/*
 * Takes a scan through a chain of possible receivers, where the first one to accept it ends the
 * chain, so the order of the tests decides who gets it. Handle_scan_data drops repeats, may type
 * the scan into another program, then counts it, widens UPC-A and offers it to a script. What
 * remains goes to Dispatch_scan_data, which tries a local action, a script's input dialog and
 * finally Hand_on, for the voice engine, the web page or the key queue. Only the last accepted
 * scan is remembered between calls.
 */
#include "client/display/scan_data_entry.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/display_services.h"
#include "client/display/terminal_display.h"
#include "client/emulation/unicode_text.h"
#include "client/net/monitor_server.h"
#include "client/runtime/activity.h"
#include "client/runtime/beeps.h"
#include "client/runtime/dialog_ids.h"
#include "client/runtime/key_queue.h"
#include "shared/log/logging.h"
#include "client/runtime/scanner_beep.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"

namespace {

constexpr DWORD kScanLog = LOGMOD_SCANNER;
constexpr DWORD kVoiceLog = 0x400000;
constexpr int kLongestDispatchedScan = 32000;
constexpr int kLocalCopySize = 1000;
constexpr int kMessageScanTooLong = 5;
constexpr int kUpcAIdentifier = '2';
constexpr int kEan13Identifier = '5';
constexpr int kUpcADigits = 12;
constexpr int kSymbologyPrefixLength = 3;
constexpr int kScanKeyKind = 1;

// Symbology identifiers and bar-code types, both ways.
struct IdentifierType {
  int identifier;
  int type;
};
// Not a strict inverse of the table below: '<' and 'A' both mean type 12, but type 12 is written
// back as '<'.
constexpr IdentifierType kIdentifierTypes[] = {
    {'0', 0},    {'1', 1},    {'2', 2},    {'3', 3},    {'4', 4},    {'5', 5},    {'6', 6},
    {'7', 7},    {'8', 8},    {'9', 9},    {':', 10},   {';', 11},   {'<', 12},   {'A', 12},
    {'>', 14},   {'?', 15},   {'@', 13},   {'B', 25},   {'C', 26},   {'D', 27},   {'E', 16},
    {'F', 28},   {'G', 29},   {'H', 17},   {'I', 18},   {'J', 19},   {'K', 30},   {'L', 20},
    {'M', 21},   {'N', 22},   {'R', 31},   {'T', 32},   {'U', 33},   {'V', 23},   {'X', 34},
    {'a', 35},   {'b', 36},   {'c', 37},   {'d', 38},   {'e', 39},   {'f', 40},   {'g', 41},
    {'p', 48},   {'t', 24},   {'v', 49},   {'w', 54},   {'z', 46},   {0xA1, 42},  {0xA2, 43},
    {0xA3, 44},  {0xA4, 45},  {0xA6, 47},  {0xA9, 50},  {0xAA, 51},  {0xAB, 52},  {0xAD, 55},
    {0xAE, 56},  {0xF1, 53},  {0xF5, 100}, {0xF6, 101}, {0xF7, 102},
};
// The identifier written for each type 0-57.
constexpr BYTE kTypeIdentifiers[] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '@', '>',
    '?', 'E', 'H', 'I', 'J', 'L', 'M', 'N', 'V', 't', 'B', 'C', 'D', 'F', 'G',
    'K', 'R', 'T', 'U', 'X', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0xA1, 0xA2, 0xA3,
    0xA4, 'z', 0xA6, 'p', 'v', 0xA9, 0xAA, 0xAB, 0xF1, 'w', 0xAD, 0xAE, 0};
constexpr int kRfidTagType = 102;
constexpr BYTE kRfidTagIdentifier = 0xF7;
constexpr BYTE kOtherIdentifier = 0xF2;

// Scanner-as-keyboard modes and the keys each ends a scan with.
struct KeyboardMode {
  int mode;
  BYTE keys[2];
};
// A zero key ends the list early, so mode 1 types the scan with nothing after it.
constexpr KeyboardMode kKeyboardModes[] = {
    {1, {0, 0}}, {2, {VK_TAB, 0}}, {3, {VK_RETURN, 0}}, {4, {VK_RETURN, VK_TAB}}, {5, {VK_TAB, VK_RETURN}},
};

// The last accepted scan, kept whole: two long scans of one length that
// differ late are two scans.
struct RepeatFilter {
  std::string last;
  DWORD acceptedAt = 0;
  bool any = false;
} g_repeats;

// The length is checked before the compare, so a scan shorter than the prefix is not read past its
// end.
bool Begins_with(const char* data, int length, const char* prefix) {
  const int size = static_cast<int>(strlen(prefix));
  return length >= size && memcmp(data, prefix, static_cast<size_t>(size)) == 0;
}

// True when the scan repeats the last accepted one within the window.
bool Is_repeated_scan(const char* data, int length) {
  const DWORD window = g_pSettings->ScanDataSetting55;
  // A window of 0 turns the filter off, and scans are then not remembered either.
  if (window == 0) return false;
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: accepted at 0xFFFFFF00 and now
  // 0x100 gives 0x200, or 512 ms.
  const DWORD elapsed = now - g_repeats.acceptedAt;
  if (g_repeats.any && elapsed <= window && g_repeats.last.size() == static_cast<size_t>(length) &&
      memcmp(g_repeats.last.data(), data, static_cast<size_t>(length)) == 0) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kScanLog,
               "Scan data repeated (%u of %u milliseconds).  Discarding the duplicate scan.",
               static_cast<unsigned>(elapsed), static_cast<unsigned>(window));
    // The accepted time is left alone, so repeats do not extend the window. With 1000 ms and equal
    // scans at 0, 600 and 1200, the second is dropped and the third accepted.
    return true;
  }
  g_repeats.last.assign(data, static_cast<size_t>(length));
  g_repeats.acceptedAt = now;
  g_repeats.any = true;
  return false;
}

// A setting that matches no entry gives null, which turns typing into other programs off.
const KeyboardMode* Scanner_keyboard_mode() {
  for (const KeyboardMode& mode : kKeyboardModes)
    if (mode.mode == g_pSettings->ScanDataSetting66) return &mode;
  return nullptr;
}

// The scanner as a keyboard: another program in front is typed into, one
// character a byte, and the mode's keys end the scan.
bool Typed_into_foreground_program(const char* data, int length) {
  const KeyboardMode* mode = Scanner_keyboard_mode();
  if (!mode) return false;
  HWND front = GetForegroundWindow();
  HWND main = g_hMainWnd.load();
  // With no window in front, or with the main window or one of its children there, the scan takes
  // the normal way.
  if (!front || front == main || (main && IsChild(main, front))) return false;
  for (int i = 0; i < length; ++i) {
    WCHAR character[2] = {};
    // Bytes are converted singly; one that does not give exactly one character is typed with its
    // own value.
    if (Session_display_to_unicode(g_nActiveSession, character, 2, reinterpret_cast<const BYTE*>(data + i), 1) != 1)
      character[0] = static_cast<BYTE>(data[i]);
    qx::window::InjectCharacter(character[0]);
  }
  for (BYTE key : mode->keys) {
    if (!key) break;
    // Sleep(0) gives up the rest of the time slice, so other threads get a chance to run between
    // the key events.
    Sleep(0);
    keybd_event(key, 0, KEYEVENTF_SILENT, 0);
    Sleep(0);
    keybd_event(key, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  }
  return true;
}

void Count_scan(int symbology) {
  if (symbology == kMagneticStripeIdentifier) Display_services().count_msr_scan(g_nActiveSession);
  else if (symbology == kRfidIdentifier) Display_services().count_rfid_scan(g_nActiveSession);
  else Display_services().count_barcode_scan(g_nActiveSession);
}

// UPC-A read as EAN-13: a "0" in front of the 12 digits, after a
// three-byte symbology prefix when one comes first.
bool Widen_upc_a(const char* data, int length, int symbology, std::string* widened) {
  // Applies only when the flag is set and the scan came in as UPC-A.
  if (!Display_services().upc_a_flag() || symbology != kUpcAIdentifier) return false;
  // "012345678905" becomes "0012345678905", 13 digits.
  if (length == kUpcADigits) {
    *widened = "0" + std::string(data, static_cast<size_t>(length));
    return true;
  }
  // Here the 15 bytes become 16: the zero goes after the three prefix bytes, so the prefix stays
  // in front.
  if (length == kSymbologyPrefixLength + kUpcADigits && data[0] == ']') {
    *widened = std::string(data, kSymbologyPrefixLength) + "0" +
               std::string(data + kSymbologyPrefixLength, kUpcADigits);
    return true;
  }
  return false;
}

// ---- Placing a scan into a script's input dialog

constexpr int kInputDialogControls[] = {IDC_INPUT_PROMPT,     IDC_INPUT_EDIT,        IDC_INPUT_EDIT_UPPER,
                                        IDC_INPUT_EDIT_LOWER, IDC_INPUT_EDIT_NUMBER, IDOK};

// Carries the text into the window enumeration and the outcome back out. The text is only
// borrowed; the caller's string outlives the enumeration.
struct Placement {
  const WCHAR* text;
  bool placed;
};

// A window counts as the input dialog when its class is Dialog, the main window owns it and it has
// every listed control, visible or not.
bool Is_input_dialog(HWND window) {
  WCHAR name[16] = {};
  if (GetClassNameW(window, name, static_cast<int>(std::size(name))) <= 0 || wcscmp(name, u"Dialog") != 0)
    return false;
  if (GetWindow(window, GW_OWNER) != g_hMainWnd.load()) return false;
  for (int id : kInputDialogControls)
    if (!GetDlgItem(window, id)) return false;
  return true;
}

bool All_digits(const std::u16string& text) {
  // An empty text is refused, so the numeric control is not confirmed with nothing in it.
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

std::u16string Cased(std::u16string text, bool upper) {
  for (char16_t& c : text) {
    // The case functions change a terminated string in place, so each character gets a small
    // string of its own.
    WCHAR one[2] = {c, 0};
    upper ? CharUpperW(one) : CharLowerW(one);
    c = one[0];
  }
  return text;
}

// The visible value control takes the text as it wants it; false when none
// is visible or the numeric one refuses it.
bool Place_into(HWND dialog, const std::u16string& text) {
  const struct {
    int id;
    int form;  // 0 digits only, 1 upper case, 2 lower case, 3 as it is
  } kValueControls[] = {{IDC_INPUT_EDIT_NUMBER, 0}, {IDC_INPUT_EDIT_UPPER, 1}, {IDC_INPUT_EDIT_LOWER, 2},
                        {IDC_INPUT_EDIT, 3}};
  // The dialog holds all four value controls, and the first visible one in this order decides. A
  // numeric control facing other text ends the search instead of passing the text on.
  for (const auto& control : kValueControls) {
    HWND edit = GetDlgItem(dialog, control.id);
    if (!IsWindowVisible(edit)) continue;
    if (control.form == 0 && !All_digits(text)) return false;
    const std::u16string value = control.form == 1 ? Cased(text, true) : control.form == 2 ? Cased(text, false) : text;
    SetWindowTextW(edit, value.c_str());
    // The click is posted, so OK is handled after the text has been set and without waiting for it
    // here.
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

BOOL CALLBACK Offer_to_input_dialog(HWND window, LPARAM parameter) {
  auto* placement = reinterpret_cast<Placement*>(parameter);
  if (!Is_input_dialog(window)) return TRUE;
  std::u16string text(placement->text);
  // The input takes one line: "123\r\n" is placed as "123".
  const size_t end = text.find_first_of(u"\r\n");
  if (end != std::u16string::npos) text.resize(end);
  SetForegroundWindow(window);
  placement->placed = Place_into(window, text);
  // FALSE stops the enumeration once the text is placed; TRUE goes on to the next window.
  return placement->placed ? FALSE : TRUE;
}

bool Placed_in_input_dialog(const char* data, int length) {
  // One element more than the bytes leaves room for a terminator.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int made = Session_display_to_unicode(g_nActiveSession, text.data(), length + 1,
                                              reinterpret_cast<const BYTE*>(data), length);
  // Cut to the characters really made; a failed conversion leaves an empty text.
  text.resize(made > 0 ? static_cast<size_t>(made) : 0);
  Placement placement{text.c_str(), false};
  EnumWindows(&Offer_to_input_dialog, reinterpret_cast<LPARAM>(&placement));
  return placement.placed;
}

// The rest of the scan after `prefix`, performed as a local action.
bool Performed_as_local_action(const char* data, int length, int prefix) {
  // The scan comes with a length and need not be terminated, so the copy supplies the zero that
  // c_str() needs.
  std::string action(data + prefix, static_cast<size_t>(length - prefix));
  return Perform_local_action_text(g_nActiveSession, action.c_str(), kLocalActionModeScan) != 0;
}

// The voice engine, the WEB page, else the key queue.
void Hand_on(const BYTE* data, int length, int symbology, int type) {
  // Only kTaken ends the scan here. A missing or unready engine is logged, and the scan goes on to
  // the web page and the queue.
  const VoiceScan voice = Display_services().voice_scan_data(reinterpret_cast<const char*>(data), length, symbology);
  if (voice == VoiceScan::kNoEngine) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, kVoiceLog, "Rovedoz:NotifyScanData() - Engine not found");
  } else if (voice == VoiceScan::kNotReady) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kVoiceLog, "Rovedoz:NotifyScanData() - Engine not available");
  } else if (voice == VoiceScan::kTaken) {
    if (Log_enabled(LOG_VERBOSE))
      Log_line(LOG_VERBOSE, kVoiceLog, "Rovedoz:NotifyScanData() - Handling scanner data.  Do nothing for now.");
    return;
  }
  if (Display_services().web_connection_handle_scan_data(g_nActiveSession, data, length, symbology, 0)) return;
  Queue_key_sequence(length, data, kScanKeyKind, static_cast<BYTE>(type));
}

}  // namespace

int Symbology_type_from_code(int identifier) {
  for (const IdentifierType& entry : kIdentifierTypes)
    if (entry.identifier == identifier) return entry.type;
  return kUnknownBarcodeType;
}

int Symbology_code_from_type(int type) {
  // Type 102 lies beyond the table, which ends at 57, so it is tested before the range check.
  if (type == kRfidTagType) return kRfidTagIdentifier;
  if (type < 0 || type >= static_cast<int>(std::size(kTypeIdentifiers))) return kOtherIdentifier;
  return kTypeIdentifiers[type];
}

// Clears the flag along with the text, so the same bytes are accepted again at once, even within
// the window.
void Reset_duplicate_scan_filter() { g_repeats = RepeatFilter(); }

// The entry point for a raw scan. Empty scans, scans that begin with a zero byte and scans during
// shutdown are ignored.
void Handle_scan_data(const char* data, int length, int symbology) {
  if (g_bShuttingDown || !data || length <= 0 || data[0] == '\0') return;
  Log_hex_dump(kScanLog, data, static_cast<DWORD>(length), "Raw Scan Data:");
  // Comes before the typing, counting and beeping, so a repeat has none of these effects.
  if (Is_repeated_scan(data, length)) return;
  // A scan typed into another program is neither counted nor offered to scripts.
  if (Typed_into_foreground_program(data, length)) return;
  Count_scan(symbology);
  const ScannerSettings& scanner = g_pSettings->Scanner;
  // The beep is sounded here only if it was held back and no scan interval above 0 ms is in force.
  if (Display_services().scan_beep_held() && !(scanner.bScanInterval && scanner.dwScanIntervalMs > 0))
    Play_scanner_beep(0);

  std::string widened;
  if (Widen_upc_a(data, length, symbology, &widened)) {
    // From here data points into the local string, which is declared outside the block because the
    // calls below still read it.
    data = widened.c_str();
    length = static_cast<int>(widened.size());
    symbology = kEan13Identifier;
  }
  // A scan marked as a local action is not offered to the script and goes straight to the
  // dispatch.
  const bool localAction = length >= 3 && Begins_with(data, length, "%$.");
  if (!localAction && Display_services().start_scan_data_script(g_nActiveSession, data, length, symbology)) return;
  Dispatch_scan_data(data, length, symbology);
}

void Dispatch_scan_data(const char* data, int length, int symbology) {
  if (!data || length <= 0) return;
  Note_activity(3);
  // Something must follow the prefix: a bare "%$." is handled as plain data. An action that is not
  // performed also falls through to the steps below.
  if (length > 3 && Begins_with(data, length, "%$.") && Performed_as_local_action(data, length, 3)) return;
  if (length > 7 && Begins_with(data, length, "action:") && Performed_as_local_action(data, length, 7)) return;
  // Text that begins with "%$." is kept out of the dialog even when its action was not performed.
  if ((length <= 3 || !Begins_with(data, length, "%$.")) && Display_services().script_input_waiting(g_nActiveSession) &&
      Placed_in_input_dialog(data, length))
    return;
  const int type = Symbology_type_from_code(symbology);
  // Exactly 32000 bytes still pass; 32001 bring the beep and the message. Actions and the input
  // dialog come earlier, so this limit does not apply to them.
  if (length > kLongestDispatchedScan) {
    Error_beep();
    Display_services().display_message_number(kMessageScanTooLong, 3, 20, 0);
    return;
  }
  if (Monitor_control_mode()) return;
  BYTE local[kLocalCopySize];
  // Scans of up to 1000 bytes use the stack buffer; longer ones take heap memory, which is freed
  // below only in that case.
  BYTE* copy = length <= kLocalCopySize ? local : static_cast<BYTE*>(malloc(static_cast<size_t>(length)));
  if (!copy) return;
  memcpy(copy, data, static_cast<size_t>(length));
  Hand_on(copy, length, symbology, type);
  if (copy != local) free(copy);
}

// Removes bytes from the front, then from the end, and returns the new length. No terminator is
// written, so the caller must go by that length. Ten bytes with start 3 and end 2 leave 5.
int Strip_scan_ends(BYTE* data, int length, int start, int end) {
  if (start > 0) {
    const int removed = start < length ? start : length;
    memmove(data, data + removed, static_cast<size_t>(length - removed));
    length -= removed;
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "    Removed %d chars from the start", removed);
  }
  if (end > 0) {
    // Limited to what the first step left: 4 bytes with start 3 and end 5 go to 1, then to 0, not
    // below.
    const int removed = end < length ? end : length;
    length -= removed;
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SCANNER, "    Removed %d chars from the end", removed);
  }
  return length;
}
