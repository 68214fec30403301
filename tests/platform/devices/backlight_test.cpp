// The backlight class read from folder trees of the test's own, the older
// power record through coredll.so, and the hardware library itc50.so as the
// device library binds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/devices/backlight.h"
#include "tests/support/device_test.h"

namespace {

namespace fs = std::filesystem;

// Each test builds its own device folders under a scratch root, so the panels of the machine that
// runs the tests play no part. root_ has to be set before Device or Read is called, because both
// build their paths from it.
class BacklightTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    root_ = qx::test::MakeScratchFolder("backlight");
    qx::devices::SetBacklightRoot(root_);
  }
  // The root is kept outside the fixture, so the scratch folder is taken back here before the next
  // test can read from it.
  void TearDown() override {
    qx::devices::SetBacklightRoot("");
    DeviceTest::TearDown();
  }
  // One file per attribute, a value and a line end in each. The stream is a temporary that closes
  // within the statement, so the value is on disk before the next read.
  void Device(const std::string& name, const std::map<std::string, std::string>& files) {
    fs::create_directories(root_ + "/" + name);
    for (const auto& [file, value] : files) std::ofstream(root_ + "/" + name + "/" + file) << value << "\n";
  }
  // Takes one word, which drops the line end; a file that is missing gives an empty string.
  std::string Read(const std::string& name, const std::string& file) {
    std::ifstream in(root_ + "/" + name + "/" + file);
    std::string value;
    in >> value;
    return value;
  }
  std::string root_;
};

TEST_F(BacklightTest, TheFirstDeviceByNameIsRead) {
  EXPECT_FALSE(qx::devices::ReadBacklight().present);
  // zz_panel is made first but sorts last, so going by the order of creation would give 1 of 2
  // instead of 120 of 937.
  Device("zz_panel", {{"brightness", "1"}, {"max_brightness", "2"}, {"bl_power", "0"}});
  Device("intel_backlight", {{"brightness", "120"}, {"max_brightness", "937"}, {"bl_power", "4"}});
  const qx::devices::Backlight light = qx::devices::ReadBacklight();
  ASSERT_TRUE(light.present);
  EXPECT_EQ(light.brightness, 120u);
  EXPECT_EQ(light.maximum, 937u);
  // A bl_power of 4 counts as dark even with the brightness at 120.
  EXPECT_FALSE(light.lit);
}

TEST_F(BacklightTest, WritesStayWithinTheMaximum) {
  Device("acpi_video0", {{"brightness", "3"}, {"max_brightness", "15"}});
  EXPECT_TRUE(qx::devices::ReadBacklight().lit);  // without bl_power: lit while bright
  struct Case {
    DWORD asked;
    const char* written;
  };
  // 99 is lowered to the maximum of 15 and the call still succeeds; 0 is written as it is, not
  // raised to some lowest step.
  for (const Case& c : {Case{7, "7"}, Case{15, "15"}, Case{99, "15"}, Case{0, "0"}}) {
    EXPECT_TRUE(qx::devices::SetBacklightBrightness(c.asked));
    EXPECT_EQ(Read("acpi_video0", "brightness"), c.written);
  }
  // The folder has no bl_power file up to here, so this write creates it.
  EXPECT_TRUE(qx::devices::SetBacklightLit(false));
  EXPECT_EQ(Read("acpi_video0", "bl_power"), "4");
  EXPECT_FALSE(qx::devices::ReadBacklight().lit);
}

TEST_F(BacklightTest, ItcLibraryAnswersFromTheTrees) {
  Device("intel_backlight", {{"brightness", "5"}, {"max_brightness", "10"}, {"bl_power", "0"}});
  HMODULE itc = LoadLibraryW(u"itc50.dll");
  ASSERT_NE(itc, nullptr);
  auto get = reinterpret_cast<DWORD (*)(DWORD*)>(GetProcAddress(itc, "ITCGetScreenBrightness"));
  auto maximum = reinterpret_cast<DWORD (*)(DWORD*)>(GetProcAddress(itc, "ITCGetMaxScreenBrightness"));
  auto set = reinterpret_cast<DWORD (*)(DWORD)>(GetProcAddress(itc, "ITCSetScreenBrightness"));
  auto light = reinterpret_cast<DWORD (*)(DWORD*)>(GetProcAddress(itc, "ITCGetScreenLight"));
  ASSERT_TRUE(get && maximum && set && light);
  DWORD value = 0;
  EXPECT_EQ(get(&value), 0u);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(maximum(&value), 0u);
  EXPECT_EQ(value, 10u);
  EXPECT_EQ(light(&value), 0u);
  EXPECT_EQ(value, 1u);
  // The setter answers with this code, not with the getters' 0, and the value is still written:
  // the next read gives 8.
  EXPECT_EQ(set(8), 0x01910000u);
  EXPECT_EQ(get(&value), 0u);
  EXPECT_EQ(value, 8u);
  // The root changes while the library stays loaded, so the answer shows that it looks for the
  // device again on each call.
  qx::devices::SetBacklightRoot(qx::test::MakeScratchFolder("no-backlight"));
  EXPECT_EQ(get(&value), 1u);  // no backlight
  FreeLibrary(itc);
}

TEST_F(BacklightTest, TheOlderPowerRecordThroughCoredll) {
  HMODULE core = LoadLibraryW(u"coredll.dll");
  ASSERT_NE(core, nullptr);
  auto statusEx = reinterpret_cast<BOOL (*)(void*, BOOL)>(GetProcAddress(core, "GetSystemPowerStatusEx"));
  ASSERT_NE(statusEx, nullptr);
  const std::string power = qx::test::MakeScratchFolder("power");
  fs::create_directories(power + "/BAT0");
  for (auto [file, value] : std::map<std::string, std::string>{
           {"type", "Battery"}, {"capacity", "42"}, {"status", "Discharging"}, {"capacity_level", "Normal"}})
    std::ofstream(power + "/BAT0/" + file) << value << "\n";
  // The tree holds a battery and no mains supply, so the offline line status has to be worked out
  // without a mains record.
  qx::devices::SetPowerSupplyRoot(power);
  SYSTEM_POWER_STATUS_EX status{};
  ASSERT_TRUE(statusEx(&status, TRUE));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_HIGH);
  EXPECT_EQ(status.BatteryLifePercent, 42);
  EXPECT_FALSE(statusEx(nullptr, TRUE));
  qx::devices::SetPowerSupplyRoot("");
  FreeLibrary(core);
}

}  // namespace
