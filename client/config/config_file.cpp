/*
 * Reads a binary terminal configuration file, or a single command written as text, and passes each
 * setting to the function of its group. Load_terminal_config checks the header, takes the size of
 * the record area from the digits behind it, reads that area whole and has
 * Apply_terminal_config_records split it. Apply_config_command_text decodes one text command into
 * the same parts, and both ways meet in Apply_terminal_config_record, which picks the group by
 * command number. A bad header or a short file is refused before any record is applied, whereas a
 * record that overruns the area stops the walk with the earlier ones already in effect.
 */
#include "client/config/config_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/config_services.h"
#include "client/config/device_config.h"
#include "client/config/scan_config.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "client/runtime/sounds.h"

namespace {

// Runs of scanner parameters: the subcommand byte and the record's data.
constexpr int kMaxRunLength = 1 + 1024;

// Passing the text through "%s" keeps a percent sign in it from being taken as a format.
void Log_warning(const char* text) {
  if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kLogConfigMask, "%s", text);
}

// Reads until `count` bytes arrived or the file ends; the bytes read.
DWORD Read_bytes(HANDLE file, BYTE* buffer, DWORD count) {
  DWORD total = 0;
  while (total < count) {
    DWORD got = 0;
    // ReadFile may deliver less than asked, hence the loop. A failed read and the end of the file
    // look alike to the caller: a total below `count`.
    if (!ReadFile(file, buffer + total, count - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

// Commands 1 and 10 take the subcommand byte as the first byte of a run.
int Apply_run(TerminalConfig* config, BYTE command, BYTE subcommand, const BYTE* data,
              int length) {
  if (length < 0) length = 0;
  // The subcommand counts towards the run, so at most 1024 data bytes fit. Records from a file
  // have a one-byte length, 255 at most, and stay below this bound.
  if (length + 1 > kMaxRunLength) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, kLogConfigMask,
               "Config command '%02X:%02X' run of %d bytes is too long: not applied", command,
               subcommand, length + 1);
    }
    return 0;
  }
  BYTE run[kMaxRunLength];
  run[0] = subcommand;
  if (length > 0) memcpy(run + 1, data, static_cast<size_t>(length));
  return command == 1 ? Apply_scanning_config_record(config, run, length + 1)
                      : Apply_additional_scanning_record(config, run, length + 1);
}

}  // namespace

// A record is command, data length, subcommand, then the data; the length leaves out the three
// leading bytes. 04 02 11 AA BB is thus command 4, subcommand 0x11 with two data bytes, and the
// next record starts 5 bytes on.
void Apply_terminal_config_records(TerminalConfig* config, const BYTE* records, DWORD total) {
  if (!config || !records) return;
  DWORD offset = 0;
  while (offset < total) {
    // The first test must come first: it ensures that the length byte exists and that the second
    // subtraction can't wrap below zero. With 4 bytes left, a record may carry one data byte at
    // most.
    if (total - offset < 3 || total - offset - 3 < records[offset + 1]) {
      if (Log_enabled(LOG_WARNING)) {
        Log_line(LOG_WARNING, kLogConfigMask,
                 "Config record at offset %lu reaches past the record area: %lu bytes not applied",
                 static_cast<unsigned long>(offset), static_cast<unsigned long>(total - offset));
      }
      // The next record can only be found through this one's length, so the walk can't resume
      // after an overrun.
      return;
    }
    BYTE command = records[offset];
    BYTE length = records[offset + 1];
    BYTE subcommand = records[offset + 2];
    const BYTE* data = records + offset + 3;
    if (Log_enabled(LOG_CO)) {
      Log_line(LOG_CO, kLogConfigMask, "Config command '%02X:%02X'", command, subcommand);
    }
    if (Log_enabled(LOG_VERBOSE)) Log_hex_dump(kLogConfigMask, data, length, "Config data:");
    // A result of 0 is only logged; the walk goes on, so an unknown command doesn't cost the
    // settings behind it.
    if (!Apply_terminal_config_record(config, command, subcommand, data, length) &&
        Log_enabled(LOG_CO)) {
      Log_line(LOG_CO, kLogConfigMask, "Config command '%02X:%02X' not known: skipped", command,
               subcommand);
    }
    // The step is at least 3, so the loop ends even when records carry no data.
    offset += 3u + length;
  }
}

namespace {

// Read_empty recognises this text by its address, so an empty file has to be reported with this
// very array, not with an equal literal.
constexpr char kEmpty[] = "it is empty";

// Reads the header and the length digits; the record area's length, or -1
// with what is wrong (nothing for an empty file).
int64_t Read_header(HANDLE file, const char*& damage) {
  // Each refusal has two texts: one for the log, and one left in `damage` for the message to the
  // user.
  auto refuse = [&damage](const char* log, const char* why) {
    Log_warning(log);
    damage = why;
    return int64_t{-1};
  };
  BYTE header[kTermCfgHeaderLength];
  DWORD got = Read_bytes(file, header, sizeof header);
  if (got < sizeof header) {
    if (got == 0) return refuse("Empty binary terminal config file", kEmpty);
    return refuse("Insufficient header data in binary terminal config file", "it ends inside its header");
  }
  if (memcmp(header, kTermCfgHeaderText, kTermCfgHeaderTextLength) != 0)
    return refuse("Invalid header in binary terminal config file", "its header is not a terminal configuration's");
  DWORD digits = 0;
  // The version decides how many length digits follow: three for 1.00, so an area of up to 999
  // bytes, and five for 1.01.
  if (memcmp(header + 31, "1.00", 4) == 0) {
    digits = 3;
  } else if (memcmp(header + 31, "1.01", 4) == 0) {
    digits = 5;
  } else {
    return refuse("Invalid version in binary terminal config file", "its version is unknown");
  }
  BYTE text[5];
  if (Read_bytes(file, text, digits) < digits)
    return refuse("Insufficient config data length bytes in binary terminal config file",
                  "it ends inside its header");
  // Up to 99999: kept whole, never wrapped to 16 bits.
  int64_t total = 0;
  for (DWORD i = 0; i < digits; ++i) {
    // Leading zeros are fine, "00120" gives 120, but padding with spaces is refused.
    if (text[i] < '0' || text[i] > '9')
      return refuse("Invalid config data length in binary terminal config file", "its length is not a number");
    total = total * 10 + (text[i] - '0');
  }
  return total;
}

// What stays in use when a configuration file is not: TERMCFG.BIN is read
// over the built-in settings, the per-host files over TERMCFG.BIN's.
bool Is_base_config(const WCHAR* path) {
  // Just the last 11 characters are compared, without regard to case, so a directory in front of
  // the name makes no difference.
  const std::u16string name(path);
  return name.size() >= 11 && _wcsicmp(name.c_str() + name.size() - 11, u"TERMCFG.BIN") == 0;
}

bool Read_empty(const char* damage) { return damage == kEmpty; }

std::string None_kept(const WCHAR* path) {
  return std::string("none of its settings are used; ") +
         (Is_base_config(path) ? "the built-in settings stay in use." : "the settings of TERMCFG.BIN stay in use.");
}

// "4F" gives 79; a character that isn't a hex digit gives -1, which no valid pair can. The casts
// matter because isxdigit is undefined for negative char values.
int Hex_pair(const char* text) {
  if (!isxdigit(static_cast<unsigned char>(text[0])) ||
      !isxdigit(static_cast<unsigned char>(text[1]))) {
    return -1;
  }
  return Hex_digit_value(text[0]) << 4 | Hex_digit_value(text[1]);
}

}  // namespace

void Load_terminal_config(TerminalConfig* config, const WCHAR* path) {
  if (!config) return;
  if (!path) path = u"TERMCFG.BIN";
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that can't be opened is logged but not reported as damaged, and `config` keeps what it
  // held.
  if (file == INVALID_HANDLE_VALUE) {
    Log_warning("Unable to read binary terminal config file.");
    return;
  }
  const char* damage = nullptr;
  int64_t total = Read_header(file, damage);
  if (total < 0) {
    CloseHandle(file);
    // A host's file starts empty (a new host, the working HostDff.bin):
    // that is a host without settings of its own, not damage.
    if (!(Read_empty(damage) && !Is_base_config(path))) Tell_damaged_file(Shown_path(path), damage, None_kept(path));
    return;
  }
  // malloc(0) may return null, which would pass for a failed allocation, so an empty record area
  // still asks for one byte.
  BYTE* records = static_cast<BYTE*>(malloc(total > 0 ? static_cast<size_t>(total) : 1));
  if (!records) {
    Config_services().write_line_to_screen("Unable to allocate\nbuffer for terminal data");
    Sleep_ms(2000);
    CloseHandle(file);
    return;
  }
  DWORD length = static_cast<DWORD>(total);
  // The area is read completely before anything is applied, so a truncated file changes no
  // setting. Bytes beyond the stated length are not read.
  if (Read_bytes(file, records, length) < length) {
    Log_warning("Insufficient config data in binary terminal config file");
    Tell_damaged_file(Shown_path(path),
                      "it ends before the " + std::to_string(length) + " bytes of settings its header names",
                      None_kept(path));
  } else {
    Apply_terminal_config_records(config, records, length);
  }
  free(records);
  CloseHandle(file);
}

int Apply_terminal_config_record(TerminalConfig* config, BYTE command, BYTE subcommand,
                                 const BYTE* data, int length) {
  if (!config) return 0;
  // Null data forces the length to 0, so the group functions never get a length without data
  // behind it.
  if (!data || length < 0) length = 0;
  switch (command) {
    case 0:
      return Apply_general_config_record(config, subcommand, data, length);
    case 1:
    case 10:
      return Apply_run(config, command, subcommand, data, length);
    case 3:
      // Command 3 is shared by two groups: subcommands up to 149 go to the string settings, 150
      // and above to the scan strip ones.
      return subcommand <= 149 ? Apply_string_config_record(config, subcommand, data, length)
                               : Apply_scan_strip_config_record(config, subcommand, data, length);
    case 4:
      return Apply_vthp_config_record(config, subcommand, data, length);
    case 5:
      return Apply_com_config_record(config, subcommand, data, length);
    case 6:
      return Apply_rfid_config_record(config, subcommand, data, length);
    case 7:
      return Apply_ssh_config_record(config, subcommand, data, length);
    case 8:
      return Apply_web_config_record(config, subcommand, data, length);
    case 9:
      return Apply_network_config_record(config, subcommand, data, length);
    default:
      return 0;
  }
}

// The text is two hex digits of command, two of subcommand, then data as hex pairs or, after an
// "s", as plain characters. "0411AABB" gives command 4, subcommand 0x11 and data AA BB; "0411sAB"
// gives the bytes of "AB" and a zero, a length of 3. A negative `length` means the text runs to
// its terminator.
int Decode_config_command_text(const char* text, int length, BYTE* command, BYTE* subcommand,
                               BYTE* data, int capacity, int* dataLength) {
  if (!text || !command || !subcommand || !data || !dataLength) return 0;
  int n = 0;
  while ((length < 0 || n < length) && text[n] != '\0') ++n;
  if (n < 4) return 0;
  int c = Hex_pair(text);
  int s = Hex_pair(text + 2);
  if (c < 0 || s < 0) return 0;
  int count = 0;
  // Four digits alone are valid and give a data length of 0; text[4] is looked at only when it
  // lies within the text.
  if (n > 4 && (text[4] == 's' || text[4] == 'S')) {
    int characters = n - 5;
    // The text and its terminator.
    if (characters > kConfigTextDataMax || characters + 1 > capacity) return 0;
    memcpy(data, text + 5, static_cast<size_t>(characters));
    data[characters] = 0;
    count = characters + 1;
  } else {
    int digits = n - 4;
    if (digits % 2 != 0 || digits / 2 > kConfigTextDataMax || digits / 2 > capacity) return 0;
    for (int i = 0; i < digits / 2; ++i) {
      int value = Hex_pair(text + 4 + 2 * i);
      // Earlier pairs are already in `data` by now, but the other outputs are written only after
      // the whole text has proved valid.
      if (value < 0) return 0;
      data[count++] = static_cast<BYTE>(value);
    }
  }
  *command = static_cast<BYTE>(c);
  *subcommand = static_cast<BYTE>(s);
  *dataLength = count;
  return 1;
}

int Apply_config_command_text(TerminalConfig* config, const char* text, int length,
                              const char* source) {
  if (!source) source = "Scanned";
  BYTE command = 0;
  BYTE subcommand = 0;
  // The extra byte holds the terminator of an "s" text of the greatest length.
  BYTE data[kConfigTextDataMax + 1];
  int count = 0;
  if (!Decode_config_command_text(text, length, &command, &subcommand, data, sizeof data,
                                  &count)) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, kLogConfigMask, "%s config command not valid: ignored", source);
    }
    return 0;
  }
  if (Log_enabled(LOG_CO)) {
    Log_line(LOG_CO, kLogConfigMask, "%s config command '%02X:%02X'", source, command,
             subcommand);
  }
  if (Log_enabled(LOG_VERBOSE)) {
    Log_hex_dump(kLogConfigMask, data, static_cast<DWORD>(count), "%s config data:", source);
  }
  // The caller gets 0 for an undecodable text as well as for a command that wasn't taken; only the
  // former is logged here.
  return Apply_terminal_config_record(config, command, subcommand, data, count);
}
