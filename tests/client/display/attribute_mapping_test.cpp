// The attribute mappers: every 5250 attribute byte, the 3270 field types
// with and without extended attributes, and the VT/HP renditions.
#include "client/display/attribute_mapping.h"

#include <gtest/gtest.h>

#include "client/config/terminal_config.h"

namespace {

// Short names that keep the tables below readable. In the expected values the lowest byte is the
// foreground colour and the next one the background, with these flags added to them.
constexpr DisplayAttribute R = kAttrReverse;
constexpr DisplayAttribute U = kAttrUnderline;
constexpr DisplayAttribute B = kAttrBlink;
constexpr DisplayAttribute C = kAttrColumnSeparator;
constexpr DisplayAttribute N = kAttrNonDisplay;

struct Case5250 {
  BYTE attribute;
  DisplayAttribute expected;  // with no colour settings
};

// Green 2, white 15, red 1, turquoise 6, yellow 3, pink 13, blue 12.
constexpr Case5250 k5250Cases[] = {
    {0x20, 0x02},     {0x21, 0x02 | R},     {0x22, 0x0F},     {0x23, 0x0F | R},
    {0x24, 0x02 | U}, {0x25, 0x02 | U | R}, {0x26, 0x0F | U}, {0x27, N},
    {0x28, 0x01},     {0x29, 0x01 | R},     {0x2A, 0x01 | B}, {0x2B, 0x01 | B | R},
    {0x2C, 0x01 | U}, {0x2D, 0x01 | U | R}, {0x2E, 0x01 | U | B}, {0x2F, N},
    {0x30, 0x06 | C}, {0x31, 0x06 | C | R}, {0x32, 0x03 | C}, {0x33, 0x03 | C | R},
    {0x34, 0x06 | U}, {0x35, 0x06 | U | R}, {0x36, 0x03 | U}, {0x37, N},
    {0x38, 0x0D},     {0x39, 0x0D | R},     {0x3A, 0x0C},     {0x3B, 0x0C | R},
    {0x3C, 0x0D | U}, {0x3D, 0x0D | U | R}, {0x3E, 0x0C | U}, {0x3F, N},
    // Outside the attribute range: green, no flags.
    {0x1F, 0x02},     {0x40, 0x02},         {0x07, 0x02},     {0xFF, 0x02},
};

// The table holds all 32 values from 0x20 to 0x3F and four outside that range. The four that end
// in 7 or F with the low three bits set, such as 0x27, are non-display and have foreground 0
// instead of a colour.
TEST(AttributeMapping, Every5250AttributeByte) {
  const AttributeColours none;
  for (const Case5250& c : k5250Cases)
    EXPECT_EQ(Map_5250_attribute(none, c.attribute), c.expected) << std::hex << int(c.attribute);
}

// A colour setting is one more than the palette index, which leaves 0 to mean not set: 16 gives
// colour 0x0F.
TEST(AttributeMapping, The5250SettingsColourOnlyGreenAndTheBackground) {
  AttributeColours colours;
  colours.foreground5250 = 16;
  EXPECT_EQ(Map_5250_attribute(colours, 0x20), 0x0Fu);
  EXPECT_EQ(Map_5250_attribute(colours, 0x28), 0x01u) << "red stays red";
  colours.foreground5250 = 0;
  colours.foreground = 5;  // the general setting when the 5250 one is not set
  colours.background = 3;
  // Foreground 5 becomes 4 and background 3 becomes 2, hence 0x0204. The reverse flag is kept and
  // the two colours are not swapped.
  EXPECT_EQ(Map_5250_attribute(colours, 0x21), 0x0204u | R);
  colours.background5250 = 8;
  EXPECT_EQ(Map_5250_attribute(colours, 0x27), 0x0700u | N) << "non-display: foreground 0";
}

// In the extended byte 0x80 says that extended attributes are present. The low three bits choose a
// colour, and 0 there leaves the field's own. In the field byte 0x20 is protected, 0x08
// intensified and 0x0C non-display.
struct Case3270 {
  const char* what;
  BYTE field;
  BYTE extended;
  bool formatted;
  DisplayAttribute expected;
};

// The field-type defaults: unprotected normal green, unprotected
// intensified red, protected normal turquoise, protected intensified white.
constexpr Case3270 k3270Cases[] = {
    {"unprotected normal", 0x00, 0x00, true, 0x02},
    {"unprotected intensified", 0x08, 0x00, true, 0x01},
    {"protected normal", 0x20, 0x00, true, 0x06},
    {"protected intensified", 0x28, 0x00, true, 0x0F},
    {"autoskip intensified", 0x38, 0x00, true, 0x0F},
    {"non-display without extended attributes", 0x0C, 0x00, true, 0x02},
    {"non-display with extended attributes", 0x0C, 0x80, true, 0x00 | N},
    {"colour 1 blue", 0x20, 0x81, true, 0x0C},
    {"colour 2 red", 0x20, 0x82, true, 0x01},
    {"colour 3 pink", 0x20, 0x83, true, 0x0D},
    {"colour 4 green", 0x28, 0x84, true, 0x02},
    {"colour 5 turquoise", 0x20, 0x85, true, 0x06},
    {"colour 6 yellow", 0x20, 0x86, true, 0x03},
    {"colour 7 white", 0x20, 0x87, true, 0x0F},
    {"colour 0 keeps the field's", 0x20, 0x80, true, 0x06},
    {"reverse", 0x20, 0xC0, true, 0x06 | R},
    {"nibble 8-11 is bold", 0x20, 0x88, true, 0x06 | kAttrBold},
    {"underscore", 0x20, 0x90, true, 0x06 | kAttrBold | U},
    {"blink", 0x20, 0xA0, true, 0x06 | kAttrBold | B},
};

TEST(AttributeMapping, The3270FieldTypesAndExtendedAttributes) {
  const AttributeColours colours;
  for (const Case3270& c : k3270Cases)
    EXPECT_EQ(Map_3270_attribute(colours, c.field, c.extended, c.formatted), c.expected) << c.what;
}

TEST(AttributeMapping, The3270SettingsAndUnderlinedInputFields) {
  AttributeColours colours;
  // The underline needs four things at once: this setting, an unprotected field, extended
  // attributes and a formatted screen. Each of the three checks after the first takes away one of
  // them.
  colours.underlineInputFields3270 = 1;
  EXPECT_EQ(Map_3270_attribute(colours, 0x00, 0x80, true), 0x02u | U);
  EXPECT_EQ(Map_3270_attribute(colours, 0x00, 0x80, false), 0x02u) << "unformatted";
  EXPECT_EQ(Map_3270_attribute(colours, 0x20, 0x80, true), 0x06u) << "protected";
  EXPECT_EQ(Map_3270_attribute(colours, 0x00, 0x00, true), 0x02u) << "no extended attributes";
  colours.foreground3270 = 4;
  colours.background = 5;
  // Foreground 4 and background 5 give 3 and 4. The set foreground replaces even the white of a
  // protected intensified field.
  EXPECT_EQ(Map_3270_attribute(colours, 0x28, 0x00, true), 0x0403u);
  colours.background3270 = 2;
  // The 3270 background 2 now goes before the general 5 and gives 1. A non-display field takes the
  // background colour as its foreground, so both bytes are 1, unlike the 5250 case with its
  // foreground 0. The field is unprotected, so it is underlined as well.
  EXPECT_EQ(Map_3270_attribute(colours, 0x0C, 0x80, true), 0x0101u | N | U);
}

// The four field-type colours are plain palette indexes; a zero (a record
// that holds none) must not give black text on the black background.
TEST(AttributeMapping, The3270FieldColoursFromTheConfiguration) {
  TerminalConfig* config = Create_terminal_config();
  ASSERT_NE(config, nullptr);
  AttributeColours colours = Read_attribute_colours(config);
  EXPECT_EQ(Map_3270_attribute(colours, 0x00, 0x00, false), 0x02u) << "the defaults: green";
  config->Ibm3270Colour65 = 0;
  config->Ibm3270Colour66 = 0;
  // This value is used as it stands, so 9 is expected back as 0x09. The general foreground further
  // down is one more than its index, and 8 gives 7.
  config->Ibm3270Colour67 = 9;
  // The mapper sees only the AttributeColours it is given, so the colours are read again after
  // each change to the configuration.
  colours = Read_attribute_colours(config);
  EXPECT_EQ(Map_3270_attribute(colours, 0x00, 0x00, false), 0x02u);
  EXPECT_EQ(Map_3270_attribute(colours, 0x08, 0x00, false), 0x01u);
  EXPECT_EQ(Map_3270_attribute(colours, 0x20, 0x00, false), 0x09u);
  config->DefaultColourSetting44 = 8;
  colours = Read_attribute_colours(config);
  EXPECT_EQ(Map_3270_attribute(colours, 0x20, 0x00, false), 0x07u) << "the general foreground wins";
  Destroy_terminal_config(config);
}

TEST(AttributeMapping, VtRenditionsAndColours) {
  // Rendition 0x09 is bold 0x01 plus reverse 0x08. The colour byte holds the background in its
  // high half and the foreground in its low half, so 0x47 becomes 0x0407.
  EXPECT_EQ(Map_vt_attribute(0x09, 0x47), 0x0407u | kAttrBold | R);
  const struct {
    BYTE rendition;
    DisplayAttribute flag;
  } bits[] = {{0x01, kAttrBold},      {0x02, B},          {0x04, U},
              {0x08, R},              {0x10, kAttrConcealed}, {0x20, kAttrItalic},
              {0x40, kAttrMiddleLine}, {0x80, kAttrLight}};
  // Each rendition bit is tried alone with both colours 0, so the result must be exactly its one
  // flag.
  for (const auto& bit : bits) EXPECT_EQ(Map_vt_attribute(bit.rendition, 0x00), bit.flag) << int(bit.rendition);
  EXPECT_EQ(Map_vt_attribute(0x00, 0xF0), 0x0F00u);
}

}  // namespace
