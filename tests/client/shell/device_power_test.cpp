// The device power commands (questions answered as a person would, the
// device extension asked first, the system's requests seen by the
// platform's recorder), and the scanner's unload and reload with a test
// scanner library.
#include <gtest/gtest.h>

#include "client/shell/app.h"
#include "client/shell/device_power.h"
#include "client/runtime/global_folders.h"
#include "client/runtime/session.h"
#include "client/shell/static_objects.h"
#include "platform/ui/messagebox.h"
#include "tests/client/peripherals/scanner_fixture.h"

namespace qx::test {
namespace {

using qx::devices::SystemPowerRequest;

// Keeps only the kinds, in the order of the requests, for tests that do not look at flags and
// options.
std::vector<SystemPowerRequest::Kind> Kinds(const std::vector<SystemPowerRequest>& requests) {
  std::vector<SystemPowerRequest::Kind> kinds;
  for (const auto& request : requests) kinds.push_back(request.kind);
  return kinds;
}

class DevicePowerTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The recorded requests and the message boxes are global, so they are reset before and after
    // each test; an answer left in the queue could otherwise reply to another test's question.
    qx::devices::ResetSystemPowerForTest();
    qx::ui::ResetMessageBoxes();
  }
  void TearDown() override {
    // The order matters: the global pointer goes before the extension it points to is destroyed,
    // and the library is released after the extension that runs its code.
    g_pDeviceExtension = nullptr;
    g_ExtensionManager.DestroyExtensions();
    g_ExtensionManager.ClearFactory(EXTENSION_DEVICE);
    if (held_) FreeLibrary(held_);
    qx::devices::ResetSystemPowerForTest();
    qx::ui::ResetMessageBoxes();
    DeviceTest::TearDown();
  }
  // The tests' device library as the device extension, its values reset;
  // false when it is not there.
  bool LoadDevice() {
    // This reference of the fixture's own gives access to the exports. LoadExtension below names
    // the same library and so gets the same module, which is why values given to Set are the ones
    // the extension answers with.
    held_ = LoadLibraryW(u"qxtestdevice.dll");
    if (!held_) return false;
    Function<void (*)()>("QxTestLibraryReset")();
    // The factory is needed only while the library is being loaded. It is cleared right after, and
    // the extension can still be found.
    g_ExtensionManager.SetFactory(EXTENSION_DEVICE, Create_device_interface);
    g_ExtensionManager.LoadExtension(u"qxtestdevice.dll");
    g_ExtensionManager.ClearFactory(EXTENSION_DEVICE);
    g_pDeviceExtension = static_cast<CDeviceExtensionInterface*>(g_ExtensionManager.FindExtension(EXTENSION_DEVICE, 0));
    return g_pDeviceExtension != nullptr;
  }
  template <class F>
  F Function(const char* name) const {
    // Looks in held_, so Function, Set and Get can be used only after LoadDevice has succeeded.
    return reinterpret_cast<F>(GetProcAddress(held_, name));
  }
  // What the library answers (`name`) or was asked (`name` with " kind",
  // " value", " force", " calls").
  void Set(const char* name, intptr_t value) const {
    Function<void (*)(const char*, intptr_t)>("QxTestLibrarySet")(name, value);
  }
  intptr_t Get(const char* name) const { return Function<intptr_t (*)(const char*)>("QxTestLibraryGet")(name); }
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> boxes;
    for (const auto& box : qx::ui::TakeMessageBoxes()) boxes.push_back(box.caption + u": " + box.text);
    return boxes;
  }

  HMODULE held_ = nullptr;
};

TEST_F(DevicePowerTest, AWarmBootThatDoesNotHappenSaysSo) {
  // Has to be queued before the call, as the question is asked and answered inside it.
  qx::ui::QueueMessageBoxAnswer(IDYES);
  // The 1 asks for the question first. There is no device extension here, so the request goes
  // straight to the system; the call returns because the recorder only notes it, and that leads to
  // the error box.
  Warm_boot_device(1);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"Confirm Warm Boot: Are you sure you want to warm boot the device?",
                                                  u"Reboot Error: Unable to warm boot the device!"}));
  EXPECT_EQ(Kinds(qx::devices::TakeSystemPowerRequests()),
            (std::vector<SystemPowerRequest::Kind>{SystemPowerRequest::kHalReboot}));
}

TEST_F(DevicePowerTest, NoAsksNothingMore) {
  qx::ui::QueueMessageBoxAnswer(IDNO);
  Cold_boot_device(1);
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"Confirm Cold Boot: Are you sure you want to cold boot the device?"}));
  EXPECT_TRUE(qx::devices::TakeSystemPowerRequests().empty());
  qx::ui::QueueMessageBoxAnswer(IDNO);
  // The first argument asks for the question, as it does for the boots. Declining gives 1, so a
  // caller can't tell it from a suspend that worked.
  EXPECT_EQ(Suspend_device(1, 0, 0), 1) << "declined counts as done";
  EXPECT_TRUE(qx::devices::TakeSystemPowerRequests().empty());
}

TEST_F(DevicePowerTest, AColdBootGoesThroughTheExtensionThenTheSystem) {
  ASSERT_TRUE(LoadDevice());
  EXPECT_TRUE(g_pDeviceExtension->CanReboot());
  // Without the question; the extension reports success, yet the device
  // is still here: the system is asked, and the box shows.
  Set("RebootDevice", 1);
  Cold_boot_device(0);
  EXPECT_EQ(Get("RebootDevice calls"), 1);
  // The extension is told 3 for a cold boot and 1 for a warm one.
  EXPECT_EQ(Get("RebootDevice kind"), 3);
  // A cold boot first sets the clean-reboot flag and then restarts; the warm boot in the first
  // test made only the second request.
  EXPECT_EQ(Kinds(qx::devices::TakeSystemPowerRequests()),
            (std::vector<SystemPowerRequest::Kind>{SystemPowerRequest::kCleanRebootFlag, SystemPowerRequest::kHalReboot}));
  EXPECT_EQ(Boxes(), (std::vector<std::u16string>{u"Reboot Error: Unable to cold boot the device!"}));
  Warm_boot_device(0);
  EXPECT_EQ(Get("RebootDevice calls"), 2);
  EXPECT_EQ(Get("RebootDevice kind"), 1);
}

TEST_F(DevicePowerTest, SuspendTriesTheExtensionFirst) {
  ASSERT_TRUE(LoadDevice());
  Set("SuspendDevice", 1);
  // The 5 and the 1 are handed to the extension as they are, which the value and force checks
  // below confirm. Success there ends the call, so the system gets no request.
  EXPECT_EQ(Suspend_device(0, 5, 1), 1);
  EXPECT_EQ(Get("SuspendDevice calls"), 1);
  EXPECT_EQ(Get("SuspendDevice value"), 5);
  EXPECT_EQ(Get("SuspendDevice force"), 1);
  EXPECT_TRUE(qx::devices::TakeSystemPowerRequests().empty()) << "the extension suspended it";
  Set("SuspendDevice", 0);
  // The extension now refuses, so the system is asked once; the recorder refuses as well by
  // default, and the result is 0.
  EXPECT_EQ(Suspend_device(0, 5, 1), 0) << "a device that cannot";
  const auto requests = qx::devices::TakeSystemPowerRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].flags, POWER_STATE_SUSPEND);
  EXPECT_EQ(requests[0].options, POWER_FORCE) << "forced for a non-zero second value";
  // The extension still answers 0, so the 1 expected next can come only from the system's request.
  qx::devices::SetSystemPowerRequestsSucceed(true);
  EXPECT_EQ(Suspend_device(0, 0, 0), 1);
  EXPECT_EQ(qx::devices::TakeSystemPowerRequests().at(0).options, 0u);
  // Covers all three calls: without the question a suspend shows no box at all, not even when it
  // fails, unlike a boot.
  EXPECT_TRUE(Boxes().empty());
}

// --- The scanner -------------------------------------------------------------

class ScannerReloadTest : public ScannerFixture {
 protected:
  void SetUp() override {
    ScannerFixture::SetUp();
    // ReloadScanner looks for the library in this folder. The copy is on the heap, so TearDown
    // frees it and clears the pointer.
    g_pszExtensionDir = _wcsdup(u"\\Program Files\\Sablirox");
  }
  void TearDown() override {
    free(g_pszExtensionDir);
    g_pszExtensionDir = nullptr;
    ScannerFixture::TearDown();
  }
  // The scanner library as a host file of the program folder, where the
  // reload looks for it.
  void InstallScannerLibrary() {
    const std::string bytes = qx::test::ReadBuiltFile("qxtestscan.so");
    ASSERT_FALSE(bytes.empty());
    WriteDeviceFile(u"\\Program Files\\Sablirox\\qxtestscan.so", bytes);
  }
  // A reload takes the library from the program folder, so the control is fetched from the module
  // of the scanner passed in and not from the fixture's control_. Gives null when the module lacks
  // the export.
  static TestScannerControl* ControlOf(CScannerExtensionInterface* scanner) {
    auto control = reinterpret_cast<QxTestScannerControlFunction>(GetProcAddress(scanner->m_hModule, "QxTestScannerControl"));
    return control ? control() : nullptr;
  }
};

TEST_F(ScannerReloadTest, UnloadLeavesTheScannerAsConfiguredAndLetsItGo) {
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  ReportState(0, SCNS_READY_TO_SCAN);
  // The scanner reports ready to scan while 0 asks for ready for requests at exit, so the unload
  // has a state to change.
  config_->ScannerEnabledOnExit = 0;
  StartTicker();
  EXPECT_EQ(UnloadScanner(), 1);
  StopTicker();
  EXPECT_EQ(g_pScannerExtension, nullptr);
  EXPECT_EQ(g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0), nullptr);
  const auto calls = control_->TakeCalls();
  // Gives the index of the first call that starts with the text, or -1. Only the start is
  // compared, so whatever follows the name in an entry does not matter.
  auto position = [&](const std::string& start) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  // Needed before the order checks, because a call that was never made has position -1 and would
  // pass as the earlier one. A missing Shutdown fails its own check, as -1 is not above the
  // position before it.
  ASSERT_GE(position("SetScannerState"), 0) << "ready to scan, asked for ready for requests";
  EXPECT_GE(position("SetGlobalParameter"), 0);
  EXPECT_LT(position("SetScannerState"), position("SetGlobalParameter"));
  EXPECT_LT(position("SetGlobalParameter"), position("Shutdown"));
  EXPECT_EQ(UnloadScanner(), 1) << "nothing to unload";
}

TEST_F(ScannerReloadTest, AScannerAlreadyInItsExitStateIsNotChanged) {
  ASSERT_TRUE(Load(u"qxtestscan.dll"));
  ReportState(0, SCNS_READY_TO_SCAN);
  // With 1 the exit state is ready to scan, which the scanner already reports, so no state call
  // may appear.
  config_->ScannerEnabledOnExit = 1;
  EXPECT_EQ(UnloadScanner(), 1);
  for (const std::string& call : control_->TakeCalls()) EXPECT_EQ(call.rfind("SetScannerState", 0), std::string::npos) << call;
}

TEST_F(ScannerReloadTest, ReloadFindsTheLibraryInTheExtensionFolder) {
  EXPECT_EQ(ReloadScanner(), 0) << "no scanner library there";
  InstallScannerLibrary();
  StartTicker();
  // The result is kept in a variable so that the ticker is stopped before a failed ASSERT can
  // leave the test.
  const int reloaded = ReloadScanner();
  StopTicker();
  EXPECT_EQ(reloaded, 1);
  ASSERT_NE(g_pScannerExtension, nullptr);
  TestScannerControl* control = ControlOf(g_pScannerExtension);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->states[0], SCNS_READY_FOR_REQUESTS);
  EXPECT_EQ(g_ExtensionManager.Factory(EXTENSION_SCANNER), nullptr) << "the factory is removed again";
}

TEST_F(ScannerReloadTest, RestartAndReapply) {
  InstallScannerLibrary();
  StartTicker();
  // No scanner is loaded at this point: the restart also works from nothing and takes the library
  // from the folder.
  EXPECT_EQ(Restart_scanner(), 1);
  // A reload alone leaves the scanner ready for requests, as the test above shows; after the
  // restart and this call it is ready to scan.
  EXPECT_EQ(ReapplyScannerSettings(), 1);
  StopTicker();
  TestScannerControl* control = ControlOf(g_pScannerExtension);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->states[0], SCNS_READY_TO_SCAN);
  // Makes the library refuse a state change for index 0, the one checked above, so applying the
  // settings has to report failure although the scanner is still loaded.
  control->failSetState = {{0, 0x1F}};
  EXPECT_EQ(ReapplyScannerSettings(), 0) << "a refused state";
}

}  // namespace
}  // namespace qx::test
