/*
 * Tests the files that keep settings per host. profiles.dat lists the hosts, HostCfgs.bin and
 * HostDffs.bin hold one length-prefixed block per host at the host's index, and HostDff.bin
 * collects the records of the host being edited. An edit runs in a fixed order: load the list,
 * clear the host's differences, append records, then store, where the last argument tells a
 * confirmed sheet (1) from a cancelled one (0). Further tests remove and add blocks in both lists
 * together and layer the files into the base and edit settings.
 */
#include "client/config/host_config_files.h"

#include <gmock/gmock.h>

#include <string>

#include "client/config/host_profile_list.h"
#include "client/shell/host_configuration.h"
#include "tests/client/config/hostcfg_fixture.h"
#include "tests/client/config/termcfg_writer.h"
#include "tests/client/shell/block_bytes.h"

namespace {

using ::testing::HasSubstr;
using qx::test::Block_file;
using qx::test::Termcfg_file;

class HostFilesTest : public qx::test::HostConfigTest {
 protected:
  void WriteProfiles(int count) {
    std::string text;
    for (int n = 0; n < count; ++n)
      text += "[profile]\r\nserver_alias_name=h" + std::to_string(n) + "\r\ntelnet_terminal_type=VT100\r\n";
    WriteConfigFile("profiles.dat", text);
  }
  // The size comes from the string, so the data may contain zero bytes, and more than 255 bytes
  // can be passed to try the limit.
  void Record(BYTE command, BYTE subcommand, const std::string& data) {
    Append_host_dff_record(command, subcommand, reinterpret_cast<const BYTE*>(data.data()),
                           int(data.size()));
  }
  const char* Folder() const { return qx::test::kConfigFolder; }
};

// Builds the 42 bytes that stand before the records: 37 fixed ones, the last being 0x1A, then five
// decimal digits with the total length of the records.
std::string HostDffHeader(const char* digits) {
  return std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A") + digits;
}

// An empty block is just its two-byte length of zero, so five hosts make ten zero bytes. Without
// hosts the file is still created, with nothing in it.
TEST_F(HostFilesTest, InitHostDffsWritesOneEmptyBlockPerHost) {
  WriteProfiles(5);
  EXPECT_EQ(Init_host_dffs(), 1);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), std::string(10, '\0'));
  // Drops the five hosts before profiles.dat is emptied, so that the second call is tried with no
  // hosts.
  Free_host_profiles();
  WriteConfigFile("profiles.dat", "");
  EXPECT_EQ(Init_host_dffs(), 1);
  EXPECT_TRUE(ConfigFileExists("HostDffs.bin"));
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), "");
}

TEST_F(HostFilesTest, RecordsGoToHostDffWithTheirTotalLength) {
  EXPECT_FALSE(Host_dff_changed());
  Record(0, 1, "\x01");
  Record(0, 84, "\x01");
  Record(4, 61, "ABCD");
  EXPECT_TRUE(Host_dff_changed());
  Store_host_dff(Folder(), "HostDffs.bin", 0);
  // A record is command, data length, subcommand and data, so the three take 4 + 4 + 7 = 15 bytes,
  // the 00015 of the header. Subcommand 84 is 0x54 and 61 is 0x3D. The explicit sizes keep the
  // zero bytes in the strings, and "ABCD" stands apart because its letters would be read as more
  // hex digits of \x3D.
  EXPECT_EQ(ReadConfigFile("HostDff.bin"),
            HostDffHeader("00015") + std::string("\x00\x01\x01\x01", 4) +
                std::string("\x00\x01\x54\x01", 4) + std::string("\x04\x04\x3D", 3) + "ABCD");
  EXPECT_FALSE(ConfigFileExists("HostDffs.bin"));  // a cancelled sheet writes no list
  EXPECT_EQ(Mark_host_dff_changed(7), 7);
  Clear_host_dff_changed();
  EXPECT_FALSE(Host_dff_changed());
}

TEST_F(HostFilesTest, RecordsThatCannotBeStoredAreDroppedWithALogLine) {
  // A record keeps its data length in one byte, so 256 is the first size that cannot be written.
  // The drop must not leave a started file behind.
  Record(0, 1, std::string(256, 'x'));
  EXPECT_FALSE(ConfigFileExists("HostDff.bin"));
  EXPECT_THAT(Log(), HasSubstr("its data is longer than 255 bytes"));
  // 255-byte records until the file would no longer fit a block.
  int records = 0;
  // A full record takes 3 + 255 = 258 bytes. After the 42-byte header 253 of them fit, 42 + 253 *
  // 258 = 65316; one more would give 65574, above the 65535 that a two-byte block length can
  // express. The limit of 300 ends the loop should records be dropped too early.
  while (ReadConfigFile("HostDff.bin").size() + 258 <= 65535 && records < 300) {
    Record(9, 1, std::string(255, 'y'));
    ++records;
  }
  const std::string before = ReadConfigFile("HostDff.bin");
  Record(9, 1, std::string(255, 'y'));
  Store_host_dff(Folder(), "HostDffs.bin", 1);
  EXPECT_EQ(ReadConfigFile("HostDff.bin"), before);
  EXPECT_LE(before.size(), 65535u);
  EXPECT_THAT(Log(), HasSubstr("the file would not fit its block in HostDffs.bin"));
  // The host's block holds the whole file.
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), Block_file({before}));
}

TEST_F(HostFilesTest, AnEditReplacesOnlyTheHostsBlock) {
  WriteConfigFile("HostDffs.bin", Block_file({"A", "old", "C"}));
  EXPECT_EQ(Load_host_dffs(Folder(), "HostDffs.bin"), 1);
  // The index given here picks the block that the next store replaces, so it has to come between
  // the load and the first record.
  Clear_host_dff(1);
  Record(0, 1, "\x01");
  Store_host_dff(Folder(), "HostDffs.bin", 1);
  const std::string hostDff = ReadConfigFile("HostDff.bin");
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), Block_file({"A", hostDff, "C"}));

  // A confirmed sheet without differences empties the host's block.
  Load_host_dffs(Folder(), "HostDffs.bin");
  Clear_host_dff(1);
  Store_host_dff(Folder(), "HostDffs.bin", 1);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), Block_file({"A", "", "C"}));

  // A cancelled sheet leaves the file alone.
  Load_host_dffs(Folder(), "HostDffs.bin");
  Clear_host_dff(0);
  Store_host_dff(Folder(), "HostDffs.bin", 0);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), Block_file({"A", "", "C"}));
}

TEST_F(HostFilesTest, DifferencesLandInTheHostsOwnBlockWhenTheListIsShort) {
  // A missing list loads as 0. Storing for host 3 then puts three empty blocks in front, because a
  // block's position is what ties it to its host.
  EXPECT_EQ(Load_host_dffs(Folder(), "HostDffs.bin"), 0);
  Clear_host_dff(3);
  Record(0, 1, "\x01");
  Store_host_dff(Folder(), "HostDffs.bin", 1);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), Block_file({"", "", "", ReadConfigFile("HostDff.bin")}));
}

TEST_F(HostFilesTest, RemovingAHostShiftsTheBlocksOfBothFiles) {
  WriteConfigFile("HostCfgs.bin", Block_file({"cfg0", "cfg-one", "c2"}));
  WriteConfigFile("HostDffs.bin", Block_file({"", "dff1", "dff-two"}));
  // Both lists lose the same index, so that block n of one and block n of the other still belong
  // to one host.
  EXPECT_EQ(Remove_host_cfg_blocks(0), 0);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), Block_file({"cfg-one", "c2"}));
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), Block_file({"dff1", "dff-two"}));
  EXPECT_EQ(Remove_host_cfg_blocks(9), 0);  // beyond the last block: all stay
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), Block_file({"cfg-one", "c2"}));
  for (const char* name : {"HostTemp.bin", "HostTemp2.bin", "HostCfgs.bak"})
    EXPECT_FALSE(ConfigFileExists(name)) << name;

  // Without HostDffs.bin only HostCfgs.bin changes.
  ASSERT_TRUE(DeleteFileW(qx::Widen((ConfigPath("HostDffs.bin")).c_str()).c_str()));
  EXPECT_EQ(Remove_host_cfg_blocks(1), 0);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), Block_file({"cfg-one"}));
  EXPECT_FALSE(ConfigFileExists("HostDffs.bin"));
}

TEST_F(HostFilesTest, RemovingIsAllOrNothingForTheTwoFiles) {
  const std::string cfgs = Block_file({"cfg0", "cfg1"});
  // The whole file has 8 bytes, two for each length and two for each text. Six bytes end right
  // after the second length, which announces two bytes that do not follow.
  const std::string cutDffs = Block_file({"d0", "d1"}).substr(0, 6);
  WriteConfigFile("HostCfgs.bin", cfgs);
  WriteConfigFile("HostDffs.bin", cutDffs);
  EXPECT_EQ(Remove_host_cfg_blocks(0), -1);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), cfgs);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), cutDffs);
  EXPECT_THAT(Log(), HasSubstr("Block 0 removed from neither HostCfgs.bin nor HostDffs.bin"));

  // HostDffs.bin cannot be replaced while another handle holds it: the
  // shortened HostCfgs.bin is taken back.
  const std::string dffs = Block_file({"d0", "d1"});
  WriteConfigFile("HostDffs.bin", dffs);
  // Sharing for reading alone lets the removal read the file but not write or replace it, so the
  // failure comes late, after both lists could be read.
  HANDLE held = CreateFileW(qx::Widen(ConfigPath("HostDffs.bin").c_str()).c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Remove_host_cfg_blocks(0), -1);
  CloseHandle(held);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), cfgs);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), dffs);
  for (const char* name : {"HostTemp.bin", "HostTemp2.bin", "HostCfgs.bak"})
    EXPECT_FALSE(ConfigFileExists(name)) << name;
}

TEST_F(HostFilesTest, AddingABlockExtendsBothFilesAndCancellingRestoresThem) {
  const std::string cfgs = Block_file({"cfg0"});
  const std::string dffs = Block_file({"dff0"});
  WriteConfigFile("HostCfgs.bin", cfgs);
  WriteConfigFile("HostDffs.bin", dffs);
  EXPECT_EQ(Add_host_cfg_blocks(), 0);
  // The new block is empty, two zero bytes at the end, and gets index 1. Removing block 1 is
  // therefore the exact undo.
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), cfgs + std::string(2, '\0'));
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), dffs + std::string(2, '\0'));
  EXPECT_EQ(Remove_host_cfg_blocks(1), 0);  // the add dialog was cancelled
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), cfgs);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), dffs);

  // HostDffs.bin cannot take the block: HostCfgs.bin gives it back.
  ASSERT_TRUE(SetFileAttributesW(qx::Widen(ConfigPath("HostDffs.bin").c_str()).c_str(),
                                 FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Add_host_cfg_blocks(), -1);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), cfgs);
  EXPECT_EQ(ReadConfigFile("HostDffs.bin"), dffs);
  EXPECT_THAT(Log(), HasSubstr("No block added for the new host: HostDffs.bin cannot be extended"));
}

TEST_F(HostFilesTest, MissingFilesStayMissingWhenBlocksAreAdded) {
  WriteConfigFile("HostCfgs.bin", Block_file({"cfg0"}));
  EXPECT_EQ(Add_host_cfg_blocks(), 0);
  EXPECT_EQ(ReadConfigFile("HostCfgs.bin"), Block_file({"cfg0", ""}));
  EXPECT_FALSE(ConfigFileExists("HostDffs.bin"));
}

// TERMCFG.BIN sets record 0/1 (SwapCrLfKeys) to 1 and the host's HostCfgs.bin block sets 0/84
// (Ibm3270KeySetting) to 1; together they are the base settings. The HostDffs.bin block then puts
// 0/1 back to 0 in the edit settings, while the base keeps its 1.
TEST_F(HostFilesTest, HostSettingsLayerTheFilesInOrder) {
  using qx::test::ConfigRecord;
  WriteProfiles(2);
  WriteConfigFile("TERMCFG.BIN", Termcfg_file({ConfigRecord{0, 1, "\x01"}}));
  WriteConfigFile("HostCfgs.bin",
                  Block_file({"", Termcfg_file({ConfigRecord{0, 84, "\x01"}})}));
  // The zero byte is made by count, since the literal "\0" would convert to an empty string.
  WriteConfigFile("HostDffs.bin",
                  Block_file({"", Termcfg_file({ConfigRecord{0, 1, std::string(1, '\0')}})}));
  EXPECT_EQ(Apply_host_settings(1), 1);
  EXPECT_EQ(g_BaseSettings.SwapCrLfKeys, 1);
  EXPECT_EQ(g_BaseSettings.Ibm3270KeySetting, 1);
  EXPECT_EQ(g_EditSettings.SwapCrLfKeys, 0);
  EXPECT_EQ(g_EditSettings.Ibm3270KeySetting, 1);
  EXPECT_TRUE(ConfigFileExists("HostCfg.bin"));
  EXPECT_TRUE(ConfigFileExists("HostDff.bin"));

  // Host 0 has empty blocks: the TERMCFG.BIN values only.
  EXPECT_EQ(Apply_host_settings(0), 0);
  // The 1 that host 1 got from its own block must not linger when another host is applied.
  EXPECT_EQ(g_BaseSettings.Ibm3270KeySetting, 0);
  EXPECT_EQ(g_EditSettings.SwapCrLfKeys, 1);

  // A host without a block keeps TERMCFG.BIN and the load says so.
  Load_host_configuration(0, 5, 1, 0);
  EXPECT_EQ(g_pSettings->SwapCrLfKeys, 1);
  EXPECT_THAT(Log(), HasSubstr("failed (-3)"));
  Reset_terminal_config();

  EXPECT_EQ(Apply_host_settings(-1), -1);  // no host chosen
}

// The option has to be a whole argument after the program name, in either letter case: /trace does
// not count, nor does /tr in the first place.
TEST_F(HostFilesTest, TraceOptionSetsTheSystemRequestFlag) {
  struct Case {
    std::vector<const char*> arguments;
    BYTE flag;
  } cases[] = {
      {{"prog", "/tr"}, 1}, {{"prog", "/TR"}, 1}, {{"prog", "x", "/Tr"}, 1},
      {{"prog"}, 0},        {{"/tr"}, 0},         {{"prog", "/trace"}, 0},
  };
  for (const Case& test : cases) {
    // Cleared for each case, or a 1 left by the case before could pass for this one's result.
    g_pSettings->Ibm3270KeySetting = 0;
    Parse_trace_option(int(test.arguments.size()), test.arguments.data());
    EXPECT_EQ(g_pSettings->Ibm3270KeySetting, test.flag) << test.arguments.back();
  }
  g_pSettings->Ibm3270KeySetting = 0;
}

}  // namespace
