// Commands 4 to 9: VT/HP, COM data, RFID, SSH, WEB and network records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/config/device_config.h"
#include "client/net/network_log_settings.h"
#include "client/net/tcp_printer.h"
#include "client/runtime/session_redisplay.h"
#include "tests/client/config/config_test_support.h"
#include "tests/client/config/termcfg_writer.h"

namespace qx::test {
namespace {

using DeviceRecordsTest = ConfigTest;

const BYTE kIp[4] = {10, 1, 2, 203};
const BYTE kMac[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

TEST_F(DeviceRecordsTest, AnswerbackFromTheDeviceAddresses) {
  struct Case {
    int selector;
    int count;
    const char* expected;
  } cases[] = {
      {1, 4, "010001002203\r"},
      {1, 2, "002203\r"},
      {1, 0, "\r"},
      {1, 200, "010001002203\r"},  // bounded by the address
      {2, 6, "0A1B2C3D4E5F\r"},
      {2, 1, "5F\r"},
      {2, 255, "0A1B2C3D4E5F\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selector) + "/" + std::to_string(c.count));
    char out[101];
    int n = Format_device_answerback(c.selector, c.count, kIp, kMac, out, sizeof out);
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_EQ(n, static_cast<int>(strlen(c.expected)));
  }
  char small[8];
  // Twelve digits, the carriage return and the terminating 0 need 14 bytes, so a buffer of 8 gives
  // -1, not a shortened length.
  EXPECT_EQ(Format_device_answerback(1, 4, kIp, kMac, small, sizeof small), -1);
  EXPECT_EQ(Format_device_answerback(3, 4, kIp, kMac, small, sizeof small), -1);
}

TEST_F(DeviceRecordsTest, AnswerbackRecord) {
  // The first data byte picks the source: 0 takes the rest as text, 1 an address with one count
  // byte. A record of the wrong size or with an unknown selector leaves the text as it was.
  Apply(4, 9, std::string("\0hello", 6));
  EXPECT_STREQ(config_->VtAnswerbackText, "hello");
  Apply(4, 9, "\x01\x04\x09");  // one byte too many: nothing
  EXPECT_STREQ(config_->VtAnswerbackText, "hello");
  Apply(4, 9, "\x01\xC8");  // 200 bytes of a 4-byte address, without a network
  EXPECT_STREQ(config_->VtAnswerbackText, "000000000000\r");
  Apply(4, 9, "\x07\x01");
  EXPECT_STREQ(config_->VtAnswerbackText, "000000000000\r");
  // Subcommand 38 writes the same field as 9, cut to 100 characters.
  Apply(4, 38, std::string(120, 'a'));
  EXPECT_EQ(strlen(config_->VtAnswerbackText), 100u);
}

TEST_F(DeviceRecordsTest, VtHpRecords) {
  Apply(4, 6, std::string(1, '\0'));
  EXPECT_EQ(config_->FieldExitMode, 0);
  // The byte is translated, not copied: 1 becomes mode 2.
  Apply(4, 6, "\x01");
  EXPECT_EQ(config_->FieldExitMode, 2);
  Apply(4, 24, "\x1B[0m");
  EXPECT_EQ(config_->VtInitTextLength, 4);
  Apply(4, 36, U16(0x1C));
  EXPECT_EQ(config_->VtKeyValue, 0x1C);
  EXPECT_EQ(Apply(4, 20, "\x05"), 1);
  EXPECT_EQ(Apply(4, 99, "\x05"), 0);
}

TEST_F(DeviceRecordsTest, VtDefaultsRecordLeavesTheOtherGroups) {
  Apply(4, 61, "\x1E");
  Apply(0, 6, "\x01");
  Apply(0, 40, "\x05");
  // Record 4/0 puts ScreenRows back from 30 to 24 but leaves what command 0 set, where 0/0
  // restores the other groups too.
  Apply(4, 0, "");
  EXPECT_EQ(config_->ScreenRows, 24);
  EXPECT_EQ(config_->SilentMode, 1);
  EXPECT_EQ(config_->MsrTimeout, 5);
}

TEST_F(DeviceRecordsTest, DeviceBytesKeepTheFirstRecord) {
  Apply(4, 35, "ABCDE");
  Apply(4, 35, "VWXYZ");
  ASSERT_NE(g_pVtDeviceBytes, nullptr);
  EXPECT_EQ(0, memcmp(g_pVtDeviceBytes, "ABCDE", 5));
}

TEST_F(DeviceRecordsTest, ComDataGoesToItsOwnRecord) {
  Apply(5, 22, "\x0A");
  Apply(5, 11, U16(120));
  Apply(5, 14, "MARKER-LONGER-THAN-TWENTY");
  // Read back as a signed 16-bit number: 65534 - 65536 = -2.
  Apply(5, 18, U16(0xFFFE));
  EXPECT_EQ(g_ComDataConfig.ComBaudIndex, 10u);
  EXPECT_EQ(g_ComDataConfig.ComGapMs, 120);
  EXPECT_STREQ(g_ComDataConfig.ComCommandMarker, "MARKER-LONGER-THAN-T");
  EXPECT_EQ(g_ComDataConfig.ComKeyCode, -2);
}

TEST_F(DeviceRecordsTest, RfidKeysAndValues) {
  // The tag <S> gives modifier 16 and the second tag is the key code in hexadecimal. Text without
  // tags leaves a key at 0.
  Apply(6, 2, "<S><2A>");
  EXPECT_EQ(config_->RfidReadKey, 0x2A);
  EXPECT_EQ(config_->RfidReadKeyModifier, 16);
  Apply(6, 3, "bad");
  EXPECT_EQ(config_->RfidClearKey, 0);
  Apply(6, 17, U16(500));
  EXPECT_EQ(config_->RfidWorkSetting17, 500);
}

TEST_F(DeviceRecordsTest, SshRekeyBytesAreCut) {
  Apply(7, 4, "123456789");
  EXPECT_STREQ(config_->SshRekeyBytes, "1234567");
}

TEST_F(DeviceRecordsTest, WebRecords) {
  // The level is the byte minus one: 3 gives 2 and 0 gives -1.
  Apply(8, 14, "\x03");
  EXPECT_EQ(config_->nWebDefaultZoomLevel, 2);
  Apply(8, 14, std::string(1, '\0'));
  EXPECT_EQ(config_->nWebDefaultZoomLevel, -1);
  Apply(8, 12, "first");
  Apply(8, 12, "second");
  ASSERT_NE(config_->UnableToConnectText, nullptr);
  EXPECT_STREQ(config_->UnableToConnectText, "second");
  // While this global is set, the texts of 8/12 and 9/70 are not taken. It goes back to 0 before
  // the remaining records.
  g_bSessionRedisplayAfterClose = 1;
  Apply(8, 12, "ignored");
  Apply(9, 70, "ignored");
  g_bSessionRedisplayAfterClose = 0;
  EXPECT_STREQ(config_->UnableToConnectText, "second");
  EXPECT_EQ(config_->VoiceScreenText, nullptr);
  Apply(8, 22, "twenty-two");
  Apply(0, 0, "");
  EXPECT_EQ(config_->WebHeapText22, nullptr);
  EXPECT_EQ(config_->UnableToConnectText, nullptr);
}

TEST_F(DeviceRecordsTest, NetworkRecords) {
  // These two-byte keys are stored high byte first.
  Apply(9, 166, "\x12\x34");
  EXPECT_EQ(config_->OnScreenKeyboardKey, 0x1234);
  Apply(9, 61, "\x01\x02");
  EXPECT_EQ(config_->DoubleTapKey, 0x0102);
  // The byte is a bit number: 3 gives 1 << 3 = 8, while 8 lies past a byte's top bit and gives 0.
  Apply(9, 36, "\x08");
  EXPECT_EQ(config_->BitMaskSetting, 0);
  Apply(9, 36, "\x03");
  EXPECT_EQ(config_->BitMaskSetting, 8);
  Apply(9, 63, U32(600));
  EXPECT_EQ(config_->NoConnectionTimeout, 600);
  Apply(9, 30, "\x04");
  EXPECT_EQ(g_bGlobalSetting9x30, 4);
}

TEST_F(DeviceRecordsTest, SystemPassKeysStopAtTwentyFive) {
  Apply(9, 37, "<00>");  // key code 0: ignored
  EXPECT_EQ(config_->SystemPassKeyCount, 0);
  // Codes 1 to 26 are offered to a table of 25, so entry 0 holds 1, entry 24 holds 25 and code 26
  // is dropped.
  for (int i = 0; i < 26; ++i) {
    char text[16];
    snprintf(text, sizeof text, "<A><%02X>", i + 1);
    Apply(9, 37, text);
  }
  EXPECT_EQ(config_->SystemPassKeyCount, 25);
  EXPECT_EQ(config_->SystemPassKeys[0].key, 1);
  EXPECT_EQ(config_->SystemPassKeys[0].modifier, 18);
  EXPECT_EQ(config_->SystemPassKeys[24].key, 25);
}

// The printer's address is kept outside config_, which is why the fixture calls Reset_tcp_printer:
// an address left by an earlier test would otherwise count as the first.
TEST_F(DeviceRecordsTest, TcpPrinterTakesOnlyTheFirstAddress) {
  Apply(9, 32, "10.0.0.9:9100");
  EXPECT_EQ(Tcp_printer_configured(), 1);
  EXPECT_EQ(g_pSettings->PrintSetting163, 1);  // the record in force prints over TCP/IP
  Set_terminal_config_defaults(g_pSettings);
  Apply(9, 32, std::string(50, '1'));
  EXPECT_EQ(Tcp_printer_configured(), 1);
}

TEST_F(DeviceRecordsTest, NetworkLogSettings) {
  // The length 14 counts the terminating 0, which arrives as data but is not part of the name read
  // back.
  Apply(9, 13, std::string("\\Temp\\net.log\0", 14));
  Apply(9, 57, "\x01");
  EXPECT_EQ(std::u16string(Get_network_log_file()), u"\\Temp\\net.log");
  EXPECT_EQ(Get_network_log_append(), 1);
}

TEST_F(DeviceRecordsTest, MagneticStripeTextsAreCut) {
  Apply(9, 5, std::string(20, 'm'));
  EXPECT_EQ(config_->MsrPrefixTextLength, 19);
  EXPECT_EQ(strlen(config_->MsrPrefixText), 19u);
}

}  // namespace
}  // namespace qx::test
