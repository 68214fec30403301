/*
 * Builds WEBDATA.BIN files byte by byte, has Carry_webdata_alias rename an alias in them and
 * compares the whole file afterwards. The result is 1 when records were changed, 0 without a file
 * and -1 when the file cannot be read through to its end.
 */
#include "client/config/webdata_carry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/client/config/hostcfg_fixture.h"

namespace {

std::string U32(DWORD value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(char(value >> (8 * i)));
  return out;
}
// The length counts every byte of the text, including a closing zero where the caller put one in.
std::string Item(const std::string& text) { return U32(DWORD(text.size())) + text; }

// One record of WEBDATA.BIN as the layout gives it.
std::string Record(DWORD version, const std::string& name, const std::string& insert) {
  std::string out = U32(1) + Item(name) + Item(std::string("note", 5)) + Item(insert) + U32(2) + Item("/app/");
  // Version 2 records end with one more string, so reading them with the wrong version would lose
  // the start of the next record.
  if (version == 2) out += Item("Sign on");
  return out;
}

class WebdataCarryTest : public qx::test::HostConfigTest {};

TEST_F(WebdataCarryTest, EveryRecordOfTheOldAliasCarriesTheNewOneInBothVersions) {
  for (DWORD version : {1u, 2u}) {
    const std::string z(1, '\0');
    // The alias matches in any letter case. "Picking" is one byte longer than "Orders", so the
    // length before the name must change too and everything behind it moves.
    WriteConfigFile("WEBDATA.BIN", U32(version) + Record(version, "Orders" + z, "<a>") +
                                       Record(version, "Stock" + z, "<b>") + Record(version, "oRdErS" + z, "<c>") +
                                       U32(0));
    WriteConfigFile("WEBDATA.BIN.bak", "an old backup");
    EXPECT_EQ(Carry_webdata_alias("ORDERS", "Picking"), 1);
    EXPECT_EQ(ReadConfigFile("WEBDATA.BIN"), U32(version) + Record(version, "Picking" + z, "<a>") +
                                                 Record(version, "Stock" + z, "<b>") +
                                                 Record(version, "Picking" + z, "<c>") + U32(0))
        << "version " << version;
    EXPECT_FALSE(ConfigFileExists("WEBDATA.BIN.bak"));
  }
}

TEST_F(WebdataCarryTest, AFileThatCannotBeWalkedComesBackAsItWas) {
  // The first record is whole and matches, but the second breaks off after announcing 51 bytes.
  // The rename already possible in the first must not reach the file.
  const std::string broken = U32(2) + Record(2, std::string("Orders", 7), "<a>") + U32(1) + U32(51);
  WriteConfigFile("WEBDATA.BIN", broken);
  EXPECT_EQ(Carry_webdata_alias("Orders", "Picking"), -1);
  EXPECT_EQ(ReadConfigFile("WEBDATA.BIN"), broken);
  EXPECT_FALSE(ConfigFileExists("WEBDATA.BIN.bak"));
  EXPECT_NE(Log().find("WEBDATA.BIN kept as it was"), std::string::npos);
}

TEST_F(WebdataCarryTest, WithoutAFileThereIsNothingToCarry) {
  EXPECT_EQ(Carry_webdata_alias("Orders", "Picking"), 0);
  EXPECT_FALSE(ConfigFileExists("WEBDATA.BIN"));
}

}  // namespace
