// The client and Ormiscan together: the library found by the folder scan
// of the program folder, set up and switched on by the client's scanner
// interface, and a label written at a socat pty reaching the client's scan
// input with its symbology and going on to the session's key queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include <thread>

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/display/terminal_display.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/scanner_control.h"
#include "client/runtime/key_queue.h"
#include "client/shell/static_objects.h"
#include "platform/ui/messagebox.h"
#include "tests/client/scan_test_support.h"
#include "tests/support/device_test.h"
#include "tests/support/pty_pair.h"
#include "tests/support/wait_scale.h"

namespace {

class OrmiscanClientTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::devices::ResetBarcodeForTest();
    qx::devices::ResetSerialForTest();
    if (!pty_.Start(qx::test::MakeScratchFolder("scanner")))
      GTEST_FAIL() << "socat (Debian package socat) is needed for a pty pair";
    // The scanner's port as scripts/run-client gives it: QX_SCANNER_PORT.
    qx::devices::SetScannerPort(pty_.ClientEnd());
    config_ = Create_terminal_config();
    saved_ = g_pSettings;
    g_pSettings = config_;
    Reset_key_queue();
    Reset_duplicate_scan_filter();
    // The library where the client's folder scan finds it.
    const std::string bytes = qx::test::ReadBuiltFile("Ormiscan.so");
    ASSERT_FALSE(bytes.empty());
    WriteDeviceFile(u"\\Program Files\\Sablirox\\Ormiscan.so", bytes);
  }
  void TearDown() override {
    qx::test::Unload_scanner_libraries();
    if (config_) {
      g_pSettings = saved_;
      Destroy_terminal_config(config_);
    }
    qx::devices::ResetBarcodeForTest();
    qx::devices::ResetSerialForTest();
    DeviceTest::TearDown();
  }
  // The scans the scan input gave the session, with their bar-code types,
  // once `count` arrived or ten seconds passed.
  std::vector<qx::test::QueuedScan> WaitForInputs(size_t count) {
    std::vector<qx::test::QueuedScan> inputs;
    const auto limit = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
    while (inputs.size() < count && std::chrono::steady_clock::now() < limit) {
      qx::window::PumpUntilIdle();
      for (qx::test::QueuedScan& input : qx::test::Take_queued_scans()) inputs.push_back(std::move(input));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return inputs;
  }

  qx::test::PtyPair pty_;
  TerminalConfig* config_ = nullptr;
  TerminalConfig* saved_ = nullptr;
};

TEST_F(OrmiscanClientTest, ALabelAtThePtyReachesTheClientsScanInputWithItsSymbology) {
  g_ExtensionManager.SetFactory(EXTENSION_SCANNER, Create_scanner_interface);
  EXPECT_EQ(g_ExtensionManager.LoadExtensions(u"\\Program Files\\Sablirox"), 1);
  g_ExtensionManager.ClearFactory(EXTENSION_SCANNER);
  g_pScannerExtension =
      static_cast<CScannerExtensionInterface*>(g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0));
  ASSERT_NE(g_pScannerExtension, nullptr);
  ExtensionInfo info{};
  ASSERT_TRUE(g_pScannerExtension->GetInfo(&info));
  EXPECT_EQ(std::u16string(info.description), u"Corvala Scanner");

  ASSERT_TRUE(Setup_the_scanner());
  EXPECT_EQ(g_pScannerExtension->GetScannerState(), SCNS_READY_FOR_REQUESTS);
  const BYTE identifiers = 1;
  ASSERT_TRUE(g_pScannerExtension->SetGlobalParameter(0, &identifiers));
  ASSERT_TRUE(Turn_scanner_on(TRUE));
  EXPECT_EQ(g_pScannerExtension->GetScannerState(), SCNS_READY_TO_SCAN);

  pty_.Write("]C0ABC123\r\n");
  const auto inputs = WaitForInputs(1);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].type, 12);  // identifier 60, "<": Code 128
  EXPECT_EQ(inputs[0].data, "]C0ABC123");
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());  // no "Scanner Error"

  // Off: the reader thread has ended and the reader drops what comes.
  ASSERT_TRUE(Turn_scanner_off(TRUE));
  const uint64_t before = qx::devices::BarcodeBytesTaken();
  pty_.Write("LATE\r\n");
  const auto limit = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
  while (qx::devices::BarcodeBytesTaken() < before + 6 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  qx::window::PumpUntilIdle();
  EXPECT_TRUE(qx::test::Take_queued_scans().empty());
}

TEST_F(OrmiscanClientTest, WithoutAScannerPortTheLibraryIsNotKept) {
  qx::devices::SetScannerPort("");
  unsetenv("QX_SCANNER_PORT");
  g_ExtensionManager.SetFactory(EXTENSION_SCANNER, Create_scanner_interface);
  EXPECT_EQ(g_ExtensionManager.LoadExtensions(u"\\Program Files\\Sablirox"), 0);
  g_ExtensionManager.ClearFactory(EXTENSION_SCANNER);
  EXPECT_EQ(g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0), nullptr);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
}

}  // namespace
