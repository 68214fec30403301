/*
 * Lays the terminal configuration out as a fixed 9328-byte image whose format does not depend on
 * how the compiler pads the record or how wide its pointers are. A table built at compile time
 * describes the fields: helpers record where each one sits in the live record, the parts are
 * joined in image order, and one pass then gives every entry its image offset. At run time the
 * writer walks that table, copying numbers out in little-endian form and pointers as 32-bit
 * values. The table is constant and is also handed out to callers, so both see the same layout.
 */
#include "client/config/terminal_config_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "client/config/terminal_config.h"

namespace {

// Describes one member by its type and its byte offset in the live record. The image offset stays
// 0 here because it depends on the fields before it, and Place fills it in later. Array extents
// are stripped to find the element type, so a char[21] gives size 21 with element size 1, and a
// WORD[4] gives size 8 with element size 2. The record offset is stored in 16 bits, so a member
// must lie below 65536.
template <class Member>
constexpr ConfigImageField Config_field(const char* name, size_t sourceOffset) {
  using Element = std::remove_all_extents_t<Member>;
  // A pointer takes a 4-byte slot whatever its width in this build, and element size 0 marks it
  // for Place and for the image writer. The test looks at the element type, so a member listed
  // here should be a single pointer: an array of pointers would also get just one slot.
  if constexpr (std::is_pointer_v<Element>) {
    return {name, 0, 4, uint16_t(sourceOffset), 0};
  } else {
    // The size is that of the whole member and the element size that of one item, so the first is
    // always a whole multiple of the second. The writer's element loop depends on this to end
    // exactly at the field's end.
    return {name, 0, uint16_t(sizeof(Member)), uint16_t(sourceOffset), uint8_t(sizeof(Element))};
  }
}

// Takes type, name and offset from one spelling of the member, so the three cannot drift apart,
// and a member that is renamed or removed in the record stops the build here. A changed member
// type changes the entry's size, and with it possibly the image offsets of the fields after it.
#define QX_CONFIG_FIELD(name) \
  Config_field<decltype(TerminalConfig::name)>(#name, offsetof(TerminalConfig, name))

// A field of a record nested in the configuration `base` bytes in.
#define QX_NESTED_FIELD(type, member, base) \
  Config_field<decltype(type::member)>(#member, (base) + offsetof(type, member))

// Concatenates the field arrays in argument order, which becomes the order of the image. The
// result's length is the sum of the parts' lengths, so at least one part is needed.
template <size_t... N>
constexpr auto Join(const std::array<ConfigImageField, N>&... parts) {
  std::array<ConfigImageField, (N + ...)> out{};
  // Index of the next free entry. The fold over the comma operator runs strictly left to right and
  // advances it after each copy: with parts of 3 and 2 entries, the first fills 0 to 2 and the
  // second starts at 3.
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

// The scanner's symbology table: its count, then each entry's fields.
constexpr auto Symbology_table_fields() {
  // Offsets given to the nested-field macro are relative to the nested record, so this base turns
  // them into offsets from the start of TerminalConfig, which is what the writer reads from.
  constexpr size_t base = offsetof(TerminalConfig, SymbologyTable);
  // Must equal the number of fields listed for an entry below. It sizes the result as well as
  // spacing the entries, so adding a field there means raising this too.
  constexpr size_t perEntry = 7;
  // One slot for the count, then seven for each possible entry. Entries up to the maximum are
  // described whatever the count holds at run time, which keeps the offsets of the later fields
  // fixed.
  std::array<ConfigImageField, 1 + kMaxSymbologies * perEntry> out{};
  out[0] = QX_NESTED_FIELD(SymbologyTableRecord, count, base);
  for (size_t n = 0; n < size_t(kMaxSymbologies); ++n) {
    // Steps through the live table with the compiler's own entry size, padding included. Only this
    // source side uses that stride; in the image the entries follow one another by field alignment
    // alone.
    const size_t entry = base + offsetof(SymbologyTableRecord, entries) + n * sizeof(SymbologySettings);
    // The order here is the image order, whatever the order of declaration in SymbologySettings.
    // The names repeat for every entry, so a name alone does not identify one of these fields; its
    // position or offset does.
    const ConfigImageField fields[perEntry] = {
        QX_NESTED_FIELD(SymbologySettings, firstValue, entry), QX_NESTED_FIELD(SymbologySettings, secondValue, entry),
        QX_NESTED_FIELD(SymbologySettings, slots, entry),      QX_NESTED_FIELD(SymbologySettings, name, entry),
        QX_NESTED_FIELD(SymbologySettings, enabled, entry),    QX_NESTED_FIELD(SymbologySettings, option, entry),
        QX_NESTED_FIELD(SymbologySettings, code, entry)};
    // The 1 skips the count in slot 0. Entry 0 fills slots 1 to 7, and entry 2 starts at 1 + 2 * 7
    // = 15 and fills slots 15 to 21.
    std::copy(std::begin(fields), std::end(fields), out.begin() + 1 + n * perEntry);
  }
  return out;
}

// Describes the nested scanner record member by member. Listed as one member it would count as a
// single large element, which the writer, handling elements of 1, 2 or 4 bytes, could not copy.
constexpr auto Scanner_fields() {
  constexpr size_t base = offsetof(TerminalConfig, Scanner);
  auto out = std::to_array<ConfigImageField>({
      QX_NESTED_FIELD(ScannerSettings, bDisableScanner, base),
      QX_NESTED_FIELD(ScannerSettings, bLeaveScannerSettings, base),
      QX_NESTED_FIELD(ScannerSettings, bScanInterval, base),
      QX_NESTED_FIELD(ScannerSettings, dwScanIntervalMs, base),
      QX_NESTED_FIELD(ScannerSettings, bScannerBeeps, base),
      QX_NESTED_FIELD(ScannerSettings, dwBeepValues, base),
      QX_NESTED_FIELD(ScannerSettings, szScannerName, base),
      QX_NESTED_FIELD(ScannerSettings, parameters, base),
      QX_NESTED_FIELD(ScannerSettings, parameter24, base),
      QX_NESTED_FIELD(ScannerSettings, focusMode, base),
      QX_NESTED_FIELD(ScannerSettings, inactivityTimeout, base),
  });
  // Place aligns by element size, which for a narrow first field would let the record begin at an
  // odd offset. Raising the alignment of this one entry moves the start of the whole group: if the
  // field before ended at 4098 and the record's alignment were 4, the group would begin at 4100.
  // The entry must therefore stay first in the list.
  out[0].align = alignof(ScannerSettings);  // the record starts on its own alignment
  return out;
}

// Describes the pass-key array as key and modifier pairs, with every slot up to the maximum
// included whether or not it is in use. The number in use is a separate member,
// SystemPassKeyCount, which the joined table places directly after these pairs.
constexpr auto System_pass_key_fields() {
  constexpr size_t base = offsetof(TerminalConfig, SystemPassKeys);
  std::array<ConfigImageField, kMaxSystemPassKeys * 2> out{};
  for (size_t n = 0; n < size_t(kMaxSystemPassKeys); ++n) {
    // The array starts at the base itself, with no count in front of it, so entry n lies exactly n
    // whole records further on.
    const size_t entry = base + n * sizeof(SystemPassKey);
    // Each entry takes two neighbouring slots: entry 0 fills 0 and 1, entry 3 fills 6 and 7.
    out[2 * n] = QX_NESTED_FIELD(SystemPassKey, key, entry);
    out[2 * n + 1] = QX_NESTED_FIELD(SystemPassKey, modifier, entry);
  }
  return out;
}

// Gives each field its image offset in a single pass, so an offset depends on every field before
// it. It must run on the joined table rather than on the separate parts, since each call starts
// again at 0. The array is passed by value and the changed copy returned, which lets the whole
// step run at compile time.
template <size_t N>
constexpr std::array<ConfigImageField, N> Place(std::array<ConfigImageField, N> fields) {
  uint32_t at = 0;
  for (ConfigImageField& field : fields) {
    // A field is aligned to its element, not to its full size, so a text of any length may start
    // at any byte. Pointers have element size 0 and use 4 instead, which also keeps the division
    // below from dividing by zero.
    uint32_t align = field.elementSize ? field.elementSize : 4;
    // An entry's own alignment can only raise the natural one, never lower it; an entry that
    // leaves it at 0 is unaffected.
    if (field.align > align) align = field.align;
    // Rounds up to the next multiple of the alignment. With the position at 5, a 4-byte number
    // goes to (5 + 3) / 4 * 4 = 8, while a char[21] stays at 5 and ends at 26; a 2-byte number
    // after that text would start at 26 and a 4-byte one at 28.
    at = (at + align - 1) / align * align;
    field.imageOffset = uint16_t(at);
    // Only the field's own bytes are added. No padding is put after the last field of a nested
    // record, so any gap comes from the alignment of the field that follows.
    at += field.imageSize;
  }
  return fields;
}

// The order of this list is the image format. Inserting, removing, reordering or resizing an entry
// can move the fields after it, so readers of the image must agree with the new layout. The
// symbology, scanner and pass-key groups are joined in at their places in that order, which is why
// the plain members come in three runs. A member of the record that is not listed does not reach
// the image.
constexpr auto kFields = Place(Join(std::to_array<ConfigImageField>({
    QX_CONFIG_FIELD(SwapCrLfKeys),
    QX_CONFIG_FIELD(GeneralSetting2),
    QX_CONFIG_FIELD(GeneralSetting3),
    QX_CONFIG_FIELD(GeneralSetting4),
    QX_CONFIG_FIELD(KeyClick),
    QX_CONFIG_FIELD(SilentMode),
    QX_CONFIG_FIELD(ScanBeepFrequency),
    QX_CONFIG_FIELD(ScanBeepDuration),
    QX_CONFIG_FIELD(ScanBeepPause),
    QX_CONFIG_FIELD(GeneralSetting10),
    QX_CONFIG_FIELD(LongBeepPause),
    QX_CONFIG_FIELD(PrinterType),
    QX_CONFIG_FIELD(PrinterMessagesEnabled),
    QX_CONFIG_FIELD(PanMarginLeft),
    QX_CONFIG_FIELD(PanMarginRight),
    QX_CONFIG_FIELD(GeneralSetting16),
    QX_CONFIG_FIELD(GeneralSetting17),
    QX_CONFIG_FIELD(FieldDataIdsEnabled),
    QX_CONFIG_FIELD(ScanPrefixEnabled),
    QX_CONFIG_FIELD(ScanPrefixText),
    QX_CONFIG_FIELD(ScanPrefixTextLength),
    QX_CONFIG_FIELD(ScanDataSetting21),
    QX_CONFIG_FIELD(FieldExitMode),
    QX_CONFIG_FIELD(ScanLockOption),
    QX_CONFIG_FIELD(ScanFieldSetting24),
    QX_CONFIG_FIELD(ScanFieldSetting25),
    QX_CONFIG_FIELD(MessageAckMode),
    QX_CONFIG_FIELD(DisplaySetting27),
    QX_CONFIG_FIELD(HostWriteBeep),
    QX_CONFIG_FIELD(WebSetting31),
    QX_CONFIG_FIELD(MsrTimeout),
    QX_CONFIG_FIELD(MsrKey),
    QX_CONFIG_FIELD(KeyboardSetting77),
    QX_CONFIG_FIELD(EnterResetsOption),
    QX_CONFIG_FIELD(Ibm3270KeySetting),
    QX_CONFIG_FIELD(PanSetting85),
    QX_CONFIG_FIELD(PanSetting86),
    QX_CONFIG_FIELD(ScanDataSetting87),
    QX_CONFIG_FIELD(CommandKeySetting88),
    QX_CONFIG_FIELD(CommandKeySetting89),
    QX_CONFIG_FIELD(GeneralSetting90),
    QX_CONFIG_FIELD(ScannerOption92),
    QX_CONFIG_FIELD(PrintEscapeChar),
    QX_CONFIG_FIELD(GeneralSetting94),
    QX_CONFIG_FIELD(GeneralSetting95),
    QX_CONFIG_FIELD(TcpKeepAlives),
    QX_CONFIG_FIELD(AutoEnterOption),
    QX_CONFIG_FIELD(MessageAckTime),
    QX_CONFIG_FIELD(PrintMarkerRow),
    QX_CONFIG_FIELD(PrintMarkerColumn),
    QX_CONFIG_FIELD(PrintStartMarker),
    QX_CONFIG_FIELD(PrintEndMarker),
    QX_CONFIG_FIELD(PanSetting103),
    QX_CONFIG_FIELD(PanSetting104),
    QX_CONFIG_FIELD(PrintNulAsBlank),
    QX_CONFIG_FIELD(ScanDataSetting107),
    QX_CONFIG_FIELD(GeneralSetting108),
    QX_CONFIG_FIELD(Ibm3270AttributeSetting),
    QX_CONFIG_FIELD(NetworkCheckEnabled),
    QX_CONFIG_FIELD(GeneralSetting111),
    QX_CONFIG_FIELD(VoiceSetting112),
    QX_CONFIG_FIELD(GeneralSetting113),
    QX_CONFIG_FIELD(GeneralSetting114),
    QX_CONFIG_FIELD(MessageLineSetting),
    QX_CONFIG_FIELD(AttributeMaps),
    QX_CONFIG_FIELD(AttributeMapCount),
    QX_CONFIG_FIELD(GeneralSetting117),
    QX_CONFIG_FIELD(DecimalSwap),
    QX_CONFIG_FIELD(GeneralSetting119),
    QX_CONFIG_FIELD(GeneralSetting120),
    QX_CONFIG_FIELD(ScanHandlerValueList),
    QX_CONFIG_FIELD(AdvancedConfigPassword),
    QX_CONFIG_FIELD(TerminalConfigPassword),
    QX_CONFIG_FIELD(ScanItemList),
    QX_CONFIG_FIELD(GeneralSetting129),
    QX_CONFIG_FIELD(ScreenSizeSetting130),
    QX_CONFIG_FIELD(ScreenSizeAuto130),
    QX_CONFIG_FIELD(ScreenSizeSetting131),
    QX_CONFIG_FIELD(ScreenSizeAuto131),
    QX_CONFIG_FIELD(ScanStripText),
    QX_CONFIG_FIELD(ScanStripTextLength),
    QX_CONFIG_FIELD(PanSetting134),
    QX_CONFIG_FIELD(PanSetting135),
    QX_CONFIG_FIELD(FixedOriginOption),
    QX_CONFIG_FIELD(ScanDataSetting137),
    QX_CONFIG_FIELD(ExitKey),
    QX_CONFIG_FIELD(ExitPassword),
    QX_CONFIG_FIELD(KeyCode143),
    QX_CONFIG_FIELD(KeyCode144),
    QX_CONFIG_FIELD(KeyCode145),
    QX_CONFIG_FIELD(KeyCode146),
    QX_CONFIG_FIELD(HomeRegionOption),
    QX_CONFIG_FIELD(HomeRegionTopRow),
    QX_CONFIG_FIELD(HomeRegionLeftColumn),
    QX_CONFIG_FIELD(KeyCode154),
    QX_CONFIG_FIELD(KeyCode155),
    QX_CONFIG_FIELD(GeneralSetting159),
    QX_CONFIG_FIELD(GeneralSetting160),
    QX_CONFIG_FIELD(GeneralSetting161),
    QX_CONFIG_FIELD(MessageScanColumn),
    QX_CONFIG_FIELD(PrintSetting163),
    QX_CONFIG_FIELD(CapsLockMode),
    QX_CONFIG_FIELD(BeepVolume),
    QX_CONFIG_FIELD(IsbnOption),
    QX_CONFIG_FIELD(IsbnHyphenate),
    QX_CONFIG_FIELD(MessageBeepBytes),
    QX_CONFIG_FIELD(ErrorBeepBytes),
    QX_CONFIG_FIELD(MonochromeView),
    QX_CONFIG_FIELD(MenuBarSetting),
    QX_CONFIG_FIELD(MenuToggleKey),
    QX_CONFIG_FIELD(MenuToggleModifier),
    QX_CONFIG_FIELD(MenuToggleCode),
    QX_CONFIG_FIELD(WebSetting174),
    QX_CONFIG_FIELD(WebSetting175),
    QX_CONFIG_FIELD(KeyboardToggleKey),
    QX_CONFIG_FIELD(KeyboardToggleModifier),
    QX_CONFIG_FIELD(KeyboardToggleCode),
    QX_CONFIG_FIELD(FontFace),
    QX_CONFIG_FIELD(ViewSetting178),
    QX_CONFIG_FIELD(FontWeight),
    QX_CONFIG_FIELD(GeneralSetting180),
    QX_CONFIG_FIELD(ScanInFieldsOnly),
    QX_CONFIG_FIELD(ScanAsKeys),
    QX_CONFIG_FIELD(SerialPrinterSetting183),
    QX_CONFIG_FIELD(SerialPrinterBaud),
    QX_CONFIG_FIELD(SerialPrinterParity),
    QX_CONFIG_FIELD(SerialPrinterDataBits),
    QX_CONFIG_FIELD(SerialPrinterStopBits),
    QX_CONFIG_FIELD(SerialPrinterText),
    QX_CONFIG_FIELD(SerialPrinterHardwareHandshake),
    QX_CONFIG_FIELD(SerialPrinterSoftwareHandshake),
    QX_CONFIG_FIELD(DeviceNameSequence),
    QX_CONFIG_FIELD(GeneralText193),
    QX_CONFIG_FIELD(ScannerSetting194),
    QX_CONFIG_FIELD(GeneralSetting195),
    QX_CONFIG_FIELD(ForegroundSetting196),
    QX_CONFIG_FIELD(MsrMode),
    QX_CONFIG_FIELD(MsrDataSetting),
    QX_CONFIG_FIELD(MsrConfigSetting),
    QX_CONFIG_FIELD(GeneralSetting203),
    QX_CONFIG_FIELD(GeneralSetting204),
    QX_CONFIG_FIELD(ViewMargin205),
    QX_CONFIG_FIELD(ViewMargin206),
    QX_CONFIG_FIELD(ViewMargin207),
    QX_CONFIG_FIELD(ViewMargin208),
    QX_CONFIG_FIELD(ScanFieldSetting209),
    QX_CONFIG_FIELD(ScannerLoadSetting),
    QX_CONFIG_FIELD(ScannerEnabledOnExit),
    QX_CONFIG_FIELD(GeneralSetting213),
    QX_CONFIG_FIELD(HotSpotMenuOptions),
    QX_CONFIG_FIELD(HotSpotFunctionKeys),
    QX_CONFIG_FIELD(ScannerSetting216),
    QX_CONFIG_FIELD(WebSetting217),
    QX_CONFIG_FIELD(WebSetting218),
    QX_CONFIG_FIELD(CmdMarkerRow),
    QX_CONFIG_FIELD(CmdMarkerColumn),
    QX_CONFIG_FIELD(PowerTimeoutBattery),
    QX_CONFIG_FIELD(PowerTimeoutExternal),
    QX_CONFIG_FIELD(StartupSetting223),
    QX_CONFIG_FIELD(CurrentScannerIndex),
    QX_CONFIG_FIELD(GeneralSetting225),
    QX_CONFIG_FIELD(VolumeLevel),
    QX_CONFIG_FIELD(MonitorPassword),
    QX_CONFIG_FIELD(MonitorAllowedAddresses),
    QX_CONFIG_FIELD(MonitorPort),
    QX_CONFIG_FIELD(FontSetting230),
    QX_CONFIG_FIELD(ForegroundSetting231),
    QX_CONFIG_FIELD(GeneralSetting232),
    QX_CONFIG_FIELD(ScanBeepHold),
    QX_CONFIG_FIELD(NetworkCheckSetting),
    QX_CONFIG_FIELD(StatisticsSetting),
    QX_CONFIG_FIELD(SleepTimeout),
    QX_CONFIG_FIELD(InactivityTimeout),
    QX_CONFIG_FIELD(HotSpotSetting238),
    QX_CONFIG_FIELD(GeneralSetting239),
    QX_CONFIG_FIELD(AdapterPollSetting),
    QX_CONFIG_FIELD(StatusIcon241),
    QX_CONFIG_FIELD(StatusIcon242),
    QX_CONFIG_FIELD(ShutdownOnDisconnect),
    QX_CONFIG_FIELD(StatusIcon244),
    QX_CONFIG_FIELD(Ibm3270RightToLeft),
    QX_CONFIG_FIELD(ResumeSetting),
    QX_CONFIG_FIELD(GeneralText248),
    QX_CONFIG_FIELD(GeneralSetting249),
    QX_CONFIG_FIELD(GeneralSetting250),
    QX_CONFIG_FIELD(KeepAliveKey),
    QX_CONFIG_FIELD(KeepAliveInterval),
    QX_CONFIG_FIELD(ExtraScreenRow),
    QX_CONFIG_FIELD(IbmReplySetting),
    QX_CONFIG_FIELD(ScannerSoundEnabled),
    QX_CONFIG_FIELD(ScanTypePrefixText),
    QX_CONFIG_FIELD(ScanTypePrefixLength),
    QX_CONFIG_FIELD(ScanTypeSuffixText),
    QX_CONFIG_FIELD(ScanTypeSuffixLength),
    QX_CONFIG_FIELD(ScanTypeStripStart),
    QX_CONFIG_FIELD(ScanTypeStripEnd),
    QX_CONFIG_FIELD(ScanStripStartAll),
    QX_CONFIG_FIELD(ScanStripEndAll)}),
    Symbology_table_fields(), Scanner_fields(), std::to_array<ConfigImageField>({
    QX_CONFIG_FIELD(hid_scan_identifier_start),
    QX_CONFIG_FIELD(hid_scan_identifier_end),
    QX_CONFIG_FIELD(Ibm5250AttributeSetting),
    QX_CONFIG_FIELD(VtParserSetting2),
    QX_CONFIG_FIELD(VtParserSetting3),
    QX_CONFIG_FIELD(VtSetting4),
    QX_CONFIG_FIELD(VtMessageRowSetting),
    QX_CONFIG_FIELD(VtParserSetting7),
    QX_CONFIG_FIELD(VtSetting8),
    QX_CONFIG_FIELD(VtAnswerbackText),
    QX_CONFIG_FIELD(VtSetting11),
    QX_CONFIG_FIELD(VtSetting12),
    QX_CONFIG_FIELD(DataIdentifierOption),
    QX_CONFIG_FIELD(VtSetting21),
    QX_CONFIG_FIELD(VtSetting22),
    QX_CONFIG_FIELD(VtSetting23),
    QX_CONFIG_FIELD(VtInitText),
    QX_CONFIG_FIELD(VtInitTextLength),
    QX_CONFIG_FIELD(VtHotSpotSetting),
    QX_CONFIG_FIELD(VtSetting26),
    QX_CONFIG_FIELD(VtKeySendSetting),
    QX_CONFIG_FIELD(VtKeyValue),
    QX_CONFIG_FIELD(VtSetting39),
    QX_CONFIG_FIELD(VtSetting40),
    QX_CONFIG_FIELD(VtSetting41),
    QX_CONFIG_FIELD(VtSendSetting),
    QX_CONFIG_FIELD(VtSetting43),
    QX_CONFIG_FIELD(DefaultColourSetting44),
    QX_CONFIG_FIELD(DefaultColourSetting45),
    QX_CONFIG_FIELD(VtColour46),
    QX_CONFIG_FIELD(VtColour47),
    QX_CONFIG_FIELD(VtColour48),
    QX_CONFIG_FIELD(VtColour49),
    QX_CONFIG_FIELD(VtColour50),
    QX_CONFIG_FIELD(VtColour51),
    QX_CONFIG_FIELD(VtColour52),
    QX_CONFIG_FIELD(VtColour53),
    QX_CONFIG_FIELD(Ibm3270Colour54),
    QX_CONFIG_FIELD(Ibm3270Colour55),
    QX_CONFIG_FIELD(Ibm5250Colour56),
    QX_CONFIG_FIELD(MessageBoxColour57),
    QX_CONFIG_FIELD(MessageBoxColour58),
    QX_CONFIG_FIELD(CursorSetting59),
    QX_CONFIG_FIELD(CursorSetting60),
    QX_CONFIG_FIELD(ScreenRows),
    QX_CONFIG_FIELD(ScreenColumns),
    QX_CONFIG_FIELD(CellDrawSetting),
    QX_CONFIG_FIELD(VtAnsiMode),
    QX_CONFIG_FIELD(Ibm3270Colour65),
    QX_CONFIG_FIELD(Ibm3270Colour66),
    QX_CONFIG_FIELD(Ibm3270Colour67),
    QX_CONFIG_FIELD(Ibm3270Colour68),
    QX_CONFIG_FIELD(VtSgrSetting69),
    QX_CONFIG_FIELD(VtSgrSetting70),
    QX_CONFIG_FIELD(VtPrivateUseText),
    QX_CONFIG_FIELD(VtPrivateUseTextLength),
    QX_CONFIG_FIELD(VtKeyClick),
    QX_CONFIG_FIELD(RfidEnabled),
    QX_CONFIG_FIELD(RfidReadKey),
    QX_CONFIG_FIELD(RfidReadKeyModifier),
    QX_CONFIG_FIELD(RfidClearKey),
    QX_CONFIG_FIELD(RfidClearKeyModifier),
    QX_CONFIG_FIELD(RfidSetting4),
    QX_CONFIG_FIELD(RfidSetting5),
    QX_CONFIG_FIELD(RfidConfigSetting6),
    QX_CONFIG_FIELD(RfidTagSetting7),
    QX_CONFIG_FIELD(RfidTagSetting8),
    QX_CONFIG_FIELD(RfidFieldSetting),
    QX_CONFIG_FIELD(RfidWorkSetting10),
    QX_CONFIG_FIELD(RfidDeviceSetting),
    QX_CONFIG_FIELD(RfidStripStart),
    QX_CONFIG_FIELD(RfidStripEnd),
    QX_CONFIG_FIELD(RfidPrefixText),
    QX_CONFIG_FIELD(RfidPrefixTextLength),
    QX_CONFIG_FIELD(RfidSuffixText),
    QX_CONFIG_FIELD(RfidSuffixTextLength),
    QX_CONFIG_FIELD(RfidItemList),
    QX_CONFIG_FIELD(RfidWorkSetting17),
    QX_CONFIG_FIELD(RfidScanSetting18),
    QX_CONFIG_FIELD(RfidConfigSetting19),
    QX_CONFIG_FIELD(RfidConfigSetting20),
    QX_CONFIG_FIELD(RfidWorkSetting21),
    QX_CONFIG_FIELD(RfidConfigSetting22),
    QX_CONFIG_FIELD(SshProt),
    QX_CONFIG_FIELD(SshCompression),
    QX_CONFIG_FIELD(SshRekeyTime),
    QX_CONFIG_FIELD(SshRekeyBytes),
    QX_CONFIG_FIELD(SshAuthTis),
    QX_CONFIG_FIELD(SshAuthKi),
    QX_CONFIG_FIELD(SshChangeUsername),
    QX_CONFIG_FIELD(SshBugIgnore1),
    QX_CONFIG_FIELD(SshBugPlainPw1),
    QX_CONFIG_FIELD(SshBugHmac2),
    QX_CONFIG_FIELD(SshBugDeriveKey2),
    QX_CONFIG_FIELD(SshBugRsaPad2),
    QX_CONFIG_FIELD(SshBugPkSessId2),
    QX_CONFIG_FIELD(SshBugRekey2),
    QX_CONFIG_FIELD(WebStatusSetting1),
    QX_CONFIG_FIELD(WebStatusSetting2),
    QX_CONFIG_FIELD(WebOption3),
    QX_CONFIG_FIELD(WebOption4),
    QX_CONFIG_FIELD(WebOption5),
    QX_CONFIG_FIELD(WebOption6),
    QX_CONFIG_FIELD(WebOption7),
    QX_CONFIG_FIELD(WebConnectSetting),
    QX_CONFIG_FIELD(WebText9),
    QX_CONFIG_FIELD(WebOption10),
    QX_CONFIG_FIELD(WebOption11),
    QX_CONFIG_FIELD(UnableToConnectText),
    QX_CONFIG_FIELD(WebOption13),
    QX_CONFIG_FIELD(nWebDefaultZoomLevel),
    QX_CONFIG_FIELD(WebOption15),
    QX_CONFIG_FIELD(WebOption16),
    QX_CONFIG_FIELD(WebOption17),
    QX_CONFIG_FIELD(WebOption18),
    QX_CONFIG_FIELD(WebOption19),
    QX_CONFIG_FIELD(WebOption20),
    QX_CONFIG_FIELD(WebScanSetting21),
    QX_CONFIG_FIELD(WebHeapText22),
    QX_CONFIG_FIELD(WebOption23),
    QX_CONFIG_FIELD(WebHeapText24),
    QX_CONFIG_FIELD(WebOption25),
    QX_CONFIG_FIELD(WebKeySetting),
    QX_CONFIG_FIELD(WebScanSetting27),
    QX_CONFIG_FIELD(WebOption30),
    QX_CONFIG_FIELD(WebOption31),
    QX_CONFIG_FIELD(WebText32),
    QX_CONFIG_FIELD(WebOption34),
    QX_CONFIG_FIELD(nWebDefaultZoomLevelScaling),
    QX_CONFIG_FIELD(WebOption38),
    QX_CONFIG_FIELD(WebOption39),
    QX_CONFIG_FIELD(WebOption40),
    QX_CONFIG_FIELD(SoundFolder),
    QX_CONFIG_FIELD(MsrItemList),
    QX_CONFIG_FIELD(MsrStripStart),
    QX_CONFIG_FIELD(MsrStripEnd),
    QX_CONFIG_FIELD(MsrPrefixText),
    QX_CONFIG_FIELD(MsrPrefixTextLength),
    QX_CONFIG_FIELD(MsrSuffixText),
    QX_CONFIG_FIELD(MsrSuffixTextLength),
    QX_CONFIG_FIELD(KeySetting9x7),
    QX_CONFIG_FIELD(ViewSetting9x8),
    QX_CONFIG_FIELD(ViewSetting9x9),
    QX_CONFIG_FIELD(DisconnectText),
    QX_CONFIG_FIELD(StatusCursorSetting),
    QX_CONFIG_FIELD(WindowLayoutSetting),
    QX_CONFIG_FIELD(OnScreenKeyboardSetting),
    QX_CONFIG_FIELD(NetworkSetting15),
    QX_CONFIG_FIELD(NetworkSetting16),
    QX_CONFIG_FIELD(NetworkSetting17),
    QX_CONFIG_FIELD(NetworkSetting18),
    QX_CONFIG_FIELD(NetworkSetting19),
    QX_CONFIG_FIELD(NetworkSetting20),
    QX_CONFIG_FIELD(NetworkSetting21),
    QX_CONFIG_FIELD(NetworkSetting22),
    QX_CONFIG_FIELD(NetworkSetting23),
    QX_CONFIG_FIELD(NetworkLogMaxSize),
    QX_CONFIG_FIELD(Dspt5250Setting),
    QX_CONFIG_FIELD(NetworkSetting26),
    QX_CONFIG_FIELD(NetworkSetting27),
    QX_CONFIG_FIELD(NetworkSetting28),
    QX_CONFIG_FIELD(CursorDrawSetting),
    QX_CONFIG_FIELD(ConnectScreenSetting),
    QX_CONFIG_FIELD(NetworkSetting33),
    QX_CONFIG_FIELD(NetworkSetting34),
    QX_CONFIG_FIELD(NetworkSetting35),
    QX_CONFIG_FIELD(BitMaskSetting)}),
    System_pass_key_fields(), std::to_array<ConfigImageField>({
    QX_CONFIG_FIELD(SystemPassKeyCount),
    QX_CONFIG_FIELD(NetworkSetting38),
    QX_CONFIG_FIELD(SessionInitLimit),
    QX_CONFIG_FIELD(ScanQueueSetting),
    QX_CONFIG_FIELD(NetworkSetting41),
    QX_CONFIG_FIELD(NetworkSetting42),
    QX_CONFIG_FIELD(NetworkSetting43),
    QX_CONFIG_FIELD(NetworkSetting44),
    QX_CONFIG_FIELD(NetworkSetting45),
    QX_CONFIG_FIELD(NetworkSetting46),
    QX_CONFIG_FIELD(NetworkSetting47),
    QX_CONFIG_FIELD(NetworkSetting48),
    QX_CONFIG_FIELD(ConnectScreenText),
    QX_CONFIG_FIELD(DoubleByteEnabled),
    QX_CONFIG_FIELD(NetworkSetting51),
    QX_CONFIG_FIELD(NetworkSetting52),
    QX_CONFIG_FIELD(NetworkSetting53),
    QX_CONFIG_FIELD(MainLoopSetting54),
    QX_CONFIG_FIELD(ScanDataSetting55),
    QX_CONFIG_FIELD(HotSpotsEnabled),
    QX_CONFIG_FIELD(NetworkSetting58),
    QX_CONFIG_FIELD(ScanQueueSize),
    QX_CONFIG_FIELD(DoubleTapAction),
    QX_CONFIG_FIELD(DoubleTapKey),
    QX_CONFIG_FIELD(MainWindowSetting62),
    QX_CONFIG_FIELD(NoConnectionTimeout),
    QX_CONFIG_FIELD(ExitInactivityTimeout),
    QX_CONFIG_FIELD(ScreenOrientation),
    QX_CONFIG_FIELD(ScanDataSetting66),
    QX_CONFIG_FIELD(FontSizeSetting),
    QX_CONFIG_FIELD(ScriptSetting68),
    QX_CONFIG_FIELD(ScriptSetting69),
    QX_CONFIG_FIELD(VoiceScreenText),
    QX_CONFIG_FIELD(ToneSetting),
    QX_CONFIG_FIELD(ForegroundSetting72),
    QX_CONFIG_FIELD(MainWindowSetting73),
    QX_CONFIG_FIELD(StatusIcon74),
    QX_CONFIG_FIELD(WirelessCheckSetting),
    QX_CONFIG_FIELD(PingSetting76),
    QX_CONFIG_FIELD(PingText),
    QX_CONFIG_FIELD(PingSetting152),
    QX_CONFIG_FIELD(PingSetting153),
    QX_CONFIG_FIELD(PingSetting154),
    QX_CONFIG_FIELD(PingSetting155),
    QX_CONFIG_FIELD(SessionMenuSetting156),
    QX_CONFIG_FIELD(CurrentConfigPassword),
    QX_CONFIG_FIELD(SessionMenuSetting158),
    QX_CONFIG_FIELD(Ibm5250FieldSetting),
    QX_CONFIG_FIELD(PrintEndText),
    QX_CONFIG_FIELD(PrintEndTextLength),
    QX_CONFIG_FIELD(PrinterTimeout),
    QX_CONFIG_FIELD(StatusMessageSetting),
    QX_CONFIG_FIELD(Ibm5250AidSetting),
    QX_CONFIG_FIELD(GeneralSetting9x164),
    QX_CONFIG_FIELD(KeyConversionSetting),
    QX_CONFIG_FIELD(OnScreenKeyboardKey),
    QX_CONFIG_FIELD(DisconnectMemoryThreshold),
    QX_CONFIG_FIELD(ExitMemoryThreshold),
    QX_CONFIG_FIELD(ScreenActionSetting),
    QX_CONFIG_FIELD(ForegroundSetting170),
    QX_CONFIG_FIELD(ScannerSetting9x171),
    QX_CONFIG_FIELD(ScannerSetting9x172),
    QX_CONFIG_FIELD(ScannerSetting9x173),
    QX_CONFIG_FIELD(HostListIcons),
    QX_CONFIG_FIELD(error_row_5250),
    QX_CONFIG_FIELD(extra_row),
    QX_CONFIG_FIELD(deferred_update_5250),
    QX_CONFIG_FIELD(beep_on_invite_reply),
    QX_CONFIG_FIELD(beep_on_read_invite),
    QX_CONFIG_FIELD(auto_reset_after_read),
    QX_CONFIG_FIELD(auto_reset_companion),
    QX_CONFIG_FIELD(input_device_id_fields),
    QX_CONFIG_FIELD(right_to_left_5250),
    QX_CONFIG_FIELD(scanner_off_outside_fields),
    QX_CONFIG_FIELD(beep_off),
    QX_CONFIG_FIELD(command_marker_row),
    QX_CONFIG_FIELD(command_marker_column),
    QX_CONFIG_FIELD(terminal_id_row),
    QX_CONFIG_FIELD(terminal_id_column),
    QX_CONFIG_FIELD(terminal_id_text),
    QX_CONFIG_FIELD(print_passthrough_off_3270),
    QX_CONFIG_FIELD(message_beep_on_reply_3270),
    QX_CONFIG_FIELD(field_exit_enter_3270),
    QX_CONFIG_FIELD(full_field_enter_3270),
    QX_CONFIG_FIELD(arrows_by_field_3270),
    QX_CONFIG_FIELD(scan_at_cursor_3270),
    QX_CONFIG_FIELD(scan_overflow_3270),
    QX_CONFIG_FIELD(scan_overflow_beep_3270),
    QX_CONFIG_FIELD(scan_field_exit_3270),
    QX_CONFIG_FIELD(scan_erase_eof_3270),
    QX_CONFIG_FIELD(scan_auto_enter_3270),
    QX_CONFIG_FIELD(scan_asterisk_enter_3270),
    QX_CONFIG_FIELD(low_battery_warning_level),
    QX_CONFIG_FIELD(show_speech_confidence),
    QX_CONFIG_FIELD(view_vertical_scroll_bar),
    QX_CONFIG_FIELD(view_horizontal_scroll_bar),
    QX_CONFIG_FIELD(view_fit_rows),
    QX_CONFIG_FIELD(view_fit_columns),
    QX_CONFIG_FIELD(view_alignment),
    QX_CONFIG_FIELD(view_font_quality),
    QX_CONFIG_FIELD(view_column_separator_style),
    QX_CONFIG_FIELD(view_right_to_left),
    QX_CONFIG_FIELD(view_underline_cursor),
    QX_CONFIG_FIELD(background_5250),
    QX_CONFIG_FIELD(underline_input_fields_3270),
    QX_CONFIG_FIELD(hold_keys_while_inhibited),
    QX_CONFIG_FIELD(view_keyboard_mode_indicator),
    QX_CONFIG_FIELD(view_keyboard_mode_indicator_web),
    QX_CONFIG_FIELD(typeahead_5250),
    QX_CONFIG_FIELD(auto_enter_5250),
    QX_CONFIG_FIELD(full_field_enter_5250),
    QX_CONFIG_FIELD(insert_tone_frequency),
    QX_CONFIG_FIELD(insert_tone_duration),
    QX_CONFIG_FIELD(error_beep_on_empty_scan),
    QX_CONFIG_FIELD(view_drag_scrolling),
    QX_CONFIG_FIELD(view_reverse_drag),
    QX_CONFIG_FIELD(status_case_indicator),
    QX_CONFIG_FIELD(status_colour_keys),
    QX_CONFIG_FIELD(status_secure_page),
    QX_CONFIG_FIELD(status_speech_indicator)
})));
// Offsets grow from entry to entry, so the end of the last field bounds the others, and the writer
// needs no range check at run time. The table may end short of the image size; the bytes left over
// stay zero. This checks the total size only: two fields exchanged by mistake would still pass.
static_assert(kFields.back().imageOffset + kFields.back().imageSize <= kTerminalConfigImageSize,
              "the configuration's fields fit its 9328-byte image");

}  // namespace

// Gives callers the same table the writer uses, so they can find a field in an image by offset,
// size and name. The count pointer must not be null, as it is written unconditionally. The table
// is static: it stays valid for the life of the program and is not to be freed.
const ConfigImageField* Terminal_config_image_fields(size_t* count) {
  *count = kFields.size();
  // The entries are in ascending image offset, in the order they were joined.
  return kFields.data();
}

// Fills the caller's buffer from the record, which is only read. The buffer must hold the full
// kTerminalConfigImageSize bytes: the array bound in the parameter is not enforced, since the
// parameter is really a pointer.
void Terminal_config_image(const TerminalConfig* config, BYTE image[kTerminalConfigImageSize]) {
  // Clears the alignment gaps and the unused tail, which no field writes, so that their bytes do
  // not depend on what the buffer held before. The size comes from the constant because sizeof on
  // the parameter would give the size of a pointer.
  memset(image, 0, kTerminalConfigImageSize);
  // Comes after the clearing, so a null record gives an all-zero image rather than leaving the
  // buffer untouched.
  if (!config) return;
  const BYTE* record = reinterpret_cast<const BYTE*>(config);
  for (const ConfigImageField& field : kFields) {
    BYTE* out = image + field.imageOffset;
    // Element size 0 is the pointer mark set by Config_field.
    if (!field.elementSize) {
      const void* pointer = nullptr;
      // Reads the pointer at its native width, 8 bytes in a 64-bit build, although its slot in the
      // image has only 4.
      memcpy(&pointer, record + field.sourceOffset, sizeof pointer);
      // Keeps the low 32 bits: 0x0000000123456780 becomes 0x23456780, stored as 80 67 45 23. In a
      // 64-bit build the slot therefore cannot be turned back into a usable pointer, and the lists
      // and heap texts behind the pointers are not part of the image. The value is an address, so
      // it can differ between two records with equal settings.
      const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(pointer));
      for (int i = 0; i < 4; ++i) out[i] = BYTE(low >> (8 * i));
      // Needed for more than speed: the loop below advances by the element size, which is 0 here,
      // and would never end.
      continue;
    }
    // Element by element, each as a little-endian number of its size.
    for (uint32_t at = 0; at < field.imageSize; at += field.elementSize) {
      // Holds one element without sign. A narrow element fills only the low bytes, and a negative
      // one keeps its bit pattern: an int16_t of -2 is held as 0xFFFE and written as FE FF.
      uint32_t value = 0;
      if (field.elementSize == 1) {
        value = record[field.sourceOffset + at];
      } else if (field.elementSize == 2) {
        uint16_t element;
        // Copying the bytes into a local avoids reading the record through a pointer of another
        // type, and works at any source alignment.
        memcpy(&element, record + field.sourceOffset + at, 2);
        value = element;
      } else {
        // Takes every size other than 1 and 2, so the members listed in the table must have
        // elements of 1, 2 or 4 bytes. A wider type would need a branch and a wider value of its
        // own.
        memcpy(&value, record + field.sourceOffset + at, 4);
      }
      // Shifting the value out makes the byte order the same on any processor: a 2-byte 0x1234 is
      // written as 34 12, and a 4-byte 1 as 01 00 00 00.
      for (uint32_t i = 0; i < field.elementSize; ++i) out[at + i] = BYTE(value >> (8 * i));
    }
  }
}
