// Vendor escape commands of VT and HP hosts.
#include "client/emulation/vt_vendor.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/config_file.h"
#include "client/config/scan_config.h"
#include "client/config/terminal_config.h"
#include "client/emulation/emulation_services.h"
#include "client/emulation/hp_emulation.h"
#include "client/emulation/unicode_text.h"
#include "client/emulation/vt_output.h"
#include "client/emulation/vt_parser.h"
#include "client/net/com_data.h"
#include "client/net/host_send.h"
#include "client/net/monitor_notify.h"
#include "client/net/net_identity.h"
#include "client/net/telnet_session.h"
#include "client/net/window_title.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/session.h"
#include "client/runtime/sounds.h"
#include "client/runtime/startup_state.h"

namespace {

// Finds and carries out the commands a host puts in ESC % and ESC $ sequences and in private-use,
// %-keyed and OSC strings. Work goes in two steps: a Find_ function looks for the end of the
// sequence in the received bytes and returns 0 while it has not arrived, then the matching
// Process_ function acts on the bytes between `from` and `end`. Commands change the session's
// record, the shared g_VthpConfig and g_pSettings, or the screen and scanner through
// Emulation_services. Screen buttons are also kept in g_buttons, because a press arrives later
// with nothing but an identifier. Run_local_vendor_command feeds the same functions from a string
// and gathers the replies through g_pVtReplyCapture.
constexpr BYTE ESC = 0x1B;
constexpr UINT kShutdownRequestMessage = 2023;
// One table serves the sessions together. With 32 entries taken, Remember_button stores nothing,
// and a press of that further button then finds no entry and sends no answer.
constexpr int kMaxVendorButtons = 32;
// ESC % E and D symbology numbers 1-13 and their codes; 14-53 below.
constexpr BYTE kFirstSymbologyCodes[13] = {7, 3, 1, 6, 5, 8, 12, 13, 11, 10, 9, 4, 2};

// An entry whose identifier is 0 is free, so clearing an entry means assigning an empty
// VendorButton. The caption has one byte more than its limit for the closing zero; captionLength
// does not count that zero.
struct VendorButton {
  int identifier;
  int session;
  bool config;  // made by ESC X %BTN: (its press answers in that form)
  BYTE caption[kVendorCaptionMax + 1];
  int captionLength;
};
VendorButton g_buttons[kMaxVendorButtons];
// The scripts run a command on a session that is not VT/HP.
bool g_bScratchRecord = false;

// A cursor over the parameters of one ESC % command.
struct ParameterReader {
  const BYTE* data;
  int position;
  int end;
  // The next number, 0 when none stands there.
  int Number() {
    // Read_vt_number moves the position past the digits it reads; a negative result becomes 0, so
    // callers cannot tell a missing number from a written 0.
    int value = Read_vt_number(data, end, &position);
    return value < 0 ? 0 : value;
  }
  // ";" and the number after it; false at the end of the parameters.
  bool Next(int* value) {
    // An empty parameter still counts as present: with ";;5" left, the first call gives 0 and the
    // second gives 5, both returning true.
    if (position >= end || data[position] != ';') return false;
    ++position;
    *value = Number();
    return true;
  }
  // For optional parameters. Past the end it keeps giving 0 and leaves the position alone, so a
  // caller may ask for more numbers than the host sent.
  int NextOrZero() {
    int value = 0;
    return Next(&value) ? value : 0;
  }
};

// The length comes from strlen, so a reply must be zero-terminated text with no zero byte inside
// it.
void Reply_text(ScreenVthp* record, const char* text) {
  Vt_send_to_host(record, reinterpret_cast<const BYTE*>(text), static_cast<int>(strlen(text)), 1);
}

// A session without a telnet record counts as not connected.
bool Session_connected(int session) {
  TelnetSession* telnet = Get_telnet_session(session);
  return telnet && telnet->connect_state >= 3;
}

// Hexadecimal pairs into bytes; stops at the first pair that is not one.
// Returns the bytes written (at most `capacity`) and moves *position on.
int Read_hex_bytes(const BYTE* data, int* position, int end, BYTE* out, int capacity,
                   bool* badPair) {
  int count = 0;
  int i = *position;
  if (badPair) *badPair = false;
  while (i < end && count < capacity) {
    // A single digit left at the end has no partner and counts as a bad pair, so the read never
    // goes past `end`.
    int value = i + 1 < end ? Vendor_hex_pair_value(data[i], data[i + 1]) : -1;
    if (value < 0) {
      if (badPair) *badPair = true;
      break;
    }
    out[count++] = static_cast<BYTE>(value);
    i += 2;
  }
  *position = i;
  return count;
}

VendorButton* Find_button(int identifier) {
  for (VendorButton& button : g_buttons) {
    // The first test keeps a search for identifier 0 from matching a free entry.
    if (button.identifier && button.identifier == identifier) return &button;
  }
  return nullptr;
}

void Remember_button(int identifier, int session, bool config, const BYTE* caption, int length) {
  // 0 marks a free entry, so a button with that identifier cannot be stored.
  if (!identifier) return;
  for (VendorButton& button : g_buttons) {
    if (button.identifier) continue;
    button.identifier = identifier;
    button.session = session;
    button.config = config;
    // The cut leaves room for the closing zero, which On_config_button_pressed needs when it
    // prints the caption as a string.
    button.captionLength = length < kVendorCaptionMax ? length : kVendorCaptionMax;
    memcpy(button.caption, caption, static_cast<size_t>(button.captionLength));
    button.caption[button.captionLength] = 0;
    return;
  }
}

void Forget_buttons(int session) {
  for (VendorButton& button : g_buttons) {
    if (button.identifier && button.session == session) button = VendorButton{};
  }
}

// Puts a text button on the screen and remembers it under the identifier the screen returns, hence
// the order of the calls. The captionLength must not exceed kVendorCaptionMax, since it is copied
// without a check; the callers limit it. `config` picks the callback and with it the form of the
// answer to a press.
void Add_button(ScreenVthp* record, int kind, int row, int column, int width, const BYTE* caption,
                int captionLength, bool config) {
  char text[kVendorCaptionMax + 1];
  memcpy(text, caption, static_cast<size_t>(captionLength));
  text[captionLength] = 0;
  int identifier = Emulation_services().add_screen_button(record->session, kVendorButtonKind, kind == 2 ? 1 : 0, text,
                                     row, column, width,
                                     config ? On_config_button_pressed : On_vendor_button_pressed, 0);
  Remember_button(identifier, record->session, config, caption, captionLength);
  Monitor_notify_button_added(identifier, record->session, kVendorButtonKind, kind == 2 ? 1 : 0,
                              text, row, column, width);
}

// The host names a button by its caption, not by identifier. The screen looks the text up and
// returns the identifier, which then leads to the entry to clear. As in Add_button, the caller
// must have limited captionLength.
void Remove_button(ScreenVthp* record, const BYTE* caption, int captionLength) {
  char text[kVendorCaptionMax + 1];
  memcpy(text, caption, static_cast<size_t>(captionLength));
  text[captionLength] = 0;
  int identifier = Emulation_services().remove_screen_button_by_text(text, record->session, kVendorButtonKind);
  if (VendorButton* button = Find_button(identifier)) *button = VendorButton{};
  Monitor_notify_button_removed(identifier);
}

// Clears both places that know the session's buttons, the screen and g_buttons; entries left
// behind would go on using up the shared table.
void Remove_all_buttons(ScreenVthp* record) {
  Emulation_services().remove_screen_buttons(record->session, kVendorButtonKind);
  Forget_buttons(record->session);
}

// Turns the host's symbology number into the code used in the settings, or -1 when there is none.
// The ranges are shifted blocks: 25 gives 155 and 40 gives 203. 30 to 36 give 180 to 186, and 52
// and 53 carry that run on with 187 and 188.
int Symbology_code(int number) {
  if (number >= 1 && number <= 13) return kFirstSymbologyCodes[number - 1];
  if (number >= 14 && number <= 19) return number;
  if (number >= 20 && number <= 29) return 150 + number - 20;
  if (number >= 30 && number <= 36) return 180 + number - 30;
  if (number >= 37 && number <= 51) return 200 + number - 37;
  if (number == 52) return 187;
  if (number == 53) return 188;
  return -1;
}

void Set_symbology(int number, bool enable) {
  BYTE value = enable ? 1 : 0;
  // Number 0 stands for the whole list. The loop does not test for -1, so kVendorSymbologyCount
  // must stay within the 53 numbers that Symbology_code knows.
  if (number == 0) {
    for (int i = 1; i <= kVendorSymbologyCount; ++i) {
      const char* name = g_VthpConfig.symbology_names[i - 1];
      // Entries whose name begins with SUPPS keep their setting when the whole list is switched;
      // they can still be switched by their own number.
      if (name && strncmp(name, "SUPPS", 5) == 0) continue;
      Set_symbology_option(g_pSettings, static_cast<BYTE>(Symbology_code(i)), &value);
    }
    return;
  }
  int code = Symbology_code(number);
  // An unknown number is dropped here: -1 cast to a byte would become code 255.
  if (code >= 0) Set_symbology_option(g_pSettings, static_cast<BYTE>(code), &value);
}

// ESC % E (and D without the extended commands): the list ends at the
// final; any other byte ends it too, and then the number before it is not
// applied.
void Symbology_list(ParameterReader reader, bool enable) {
  // An empty place in the list reads as 0 and so means the whole list: "3;;5" switches 3, then
  // everything, then 5. A list without parameters does not enter the loop and switches nothing.
  while (reader.position < reader.end) {
    int start = reader.position;
    int number = Read_vt_number(reader.data, reader.end, &reader.position);
    if (number < 0) number = 0;
    BYTE after = reader.position < reader.end ? reader.data[reader.position] : 0;
    bool ended = reader.position >= reader.end;
    if (!ended && after != ';') break;
    if (reader.position > start || ended || after == ';') Set_symbology(number, enable);
    if (ended) break;
    ++reader.position;
  }
  // Saved once after the list instead of per number, also when the list was cut short by a foreign
  // byte.
  Emulation_services().save_symbology_info(g_pSettings);
}

void Scanner_control_mode_command(ScreenVthp* record, int n, int p2) {
  BYTE& mode = record->scanner_control_mode;
  switch (n) {
    case 0: mode = 0; return;
    case 1: mode = p2 == 1 ? 1 : 0; return;
    case 2:
    case 3: {
      // Mode 1 is both 2 and 3: turning one on or off keeps the other.
      int other = 5 - n;
      if (p2 == 1) {
        // With n = 2, mode 0 becomes 2, mode 3 becomes 1 (both), and modes 1 and 2 stay as they
        // are, since 2 is already on in them.
        mode = static_cast<BYTE>(mode == 0 ? n : mode == other ? 1 : mode);
      } else {
        mode = static_cast<BYTE>(mode == 1 ? other : 0);
      }
      return;
    }
    case 4: {
      char text[32];
      // The reply gives the mode and then whether one is set: mode 3 answers ESC %?3;1A, mode 0
      // answers ESC %?0;0A.
      qx_snprintf(text, sizeof text, "\x1B%%?%d;%dA", mode, mode ? 1 : 0);
      Reply_text(record, text);
      return;
    }
    default: return;
  }
}

// The caller has already read n, so the reader stands on the ";" after it. 1 and 2 add a button
// from row, column, width and a caption in hexadecimal: "1;2;3;10;4F4B" puts "OK" at row 2, column
// 3, 10 wide. Other values of n remove the button with the given caption or, without a caption,
// the session's vendor buttons altogether.
void Buttons_command(ScreenVthp* record, ParameterReader reader, int n) {
  BYTE caption[kVendorCaptionMax];
  if (n == 1 || n == 2) {
    int row = 0;
    int column = 0;
    int width = 0;
    // A command that ends before the width is dropped whole; an empty number between two
    // semicolons passes as 0.
    if (!reader.Next(&row) || !reader.Next(&column) || !reader.Next(&width)) return;
    if (reader.position >= reader.end || reader.data[reader.position] != ';') return;
    ++reader.position;
    int length = Read_hex_bytes(reader.data, &reader.position, reader.end, caption,
                                kVendorCaptionMax, nullptr);
    Add_button(record, n, row, column, width, caption, length, false);
    return;
  }
  if (reader.position < reader.end && reader.data[reader.position] == ';') {
    ++reader.position;
    int length = Read_hex_bytes(reader.data, &reader.position, reader.end, caption,
                                kVendorCaptionMax, nullptr);
    Remove_button(record, caption, length);
    return;
  }
  Remove_all_buttons(record);
}

void Tones_command(int n, int duration, int count) {
  if (duration <= 0 || count <= 0) return;
  // The duration counts tenths of a second: 5 gives 500 ms, up to the limit of kVendorMaxToneMs.
  int milliseconds = duration * 100 < kVendorMaxToneMs ? duration * 100 : kVendorMaxToneMs;
  // Playing and pausing happen inside this loop, so the limit on the count also bounds how long
  // one command holds up its caller. The sound switch is read again before each tone.
  for (int i = 0; i < count && i < kVendorMaxTones && !g_VthpConfig.sound_off; ++i) {
    // The pause stands between tones, not before the first, so that repeated tones of the same
    // pitch can be told apart.
    if (i > 0) Sleep_ms(50);
    Sound_tone_beep(n * 100, milliseconds);
  }
}

void Fixed_window_command(int row, int column) {
  // The host counts from 1. ESC % F without parameters reads as 0;0 and so lands in the branch
  // that releases the window.
  if (row >= 1 && column >= 1) {
    int visibleColumns = 0;
    int visibleRows = 0;
    Emulation_services().get_screen_window(nullptr, nullptr, &visibleColumns, &visibleRows);
    // The largest origin that still fills the view. With 24 rows and 10 visible it is 14, so a
    // request for row 20 (19 from zero) is held at 14. When more rows are visible than exist it is
    // negative and the origin becomes 0.
    int maxRow = g_VthpConfig.rows - visibleRows;
    int maxColumn = g_VthpConfig.columns - visibleColumns;
    g_VthpConfig.fixed_window = 1;
    g_VthpConfig.fixed_origin_row = static_cast<BYTE>(row - 1 < maxRow ? row - 1 : maxRow < 0 ? 0 : maxRow);
    g_VthpConfig.fixed_origin_column =
        static_cast<BYTE>(column - 1 < maxColumn ? column - 1 : maxColumn < 0 ? 0 : maxColumn);
  } else {
    g_VthpConfig.fixed_window = 0;
  }
  // Needed in both cases, since fixing and releasing the window both change what part of the
  // screen is to be drawn.
  g_bDisplayUpdateRequested = 1;
}

void Address_reply(ScreenVthp* record, int n) {
  TelnetSession* telnet = Get_telnet_session(record->session);
  const BYTE* mac = telnet ? telnet->mac_address : nullptr;
  // Without a telnet session the reply still goes out, with six zero bytes as the address.
  static const BYTE kNoMac[6] = {};
  if (!mac) mac = kNoMac;
  char text[64];
  // The extended commands answer with the bare address, separated by dots and without an escape
  // sequence, whatever n is. Otherwise n must be 1 and the address comes with colons inside ESC %?
  // and M.
  if (g_VthpConfig.extended_vendor_commands) {
    int length = qx_snprintf(text, sizeof text, "%02X.%02X.%02X.%02X.%02X.%02X", mac[0], mac[1],
                             mac[2], mac[3], mac[4], mac[5]);
    if (g_pVtReplyCapture) {
      Reply_text(record, text);  // a local run keeps every reply
    } else {
      // Sent past Reply_text, so the branch above has to look for a capture itself.
      Send_host_data(record->session, 0, reinterpret_cast<const BYTE*>(text), length);
    }
  } else if (n == 1) {
    qx_snprintf(text, sizeof text, "\x1B%%?%02X:%02X:%02X:%02X:%02X:%02XM", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
    Reply_text(record, text);
  }
}

void Serial_pass_through(ScreenVthp* record, int n) {
  if (n == 5) {
    // The port is shared between sessions: it is started when no session has it open, and
    // serial_port_opened notes on the record which one started it.
    if (!record->serial_passthrough && !g_bVtSerialPortOpened) {
      record->serial_port_opened = Com_data_start(1) ? 1 : 0;
      g_bVtSerialPortOpened = record->serial_port_opened;
    }
    record->serial_passthrough = 1;
  } else if (n == 4) {
    record->serial_passthrough = 0;
    // The session that started the port is the one to stop it; for another session, leaving
    // pass-through does not touch the port.
    if (record->serial_port_opened) Com_data_stop();
    record->serial_port_opened = 0;
    g_bVtSerialPortOpened = 0;
  }
}

void Sounds_command(ScreenVthp* record, int n) {
  ScreenVthp* shown = Get_vthp_screen(g_nActiveSession);
  if (n == 0 || n == 1) {
    // The number is stored as it comes, so 0 means sound on and 1 means sound off. The bell
    // setting has the opposite sense and is changed on the session being shown, which need not be
    // the one that sent the command.
    g_VthpConfig.sound_off = static_cast<BYTE>(n);
    if (shown) shown->settings.bell = n == 0 ? 1 : 0;
  } else if (n == 2) {
    // The digit has the same sense as in the command: 1 says that the sound is off.
    Reply_text(record, g_VthpConfig.sound_off ? "\x1B%?1Q" : "\x1B%?0Q");
  }
}

void Scanner_command(ScreenVthp* record, int n, int p2) {
  switch (n) {
    case 0: Emulation_services().turn_scanner_off(0); return;
    case 1: Emulation_services().turn_scanner_on(0); return;
    // The four modes are sent shifted by two, so 4 sets mode 2. They are the same modes that ESC %
    // A sets and reports.
    case 2: case 3: case 4: case 5: record->scanner_control_mode = static_cast<BYTE>(n - 2); return;
    case 6: Emulation_services().set_scanner_extension_state(p2 == 1 ? 3 : 2, 0); return;
    case 7: Emulation_services().turn_scanner_off_forward_trigger(0); return;
    default: return;
  }
}

void Suffix_command(ScreenVthp* record, ParameterReader reader) {
  int count = 0;
  // No parameters leave the count at 0, which clears the suffix. "13;10" stores the bytes 0x0D and
  // 0x0A; numbers beyond kVendorScanSuffixMax are ignored.
  if (reader.position < reader.end) {
    record->scan_suffix[count++] = static_cast<BYTE>(reader.Number());
    int value = 0;
    while (count < kVendorScanSuffixMax && reader.Next(&value)) {
      record->scan_suffix[count++] = static_cast<BYTE>(value);
    }
  }
  record->scan_suffix_length = static_cast<BYTE>(count);
}

void Shutdown_command(int session, int n) {
  // Exit codes below 20 are raised to 20: 5 ends with 20, 42 stays 42.
  g_nExitCode = n > 20 ? n : 20;
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_VTHP, "Shutdown ESC Sequence detected.");
  // The log is off by default: without this the client would vanish unexplained.
  Tell_on_stderr("The host of session " + std::to_string(session + 1) + " ended the client (ESC % X, exit code " +
                 std::to_string(g_nExitCode) + ").");
  // Posted instead of sent, so this call returns and the parser can finish with its data before
  // the window handles the message.
  if (HWND window = Get_main_window()) PostMessage(window, kShutdownRequestMessage, 0, 0);
}

// Whether a letter A-F at `index` may be a digit of an ESC % N caption.
bool In_caption_position(const BYTE* data, int from, int index) {
  int position = from;
  // Reading stops at `index`, so the letter being judged takes no part in its own test.
  int first = Read_vt_number(data, index, &position);
  int field = 0;
  int fieldStart = from;
  for (int i = from; i < index; ++i) {
    if (data[i] == ';') {
      ++field;
      fieldStart = i + 1;
    }
  }
  // Adding (1 or 2) puts row, column and width before the caption, which makes it the fifth field,
  // number 4 from zero. In the other forms it follows the first number directly.
  bool captionField = (first == 1 || first == 2) ? field >= 4 : field >= 1;
  // Captions are printable text: the digit before the letter is 2-7.
  return captionField && ((index - fieldStart) & 1) == 1 && data[index - 1] >= '2' &&
         data[index - 1] <= '7';
}

bool Is_hex_letter(BYTE b) { return (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }

bool Is_hex_digit(BYTE b) { return (b >= '0' && b <= '9') || Is_hex_letter(b); }

// The length of a string's text (from `from` to `end`), bounded.
int Text_length(int from, int end, int limit) { return end - from < limit ? end - from : limit; }

void Config_entry(const BYTE* data, int from, int end) {
  BYTE command = 0;
  BYTE subcommand = 0;
  BYTE value[kVendorConfigDataMax + 1];
  int length = 0;
  // Text that does not decode is dropped before the log or the settings see it.
  if (!Decode_config_command_text(reinterpret_cast<const char*>(data + from), end - from, &command,
                                  &subcommand, value, sizeof value, &length)) {
    return;
  }
  if (Log_enabled(LOG_CO)) {
    Log_line(LOG_CO, LOGMOD_VTHP, "ESC Sequence config command '%02X:%02X'", command, subcommand);
    Log_hex_dump(LOGMOD_VTHP, value, static_cast<DWORD>(length), "ESC Sequence config data:");
  }
  // Text records carry up to 499 bytes: the whole length goes on.
  if (Apply_terminal_config_record(g_pSettings, command, subcommand, value, length)) {
    Update_vthp_config(g_pSettings, command, subcommand);
  }
}

// Reads "row;column;width;" or "row;column;" in front of a caption.
bool Read_button_numbers(const BYTE* data, int* position, int end, int* numbers, int count) {
  // The position must stand on the ";" after the kind. Unlike ParameterReader, a negative result
  // from the number reader fails the whole command. On success the position is left on the first
  // caption byte.
  for (int i = 0; i < count; ++i) {
    if (*position >= end || data[*position] != ';') return false;
    ++*position;
    numbers[i] = Read_vt_number(data, end, position);
    if (numbers[i] < 0) return false;
  }
  if (*position >= end || data[*position] != ';') return false;
  ++*position;
  return true;
}

void Config_buttons(ScreenVthp* record, const BYTE* data, int from, int end) {
  int position = from;
  // This is the form in which On_config_button_pressed reports a press, so it is not taken as a
  // command.
  if (position < end && data[position] == '?') return;
  // The raw result is kept here. A negative kind matches no branch below, whereas turning it into
  // 0 would remove the session's buttons.
  int kind = Read_vt_number(data, end, &position);
  const BYTE* caption = data + position;
  if (kind == 0) {
    if (position < end && data[position] == ';') {
      ++position;
      // Captions are plain text in this form, not hexadecimal, and run to the end of the string.
      Remove_button(record, data + position, Text_length(position, end, kVendorCaptionMax));
    } else {
      Remove_all_buttons(record);
    }
    return;
  }
  int numbers[3] = {};
  if (kind == 1 || kind == 2) {
    if (!Read_button_numbers(data, &position, end, numbers, 3)) return;
    caption = data + position;
    Add_button(record, kind, numbers[0], numbers[1], numbers[2], caption,
               Text_length(position, end, kVendorCaptionMax), true);
  } else if (kind == 11 || kind == 12) {
    // The kinds 11 and 12 show a bitmap and carry no width. The bitmap's name takes the place of
    // the caption, both in the table and in the answer to a press; the monitor gets 0 as the
    // width.
    if (!Read_button_numbers(data, &position, end, numbers, 2)) return;
    char name[kVendorCaptionMax + 1];
    int length = Text_length(position, end, kVendorCaptionMax);
    memcpy(name, data + position, static_cast<size_t>(length));
    name[length] = 0;
    int identifier = Emulation_services().add_bitmap_screen_button(record->session, kVendorButtonKind, kind == 12 ? 1 : 0,
                                              name, numbers[0], numbers[1],
                                              On_config_button_pressed, 0);
    Remember_button(identifier, record->session, true, data + position, length);
    Monitor_notify_button_added(identifier, record->session, kVendorButtonKind, kind == 12 ? 1 : 0,
                                name, numbers[0], numbers[1], 0);
  }
}

bool Key_is(const BYTE* data, int from, int end, const char* key, bool anyCase) {
  int length = static_cast<int>(strlen(key));
  if (end - from < length) return false;
  for (int i = 0; i < length; ++i) {
    BYTE b = data[from + i];
    // The data is raised to capitals but the key is not, so a key compared this way must be
    // written in capitals.
    if (anyCase && b >= 'a' && b <= 'z') b = static_cast<BYTE>(b - 32);
    if (b != static_cast<BYTE>(key[i])) return false;
  }
  return true;
}

// Finds the end of a string: BEL (when it ends this kind), CR (OSC), ST
// (the single byte only where it is not text) or ESC \. A bare ESC ends
// the string too; parsing resumes at it.
int Find_string_end(BYTE* data, int length, int from, int* terminatorLength, bool bell, bool cr,
                    bool clearBit7, bool st8) {
  for (int i = from; i < length; ++i) {
    BYTE b = data[i];
    // Tested before bit 7 is cleared below: 0x9C would become 0x1C and no longer be seen as the
    // end.
    if ((st8 && b == 0x9C) || (bell && b == 0x07) || (cr && b == 0x0D)) {
      *terminatorLength = 1;
      return i;
    }
    if (b == ESC) {
      // An ESC as the last byte may be the first half of ESC \, so the string counts as unfinished
      // until the next byte is there.
      if (i + 1 >= length) return 0;
      *terminatorLength = data[i + 1] == '\\' ? 2 : 0;
      return i;
    }
    // Changes the caller's buffer in place. Doing it again after more data has arrived does no
    // harm, since cleared bytes stay the same.
    if (clearBit7) data[i] = b & 0x7F;
  }
  // 0 means that no end was found, so a string must start at index 1 or later for the result to be
  // clear.
  return 0;
}

}  // namespace

// Takes the pair in either case: '4' and 'F' give 79. One bad digit makes the whole pair -1, a
// value no valid pair can have.
int Vendor_hex_pair_value(int high, int low) {
  auto digit = [](int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  int h = digit(high);
  int l = digit(low);
  return h < 0 || l < 0 ? -1 : h * 16 + l;
}

int Find_vendor_escape_final(const ScreenVthp* record, const BYTE* data, int length, int from) {
  bool extended = g_VthpConfig.extended_vendor_commands != 0;
  for (int i = from; i < length; ++i) {
    BYTE b = data[i];
    // A capital letter ends the sequence; the small b does so under the extended commands alone.
    // Hence the caption test below: in "1;2;3;10;4F4BN" the F is followed by a digit and the B by
    // the N, so both are passed over and the N is the final.
    if (!((b >= 'A' && b <= 'Z') || (extended && b == 'b'))) continue;
    // A letter of an ESC % N caption is followed by more of it or by the N;
    // at the end of the block it is taken as the final.
    if (Is_hex_letter(b) && i + 1 < length && In_caption_position(data, from, i) &&
        (Is_hex_digit(data[i + 1]) || data[i + 1] == 'N')) {
      continue;
    }
    return i;
  }
  return 0;
}

// Simpler than the ESC % search: the first capital letter is the final, with no exception for
// hexadecimal text.
int Find_rfid_escape_final(const BYTE* data, int length, int from) {
  for (int i = from; i < length; ++i) {
    if (data[i] >= 'A' && data[i] <= 'Z') return i;
  }
  return 0;
}

int Find_pu2_terminator(const ScreenVthp* record, BYTE* data, int length, int from,
                        int* terminatorLength) {
  // BEL and CR do not end this kind of string. The single byte 0x9C does, unless the host sends
  // UTF-8, where that value can be part of a character. For a VT100 the passed bytes lose bit 7 in
  // the buffer.
  return Find_string_end(data, length, from, terminatorLength, false, false,
                         Vthp_class(record) == VT_CLASS_VT100, !Vt_host_text_is_utf8(record));
}

// Leaves the data unchanged, unlike Find_string_end, and lets the caller say whether 0x9C ends the
// string. The terminator length is 0 for a bare ESC, so that parsing goes on at that ESC.
int Find_sos_terminator(const BYTE* data, int length, int from, int* terminatorLength, bool st8) {
  for (int i = from; i < length; ++i) {
    BYTE b = data[i];
    if (b == 0x07 || (st8 && b == 0x9C)) {
      *terminatorLength = 1;
      return i;
    }
    if (b == ESC) {
      if (i + 1 >= length) return 0;
      *terminatorLength = data[i + 1] == '\\' ? 2 : 0;
      return i;
    }
  }
  return 0;
}

int Find_osc_terminator(const ScreenVthp* record, BYTE* data, int length, int from,
                        int* terminatorLength) {
  // As for private-use strings, but BEL and CR end the string too.
  return Find_string_end(data, length, from, terminatorLength, true, true,
                         Vthp_class(record) == VT_CLASS_VT100, !Vt_host_text_is_utf8(record));
}

// The parameters are the bytes from `from` up to `end`, and data[end] is the final letter that
// picks the command. The first number is read here for the commands in common; those that take a
// list build a new reader from `from`, because this one has already moved past it.
void Process_vendor_escape(ScreenVthp* record, const BYTE* data, int from, int end) {
  BYTE final = data[end];
  ParameterReader reader{data, from, end};
  bool question = reader.position < end && data[reader.position] == '?';
  if (question) ++reader.position;
  int n = question ? 0 : reader.Number();
  switch (final) {
    case 'A':
      // With a "?" this is the shape of the client's own mode report, which is not obeyed as a
      // command.
      if (!question) Scanner_control_mode_command(record, n, reader.NextOrZero());
      return;
    case 'B':
      if (n == 0 || n == 1) {
        g_VthpConfig.general_option_92 = static_cast<BYTE>(n);
        Emulation_services().save_symbology_info(g_pSettings);
      }
      return;
    case 'C':
      // A scratch record has no screen for a control character to act on, and codes from 0x20 up
      // are not control characters.
      if (g_bScratchRecord || n >= 0x20) return;
      if (Vthp_class(record) == VT_CLASS_HP) {
        Process_hp_c0_control(record, static_cast<BYTE>(n));
      } else {
        Process_vt_c0_control(record, static_cast<BYTE>(n));
      }
      return;
    case 'D':
      // One letter, two meanings: with the extended commands D flashes the scan LED, otherwise it
      // switches off the listed symbologies as the counterpart of E.
      if (g_VthpConfig.extended_vendor_commands) {
        int p2 = reader.NextOrZero();
        int p3 = reader.NextOrZero();
        Emulation_services().flash_scan_led(0, n * 10, p2 * 10, p3);
      } else {
        Symbology_list(ParameterReader{data, from, end}, false);
      }
      return;
    case 'E': Symbology_list(ParameterReader{data, from, end}, true); return;
    case 'F': Fixed_window_command(n, reader.NextOrZero()); return;
    case 'I':
      if (n == 1) {
        DWORD address = Read_ip_address();
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&address);
        char text[40];
        // The bytes go out in the order they lie in memory, so the address must be held in network
        // byte order to read correctly.
        qx_snprintf(text, sizeof text, "\x1B%%?%d.%d.%d.%dI", bytes[0], bytes[1], bytes[2], bytes[3]);
        Reply_text(record, text);
      }
      return;
    case 'K':
      // A missing number reads as 0, so a bare ESC % K locks the keyboard.
      if (n == 0) record->host_keyboard_lock = 1;
      if (n == 1) record->host_keyboard_lock = 0;
      return;
    case 'L': {
      // Read one by one into variables because each call moves the reader, and C++ does not fix
      // the order in which arguments are evaluated.
      int p2 = reader.NextOrZero();
      int p3 = reader.NextOrZero();
      int p4 = reader.NextOrZero();
      Emulation_services().flash_scan_led(p4, n, p2, p3);
      return;
    }
    case 'M': Address_reply(record, n); return;
    case 'N':
      // The "?" form is what On_vendor_button_pressed sends. Reading it as n = 0 would remove
      // buttons, so it is ignored.
      if (!question && !g_bScratchRecord) Buttons_command(record, reader, n);
      return;
    case 'P': Serial_pass_through(record, n); return;
    case 'Q': Sounds_command(record, n); return;
    case 'S': Scanner_command(record, n, reader.NextOrZero()); return;
    case 'T': {
      int p2 = reader.NextOrZero();
      int p3 = reader.NextOrZero();
      Tones_command(n, p2, p3);
      return;
    }
    case 'V': Suffix_command(record, ParameterReader{data, from, end}); return;
    case 'X': Shutdown_command(record->session, n); return;
    case 'Z':
      if (n == 0) record->settings.screen_size_report = 0;
      if (n == 1) {
        // Switching the report on also sends the present size at once, so the host need not wait
        // for a change.
        record->settings.screen_size_report = 1;
        Report_screen_size_vendor(record);
      }
      return;
    case 'b': {
      int p2 = reader.NextOrZero();
      // The value is the second parameter; a missing one or 0 leaves the option alone, and 300 is
      // stored as 255 instead of wrapping to 44.
      if (g_VthpConfig.extended_vendor_commands && p2 > 0) {
        g_VthpConfig.general_option_2 = static_cast<BYTE>(p2 > 255 ? 255 : p2);
      }
      return;
    }
    default: return;
  }
}

int Process_vendor_sequence(ScreenVthp* record, BYTE kind, const BYTE* data, int length, int from,
                            int* position) {
  bool rfid = kind == '$';
  int end = rfid ? Find_rfid_escape_final(data, length, from)
                 : Find_vendor_escape_final(record, data, length, from);
  // An unfinished sequence leaves *position untouched, so the caller can try again from the same
  // place with more data. Otherwise it is set just past the final before the command runs.
  if (end == 0) return 0;
  *position = end + 1;
  if (rfid) {
    Process_rfid_escape(record, data, from, end);
  } else {
    Process_vendor_escape(record, data, from, end);
  }
  return 1;
}

void Process_rfid_escape(ScreenVthp* record, const BYTE* data, int from, int end) {
  Emulation_services().rfid_handle_host_command(record, data, from, end);
}

void Process_private_use_string(ScreenVthp* record, const BYTE* data, int from, int end) {
  // The string is made of two-digit groups, a command and then its value, so fewer than two bytes
  // cannot hold a command.
  if (!record->settings.private_use_enabled || end - from < 2) return;
  // Gives -1 when two digits do not stand at that place. The commands below test for it, so a
  // missing value is not taken for 00.
  auto two_digits = [&](int at) {
    if (at + 1 >= end || data[at] < '0' || data[at] > '9' || data[at + 1] < '0' ||
        data[at + 1] > '9') {
      return -1;
    }
    return (data[at] - '0') * 10 + (data[at + 1] - '0');
  };
  int command = two_digits(from);
  int value = two_digits(from + 2);
  switch (command) {
    case 2:
      if (value == 0) g_VthpConfig.general_option_2 = 0;
      if (value == 1) g_VthpConfig.general_option_2 = 99;
      // The value 02 is followed by a group with the number itself: "020245" stores 45.
      if (value == 2 && two_digits(from + 4) >= 0) {
        g_VthpConfig.general_option_2 = static_cast<BYTE>(two_digits(from + 4));
      }
      return;
    case 5:
      if (value == 0) {
        Emulation_services().turn_scanner_off(0);
        return;
      }
      // 1 to 4 all turn the scanner on and differ in the suffix: 1 leaves it, 2 clears it, 3 makes
      // it a carriage return and 4 takes the configured one.
      if (value < 1 || value > 4) return;
      Emulation_services().turn_scanner_on(0);
      if (value == 2) record->scan_suffix_length = 0;
      if (value == 3) {
        record->scan_suffix[0] = 0x0D;
        record->scan_suffix_length = 1;
      }
      if (value == 4) {
        // The alternative suffix wins when it is not empty; the copy is limited to the size of a
        // configured suffix.
        const ScanAffix& suffix = g_VthpConfig.alternative_suffix.length
                                      ? g_VthpConfig.alternative_suffix
                                      : g_VthpConfig.default_suffix;
        int length = suffix.length < kVthpScanSuffixSize ? suffix.length : kVthpScanSuffixSize;
        memcpy(record->scan_suffix, suffix.text, static_cast<size_t>(length));
        record->scan_suffix_length = static_cast<BYTE>(length);
      }
      return;
    case 9:
      if (value >= 0) record->settings.bell = value ? 1 : 0;
      return;
    case 11:
      if (value >= 0) record->settings.local_echo = value ? 1 : 0;
      return;
    case 13:
    case 14:
      Emulation_services().turn_scanner_on(0);
      // Both commands turn the scanner on; 13 also locks the keyboard and 14 releases it.
      record->host_keyboard_lock = command == 13 ? 1 : 0;
      return;
    default:
      return;
  }
}

void Process_config_string(ScreenVthp* record, const BYTE* data, int from, int end) {
  if (from >= end || data[from] != '%') return;
  int key = from + 1;
  // The key decides how the rest is read. WAV: and BTN: are taken in either case, TTS: and EP: in
  // capitals alone. The string has no closing zero, hence the copies below.
  if (Key_is(data, key, end, "WAV:", true)) {
    int length = end - (key + 4);
    // A sound name that is too long is dropped, not cut, since a shortened name would point to
    // another file. Speech text, below, is cut at its limit instead.
    if (length >= kVendorSoundNameMax + 1) return;
    char name[kVendorSoundNameMax + 1];
    memcpy(name, data + key + 4, static_cast<size_t>(length));
    name[length] = 0;
    Play_sound_file(name);
  } else if (Key_is(data, key, end, "TTS:", false)) {
    char text[kVendorSpeechMax + 1];
    int length = Text_length(key + 4, end, kVendorSpeechMax);
    memcpy(text, data + key + 4, static_cast<size_t>(length));
    text[length] = 0;
    Emulation_services().tts_engine_speak_ansi(g_nActiveSession, text, 0, 0);
  } else if (Key_is(data, key, end, "EP:", false)) {
    Config_entry(data, key + 3, end);
  } else if (Key_is(data, key, end, "BTN:", true)) {
    Config_buttons(record, data, key + 4, end);
  }
}

void Process_osc_string(ScreenVthp* record, const BYTE* data, int from, int end,
                        bool endedByBell) {
  // Commands 0 and 2 both set the window title; the shortest form, "0;" with nothing after it,
  // empties it.
  if (end - from >= 2 && (data[from] == '0' || data[from] == '2') && data[from + 1] == ';') {
    int length = 0;
    for (int i = from + 2; i < end && length < kVendorTitleMax; ++i) {
      if (data[i] == kVtWideMark) continue;  // a wide character's mark (UTF-8 host mode)
      // A control character ends the title; what was read before it is kept.
      if (data[i] < 0x20 || data[i] == 0x7F) break;
      record->window_title[length++] = static_cast<char>(data[i]);
    }
    record->window_title[length] = 0;
    // The title is stored for a hidden session too, but the window is left alone until that
    // session is shown.
    if (Vthp_record_is_shown(record)) Update_window_title(record->session);
    return;
  }
  if (end - from < 3 || memcmp(data + from, "50;", 3) != 0) return;
  int position = from + 3;
  if (position < end && data[position] == '?') {
    char reply[160];
    int size = Emulation_services().get_screen_font_size();
    char sizeText[16] = "";
    if (size) qx_snprintf(sizeText, sizeof sizeText, ";%d", size);
    // The answer ends the way the question did, with BEL or ESC \. The face name is held to 100
    // characters so that the size and the terminator still fit into the buffer.
    qx_snprintf(reply, sizeof reply, "\x1B]50;%.100s%s%s", Emulation_services().get_screen_font_face(), sizeText,
                endedByBell ? "\x07" : "\x1B\\");
    Reply_text(record, reply);
    return;
  }
  BYTE first = position < end ? data[position] : 0;
  // A font name must begin with a letter; anything else leaves the font as it is.
  if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return;
  char name[kVendorFontNameMax + 1];
  int length = 0;
  while (position < end && length < kVendorFontNameMax && data[position] != ';' &&
         data[position] >= 0x20) {
    name[length++] = static_cast<char>(data[position++]);
  }
  name[length] = 0;
  int size = 0;
  if (position < end && data[position] == ';') {
    ++position;
    size = Read_vt_number(data, end, &position);
    // A size outside 4 to 72 is passed on as 0, the same as when none was given, and the name is
    // still applied.
    if (size < 4 || size > 72) size = 0;
  }
  Emulation_services().set_screen_font(name, size);
}

void On_vendor_button_pressed(int identifier, DWORD_PTR userValue) {
  VendorButton* button = Find_button(identifier);
  // The button may have been forgotten or its session's screen may be gone by the time the press
  // arrives; then nothing is sent.
  ScreenVthp* record = button ? Get_vthp_screen(button->session) : nullptr;
  if (!record) return;
  // Two digits for each caption byte, and 8 more for ESC %?, the N and the closing zero. "OK" is
  // answered as ESC %?4f4bN.
  char text[8 + kVendorCaptionMax * 2];
  int length = qx_snprintf(text, sizeof text, "\x1B%%?");
  for (int i = 0; i < button->captionLength; ++i) {
    length += qx_snprintf(text + length, sizeof text - static_cast<size_t>(length), "%02x",
                          button->caption[i]);
  }
  qx_snprintf(text + length, sizeof text - static_cast<size_t>(length), "N");
  Reply_text(record, text);
}

void On_config_button_pressed(int identifier, DWORD_PTR userValue) {
  VendorButton* button = Find_button(identifier);
  ScreenVthp* record = button ? Get_vthp_screen(button->session) : nullptr;
  if (!record) return;
  char text[16 + kVendorCaptionMax];
  // The caption goes back as plain text, so "OK" is answered as ESC X %BTN:?OK and ESC \. Being
  // printed as a string, it ends at its first zero byte.
  qx_snprintf(text, sizeof text, "\x1BX%%BTN:?%s\x1B\\", reinterpret_cast<const char*>(button->caption));
  Reply_text(record, text);
}

void Report_cursor_position_vendor(ScreenVthp* record, int row, int column) {
  if (!Session_connected(g_nActiveSession)) return;
  char text[32];
  // Rows and columns count from 0 here and from 1 on the host: row 0, column 4 is reported as ESC
  // %1;5R.
  qx_snprintf(text, sizeof text, "\x1B%%%d;%dR", row + 1, column + 1);
  Reply_text(record, text);
}

void Report_screen_size_vendor(ScreenVthp* record) {
  if (!Session_connected(g_nActiveSession)) return;
  int visibleColumns = 0;
  int visibleRows = 0;
  Emulation_services().get_screen_window(nullptr, nullptr, &visibleColumns, &visibleRows);
  char text[32];
  // Rows come first in the report, although get_screen_window is asked for columns first.
  qx_snprintf(text, sizeof text, "\x1B%%%d;%dZ", visibleRows, visibleColumns);
  Reply_text(record, text);
}

// Runs one command as if the host had sent it, with or without the leading ESC, and puts the
// replies into `reply`. Returns 1 when the sequence was recognised and handed on, which does not
// say that it changed anything.
int Run_local_vendor_command(int session, const char* command, char* reply, int size) {
  if (!command || !reply || size <= 0) return 0;
  reply[0] = 0;
  if (command[0] == ESC) ++command;
  int length = static_cast<int>(strlen(command));
  if (length < 2) return 0;
  ScreenVthp* record = Get_vthp_screen(session);
  ScreenVthp* scratch = nullptr;
  if (!record) {
    // Without a VT/HP screen the command works on an empty record that lasts for this call, so
    // changes made to the record itself are lost while those to the shared configuration remain.
    scratch = static_cast<ScreenVthp*>(calloc(1, sizeof(ScreenVthp)));
    if (!scratch) return 0;
    scratch->session = static_cast<BYTE>(session < 0 || session > 3 ? 0 : session);
    // The empty record would have this switched off, and Process_private_use_string would then
    // ignore an R command.
    scratch->settings.private_use_enabled = 1;
    record = scratch;
    g_bScratchRecord = true;
  }
  // A copy is needed because Find_pu2_terminator may clear bit 7 in the text, and the caller's
  // string is const.
  BYTE* text = static_cast<BYTE*>(malloc(static_cast<size_t>(length) + 1));
  if (!text) {
    free(scratch);
    g_bScratchRecord = false;
    return 0;
  }
  memcpy(text, command, static_cast<size_t>(length) + 1);
  // The parser's data pointer and length are set aside while they point at the copy. A call made
  // during parsing thus gives the parser its own data back.
  BYTE* savedData = g_pVtData;
  int savedLength = g_nVtDataLength;
  g_pVtData = text;
  g_nVtDataLength = length;
  VtReplyCapture capture{reinterpret_cast<BYTE*>(reply), size, 0};
  VtReplyCapture* savedCapture = g_pVtReplyCapture;
  g_pVtReplyCapture = &capture;
  int ran = 0;
  int terminator = 0;
  int end = 0;
  switch (text[0]) {
    case '%':
      end = Find_vendor_escape_final(record, text, length, 1);
      // C (a control character) and N (buttons) act on the session's own
      // screen: a session without one reports the sequence as not valid.
      if (end && scratch && (text[end] == 'C' || text[end] == 'N')) end = 0;
      if (end) Process_vendor_escape(record, text, 1, end);
      break;
    case '$':
      end = Find_rfid_escape_final(text, length, 1);
      if (end) Process_rfid_escape(record, text, 1, end);
      break;
    case 'R':
      end = Find_pu2_terminator(record, text, length, 1, &terminator);
      // A terminator is optional here: without one the string runs to the end of the text. Setting
      // `end` to 1 afterwards reports the command as run in both cases.
      Process_private_use_string(record, text, 1, end ? end : length);
      end = 1;
      break;
    default:
      break;
  }
  ran = end ? 1 : 0;
  // The capture lives on this stack frame and the text is freed below, so the globals must be put
  // back before either goes away.
  g_pVtReplyCapture = savedCapture;
  g_pVtData = savedData;
  g_nVtDataLength = savedLength;
  free(text);
  free(scratch);
  g_bScratchRecord = false;
  return ran;
}

// Empties the table without touching the screen: buttons still shown there would no longer be
// answered.
void Reset_vt_vendor() {
  for (VendorButton& button : g_buttons) button = VendorButton{};
  g_bScratchRecord = false;
}
