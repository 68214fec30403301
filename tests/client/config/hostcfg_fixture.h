// A fresh device with the runtime's configuration folder set, an empty host
// profile list, the built-in terminal type names and a log file the test
// can read, for the host profile and per-host configuration tests.
#pragma once

#include <string>

#include "client/config/host_profile.h"
#include "tests/support/device_test.h"

namespace qx::test {

// The configuration folder as the runtime names it.
constexpr char kConfigFolder[] = "\\Sablirox\\Config";

class HostConfigTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file of the configuration folder.
  std::string ConfigPath(const char* name) const;
  void WriteConfigFile(const char* name, const std::string& bytes);
  std::string ReadConfigFile(const char* name);
  bool ConfigFileExists(const char* name);
  // Everything logged at information level and above so far.
  std::string Log();
};

// A valid profile with the defaults the reader gives a profile without a
// cellular connection, so that a written and read profile compares equal.
void Make_profile(HostProfile* profile, const char* alias, const char* terminalType);

}  // namespace qx::test
