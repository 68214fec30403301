// The magnetic stripe reader: binding with the reader enabled or not, its
// trigger key, its periodic work and read time-out, its status messages
// and card data split into scans.
#include <gtest/gtest.h>

#include "client/peripherals/extension_interfaces.h"
#include "client/shell/device_settings.h"
#include "tests/client/peripherals/reader_fixture.h"

namespace {

using qx::test::ReaderFixture;

class MsrReaderTest : public ReaderFixture {
 protected:
  // The reader enabled with a time-out of `seconds` and trigger key `key`,
  // bound and made the client's reader.
  CMsrExtensionInterface* Reader(WORD seconds = 10, WORD key = 0x70, bool enabled = true) {
    config_->MsrConfigSetting = enabled ? 51 : 0;
    config_->MsrTimeout = seconds;
    config_->MsrKey = key;
    config_->MsrMode = 3;
    module_ = Library(u"qxtestmsr.dll");
    if (!module_) return nullptr;
    g_pMsrExtension = Bind<CMsrExtensionInterface>(module_);
    return g_pMsrExtension;
  }
  void Card(const char* text) {
    Function<void (*)(const char*)>(module_, "QxTestMsrCard")(text);
    Pump();
  }
  HMODULE module_ = nullptr;
};

TEST_F(MsrReaderTest, AnEnabledReaderOpensOnTheTerminalWindowAndIsConfigured) {
  ASSERT_NE(Reader(12, 0x71), nullptr);
  EXPECT_EQ(Get(module_, "MsrInitialize calls"), 1);
  EXPECT_EQ(Get(module_, "dataMessage"), 9447);
  EXPECT_EQ(Get(module_, "statusMessage"), 9448);
  EXPECT_EQ(g_pMsrExtension->m_hReaderWindow, window_) << "the window variable the library was given";
  EXPECT_EQ(Get(module_, "mode"), 3);
  EXPECT_EQ(Get(module_, "timeout"), 12);
  EXPECT_EQ(Get(module_, "key"), 0x71);
}

TEST_F(MsrReaderTest, ADisabledReaderIsBoundButStaysClosedUntilEnabled) {
  ASSERT_NE(Reader(10, 0x70, false), nullptr);
  EXPECT_EQ(Get(module_, "MsrInitialize calls"), 0);
  EXPECT_EQ(g_pMsrExtension->Configure(), TRUE);
  config_->MsrConfigSetting = 51;
  EXPECT_EQ(g_pMsrExtension->Configure(), TRUE);
  EXPECT_EQ(Get(module_, "MsrInitialize calls"), 1);
  EXPECT_EQ(Get(module_, "Configure calls"), 1);
  config_->MsrConfigSetting = 0;
  EXPECT_EQ(g_pMsrExtension->Configure(), TRUE);
  EXPECT_EQ(Get(module_, "Shutdown calls"), 1) << "disabling closes the reader";
  g_pMsrExtension->Shutdown();
  EXPECT_EQ(Get(module_, "Shutdown calls"), 1) << "closed only once";
}

TEST_F(MsrReaderTest, AReaderThatDoesNotOpenFailsTheBinding) {
  config_->MsrConfigSetting = 51;
  HMODULE module = Library(u"qxtestmsr.dll");
  ASSERT_NE(module, nullptr);
  Set(module, "open", 0);
  EXPECT_EQ(Bind<CMsrExtensionInterface>(module), nullptr);
  HMODULE common = Library(u"qxtestext.dll");
  EXPECT_EQ(Bind<CMsrExtensionInterface>(common), nullptr) << "the required exports are missing";
}

TEST_F(MsrReaderTest, TheTriggerKey) {
  struct Case {
    WORD configured, seconds, pressed;
    bool enabled;
    int taken, reads;
  } cases[] = {
      {0x70, 10, 0x70, true, 1, 1},   // the configured key starts a read
      {0x70, 10, 0x71, true, 0, 0},   // another key is not taken
      {10, 10, 13, true, 1, 1},       // Enter for a configured 10
      {13, 10, 10, true, 0, 0},       // but not the other way round
      {0x70, 0, 0x70, true, 1, 0},    // no time-out: taken, no read
      {0x70, 10, 0x70, false, 0, 0},  // the reader disabled
  };
  for (const Case& c : cases) {
    ASSERT_NE(Reader(c.seconds, c.configured, c.enabled), nullptr);
    EXPECT_EQ(Is_msr_key(c.pressed), c.taken != 0) << c.configured << " " << c.pressed;
    EXPECT_EQ(Get(module_, "MsrKeyPressed calls"), c.reads) << c.configured << " " << c.pressed;
    Set(module_, "MsrKeyPressed calls", 0);
  }
}

// The library's work every 50 ms, the first call only starting the period;
// a key's read times out after the time-out and five seconds more.
TEST_F(MsrReaderTest, PeriodicWorkAndTheReadTimeOut) {
  ASSERT_NE(Reader(2), nullptr);
  EXPECT_EQ(Msr_do_work(), 1);
  EXPECT_EQ(Get(module_, "DoWork calls"), 0);
  qx::time::AdvanceManualClock(49);
  Msr_do_work();
  EXPECT_EQ(Get(module_, "DoWork calls"), 0);
  qx::time::AdvanceManualClock(1);
  Msr_do_work();
  EXPECT_EQ(Get(module_, "DoWork calls"), 1);
  EXPECT_EQ(Get(module_, "DoWork tick"), intptr_t(GetTickCount()));

  ASSERT_EQ(Msr_check_key(0x70), 1);
  qx::time::AdvanceManualClock(6999);
  Msr_do_work();
  EXPECT_EQ(Get(module_, "Timeout calls"), 0);
  qx::time::AdvanceManualClock(1);
  Msr_do_work();
  EXPECT_EQ(Get(module_, "Timeout calls"), 1);
  qx::time::AdvanceManualClock(10000);
  Msr_do_work();
  EXPECT_EQ(Get(module_, "Timeout calls"), 1) << "disarmed";

  // Status 3 (reading) arms the time-out alone; card data disarms it.
  Msr_show_status(3);
  Card("1234");
  qx::time::AdvanceManualClock(3000);
  Msr_do_work();
  EXPECT_EQ(Get(module_, "Timeout calls"), 1);
  config_->MsrConfigSetting = 0;
  EXPECT_EQ(Msr_do_work(), 0) << "nothing while disabled";
  g_pMsrExtension = nullptr;
  EXPECT_EQ(Msr_do_work(), 0) << "nothing without a reader";
}

TEST_F(MsrReaderTest, StatusMessagesFromTheReadersThread) {
  ASSERT_NE(Reader(), nullptr);
  Take_status_messages();
  for (int type : {0, 1, 2, 3, 4, 5, -1}) Function<void (*)(int)>(module_, "QxTestMsrStatus")(type);
  Pump();
  EXPECT_EQ(Take_status_messages(), (std::vector<int>{51, 52, 50, 16, 17}));
}

TEST_F(MsrReaderTest, CardDataBecomesScans) {
  ASSERT_NE(Reader(), nullptr);
  struct Case {
    const char* card;
    DWORD emulation;
    std::vector<std::string> scans;
  } cases[] = {
      {"1234\r\n", EMULATION_VTHP, {"1234"}},
      {"one\rtwo", EMULATION_VTHP, {"one", "two"}},
      {"one\rtwo\r\n\n", EMULATION_5250, {"one", "two"}},
      {"one\rtwo", EMULATION_NONE, {"one\rtwo"}},
      {"\r\n", EMULATION_VTHP, {}},
  };
  for (const Case& c : cases) {
    Get_session_record(0)->type = c.emulation;
    Card(c.card);
    std::vector<std::string> scans;
    for (const qx::test::QueuedScan& scan : qx::test::Take_queued_scans()) {
      EXPECT_EQ(scan.type, kMagneticStripeType);  // identifier 245
      scans.push_back(scan.data);
    }
    EXPECT_EQ(scans, c.scans) << c.card;
  }
}

}  // namespace
