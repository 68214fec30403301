// The VT/HP group of the terminal configuration as the VT/HP layer reads
// it: the per-session settings block copied into each screen record at
// set-up, and the terminal-wide values the parser, the vendor commands and
// the sending side consult while a session runs.
//
// Activating a configuration record fills g_VthpConfig from it
// (Load_vthp_config); until then, the values are the group's defaults
// (Reset_vthp_config).
#pragma once

#include "client/net/record_image.h"
#include "platform/windows.h"

struct TerminalConfig;

// Terminal classes (the first field of the settings block).
enum VtTerminalClass : int16_t {
  VT_CLASS_HP = 0,
  VT_CLASS_VT100 = 1,
  VT_CLASS_VT220 = 2,
  VT_CLASS_XTERM = 3,
};

// The configured answerback holds up to 100 bytes, all of which ENQ sends.
constexpr int kVthpAnswerbackSize = 101;
constexpr int kVthpHpSettingsSize = 41;
// Bytes of the HP settings: ESC & d's underlined forms show inverse.
constexpr int kHpSettingUnderlineAsInverse = 0;

// The session's copy of the VT/HP terminal settings.
struct VthpSettings {
  int16_t terminal_class;
  BYTE local_echo;             // send-receive mode reset: typed bytes also shown
  BYTE eight_bit_controls;     // replies and keys use single-byte C1 introducers
  BYTE private_use_enabled;    // ESC R strings are obeyed
  BYTE substitute_escape;      // a byte that stands for ESC in host data; 0 none
  BYTE field_delimiter_mode;
  BYTE field_start_char;
  BYTE field_end_char;
  BYTE backspace_delete_swap;
  BYTE key_click;
  BYTE bell;
  BYTE scanner_control_mode;   // 0-3
  BYTE vendor_flag_r;          // ESC % R
  BYTE screen_size_report;     // ESC % Z: report the screen size on connect
  char answerback[kVthpAnswerbackSize];  // template for Expand_terminal_id
  BYTE hp_settings[kVthpHpSettingsSize];
};

// The settings block as the session monitor's image of the screen record
// holds it (message 45).
inline constexpr auto kVthpSettingsImage = Place_image_fields(std::to_array<ImageField>({
    {"terminal_class", 2, 2, 0}, {"local_echo", 1, 1, 0}, {"eight_bit_controls", 1, 1, 0},
    {"private_use_enabled", 1, 1, 0}, {"substitute_escape", 1, 1, 0}, {"field_delimiter_mode", 1, 1, 0},
    {"field_start_char", 1, 1, 0}, {"field_end_char", 1, 1, 0}, {"backspace_delete_swap", 1, 1, 0},
    {"key_click", 1, 1, 0}, {"bell", 1, 1, 0}, {"scanner_control_mode", 1, 1, 0}, {"vendor_flag_r", 1, 1, 0},
    {"screen_size_report", 1, 1, 0}, {"answerback", kVthpAnswerbackSize, 1, 0},
    {"hp_settings", kVthpHpSettingsSize, 1, 0},
}));
constexpr int kVthpSettingsImageSize = 158;  // padded to its 2-byte alignment
static_assert(Image_fields_end(kVthpSettingsImage) <= kVthpSettingsImageSize);

// A configured prefix or suffix of scan data.
constexpr int kScanAffixCapacity = 20;
struct ScanAffix {
  BYTE length;
  char text[kScanAffixCapacity + 1];
};

constexpr int kSymbologyAffixCount = 57;   // bar-code types 0-56
constexpr int kVendorSymbologyCount = 53;  // ESC % E numbers 1-53
constexpr int kVthpSymbologyNameSize = 21;

struct VthpConfig {
  VthpSettings settings;            // copied into each record at set-up
  BYTE rows;                        // configured rows (capped at 28)
  BYTE columns;                     // 80 or 132
  BYTE caps_lock_setting;           // 1 on, 3 "from the configuration", else off
  BYTE sound_off;                   // ESC % Q; silences bells and clicks
  BYTE local_line_editing;
  WORD line_erase_key;
  BYTE fixed_window;                // ESC % F: the visible window does not pan
  BYTE fixed_origin_row;
  BYTE fixed_origin_column;
  BYTE eight_bit_text;              // bytes 0x80-0x9F are text, not C1 controls
  BYTE keep_combined_columns;       // a blank after combined characters pads their columns
  BYTE bold_foreground;             // 1-16 (colour index + 1), 0 none
  BYTE bold_background;
  BYTE block_mode_with_local_echo;
  BYTE auto_wrap;                   // DECAWM after a reset
  BYTE new_line_on_enter;           // Return sends CR LF in any mode
  BYTE tab_action;                  // HT in typed data: 1, 2 or other
  BYTE area_copy_set;
  BYTE area_copy[5];                // source row, column, target row, column, count
  BYTE timing_mark[4];              // per session
  BYTE general_option_2;
  BYTE general_option_92;
  BYTE extended_vendor_commands;
  BYTE vendor_cursor_report;
  BYTE global_prefix_enabled;
  ScanAffix strip_prefix;           // scan prefix removed from non-2D scans
  ScanAffix prefix_2d;              // prefix that marks pre-formatted 2D data
  ScanAffix global_prefix;
  ScanAffix default_suffix;
  ScanAffix alternative_suffix;
  ScanAffix symbology_prefix[kSymbologyAffixCount];
  ScanAffix symbology_suffix[kSymbologyAffixCount];
  // Names of the symbology list entries 1-53 (empty: unnamed).
  char symbology_names[kVendorSymbologyCount][kVthpSymbologyNameSize];
};

extern VthpConfig g_VthpConfig;

// The group's defaults: VT220, 24 x 80, bell on, general option 2 = 5,
// Backspace sending DEL.
void Reset_vthp_config();

// Takes every value that has a source in the configuration record, or in
// the terminal-wide values kept beside it, from `config`. The terminal
// class (the host profile's terminal type) and the values no record sets
// keep what they hold.
void Load_vthp_config(const TerminalConfig* config);
// Takes again only the values that the record (command, subcommand) sets,
// so that a record applied while sessions run takes effect at once without
// undoing what the host changed since the activation.
void Update_vthp_config(const TerminalConfig* config, BYTE command, BYTE subcommand);
