// Printer transports: serial printers on a pty with the modem-line model
// (wake timing on the manual clock, CTS, write time-outs, a bounded flush),
// Bluetooth, infrared through the IrDA model, and the integrated printer
// with and without the test's printer extension.
#include <cstring>
#include <functional>
#include <memory>

#include "client/config/host_config_files.h"
#include "client/config/host_dialog_ids.h"
#include "client/config/host_option_ids.h"
#include "client/config/host_option_pages.h"
#include "client/peripherals/extension_interfaces.h"
#include "platform/ui/automation.h"
#include "tests/client/config/page_sheet.h"
#include "tests/client/net/printer_fixture.h"
#include "tests/client/resource_module.h"
#include "tests/platform/kernel/waiter.h"

namespace {

using qx::devices::SerialEvent;
using qx::test::PrinterTest;
using qx::test::Stty_has;
using qx::test::Waiter;

// Runs `work` on a thread of its own and moves the manual clock by `step`
// whenever it waits; its result. The ticks the clock moved are in `*spent`.
DWORD RunOnClock(std::function<DWORD()> work, DWORD step, DWORD* spent = nullptr) {
  Waiter waiter(std::move(work));
  DWORD moved = 0;
  while (!waiter.Done()) {
    // Done is asked again after the wait, because the work may have finished meanwhile; a step
    // made then would be counted in `moved` though nobody waited for it. `*spent` is a multiple of
    // `step`, so a wait shorter than one step counts as a whole one.
    if (qx::kernel::WaitForBlockedWaiters(1, 50) && !waiter.Done()) {
      qx::time::AdvanceManualClock(step);
      moved += step;
    }
  }
  if (spent) *spent = moved;
  return waiter.Join();
}

// Holds the transport under test as a member, so that a test left early by a failed ASSERT still
// has it destroyed in TearDown. The clock is manual: work that waits on it has to go through
// RunOnClock, while calls made directly on the test's thread must get by without the clock moving.
class TransportTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    qx::time::UseManualClock(0, 10000);
  }
  void TearDown() override {
    // The transport goes first: its destructor closes its port or socket, which needs the network
    // model and the fixture's pty still in place.
    transport_.reset();
    qx::net::ResetForTest();
    PrinterTest::TearDown();
  }
  std::unique_ptr<PrinterTransport> transport_;
};

TEST_F(TransportTest, AComtecPrinterWakesInThreeSeconds) {
  SerialPrinter(5);  // COMTEC: DTR low 1000 ms, wake delay 1000 ms, CTS check, one NUL
  transport_ = std::make_unique<SerialPrinterTransport>();
  ASSERT_TRUE(transport_->Connect());
  const std::string stty = pty_.Stty();
  EXPECT_NE(stty.find("speed 19200 baud"), std::string::npos) << stty;
  EXPECT_TRUE(Stty_has(stty, "cstopb") && Stty_has(stty, "crtscts") && Stty_has(stty, "-ixon")) << stty;
  // Throws away what connecting did to the modem lines, so that the three events counted below are
  // those of the wake alone.
  qx::devices::TakeSerialEvents(kPort);
  const DWORD start = GetTickCount();
  DWORD spent = 0;
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Wake()); }, 1000, &spent), 1u);
  // Three steps of the clock: DTR is low from 0 to 1000 and the wake delay runs to 2000, where the
  // NUL is written. Wake returns one step after that write, hence 3000 and not 2000.
  EXPECT_EQ(spent, 3000u);
  const auto events = qx::devices::TakeSerialEvents(kPort);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].kind == SerialEvent::kDtr && events[0].value == 0 && events[0].tick == start);
  EXPECT_TRUE(events[1].kind == SerialEvent::kDtr && events[1].value == 1 && events[1].tick == start + 1000);
  EXPECT_TRUE(events[2].kind == SerialEvent::kWrite && events[2].value == 1 && events[2].tick == start + 2000)
      << "the wake-up string after the wake delay and the CTS test";
  // The length is given because a plain "\0" literal would turn into an empty string.
  EXPECT_EQ(pty_.Read(1), std::string(1, '\0'));
}

TEST_F(TransportTest, EachModelsLineReachesTheTty) {
  // The line expected of a model. `bits` and `parity` are compared with the port's recorded
  // settings, the other fields with what stty reports for the pty.
  struct Case {
    DWORD model;
    const char* speed;
    bool crtscts, xonXoff;
    BYTE bits, parity, stop;
  } const cases[] = {
      {0, "9600", true, false, 8, NOPARITY, TWOSTOPBITS},  // CTS check: CTS output flow
      {2, "9600", true, false, 8, NOPARITY, TWOSTOPBITS},  // RTS handshaking
      {9, "19200", true, false, 8, NOPARITY, TWOSTOPBITS},
      {50, "4800", false, true, 7, ODDPARITY, ONESTOPBIT},  // user defined
  };
  // The user-defined line, which model 50 takes: 4800 baud, 7 data bits, parity 1 (ODDPARITY),
  // stop bits 0 (ONESTOPBIT) and XON/XOFF. The values stand during the whole loop, so the first
  // three cases also show that models 0, 2 and 9 keep their own line in spite of them.
  g_pSettings->SerialPrinterBaud = 4800;
  g_pSettings->SerialPrinterDataBits = 7;
  g_pSettings->SerialPrinterParity = 1;
  g_pSettings->SerialPrinterStopBits = 0;
  g_pSettings->SerialPrinterSoftwareHandshake = 1;
  SerialPrinter(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    g_pSettings->PrinterType = c.model;
    // Changing PrinterType alone is not enough: the settings of the model have to be loaded before
    // the new transport connects, or it would open the port with the line of the case before.
    Load_serial_printer_settings(g_pSettings);
    transport_ = std::make_unique<SerialPrinterTransport>();
    ASSERT_TRUE(transport_->Connect());
    const std::string stty = pty_.Stty();
    EXPECT_NE(stty.find(std::string("speed ") + c.speed + " baud"), std::string::npos) << stty;
    EXPECT_TRUE(Stty_has(stty, c.crtscts ? "crtscts" : "-crtscts")) << stty;
    EXPECT_TRUE(Stty_has(stty, c.xonXoff ? "ixon" : "-ixon") && Stty_has(stty, c.xonXoff ? "ixoff" : "-ixoff"))
        << stty;
    EXPECT_TRUE(Stty_has(stty, c.stop == TWOSTOPBITS ? "cstopb" : "-cstopb")) << stty;
    // Data bits and parity come from the settings recorded for the port, since a Linux pty forces
    // 8 bits without parity on its own line and stty could not show the 7 and odd of model 50.
    const qx::devices::LineSettings line = qx::devices::LastLineSettings(kPort);
    EXPECT_EQ(line.dataBits, c.bits);
    EXPECT_EQ(line.parity, c.parity);
    EXPECT_FALSE(line.parityCheck) << "the printer's port checks no parity";
    transport_.reset();
  }
}

TEST_F(TransportTest, TheModelChosenOnThePrinterPageReachesTheTty) {
  ASSERT_TRUE(qx::test::Load_client_resources("resources/VUDidaduv.rsc"));
  SerialPrinter(4);
  g_EditSettings.PrinterType = 4;
  g_EditSettings.SerialPrinterSetting183 = g_pSettings->SerialPrinterSetting183;
  struct Case {
    const char16_t* model;
    const char* speed;
    bool crtscts;
  } const cases[] = {{u"COMTEC", "19200", true}, {u"RASCAL", "9600", true}, {u"DUMB", "9600", true},
                     {u"COMTEC_PS", "19200", true}};
  // The handler is registered before Run_page_sheet opens the sheet below, and does its work while
  // the sheet is up. A transport connected there gets the line of the model just picked, before
  // anything is confirmed.
  qx::ui::OnDialog(qx::ui::ByCaption(u"Printer"), [&](HWND sheet) {
    HWND shown = qx::ui::CurrentPage(sheet);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(qx::Narrow(c.model)));
      ASSERT_TRUE(qx::ui::ChooseItemByText(shown, IDC_PRINTER_MODEL, c.model));
      transport_ = std::make_unique<SerialPrinterTransport>();
      ASSERT_TRUE(transport_->Connect());
      const std::string stty = pty_.Stty();
      EXPECT_NE(stty.find(std::string("speed ") + c.speed + " baud"), std::string::npos) << stty;
      EXPECT_TRUE(Stty_has(stty, "cstopb") && Stty_has(stty, c.crtscts ? "crtscts" : "-crtscts")) << stty;
      transport_.reset();
    }
    // Cancel comes after COMTEC_PS, a 19200 baud model, was chosen last. The 9600 checked after
    // the sheet has closed can therefore only come from putting model 4 back.
    qx::ui::ClickButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(qx::test::Run_page_sheet({{IDD_PAGE_SERIAL_PRINTER, Serial_printer_page_proc}}, u"Printer"), 0);
  EXPECT_EQ(g_SerialPrinter.baudRate, 9600u) << "cancelled: the record in effect's model again";
  qx::test::Unload_client_resources();
}

TEST_F(TransportTest, CtsLowFailsASerialWakeButNotABluetoothOne) {
  SerialPrinter(5);
  // DSR without CTS: the printer is there but not ready. Model 5 tests CTS during its wake, so the
  // serial wake returns 0 and the wake-up string is held back.
  qx::devices::SetModemInputs(kPort, MS_DSR_ON);
  transport_ = std::make_unique<SerialPrinterTransport>();
  ASSERT_TRUE(transport_->Connect());
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Wake()); }, 1000), 0u);
  EXPECT_EQ(pty_.ReadFor(50), "") << "no wake-up string to a printer that is not ready";
  transport_.reset();
  // Same model and CTS still low, yet this wake succeeds: the Bluetooth transport does not let the
  // line decide, but spends the same 3000 ms as the serial wake with CTS high.
  transport_ = std::make_unique<BluetoothPrinterTransport>();
  ASSERT_TRUE(transport_->Connect());
  DWORD spent = 0;
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Wake()); }, 1000, &spent), 1u);
  EXPECT_EQ(spent, 3000u) << "the wake delay is still waited";
  // Called without RunOnClock while CTS is still low, so this flush has to succeed without waiting
  // on the clock.
  EXPECT_TRUE(transport_->Flush());
}

TEST_F(TransportTest, WriteTimeOutsFollowTheRateAndThePrinterTimeOut) {
  SerialPrinter(0);
  struct Case {
    // The constant is the printer time-out in milliseconds (5 s gives 5000), the multiplier the
    // milliseconds allowed per byte. At 9600 baud a byte of 1 start, 8 data and 2 stop bits takes
    // 11 / 9600 s, about 1.15 ms, which 2 covers. A time-out of 0 clears both, which in Win32
    // means that writes have no time limit.
    DWORD seconds, multiplier, constant;
  } const cases[] = {{60, 2, 60000}, {0, 0, 0}, {5, 2, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    g_pSettings->PrinterTimeout = c.seconds;
    transport_ = std::make_unique<SerialPrinterTransport>();
    ASSERT_TRUE(transport_->Connect());
    COMMTIMEOUTS t{};
    ASSERT_TRUE(GetCommTimeouts(g_SerialPrinter.port, &t));
    // An interval of MAXDWORD with both read totals at 0 makes a read return at once with whatever
    // has already arrived.
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier + t.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, c.multiplier);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, c.constant);
    DWORD mask = 0;
    ASSERT_TRUE(GetCommMask(g_SerialPrinter.port, &mask));
    EXPECT_EQ(mask, DWORD(EV_TXEMPTY | EV_ERR));
    transport_.reset();
    // Destroying the transport also clears the handle in the shared g_SerialPrinter record, so no
    // closed port is left there for the next user.
    EXPECT_EQ(g_SerialPrinter.port, INVALID_HANDLE_VALUE);
  }
}

TEST_F(TransportTest, AFlushBehindAPrinterHoldingCtsLowFailsInsteadOfHanging) {
  SerialPrinter(0);  // CTS output flow control
  g_pSettings->PrinterTimeout = 5;
  transport_ = std::make_unique<SerialPrinterTransport>();
  ASSERT_TRUE(transport_->Connect());
  qx::devices::SetModemInputs(kPort, MS_DSR_ON);
  // Send succeeds although CTS is low: it queues the bytes, and the trouble shows up in the flush.
  EXPECT_TRUE(transport_->Send(reinterpret_cast<const BYTE*>("0123456789"), 10));
  DWORD spent = 0;
  // The bound: 2 ms a byte still queued plus the 5-second time-out.
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Flush()); }, 5020, &spent), 0u);
  // 10 bytes × 2 ms + 5000 ms = 5020. The step equals the bound, so one move of the clock must end
  // the flush; a longer wait would need a second step and give 10040.
  EXPECT_EQ(spent, 5020u);
  qx::devices::SetModemInputs(kPort, MS_DSR_ON | MS_CTS_ON);
  // The flush that timed out did not drop its bytes: they leave as soon as CTS rises, and the next
  // flush then has nothing to wait for.
  EXPECT_EQ(pty_.Read(10), "0123456789");
  EXPECT_TRUE(transport_->Flush());
  // Bytes that left earlier (a wake-up string) do not make a later flush
  // succeed while the printer holds CTS low again.
  qx::devices::SetModemInputs(kPort, MS_DSR_ON);
  EXPECT_TRUE(transport_->Send(reinterpret_cast<const BYTE*>("ABCDE"), 5));
  // With 5 bytes queued the bound shrinks to 5 × 2 + 5000 = 5010 ms.
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Flush()); }, 5010, &spent), 0u);
  EXPECT_EQ(transport_->LastError(), DWORD(ERROR_TIMEOUT));
  qx::devices::SetModemInputs(kPort, MS_DSR_ON | MS_CTS_ON);
  EXPECT_EQ(pty_.Read(5), "ABCDE");
}

TEST_F(TransportTest, AnInfraredPrinterOutOfRangeFailsAfterFiveLooks) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  transport_ = std::make_unique<IrdaPrinterTransport>();
  EXPECT_FALSE(transport_->Connect()) << "no infrared family without a model";
  EXPECT_EQ(transport_->LastError(), DWORD(WSAEAFNOSUPPORT));
  transport_.reset();
  // An empty model supplies the infrared family but no device in range, so Connect gets past the
  // socket and fails in its search instead.
  qx::net::SetIrdaModel({});
  transport_ = std::make_unique<IrdaPrinterTransport>();
  DWORD spent = 0;
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Connect()); }, 500, &spent), 0u);
  // Five looks at 500 ms make 2500: the wait follows the last look as well.
  EXPECT_EQ(spent, 2500u);
  EXPECT_EQ(qx::net::TakeIrdaRecord().enumerations, 5);
  WSACleanup();
}

TEST_F(TransportTest, AnInfraredPrinterIsReachedThroughItsLsapSelector) {
  qx::net::IrdaModel model;
  // The first look finds nobody, the second finds the printer. One "no such class" answer then
  // precedes selector 5, from which the service name LSAP-SEL5 is made.
  model.enumerations = {{}, {{{7, 7, 7, 7}, "IR printer"}}};
  model.classMissingAnswers = 1;
  model.lsapSelector = 5;
  qx::net::SetIrdaModel(model);
  transport_ = std::make_unique<IrdaPrinterTransport>();
  DWORD spent = 0;
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Connect()); }, 500, &spent), 1u);
  EXPECT_EQ(spent, 500u) << "one empty look, 500 ms";
  EXPECT_TRUE(transport_->IsConnected());
  EXPECT_TRUE(transport_->Send(reinterpret_cast<const BYTE*>("label"), 5));
  // An empty send with a null pointer succeeds and adds nothing to the bytes recorded.
  EXPECT_TRUE(transport_->Send(nullptr, 0));
  qx::net::IrdaRecord record = qx::net::TakeIrdaRecord();
  EXPECT_EQ(record.queries, 2) << "asked again after 'no such class'";
  EXPECT_EQ(record.connectedService, "LSAP-SEL5");
  EXPECT_TRUE(record.irlptMode);
  EXPECT_EQ(record.sent, "label");
  // A flush reconnects after two seconds.
  EXPECT_EQ(RunOnClock([&] { return DWORD(transport_->Flush()); }, 2000, &spent), 1u);
  EXPECT_EQ(spent, 2000u);
  // Taking the record starts a new one, so the single connect counted here is the reconnection
  // made by the flush, not the first Connect.
  record = qx::net::TakeIrdaRecord();
  EXPECT_EQ(record.shutdowns, 1);
  EXPECT_EQ(record.connects, 1);
  transport_.reset();
  EXPECT_EQ(qx::net::TakeIrdaRecord().closes, 1);
}

TEST_F(TransportTest, TheIntegratedPrinterNeedsItsExtension) {
  transport_ = std::make_unique<IntegratedPrinterTransport>();
  EXPECT_FALSE(transport_->IsConnected()) << "without an extension nothing is connected";
  EXPECT_FALSE(transport_->Connect());
  EXPECT_FALSE(transport_->Send(reinterpret_cast<const BYTE*>("x"), 1));
  EXPECT_EQ(transport_->GetDeviceSpecificErrorString(), nullptr);

  HMODULE module = LoadLibraryW(u"qxprintertestext.dll");
  ASSERT_NE(module, nullptr);
  using Set = void (*)(const char*, intptr_t);
  using Sent = const char* (*)(uint32_t*);
  auto set = reinterpret_cast<Set>(GetProcAddress(module, "TestPrinter_set"));
  auto sent = reinterpret_cast<Sent>(GetProcAddress(module, "TestPrinter_sent"));
  reinterpret_cast<void (*)()>(GetProcAddress(module, "TestPrinter_reset"))();
  CPrinterExtensionInterface extension;
  ASSERT_TRUE(extension.Initialize(module, FALSE));
  // The transport was built before the extension existed and works from here on, so it looks at
  // this global when called and not at construction.
  g_pPrinterExtension = &extension;
  EXPECT_FALSE(transport_->IsConnected());
  EXPECT_TRUE(transport_->Connect());
  EXPECT_TRUE(transport_->IsConnected());
  EXPECT_TRUE(transport_->Wake());
  EXPECT_TRUE(transport_->Send(reinterpret_cast<const BYTE*>("abc"), 3));
  uint32_t length = 0;
  const char* bytes = sent(&length);
  EXPECT_EQ(std::string(bytes, length), "abc");
  set("generic", 8);
  set("device", 1234);
  set("text", 1);
  EXPECT_EQ(transport_->GetGenericError(), 8u);
  EXPECT_EQ(transport_->GetDeviceSpecificError(), 1234u);
  ASSERT_NE(transport_->GetDeviceSpecificErrorString(), nullptr);
  EXPECT_EQ(std::string(transport_->GetDeviceSpecificErrorString()), "   PAPER OUT, LONGER T") << "22 characters";
  // Destroyed while the extension and its module are still loaded, because the destructor makes
  // the disconnect call counted in the next line.
  transport_.reset();
  EXPECT_EQ(reinterpret_cast<intptr_t (*)(const char*)>(GetProcAddress(module, "TestPrinter_get"))("disconnects"), 1);
  // The global must not outlive the local object it points to. The test frees the module itself,
  // so the object is left without a handle for its own destruction, which comes after the library
  // has gone.
  g_pPrinterExtension = nullptr;
  extension.m_hModule = nullptr;
  FreeLibrary(module);
}

}  // namespace
