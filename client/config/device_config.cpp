/*
 * Applies the records of command groups 4 to 9 and restores each group's defaults. A table per
 * group ties a subcommand to a field, its kind and its default, and the same table drives both the
 * reset and the applying of single records. Subcommands that need more than a plain store are
 * picked out before the table is searched; groups 4 and 9 pass what is left to the shell's
 * decoders, and group 6 asks the shell first. Most values land in the TerminalConfig, but group 5
 * fills the global g_ComDataConfig and a few others set globals too. Records take effect in the
 * order given, so the defaults must be set before the first one.
 */
#include "client/config/device_config.h"

#include <cstdlib>
#include <cstring>

#include "client/config/config_fields.h"
#include "client/config/config_services.h"
#include "client/runtime/key_text.h"
#include "shared/log/logging.h"
#include "client/runtime/session_redisplay.h"
#include "client/config/scan_config.h"
#include "client/runtime/startup_state.h"

namespace {

// These shorthands fix the structure a row belongs to, so a row shows just subcommand, kind,
// member and default. They are undefined after the last table to keep such short names out of the
// code below.
#define F(sub, kind, field, def) QX_CFG(TerminalConfig, sub, kind, field, def)
#define KEPT(sub, kind, field) QX_CFG_KEPT(TerminalConfig, sub, kind, field)
#define TEXT_ROW(sub, kind, field, text) QX_CFG_TEXT(TerminalConfig, sub, kind, field, text)
#define TEXT_LENGTH_ROW(sub, field, text) QX_CFG_TEXT_LENGTH(TerminalConfig, sub, field, text)
#define COM(sub, kind, field, def) QX_CFG(ComDataConfig, sub, kind, field, def)

// Group 4. Subcommands 0, 6, 9, 20, 35 and 37 have no row because Apply_vthp_config_record handles
// them before it searches here; a row added for one of them would set a default but its records
// would not reach it. VtAnswerbackText is filled by row 38 and also by subcommand 9, so the later
// record wins.
constexpr ConfigField kVthpFields[] = {
    F(1, CFG_U8, Ibm5250AttributeSetting, 0),
    F(2, CFG_U8, VtParserSetting2, 0),
    F(3, CFG_U8, VtParserSetting3, 0),
    F(4, CFG_U8, VtSetting4, 0),
    F(5, CFG_U8, VtMessageRowSetting, 0),
    F(7, CFG_U8, VtParserSetting7, 0),
    F(8, CFG_U8, VtSetting8, 0),
    F(11, CFG_U8, VtSetting11, 1),
    F(12, CFG_U8, VtSetting12, 0),
    KEPT(13, CFG_U8, DataIdentifierOption),
    F(21, CFG_U8, VtSetting21, 0),
    F(22, CFG_U8, VtSetting22, 0),
    F(23, CFG_U8, VtSetting23, 27),
    TEXT_LENGTH_ROW(24, VtInitText, "\r"),
    F(25, CFG_U8, VtHotSpotSetting, 0),
    F(26, CFG_U8, VtSetting26, 0),
    F(33, CFG_U8, VtKeySendSetting, 0),
    F(36, CFG_U16, VtKeyValue, 27),
    TEXT_ROW(38, CFG_TEXT, VtAnswerbackText, ""),
    F(39, CFG_U8, VtSetting39, 0),
    F(40, CFG_U8, VtSetting40, 62),
    F(41, CFG_U8, VtSetting41, 60),
    F(42, CFG_U8, VtSendSetting, 0),
    F(43, CFG_U8, VtSetting43, 0),
    F(44, CFG_U8, DefaultColourSetting44, 0),
    F(45, CFG_U8, DefaultColourSetting45, 0),
    F(46, CFG_U8, VtColour46, 0),
    F(47, CFG_U8, VtColour47, 0),
    F(48, CFG_U8, VtColour48, 0),
    F(49, CFG_U8, VtColour49, 0),
    F(50, CFG_U8, VtColour50, 0),
    F(51, CFG_U8, VtColour51, 0),
    F(52, CFG_U8, VtColour52, 0),
    F(53, CFG_U8, VtColour53, 0),
    F(54, CFG_U8, Ibm3270Colour54, 0),
    F(55, CFG_U8, Ibm3270Colour55, 0),
    F(56, CFG_U8, Ibm5250Colour56, 0),
    F(57, CFG_U8, MessageBoxColour57, 0),
    F(58, CFG_U8, MessageBoxColour58, 0),
    F(59, CFG_U8, CursorSetting59, 0),
    F(60, CFG_U8, CursorSetting60, 0),
    F(61, CFG_U8, ScreenRows, 24),
    F(62, CFG_U8, ScreenColumns, 80),
    F(63, CFG_U8, CellDrawSetting, 0),
    F(64, CFG_U8, VtAnsiMode, 0),
    F(65, CFG_U8, Ibm3270Colour65, 2),
    F(66, CFG_U8, Ibm3270Colour66, 1),
    F(67, CFG_U8, Ibm3270Colour67, 6),
    F(68, CFG_U8, Ibm3270Colour68, 15),
    F(69, CFG_U8, VtSgrSetting69, 0),
    F(70, CFG_U8, VtSgrSetting70, 0),
    TEXT_LENGTH_ROW(71, VtPrivateUseText, ""),
};
// Checked while compiling, so a row that breaks the table's rules stops the build instead of
// misplacing a value at run time.
static_assert(Config_fields_are_consistent(kVthpFields));

// Group 5, whose rows address ComDataConfig and not TerminalConfig. Subcommands 3 and 22 both
// write ComBaudIndex: the later record wins, and the two rows must keep the same default (7) so
// that the reset does not depend on row order.
constexpr ConfigField kComFields[] = {
    COM(1, CFG_U8_TO_U32, ComDataMode, 0),
    COM(2, CFG_U8, ComPort, 0),
    COM(3, CFG_U8_TO_U32, ComBaudIndex, 7),
    COM(4, CFG_U8_TO_U32, ComParityIndex, 4),
    COM(5, CFG_U8_TO_U32, ComDataBitsCode, 1),
    COM(6, CFG_U8_TO_U32, ComTwoStopBits, 0),
    COM(7, CFG_U8, ComAndMask, 255),
    COM(8, CFG_U8, ComFraming, 0),
    COM(9, CFG_U8, ComStartChar, 2),
    COM(10, CFG_U8, ComEndChar, 3),
    COM(11, CFG_U16, ComGapMs, 50),
    COM(12, CFG_U8_TO_U32, ComDestination, 0),
    COM(13, CFG_U8, ComHexMode, 0),
    QX_CFG_TEXT(ComDataConfig, 14, CFG_TEXT, ComCommandMarker, "OUTCOM"),
    COM(15, CFG_U8, ComCommandRow, 2),
    COM(16, CFG_U8, ComCommandColumn, 0),
    COM(17, CFG_U8, ComTimedDelivery, 0),
    COM(18, CFG_U16, ComKeyCode, 0),
    COM(19, CFG_U8_TO_U32, ComHandshake, 0),
    COM(20, CFG_U8, ComDiscardNul, 0),
    COM(21, CFG_U8, ComNoDsr, 0),
    COM(22, CFG_U8_TO_U32, ComBaudIndex, 7),
};
static_assert(Config_fields_are_consistent(kComFields));

// Group 6. Subcommand 16 carries a list and is parsed apart from these rows. The read and clear
// keys have no row either, so Set_rfid_config_defaults resets them by hand.
constexpr ConfigField kRfidFields[] = {
    F(1, CFG_U8, RfidEnabled, 0),
    F(4, CFG_U8, RfidSetting4, 1),
    F(5, CFG_U16, RfidSetting5, 0),
    F(6, CFG_U8, RfidConfigSetting6, 1),
    F(7, CFG_U8, RfidTagSetting7, 0),
    F(8, CFG_U16, RfidTagSetting8, 200),
    F(9, CFG_U8, RfidFieldSetting, 0),
    F(10, CFG_U8, RfidWorkSetting10, 0),
    F(11, CFG_U8, RfidDeviceSetting, 0),
    F(12, CFG_U8, RfidStripStart, 0),
    F(13, CFG_U8, RfidStripEnd, 0),
    TEXT_LENGTH_ROW(14, RfidPrefixText, ""),
    TEXT_LENGTH_ROW(15, RfidSuffixText, ""),
    F(17, CFG_U16, RfidWorkSetting17, 200),
    F(18, CFG_U16, RfidScanSetting18, 0),
    F(19, CFG_U8, RfidConfigSetting19, 0),
    F(20, CFG_U8, RfidConfigSetting20, 0),
    F(21, CFG_U8, RfidWorkSetting21, 0),
    F(22, CFG_U8, RfidConfigSetting22, 0),
};
static_assert(Config_fields_are_consistent(kRfidFields));

// Group 7 is described by its rows alone: no subcommand is treated specially, so a new plain
// setting needs just a row here and its field.
constexpr ConfigField kSshFields[] = {
    F(1, CFG_U8, SshProt, 2),
    F(2, CFG_U8, SshCompression, 0),
    F(3, CFG_U16, SshRekeyTime, 60),
    TEXT_ROW(4, CFG_TEXT, SshRekeyBytes, "1G"),
    F(5, CFG_U8, SshAuthTis, 0),
    F(6, CFG_U8, SshAuthKi, 1),
    F(7, CFG_U8, SshChangeUsername, 0),
    F(8, CFG_U8, SshBugIgnore1, 0),
    F(9, CFG_U8, SshBugPlainPw1, 0),
    F(10, CFG_U8, SshBugHmac2, 0),
    F(11, CFG_U8, SshBugDeriveKey2, 0),
    F(12, CFG_U8, SshBugRsaPad2, 0),
    F(13, CFG_U8, SshBugPkSessId2, 0),
    F(14, CFG_U8, SshBugRekey2, 0),
};
static_assert(Config_fields_are_consistent(kSshFields));

// Group 8. Subcommands 12, 22 and 24 are missing because their texts live on the heap and are
// replaced by Replace_heap_text, while the texts in rows 9 and 32 are stored through the table.
constexpr ConfigField kWebFields[] = {
    F(1, CFG_U8, WebStatusSetting1, 1),
    F(2, CFG_U8, WebStatusSetting2, 1),
    F(3, CFG_U8, WebOption3, 1),
    F(4, CFG_U8, WebOption4, 0),
    F(5, CFG_U8, WebOption5, 1),
    F(6, CFG_U8, WebOption6, 1),
    F(7, CFG_U8, WebOption7, 1),
    F(8, CFG_U8, WebConnectSetting, 1),
    TEXT_ROW(9, CFG_TEXT, WebText9, ""),
    F(10, CFG_U8, WebOption10, 0),
    F(11, CFG_U8, WebOption11, 0),
    F(13, CFG_U8, WebOption13, 1),
    F(14, CFG_U8_MINUS_1, nWebDefaultZoomLevel, -1),
    F(15, CFG_U8, WebOption15, 1),
    F(16, CFG_U8, WebOption16, 0),
    F(17, CFG_U8, WebOption17, 1),
    F(18, CFG_U8, WebOption18, 1),
    F(19, CFG_U8, WebOption19, 1),
    F(20, CFG_U8, WebOption20, 0),
    F(21, CFG_U8, WebScanSetting21, 0),
    F(23, CFG_U8, WebOption23, 0),
    F(25, CFG_U8, WebOption25, 0),
    F(26, CFG_U8, WebKeySetting, 0),
    F(27, CFG_U8, WebScanSetting27, 0),
    KEPT(30, CFG_U8, WebOption30),
    F(31, CFG_U8, WebOption31, 0),
    TEXT_ROW(32, CFG_TEXT, WebText32, ""),
    F(34, CFG_U8, WebOption34, 0),
    F(35, CFG_U16, nWebDefaultZoomLevelScaling, 100),
    F(38, CFG_U8, WebOption38, 0),
    F(39, CFG_U16, WebOption39, 30),
    F(40, CFG_U16, WebOption40, 30),
};
static_assert(Config_fields_are_consistent(kWebFields));

// Group 9. Subcommands 13, 30, 32, 36, 37, 57 and 70 are handled in Apply_network_config_record
// before this table is searched. A subcommand found in neither place goes on to the shell's
// decoder, so adding a row here takes that subcommand away from the decoder.
constexpr ConfigField kNetworkFields[] = {
    TEXT_ROW(10, CFG_TEXT_TO_ZERO, DisconnectText, ""),
    F(11, CFG_U8_TO_U32, StatusCursorSetting, 0),
    F(12, CFG_U8, WindowLayoutSetting, 0),
    F(14, CFG_U8, OnScreenKeyboardSetting, 0),
    F(15, CFG_U32, NetworkSetting15, 500),
    F(16, CFG_U8, NetworkSetting16, 0),
    F(17, CFG_U8, NetworkSetting17, 1),
    F(18, CFG_U32, NetworkSetting18, 200),
    F(19, CFG_U8, NetworkSetting19, 1),
    F(20, CFG_U8, NetworkSetting20, 0),
    F(21, CFG_U8, NetworkSetting21, 0),
    F(22, CFG_U8, NetworkSetting22, 0),
    F(23, CFG_U8, NetworkSetting23, 0),
    F(24, CFG_U32, NetworkLogMaxSize, 1024),
    F(25, CFG_U8, Dspt5250Setting, 1),
    F(26, CFG_U8, NetworkSetting26, 0),
    F(27, CFG_U8, NetworkSetting27, 0),
    F(28, CFG_U8, NetworkSetting28, 6),
    F(29, CFG_U8, CursorDrawSetting, 0),
    F(31, CFG_U8, ConnectScreenSetting, 0),
    F(33, CFG_U8, NetworkSetting33, 1),
    F(34, CFG_U8, NetworkSetting34, 1),
    F(35, CFG_U8, NetworkSetting35, 1),
    F(38, CFG_U8, NetworkSetting38, 0),
    F(39, CFG_U16, SessionInitLimit, 30),
    F(40, CFG_U8, ScanQueueSetting, 0),
    F(41, CFG_U16, NetworkSetting41, 300),
    F(42, CFG_U8, NetworkSetting42, 0),
    F(43, CFG_U8, NetworkSetting43, 0),
    F(44, CFG_U8, NetworkSetting44, 1),
    F(45, CFG_U16, NetworkSetting45, 250),
    F(46, CFG_U16, NetworkSetting46, 0),
    F(47, CFG_U8, NetworkSetting47, 0),
    F(48, CFG_U8, NetworkSetting48, 2),
    TEXT_ROW(49, CFG_TEXT, ConnectScreenText, ""),
    F(50, CFG_U8, DoubleByteEnabled, 1),
    F(51, CFG_U8, NetworkSetting51, 0),
    F(52, CFG_U8, NetworkSetting52, 1),
    F(53, CFG_U8, NetworkSetting53, 0),
    F(54, CFG_U8, MainLoopSetting54, 1),
    F(55, CFG_U32, ScanDataSetting55, 0),
    F(56, CFG_U8, HotSpotsEnabled, 1),
    F(58, CFG_U32, NetworkSetting58, 0),
    F(59, CFG_U32, ScanQueueSize, 0),
    F(62, CFG_U8, MainWindowSetting62, 0),
    F(63, CFG_U32, NoConnectionTimeout, 0),
    F(64, CFG_U32, ExitInactivityTimeout, 0),
    F(65, CFG_U8, ScreenOrientation, 0),
    F(66, CFG_U8, ScanDataSetting66, 0),
    F(67, CFG_U8, FontSizeSetting, 0),
    F(68, CFG_U16, ScriptSetting68, 1820),
    F(69, CFG_U32, ScriptSetting69, 0),
    F(71, CFG_U8, ToneSetting, 0),
    F(72, CFG_U8, ForegroundSetting72, 0),
    F(73, CFG_U8, MainWindowSetting73, 0),
    F(74, CFG_U8, StatusIcon74, 0),
    F(75, CFG_U8, WirelessCheckSetting, 0),
    F(76, CFG_U32, PingSetting76, 100),
    TEXT_ROW(151, CFG_TEXT, PingText, ""),
    F(152, CFG_U16, PingSetting152, 10),
    F(153, CFG_U16, PingSetting153, 5),
    F(154, CFG_U8, PingSetting154, 2),
    F(155, CFG_U8, PingSetting155, 2),
    F(156, CFG_U8, SessionMenuSetting156, 0),
    TEXT_ROW(157, CFG_TEXT, CurrentConfigPassword, ""),
    F(158, CFG_U8, SessionMenuSetting158, 0),
    F(159, CFG_U8, Ibm5250FieldSetting, 0),
    TEXT_LENGTH_ROW(160, PrintEndText, ""),
    F(161, CFG_U32, PrinterTimeout, 60),
    F(162, CFG_U8, StatusMessageSetting, 0),
    F(163, CFG_U8, Ibm5250AidSetting, 0),
    F(164, CFG_U8, GeneralSetting9x164, 0),
    F(165, CFG_U32, KeyConversionSetting, 0),
    F(166, CFG_U16_HIGH_FIRST, OnScreenKeyboardKey, 0),
    F(167, CFG_U8, DisconnectMemoryThreshold, 0),
    F(168, CFG_U8, ExitMemoryThreshold, 0),
    F(169, CFG_U16, ScreenActionSetting, 0),
    F(170, CFG_U8, ForegroundSetting170, 0),
};
static_assert(Config_fields_are_consistent(kNetworkFields));

#undef F
#undef KEPT
#undef TEXT_ROW
#undef TEXT_LENGTH_ROW
#undef COM

// Manufacturer whose devices start with a scan-data delay.
constexpr DWORD kScanDelayManufacturer = 0x0082;
// Replaces the table's default of 0 for ScanDataSetting55 on those devices. It is a starting
// value, not a minimum: a later 9/55 record still overrides it.
constexpr DWORD kScanDelayDefault = 5000;

// Handles 4/9. The first byte selects the source: 0 means the rest of the record is the text
// itself, 1 the IP address and 2 the MAC address, followed by one byte that says how many trailing
// address bytes to use. The data 2, 3 therefore gives the last three MAC bytes as six hexadecimal
// digits and a carriage return.
void Set_answerback(TerminalConfig* config, const BYTE* data, int length) {
  // The selector is read next, so a record without data has to stop here.
  if (!Config_data_fits(4, 9, length, 1)) return;
  BYTE selector = data[0];
  if (selector == 0) {
    Copy_config_text(config->VtAnswerbackText, sizeof config->VtAnswerbackText, data + 1,
                     length - 1, false, 4, 9);
    return;
  }
  // The address forms are exactly two bytes long. Another length or selector leaves the answerback
  // as it was.
  if ((selector != 1 && selector != 2) || length != 2) return;
  BYTE mac[6];
  DWORD ip = Config_services().get_device_addresses(mac);
  // The address in network byte order: its bytes as they lie in memory.
  BYTE ipBytes[4];
  memcpy(ipBytes, &ip, sizeof ipBytes);
  // The text is built in a local buffer of the field's own size, so a refusal by
  // Format_device_answerback leaves the previous answerback in place.
  char text[sizeof config->VtAnswerbackText];
  if (Format_device_answerback(selector, data[1], ipBytes, mac, text, sizeof text) >= 0) {
    memcpy(config->VtAnswerbackText, text, sizeof text);
  }
}

// 4/35: five bytes kept by the first such record only.
void Keep_vt_device_bytes(const BYTE* data, int length) {
  // The pointer itself marks that a record has been seen. Even a record without data allocates the
  // block, and so shuts out later ones.
  if (g_pVtDeviceBytes) return;
  g_pVtDeviceBytes = static_cast<BYTE*>(calloc(1, 5));
  if (!g_pVtDeviceBytes) return;
  // The copy is held between 0 and 5 bytes. Three data bytes fill the first three places and
  // calloc leaves the other two zero; of eight, the last three are dropped.
  memcpy(g_pVtDeviceBytes, data, static_cast<size_t>(length < 5 ? (length > 0 ? length : 0) : 5));
}

// Replaces a heap text of the record, unless a session is being
// redisplayed after its emulation closed.
void Replace_heap_text(char** text, const BYTE* data, int length) {
  if (g_bSessionRedisplayAfterClose) return;
  // The field must hold null or a heap pointer, and the new data must not point into the old text,
  // which is gone before the copy is made.
  free(*text);
  *text = Duplicate_config_text(data, length);
}

// Handles 9/37: each record appends one key, so several records build up the list until the
// group's defaults clear it. The count rises only after every check has passed, so a refused text
// uses no slot.
void Add_system_pass_key(TerminalConfig* config, const BYTE* data, int length) {
  // Keeps the append below inside the array; further keys are dropped without a log line.
  if (config->SystemPassKeyCount >= kMaxSystemPassKeys) return;
  int32_t key = 0;
  BYTE modifier = 0;
  if (!data || !Parse_key_text(reinterpret_cast<const char*>(data), length, &key, &modifier)) return;
  if (key == 0) return;
  // The entry stores the key in one byte. Without this check 0x170 would be cut to 0x70 and name a
  // different key.
  if (key < 0 || key > 0xFF) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, kLogConfigMask, "System key code 0x%X is not a key byte: ignored",
               static_cast<unsigned>(key));
    }
    return;
  }
  SystemPassKey& entry = config->SystemPassKeys[config->SystemPassKeyCount++];
  entry.key = static_cast<BYTE>(key);
  entry.modifier = modifier;
}

void Set_network_log_path(const BYTE* data, int length) {
  char path[260];
  Copy_config_text(path, sizeof path, data, length, true, 9, 13);
  // The path lives on this function's stack, so the service may use the pointer only during the
  // call and must copy the text to keep it.
  Config_services().set_network_log_file(path);
}

}  // namespace

// Writes the last `count` bytes of the address, three decimal digits each for the IP address or
// two hexadecimal digits each for the MAC, then a carriage return and the terminator. The result
// is the length with the carriage return but without the terminator, or -1 when nothing was
// written. With selector 1, count 2 and final bytes 1 and 20 the text is 001020 plus the carriage
// return, and the result is 7.
int Format_device_answerback(int selector, int count, const BYTE ip[4], const BYTE mac[6],
                             char* out, int size) {
  if (!out || size <= 0 || (selector != 1 && selector != 2)) return -1;
  const BYTE* address = selector == 1 ? ip : mac;
  int addressLength = selector == 1 ? 4 : 6;
  int digits = selector == 1 ? 3 : 2;
  // A count of 0 or less is not an error: the text is then the carriage return alone and the
  // result 1.
  if (count < 0) count = 0;
  if (count > addressLength) {
    if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, kLogConfigMask, "Answerback of the last %d address bytes: %d used",
               count, addressLength);
    }
    count = addressLength;
  }
  // Two places are needed beyond the digits, for the carriage return and the terminator. A full
  // address takes 12 digits in either form (4 times 3 or 6 times 2), so it needs a size of at
  // least 14.
  if (count * digits + 1 >= size) return -1;
  int written = 0;
  // Starts `count` bytes before the end: 2 of the 6 MAC bytes are those at index 4 and 5.
  for (int i = addressLength - count; i < addressLength; ++i) {
    // A null address prints as zeros, so the text keeps its expected length.
    BYTE b = address ? address[i] : 0;
    // Every byte fills exactly its 3 or 2 digits, as 255 is the largest value. With the size check
    // above nothing is cut off, and the returned count can be used as the next offset.
    written += qx_snprintf(out + written, static_cast<size_t>(size - written),
                           selector == 1 ? "%03u" : "%02X", b);
  }
  // Overwrites the terminator left by the last formatted byte, hence the new one after it.
  out[written++] = '\r';
  out[written] = '\0';
  return written;
}

// Releases the four texts that the record owns on the heap. Setting the pointers to null lets this
// run twice, or be followed by the default setters, which free the same fields.
void Free_heap_config_texts(TerminalConfig* config) {
  if (!config) return;
  free(config->UnableToConnectText);
  free(config->WebHeapText22);
  free(config->WebHeapText24);
  free(config->VoiceScreenText);
  config->UnableToConnectText = nullptr;
  config->WebHeapText22 = nullptr;
  config->WebHeapText24 = nullptr;
  config->VoiceScreenText = nullptr;
}

// Runs for a fresh record and again for every 4/0 record. FieldExitMode and the globals set by
// subcommands 35 and 37 have no row and keep their values.
void Set_vthp_config_defaults(TerminalConfig* config) {
  if (!config) return;
  Set_config_field_defaults(config, kVthpFields, Config_field_count(kVthpFields));
  config->VtKeyClick = 0;
  Config_services().decoders.termcfg_hook(0);
}

void Set_com_data_defaults(ComDataConfig* com) {
  if (!com) return;
  Set_config_field_defaults(com, kComFields, Config_field_count(kComFields));
  // The two state fields have no subcommand, so the table does not reach them.
  com->ComState1 = 0;
  com->ComState2 = 0;
}

// The keys are cleared one by one because the table has no rows for them. RfidItemList, filled by
// subcommand 16, is not touched here.
void Set_rfid_config_defaults(TerminalConfig* config) {
  if (!config) return;
  Set_config_field_defaults(config, kRfidFields, Config_field_count(kRfidFields));
  config->RfidReadKey = 0;
  config->RfidReadKeyModifier = 0;
  config->RfidClearKey = 0;
  config->RfidClearKeyModifier = 0;
}

void Set_ssh_config_defaults(TerminalConfig* config) {
  if (config) Set_config_field_defaults(config, kSshFields, Config_field_count(kSshFields));
}

// Frees the old texts of subcommands 22 and 24, so a new record must have these pointers set to
// null before its first call. UnableToConnectText is also set by a group 8 record, but
// Set_network_config_defaults is what clears it.
void Set_web_config_defaults(TerminalConfig* config) {
  if (!config) return;
  Set_config_field_defaults(config, kWebFields, Config_field_count(kWebFields));
  free(config->WebHeapText22);
  free(config->WebHeapText24);
  config->WebHeapText22 = nullptr;
  config->WebHeapText24 = nullptr;
}

void Set_network_config_defaults(TerminalConfig* config) {
  if (!config) return;
  Set_config_field_defaults(config, kNetworkFields, Config_field_count(kNetworkFields));
  // Has to follow the table defaults, which would put the field back to 0. The manufacturer is the
  // upper half of the device type: 0x00820001 shifted right by 16 gives 0x0082 and matches.
  if ((g_dwDeviceType >> 16) == kScanDelayManufacturer) config->ScanDataSetting55 = kScanDelayDefault;
  config->BitMaskSetting = 0;
  memset(config->SystemPassKeys, 0, sizeof config->SystemPassKeys);
  // The count goes back to 0 together with the entries, since Add_system_pass_key uses it as the
  // next free index.
  config->SystemPassKeyCount = 0;
  // A global, not a field: resetting one record changes it for the whole process.
  g_bGlobalSetting9x30 = 0;
  // These pointers must be null or heap memory on entry, as in the web defaults.
  // UnableToConnectText is set by 8/12, so resetting group 9 drops a text that came from group 8.
  free(config->UnableToConnectText);
  free(config->VoiceScreenText);
  config->UnableToConnectText = nullptr;
  config->VoiceScreenText = nullptr;
}

// Tries the special subcommands, then the table, then the shell. The special cases answer 1 even
// when their data is too short to use, because the subcommand itself is known.
int Apply_vthp_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                             int length) {
  if (!config) return 0;
  // Null data counts as empty, so the length checks below also keep a null pointer from being
  // read.
  if (!data) length = 0;
  switch (subcommand) {
    case 0:
      // Resets the group in the middle of a walk: group 4 fields set by earlier records return to
      // their defaults, and records after this one build on those.
      Set_vthp_config_defaults(config);
      return 1;
    case 6:
      // Works in one direction: a nonzero byte sets mode 2, while zero leaves the mode as it is
      // and does not switch it off.
      if (Config_data_fits(4, subcommand, length, 1) && data[0] != 0) config->FieldExitMode = 2;
      return 1;
    case 9:
      Set_answerback(config, data, length);
      return 1;
    case 20:
      // Accepted without any effect, so it is not reported as unknown.
      return 1;
    case 35:
      Keep_vt_device_bytes(data, length);
      return 1;
    case 37:
      if (Config_data_fits(4, subcommand, length, 1)) g_bVtGlobalSetting37 = data[0];
      return 1;
    default:
      break;
  }
  if (Apply_config_field(config, kVthpFields, Config_field_count(kVthpFields), 4, subcommand, data, length)) {
    return 1;
  }
  // The shell's answer becomes the result; with the default service that is 0, an unknown
  // subcommand.
  return Config_services().decoders.ignore_vthp_setting(subcommand, data, length);
}

int Apply_com_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                            int length) {
  // The values go to the one global port configuration and `config` is not used, so records
  // applied for different configurations overwrite each other here.
  return Apply_config_field(&g_ComDataConfig, kComFields, Config_field_count(kComFields), 5, subcommand,
                            data, data ? length : 0);
}

int Apply_rfid_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                             int length) {
  if (!config) return 0;
  if (!data) length = 0;
  // The hotkey decoder comes first and may claim any subcommand. One that it takes reaches neither
  // the item list nor the table, even if a row exists for it.
  if (Config_services().decoders.apply_hotkey_setting(config, subcommand, data, length)) return 1;
  if (subcommand == 16) {
    Parse_scan_item_definitions(&config->RfidItemList, data, length);
    return 1;
  }
  return Apply_config_field(config, kRfidFields, Config_field_count(kRfidFields), 6, subcommand, data, length);
}

int Apply_ssh_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                            int length) {
  if (!config) return 0;
  return Apply_config_field(config, kSshFields, Config_field_count(kSshFields), 7, subcommand, data,
                            data ? length : 0);
}

int Apply_web_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                            int length) {
  if (!config) return 0;
  if (!data) length = 0;
  switch (subcommand) {
    case 12:
      // Like the other two heap texts, this one is left unchanged while a session is being
      // redisplayed, yet the record still counts as taken.
      Replace_heap_text(&config->UnableToConnectText, data, length);
      return 1;
    case 22:
      Replace_heap_text(&config->WebHeapText22, data, length);
      return 1;
    case 24:
      Replace_heap_text(&config->WebHeapText24, data, length);
      return 1;
    default:
      break;
  }
  if (!Apply_config_field(config, kWebFields, Config_field_count(kWebFields), 8, subcommand, data, length)) {
    return 0;
  }
  // Logged after the table has stored the value, so the line shows what the field now holds and
  // not the raw data byte.
  if (subcommand == 14 && Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, kLogConfigMask, "Setting pConfig->nWebDefaultZoomLevel: %d",
             config->nWebDefaultZoomLevel);
  }
  if (subcommand == 35 && Log_enabled(LOG_VERBOSE)) {
    Log_line(LOG_VERBOSE, kLogConfigMask, "Setting pConfig->nWebDefaultZoomLevelScaling: %d",
             config->nWebDefaultZoomLevelScaling);
  }
  return 1;
}

// Follows the same order as group 4: special subcommands, table, shell. Several of the special
// ones act on the log, the printer or a global and leave no trace in `config`.
int Apply_network_config_record(TerminalConfig* config, BYTE subcommand, const BYTE* data,
                                int length) {
  if (!config) return 0;
  if (!data) length = 0;
  switch (subcommand) {
    case 13:
      Set_network_log_path(data, length);
      return 1;
    case 30:
      if (Config_data_fits(9, subcommand, length, 1)) g_bGlobalSetting9x30 = data[0];
      return 1;
    case 32:
      // The first printer stays: a record that names another one is taken but ignored once a TCP
      // printer is configured.
      if (!Config_services().tcp_printer_configured())
        Config_services().select_tcp_printer(reinterpret_cast<const char*>(data), length);
      return 1;
    case 36:
      // The byte is a bit number, not a mask: 3 stores 0x08. Only 0 to 7 fit the one-byte field,
      // so a larger number leaves it unchanged. Each record replaces the mask, so bits from
      // several records do not add up.
      if (Config_data_fits(9, subcommand, length, 1) && data[0] <= 7) {
        config->BitMaskSetting = static_cast<BYTE>(1u << data[0]);
      }
      return 1;
    case 37:
      Add_system_pass_key(config, data, length);
      return 1;
    case 57:
      if (Config_data_fits(9, subcommand, length, 1)) Config_services().set_network_log_append(data[0]);
      return 1;
    case 70:
      Replace_heap_text(&config->VoiceScreenText, data, length);
      return 1;
    default:
      break;
  }
  if (Apply_config_field(config, kNetworkFields, Config_field_count(kNetworkFields), 9, subcommand, data,
                         length)) {
    return 1;
  }
  // Reached just by subcommands without a case or a row; the shell decides whether the record
  // counts as known.
  return Config_services().decoders.apply_vthp_setting(config, subcommand, data, length);
}
