// Decoders of key descriptions, bracketed codes, the shell's configuration
// records and the default VT/HP colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/shell/config_decoders.h"
#include "client/runtime/key_text.h"

namespace {

// Each case runs against the same two rules: a description that parses gives 1 and fills both
// outputs, while one that fails gives 0 and leaves both outputs as they were.
TEST(KeyText, Descriptions) {
  struct Case {
    const char* text;
    int ok;
    int32_t key;
    // A Windows virtual-key code: 16 for <S>, 17 for <C>, 18 for <a>, or 0 when the text names no
    // modifier.
    BYTE modifier;
  } cases[] = {
      {"<1B>", 1, 0x1B, 0},
      {"<0x1B>", 1, 0x1B, 0},
      {"<C><41>", 1, 0x41, 17},
      {"<a><9>", 1, 0x09, 18},
      {"<S><0d>", 1, 0x0D, 16},
      {"go <20>", 1, 0x20, 0},
      {"key <20>", 0, 0, 0},   // the "e" of "key" counts as a digit
      {"<1x", 1, 0x01, 0},     // an "x" after a non-zero code ends it
      {"<123>", 0, 0, 0},      // three digits
      {"<>", 0, 0, 0},
      {"1B>", 0, 0, 0},        // no "<"
      {"<<1B>", 0, 0, 0},
      {"<0x0x1>", 0, 0, 0},    // a second "x" after a zero code
      {"<1B", 0, 0, 0},        // the text ends first
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects -7 or 99, so finding them after a failed parse shows that neither output was
    // written.
    int32_t key = -7;
    BYTE modifier = 99;
    EXPECT_EQ(Parse_key_text(c.text, -1, &key, &modifier), c.ok);
    if (c.ok) {
      EXPECT_EQ(key, c.key);
      EXPECT_EQ(modifier, c.modifier);
    } else {
      EXPECT_EQ(key, -7);
      EXPECT_EQ(modifier, 99);
    }
  }
}

TEST(KeyText, StopsAtTheGivenLength) {
  int32_t key = 0;
  BYTE modifier = 0;
  // Three characters of "<1B>" leave out the ">", so the code is never closed. With a length of 4
  // the ">" is the last character read and the text after it has no effect.
  EXPECT_EQ(Parse_key_text("<1B>", 3, &key, &modifier), 0);
  EXPECT_EQ(Parse_key_text("<1B>garbage", 4, &key, &modifier), 1);
}

TEST(BracketHex, FourDigitsInBrackets) {
  struct Case {
    const char* text;
    int ok;
    WORD value;
  } cases[] = {
      {"<C><41>[1B2c]", 1, 0x1B2C}, {"[0000]", 1, 0}, {"[123]", 0, 0}, {"[12345]", 0, 0},
      {"[12G4]", 0, 0},             {"no bracket", 0, 0}, {"[12", 0, 0},
      {"[zz][1234]", 0, 0},         // only the first "[" counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker that no case expects: after a failure it must still be there, so "[12G4]" may not
    // leave the digits 12 behind.
    WORD value = 0xABCD;
    EXPECT_EQ(Parse_bracket_hex(c.text, -1, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 0xABCD);
  }
}

class ConfigDecodersTest : public ::testing::Test {
 protected:
  void SetUp() override { config_ = Create_terminal_config(); }
  void TearDown() override { Destroy_terminal_config(config_); }
  // The length passed on is data.size(), so a record with a zero byte needs the string constructor
  // that takes a length: std::string("\x00\x08") would be empty.
  int Attribute(BYTE sub, const std::string& data) {
    return Parse_attribute_maps(config_, sub, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<int>(data.size()));
  }
  int Vthp(BYTE sub, const std::string& data) {
    return Apply_vthp_setting(config_, sub, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<int>(data.size()));
  }
  TerminalConfig* config_ = nullptr;
};

TEST_F(ConfigDecodersTest, AttributeMapRecords) {
  EXPECT_EQ(Attribute(143, std::string("\x00\x08", 2)), 1);
  EXPECT_EQ(config_->KeyCode143, 0x3B00);
  Attribute(143, std::string("\x00\x29", 2));
  EXPECT_EQ(config_->KeyCode143, 0x3B00);
  Attribute(174, "\x01");
  EXPECT_EQ(config_->WebSetting174, 0);
  Attribute(179, std::string("\xF4\x01\x00\x00", 4));  // 500
  EXPECT_EQ(config_->FontWeight, 400u);
  EXPECT_EQ(Attribute(84, "\x01"), 0);  // not one of these decoders'
}

TEST_F(ConfigDecodersTest, NetworkRecordsOfTheDecoders) {
  // The high byte comes first here, so 01 02 gives 0x0102, whereas the font weight record starts
  // with its low byte.
  EXPECT_EQ(Vthp(61, "\x01\x02"), 1);
  EXPECT_EQ(config_->DoubleTapKey, 0x0102);
  // The record is 9 bytes long: 7 of the name, a zero and an "x". The name ends at the zero, so
  // the "x" must not reach SoundFolder.
  Vthp(1, std::string("\\Sounds\0x", 9));
  EXPECT_STREQ(config_->SoundFolder, "\\Sounds");
  // A text of 25 characters is cut, and the length kept is that of the cut text.
  Vthp(6, std::string(25, 's'));
  EXPECT_EQ(config_->MsrSuffixTextLength, 19);
  EXPECT_EQ(Vthp(75, "\x01"), 0);
}

TEST_F(ConfigDecodersTest, HotkeysOnlyForTheirTwoSubcommands) {
  const char* text = "<C><52>";
  EXPECT_EQ(Apply_hotkey_setting(config_, 2, reinterpret_cast<const BYTE*>(text), 7), 1);
  EXPECT_EQ(config_->RfidReadKey, 0x52);
  EXPECT_EQ(config_->RfidReadKeyModifier, 17);
  EXPECT_EQ(Apply_hotkey_setting(config_, 4, reinterpret_cast<const BYTE*>(text), 7), 0);
}

TEST_F(ConfigDecodersTest, DefaultVthpColours) {
  struct Case {
    int type;
    // Index 0 is the foreground and 1 the background. A setting is the colour plus one, and 0
    // means not set.
    BYTE general[2];
    BYTE own[2];
    // Background in the high four bits, foreground in the low four. For type 21 the own foreground
    // 2 gives 1, and the unset own background falls back to the general 3, which gives 2: 0x21.
    BYTE expected;
  } cases[] = {
      {19, {0, 0}, {0, 0}, 0x07},  // XTERM without settings
      {20, {0, 0}, {0, 0}, 0x02},  // VT220 without settings
      {20, {5, 0}, {0, 0}, 0x04},  // VT220 with the general foreground set to 4 + 1
      {21, {5, 3}, {2, 0}, 0x21},  // own foreground, general background
      {18, {0, 0}, {16, 9}, 0x8F},
      {7, {3, 4}, {0, 0}, 0x32},   // an IBM type: the general pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The cases share one configuration, so the settings of the case before have to be wiped
    // first.
    Set_terminal_config_defaults(config_);
    config_->DefaultColourSetting44 = c.general[0];
    config_->DefaultColourSetting45 = c.general[1];
    // own[1] is the byte that follows the chosen field, so each background setting has to stay
    // right behind its foreground setting in TerminalConfig.
    BYTE* own = c.type == 21 ? &config_->VtColour46 : c.type == 20 ? &config_->VtColour48
              : c.type == 19 ? &config_->VtColour50 : &config_->VtColour52;
    // Type 7 ends up with the pointer to VtColour52 above; this check keeps its case from writing
    // there.
    if (c.type >= 18 && c.type <= 21) {
      own[0] = c.own[0];
      own[1] = c.own[1];
    }
    EXPECT_EQ(Vthp_default_colors(config_, c.type), c.expected);
  }
}

}  // namespace
