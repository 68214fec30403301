// Ormidev.so: its kind and version, power from fake power-supply trees
// (with the platform's itc50 and without it), power time-outs in the
// registry, keys, reboot and suspend recorded, the taskbar service, the
// About page and the keep-awake ticks.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "tests/extensions/ormidev_fixture.h"

namespace {

// Both keys can hold a battery time-out: BattPowerOff under Power and BattSuspendTimeout under
// Timeouts. When both are DWORDs the Timeouts value wins, as the 240 and 120 further down show.
constexpr const char16_t* kPower = u"SYSTEM\\CurrentControlSet\\Control\\Power";
constexpr const char16_t* kTimeouts = u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";

TEST_F(OrmidevTest, KindAndVersionFromItsOwnResources) {
  Load();
  EXPECT_EQ(x_.GetTelnetExtensionType(), 2u);
  ExtensionInfo info{};
  ASSERT_TRUE(x_.GetExtensionInfo(&info));
  EXPECT_EQ(info.majorVersion, 1);
  EXPECT_EQ(info.minorVersion, 0);
  EXPECT_EQ(std::u16string(info.description), u"Device");
  // A null pointer makes GetExtensionInfo fail, while GetAboutPropSheet takes null and still
  // reports success.
  EXPECT_FALSE(x_.GetExtensionInfo(nullptr));
  EXPECT_TRUE(x_.GetAboutPropSheet(nullptr));
  EXPECT_EQ(std::u16string(x_.GetDeviceType()), u"Corvala");
  EXPECT_EQ(x_.CanCheckComport(nullptr), 0);
  EXPECT_EQ(x_.CanCheckComport(u"COM1:"), 1);
}

// One supply tree and the three answers it must give. An empty map means that supply is not
// created at all.
struct PowerCase {
  const char* what;
  std::map<std::string, std::string> mains;    // empty: no mains supply
  std::map<std::string, std::string> battery;  // empty: no battery
  int state;
  // 255 is expected where there is no battery to read a percentage from.
  int percent;
  int type;
};

// With mains online the state is 1 whatever the battery holds. With mains offline the
// capacity_level of these rows goes with the state: Normal 2, Low 3, Critical 4. No supplies at
// all also count as external power, state 1.
const PowerCase kPowerCases[] = {
    {"on mains", {{"type", "Mains"}, {"online", "1"}},
     {{"type", "Battery"}, {"capacity", "80"}, {"status", "Charging"}, {"technology", "Li-ion"}}, 1, 80, 4},
    {"battery good", {{"type", "Mains"}, {"online", "0"}},
     {{"type", "Battery"}, {"capacity", "64"}, {"capacity_level", "Normal"}, {"technology", "NiMH"}}, 2, 64, 3},
    {"battery low", {{"type", "Mains"}, {"online", "0"}},
     {{"type", "Battery"}, {"capacity", "15"}, {"capacity_level", "Low"}, {"technology", "Li-poly"}}, 3, 15, 5},
    {"battery very low", {{"type", "Mains"}, {"online", "0"}},
     {{"type", "Battery"}, {"capacity", "3"}, {"capacity_level", "Critical"}, {"technology", "NiCd"}}, 4, 3, 2},
    {"no battery", {}, {}, 1, 255, 0},
};

// The parameter says whether itc50 is installed. Both runs use the same table, so the answers must
// not depend on it.
class OrmidevPowerTest : public OrmidevTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OrmidevPowerTest, PowerStatePercentAndBatteryTypeFromTheSupplies) {
  if (GetParam()) InstallItc50();
  Load();
  ASSERT_TRUE(x_.Initialize());
  for (const PowerCase& c : kPowerCases) {
    // The tree is emptied for each row, or the last row would still find the BAT0 of the row
    // before and read 3 instead of 255. The library stays loaded throughout, so it has to read the
    // supplies again on each row.
    std::filesystem::remove_all(powerRoot_);
    std::filesystem::create_directories(powerRoot_);
    if (!c.mains.empty()) PowerSupply("AC", c.mains);
    if (!c.battery.empty()) PowerSupply("BAT0", c.battery);
    EXPECT_EQ(x_.GetPowerState(), c.state) << c.what;
    EXPECT_EQ(x_.GetPowerStatePercent(), c.percent) << c.what;
    EXPECT_EQ(x_.GetBatteryType(), c.type) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutItc50, OrmidevPowerTest, ::testing::Bool());

TEST_F(OrmidevTest, TimeoutsDefaultAndRegistryValuesOfTheWrongTypeCountAsAbsent) {
  Load();
  // Nothing is in the registry yet, so these are the built-in values: 180 for the battery and 0
  // for external power, which the About page shows as "3 minute(s)" and "Always On".
  EXPECT_EQ(x_.GetPowerBatteryTimeout(), 180);
  EXPECT_EQ(x_.GetPowerACTimeout(), 0);
  // The text "300" is a string where a DWORD is wanted, so it is passed over and the default 180
  // stands.
  ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, kTimeouts, u"BattSuspendTimeout", u"300"));
  EXPECT_EQ(x_.GetPowerBatteryTimeout(), 180);
  ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kPower, u"BattPowerOff", 240));
  EXPECT_EQ(x_.GetPowerBatteryTimeout(), 240);
  // Timeouts is looked at before Power: 120 hides the 240 that is still stored there.
  ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kTimeouts, u"BattSuspendTimeout", 120));
  EXPECT_EQ(x_.GetPowerBatteryTimeout(), 120);
  ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kPower, u"ExtPowerOff", 600));
  EXPECT_EQ(x_.GetPowerACTimeout(), 600);
}

TEST_F(OrmidevTest, SettingATimeoutWritesBothValuesAndTellsThePowerManager) {
  Load();
  // An auto-reset event, created unsignalled before the setter runs. A wait that succeeds also
  // resets it, so a later wait can tell whether a second signal came.
  HANDLE reload = CreateEventW(nullptr, FALSE, FALSE, u"PowerManager/ReloadActivityTimeouts");
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(x_.SetPowerBatteryTimeout(300), 1);
  DWORD value = 0;
  ASSERT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, kPower, u"BattPowerOff", value));
  EXPECT_EQ(value, 300u);
  ASSERT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, kTimeouts, u"BattSuspendTimeout", value));
  EXPECT_EQ(value, 300u);
  UINT idle = 0;
  // The new time-out has to reach the system parameter as well as the two registry values.
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETBATTERYIDLETIMEOUT, 0, &idle, 0));
  EXPECT_EQ(idle, 300u);
  // A wait of zero means the event must already be set when the setter returns.
  EXPECT_EQ(WaitForSingleObject(reload, 0), WAIT_OBJECT_0);
  // The same value again: nothing to do.
  EXPECT_EQ(x_.SetPowerBatteryTimeout(300), 1);
  // The earlier wait consumed the first signal, so a time-out here proves that setting 300 over
  // 300 raised no new one.
  EXPECT_EQ(WaitForSingleObject(reload, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(x_.SetPowerACTimeout(900), 1);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETEXTERNALIDLETIMEOUT, 0, &idle, 0));
  EXPECT_EQ(idle, 900u);
  CloseHandle(reload);
}

TEST_F(OrmidevTest, OneStandsForTheSavedTimeout) {
  ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kTimeouts, u"BattSuspendTimeout", 150));
  Load();
  // Saving copies the time-out in force, 150, under the program's own key, where the later calls
  // find it.
  EXPECT_EQ(x_.SaveDefaultPowerTimeouts(), 1);
  DWORD saved = 0;
  ASSERT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Sablirox", u"BattPowerOff", saved));
  EXPECT_EQ(saved, 150u);
  EXPECT_EQ(x_.SetPowerBatteryTimeout(60), 1);
  EXPECT_EQ(x_.GetPowerBatteryTimeout(), 60);
  // 1 is not taken as one second: the time-out goes from 60 back to the saved 150.
  EXPECT_EQ(x_.SetPowerBatteryTimeout(1), 1);
  EXPECT_EQ(x_.GetPowerBatteryTimeout(), 150);
  EXPECT_EQ(x_.SetPowerBatteryTimeout(45), 1);
  // Restoring undoes the 45 and also removes the saved value, which is why the last read must
  // fail.
  EXPECT_EQ(x_.RestoreDefaultPowerTimeouts(), 1);
  EXPECT_EQ(x_.GetPowerBatteryTimeout(), 150);
  EXPECT_FALSE(ReadDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quorvane\\Sablirox", u"BattPowerOff", saved));
}

TEST_F(OrmidevTest, AppKeyCountStopsAtTheFirstMissingKey) {
  // 40C3 is left out on purpose. Counting ends at that gap, so 40C4 does not count and the answer
  // is 2, not 3.
  for (const char16_t* key : {u"Software\\Microsoft\\Shell\\Keys\\40C1", u"Software\\Microsoft\\Shell\\Keys\\40C2",
                              u"Software\\Microsoft\\Shell\\Keys\\40C4"})
    ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, key, u"Flags", 0));
  Load();
  EXPECT_EQ(x_.GetAppKeyCount(), 2);
}

TEST_F(OrmidevTest, KeyboardLayoutAndKeyCountFromTheRegistry) {
  Load();
  EXPECT_EQ(x_.GetKeyboardLayoutId(), nullptr);  // no key
  struct Case {
    const char16_t* id;
    const char16_t* text;
  };
  // The part after the backslash does not decide alone: 0001 gives intg058 under CK3 but intg038
  // under CK3R-Numeric. An unknown id gives a placeholder text, whereas a missing key gives null.
  for (const Case& c : {Case{u"CK3\\TE2000_CK3_NUMERIC", u"intg025"}, Case{u"CK3\\0002", u"intg038"},
                        Case{u"CK3\\0001", u"intg058"}, Case{u"CK3\\TE2000_CK3_ALPHA", u"intg058"},
                        Case{u"CK3R-AlphaNumeric\\0001", u"intg051"}, Case{u"CK3R-Numeric\\0001", u"intg038"},
                        Case{u"Other", u"intUNKNOWN000"}}) {
    ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\KEYBD", u"CurrentActiveLayoutId", c.id));
    // Building a u16string from null is undefined, so a null answer has to stop the test here.
    ASSERT_NE(x_.GetKeyboardLayoutId(), nullptr);
    EXPECT_EQ(std::u16string(x_.GetKeyboardLayoutId()), c.text);
  }
  EXPECT_EQ(x_.GetDeviceKeyCount(), -1);
  struct Count {
    const char16_t* table;
    int count;
  };
  // The count is the number after the last backslash: "Keyboards\Layout\52" gives 52. Without a
  // backslash, or with nothing after it, the answer is -1, the same as for a missing value.
  for (const Count& c : {Count{u"Keyboards\\Layout\\52", 52}, Count{u"NoSeparator", -1}, Count{u"Ends\\", -1}}) {
    // The key is spelled in other letter case than above, but registry key names ignore case, so
    // it is the same key.
    ASSERT_TRUE(SetString(HKEY_LOCAL_MACHINE, u"Hardware\\DeviceMap\\Keybd", u"ScanCodeTable", c.table));
    EXPECT_EQ(x_.GetDeviceKeyCount(), c.count);
  }
}

TEST_F(OrmidevTest, RebootAndSuspendAreRecordedNeverPerformed) {
  Load();
  ASSERT_TRUE(x_.Initialize());
  // Argument 3 leaves two requests, and the clean-reboot flag has to come before the reboot
  // itself. Argument 1, used in later tests, leaves only the reboot.
  EXPECT_EQ(x_.RebootDevice(3), 1);
  auto requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, qx::devices::SystemPowerRequest::kCleanRebootFlag);
  EXPECT_EQ(requests[1].kind, qx::devices::SystemPowerRequest::kHalReboot);
  EXPECT_EQ(x_.SuspendDevice(0, 1), 0);  // the host cannot
  qx::devices::SetSystemPowerRequestsSucceed(true);
  EXPECT_EQ(x_.SuspendDevice(0, 1), 1);
  requests = qx::devices::TakeSystemPowerRequests();
  // The first take emptied the list, so these are the two suspend calls. The refused one is
  // recorded too, and index 1 is the one that succeeded.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].flags, DWORD(POWER_STATE_SUSPEND));
  EXPECT_EQ(requests[1].options, DWORD(POWER_FORCE));
}

TEST_F(OrmidevTest, RebootGoesThroughCadWhereItIs) {
  InstallBuiltFile(u"\\Program Files\\Sablirox\\CAD.so", QX_BUILT_BIN_DIR, "test_cad_stub.so");
  // The test loads the stub itself so that it can read the counters of the same module the library
  // calls. The file is installed as CAD.so but asked for as CAD.dll.
  HMODULE cad = LoadLibraryW(u"\\Program Files\\Sablirox\\CAD.dll");
  ASSERT_NE(cad, nullptr);
  auto coldboots = reinterpret_cast<int (*)()>(GetProcAddress(cad, "CadStubColdboots"));
  auto reboots = reinterpret_cast<int (*)()>(GetProcAddress(cad, "CadStubReboots"));
  auto argument = reinterpret_cast<int (*)()>(GetProcAddress(cad, "CadStubRebootArgument"));
  Load();
  // Argument 3 goes to the stub's cold boot, while argument 1 goes to its reboot and is handed on
  // unchanged.
  EXPECT_EQ(x_.RebootDevice(3), 1);
  EXPECT_EQ(coldboots(), 1);
  EXPECT_EQ(x_.RebootDevice(1), 1);
  EXPECT_EQ(reboots(), 1);
  EXPECT_EQ(argument(), 1);
  // The HAL reboot follows each, and the clean-boot flag the cold one.
  auto requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, qx::devices::SystemPowerRequest::kCleanRebootFlag);
  EXPECT_EQ(requests[1].kind, qx::devices::SystemPowerRequest::kHalReboot);
  EXPECT_EQ(requests[2].kind, qx::devices::SystemPowerRequest::kHalReboot);
  FreeLibrary(cad);
}

TEST_F(OrmidevTest, RebootAndSuspendThroughItc50) {
  InstallItc50();
  Load();
  ASSERT_TRUE(x_.Initialize());
  qx::devices::SetSystemPowerRequestsSucceed(true);
  EXPECT_EQ(x_.RebootDevice(1), 1);
  auto requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, qx::devices::SystemPowerRequest::kHalReboot);
  EXPECT_EQ(x_.SuspendDevice(0, 0), 1);
  requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].flags, DWORD(POWER_STATE_SUSPEND));
  // Through itc50 a refused reboot returns 0. Without itc50 the earlier test got 1 from
  // RebootDevice before requests were made to succeed.
  qx::devices::SetSystemPowerRequestsSucceed(false);
  EXPECT_EQ(x_.RebootDevice(3), 0);  // refused: the library says so
}

TEST_F(OrmidevTest, AboutPageShowsPowerTimeoutsAndTheBacklight) {
  PowerSupply("BAT0", {{"type", "Battery"}, {"capacity", "64"}, {"status", "Discharging"}, {"technology", "Li-ion"}});
  ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kTimeouts, u"BattSuspendTimeout", 120));
  ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kTimeouts, u"ACSuspendTimeout", 90));
  Backlight("intel_backlight", 7, 15, 0);
  InstallItc50();
  Load();
  ASSERT_TRUE(x_.Initialize());
  // Whole minutes are shown as minutes, so 120 becomes "2 minute(s)", while 90 does not divide
  // evenly and stays "90 second(s)".
  EXPECT_EQ(AboutText(),
            "Power Information\r\n"
            "    Battery Type = Lithium Ion\r\n"
            "    Battery Level = GOOD\r\n"
            "\r\n"
            "Power Management\r\n"
            "    Battery Power Idle Time = 2 minute(s)\r\n"
            "    External Power Idle Time = 90 second(s)\r\n"
            "\r\n"
            "Display Information\r\n"
            "    Backlight = 7 max(15)\r\n");
}

TEST_F(OrmidevTest, AboutPageWithoutBacklightOrBattery) {
  Load();
  // With no backlight the whole Display Information section is left out, and the text ends after
  // the blank line.
  EXPECT_EQ(AboutText(),
            "Power Information\r\n"
            "    Battery Type = NONE\r\n"
            "    Battery Level = EXTERNAL\r\n"
            "\r\n"
            "Power Management\r\n"
            "    Battery Power Idle Time = 3 minute(s)\r\n"
            "    External Power Idle Time = Always On\r\n"
            "\r\n");
}

TEST_F(OrmidevTest, TonesPlayThroughTheWaveOutput) {
  qx::devices::UseWaveModel(true);
  Load();
  EXPECT_FALSE(x_.GenerateToneAlt(1000, 100));  // without itc50
  // The library is unloaded before itc50 is installed and then loaded afresh, so the same tone is
  // tried once without it and once with it.
  Unload();
  InstallItc50();
  Load();
  ASSERT_TRUE(x_.Initialize());
  // Calls recorded so far are thrown away, so the loop below sees only those of the next tone.
  qx::devices::TakeWaveCalls();
  EXPECT_TRUE(x_.GenerateToneAlt(1000, 100));
  bool wrote = false;
  // The expected size is 44100 / 10 * 2 = 8820: 100 ms at 44100 samples a second, times two. Each
  // write overwrites the flag, so the last one decides.
  for (const qx::devices::WaveCall& call : qx::devices::TakeWaveCalls())
    if (call.kind == qx::devices::WaveCall::kWrite) wrote = call.pcm.size() == 44100 / 10 * 2;
  EXPECT_TRUE(wrote);
  // A tone the output refuses is not played.
  qx::devices::FailWaveWrite(MMSYSERR_NOMEM);
  EXPECT_FALSE(x_.GenerateToneAlt(1000, 100));
  // Both settings outlive the library, so they are put back for the tests that follow.
  qx::devices::FailWaveWrite(MMSYSERR_NOERROR);
  qx::devices::UseWaveModel(false);
}

TEST_F(OrmidevTest, PreventSuspendResetsTheIdleTimerAtThreeQuartersOfTheBatteryTimeout) {
  // Three quarters of 60 seconds is 45.
  ASSERT_TRUE(SetDword(HKEY_LOCAL_MACHINE, kPower, u"BattPowerOff", 60));
  qx::time::UseManualClock(0, 1000);
  Load();
  // Nothing is drained after this call, so a reset recorded here would show up as second 1 and
  // break the expected list.
  x_.PreventSuspend(0);
  std::vector<int> resets;
  for (int second = 1; second <= 100; ++second) {
    qx::time::AdvanceManualClock(1000);
    x_.PreventSuspend(1);
    for (const auto& request : qx::devices::TakeSystemPowerRequests())
      if (request.kind == qx::devices::SystemPowerRequest::kIdleTimerReset) resets.push_back(second);
  }
  // Exactly 45 seconds is not yet enough, so the first reset comes at 46. Counting starts again
  // from there, giving 46 + 46 = 92, and the next would fall at 138, past the end of the loop.
  EXPECT_EQ(resets, (std::vector<int>{46, 92}));
  qx::time::UseRealClock();
}

TEST_F(OrmidevTest, TheTaskbarServiceTakesElevenWindowsInTenPlaces) {
  HMODULE service = InstallTaskbarService();
  ASSERT_NE(service, nullptr);
  auto count = reinterpret_cast<int (*)()>(GetProcAddress(service, "TaskbarStubRegisteredCount"));
  auto unregistered = reinterpret_cast<int (*)(HWND)>(GetProcAddress(service, "TaskbarStubWasUnregistered"));
  auto mode = reinterpret_cast<int (*)(HWND)>(GetProcAddress(service, "TaskbarStubMode"));
  Load();
  EXPECT_EQ(x_.RegisterWithTaskbarService(nullptr), 0);
  // One window more than there are places, so the eleventh registration has to push one out. It
  // still returns 1.
  HWND windows[11];
  for (int i = 0; i < 11; ++i) {
    windows[i] = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(x_.RegisterWithTaskbarService(windows[i]), 1) << i;
  }
  // Registering a window twice succeeds without using another place, so the count stays at 10.
  EXPECT_EQ(x_.RegisterWithTaskbarService(windows[10]), 1);  // already there
  EXPECT_EQ(count(), 10);
  EXPECT_TRUE(unregistered(windows[9]));  // the last entry gave way
  EXPECT_EQ(x_.ShowTaskbar(2), 1);
  EXPECT_EQ(mode(windows[10]), 2);
  EXPECT_EQ(x_.IsTaskbarHidden(), 1);
  // Unloading puts the taskbar back.
  Unload();
  // The test's own handle keeps the service loaded after the library is gone, so its modes can
  // still be read. Both the first and the last registered window must be back to 0.
  EXPECT_EQ(mode(windows[10]), 0);
  EXPECT_EQ(mode(windows[0]), 0);
  // The windows are destroyed only after the unload, which still needs them to put their taskbars
  // back.
  for (HWND window : windows) DestroyWindow(window);
  FreeLibrary(service);
}

TEST_F(OrmidevTest, ASuccessfulNormalModeClearsTheRestoreFlag) {
  HMODULE service = InstallTaskbarService();
  auto mode = reinterpret_cast<int (*)(HWND)>(GetProcAddress(service, "TaskbarStubMode"));
  Load();
  HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(x_.RegisterWithTaskbarService(window), 1);
  EXPECT_EQ(x_.ShowTaskbar(1), 1);
  EXPECT_EQ(x_.IsTaskbarRestricted(), 1);
  // Going back to 0 clears the flag that mode 1 set, so the unload below has nothing to restore.
  EXPECT_EQ(x_.ShowTaskbar(0), 1);
  EXPECT_EQ(x_.IsTaskbarLocked(), 0);
  EXPECT_EQ(x_.TaskbarNotifyIcon(0, nullptr, 1), 7);  // the service's answer
  // Restricted by hand through the service: unloading leaves it.
  HMODULE again = LoadLibraryW(u"\\Windows\\QXTBApi.dll");
  auto set = reinterpret_cast<BOOL (*)(HWND, DWORD*)>(GetProcAddress(again, "QXSetTaskbarSettings"));
  // These settings go straight to the service and past the library, so its restore flag stays
  // clear. Had the flag still been set, unloading would have turned the mode from 1 back to 0.
  DWORD settings[4] = {16, 1, 1, 0};
  set(window, settings);
  Unload();
  EXPECT_EQ(mode(window), 1);
  DestroyWindow(window);
  FreeLibrary(again);
  FreeLibrary(service);
}

TEST_F(OrmidevTest, RunProgramStartsAnExistingProgram) {
  Load();
  // A missing file and a null path both give 0 and start nothing.
  EXPECT_EQ(x_.RunProgram(u"\\Program Files\\App\\missing.exe", nullptr), 0);
  EXPECT_EQ(x_.RunProgram(nullptr, nullptr), 0);
  WriteArgumentsProgram(u"\\Program Files\\App\\app.exe", 0);
  EXPECT_EQ(x_.RunProgram(u"\\Program Files\\App\\app.exe", u"-x 1"), 1);
  // The program runs on its own after RunProgram returns, so its output has to be waited for. The
  // string "-x 1" must arrive as two arguments, one on each line.
  ASSERT_TRUE(WaitDeviceFile(u"\\Program Files\\App\\args.txt"));
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\App\\args.txt"), "-x\n1\n");
}

// The program starts in its own folder, where it finds the files beside it.
TEST_F(OrmidevTest, RunProgramStartsTheProgramInItsOwnFolder) {
  Load();
  // The script uses relative names, so where.txt lands beside it only if it was started in its own
  // folder. It writes to where.part and renames that, so the waiting test cannot read a
  // half-written file.
  const std::string host = WriteDeviceFile(u"\\Program Files\\Tools\\where.exe",
                                           "#!/bin/sh\npwd -P > where.part && mv where.part where.txt\n");
  // The host system runs the script directly, which needs the execute permission.
  chmod(host.c_str(), 0755);
  EXPECT_EQ(x_.RunProgram(u"\\Program Files\\Tools\\where.exe", nullptr), 1);
  ASSERT_TRUE(WaitDeviceFile(u"\\Program Files\\Tools\\where.txt"));
  // pwd -P prints the path with symbolic links resolved, so the expected folder is resolved the
  // same way. Otherwise a scratch folder reached through a link would not match.
  const std::string folder = std::filesystem::canonical(std::filesystem::path(host).parent_path()).string();
  EXPECT_EQ(ReadDeviceFile(u"\\Program Files\\Tools\\where.txt"), folder + "\n");
}

}  // namespace
