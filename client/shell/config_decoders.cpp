/*
 * Turns numbered configuration settings into fields of TerminalConfig and a few globals. Plain
 * values of commands 0 and 9 go through two tables that hold the number, kind, target and default;
 * key codes, texts to parse and values with a restricted range have code of their own.
 * Reset_vthp_settings fills in defaults from the same tables, so a new row is covered there at
 * once, while a setting decoded by separate code needs its own line. Settings applied before a
 * reset are overwritten by it. Vthp_default_colors later reads the stored colours back into one
 * attribute byte.
 */
#include "client/shell/config_decoders.h"

#include <cctype>
#include <cstring>

#include "client/config/config_fields.h"
#include "client/config/scan_config.h"
#include "client/display/display_depth.h"
#include "client/runtime/helpers.h"
#include "client/runtime/key_text.h"
#include "shared/log/logging.h"
#include "client/shell/startup.h"

namespace {

#define F(sub, kind, field, def) QX_CFG(TerminalConfig, sub, kind, field, def)
#define TEXT_ROW(sub, kind, field, text) QX_CFG_TEXT(TerminalConfig, sub, kind, field, text)
#define TEXT_LENGTH_ROW(sub, field, text) QX_CFG_TEXT_LENGTH(TerminalConfig, sub, field, text)

// Command-0 rows of one value each.
constexpr ConfigField kAttributeFields[] = {
    F(31, CFG_U8, WebSetting31, 0),
    F(40, CFG_U8_TO_U16, MsrTimeout, 10),
    F(92, CFG_U8, ScannerOption92, 0),
    TEXT_ROW(169, CFG_TEXT_TO_ZERO, MessageBeepBytes, ""),
    TEXT_ROW(170, CFG_TEXT_TO_ZERO, ErrorBeepBytes, ""),
    F(172, CFG_U8, MenuBarSetting, 0),
    F(174, CFG_U8_NOT, WebSetting174, 1),
    F(175, CFG_U8_NOT, WebSetting175, 1),
    TEXT_ROW(177, CFG_TEXT_TO_ZERO, FontFace, ""),
    F(178, CFG_U8, ViewSetting178, 12),
    F(200, CFG_U8, MsrMode, 0),
    F(201, CFG_U8, MsrDataSetting, 1),
    F(202, CFG_U8, MsrConfigSetting, 51),
    F(205, CFG_U8, ViewMargin205, 0),
    F(206, CFG_U8, ViewMargin206, 0),
    F(207, CFG_U8, ViewMargin207, 0),
    F(208, CFG_U8, ViewMargin208, 0),
    F(211, CFG_U8, ScannerEnabledOnExit, 0),
    F(214, CFG_U8, HotSpotMenuOptions, 1),
    F(215, CFG_U8, HotSpotFunctionKeys, 1),
    F(216, CFG_U8, ScannerSetting216, 0),
    F(226, CFG_U8, VolumeLevel, 0),
    F(233, CFG_U8, ScanBeepHold, 0),
};
// A table that fails the check stops the build, so a bad row is not left to be found at run time.
static_assert(Config_fields_are_consistent(kAttributeFields));

// Command-9 rows of one value each.
constexpr ConfigField kVthpFields[] = {
    TEXT_ROW(1, CFG_TEXT_TO_ZERO, SoundFolder, ""),
    F(3, CFG_U8, MsrStripStart, 0),
    F(4, CFG_U8, MsrStripEnd, 0),
    TEXT_LENGTH_ROW(5, MsrPrefixText, ""),
    TEXT_LENGTH_ROW(6, MsrSuffixText, ""),
    F(7, CFG_U8, KeySetting9x7, 0),
    F(8, CFG_U8, ViewSetting9x8, 0),
    F(9, CFG_U8, ViewSetting9x9, 0),
    F(60, CFG_U8, DoubleTapAction, 0),
    F(61, CFG_U16_HIGH_FIRST, DoubleTapKey, 0),
    F(171, CFG_U8, ScannerSetting9x171, 0),
    F(172, CFG_U8, ScannerSetting9x172, 1),
    F(173, CFG_U8, ScannerSetting9x173, 1),
    F(174, CFG_U8, HostListIcons, 0),
};
static_assert(Config_fields_are_consistent(kVthpFields));

#undef F
#undef TEXT_ROW
#undef TEXT_LENGTH_ROW

// Device types whose GlobalSetting198 starts off.
constexpr DWORD kSetting198OffDevices[] = {0x003C001E, 0x0064000A};

// The key-code field of subcommands 143-146, 154 and 155, or null.
WORD* Key_code_field(TerminalConfig* config, BYTE subcommand) {
  // The null for other numbers tells Parse_attribute_maps to go on to its own switch.
  switch (subcommand) {
    case 143:
      return &config->KeyCode143;
    case 144:
      return &config->KeyCode144;
    case 145:
      return &config->KeyCode145;
    case 146:
      return &config->KeyCode146;
    case 154:
      return &config->KeyCode154;
    case 155:
      return &config->KeyCode155;
    default:
      return nullptr;
  }
}

void Add_attribute_map(TerminalConfig* config, const BYTE* data, int length) {
  if (!Config_data_fits(0, 116, length, 4)) return;
  // Once the list is full, further maps are dropped and the ones already stored stay.
  if (config->AttributeMapCount >= kMaxAttributeMaps) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, kLogConfigMask, "Too many attribute maps");
    return;
  }
  // Maps are appended in the order they arrive, and a repeated one is stored again.
  memcpy(config->AttributeMaps[config->AttributeMapCount], data, 4);
  ++config->AttributeMapCount;
}

// 0/173 and 0/176: the key, its modifier and an optional bracketed code.
void Apply_toggle_key(const BYTE* data, int length, int32_t* key, BYTE* modifier, WORD* code) {
  const char* text = reinterpret_cast<const char*>(data);
  // Parsed into locals first, so text that cannot be read leaves the old key and modifier in
  // place.
  int32_t newKey = 0;
  BYTE newModifier = 0;
  if (!Parse_key_text(text, length, &newKey, &newModifier)) return;
  *key = newKey;
  *modifier = newModifier;
  WORD bracketCode = 0;
  // The code is optional: without a valid bracket the key still changes and the earlier code is
  // kept.
  if (Parse_bracket_hex(text, length, &bracketCode)) *code = bracketCode;
}

// Colour settings of a terminal type (foreground, background), or null.
void Type_colours(const TerminalConfig* config, int type, BYTE* foreground, BYTE* background) {
  *foreground = 0;
  *background = 0;
  // Other types leave both colours at 0, which the caller takes as not set.
  switch (type) {
    case 21:
      *foreground = config->VtColour46;
      *background = config->VtColour47;
      break;
    case 20:
      *foreground = config->VtColour48;
      *background = config->VtColour49;
      break;
    case 19:
      *foreground = config->VtColour50;
      *background = config->VtColour51;
      break;
    case 18:
      *foreground = config->VtColour52;
      *background = config->VtColour53;
      break;
  }
}

}  // namespace

// Reads four hexadecimal digits in the first pair of brackets. "F1[001B]" has 8 characters and its
// digits start at 3, so exactly the 5 needed remain, and the result is 0x001B. The value is
// written only on success, and a null pointer for it makes this a mere test.
int Parse_bracket_hex(const char* text, int length, WORD* value) {
  if (!text) return 0;
  // The text ends at its length or at a zero, whichever comes first; a negative length means that
  // only the zero counts.
  int n = 0;
  while ((length < 0 || n < length) && text[n] != '\0') ++n;
  const void* open = memchr(text, '[', static_cast<size_t>(n));
  if (!open) return 0;
  int at = static_cast<int>(static_cast<const char*>(open) - text) + 1;
  // Checked before the digits are read, so the loop stays within the text.
  if (n - at < 5 || text[at + 4] != ']') return 0;
  WORD code = 0;
  for (int i = 0; i < 4; ++i) {
    if (!isxdigit(static_cast<unsigned char>(text[at + i]))) return 0;
    // The first digit is the highest: each step moves the earlier ones up by four bits.
    code = static_cast<WORD>(code << 4 | Hex_digit_value(text[at + i]));
  }
  if (value) *value = code;
  return 1;
}

// For the settings decoded here, 1 means that the number is known, not that the value was
// accepted: data that is too short or out of range leaves the old value and still gives 1.
int Parse_attribute_maps(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length) {
  if (!config) return 0;
  // Missing data is treated as empty, so the length checks can refuse it before a byte is read.
  if (!data) length = 0;
  if (Apply_config_field(config, kAttributeFields, Config_field_count(kAttributeFields), 0, subcommand, data,
                         length)) {
    return 1;
  }
  if (WORD* key = Key_code_field(config, subcommand)) {
    if (Config_data_fits(0, subcommand, length, 2)) Apply_config_key_code(key, data, length);
    return 1;
  }
  switch (subcommand) {
    case 41:
      // The byte is an index into the key table, not a key; one beyond the table is ignored.
      if (Config_data_fits(0, subcommand, length, 1) && data[0] < kConfigKeyTableSize) {
        config->MsrKey = g_awConfigKeyTable[data[0]];
      }
      return 1;
    case 116:
      Add_attribute_map(config, data, length);
      return 1;
    case 153:
      Copy_config_text(g_szGlobalText153, kGlobalText153Size, data, length, true, 0, subcommand);
      return 1;
    case 171:
      if (Config_data_fits(0, subcommand, length, 1)) config->MonochromeView = data[0];
      return 1;
    case 173:
      Apply_toggle_key(data, length, &config->MenuToggleKey, &config->MenuToggleModifier,
                       &config->MenuToggleCode);
      return 1;
    case 176:
      Apply_toggle_key(data, length, &config->KeyboardToggleKey, &config->KeyboardToggleModifier,
                       &config->KeyboardToggleCode);
      return 1;
    case 179:
      if (Config_data_fits(0, subcommand, length, 4)) {
        DWORD weight = Config_u32(data);
        // Other weights are ignored and the current one stays.
        if (weight == 400 || weight == 700) config->FontWeight = weight;
      }
      return 1;
    case 198:
      if (Config_data_fits(0, subcommand, length, 1)) g_bGlobalSetting198 = data[0];
      return 1;
    case 199:
      if (Config_data_fits(0, subcommand, length, 1)) g_bGlobalSetting199 = data[0];
      return 1;
    case 212:
      if (Config_data_fits(0, subcommand, length, 1)) {
        // Sent as 1 for off and 2 for on; another value changes nothing.
        if (data[0] == 1) g_bGlobalSetting212 = 0;
        if (data[0] == 2) g_bGlobalSetting212 = 1;
      }
      return 1;
    default:
      return 0;
  }
}

int Apply_vthp_setting(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length) {
  if (!config) return 0;
  if (!data) length = 0;
  // This number carries a list of items, which a table row of one value cannot hold, so it is
  // taken out before the table is asked.
  if (subcommand == 2) {
    Parse_scan_item_definitions(&config->MsrItemList, data, length);
    return 1;
  }
  return Apply_config_field(config, kVthpFields, Config_field_count(kVthpFields), 9, subcommand, data, length);
}

int Apply_hotkey_setting(TerminalConfig* config, BYTE subcommand, const BYTE* data, int length) {
  if (!config || (subcommand != 2 && subcommand != 3)) return 0;
  int32_t key = 0;
  BYTE modifier = 0;
  // Missing or unreadable text leaves the key as it was, and the setting still counts as known.
  if (data && Parse_key_text(reinterpret_cast<const char*>(data), length, &key, &modifier)) {
    if (subcommand == 2) {
      config->RfidReadKey = key;
      config->RfidReadKeyModifier = modifier;
    } else {
      config->RfidClearKey = key;
      config->RfidClearKeyModifier = modifier;
    }
  }
  return 1;
}

int Ignore_vthp_setting(BYTE subcommand, const BYTE* data, int length) { return 0; }

int Termcfg_hook(int value) { return value; }

void Reset_vthp_settings(TerminalConfig* config) {
  if (!config) return;
  // The tables come first; the lines after them set what the tables do not hold.
  Set_config_field_defaults(config, kAttributeFields, Config_field_count(kAttributeFields));
  Set_config_field_defaults(config, kVthpFields, Config_field_count(kVthpFields));
  config->MsrKey = 16;
  config->KeyCode143 = 0xB012;
  config->KeyCode144 = 0xB013;
  config->KeyCode145 = 0x001B;
  config->KeyCode146 = 0xB011;
  config->KeyCode154 = 0xB014;
  config->KeyCode155 = 0xB015;
  config->MenuToggleKey = -1;
  config->MenuToggleModifier = 0;
  config->MenuToggleCode = 0;
  config->KeyboardToggleKey = -1;
  config->KeyboardToggleModifier = 0;
  config->KeyboardToggleCode = 0;
  config->FontWeight = 400;
  // A display of at most 2 bits per pixel, four shades, starts in the monochrome view.
  config->MonochromeView = Get_display_bits_per_pixel() <= 2 ? 1 : 0;
  strcpy(g_szGlobalText153, "NONE");
  // On unless the device type is in the list above.
  g_bGlobalSetting198 = 1;
  for (DWORD device : kSetting198OffDevices) {
    if (g_dwDeviceType == device) g_bGlobalSetting198 = 0;
  }
  g_bGlobalSetting199 = 0;
  g_bGlobalSetting212 = 0;
}

BYTE Vthp_default_colors(const TerminalConfig* config, int terminalTypeIndex) {
  BYTE foreground = 0;
  BYTE background = 0;
  if (config) {
    Type_colours(config, terminalTypeIndex, &foreground, &background);
    // Each colour falls back by itself: the type's own, then the general one, then a fixed value,
    // so a type may set its foreground and still take the general background.
    if (!foreground) foreground = config->DefaultColourSetting44;
    if (!background) background = config->DefaultColourSetting45;
  }
  // Settings hold the colour index plus one; 16 colours.
  int fg = foreground ? (foreground - 1) & 0x0F : (terminalTypeIndex == 19 ? 7 : 2);
  // A stored 8 and 2 become 7 and 1, which are packed as 0x17, foreground in the low half. With
  // nothing set, type 19 gives 0x07 and the others 0x02.
  int bg = background ? (background - 1) & 0x0F : 0;
  return static_cast<BYTE>(fg | bg << 4);
}
