/*
 * Builds power-supply trees in scratch folders, points the platform at them, and checks what the
 * Windows CE power calls then report. The first test maps supply files to status fields. The
 * second injects a resume and a power change and reads the broadcasts from message queues with
 * different filters and message sizes. The last runs in a child process, where a static object
 * stops its notifications during exit and reports the outcome on stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/device_test.h"

namespace {

namespace fs = std::filesystem;

// A power-supply class of the test's own: supply name to its files.
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

class PowerTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    root_ = qx::test::MakeScratchFolder("power_supply");
  }
  void TearDown() override {
    qx::devices::SetPowerSupplyRoot("");
    DeviceTest::TearDown();
  }
  // Each tree is laid in a folder of its own and then made the root in one
  // step: the power manager's watcher never reads a tree half written.
  void Lay(const Supplies& supplies) {
    // The counter goes up before use, so a fixture's trees are 1, 2, 3 and so on; the ten status
    // cases fill folders 1 to 10 and never write over a tree already in use as the root.
    const std::string tree = root_ + "/" + std::to_string(++trees_);
    fs::create_directories(tree);
    for (const auto& [name, files] : supplies) {
      fs::create_directories(tree + "/" + name);
      // The stream is a temporary, destroyed at the end of the statement, so each file is flushed
      // and closed before the root is switched below.
      for (const auto& [file, value] : files) std::ofstream(tree + "/" + name + "/" + file) << value << "\n";
    }
    qx::devices::SetPowerSupplyRoot(tree);
  }
  SYSTEM_POWER_STATUS_EX2 Status() {
    SYSTEM_POWER_STATUS_EX2 status{};
    // The call returns the number of bytes it filled in, so anything but the full size means
    // failure or a short structure. TRUE asks for a fresh reading rather than a cached one, which
    // matters just after the root has moved.
    EXPECT_EQ(GetSystemPowerStatusEx2(&status, sizeof status, TRUE), DWORD(sizeof status));
    return status;
  }
  std::string root_;
  int trees_ = 0;
};

TEST_F(PowerTest, StatusFromThePowerSupplyClass) {
  const std::map<std::string, std::string> battery = {
      {"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"},
      {"capacity_level", "Normal"}, {"technology", "Li-ion"}, {"present", "1"}};
  // Takes the files by value, so the shared battery stays as it is for the next row. A change
  // replaces a file or adds one: "capacity" is overwritten, while "scope" is new.
  auto with = [&](std::map<std::string, std::string> files, const std::map<std::string, std::string>& changes) {
    for (const auto& [key, value] : changes) files[key] = value;
    return files;
  };
  // Each row pairs a tree with the status expected from it. Without a mains supply the line state
  // follows the battery: discharging gives offline, full gives online, and no usable status gives
  // unknown. A percentage of 255 means unknown, and a capacity of 130 is reported as 100.
  struct Case {
    const char* what;
    Supplies supplies;
    BYTE ac, flag, percent, chemistry;
  } const cases[] = {
      {"no supplies at all", {}, AC_LINE_ONLINE, BATTERY_FLAG_NO_BATTERY, 255, BATTERY_CHEMISTRY_UNKNOWN},
      {"battery and mains off", {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", battery}},
       AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 57, BATTERY_CHEMISTRY_LION},
      {"charging on mains",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", with(battery, {{"status", "Charging"}})}},
       AC_LINE_ONLINE, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING, 57, BATTERY_CHEMISTRY_LION},
      {"low by level", {{"BAT0", with(battery, {{"capacity_level", "Low"}, {"capacity", "12"}})}},
       AC_LINE_OFFLINE, BATTERY_FLAG_LOW, 12, BATTERY_CHEMISTRY_LION},
      {"critical by percent", {{"BAT0", with(battery, {{"capacity_level", "Unknown"}, {"capacity", "4"}})}},
       AC_LINE_OFFLINE, BATTERY_FLAG_CRITICAL, 4, BATTERY_CHEMISTRY_LION},
      {"full without mains", {{"BAT0", with(battery, {{"status", "Full"}, {"technology", "NiMH"}})}},
       AC_LINE_ONLINE, BATTERY_FLAG_HIGH, 57, BATTERY_CHEMISTRY_NIMH},
      {"a mouse's battery is not the machine's",
       {{"hid-mouse", with(battery, {{"scope", "Device"}})}}, AC_LINE_ONLINE, BATTERY_FLAG_NO_BATTERY, 255,
       BATTERY_CHEMISTRY_UNKNOWN},
      {"a battery taken out", {{"BAT0", with(battery, {{"present", "0"}})}}, AC_LINE_ONLINE,
       BATTERY_FLAG_NO_BATTERY, 255, BATTERY_CHEMISTRY_UNKNOWN},
      {"nothing readable", {{"BAT0", {{"type", "Battery"}, {"capacity", "lots"}}}}, AC_LINE_UNKNOWN,
       BATTERY_FLAG_UNKNOWN, 255, BATTERY_CHEMISTRY_UNKNOWN},
      {"capacity above 100", {{"BAT0", with(battery, {{"capacity", "130"}})}}, AC_LINE_OFFLINE,
       BATTERY_FLAG_HIGH, 100, BATTERY_CHEMISTRY_LION},
  };
  for (const Case& c : cases) {
    Lay(c.supplies);
    SYSTEM_POWER_STATUS_EX2 status = Status();
    EXPECT_EQ(status.ACLineStatus, c.ac) << c.what;
    EXPECT_EQ(status.BatteryFlag, c.flag) << c.what;
    EXPECT_EQ(status.BatteryLifePercent, c.percent) << c.what;
    EXPECT_EQ(status.BatteryChemistry, c.chemistry) << c.what;
    EXPECT_EQ(status.BackupBatteryFlag, BATTERY_FLAG_NO_BATTERY) << c.what;
    EXPECT_EQ(status.BackupBatteryLifePercent, 255) << c.what;
  }
  // A buffer shorter than the structure is filled only to its own length, and the return value is
  // that length, 3.
  BYTE head[3] = {};
  EXPECT_EQ(GetSystemPowerStatusEx2(reinterpret_cast<PSYSTEM_POWER_STATUS_EX2>(head), 3, FALSE), 3u)
      << "no more than asked";
}

// Reads a little-endian 32-bit value: bytes 02 00 01 00 give 0x00010002. The top byte is cast
// before its shift, since as a plain int a value of 0x80 or more would be shifted into the sign
// bit.
DWORD Get32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | DWORD(at[3]) << 24; }

TEST_F(PowerTest, BroadcastsReachTheQueuesThatAskedForThem) {
  Lay({{"AC", {{"type", "Mains"}, {"online", "1"}}},
       {"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Charging"}}}});
  // Four messages of at most 16 bytes, opened for reading; the queue below holds six of up to 44.
  // The size decides which broadcasts a queue can take, whatever its filter asks for.
  MSGQUEUEOPTIONS small{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 4, 16, TRUE};
  MSGQUEUEOPTIONS large{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 6, 44, TRUE};
  HANDLE resumes = CreateMsgQueue(nullptr, &small);
  HANDLE changes = CreateMsgQueue(nullptr, &large);
  HANDLE everything = CreateMsgQueue(nullptr, &small);
  HANDLE onResume = RequestPowerNotifications(resumes, PBT_RESUME);
  HANDLE onChange = RequestPowerNotifications(changes, PBT_POWERINFOCHANGE);
  HANDLE onAll = RequestPowerNotifications(everything, POWER_NOTIFY_ALL);
  ASSERT_TRUE(onResume && onChange && onAll);
  EXPECT_EQ(RequestPowerNotifications(onResume, PBT_RESUME), nullptr) << "not a queue";

  qx::devices::InjectResume();
  Lay({{"AC", {{"type", "Mains"}, {"online", "0"}}},
       {"BAT0", {{"type", "Battery"}, {"capacity", "79"}, {"status", "Discharging"}}}});
  qx::devices::InjectPowerChange();

  BYTE message[64];
  DWORD got = 0, flags = 0;
  // The time-out is 0, so the read does not wait: the broadcast must already be queued when the
  // injecting call returns.
  ASSERT_TRUE(ReadMsgQueue(resumes, message, sizeof message, &got, 0, &flags));
  EXPECT_EQ(got, kPowerBroadcastSize);
  EXPECT_EQ(Get32(message), PBT_RESUME);
  EXPECT_FALSE(ReadMsgQueue(resumes, message, sizeof message, &got, 0, &flags)) << "no power change here";

  ASSERT_TRUE(ReadMsgQueue(changes, message, sizeof message, &got, 0, &flags));
  EXPECT_EQ(got, kPowerInfoBroadcastSize);
  EXPECT_EQ(Get32(message), PBT_POWERINFOCHANGE);
  EXPECT_EQ(Get32(message + 8), kPowerInfoSize);
  EXPECT_EQ(message[kPowerInfoAcLine], AC_LINE_OFFLINE);
  EXPECT_EQ(message[kPowerInfoBatteryPercent], 79);
  // This tree has no capacity_level file, so the flag has to be worked out without one, at 79
  // percent.
  EXPECT_EQ(message[kPowerInfoBatteryFlag], BATTERY_FLAG_HIGH);
  EXPECT_EQ(message[kPowerInfoBackupPercent], 255);

  ASSERT_TRUE(ReadMsgQueue(everything, message, sizeof message, &got, 0, &flags));
  EXPECT_EQ(Get32(message), PBT_RESUME);
  EXPECT_FALSE(ReadMsgQueue(everything, message, sizeof message, &got, 0, &flags))
      << "a 44-byte broadcast does not fit 16-byte messages and is dropped";

  EXPECT_TRUE(StopPowerNotifications(onResume));
  EXPECT_FALSE(StopPowerNotifications(onResume));
  qx::devices::InjectResume();
  EXPECT_FALSE(ReadMsgQueue(resumes, message, sizeof message, &got, 0, &flags)) << "stopped";
  // The queue still subscribed gets the second resume, which shows that the empty read above comes
  // from the stop and not from a missing broadcast.
  EXPECT_TRUE(ReadMsgQueue(everything, message, sizeof message, &got, 0, &flags));
  StopPowerNotifications(onChange);
  StopPowerNotifications(onAll);
  for (HANDLE queue : {resumes, changes, everything}) CloseMsgQueue(queue);
}

// Process-wide objects go in the reverse order of their making: one made
// before the power manager (as the client's power record is) stops its
// notifications at exit after the manager has gone, and must find it gone
// rather than use what is left of it.
struct Holder {
  HANDLE queue = nullptr;
  HANDLE notification = nullptr;
  ~Holder() {
    const BOOL stopped = StopPowerNotifications(notification);
    // The queue is still open here, so a null result is down to the manager being gone and not to
    // a bad handle.
    const bool refused = RequestPowerNotifications(queue, PBT_RESUME) == nullptr;
    CloseMsgQueue(queue);
    // Written to stderr because the death test matches its pattern against the child's stderr.
    std::fprintf(stderr, "stopped=%d refused=%d\n", stopped, refused);
  }
};

[[noreturn]] void Exit_with_notifications_requested() {
  static Holder holder;  // made before the manager, so destroyed after it
  MSGQUEUEOPTIONS options{sizeof options, MSGQUEUE_ALLOW_BROKEN, 4, 16, TRUE};
  holder.queue = CreateMsgQueue(nullptr, &options);
  holder.notification = RequestPowerNotifications(holder.queue, PBT_RESUME);
  // std::exit runs the destructors of static objects, which is where the holder does its work.
  // Code 1 marks a request that failed, so the test cannot pass without a live notification.
  std::exit(holder.notification ? 0 : 1);
}

TEST(PowerAtExit, ObjectsThatOutliveTheManagerFindItGone) {
  // This style runs the test binary afresh for the child, so no earlier test has already made the
  // manager there and the holder really comes first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Exit_with_notifications_requested(), ::testing::ExitedWithCode(0), "stopped=1 refused=1");
}

}  // namespace
