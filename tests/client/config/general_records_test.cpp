// The configuration record's defaults and the general options (command 0).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "client/config/config_file.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "tests/client/config/config_test_support.h"
#include "tests/client/config/termcfg_writer.h"

namespace qx::test {
namespace {

using GeneralRecordsTest = ConfigTest;

// One row of a check table. The reader returns long long whatever the field's own type, so bytes,
// words and signed counts can share one table and one comparison.
struct Expected {
  const char* name;
  std::function<long long(const TerminalConfig&)> value;
  long long expected;
};

// Builds a row from a bare field name: #f gives the text for the failure message and the
// captureless lambda reads the same field. The cast keeps the sign of signed fields, so a stored
// -1 compares equal to -1. Both the table of defaults and the table of conversions are built from
// it.
#define FIELD(f, v) Expected{#f, [](const TerminalConfig& c) { return (long long)c.f; }, v}

// The body makes no call that sets the defaults: it reads the record just as the fixture hands it
// over.
TEST_F(GeneralRecordsTest, DefaultsOfEveryGroup) {
  const Expected table[] = {
      FIELD(GeneralSetting2, 5),          FIELD(ScanBeepFrequency, 1000),
      FIELD(ScanBeepDuration, 100),       FIELD(ScanBeepPause, 75),
      FIELD(PrinterMessagesEnabled, 1),   FIELD(PanMarginLeft, 4),
      FIELD(ScanPrefixTextLength, 1),     FIELD(ScanDataSetting21, 27),
      FIELD(MsrTimeout, 10),              FIELD(MsrKey, 16),
      FIELD(PrintEscapeChar, 0x5C),       FIELD(PrintMarkerRow, 2),
      FIELD(VoiceSetting112, 500),        FIELD(GeneralSetting114, 1),
      FIELD(MessageLineSetting, 26),      FIELD(ScreenSizeSetting130, 13),
      FIELD(ScreenSizeAuto130, 1),        FIELD(ScreenSizeSetting131, 6),
      FIELD(ScreenSizeAuto131, 1),        FIELD(KeyCode143, 0xB012),
      FIELD(KeyCode144, 0xB013),          FIELD(KeyCode145, 0x001B),
      FIELD(KeyCode146, 0xB011),          FIELD(KeyCode154, 0xB014),
      FIELD(KeyCode155, 0xB015),          FIELD(MessageScanColumn, 20),
      FIELD(MonochromeView, 0),           FIELD(MenuToggleKey, -1),
      FIELD(KeyboardToggleKey, -1),       FIELD(WebSetting174, 1),
      FIELD(ViewSetting178, 12),          FIELD(FontWeight, 400),
      FIELD(SerialPrinterBaud, 9600),     FIELD(SerialPrinterDataBits, 8),
      FIELD(ScannerSetting194, 10),       FIELD(MsrConfigSetting, 51),
      FIELD(CmdMarkerRow, 2),             FIELD(MonitorPort, 4420),
      FIELD(NetworkCheckSetting, 1),      FIELD(IbmReplySetting, 1),
      FIELD(VtSetting23, 27),             FIELD(VtInitTextLength, 1),
      FIELD(VtKeyValue, 27),              FIELD(VtSetting40, 62),
      FIELD(ScreenRows, 24),              FIELD(ScreenColumns, 80),
      FIELD(Ibm3270Colour68, 15),         FIELD(RfidTagSetting8, 200),
      FIELD(RfidReadKey, 0),              FIELD(SshProt, 2),
      FIELD(SshRekeyTime, 60),            FIELD(SshAuthKi, 1),
      FIELD(nWebDefaultZoomLevel, -1),    FIELD(nWebDefaultZoomLevelScaling, 100),
      FIELD(WebOption39, 30),             FIELD(NetworkSetting15, 500),
      FIELD(NetworkLogMaxSize, 1024),     FIELD(NetworkSetting28, 6),
      FIELD(SessionInitLimit, 30),        FIELD(NetworkSetting41, 300),
      FIELD(DoubleByteEnabled, 1),        FIELD(ScanDataSetting55, 0),
      FIELD(ScriptSetting68, 1820),       FIELD(PingSetting76, 100),
      FIELD(PingSetting152, 10),          FIELD(PrinterTimeout, 60),
      FIELD(ScannerSetting9x172, 1),      FIELD(ScannerSetting9x173, 1),
  };
  // EXPECT instead of ASSERT lets the loop go on after a wrong row, so one run names all the
  // fields that differ.
  for (const Expected& row : table) {
    EXPECT_EQ(row.value(*config_), row.expected) << row.name;
  }
  EXPECT_STREQ(config_->ScanPrefixText, "P");
  EXPECT_STREQ(config_->PrintStartMarker, "PRN:");
  EXPECT_STREQ(config_->PrintEndMarker, ":PRN");
  EXPECT_STREQ(config_->AdvancedConfigPassword, "PLUMOX");
  EXPECT_STREQ(config_->TerminalConfigPassword, "DRAVEN");
  EXPECT_STREQ(config_->VtInitText, "\r");
  EXPECT_STREQ(config_->SshRekeyBytes, "1G");
  // From here on the defaults are read from globals, which lie outside the record that config_
  // points to.
  EXPECT_STREQ(g_szGlobalText153, "NONE");
  EXPECT_EQ(g_ComDataConfig.ComBaudIndex, 7u);
  EXPECT_EQ(g_ComDataConfig.ComParityIndex, 4u);
  EXPECT_EQ(g_ComDataConfig.ComAndMask, 255);
  EXPECT_EQ(g_ComDataConfig.ComGapMs, 50);
  EXPECT_STREQ(g_ComDataConfig.ComCommandMarker, "OUTCOM");
}

// The defaults are worked out from g_dwDeviceType at the moment of the call, so the type is
// assigned first and the defaults are set again after each change.
TEST_F(GeneralRecordsTest, DefaultsThatDependOnTheDevice) {
  // The maker is the upper 16 bits, here 0x003C; the lower word, 0x001E, is another part of the
  // type.
  g_dwDeviceType = 0x003C001E;
  Set_terminal_config_defaults(config_);
  EXPECT_EQ(g_bGlobalSetting198, 0);
  g_dwDeviceType = 0x00820001;  // maker 0x82
  Set_terminal_config_defaults(config_);
  EXPECT_EQ(g_bGlobalSetting198, 1);
  // The table of plain defaults expects 0 for this same field, so the 5000 comes from the maker.
  EXPECT_EQ(config_->ScanDataSetting55, 5000u);
}

// Six values are set through commands 0, 4 and 8, then the record 0:0, which carries no data,
// brings the defaults back. These six have to come through it unchanged, unlike the fields in the
// conversion test, which start afresh with each reset.
TEST_F(GeneralRecordsTest, KeptSettingsSurviveTheDefaults) {
  Apply(0, 77, "\x09");
  Apply(0, 94, "\x08");
  Apply(0, 196, "\x07");
  Apply(0, 224, "\x02");
  Apply(4, 13, "\x01");
  Apply(8, 30, "\x01");
  Apply(0, 0, "");
  EXPECT_EQ(config_->KeyboardSetting77, 9);
  EXPECT_EQ(config_->GeneralSetting94, 8);
  EXPECT_EQ(config_->ForegroundSetting196, 7u);
  EXPECT_EQ(config_->CurrentScannerIndex, 2);
  EXPECT_EQ(config_->DataIdentifierOption, 1);
  EXPECT_EQ(config_->WebOption30, 1);
}

TEST_F(GeneralRecordsTest, ConversionsOfTheRecordData) {
  // A subcommand of command 0, its raw data and the one field to look at afterwards. Many values
  // are not stored as sent: 0xF6 is read as a signed byte and gives -10, 174 and 175 store the
  // opposite of the flag, and a weight of 500 becomes 400 while 700 stays. For the key codes a
  // leading 0 means a table index (8 gives 0x3B00), a leading 1 means a code with its low byte
  // first (34 12 gives 0x1234), and index 0x29 or a leading 2 leaves the default.
  struct Case {
    BYTE sub;
    std::string data;
    Expected check;
  } cases[] = {
      {7, U16(0x1234), FIELD(ScanBeepFrequency, 0x1234)},
      {12, "\x05", FIELD(PrinterType, 5)},
      {22, "\x03", FIELD(FieldExitMode, 3)},
      {246, "\x04", FIELD(FieldExitMode, 4)},
      {99, "\x01", FIELD(PrintMarkerRow, 0)},
      {100, "\x01", FIELD(PrintMarkerColumn, 0)},
      {115, std::string(1, '\0'), FIELD(MessageLineSetting, -1)},
      {112, U32(0x01020304), FIELD(VoiceSetting112, 0x01020304)},
      {236, U32(0xFFFFFFFF), FIELD(SleepTimeout, -1)},
      {130, "\xF6", FIELD(ScreenSizeSetting130, -10)},
      {130, "\x05", FIELD(ScreenSizeAuto130, 0)},
      {131, "\x05", FIELD(ScreenSizeAuto131, 0)},
      {174, "\x01", FIELD(WebSetting174, 0)},
      {175, std::string(1, '\0'), FIELD(WebSetting175, 1)},
      {179, U32(500), FIELD(FontWeight, 400)},
      {179, U32(700), FIELD(FontWeight, 700)},
      {185, "O", FIELD(SerialPrinterParity, 1)},
      {185, "M", FIELD(SerialPrinterParity, 3)},
      {185, "e", FIELD(SerialPrinterParity, 0)},
      {186, std::string(1, '\0'), FIELD(SerialPrinterDataBits, 7)},
      {187, "\x01", FIELD(SerialPrinterStopBits, 1)},
      {189, "B", FIELD(SerialPrinterHardwareHandshake, 1)},
      {189, "S", FIELD(SerialPrinterHardwareHandshake, 0)},
      {189, "S", FIELD(SerialPrinterSoftwareHandshake, 1)},
      {41, "\x08", FIELD(MsrKey, 0x3B00)},
      {41, "\x29", FIELD(MsrKey, 16)},
      {5, "\x01", FIELD(VtKeyClick, 1)},
      {143, std::string("\x00\x08", 2), FIELD(KeyCode143, 0x3B00)},
      {143, std::string("\x01\x34\x12", 3), FIELD(KeyCode143, 0x1234)},
      {143, std::string("\x00\x29", 2), FIELD(KeyCode143, 0xB012)},
      {155, std::string("\x02\x34\x12", 3), FIELD(KeyCode155, 0xB015)},
      {7, "\x01", FIELD(ScanBeepFrequency, 1000)},  // too short: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.check.name) + " from subcommand " + std::to_string(c.sub));
    // Each row needs fresh defaults. The last one expects 1000 in ScanBeepFrequency, but the first
    // row has stored 0x1234 there, and without this reset that value would still be found.
    Set_terminal_config_defaults(config_);
    // The result is 1 even for the record that is refused as too short, so it does not tell
    // whether the field was changed. The next check does.
    EXPECT_EQ(Apply(0, c.sub, c.data), 1);
    EXPECT_EQ(c.check.value(*config_), c.check.expected);
  }
}

// Each text is longer than its field and must keep its first characters: 100 become 70, 30 become
// 19 and 25 become 15.
TEST_F(GeneralRecordsTest, TextsAreCutToTheirFields) {
  Apply(0, 101, std::string(100, 'm'));
  EXPECT_EQ(strlen(config_->PrintStartMarker), 70u);
  Apply(0, 20, std::string(30, 'p'));
  // The stored length follows the cut text, not the 30 bytes that were sent.
  EXPECT_EQ(config_->ScanPrefixTextLength, 19);
  EXPECT_EQ(strlen(config_->ScanPrefixText), 19u);
  Apply(0, 139, "a-very-long-exit-password");
  EXPECT_STREQ(config_->ExitPassword, "a-very-long-exi");
  // The count of 12 takes in the zero byte and the four letters after it; without it the string
  // would end at the zero and the test would send no junk.
  Apply(0, 177, std::string("Courier\0junk", 12));
  EXPECT_STREQ(config_->FontFace, "Courier");
  EXPECT_NE(Log().find("cut to 70"), std::string::npos);
}

TEST_F(GeneralRecordsTest, TextSentWithItsTerminatorKeepsItsLength) {
  // Three bytes are sent, the last of them the terminator. The length has to come out as 2, or the
  // zero would count as part of the prefix.
  Apply(0, 20, std::string("AB\0", 3));
  EXPECT_STREQ(config_->ScanPrefixText, "AB");
  EXPECT_EQ(config_->ScanPrefixTextLength, 2);
}

TEST_F(GeneralRecordsTest, TheEleventhAttributeMapIsDropped) {
  // Sends eleven maps filled with 'a' to 'k'. Ten fit, so slot 9 must still hold 'j'; a 'k' there
  // would mean that the last map had overwritten the tenth.
  for (int i = 0; i < 11; ++i) Apply(0, 116, std::string(4, static_cast<char>('a' + i)));
  EXPECT_EQ(config_->AttributeMapCount, 10);
  EXPECT_EQ(config_->AttributeMaps[9][0], 'j');
  EXPECT_NE(Log().find("Too many attribute maps"), std::string::npos);
}

TEST_F(GeneralRecordsTest, MonitorAddressesOfAtMostFifteenBytes) {
  Apply(0, 228, std::string(16, '1'));
  EXPECT_EQ(config_->MonitorAllowedAddresses, nullptr);
  Apply(0, 228, "192.168.100.200");
  Apply(0, 228, "10.0.0.1");
  ASSERT_NE(config_->MonitorAllowedAddresses, nullptr);
  EXPECT_STREQ(config_->MonitorAllowedAddresses->address, "10.0.0.1");
  ASSERT_NE(config_->MonitorAllowedAddresses->next, nullptr);
  EXPECT_STREQ(config_->MonitorAllowedAddresses->next->address, "192.168.100.200");
}

TEST_F(GeneralRecordsTest, ScanHandlerValuesGoToTheHeadOfTheList) {
  // The data is a two-byte key, a length byte and that many value bytes. The length and the text
  // are separate literals because in "\x03abc" the letters a, b and c would be read as further hex
  // digits of the escape.
  Apply(0, 124, U16(0x3B00) + "\x03" + "abc");
  // The value starts with a zero byte, which shows that the length byte, and not a terminator,
  // decides how much is kept.
  Apply(0, 124, U16(0x3C00) + std::string("\x02\x00z", 3));
  ASSERT_NE(config_->ScanHandlerValueList, nullptr);
  EXPECT_EQ(config_->ScanHandlerValueList->key, 0x3C00);
  EXPECT_EQ(config_->ScanHandlerValueList->length, 2);
  EXPECT_EQ(config_->ScanHandlerValueList->data[1], 'z');
  EXPECT_EQ(config_->ScanHandlerValueList->next->key, 0x3B00);
  EXPECT_EQ(0, memcmp(config_->ScanHandlerValueList->next->data, "abc", 3));
}

TEST_F(GeneralRecordsTest, ScanHandlerValueLongerThanItsRecordIsRefused) {
  // The record holds 2 + 1 + 3 = 6 bytes, but a length of 9 asks for 2 + 1 + 9 = 12. The log names
  // the record in hex, so subcommand 124 appears as 7C.
  Apply(0, 124, U16(0x3B00) + "\x09" + "abc");
  EXPECT_EQ(config_->ScanHandlerValueList, nullptr);
  EXPECT_NE(Log().find("'00:7C' has 6 data bytes, 12 needed"), std::string::npos) << Log();
}

TEST_F(GeneralRecordsTest, ToggleKeysFromKeyDescriptions) {
  // A modifier, a key and a code in brackets, with the numbers read as hex: <C> gives 17, which is
  // VK_CONTROL, <41> gives 0x41 and [1B2C] gives 0x1B2C.
  Apply(0, 173, "<C><41>[1B2C]");
  EXPECT_EQ(config_->MenuToggleKey, 0x41);
  EXPECT_EQ(config_->MenuToggleModifier, 17);
  EXPECT_EQ(config_->MenuToggleCode, 0x1B2C);
  // The 0x in front of the number is accepted too, and a description with no bracketed part gives
  // the code 0.
  Apply(0, 176, "<0x1B>");
  EXPECT_EQ(config_->KeyboardToggleKey, 0x1B);
  EXPECT_EQ(config_->KeyboardToggleCode, 0);
  Apply(0, 176, "1B");  // not a description: unchanged
  EXPECT_EQ(config_->KeyboardToggleKey, 0x1B);
}

TEST_F(GeneralRecordsTest, TerminalWideValuesOutsideTheRecord) {
  Apply(0, 153, std::string("HOST1\0x", 7));
  EXPECT_STREQ(g_szGlobalText153, "HOST1");
  // 2 switches the setting on and 1 switches it off; 7 is neither and leaves what the record
  // before it had set.
  Apply(0, 212, "\x02");
  EXPECT_EQ(g_bGlobalSetting212, 1);
  Apply(0, 212, "\x07");
  EXPECT_EQ(g_bGlobalSetting212, 1);
  Apply(0, 212, "\x01");
  EXPECT_EQ(g_bGlobalSetting212, 0);
  // Subcommand 168 writes to the slot of the active session. With session 2 active, slot 2 takes
  // the 5 and slot 0 keeps its 1.
  g_nActiveSession = 2;
  Apply(0, 168, "\x05");
  EXPECT_EQ(g_abSessionSetting168[2], 5);
  EXPECT_EQ(g_abSessionSetting168[0], 1);
  // The index is a global that outlives this test, so session 0 is made active again for the tests
  // that follow.
  g_nActiveSession = 0;
}

TEST_F(GeneralRecordsTest, StripCountsOfCommandZero) {
  Apply(0, 47, "\x02");
  Apply(0, 48, "\x03");
  // One record sets the counts of two bar code types, slots 8 and 14.
  Apply(0, 63, "\x02");
  EXPECT_EQ(config_->ScanStripStartAll, 2);
  EXPECT_EQ(config_->ScanStripEndAll, 3);
  EXPECT_EQ(config_->ScanTypeStripStart[8], 2);   // D 2 OF 5
  EXPECT_EQ(config_->ScanTypeStripStart[14], 2);  // D 2 OF 5 IATA
  // Command 3 then changes slot 14 alone. It has to come second, because record 63 would write its
  // 2 over the 5.
  Apply(3, 226, "\x05");
  EXPECT_EQ(config_->ScanTypeStripStart[8], 2);
  EXPECT_EQ(config_->ScanTypeStripStart[14], 5);
}

}  // namespace
}  // namespace qx::test
