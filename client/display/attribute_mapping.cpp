/*
 * Turns the attribute bytes of the 5250, 3270 and VT emulations into one display attribute of
 * foreground, background and flags. Read_attribute_colours first copies the colour settings out of
 * the configuration; the 5250 and 3270 mappers then work from that copy, while the VT mapper takes
 * its colours from its own argument. The mappers keep no state, so a changed configuration takes
 * effect only when the settings are read again.
 */
#include "client/display/attribute_mapping.h"

#include "client/config/terminal_config.h"

namespace {

constexpr BYTE kGreen = 2;
constexpr BYTE kWhite = 15;
constexpr BYTE kRed = 1;
constexpr BYTE kTurquoise = 6;
constexpr BYTE kYellow = 3;
constexpr BYTE kPink = 13;
constexpr BYTE kBlue = 12;
constexpr BYTE kNone = 0;

constexpr DisplayAttribute R = kAttrReverse;
constexpr DisplayAttribute U = kAttrUnderline;
constexpr DisplayAttribute B = kAttrBlink;
constexpr DisplayAttribute C = kAttrColumnSeparator;
constexpr DisplayAttribute N = kAttrNonDisplay;

struct Attribute5250 {
  BYTE colour;
  DisplayAttribute flags;
};

// The 5250 attribute bytes 0x20-0x3F.
constexpr Attribute5250 k5250Attributes[32] = {
    {kGreen, 0},         {kGreen, R},         {kWhite, 0},         {kWhite, R},
    {kGreen, U},         {kGreen, U | R},     {kWhite, U},         {kNone, N},
    {kRed, 0},           {kRed, R},           {kRed, B},           {kRed, B | R},
    {kRed, U},           {kRed, U | R},       {kRed, U | B},       {kNone, N},
    {kTurquoise, C},     {kTurquoise, C | R}, {kYellow, C},        {kYellow, C | R},
    {kTurquoise, U},     {kTurquoise, U | R}, {kYellow, U},        {kNone, N},
    {kPink, 0},          {kPink, R},          {kBlue, 0},          {kBlue, R},
    {kPink, U},          {kPink, U | R},      {kBlue, U},          {kNone, N},
};

// The 3270 colour nibble (1-7) as a palette index; other values keep the
// field's colour.
constexpr BYTE k3270Colours[8] = {0, 12, 1, 13, 2, 6, 3, 15};

// A setting holding index + 1, else the fallback setting, else `otherwise`.
unsigned Setting_or(BYTE setting, BYTE fallback, unsigned otherwise) {
  // Settings are stored one higher than the palette index so that 0 can mean not set: 13 gives
  // index 12.
  if (setting) return setting - 1u;
  if (fallback) return fallback - 1u;
  return otherwise;
}

}  // namespace

AttributeColours Read_attribute_colours(const TerminalConfig* config) {
  AttributeColours colours;
  if (!config) return colours;
  colours.foreground = config->DefaultColourSetting44;
  colours.background = config->DefaultColourSetting45;
  colours.foreground5250 = config->Ibm5250Colour56;
  colours.background5250 = config->background_5250;
  colours.foreground3270 = config->Ibm3270Colour54;
  colours.background3270 = config->Ibm3270Colour55;
  const BYTE fields[4] = {config->Ibm3270Colour65, config->Ibm3270Colour66, config->Ibm3270Colour67,
                          config->Ibm3270Colour68};
  for (int i = 0; i < 4; ++i) {
    // A zero is skipped, leaving the default of that field type in place.
    if (fields[i]) colours.fieldColours3270[i] = fields[i];
  }
  colours.underlineInputFields3270 = config->underline_input_fields_3270;
  return colours;
}

// Looks the byte up by its distance from 0x20: 0x28 is entry 8, plain red. A byte outside
// 0x20-0x3F is shown as plain green.
DisplayAttribute Map_5250_attribute(const AttributeColours& colours, BYTE attribute) {
  const unsigned background = Setting_or(colours.background5250, colours.background, 0);
  Attribute5250 entry{kGreen, 0};
  if (attribute >= 0x20 && attribute <= 0x3F) entry = k5250Attributes[attribute - 0x20];
  unsigned foreground = entry.colour;
  // Only green gives way to the configured foreground; the other colours carry meaning from the
  // host and stay. With foreground5250 at 16, attribute 0x21 becomes index 15, still reversed.
  if (foreground == kGreen) foreground = Setting_or(colours.foreground5250, colours.foreground, kGreen);
  return Make_display_attribute(foreground, background, entry.flags);
}

// Picks a base colour from the field attribute, then lets the extended byte change the colour and
// add flags.
DisplayAttribute Map_3270_attribute(const AttributeColours& colours, BYTE field, BYTE extended,
                                    bool formatted) {
  int type = 0;  // unprotected normal
  // Bit 0x20 marks a protected field and 0x0C holds the display bits. So 0x08 gives type 1, 0x20
  // or 0x24 type 2, and 0x28 type 3; non-display fields (0x0C, 0x2C) match no test and stay type
  // 0.
  if ((field & 0x2C) == 0x08) {
    type = 1;
  } else if ((field & 0x28) == 0x20) {
    type = 2;
  } else if ((field & 0x2C) == 0x28) {
    type = 3;
  }
  // A configured foreground overrides all four field-type colours. Those are plain palette
  // indexes, so they are passed as the last resort, from which nothing is subtracted.
  unsigned foreground =
      Setting_or(colours.foreground3270, colours.foreground, colours.fieldColours3270[type]);
  const unsigned background = Setting_or(colours.background3270, colours.background, 0);
  // All the steps below apply only when bit 0x80 of the extended byte is set.
  if (!(extended & 0x80)) return Make_display_attribute(foreground, background);

  DisplayAttribute flags = 0;
  // Non-display is tested before the colour nibble, so a host colour cannot make hidden text
  // visible again.
  if ((field & 0x0C) == 0x0C) {
    foreground = background;
    flags |= kAttrNonDisplay;
  } else if (const BYTE nibble = extended & 0x0F; nibble >= 1 && nibble <= 7) {
    foreground = k3270Colours[nibble];
  }
  if (extended & 0x40) flags |= kAttrReverse;
  if ((extended & 0x0C) == 0x08) flags |= kAttrBold;
  if (extended & 0x10) flags |= kAttrBold | kAttrUnderline;
  if (extended & 0x20) flags |= kAttrBold | kAttrBlink;
  if (!(field & 0x20) && formatted && colours.underlineInputFields3270) flags |= kAttrUnderline;
  return Make_display_attribute(foreground, background, flags);
}

// Each rendition bit selects the flag at its own position, so the table's order matters. Rendition
// 0x05 with colours 0x1F gives bold and underline, foreground 15 on background 1.
DisplayAttribute Map_vt_attribute(BYTE rendition, BYTE colours) {
  static constexpr DisplayAttribute kRenditionFlags[8] = {
      kAttrBold, kAttrBlink, kAttrUnderline, kAttrReverse,
      kAttrConcealed, kAttrItalic, kAttrMiddleLine, kAttrLight};
  DisplayAttribute flags = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (rendition & (1u << bit)) flags |= kRenditionFlags[bit];
  }
  return Make_display_attribute(colours & 0x0F, colours >> 4, flags);
}
