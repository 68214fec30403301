// The device's power requests are recorded and never reach the host: a
// device that cannot, unless the test says it can.
#include "platform/devices/system_power.h"
#include "tests/support/device_test.h"

namespace qx::test {
namespace {

using qx::devices::SystemPowerRequest;

// The recorded requests and the success setting live outside the fixture, so they are reset on
// both sides of each test. Otherwise the test of the default could see the success another test
// had asked for.
class SystemPowerTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::devices::ResetSystemPowerForTest();
  }
  void TearDown() override {
    qx::devices::ResetSystemPowerForTest();
    DeviceTest::TearDown();
  }
};

TEST_F(SystemPowerTest, RequestsAreRecordedAndRefusedByDefault) {
  // Starts at a value other than 0, so that the check below proves the refused call wrote to it.
  DWORD returned = 7;
  EXPECT_FALSE(KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, &returned));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(returned, 0u);
  SetCleanRebootFlag();
  EXPECT_EQ(SetSystemPowerState(nullptr, POWER_STATE_SUSPEND, POWER_FORCE),
            static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // Another control code is not a power request.
  EXPECT_FALSE(KernelIoControl(0x01010054, nullptr, 0, nullptr, 0, nullptr));

  // Four calls were made but three are recorded, in call order, because the last code is no power
  // request. Taking the list also empties it, as the second take shows.
  const auto requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, SystemPowerRequest::kHalReboot);
  EXPECT_EQ(requests[1].kind, SystemPowerRequest::kCleanRebootFlag);
  EXPECT_EQ(requests[2].kind, SystemPowerRequest::kPowerState);
  EXPECT_EQ(requests[2].flags, POWER_STATE_SUSPEND);
  EXPECT_EQ(requests[2].options, POWER_FORCE);
  EXPECT_TRUE(qx::devices::TakeSystemPowerRequests().empty());
}

TEST_F(SystemPowerTest, ATestMayLetTheRequestsSucceed) {
  // Success changes the answer to the caller only: both requests are still recorded.
  qx::devices::SetSystemPowerRequestsSucceed(true);
  EXPECT_TRUE(KernelIoControl(IOCTL_HAL_REBOOT, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(SetSystemPowerState(u"suspend", 0, 0), static_cast<DWORD>(ERROR_SUCCESS));
  const auto requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 2u);
  // A state given by name is kept as text, where the other test's null name left only flags and
  // options to check.
  EXPECT_EQ(requests[1].state, u"suspend");
}

}  // namespace
}  // namespace qx::test
