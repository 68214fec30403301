// A fresh code-page record per test (and fresh session records), with the
// converter data present unless a test takes it away.
#pragma once

#include <gtest/gtest.h>

#include "client/emulation/codepage.h"
#include "client/emulation/icu_adapter.h"
#include "client/emulation/translation_tables.h"
#include "tests/support/device_test.h"

namespace qx::test {

class CodePageFixture : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Release_code_page_states();
    Reset_display_tables();
    Icu_simulate_missing_data(false);
    Init_code_page_state(&record_);
  }
  void TearDown() override {
    Release_code_page_state(&record_);
    Release_code_page_states();
    Icu_simulate_missing_data(false);
    Reset_display_tables();
    DeviceTest::TearDown();
  }

  // Display and server page, or only the display page when server is 0.
  void Use(DWORD display, DWORD server = 0) {
    ASSERT_EQ(1, Set_display_code_page(&record_, display)) << display;
    if (server) {
      ASSERT_EQ(1, Set_server_code_page(&record_, server)) << server;
    }
  }

  CodePageState record_;
};

}  // namespace qx::test
