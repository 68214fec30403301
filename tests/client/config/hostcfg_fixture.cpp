/*
 * Gives a test a known device and client state, and turns bare file names into device paths for
 * writing, reading and probing. SetUp clears the shared log, folder, profile and terminal type
 * state before filling in what the tests need, and TearDown clears it again before the base class
 * finishes. The file helpers build their paths through ConfigPath and widen them for the device
 * calls.
 */
#include "tests/client/config/hostcfg_fixture.h"

#include <cstdlib>
#include <cstring>

#include "client/config/host_config_files.h"
#include "client/config/host_profile_list.h"
#include "client/net/terminal_types.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_folders.h"

namespace qx::test {

namespace {
std::u16string Wide(const std::string& text) { return qx::Widen(text.c_str()); }
}  // namespace

void HostConfigTest::SetUp() {
  DeviceTest::SetUp();
  Reset_logging_state();
  Set_log_options(LOG_INFO, kLogOff, "\\hostcfg-test.log", 1 << 22, 1);
  Free_folder_names();
  g_pszConfigFolder = static_cast<char*>(std::calloc(260, 1));
  std::strcpy(g_pszConfigFolder, kConfigFolder);
  // CreateDirectoryW makes one level at a time, so the parent has to exist before the Config
  // folder.
  CreateDirectoryW(u"\\Sablirox", nullptr);
  CreateDirectoryW(Wide(kConfigFolder).c_str(), nullptr);
  Free_host_profiles();
  Reset_terminal_type_names();
  Reset_host_dff_state();
}

void HostConfigTest::TearDown() {
  Reset_host_dff_state();
  Free_host_profiles();
  Reset_terminal_type_names();
  Free_folder_names();
  Reset_logging_state();
  DeviceTest::TearDown();
}

std::string HostConfigTest::ConfigPath(const char* name) const {
  return std::string(kConfigFolder) + "\\" + name;
}

void HostConfigTest::WriteConfigFile(const char* name, const std::string& bytes) {
  WriteDeviceFile(Wide(ConfigPath(name)).c_str(), bytes);
}

std::string HostConfigTest::ReadConfigFile(const char* name) {
  return ReadDeviceFile(Wide(ConfigPath(name)).c_str());
}

bool HostConfigTest::ConfigFileExists(const char* name) {
  return DeviceFileExists(Wide(ConfigPath(name)).c_str());
}

std::string HostConfigTest::Log() { return ReadDeviceFile(u"\\hostcfg-test.log"); }

void Make_profile(HostProfile* profile, const char* alias, const char* terminalType) {
  Init_host_profile(profile);
  // Copying one byte less than the field cuts a long alias and leaves the last byte as
  // Init_host_profile set it, so the terminator depends on that call.
  std::strncpy(profile->server_alias_name, alias, sizeof profile->server_alias_name - 1);
  std::strncpy(profile->telnet_terminal_type, terminalType,
               sizeof profile->telnet_terminal_type - 1);
  std::strcpy(profile->server_ip_address, "10.0.0.1");
  profile->bWanAutoDisconnect = profile->bWanUseWlanIfAvailable = profile->bWanSwCompression = 1;
}

}  // namespace qx::test
