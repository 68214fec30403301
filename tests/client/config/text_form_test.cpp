// Configuration records in their text form (bar codes, VT escape strings).
#include <gtest/gtest.h>

#include <string>

#include "client/config/config_file.h"
#include "tests/client/config/config_test_support.h"

namespace qx::test {
namespace {

using TextFormTest = ConfigTest;

// The first two hexadecimal digits are the command and the next two the subcommand. After them
// come either hexadecimal pairs or, behind an s or S, plain text that gets a zero byte added:
// "0014sPRE" yields four data bytes.
TEST_F(TextFormTest, DecodesBothForms) {
  struct Case {
    std::string text;
    int command;
    int subcommand;
    std::string data;
  } cases[] = {
      {"0006", 0, 6, ""},
      {"000601", 0, 6, "\x01"},
      {"09A6ab12", 9, 0xA6, "\xAB\x12"},
      {"0014sPRE", 0, 0x14, std::string("PRE\0", 4)},
      {"0014S", 0, 0x14, std::string(1, '\0')},
      {"0014s" + std::string(499, 'x'), 0, 0x14, std::string(499, 'x') + std::string(1, '\0')},
      {"0007" + std::string(998, '7'), 0, 7, std::string(499, '\x77')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    BYTE command = 0xFF;
    BYTE subcommand = 0xFF;
    // The longest text case fills this buffer exactly, with 499 characters and the added zero.
    BYTE data[500];
    int length = -1;
    ASSERT_EQ(Decode_config_command_text(c.text.c_str(), static_cast<int>(c.text.size()), &command,
                                         &subcommand, data, sizeof data, &length),
              1);
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(subcommand, c.subcommand);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), c.data);
  }
}

TEST_F(TextFormTest, RefusesBadText) {
  const std::string bad[] = {
      "000",                               // fewer than four characters
      "0G06",                              // bad command digit
      "00060",                             // half a pair
      "0006zz",                            // bad pair
      "0014s" + std::string(500, 'x'),     // text too long
      "0007" + std::string(1000, '7'),     // 500 data bytes
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 20));
    BYTE command = 0;
    BYTE subcommand = 0;
    // Larger than the 500 bytes the last case would decode to, so that text is refused by the
    // decoder's own limit and not for lack of room here.
    BYTE data[600];
    int length = 0;
    EXPECT_EQ(Decode_config_command_text(text.c_str(), static_cast<int>(text.size()), &command,
                                         &subcommand, data, sizeof data, &length),
              0);
  }
}

TEST_F(TextFormTest, AppliedToTheGivenRecord) {
  EXPECT_EQ(Apply_config_command_text(config_, "0014sXY", -1, "Scanned"), 1);
  EXPECT_STREQ(config_->ScanPrefixText, "XY");
  // The stored length leaves out the zero byte that decoding adds.
  EXPECT_EQ(config_->ScanPrefixTextLength, 2);
  // The blank is no hexadecimal digit, so the pair is bad. The caller's last argument names the
  // source in the log line.
  EXPECT_EQ(Apply_config_command_text(config_, "0006 1", -1, "ESC Sequence"), 0);
  EXPECT_NE(Log().find("ESC Sequence config command not valid: ignored"), std::string::npos);
}

}  // namespace
}  // namespace qx::test
