/*
 * Holds the terminal settings and applies the command 0 records to them. A record goes first to
 * the subcommands with steps of their own, then to the field table, then to the attribute-map
 * decoder and last to the strip counts. The same table also supplies the defaults, which are set
 * at startup for the static record, at creation for heap records, and by subcommand 0. g_pSettings
 * names the record in use and falls back to the static one when that record is destroyed. Some
 * settings live in globals outside the record and are therefore shared by all records.
 */
#include "client/config/terminal_config.h"
#include "shared/screenview/screen_view_host.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "client/config/config_fields.h"
#include "client/config/config_services.h"
#include "client/config/device_config.h"
#include "client/config/scan_config.h"
#include "client/runtime/keyboard_switches.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"
#include "client/runtime/session_redisplay.h"

namespace {

// Shorthands that bind the row macros to TerminalConfig; they are undefined again after the table.
// KEPT is the one form that passes no default value.
#define F(sub, kind, field, def) QX_CFG(TerminalConfig, sub, kind, field, def)
#define KEPT(sub, kind, field) QX_CFG_KEPT(TerminalConfig, sub, kind, field)
#define TEXT_ROW(sub, kind, field, text) QX_CFG_TEXT(TerminalConfig, sub, kind, field, text)
#define TEXT_LENGTH_ROW(sub, field, text) QX_CFG_TEXT_LENGTH(TerminalConfig, sub, field, text)

// Command 0 rows that are one value each. The rows stored by the record
// decoders of the shell (attribute maps, keys, view and reader settings)
// and the rows with their own steps below are not here.
constexpr ConfigField kGeneralFields[] = {
    F(1, CFG_U8, SwapCrLfKeys, 0),
    F(2, CFG_U8, GeneralSetting2, 5),
    F(3, CFG_U8, GeneralSetting3, 0),
    F(4, CFG_U8, GeneralSetting4, 0),
    F(6, CFG_U8, SilentMode, 0),
    F(7, CFG_U16, ScanBeepFrequency, 1000),
    F(8, CFG_U16, ScanBeepDuration, 100),
    F(9, CFG_U16, ScanBeepPause, 75),
    F(10, CFG_U8, GeneralSetting10, 0),
    F(11, CFG_U8, LongBeepPause, 0),
    F(12, CFG_U8_TO_U32, PrinterType, 0),
    F(13, CFG_U8, PrinterMessagesEnabled, 1),
    F(14, CFG_U8, PanMarginLeft, 4),
    F(15, CFG_U8, PanMarginRight, 1),
    F(16, CFG_U8, GeneralSetting16, 0),
    F(17, CFG_U8, GeneralSetting17, 0),
    F(18, CFG_U8, FieldDataIdsEnabled, 0),
    F(19, CFG_U8, ScanPrefixEnabled, 0),
    TEXT_LENGTH_ROW(20, ScanPrefixText, "P"),
    F(21, CFG_U8, ScanDataSetting21, 27),
    F(22, CFG_U8_TO_U16, FieldExitMode, 0),
    F(23, CFG_U8, ScanLockOption, 0),
    F(24, CFG_U8_TO_U16, ScanFieldSetting24, 0),
    F(25, CFG_U8, ScanFieldSetting25, 1),
    F(26, CFG_U8_TO_U16, MessageAckMode, 0),
    F(27, CFG_U8_TO_U16, DisplaySetting27, 0),
    F(30, CFG_U8, HostWriteBeep, 1),
    KEPT(77, CFG_U8_TO_U16, KeyboardSetting77),
    F(82, CFG_U8, EnterResetsOption, 0),
    F(84, CFG_U8, Ibm3270KeySetting, 0),
    F(85, CFG_U8, PanSetting85, 1),
    F(86, CFG_U8, PanSetting86, 2),
    F(87, CFG_U8, ScanDataSetting87, 1),
    F(88, CFG_U8, CommandKeySetting88, 1),
    F(89, CFG_U8, CommandKeySetting89, 1),
    F(90, CFG_U8, GeneralSetting90, 2),
    F(93, CFG_U8, PrintEscapeChar, 0x5C),
    KEPT(94, CFG_U8, GeneralSetting94),
    F(95, CFG_U8, GeneralSetting95, 0),
    F(96, CFG_U8, TcpKeepAlives, 1),
    F(97, CFG_U8, AutoEnterOption, 0),
    F(98, CFG_U8, MessageAckTime, 2),
    F(99, CFG_U8_MINUS_1, PrintMarkerRow, 2),
    F(100, CFG_U8_MINUS_1, PrintMarkerColumn, 0),
    TEXT_ROW(101, CFG_TEXT, PrintStartMarker, "PRN:"),
    TEXT_ROW(102, CFG_TEXT, PrintEndMarker, ":PRN"),
    F(103, CFG_U8, PanSetting103, 0),
    F(104, CFG_U8, PanSetting104, 0),
    F(106, CFG_U8, PrintNulAsBlank, 0),
    F(107, CFG_U8, ScanDataSetting107, 0),
    F(108, CFG_U8, GeneralSetting108, 0),
    F(109, CFG_U8, Ibm3270AttributeSetting, 1),
    F(110, CFG_U8, NetworkCheckEnabled, 0),
    F(111, CFG_U8, GeneralSetting111, 0),
    F(112, CFG_U32, VoiceSetting112, 500),
    F(113, CFG_U32, GeneralSetting113, 0),
    F(114, CFG_U32, GeneralSetting114, 1),
    F(115, CFG_U8_MINUS_1, MessageLineSetting, 26),
    F(117, CFG_U8, GeneralSetting117, 3),
    F(118, CFG_U8, DecimalSwap, 0),
    KEPT(119, CFG_U8, GeneralSetting119),
    F(120, CFG_U8, GeneralSetting120, 1),
    TEXT_ROW(125, CFG_TEXT, AdvancedConfigPassword, "PLUMOX"),
    TEXT_ROW(126, CFG_TEXT, TerminalConfigPassword, "DRAVEN"),
    F(129, CFG_U8, GeneralSetting129, 3),
    TEXT_LENGTH_ROW(133, ScanStripText, ""),
    F(134, CFG_U8, PanSetting134, 1),
    F(135, CFG_U8, PanSetting135, 1),
    F(136, CFG_U8, FixedOriginOption, 0),
    F(137, CFG_U8, ScanDataSetting137, 1),
    F(138, CFG_U16, ExitKey, 0),
    TEXT_ROW(139, CFG_TEXT, ExitPassword, ""),
    F(150, CFG_U8, HomeRegionOption, 0),
    F(151, CFG_U8, HomeRegionTopRow, 1),
    F(152, CFG_U8, HomeRegionLeftColumn, 1),
    F(159, CFG_U8, GeneralSetting159, 0),
    F(160, CFG_U8, GeneralSetting160, 0),
    F(161, CFG_U8, GeneralSetting161, 0),
    F(162, CFG_U8, MessageScanColumn, 20),
    F(163, CFG_U8, PrintSetting163, 0),
    F(164, CFG_U8, CapsLockMode, 0),
    F(165, CFG_U8, BeepVolume, 1),
    F(166, CFG_U8, IsbnOption, 0),
    F(167, CFG_U8, IsbnHyphenate, 0),
    F(180, CFG_U8, GeneralSetting180, 0),
    F(181, CFG_U8, ScanInFieldsOnly, 0),
    F(182, CFG_U8, ScanAsKeys, 0),
    F(183, CFG_U8, SerialPrinterSetting183, 0),
    F(184, CFG_U32, SerialPrinterBaud, 9600),
    TEXT_ROW(188, CFG_TEXT_TO_ZERO, SerialPrinterText, ""),
    F(190, CFG_U8, DeviceNameSequence, 0),
    TEXT_ROW(193, CFG_TEXT_TO_ZERO, GeneralText193, ""),
    F(194, CFG_U8, ScannerSetting194, 10),
    F(195, CFG_U8, GeneralSetting195, 1),
    KEPT(196, CFG_U8_TO_U32, ForegroundSetting196),
    F(203, CFG_U8, GeneralSetting203, 0),
    F(204, CFG_U8, GeneralSetting204, 0),
    F(209, CFG_U8, ScanFieldSetting209, 0),
    KEPT(210, CFG_U8, ScannerLoadSetting),
    F(213, CFG_U8, GeneralSetting213, 0),
    F(217, CFG_U8, WebSetting217, 1),
    F(218, CFG_U8, WebSetting218, 0),
    F(219, CFG_U8_MINUS_1, CmdMarkerRow, 2),
    F(220, CFG_U8_MINUS_1, CmdMarkerColumn, 0),
    F(221, CFG_U8, PowerTimeoutBattery, 0),
    F(222, CFG_U8, PowerTimeoutExternal, 0),
    F(223, CFG_U8, StartupSetting223, 0),
    KEPT(224, CFG_U8, CurrentScannerIndex),
    F(225, CFG_U8, GeneralSetting225, 0),
    TEXT_ROW(227, CFG_TEXT, MonitorPassword, ""),
    F(229, CFG_U16, MonitorPort, 4420),
    F(230, CFG_U8, FontSetting230, 0),
    F(231, CFG_U16, ForegroundSetting231, 0),
    F(232, CFG_U16, GeneralSetting232, 0),
    F(234, CFG_U8, NetworkCheckSetting, 1),
    F(235, CFG_U16, StatisticsSetting, 0),
    F(236, CFG_U32, SleepTimeout, 0),
    F(237, CFG_U32, InactivityTimeout, 0),
    F(238, CFG_U8, HotSpotSetting238, 0),
    F(239, CFG_U8, GeneralSetting239, 0),
    F(240, CFG_U8, AdapterPollSetting, 0),
    F(241, CFG_U8, StatusIcon241, 1),
    F(242, CFG_U8, StatusIcon242, 1),
    F(243, CFG_U8, ShutdownOnDisconnect, 0),
    F(244, CFG_U8, StatusIcon244, 1),
    F(245, CFG_U8, Ibm3270RightToLeft, 0),
    F(246, CFG_U8_TO_U16, FieldExitMode, 0),
    F(247, CFG_U8, ResumeSetting, 0),
    TEXT_ROW(248, CFG_TEXT, GeneralText248, ""),
    F(249, CFG_U8, GeneralSetting249, 0),
    F(250, CFG_U8, GeneralSetting250, 0),
    F(251, CFG_U16, KeepAliveKey, 0),
    F(252, CFG_U32, KeepAliveInterval, 0),
    F(253, CFG_U8, ExtraScreenRow, 0),
    F(254, CFG_U8, IbmReplySetting, 1),
    F(255, CFG_U8, ScannerSoundEnabled, 1),
};
// Checked at compile time, so a table that breaks the consistency rules stops the build instead of
// misplacing a setting at run time.
static_assert(Config_fields_are_consistent(kGeneralFields));

#undef F
#undef KEPT
#undef TEXT_ROW
#undef TEXT_LENGTH_ROW

constexpr int kGeneralFieldCount = Config_field_count(kGeneralFields);

// The VT/HP layer's built-in screen values from which the two screen-size
// settings take their derived defaults.
constexpr int kVthpBuiltInRows = 8;
constexpr int kVthpBuiltInColumns = 20;

// Static storage starts out zeroed, so the list heads are null when the first defaults run tries
// to free the lists.
TerminalConfig g_StaticSettings;

// The constructor runs during static initialisation and gives the static record its defaults
// before main. It must stay below g_StaticSettings, because objects in one source file are
// initialised in order of definition.
struct StaticDefaults {
  StaticDefaults() { Set_terminal_config_defaults(&g_StaticSettings); }
} g_staticDefaults;

// The block of settings not yet tied to a record ends the record: zero,
// then the few that start on.
void Set_emulation_layer_defaults(TerminalConfig* config) {
  // Clears everything from error_row_5250 to the end of the struct, so the order of the members
  // matters. A member added behind it is zeroed here without further code, one added before it
  // needs its own default elsewhere, and a pointer placed in this range would lose its memory
  // unfreed.
  BYTE* block = reinterpret_cast<BYTE*>(&config->error_row_5250);
  memset(block, 0, sizeof(TerminalConfig) - offsetof(TerminalConfig, error_row_5250));
  config->error_row_5250 = 26;
  config->extra_row = 0;
  config->deferred_update_5250 = 1;
  config->beep_on_invite_reply = 1;
  config->beep_on_read_invite = 1;
  config->view_vertical_scroll_bar = 1;
  config->view_horizontal_scroll_bar = 1;
  config->auto_reset_after_read = 0;
  config->auto_reset_companion = 0;
  config->input_device_id_fields = 0;
  config->right_to_left_5250 = 0;
  config->scanner_off_outside_fields = 0;
  config->beep_off = 0;
  config->command_marker_row = 0;
  config->command_marker_column = 0;
  config->terminal_id_row = 0;
  config->terminal_id_column = 0;
  config->terminal_id_text[0] = '\0';
  config->print_passthrough_off_3270 = 0;
  config->message_beep_on_reply_3270 = 0;
  config->field_exit_enter_3270 = 0;
  config->full_field_enter_3270 = 0;
  config->arrows_by_field_3270 = 0;
  config->scan_at_cursor_3270 = 0;
  config->scan_overflow_3270 = 0;
  config->scan_overflow_beep_3270 = 0;
  config->scan_field_exit_3270 = 0;
  config->scan_erase_eof_3270 = 0;
  config->scan_auto_enter_3270 = 0;
  config->scan_asterisk_enter_3270 = 0;
  config->insert_tone_frequency = 1600;
  config->insert_tone_duration = 80;
  config->view_drag_scrolling = 1;
}

// 0/124: u16 key, length byte, then that many bytes.
void Add_scan_handler_value(TerminalConfig* config, const BYTE* data, int length) {
  // The check is done in two stages because the count byte can only be read once three bytes are
  // known to exist. With a count of 4 the record then needs 3 + 4 = 7 bytes; a shorter one adds
  // nothing.
  if (!Config_data_fits(0, 124, length, 3)) return;
  BYTE count = data[2];
  if (!Config_data_fits(0, 124, length, 3 + count)) return;
  auto* entry = static_cast<ScanHandlerValue*>(calloc(1, sizeof(ScanHandlerValue)));
  if (!entry) return;
  // Asks for at least one byte, since malloc(0) may return null and an empty value would then look
  // like a failed allocation.
  entry->data = static_cast<BYTE*>(malloc(count ? count : 1));
  if (!entry->data) {
    free(entry);
    return;
  }
  entry->key = Config_u16(data);
  entry->length = count;
  memcpy(entry->data, data + 3, count);
  // Linked in at the head, so the newest value comes first. A key that is already in the list gets
  // a second entry in front of the old one, which stays.
  entry->next = config->ScanHandlerValueList;
  config->ScanHandlerValueList = entry;
}

// 0/228: an address of at most 15 bytes; longer data is refused.
void Add_monitor_address(TerminalConfig* config, const BYTE* data, int length) {
  if (length < 0) length = 0;
  if (length > 15) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, kLogConfigMask,
               "Config command '00:E4' address of %d bytes is longer than 15: ignored", length);
    }
    return;
  }
  // The zeroed entry keeps the bytes after a short address at zero. Empty data still adds an
  // entry, with an empty address, and repeated addresses are not merged.
  auto* entry = static_cast<MonitorAddress*>(calloc(1, sizeof(MonitorAddress)));
  if (!entry) return;
  if (length > 0) memcpy(entry->address, data, static_cast<size_t>(length));
  entry->next = config->MonitorAllowedAddresses;
  config->MonitorAllowedAddresses = entry;
}

// 0/185 to 0/189: serial-printer letters, compared exactly.
void Apply_serial_printer_letter(TerminalConfig* config, BYTE subcommand, BYTE value) {
  // Subcommand 188 is missing here because it is a text row of the field table, as is the baud
  // rate, 184.
  switch (subcommand) {
    case 185:
      // The numbers are the Win32 parity values (none 0, odd 1, even 2, mark 3, space 4), since
      // Load_serial_printer_settings passes them on unchanged. Any other byte, including a
      // lower-case 'o', gives no parity.
      config->SerialPrinterParity = value == 'O' ? 1 : value == 'M' ? 3 : value == 'S' ? 4
                                    : value == 'E' ? 2 : 0;
      break;
    case 186:
      // Only the byte 0 selects 7 bits; any other value, even 7 itself, gives 8.
      config->SerialPrinterDataBits = value == 0 ? 7 : 8;
      break;
    case 187:
      // Stores a flag that the printer load later turns into one or two stop bits; any value but 1
      // means one.
      config->SerialPrinterStopBits = value == 1 ? 1 : 0;
      break;
    case 189:
      // Both flags are written each time, so 'H' also turns software handshake off, 'B' sets both,
      // and an unknown letter clears both.
      config->SerialPrinterHardwareHandshake = (value == 'H' || value == 'B') ? 1 : 0;
      config->SerialPrinterSoftwareHandshake = (value == 'S' || value == 'B') ? 1 : 0;
      break;
  }
}

// Frees the entries only, so it suits entries that own no further memory. The link is read before
// its entry is freed, and the head ends up null, which makes a second call harmless.
template <typename T>
void Free_list(T** head) {
  T* entry = *head;
  while (entry) {
    T* next = entry->next;
    free(entry);
    entry = next;
  }
  *head = nullptr;
}

}  // namespace

// Points to the static record until another one is put in use.
TerminalConfig* g_pSettings = &g_StaticSettings;
ComDataConfig g_ComDataConfig;

// These start values are repeated in Reset_terminal_config_globals, and the two places have to be
// changed together.
char g_szGlobalText153[kGlobalText153Size] = "NONE";
BYTE g_bGlobalSetting198 = 1;
BYTE g_bGlobalSetting199 = 0;
BYTE g_bGlobalSetting212 = 0;
// One value for each of the sessions 0 to 3; subcommand 168 and the defaults touch only the active
// session's element.
BYTE g_abSessionSetting168[4] = {1, 1, 1, 1};
// Released with free, so whatever is stored here must come from the malloc family.
BYTE* g_pVtDeviceBytes = nullptr;
BYTE g_bVtGlobalSetting37 = 0;
BYTE g_bGlobalSetting9x30 = 0;

// Records refer to these keys by position, so entries must not be moved or removed. Index 8, for
// example, selects 0x3B00 and index 32 selects 0x000D.
const WORD g_awConfigKeyTable[kConfigKeyTableSize] = {
    0x000A, 0x0010, 0x0003, 0x0007, 0x4700, 0x0001, 0x4900, 0x5100, 0x3B00, 0x3C00, 0x3D00,
    0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x5400, 0x5500, 0x5600, 0x5700,
    0x5800, 0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00, 0x5E00, 0x5F00, 0x6000, 0x6100, 0x000D,
    0x001B, 0xB011, 0xB012, 0xB013, 0xB014, 0xB015, 0xB017, 0xB016,
};

void Reset_terminal_config_globals() {
  strcpy(g_szGlobalText153, "NONE");
  g_bGlobalSetting198 = 1;
  g_bGlobalSetting199 = 0;
  g_bGlobalSetting212 = 0;
  memset(g_abSessionSetting168, 1, sizeof g_abSessionSetting168);
  free(g_pVtDeviceBytes);
  g_pVtDeviceBytes = nullptr;
  g_bVtGlobalSetting37 = 0;
  g_bGlobalSetting9x30 = 0;
}

// Accepts two forms: 0 followed by a table index, or 1 followed by a two-byte key code. The bytes
// 0, 8 give 0x3B00. An index past the table, another first byte or too few bytes leaves *key as it
// was.
void Apply_config_key_code(WORD* key, const BYTE* data, int length) {
  if (!key || !data || length < 2) return;
  if (data[0] == 0) {
    if (data[1] < kConfigKeyTableSize) *key = g_awConfigKeyTable[data[1]];
  } else if (data[0] == 1 && length >= 3) {
    *key = Config_u16(data + 1);
  }
}

TerminalConfig* Create_terminal_config() {
  // The memory has to be zeroed, because the defaults begin by freeing the lists they find in the
  // record. Returns null when the allocation fails; the caller releases the record with
  // Destroy_terminal_config.
  auto* config = static_cast<TerminalConfig*>(calloc(1, sizeof(TerminalConfig)));
  if (config) Set_terminal_config_defaults(config);
  return config;
}

void Destroy_terminal_config(TerminalConfig* config) {
  if (!config) return;
  Free_config_value_list(config);
  Free_config_item_lists(config);
  Free_monitor_address_list(config);
  Free_heap_config_texts(config);
  // Moves g_pSettings off the record before its memory goes, so the pointer does not dangle. The
  // static record returns to defaults here, losing earlier changes, and the shared globals that
  // the defaults set are reset with it.
  if (config == g_pSettings) {
    g_pSettings = &g_StaticSettings;
    Set_terminal_config_defaults(&g_StaticSettings);
  }
  // The static record was not allocated, so it is only emptied.
  if (config != &g_StaticSettings) free(config);
}

// Needs its own loop because each entry owns a separate data block, which Free_list would leak.
void Free_config_value_list(TerminalConfig* config) {
  if (!config) return;
  ScanHandlerValue* entry = config->ScanHandlerValueList;
  while (entry) {
    ScanHandlerValue* next = entry->next;
    free(entry->data);
    free(entry);
    entry = next;
  }
  config->ScanHandlerValueList = nullptr;
}

void Free_scan_item_list(ScanItem** list) {
  if (list) Free_list(list);
}

void Free_config_item_lists(TerminalConfig* config) {
  if (!config) return;
  Free_scan_item_list(&config->ScanItemList);
  Free_scan_item_list(&config->RfidItemList);
  Free_scan_item_list(&config->MsrItemList);
}

void Free_monitor_address_list(TerminalConfig* config) {
  if (config) Free_list(&config->MonitorAllowedAddresses);
}

// Requires a zeroed or previously initialised record, since existing lists are freed on the way.
// Besides the record it resets g_ComDataConfig and the active session's element of
// g_abSessionSetting168, so calling it for a record not in use still affects the running session.
void Set_terminal_config_defaults(TerminalConfig* config) {
  if (!config) return;
  Set_config_field_defaults(config, kGeneralFields, kGeneralFieldCount);
  // From here on come the fields that the table does not cover, because their subcommands have
  // steps of their own.
  config->KeyClick = 0;
  config->AttributeMapCount = 0;
  memset(config->AttributeMaps, 0, sizeof config->AttributeMaps);
  // Integer arithmetic, so the multiplication has to come first: 20 * 13 / 20 is 13, whereas 13 /
  // 20 would be 0. The row value below works out as 8 * 3 / 4 = 6. The Auto flags mark both as
  // derived until a record sets them.
  config->ScreenSizeSetting130 = static_cast<int8_t>(kVthpBuiltInColumns * 13 / 20);
  config->ScreenSizeAuto130 = 1;
  config->ScreenSizeSetting131 = static_cast<BYTE>(kVthpBuiltInRows * 3 / 4);
  config->ScreenSizeAuto131 = 1;
  config->SerialPrinterParity = 0;
  config->SerialPrinterDataBits = 8;
  config->SerialPrinterStopBits = 0;
  config->SerialPrinterHardwareHandshake = 0;
  config->SerialPrinterSoftwareHandshake = 0;
  // The session number can lie outside 0 to 3, so it is checked before it is used as an index.
  if (g_nActiveSession >= 0 && g_nActiveSession < 4) g_abSessionSetting168[g_nActiveSession] = 1;

  Free_config_value_list(config);
  Free_config_item_lists(config);

  Clear_scan_type_texts(config);
  config->Scanner = ScannerSettings{};
  config->Scanner.dwBeepValues[0] = 100;
  config->Scanner.dwBeepValues[1] = 1000;
  Set_vthp_config_defaults(config);
  Set_com_data_defaults(&g_ComDataConfig);

  Config_services().decoders.reset_vthp_settings(config);

  Set_rfid_config_defaults(config);
  Set_ssh_config_defaults(config);
  Set_web_config_defaults(config);

  Free_monitor_address_list(config);

  Set_network_config_defaults(config);
  Set_emulation_layer_defaults(config);
}

void Reset_terminal_config(TerminalConfig* config) {
  if (!config) return;
  Set_terminal_config_defaults(config);
  // Runs after the plain defaults. The VT/HP and communication defaults are then applied a second
  // time, and the terminal info file is read last so that the defaults do not overwrite what it
  // brings.
  Config_services().restore_symbology_defaults(config);
  Set_vthp_config_defaults(config);
  Set_com_data_defaults(&g_ComDataConfig);
  Config_services().read_terminal_info_file();
}

void Reset_terminal_config() { Reset_terminal_config(g_pSettings); }

void Activate_terminal_config(TerminalConfig* config) {
  if (!config) return;
  // Silent mode wins over the key click: the value is 10 only when KeyClick is on and SilentMode
  // is off, otherwise 0.
  Set_click_sounds(config->KeyClick != 0 && config->SilentMode == 0 ? 10 : 0);
  const ConfigServices& services = Config_services();
  // The save is skipped in one case only: during a redisplay after a close, when the scanner does
  // not restore its settings itself.
  if (!(g_bSessionRedisplayAfterClose && !services.scanner_restores_settings())) services.save_symbology_info(config);
  services.configure_msr_reader();
  services.configure_rfid_reader();
  services.set_volume_level(config->VolumeLevel);
  services.load_vthp_config(config);
}

// Returns 1 when the subcommand is one it handles itself, even if the data was too short or
// refused and nothing changed. A 0 can only come from the strip-count step or from a subcommand
// that no step takes.
int Apply_general_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                                int length) {
  if (!config) return 0;
  // With the length at 0 the size checks below fail before the null pointer would be read.
  if (!data) length = 0;
  switch (subcommand) {
    // Discards what earlier records stored, including the lists, so it belongs ahead of the
    // records whose values should last.
    case 0:
      Set_terminal_config_defaults(config);
      return 1;
    // One byte sets two fields, which a table row cannot do.
    case 5:
      if (Config_data_fits(0, subcommand, length, 1)) {
        config->KeyClick = data[0];
        config->VtKeyClick = data[0];
      }
      return 1;
    case 124:
      Add_scan_handler_value(config, data, length);
      return 1;
    case 128:
      // The number of added items is ignored: a text with an invalid item keeps the items before
      // it and still counts as handled.
      Parse_scan_item_definitions(&config->ScanItemList, data, length);
      return 1;
    case 130:
      if (Config_data_fits(0, subcommand, length, 1)) {
        // Stored as a signed value, so the byte 0xFF becomes -1. Clearing the Auto flag marks the
        // size as set explicitly.
        config->ScreenSizeSetting130 = static_cast<int8_t>(data[0]);
        config->ScreenSizeAuto130 = 0;
      }
      return 1;
    case 131:
      if (Config_data_fits(0, subcommand, length, 1)) {
        config->ScreenSizeSetting131 = data[0];
        config->ScreenSizeAuto131 = 0;
      }
      return 1;
    case 168:
      // Writes to a global of the active session, not to config. Without a session in 0 to 3 the
      // record is accepted but has no effect.
      if (Config_data_fits(0, subcommand, length, 1) && g_nActiveSession >= 0 &&
          g_nActiveSession < 4) {
        g_abSessionSetting168[g_nActiveSession] = data[0];
      }
      return 1;
    case 185:
    case 186:
    case 187:
    case 189:
      if (Config_data_fits(0, subcommand, length, 1)) {
        Apply_serial_printer_letter(config, subcommand, data[0]);
      }
      return 1;
    case 228:
      Add_monitor_address(config, data, length);
      return 1;
    default:
      break;
  }
  // The table is searched after the switch, so a row added for a subcommand with its own case
  // above would set a default but never receive a record.
  if (Apply_config_field(config, kGeneralFields, kGeneralFieldCount, 0, subcommand, data, length)) {
    return 1;
  }
  if (Config_services().decoders.parse_attribute_maps(config, subcommand, data, length)) return 1;
  // Must stay last among the low subcommands, because everything up to 76 that nobody claimed ends
  // here. An unclaimed higher one, such as 200, returns 0.
  if (subcommand <= 76) return Apply_scan_strip_config_record(config, subcommand, data, length);
  return 0;
}

namespace {
// Reads g_pSettings at each call, so the screen view follows when another record is put in use.
const TerminalConfig* Screen_view_settings() { return g_pSettings; }
// The variable exists only for its initialiser, which registers the function above during static
// initialisation; the comma expression then yields true.
[[maybe_unused]] const bool g_screenViewSettingsEntry = (Screen_view_host().settings = &Screen_view_settings, true);
}  // namespace
