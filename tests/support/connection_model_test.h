// A fresh device whose connection services are the model of a device
// without a phone, with every library of the program's folder there.
#pragma once

#include "platform/devices/connection_services.h"
#include "tests/support/device_test.h"

namespace qx::test {

class ConnectionModelTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::devices::ResetConnectionModel();
    qx::loader::ShowAllLibraries();
  }
  void TearDown() override {
    qx::loader::ShowAllLibraries();
    qx::devices::ResetConnectionModel();
    DeviceTest::TearDown();
  }
};

}  // namespace qx::test
