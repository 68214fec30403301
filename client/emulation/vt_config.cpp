/*
 * Copies the terminal configuration into g_VthpConfig, the one shared block that the VT/HP layer
 * reads. The defaults go in at start-up; after that a table of sources drives the work, pairing a
 * record's command and subcommand range with a small copy function. Loading runs the whole table,
 * while an update runs just the rows that cover the record that came in. Neither path clears the
 * block first, so a value with no row in the table keeps what it held. The copy functions also
 * bring values into range: they cap lengths and rows, turn positions counted from 1 into positions
 * counted from 0, and empty unused names.
 */
#include "client/emulation/vt_config.h"

#include <cstring>

#include "client/config/terminal_config.h"
#include "client/emulation/vt_screen.h"

VthpConfig g_VthpConfig;

namespace {

// Runs at start-up so that the layer has its defaults before any reader.
struct DefaultsAtStart {
  // g_VthpConfig is plain data that starts as zeros before constructors run, so no later
  // initialiser overwrites the defaults set here.
  DefaultsAtStart() { Reset_vthp_config(); }
} g_defaultsAtStart;

constexpr int kDefaultRows = 24;
constexpr BYTE kWideColumns = 132;
constexpr BYTE kNormalColumns = 80;
constexpr int kAreaCopyBytes = 5;

// Record texts keep their terminator, so at most N - 1 of their bytes count
// whatever their length byte says.
template <size_t N>
void Copy_affix(ScanAffix* affix, const char (&text)[N], BYTE length) {
  // The length byte is not relied on: with a 21-byte text, a length of 200 is cut to 20, which
  // leaves out the terminator's place. The second cap keeps the copy and its own terminator inside
  // the affix when a record's text is longer than kScanAffixCapacity.
  size_t count = length < N ? length : N - 1;
  if (count > static_cast<size_t>(kScanAffixCapacity)) count = kScanAffixCapacity;
  memcpy(affix->text, text, count);
  affix->text[count] = '\0';
  affix->length = static_cast<BYTE>(count);
}

template <size_t N, size_t M>
void Copy_text(char (&to)[N], const char (&from)[M]) {
  static_assert(N >= M, "the copy holds every byte of the record's text");
  // The search stops at M - 1, so a source text without a terminator is cut there instead of being
  // read past its end. The terminator then fits because N is at least M.
  size_t count = strnlen(from, M - 1);
  memcpy(to, from, count);
  to[count] = '\0';
}

// Three records lead here (0/22, 0/246 and 4/6). All of them are read back through the same field,
// so whichever came last decides.
void Copy_tab_action(const TerminalConfig& config, VthpConfig& vt) {
  vt.tab_action = static_cast<BYTE>(config.FieldExitMode);
}

void Copy_answerback(const TerminalConfig& config, VthpConfig& vt) {
  Copy_text(vt.settings.answerback, config.VtAnswerbackText);
}

void Copy_fixed_window(const TerminalConfig& config, VthpConfig& vt) {
  vt.fixed_window = config.FixedOriginOption ? 1 : 0;
  // The record counts from 1, the layer from 0.
  vt.fixed_origin_row = static_cast<BYTE>(config.PanSetting134 ? config.PanSetting134 - 1 : 0);
  // A position of 1 becomes 0 and 10 becomes 9. An unset 0 also becomes 0 instead of wrapping
  // round to 255 in the byte.
  vt.fixed_origin_column = static_cast<BYTE>(config.PanSetting135 ? config.PanSetting135 - 1 : 0);
}

void Copy_screen_size(const TerminalConfig& config, VthpConfig& vt) {
  // Zero rows means not configured and gives 24; larger values are cut to kVthpMaxRows, which the
  // fixed row arrays rely on. Every width other than 132 becomes 80.
  int rows = config.ScreenRows ? config.ScreenRows : kDefaultRows;
  vt.rows = static_cast<BYTE>(rows < kVthpMaxRows ? rows : kVthpMaxRows);
  vt.columns = config.ScreenColumns == kWideColumns ? kWideColumns : kNormalColumns;
}

void Copy_area_copy(const TerminalConfig&, VthpConfig& vt) {
  // The source is the terminal-wide pointer, not the record. When it is null the old bytes are
  // zeroed along with the flag, so no earlier copy stays behind; when it is set it must point to
  // at least kAreaCopyBytes bytes.
  vt.area_copy_set = g_pVtDeviceBytes ? 1 : 0;
  if (g_pVtDeviceBytes) {
    memcpy(vt.area_copy, g_pVtDeviceBytes, kAreaCopyBytes);
  } else {
    memset(vt.area_copy, 0, sizeof vt.area_copy);
  }
}

void Copy_timing_marks(const TerminalConfig&, VthpConfig& vt) {
  static_assert(sizeof vt.timing_mark == sizeof g_abSessionSetting168);
  memcpy(vt.timing_mark, g_abSessionSetting168, sizeof vt.timing_mark);
}

void Copy_symbology_names(const TerminalConfig& config, VthpConfig& vt) {
  DWORD count = config.SymbologyTable.count;
  // The count comes from the record, so it is capped before it bounds the reads of the entries.
  // With a count of 10, names 0 to 9 are copied and the rest are emptied, which removes names left
  // by a longer earlier list.
  if (count > static_cast<DWORD>(kMaxSymbologies)) count = kMaxSymbologies;
  for (DWORD i = 0; i < static_cast<DWORD>(kVendorSymbologyCount); ++i) {
    if (i < count) {
      Copy_text(vt.symbology_names[i], config.SymbologyTable.entries[i].name);
    } else {
      vt.symbology_names[i][0] = '\0';
    }
  }
}

void Copy_symbology_affixes(const TerminalConfig& config, VthpConfig& vt) {
  static_assert(kSymbologyAffixCount == kScanTypeCount);
  for (int type = 0; type < kScanTypeCount; ++type) {
    Copy_affix(&vt.symbology_prefix[type], config.ScanTypePrefixText[type],
               config.ScanTypePrefixLength[type]);
    Copy_affix(&vt.symbology_suffix[type], config.ScanTypeSuffixText[type],
               config.ScanTypeSuffixLength[type]);
  }
}

using CopyValue = void (*)(const TerminalConfig& config, VthpConfig& vt);

// Each value with the records (command, subcommands first to last) that
// set its source.
struct VthpSource {
  BYTE command;
  BYTE first;
  BYTE last;
  CopyValue copy;
};

using C = const TerminalConfig&;
using V = VthpConfig&;

// Values that are used together share a row: a change to 4/40 alone takes all three
// field-delimiter settings again. A value that several records can set has one row for each of
// them.
constexpr VthpSource kSources[] = {
    {0, 2, 2, [](C c, V v) { v.general_option_2 = c.GeneralSetting2; }},
    {0, 5, 5, [](C c, V v) { v.settings.key_click = c.VtKeyClick; }},
    {0, 6, 6, [](C c, V v) { v.sound_off = c.SilentMode; }},
    {0, 19, 19, [](C c, V v) { v.global_prefix_enabled = c.ScanPrefixEnabled; }},
    {0, 20, 20, [](C c, V v) { Copy_affix(&v.global_prefix, c.ScanPrefixText, c.ScanPrefixTextLength); }},
    {0, 22, 22, Copy_tab_action},
    {0, 92, 92, [](C c, V v) { v.general_option_92 = c.ScannerOption92; }},
    {0, 133, 133, [](C c, V v) { Copy_affix(&v.strip_prefix, c.ScanStripText, c.ScanStripTextLength); }},
    {0, 134, 136, Copy_fixed_window},
    {0, 164, 164, [](C c, V v) { v.caps_lock_setting = c.CapsLockMode; }},
    {0, 168, 168, Copy_timing_marks},
    {0, 246, 246, Copy_tab_action},
    {1, 0, 255, Copy_symbology_names},
    {3, 0, 107, Copy_symbology_affixes},
    {4, 2, 2, [](C c, V v) { v.auto_wrap = c.VtParserSetting2 ? 1 : 0; }},
    {4, 6, 6, Copy_tab_action},
    {4, 7, 7, [](C c, V v) { v.settings.local_echo = c.VtParserSetting7 ? 1 : 0; }},
    {4, 8, 8, [](C c, V v) { v.new_line_on_enter = c.VtSetting8 ? 1 : 0; }},
    {4, 9, 9, Copy_answerback},
    {4, 11, 11, [](C c, V v) { v.settings.backspace_delete_swap = c.VtSetting11 ? 1 : 0; }},
    {4, 23, 23, [](C c, V v) { v.settings.substitute_escape = c.VtSetting23; }},
    {4, 24, 24, [](C c, V v) { Copy_affix(&v.default_suffix, c.VtInitText, c.VtInitTextLength); }},
    {4, 25, 25, [](C c, V v) { v.vendor_cursor_report = c.VtHotSpotSetting; }},
    {4, 33, 33, [](C c, V v) { v.local_line_editing = c.VtKeySendSetting; }},
    {4, 35, 35, Copy_area_copy},
    {4, 36, 36, [](C c, V v) { v.line_erase_key = c.VtKeyValue; }},
    {4, 37, 37, [](C, V v) { v.extended_vendor_commands = g_bVtGlobalSetting37; }},
    {4, 38, 38, Copy_answerback},
    {4, 39, 41,
     [](C c, V v) {
       v.settings.field_delimiter_mode = c.VtSetting39;
       v.settings.field_start_char = c.VtSetting40;
       v.settings.field_end_char = c.VtSetting41;
     }},
    {4, 42, 42, [](C c, V v) { v.settings.eight_bit_controls = c.VtSendSetting; }},
    {4, 61, 62, Copy_screen_size},
    {4, 64, 64, [](C c, V v) { v.block_mode_with_local_echo = c.VtAnsiMode; }},
    {4, 69, 70,
     [](C c, V v) {
       v.bold_foreground = c.VtSgrSetting69;
       v.bold_background = c.VtSgrSetting70;
     }},
    {4, 71, 71,
     [](C c, V v) { Copy_affix(&v.alternative_suffix, c.VtPrivateUseText, c.VtPrivateUseTextLength); }},
};

}  // namespace

void Reset_vthp_config() {
  // Everything not named below starts at zero, which means off, none or empty for these settings.
  memset(&g_VthpConfig, 0, sizeof g_VthpConfig);
  VthpSettings& settings = g_VthpConfig.settings;
  settings.terminal_class = VT_CLASS_VT220;
  settings.bell = 1;
  // Backspace sends DEL, as VT220 keyboards and xterm do and Linux hosts
  // expect (the configuration's 4/11 turns it off).
  settings.backspace_delete_swap = 1;
  g_VthpConfig.rows = 24;
  g_VthpConfig.columns = 80;
  g_VthpConfig.general_option_2 = 5;
  g_VthpConfig.default_suffix.length = 0;
}

void Load_vthp_config(const TerminalConfig* config) {
  if (!config) return;
  for (const VthpSource& source : kSources) source.copy(*config, g_VthpConfig);
}

void Update_vthp_config(const TerminalConfig* config, BYTE command, BYTE subcommand) {
  if (!config) return;
  // 0/0 restores every default and 4/0 the group's, key click included.
  if (subcommand == 0 && (command == 0 || command == 4)) {
    Load_vthp_config(config);
    return;
  }
  for (const VthpSource& source : kSources) {
    // The range ends are inclusive. Record 3/50 falls in 0 to 107 and copies the affixes of all
    // types again, not just the one it names.
    if (source.command == command && subcommand >= source.first && subcommand <= source.last) {
      source.copy(*config, g_VthpConfig);
    }
  }
}
