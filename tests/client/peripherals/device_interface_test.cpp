// The device extension's wrappers: fixed answers for missing exports, the
// remembered taskbar state, notification icons and tones.
#include <gtest/gtest.h>

#include "client/peripherals/extension_interfaces.h"
#include "client/shell/static_objects.h"
#include "platform/ui/notifyicon.h"
#include "tests/client/peripherals/reader_fixture.h"

namespace {

using qx::test::ReaderFixture;

class DeviceInterfaceTest : public ReaderFixture {
 protected:
  // An icon that carries only a tip. The braces zero the structure, so the single character set in
  // szTip is already a terminated string, and NotificationIcons can compare it with "B".
  NOTIFYICONDATAW Icon() {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = 7;
    icon.uFlags = NIF_TIP;
    icon.szTip[0] = u'B';
    return icon;
  }
};

// The tag reader's test library has the common exports and none of a
// device's.
TEST_F(DeviceInterfaceTest, ALibraryWithoutDeviceExportsAnswersTheFixedValues) {
  HMODULE module = Library(u"qxtestrfid.dll");
  ASSERT_NE(module, nullptr);
  CDeviceExtensionInterface* device = Bind<CDeviceExtensionInterface>(module);
  ASSERT_NE(device, nullptr) << "no Initialize export is fine";
  // Tones must be asked for here. With 0 the wrapper answers 0 without reaching the library, as
  // the tone test below shows, and the expected 0 would say nothing about the missing export.
  config_->ToneSetting = 1;
  NOTIFYICONDATAW icon = Icon();
  // The wrappers run while this array is being filled, in the order written, and the loop
  // afterwards only compares. So ShowTaskbar(2) has been tried before the two taskbar questions,
  // and the registration before the icon.
  struct Case {
    const char* what;
    int answer, expected;
  } cases[] = {
      {"GetBatteryType", device->GetBatteryType(), 7},
      {"GetPowerState", device->GetPowerState(), 5},
      {"GetPowerStatePercent", device->GetPowerStatePercent(), 255},
      {"SaveDefaultPowerTimeouts", device->SaveDefaultPowerTimeouts(), 0},
      {"RestoreDefaultPowerTimeouts", device->RestoreDefaultPowerTimeouts(), 0},
      {"SetPowerACTimeout", device->SetPowerACTimeout(60), 0},
      {"SetPowerBatteryTimeout", device->SetPowerBatteryTimeout(60), 0},
      {"GenerateTone", device->GenerateTone(1000, 100, 255), 0},
      {"LoadOsKeyMap", device->LoadOsKeyMap(u"\\Config"), 0},
      {"UnloadOsKeyMap", device->UnloadOsKeyMap(), 0},
      {"GetDeviceKeyCount", device->GetDeviceKeyCount(), -1},
      {"ShowTaskbar", device->ShowTaskbar(2), 0},
      {"IsTaskbarHidden", device->IsTaskbarHidden(), 0},
      {"IsTaskbarRestricted", device->IsTaskbarRestricted(), 0},
      {"RegisterWithTaskbarService", device->RegisterWithTaskbarService(window_), 0},
      {"TaskbarNotifyIcon", device->TaskbarNotifyIcon(NIM_ADD, &icon, 1), 0},
      {"RebootDevice", device->RebootDevice(1), 0},
      {"SuspendDevice", device->SuspendDevice(0, 1), 0},
      {"CanReboot", device->CanReboot(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
  EXPECT_EQ(device->GetDeviceType(), nullptr);
  EXPECT_EQ(device->GetKeyboardLayoutId(), nullptr);
  device->CreateRegistryFile();  // nothing to call
  // The NIM_ADD above must not have reached the shell's call either: neither the taskbar state nor
  // the registration had been accepted.
  EXPECT_TRUE(qx::ui::NotifyIcons().empty());
}

TEST_F(DeviceInterfaceTest, WithoutADeviceLibraryTheTaskbarFunctionsDoNothing) {
  g_pDeviceExtension = nullptr;
  EXPECT_EQ(Show_taskbar(2), 0);
  EXPECT_EQ(Is_taskbar_hidden(), 0);
  EXPECT_EQ(Is_taskbar_restricted(), 0);
}

TEST_F(DeviceInterfaceTest, TheLibrarysAnswersPassThrough) {
  HMODULE module = Library(u"qxtestdevice.dll");
  ASSERT_NE(module, nullptr);
  CDeviceExtensionInterface* device = Bind<CDeviceExtensionInterface>(module);
  ASSERT_NE(device, nullptr);
  // Library() reset the counters before Bind, so the one call counted is the binding's own.
  EXPECT_EQ(Get(module, "Initialize calls"), 1);
  EXPECT_EQ(device->GetBatteryType(), 4);
  EXPECT_EQ(device->GetPowerState(), 2);
  EXPECT_EQ(device->GetPowerStatePercent(), 80);
  EXPECT_EQ(device->GetDeviceKeyCount(), 42);
  // Wrapped in a string so that the characters are compared, not the pointers.
  EXPECT_EQ(std::u16string(device->GetDeviceType()), u"Test device");
  EXPECT_EQ(std::u16string(device->GetKeyboardLayoutId()), u"Numeric");
  EXPECT_EQ(device->SetPowerACTimeout(600), 1);
  EXPECT_EQ(Get(module, "SetPowerACTimeout seconds"), 600);
  EXPECT_EQ(device->LoadOsKeyMap(u"\\Config\\Numeric.kmp"), 1);
  EXPECT_EQ(device->RebootDevice(3), 1);
  EXPECT_EQ(Get(module, "RebootDevice kind"), 3);
  EXPECT_TRUE(device->CanReboot());
  device->CreateRegistryFile();
  EXPECT_EQ(Get(module, "CreateRegistryFile calls"), 1);
}

TEST_F(DeviceInterfaceTest, ALibraryWhoseInitializeRefusesIsNotUsed) {
  HMODULE module = Library(u"qxtestdevice.dll");
  ASSERT_NE(module, nullptr);
  // Set while the library is already loaded by Library(). Loading it again by name gives the same
  // module, so the refusal still holds when the manager initialises its object.
  Set(module, "Initialize", 0);
  g_ExtensionManager.SetFactory(EXTENSION_DEVICE, Create_device_interface);
  EXPECT_FALSE(g_ExtensionManager.LoadExtension(u"qxtestdevice.dll"));
  // The manager belongs to the whole process. A factory left in it would break the check in
  // extension_manager_test.cpp that it starts with none.
  g_ExtensionManager.ClearFactory(EXTENSION_DEVICE);
  EXPECT_EQ(g_ExtensionManager.FindExtension(EXTENSION_DEVICE, 0), nullptr);
}

// The state the object remembers follows the library's answers until the
// client sets it itself.
TEST_F(DeviceInterfaceTest, TheRememberedTaskbarState) {
  HMODULE module = Library(u"qxtestdevice.dll");
  CDeviceExtensionInterface* device = Bind<CDeviceExtensionInterface>(module);
  ASSERT_NE(device, nullptr);
  // The steps build on each other, as one object keeps its state through them. A "not hidden"
  // answer ends only the hidden state: step two goes from hidden to normal, but step four leaves
  // special alone, and only the "not restricted" answer of step five ends that.
  struct Step {
    const char* ask;  // "hidden" or "restricted"
    int answer;
    int state;
  } steps[] = {{"hidden", 1, TELNET_SHOWTASKBAR_HIDDEN},      {"hidden", 0, TELNET_SHOWTASKBAR_NORMAL},
               {"restricted", 1, TELNET_SHOWTASKBAR_SPECIAL}, {"hidden", 0, TELNET_SHOWTASKBAR_SPECIAL},
               {"restricted", 0, TELNET_SHOWTASKBAR_NORMAL}};
  for (const Step& step : steps) {
    // Compared as strings, since comparing the bare pointers would not look at the text.
    const bool hidden = std::string(step.ask) == "hidden";
    Set(module, hidden ? "IsTaskbarHidden" : "IsTaskbarRestricted", step.answer);
    EXPECT_EQ(hidden ? device->IsTaskbarHidden() : device->IsTaskbarRestricted(), step.answer);
    EXPECT_EQ(device->TaskbarState(), step.state) << step.ask << " " << step.answer;
  }
  // Show_taskbar and Is_taskbar_hidden work through this global; TearDown clears it before the
  // object is deleted.
  g_pDeviceExtension = device;
  ASSERT_EQ(Show_taskbar(TELNET_SHOWTASKBAR_HIDDEN), 1);
  EXPECT_EQ(Get(module, "ShowTaskbar state"), TELNET_SHOWTASKBAR_HIDDEN);
  // The same answer turned hidden into normal in step two. After a state set through Show_taskbar
  // it changes nothing.
  Set(module, "IsTaskbarHidden", 0);
  EXPECT_EQ(Is_taskbar_hidden(), 0);
  EXPECT_EQ(device->TaskbarState(), TELNET_SHOWTASKBAR_HIDDEN) << "set by the client: kept";
  // A refused ShowTaskbar must leave the remembered state as it was, so hidden stays although
  // normal was asked for.
  Set(module, "ShowTaskbar", 0);
  EXPECT_EQ(Show_taskbar(TELNET_SHOWTASKBAR_NORMAL), 0) << "the library refused";
  EXPECT_EQ(device->TaskbarState(), TELNET_SHOWTASKBAR_HIDDEN);
}

// Notification icons go out only in the restricted state after the
// taskbar service took the registration: through the library's export, or
// the shell's call when the library has none.
TEST_F(DeviceInterfaceTest, NotificationIcons) {
  for (const char16_t* name : {u"qxtestdevice.dll", u"qxtestplaindevice.dll"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)).c_str());
    // The shell's icon list outlives an interface object, so each library starts from an empty one
    // and the sizes below count only its own icons.
    qx::ui::ResetNotifyIcons();
    // "qxtest" fills indexes 0 to 5, so index 6 is 'p' in qxtestplaindevice.dll and 'd' in
    // qxtestdevice.dll. Renaming either library has to keep that difference.
    const bool plain = name[6] == u'p';
    HMODULE module = Library(name);
    ASSERT_NE(module, nullptr);
    CDeviceExtensionInterface* device = Bind<CDeviceExtensionInterface>(module);
    ASSERT_NE(device, nullptr);
    NOTIFYICONDATAW icon = Icon();
    // The state is made right first, so that the two refusals that follow can only come from the
    // registration.
    ASSERT_EQ(device->ShowTaskbar(TELNET_SHOWTASKBAR_SPECIAL), 1);
    EXPECT_EQ(device->TaskbarNotifyIcon(NIM_ADD, &icon, 1), 0) << "not registered yet";
    Set(module, "RegisterWithTaskbarService", 0);
    EXPECT_EQ(device->RegisterWithTaskbarService(window_), 0);
    EXPECT_EQ(device->TaskbarNotifyIcon(NIM_ADD, &icon, 1), 0) << "the registration failed";
    Set(module, "RegisterWithTaskbarService", 1);
    EXPECT_EQ(device->RegisterWithTaskbarService(window_), 1);
    EXPECT_EQ(device->TaskbarNotifyIcon(NIM_ADD, &icon, 1), 1);
    if (plain) {
      ASSERT_EQ(qx::ui::NotifyIcons().size(), 1u);
      EXPECT_EQ(qx::ui::NotifyIcons()[0].tip, u"B");
    } else {
      // One call, not three: the two attempts before the registration succeeded were stopped in
      // the wrapper and never reached the export.
      EXPECT_EQ(Get(module, "TaskbarNotifyIcon calls"), 1);
      EXPECT_EQ(Get(module, "TaskbarNotifyIcon useSystem"), 1);
      EXPECT_TRUE(qx::ui::NotifyIcons().empty());
    }
    // The registration still stands here, so the state alone stops the icon. Even a NIM_DELETE is
    // held back.
    for (int state : {TELNET_SHOWTASKBAR_NORMAL, TELNET_SHOWTASKBAR_HIDDEN}) {
      ASSERT_EQ(device->ShowTaskbar(state), 1);
      EXPECT_EQ(device->TaskbarNotifyIcon(NIM_DELETE, &icon, 1), 0) << "state " << state;
    }
    // The refused deletions leave the plain library's icon in the shell's list. With the other
    // library nothing was ever put there.
    EXPECT_EQ(qx::ui::NotifyIcons().size(), plain ? 1u : 0u);
  }
}

TEST_F(DeviceInterfaceTest, TonesWhileTheConfigurationAsksForThem) {
  HMODULE module = Library(u"qxtestdevice.dll");
  CDeviceExtensionInterface* device = Bind<CDeviceExtensionInterface>(module);
  ASSERT_NE(device, nullptr);
  config_->ToneSetting = 0;
  EXPECT_EQ(device->GenerateTone(1000, 100, 200), 0);
  EXPECT_EQ(Get(module, "GenerateToneVolume calls"), 0) << "tones left to the client call nothing";
  config_->ToneSetting = 1;
  EXPECT_EQ(device->GenerateTone(1000, 100, 200), 1);
  // The three arguments packed in decimal: 1000 * 1000000 + 100 * 1000 + 200 gives 1000100200, so
  // a swapped or lost argument shows up in the number.
  EXPECT_EQ(Get(module, "tone"), 1000100200);

  // ToneSetting is still 1 from above, which this half needs. This library takes the tone through
  // another export that has no volume.
  HMODULE plain = Library(u"qxtestplaindevice.dll");
  CDeviceExtensionInterface* older = Bind<CDeviceExtensionInterface>(plain);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->GenerateTone(1500, 50, 200), 1);
  // 1500 * 1000 + 50 gives 1500050; the 200 passed as volume appears nowhere.
  EXPECT_EQ(Get(plain, "toneAlt"), 1500050) << "without the volume";
}

}  // namespace
