// The terminal configuration file: header and version, the record walk and
// what a damaged file changes (nothing but a log line).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/config/config_file.h"
#include "tests/client/config/config_test_support.h"
#include "tests/client/config/termcfg_writer.h"

namespace qx::test {
namespace {

class ConfigFileTest : public ConfigTest {
 protected:
  // Loads `bytes` onto config_ as it stands. Nothing is reset first, so a test that loads in a
  // loop must restore the defaults itself.
  void Load(const std::string& bytes) {
    WriteDeviceFile(u"\\Config\\TERMCFG.BIN", bytes);
    Load_terminal_config(config_, u"\\Config\\TERMCFG.BIN");
  }
};

// Each entry is command, subcommand and data. Values differ from the defaults, such as 1500
// against 1000 for ScanBeepFrequency and 0x1E = 30 against 24 for ScreenRows, so a record that was
// not applied shows.
const std::vector<ConfigRecord> kSample = {
    {0, 6, "\x01"},                // SilentMode
    {0, 7, U16(1500)},             // ScanBeepFrequency
    {0, 101, "START:"},            // PrintStartMarker
    {4, 61, "\x1E"},               // ScreenRows
    {9, 39, U16(45)},              // SessionInitLimit
};

TEST_F(ConfigFileTest, BothVersionsGiveTheSameConfiguration) {
  for (const char* version : {"1.00", "1.01"}) {
    SCOPED_TRACE(version);
    // Without this the second version would pass on the values the first one left.
    Set_terminal_config_defaults(config_);
    Load(Termcfg_file(kSample, version));
    EXPECT_EQ(config_->SilentMode, 1);
    EXPECT_EQ(config_->ScanBeepFrequency, 1500);
    EXPECT_STREQ(config_->PrintStartMarker, "START:");
    EXPECT_EQ(config_->ScreenRows, 30);
    EXPECT_EQ(config_->SessionInitLimit, 45);
  }
}

struct DamagedFile {
  const char* name;
  std::string bytes;
  const char* logLine;
};

// One record of four bytes, three of head and one of data, that turns SilentMode from 0 to 1.
std::string Area() { return Termcfg_records({{0, 6, "\x01"}}); }

// The cuts follow the header's layout: five decimal length digits start at offset 37 and the
// records at 42. So 20 bytes end before the digits, 39 leave two of the five, and 00x04 has a
// letter among them. A length of 10 over a 4-byte area leaves six bytes lacking.
std::vector<DamagedFile> DamagedFiles() {
  std::string good = Termcfg_header("1.01", Area().size()) + Area();
  std::string wrongText = good;
  wrongText[0] = 't';
  return {
      {"version 1.02", Termcfg_header("1.02", Area().size()) + Area(),
       "Invalid version in binary terminal config file"},
      {"header text", wrongText, "Invalid header in binary terminal config file"},
      {"short header", good.substr(0, 20), "Insufficient header data in binary terminal config file"},
      {"short length digits", good.substr(0, 39),
       "Insufficient config data length bytes in binary terminal config file"},
      {"short record area", Termcfg_header("1.01", 10) + Area(),
       "Insufficient config data in binary terminal config file"},
      {"length not decimal", good.substr(0, 37) + "00x04" + Area(),
       "Invalid config data length in binary terminal config file"},
  };
}

TEST_F(ConfigFileTest, DamagedFileChangesNothingAndSaysWhy) {
  for (const DamagedFile& file : DamagedFiles()) {
    SCOPED_TRACE(file.name);
    Set_terminal_config_defaults(config_);
    Load(file.bytes);
    EXPECT_EQ(config_->SilentMode, 0);
    // The log is not cleared between cases. No message contains another, so an earlier case cannot
    // satisfy a later search.
    EXPECT_NE(Log().find(file.logLine), std::string::npos) << Log();
  }
}

TEST_F(ConfigFileTest, MissingFileKeepsTheRecord) {
  Load_terminal_config(config_, u"\\Config\\HostCfg.bin");
  EXPECT_EQ(config_->ScanBeepFrequency, 1000);
  EXPECT_NE(Log().find("Unable to read binary terminal config file."), std::string::npos);
}

TEST_F(ConfigFileTest, EmptyRecordAreaAppliesAndLogsNothing) {
  Load(Termcfg_header("1.01", 0));
  EXPECT_EQ(config_->ScanBeepFrequency, 1000);
  EXPECT_EQ(Log().find("WA"), std::string::npos) << Log();
}

TEST_F(ConfigFileTest, UnknownCommandsAndSubcommandsAreSkipped) {
  Load(Termcfg_file({{2, 1, "\x05"},
                     {11, 0, "abc"},
                     {255, 255, ""},
                     {0, 91, "\x07"},   // no such general subcommand
                     {7, 99, "\x01"},   // no such SSH subcommand
                     {0, 6, "\x01"}}));
  // SilentMode comes last, so it is 1 only if the walk stepped over the five unknown records by
  // their lengths, the empty one included.
  EXPECT_EQ(config_->SilentMode, 1);
}

TEST_F(ConfigFileTest, BytesAfterTheRecordAreaAreIgnored) {
  std::string area = Area();
  // The header announces only the first four bytes, so the well-formed record behind them is not
  // reached.
  Load(Termcfg_header("1.01", area.size()) + area + Termcfg_records({{0, 7, U16(2000)}}));
  EXPECT_EQ(config_->SilentMode, 1);
  EXPECT_EQ(config_->ScanBeepFrequency, 1000);
}

TEST_F(ConfigFileTest, RecordReachingPastTheAreaEndsTheWalk) {
  // The second record claims ten data bytes, but the area ends after four.
  std::string area = Area() + std::string("\x00\x0A\x07\x01\x02\x03\x04", 7);
  // In the file a record is command, length, subcommand, data: 00 0A 07 is command 0, ten bytes,
  // subcommand 7. The seven bytes logged are that whole record, head included.
  Load(Termcfg_header("1.01", area.size()) + area);
  EXPECT_EQ(config_->SilentMode, 1);
  EXPECT_EQ(config_->ScanBeepFrequency, 1000);
  EXPECT_NE(Log().find("reaches past the record area: 7 bytes not applied"), std::string::npos)
      << Log();
}

TEST_F(ConfigFileTest, RecordAreaBeyondSixteenBitsIsReadWhole) {
  // 70000 bytes of records: a 16-bit length would stop the walk after 4464.
  std::vector<ConfigRecord> records(271, ConfigRecord{9, 200, std::string(255, '\x01')});
  // 271 records of 258 bytes make 69918; this one adds 3 + 75 and the last one 4, which gives
  // 70000.
  records.push_back({9, 201, std::string(70000 - 271 * 258 - 3 - 4, 'x')});  // unknown too
  records.push_back({0, 6, "\x01"});
  std::string area = Termcfg_records(records);
  ASSERT_EQ(area.size(), 70000u);
  Load(Termcfg_header("1.01", area.size()) + area);
  EXPECT_EQ(config_->SilentMode, 1);
}

TEST_F(ConfigFileTest, NullPathReadsTermcfgBinOfTheRoot) {
  WriteDeviceFile(u"\\TERMCFG.BIN", Termcfg_file({{0, 6, "\x01"}}));
  Load_terminal_config(config_, nullptr);
  EXPECT_EQ(config_->SilentMode, 1);
}

TEST_F(ConfigFileTest, OnlyTheGeneralDefaultsRecordRestoresEverything) {
  Apply(0, 116, "ABCD");
  Apply(0, 124, U16(0x4142) + "\x02xy");
  Apply(0, 128, "A(1-1)[Pabc]");
  Apply(0, 228, "10.0.0.1");
  Apply(6, 16, "B(2)[Rxy]");
  Apply(9, 2, "C(3)[Aq]");
  Apply(8, 12, "no network");
  Apply(9, 70, "voice");
  Apply(0, 7, U16(1234));
  // Load keeps the values applied above, so the resets come from record 0/0. It also reaches
  // fields filled by commands 6, 8 and 9.
  Load(Termcfg_file({{0, 0, ""}}));
  EXPECT_EQ(config_->AttributeMapCount, 0);
  EXPECT_EQ(config_->ScanHandlerValueList, nullptr);
  EXPECT_EQ(config_->ScanItemList, nullptr);
  EXPECT_EQ(config_->MonitorAllowedAddresses, nullptr);
  EXPECT_EQ(config_->RfidItemList, nullptr);
  EXPECT_EQ(config_->MsrItemList, nullptr);
  EXPECT_EQ(config_->UnableToConnectText, nullptr);
  EXPECT_EQ(config_->VoiceScreenText, nullptr);
  EXPECT_EQ(config_->ScanBeepFrequency, 1000);
}

}  // namespace
}  // namespace qx::test
