// Scans the whole road: labels written at the far end of a socat pty reach
// Ormiscan, the client's scanner interface, the scan input and the 5250
// session on the recorded sign-on served by replay.py; the reply that
// goes is the recorded client's, with the differences named below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/display/scan_data_entry.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/scanner_control.h"
#include "client/runtime/key_queue.h"
#include "client/shell/static_objects.h"
#include "platform/devices/barcode.h"
#include "platform/devices/serial.h"
#include "tests/client/display/loopback_host_fixture.h"
#include "tests/client/scan_test_support.h"
#include "tests/support/pty_pair.h"

namespace {

// Client steps of login.yml: six of telnet negotiation, then the sign-on
// reply.
constexpr size_t kSignOnStep = 6;

class ScanEndToEndTest : public qx::test::LoopbackHostTest {
 protected:
  void SetUp() override {
    LoopbackHostTest::SetUp();
    if (HasFatalFailure()) return;
    qx::devices::ResetBarcodeForTest();
    qx::devices::ResetSerialForTest();
    if (!pty_.Start(qx::test::MakeScratchFolder("scanner")))
      GTEST_FAIL() << "socat (Debian package socat) is needed for a pty pair";
    qx::devices::SetScannerPort(pty_.ClientEnd());
    const std::string library = qx::test::ReadBuiltFile("Ormiscan.so");
    ASSERT_FALSE(library.empty());
    WriteDeviceFile(u"\\Program Files\\Sablirox\\Ormiscan.so", library);
    Reset_duplicate_scan_filter();
  }
  void TearDown() override {
    qx::test::Unload_scanner_libraries();
    qx::devices::ResetBarcodeForTest();
    qx::devices::ResetSerialForTest();
    LoopbackHostTest::TearDown();
  }

  // Ormiscan found by the folder scan, set up and switched on.
  void Start_scanner() {
    g_ExtensionManager.SetFactory(EXTENSION_SCANNER, Create_scanner_interface);
    ASSERT_EQ(g_ExtensionManager.LoadExtensions(u"\\Program Files\\Sablirox"), 1);
    g_ExtensionManager.ClearFactory(EXTENSION_SCANNER);
    g_pScannerExtension =
        static_cast<CScannerExtensionInterface*>(g_ExtensionManager.FindExtension(EXTENSION_SCANNER, 0));
    ASSERT_NE(g_pScannerExtension, nullptr);
    ASSERT_TRUE(Setup_the_scanner());
    ASSERT_TRUE(Turn_scanner_on(TRUE));
  }
  // Idle passes that also hand the scanner's messages on.
  bool Idle_with_scanner_until(const std::function<bool()>& done) {
    return Idle_until([&] {
      qx::window::PumpUntilIdle();
      return done();
    });
  }

  qx::test::PtyPair pty_;
};

TEST_F(ScanEndToEndTest, ScannedUserAndPasswordSignOnToTheRecordedHost) {
  if (!Serve_flow("tn5250/login.yml", {"--full", "--patience", "5"}))
    GTEST_FAIL() << "python3 with yaml is not installed (apt-get install python3-yaml)";
  Connect("IBM-3477-FC");
  ASSERT_TRUE(Idle_until_view_shows("Sign On")) << qx::test::View_rows(*view_) << Peer_output();
  Start_scanner();
  if (HasFatalFailure()) return;

  // The user: its field ends as Field Exit ends it, the cursor goes on.
  pty_.Write("TESTUSR\r\n");
  ASSERT_TRUE(Idle_with_scanner_until([&] { return Row(5).find("TESTUSR") != std::string::npos; }))
      << qx::test::View_rows(*view_);
  // The password, with Enter after the scan.
  g_pSettings->auto_enter_5250 = 1;
  pty_.Write("TESTPSW\r\n");
  ASSERT_TRUE(Idle_with_scanner_until([&] {
    return qx::test::Replay_client_steps(Peer_output(), "   want").size() > kSignOnStep;
  })) << Peer_output();
  ASSERT_TRUE(Idle_until_view_shows("IBM i Main Menu")) << qx::test::View_rows(*view_) << Peer_output();

  const std::string ours = qx::test::Replay_client_steps(Peer_output(), "C< got")[kSignOnStep];
  std::string recorded = qx::test::Replay_client_steps(Peer_output(), "   want")[kSignOnStep];
  // As keys_end_to_end_test.cpp says of the typed sign-on: a reply carries
  // the host's last opcode (Put/Get, 3), the recorded client answered 0.
  ASSERT_GE(recorded.size(), 24u);
  recorded.replace(18, 2, "03");
  // The password's scan ended its field as Field Exit does, so the cursor
  // stood in the next field (Program/procedure, row 8 column 53) when Enter
  // went; the recorded user pressed Enter inside the password (row 7
  // column 60).
  recorded.replace(20, 4, "0835");
  EXPECT_EQ(ours, recorded) << Peer_output();
}

}  // namespace
