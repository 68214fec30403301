// A fresh device and a fresh Tessmark run for each test.
#pragma once

#include "packages/tessmark/tessmark.h"
#include "tests/support/device_test.h"

namespace tessmark::test {

class PackageTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ResetState();
  }
  void TearDown() override {
    ResetState();
    DeviceTest::TearDown();
  }
};

}  // namespace tessmark::test
