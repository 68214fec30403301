// The network extension's caches and answers, and the printer extension's
// binding, through the tests' network and printer libraries.
#include <gtest/gtest.h>

#include <string>

#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "tests/client/net/net_test_extension_control.h"
#include "tests/client/peripherals/reader_fixture.h"

namespace {

using qx::test::ReaderFixture;

class NetworkInterfaceTest : public ReaderFixture {
 protected:
  // The base SetUp comes first, as it provides the manual clock, configuration and session. If the
  // library is missing, the assertion ends SetUp before the shortcuts are filled.
  void SetUp() override {
    ReaderFixture::SetUp();
    ASSERT_NE(extension_.module, nullptr);
    module_ = extension_.module;
    set_ = extension_.set;
    get_ = extension_.get;
  }
  // As a member it exists before SetUp and until after TearDown, so it outlasts the interface
  // objects that TearDown deletes.
  qx::test::NetTestExtension extension_;
  HMODULE module_ = nullptr;
  void (*set_)(const char*, intptr_t) = nullptr;
  intptr_t (*get_)(const char*) = nullptr;
};

TEST_F(NetworkInterfaceTest, AHundredQueriesWithin400MsReachTheLibraryOnce) {
  g_pNetworkExtension = Bind<CNetworkExtensionInterface>(module_);
  ASSERT_NE(g_pNetworkExtension, nullptr);
  // Each turn asks and then moves the clock 4 ms, so the last queries come at 396 ms and the loop
  // ends at 400. The 100 ms added below make 500 since the first query, when the library is asked
  // again.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(Network_adapter_status(), 0);
    EXPECT_EQ(Network_adapter_signal_quality(), 100u);
    qx::time::AdvanceManualClock(4);
  }
  EXPECT_EQ(get_("statusQueries"), 1);
  EXPECT_EQ(get_("qualityQueries"), 1);
  qx::time::AdvanceManualClock(100);
  Network_adapter_status();
  Network_adapter_signal_quality();
  EXPECT_EQ(get_("statusQueries"), 2) << "500 ms after the first";
  EXPECT_EQ(get_("qualityQueries"), 2);
}

// Without an emulation in the active session a usable adapter is asked
// once a minute, one that is not every 500 ms; the signal quality once a
// minute whatever it was.
TEST_F(NetworkInterfaceTest, TheIntervalsWhileNoSessionRuns) {
  Get_session_record(0)->type = EMULATION_NONE;
  // Each case asks twice, `after` ms apart, and counts what reached the library. With status 1 and
  // 500 ms the status is asked again, giving 2, while the quality is still the remembered one,
  // giving 1.
  struct Case {
    int status;
    DWORD after;
    int statusQueries, qualityQueries;
  } cases[] = {{0, 59999, 1, 1}, {0, 60000, 2, 2}, {1, 500, 2, 1}};
  for (const Case& c : cases) {
    // A new object for each case, so no answer remembered from the case before can hide a query.
    CNetworkExtensionInterface* network = Bind<CNetworkExtensionInterface>(module_);
    ASSERT_NE(network, nullptr);
    // Cleared after the binding so that only the queries below count. The status is set before the
    // first of them because its answer decides how long it is kept.
    set_("statusQueries", 0);
    set_("qualityQueries", 0);
    set_("status", c.status);
    network->GetAdapterStatus(0);
    network->GetAdapterSignalQuality(0);
    qx::time::AdvanceManualClock(c.after);
    network->GetAdapterStatus(0);
    network->GetAdapterSignalQuality(0);
    EXPECT_EQ(get_("statusQueries"), c.statusQueries) << c.status << " after " << c.after;
    EXPECT_EQ(get_("qualityQueries"), c.qualityQueries) << c.status << " after " << c.after;
  }
}

TEST_F(NetworkInterfaceTest, TheNetworkNameIsCutAt32Characters) {
  g_pNetworkExtension = Bind<CNetworkExtensionInterface>(module_);
  ASSERT_NE(g_pNetworkExtension, nullptr);
  EXPECT_EQ(Get_adapter_essid(), nullptr);
  set_("essid", 2);
  ASSERT_NE(Get_adapter_essid(), nullptr);
  // Exactly 32 characters, ending in the hyphen where the cut falls.
  EXPECT_EQ(std::string(Get_adapter_essid()), "Warehouse-North-Aisle-Seventeen-");
  // The clock has not moved, so the new name shows that this answer is not held for an interval as
  // the status is. It is also shorter, and nothing of the long name may remain after it.
  set_("essid", 1);
  EXPECT_EQ(std::string(Get_adapter_essid()), "Plant");
}

TEST_F(NetworkInterfaceTest, ALibraryWhoseInitializeRefusesIsShutDownAndNotUsed) {
  set_("networkInitialize", 0);
  EXPECT_EQ(Bind<CNetworkExtensionInterface>(module_), nullptr);
  // The shutdown comes from the failed binding itself; the test makes no such call.
  EXPECT_EQ(get_("networkShutdowns"), 1);
  // Without an extension each function has its own fixed answer. The status is 0, the same as the
  // library's ordinary answer in the first test, so it does not tell the two apart; the signal
  // quality does.
  g_pNetworkExtension = nullptr;
  BYTE mac[6];
  EXPECT_EQ(Network_adapter_status(), 0);
  EXPECT_EQ(Network_adapter_signal_quality(), 0xFFFFFFFFu);
  EXPECT_EQ(Network_get_mac_address(mac, 6), -1);
  EXPECT_EQ(Network_get_ip_address(), 0u);
  EXPECT_EQ(Network_ping_address(0x0100007F, 100), -1);
  EXPECT_EQ(Get_adapter_essid(), nullptr);
}

TEST_F(NetworkInterfaceTest, ShutdownReachesTheLibraryOnlyWhenItLoaded) {
  CNetworkExtensionInterface* network = Bind<CNetworkExtensionInterface>(module_);
  ASSERT_NE(network, nullptr);
  network->Shutdown();
  // A binding that succeeds sends no shutdown of its own, so the one counted is the call above.
  EXPECT_EQ(get_("networkShutdowns"), 1);
}

class PrinterInterfaceTest : public ReaderFixture {};

TEST_F(PrinterInterfaceTest, ThePrinterIsOpenedOnceBoundAndClosedOnce) {
  HMODULE printer = Library(u"qxprintertestext.dll");
  ASSERT_NE(printer, nullptr);
  // This library is controlled through its own TestPrinter_ exports. The reset has to come before
  // Bind, or it would wipe the opening that is counted below.
  reinterpret_cast<void (*)()>(GetProcAddress(printer, "TestPrinter_reset"))();
  auto get = reinterpret_cast<intptr_t (*)(const char*)>(GetProcAddress(printer, "TestPrinter_get"));
  CPrinterExtensionInterface* extension = Bind<CPrinterExtensionInterface>(printer);
  ASSERT_NE(extension, nullptr);
  EXPECT_EQ(get("initializes"), 1);
  // The window the fixture made the client's terminal window in SetUp.
  EXPECT_EQ(get("initWindow"), reinterpret_cast<intptr_t>(window_));
  EXPECT_EQ(extension->m_nInitialised, 1);
  extension->Shutdown();
  // The second call must stop in the wrapper, so that the library sees one shutdown for its one
  // opening.
  extension->Shutdown();
  EXPECT_EQ(get("shutdowns"), 1);
  HMODULE common = Library(u"qxtestext.dll");
  EXPECT_EQ(Bind<CPrinterExtensionInterface>(common), nullptr) << "without the PRINTER_ exports";
}

}  // namespace
