// The host profile files built from shared/ alone: written and read back
// in the desktop world, with the shared log silent.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/hostprofile/host_profile_files.h"
#include "shared/hostprofile/s24cfg_file.h"
#include "shared/log/shared_log.h"
#include "tests/support/desktop_test.h"

namespace {

class SharedProfilesTest : public qx::test::DesktopTest {};

TEST_F(SharedProfilesTest, ADesktopProgramWritesAndReadsProfilesOnItsDrive) {
  HostProfileNode* list = nullptr;
  HostProfile* host = Append_host_profile(&list, "KOV-BLOCK");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->port_number, 8892);  // the proxy's default port for KOV types
  std::strcpy(host->server_alias_name, "Dock");
  std::strcpy(host->password_to_use, "pw");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\cfg", nullptr));
  ASSERT_EQ(Write_host_profiles("C:\\cfg\\profiles.dat", list), 0);
  Free_profile_list(&list);
  const std::string bytes = ReadHostFile(Root() + "/drives/c/cfg/profiles.dat");
  EXPECT_NE(bytes.find("server_alias_name=Dock\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("pw\r\n"), std::string::npos);  // enciphered

  HostProfileNode* read = nullptr;
  ASSERT_EQ(Read_host_profiles("c:/CFG/PROFILES.DAT", &read), 1);
  EXPECT_STREQ(Host_profile_record(read)->password_to_use, "pw");
  Remove_host_profile(&read, Host_profile_record(read));
  EXPECT_EQ(read, nullptr);
}

TEST_F(SharedProfilesTest, TheSharedLogIsSilentInATool) {
  Silence_shared_log();
  EXPECT_FALSE(Shared_log_enabled(LOG_CRITICAL));
  EXPECT_EQ(*Shared_log().level, 0xFFFFFFFFu);
  EXPECT_EQ(Shared_log().logLine(LOG_CRITICAL, LOGMOD_SHELL, "x"), -1);
  EXPECT_EQ(Shared_log().logText(LOG_CRITICAL, LOGMOD_SHELL, "x"), -1);
  EXPECT_EQ(Shared_log().logCallTrace(1, LOGMOD_SHELL, nullptr, 0, "x"), -1);
  EXPECT_EQ(Shared_log().logHexDump(LOGMOD_SHELL, "ab", 2, "x"), -1);
  // A table with a hole is refused rather than called.
  const DWORD level = 0;
  Set_shared_log({nullptr, nullptr, nullptr, nullptr, &level});
  EXPECT_FALSE(Shared_log_enabled(LOG_CRITICAL));
  // A bad profile value logs through it without harm.
  HostProfile profile;
  Init_host_profile(&profile);
  Set_profile_key(&profile, "port_number", "99999999");
  EXPECT_EQ(profile.port_number, 0);
}

}  // namespace
