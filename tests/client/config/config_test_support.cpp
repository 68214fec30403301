/*
 * Gives each configuration test a new record, a log at warning level and process globals in a
 * known state. SetUp builds on the fresh device, and TearDown destroys the record and resets
 * logging before the device goes.
 */
#include "tests/client/config/config_test_support.h"

#include "client/config/config_file.h"
#include "client/net/tcp_printer.h"
#include "shared/log/logging.h"
#include "client/runtime/session_redisplay.h"
#include "client/shell/startup.h"

namespace qx::test {

void ConfigTest::SetUp() {
  DeviceTest::SetUp();
  Reset_logging_state();
  Set_log_options(LOG_WARNING, kLogOff, "\\config-test.log", 1 << 20, 1);
  // Saved before the globals are reset, so TearDown can put back the value found here.
  savedDeviceType_ = g_dwDeviceType;
  Reset_terminal_config_globals();
  g_bSessionRedisplayAfterClose = 0;
  Reset_tcp_printer();
  config_ = Create_terminal_config();
  ASSERT_NE(config_, nullptr);
}

void ConfigTest::TearDown() {
  Destroy_terminal_config(config_);
  g_dwDeviceType = savedDeviceType_;
  Reset_logging_state();
  DeviceTest::TearDown();
}

std::string ConfigTest::Log() { return ReadDeviceFile(u"\\config-test.log"); }

int ConfigTest::Apply(BYTE command, BYTE subcommand, const std::string& data) {
  return Apply_terminal_config_record(config_, command, subcommand,
                                      reinterpret_cast<const BYTE*>(data.data()),
                                      static_cast<int>(data.size()));
}

}  // namespace qx::test
