// A fresh device, a fresh configuration record and a log file the test can
// read, for the configuration tests.
#pragma once

#include <string>

#include "client/config/terminal_config.h"
#include "tests/support/device_test.h"

namespace qx::test {

class ConfigTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Everything logged at warning level and above so far.
  std::string Log();
  // Applies one record given as bytes.
  int Apply(BYTE command, BYTE subcommand, const std::string& data);

  TerminalConfig* config_ = nullptr;
  DWORD savedDeviceType_ = 0;
};

}  // namespace qx::test
