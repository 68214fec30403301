// The power-on and battery notifications as timer 2 looks at them, fed by
// the platform's power manager over a power-supply class of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/shell/power_notify.h"
#include "tests/support/device_test.h"

namespace {

// Feeds injected resume and battery broadcasts to the polling functions and checks what each poll
// reports. SetUp lays a first supply tree, stops the clock at a fixed point and only then starts
// the notifications, so the 5000 ms between looks counts from a known moment. The tests then
// inject events, move the clock with Wait and poll. They read the outcome from the return value
// and from g_PowerNotify, which the tests share and which SetUp and TearDown therefore reset.
class PowerNotifyTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    supplies_ = qx::test::MakeScratchFolder("power_supply");
    Battery("80", "Charging", "1");
    qx::time::UseManualClock(1709294400000, 100000);
    Reset_power_notify();
    Power_notify_init();
  }
  void TearDown() override {
    Reset_power_notify();
    qx::devices::SetPowerSupplyRoot("");
    DeviceTest::TearDown();
  }
  // A battery (its capacity unknown without one) and the mains, laid in a
  // tree of their own that then becomes the root in one step, so the power
  // manager's watcher never reads a tree half written.
  void Battery(const char* capacity, const char* status, const char* online) {
    // Each call builds a new numbered folder, so the tree that is still the root is left
    // untouched. SetUp takes number 1, and a test's first own call gets 2.
    const std::string tree = supplies_ + "/" + std::to_string(++trees_);
    std::filesystem::create_directories(tree + "/BAT0");
    std::filesystem::create_directories(tree + "/AC");
    std::ofstream(tree + "/BAT0/type") << "Battery\n";
    // A null capacity leaves the file out altogether; the percent then comes through as 255.
    if (capacity) std::ofstream(tree + "/BAT0/capacity") << capacity << "\n";
    std::ofstream(tree + "/BAT0/status") << status << "\n";
    std::ofstream(tree + "/AC/type") << "Mains\n";
    std::ofstream(tree + "/AC/online") << online << "\n";
    qx::devices::SetPowerSupplyRoot(tree);
  }
  static void Wait(DWORD ms) { qx::time::AdvanceManualClock(ms); }
  std::string supplies_;
  int trees_ = 0;
};

TEST_F(PowerNotifyTest, TwoResumesWithinFiveSecondsAreReportedOnce) {
  qx::devices::InjectResume();
  EXPECT_EQ(Power_resumed_throttled(), 0) << "the first look comes 5000 ms after start";
  Wait(5000);
  qx::devices::InjectResume();
  EXPECT_EQ(Power_resumed_throttled(), 1);
  // The look at 5000 ms took both resumes and returned 1 for them, so at 10000 ms nothing is left
  // to report.
  Wait(5000);
  EXPECT_EQ(Power_resumed_throttled(), 0) << "both were read at the first look";

  qx::devices::InjectResume();
  // The last look was at 10000 ms: at 14999 the resume still waits, at 15000 it is reported.
  Wait(4999);
  EXPECT_EQ(Power_resumed_throttled(), 0) << "not yet looked at";
  Wait(1);
  EXPECT_EQ(Power_resumed_throttled(), 1);
  qx::devices::InjectResume();
  EXPECT_EQ(Power_resumed(), 1) << "the idle suspend looks without the throttle";
  // The call before took the resume out, so it is not reported twice.
  EXPECT_EQ(Power_resumed(), 0);
}

TEST_F(PowerNotifyTest, BatteryChangesAreReportedAtTheNextLook) {
  Wait(5000);
  // A look that finds nothing still starts a new 5000 ms interval, so the broadcast that follows
  // is not seen before 10000 ms.
  EXPECT_EQ(Battery_info_changed(), 0) << "nothing broadcast yet";
  qx::devices::InjectPowerChange();
  EXPECT_EQ(Battery_info_changed(), 0) << "looked at 5000 ms ago";
  Wait(5000);
  EXPECT_EQ(Battery_info_changed(), 1) << "80 % on AC, against nothing known";
  EXPECT_EQ(g_PowerNotify.batteryPercent, 80);
  EXPECT_EQ(g_PowerNotify.acLineStatus, AC_LINE_ONLINE);

  // A broadcast alone is no change: 80 and online equal the values kept from the look before.
  qx::devices::InjectPowerChange();
  Wait(5000);
  EXPECT_EQ(Battery_info_changed(), 0) << "the same values again";

  Battery("79", "Discharging", "0");
  qx::devices::InjectPowerChange();
  Battery("78", "Discharging", "0");
  qx::devices::InjectPowerChange();
  Wait(5000);
  EXPECT_EQ(Battery_info_changed(), 1);
  EXPECT_EQ(g_PowerNotify.batteryPercent, 78) << "the last of both";
  EXPECT_EQ(g_PowerNotify.acLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(g_PowerNotify.backupPercent, 0) << "no backup battery: 255 is not kept";

  // The percent is unknown and the mains stay offline, so neither value counts as a change and 78
  // stands.
  Battery(nullptr, "Discharging", "0");
  qx::devices::InjectPowerChange();
  Wait(5000);
  EXPECT_EQ(Battery_info_changed(), 0) << "an unknown percent (255) keeps the last one";
  EXPECT_EQ(g_PowerNotify.batteryPercent, 78);
}

TEST_F(PowerNotifyTest, ReleasedNotificationsReportNothing) {
  Power_notify_release();
  EXPECT_EQ(g_PowerNotify.powerOnQueue, nullptr);
  // No queue exists at this moment, so this resume is lost. The poll below makes the queue, and
  // the next resume is caught.
  qx::devices::InjectResume();
  Wait(5000);
  EXPECT_EQ(Power_resumed_throttled(), 0) << "made anew on first use, after the resume";
  EXPECT_NE(g_PowerNotify.powerOnQueue, nullptr);
  EXPECT_EQ(g_PowerNotify.batteryType, 255) << "no device extension to tell it";
  qx::devices::InjectResume();
  EXPECT_EQ(Power_resumed(), 1);
}

}  // namespace
