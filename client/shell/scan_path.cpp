/*
 * Carries a scan either into a client command or on to the active session. Process_scanned_data
 * first asks Is_scanned_command, whose table index and argument offset Run_scanned_command acts
 * on. Other data goes through Send_scan_data_to_session, which drops a data identifier, reports to
 * the monitor, converts the text for 5250 and 3270 sessions and hands it to the emulation's own
 * entry function. These steps share g_nActiveSession and g_pSettings, and the buffer is edited in
 * place. Find_scan_handler stands apart as a lookup in the settings.
 */
#include "client/shell/scan_path.h"

#include <cstring>
#include <iterator>
#include <string>

#include "client/config/config_file.h"
#include "client/display/full_screen_modes.h"
#include "client/emulation/scan5250_entry.h"
#include "client/emulation/session3270.h"
#include "client/emulation/typed_text.h"
#include "client/emulation/vt_output.h"
#include "client/net/monitor_messages.h"
#include "client/net/tcp_printer.h"
#include "client/peripherals/runtime_functions.h"
#include "client/runtime/beeps.h"
#include "client/shell/idle.h"
#include "client/shell/key_dispatch.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/scanner_beep.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "client/shell/shell_commands.h"
#include "client/shell/startup.h"
#include "client/shell/view_window.h"

// The order must match the ScannedCommand enumeration, because the position found here is used as
// its value: EN at index 4 is kEnter.
const char* const kScannedCommandCodes[kScannedCommandCount] = {"RF", "TC", "LP", "TS", "EN", "RE", "SP",
                                                                 "TP", "IP", "BP", "NP", "TU", "EP"};

namespace {

enum ScannedCommand {
  kRefresh, kCurrentConfig, kLocalPrinter, kLoginOptions, kEnter, kReturn, kSerialPrinter, kTcpPrinter,
  kInfraredPrinter, kBluetoothPrinter, kIntegratedPrinter, kUpdateAgent, kConfigRecord
};

constexpr DWORD kMonitorScanData = 83;
constexpr WORD kEnterKey = 0x1200;
constexpr int kLastPrinterType = 13;
constexpr int kSpecialPrinterType = 50;
// Printer transports (TerminalConfig command 0, subcommand 163).
constexpr BYTE kSerialTransport = 0;
constexpr BYTE kInfraredTransport = 2;
constexpr BYTE kBluetoothTransport = 3;
constexpr BYTE kIntegratedTransport = 4;

// Two-character and one-character data identifiers.
constexpr const char* kLongIdentifiers[] = {"1L", "1P", "1Q", "1S", "1T", "1Z", "2Q"};
constexpr char kShortIdentifiers[] = "KPQSV";

// A printer type from a decimal argument: 0 to 13 or 50; -1 for anything
// else.
int Printer_type(const BYTE* text, int length) {
  // Two digits at most, so the value cannot overflow. "07" gives 7 and "50" gives 50, while "14",
  // "007" and an empty text give -1.
  if (length <= 0 || length > 2) return -1;
  int value = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value <= kLastPrinterType || value == kSpecialPrinterType ? value : -1;
}

// The update agent beside the client, told which agent asked; the client
// then leaves so that the agent can replace it.
void Start_update_agent(const BYTE* argument, int length) {
  if (!g_pszInstallFolder) return;
  WCHAR path[MAX_PATH];
  StringCchPrintfW(path, std::size(path), u"%hs\\KRUpdate.exe", g_pszInstallFolder);
  // Without the program nothing is started and the client keeps running.
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
  // Path and argument are quoted separately, so spaces in the install folder do not split the
  // command line. An argument of X1 yields "/agent:X1" as the second part.
  std::u16string line = u"\"";
  line += path;
  line += u"\" \"/agent:";
  line += qx::WidenUtf8(std::string(reinterpret_cast<const char*>(argument), static_cast<size_t>(length)));
  line += u"\"";
  // The client is told to leave only after the start succeeded; a failed start leaves it running.
  if (!Start_program(path, line.c_str())) return;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "KRUpdate.exe or MRUpdate.exe initiated shutdown.");
  // The handle is loaded once, so the one tested is the one used. Posting returns at once and lets
  // this call finish before the message is handled.
  if (HWND main = g_hMainWnd.load()) PostMessageW(main, WM_SABLIROX_TERMINATE, 0, 0);
}

void Run_scanned_command(int index, const BYTE* argument, int length) {
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  // Only 5250 sessions get the scan sound here, and only with ScanLockOption off; it sounds before
  // the command runs, whatever its outcome.
  if (record && Is_5250_emulation(record->type) && !g_pSettings->ScanLockOption)
    Play_scanner_beep(g_nActiveSession);
  int printerType = -1;
  switch (index) {
    case kRefresh:
      return;
    case kCurrentConfig:
      Show_current_config(0);
      g_bDisplayUpdateRequested = 1;
      return;
    case kLoginOptions:
      Show_login_options_menu();
      return;
    case kEnter:
      Process_session_key(g_nActiveSession, kEnterKey);
      return;
    case kReturn:
      Process_session_key(g_nActiveSession, 13);
      return;
    case kSerialPrinter:
    case kInfraredPrinter:
    case kBluetoothPrinter:
      printerType = Printer_type(argument, length);
      // A bad type leaves both the printer type and the transport as they were, and no message
      // appears.
      if (printerType < 0) return;
      g_pSettings->PrinterType = static_cast<DWORD>(printerType);
      g_pSettings->PrintSetting163 = index == kSerialPrinter   ? kSerialTransport
                                     : index == kInfraredPrinter ? kInfraredTransport
                                                                 : kBluetoothTransport;
      break;
    case kTcpPrinter:
      Select_tcp_printer(reinterpret_cast<const char*>(argument), length);
      break;
    case kIntegratedPrinter:
      g_pSettings->PrintSetting163 = kIntegratedTransport;
      break;
    case kUpdateAgent:
      Start_update_agent(argument, length);
      return;
    case kConfigRecord:
      Apply_config_command_text(g_pSettings, reinterpret_cast<const char*>(argument), length, "Scanned");
      return;
    default:
      Error_beep();
      return;
  }
  // Only the printer commands get here, as the others return from the switch. A message already in
  // progress is not replaced.
  if (!g_bMessageInProgress) Display_kov_message("  Printer selected.", nullptr, nullptr, nullptr, 2);
}

// The length of the data identifier at the start of the data, 0 for none.
int Identifier_length(const BYTE* data, int length) {
  if (length >= 2) {
    for (const char* identifier : kLongIdentifiers)
      if (data[0] == identifier[0] && data[1] == identifier[1]) return 2;
  }
  // The test of data[0] is needed because strchr also finds the terminator, so a leading zero byte
  // would otherwise count as an identifier.
  return length >= 1 && data[0] && strchr(kShortIdentifiers, data[0]) ? 1 : 0;
}

}  // namespace

bool Is_scanned_command(const BYTE* data, int length, int* index, int* argument) {
  // The index is reset on every call, but the argument position is written only when a command is
  // found.
  if (index) *index = -1;
  if (!data) return false;
  char code[3] = {0, 0, 0};
  int start = 0;
  // The marker follows the code in this form, and the 9 bytes mean at least two bytes of argument
  // after position 7.
  if (length >= 9 && memcmp(data + 2, "%$$%.", 5) == 0) {
    code[0] = static_cast<char>(data[0]);
    code[1] = static_cast<char>(data[1]);
    start = 7;
  } else if (length >= 5 && memcmp(data, "%$.", 3) == 0) {
    code[0] = static_cast<char>(data[3]);
    code[1] = static_cast<char>(data[4]);
    start = 5;
  } else {
    return false;
  }
  // The third byte stays zero and ends the string for strcmp.
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (int i = 0; i < kScannedCommandCount; ++i) {
    if (strcmp(code, kScannedCommandCodes[i]) != 0) continue;
    if (index) *index = i;
    if (argument) *argument = start;
    return true;
  }
  return false;
}

void Process_scanned_data(BYTE* data, int size, int length, BYTE symbology) {
  if (!data || length <= 0) return;
  int index = -1;
  int argument = 0;
  // Tested before anything is sent, so a command's text never reaches the host.
  if (Is_scanned_command(data, length, &index, &argument)) {
    Run_scanned_command(index, data + argument, length - argument);
    return;
  }
  if (g_bPanMode) Redraw_cursor_window();
  Send_scan_data_to_session(data, size, length, symbology);
  // Checked after the send, so that it sees the cursor where the entry left it. FixedOriginOption
  // keeps the screen from moving.
  if (!g_pSettings->FixedOriginOption && (!Cursor_in_visible_window() || Cursor_needs_panning()))
    Move_screen_to_cursor();
}

void Send_scan_data_to_session(BYTE* data, int size, int length, BYTE symbology) {
  if (!data || length <= 0) return;
  if (g_pSettings->DataIdentifierOption) {
    const int identifier = Identifier_length(data, length);
    if (identifier) {
      // A scan of nothing but an identifier ends here, before the monitor hears of it.
      if (length <= identifier) return;
      // The rest moves to the front of the same buffer: 1P4711 becomes 4711, and the length drops
      // from 6 to 4.
      memmove(data, data + identifier, static_cast<size_t>(length - identifier));
      length -= identifier;
      data[length] = 0;
    }
  }
  // The report is the symbology, three zero bytes and then the data, so 5 scanned bytes make 9. It
  // goes out before the session is looked up, so the monitor also gets scans that are refused
  // further down.
  std::string report(4 + static_cast<size_t>(length), '\0');
  report[0] = static_cast<char>(symbology);
  memcpy(report.data() + 4, data, static_cast<size_t>(length));
  Monitor_send_message(kMonitorScanData, static_cast<DWORD>(g_nActiveSession), report.data(),
                       static_cast<DWORD>(report.size()));
  const SessionRecord* record = Get_session_record(g_nActiveSession);
  if (!record) return;
  if (Is_5250_emulation(record->type) || record->type == EMULATION_3270) {
    // The field takes the bytes of the IBM key path, whose EBCDIC it makes:
    // the scan's characters as the host's page holds them, none standing
    // for one it lacks.
    std::string keys;
    char32_t refused = 0;
    // One character the host lacks refuses the whole scan, so no partial text is entered.
    if (!Session_display_text_as_keys(g_nActiveSession, data, length, &keys, &refused)) {
      Refuse_character_for_host(g_nActiveSession, refused);
      return;
    }
    // The converted text may differ in length from the scan and needs a byte for its terminator: a
    // buffer of 100 takes at most 99. A longer one is dropped, not cut.
    if (keys.size() >= static_cast<size_t>(size)) return;
    memcpy(data, keys.data(), keys.size());
    length = static_cast<int>(keys.size());
    data[length] = 0;
  }
  if (Is_5250_emulation(record->type)) {
    Process_5250_scan_data(data, length, symbology);
  } else if (record->type == EMULATION_3270) {
    Process_3270_scan_data(data, length, symbology);
  } else if (record->type == EMULATION_VTHP) {
    // The scanned bytes go in without the key conversion. Unlike the other two calls, this one
    // passes the buffer size, and the length comes last.
    Process_vthp_scan_data(data, size, symbology, length);
  }
}

// The first record with the key wins. The pointer handed out refers to the settings' own list
// entry, not to a copy, and is left untouched when nothing is found.
bool Find_scan_handler(WORD key, const ScanHandlerValue** record) {
  if (!g_pSettings) return false;
  for (const ScanHandlerValue* value = g_pSettings->ScanHandlerValueList; value; value = value->next) {
    if (value->key == key) {
      if (record) *record = value;
      return true;
    }
  }
  return false;
}
