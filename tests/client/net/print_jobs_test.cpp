// Print jobs on a serial printer (a pty) and on the integrated printer (the
// test's printer extension): capture and reprint, the owner, the port types,
// the completion modes and their messages, and failed flushes.
#include <cstring>
#include <functional>

#include "client/emulation/vt_screen.h"
#include "client/net/host_send.h"
#include "client/net/printer_release.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/shell/session_emulation.h"
#include "tests/client/net/printer_fixture.h"
#include "tests/platform/kernel/waiter.h"

namespace {

using qx::test::PrinterTest;

// Drives whole print jobs, from start through writes and end to the idle passes that show the
// result, and checks both what reached the printer and what the user and host are told. The serial
// tests read the far end of a pty, and the integrated ones read back what a loaded extension
// library collected. Jobs, settings and message lines are global, so each test starts from the
// fixture's reset and TearDown unhooks what this class added.
class PrintJobsTest : public PrinterTest {
 protected:
  void TearDown() override {
    // The global pointer must go before extension_ is destroyed with the test, and the jobs are
    // reset while the library is still loaded. The data sink is removed because it points at
    // replies_, another member of this test.
    if (g_pPrinterExtension == &extension_) g_pPrinterExtension = nullptr;
    Reset_printer_jobs();
    extension_.m_hModule = nullptr;
    if (module_) FreeLibrary(module_);
    Set_host_data_sink(nullptr, nullptr);
    PrinterTest::TearDown();
  }
  // The integrated printer through the test's printer extension.
  void IntegratedPrinter() {
    g_pSettings->PrintSetting163 = kPrinterPortIntegrated;
    module_ = LoadLibraryW(u"qxprintertestext.dll");
    ASSERT_NE(module_, nullptr);
    // The library keeps its values and sent bytes in static storage, so they are cleared before
    // the interface is initialized and begins to use them.
    reinterpret_cast<void (*)()>(GetProcAddress(module_, "TestPrinter_reset"))();
    ASSERT_TRUE(extension_.Initialize(module_, FALSE));
    g_pPrinterExtension = &extension_;
  }
  void SetExtension(const char* name, intptr_t value) {
    reinterpret_cast<void (*)(const char*, intptr_t)>(GetProcAddress(module_, "TestPrinter_set"))(name, value);
  }
  std::string ExtensionSent() {
    uint32_t length = 0;
    // The bytes are copied with their length, so a zero byte among them would not cut the result
    // short.
    const char* bytes = reinterpret_cast<const char* (*)(uint32_t*)>(GetProcAddress(module_, "TestPrinter_sent"))(&length);
    return std::string(bytes, length);
  }
  // The status message the idle passes show after a job, and on which pass.
  int ResultOnPass(int* pass) {
    // Earlier messages are thrown away first, so that what is returned comes from these passes. If
    // five passes show nothing, the result is 0 and pass ends at 6.
    Take_status_messages();
    for (*pass = 1; *pass <= 5; ++*pass) {
      Printer_idle_poll();
      const std::vector<int> shown = Take_status_messages();
      if (!shown.empty()) return shown.back();
    }
    return 0;
  }
  void Key(WORD key) {
    // Queuing alone does nothing to the message shown; the idle call after it is what lets the
    // message act on the key.
    Queue_key(key, kKeyKindKey, 0);
    Status_message_idle();
  }
  static void KeepReply(void* context, int, int, const BYTE* data, int length) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  }
  // The success reply "DONE" configured; what the host is sent goes into
  // replies_. Results are told without asking.
  void ReplyDone() {
    Set_host_data_sink(&PrintJobsTest::KeepReply, &replies_);
    // The text is copied without an ending zero; the length field says how much of it counts.
    memcpy(g_pSettings->PrintEndText, "DONE", 4);
    g_pSettings->PrintEndTextLength = 4;
    g_pSettings->PrinterMessagesEnabled = 0;
  }

  CPrinterExtensionInterface extension_;
  HMODULE module_ = nullptr;
  std::string replies_;
};

TEST_F(PrintJobsTest, ASevenThousandByteJobIsCapturedAndReprintedWhole) {
  SerialPrinter(4);  // DUMB
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_EQ(Take_status_messages(), (std::vector<int>{36, 26})) << "preparing, then printing";
  std::string job;
  // Seven blocks of 1000 bytes, 'A' to 'G', so a lost, repeated or swapped block would show in the
  // comparison.
  for (int i = 0; i < 7; ++i) job += std::string(1000, static_cast<char>('A' + i));
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(Print(job.substr(static_cast<size_t>(i) * 1000, 1000)));
  EXPECT_EQ(pty_.Read(7000), job);
  EXPECT_EQ(g_PrinterJob.reprintCount, 7000u);
  Printer_end_job(0);
  int pass = 0;
  EXPECT_EQ(ResultOnPass(&pass), 13) << "completion mode 1 asks the user";
  EXPECT_EQ(pass, 3) << "on the third idle pass, not at once";
  EXPECT_EQ(g_MessageLines.statusKind, 13);
  Key('r');
  EXPECT_EQ(pty_.Read(7000), job) << "reprinted whole";
  // A reprint ends in the same question as the job did, so the user can reprint again or close
  // with Enter, which is key 13.
  EXPECT_EQ(ResultOnPass(&pass), 13);
  Key(13);
  EXPECT_EQ(g_PrinterJob.owner, -1) << "Enter closes the printer";
  EXPECT_EQ(g_PrinterJob.transport, nullptr);
  EXPECT_EQ(g_MessageLines.shown, 0);
}

TEST_F(PrintJobsTest, ASecondSessionIsRefusedUntilTheFirstClosesThePrinter) {
  SerialPrinter(4);
  ASSERT_EQ(Printer_start_job(0), 1);
  // A refusal is 0 and leaves session 0 as the owner. The state it sets is what message 13 then
  // puts into words.
  EXPECT_EQ(Printer_start_job(1), 0);
  EXPECT_EQ(Printer_state(), kPrinterInUse);
  Display_status_message(13);
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0], "   ALREADY IN USE");
  EXPECT_FALSE(Print("late", 1)) << "the refused session's data is not printed";
  Printer_close();
  EXPECT_EQ(Printer_start_job(1), 1);
  EXPECT_EQ(g_PrinterJob.owner, 1);
}

TEST_F(PrintJobsTest, AVtSessionsPrinterControllerKeepsThePrinterAtTheClose) {
  SerialPrinter(4);
  // The emulation is needed because the controller flag lives in the session's VT screen. While
  // the flag is set, closing leaves the owner in place; once it is cleared, the same call releases
  // the printer.
  ASSERT_NE(Start_session_emulation(0, EMULATION_VTHP), 0);
  ASSERT_EQ(Printer_start_job(0), 1);
  Get_vthp_screen(0)->printer_controller = 1;
  Printer_close();
  EXPECT_EQ(g_PrinterJob.owner, 0) << "the host still prints through the controller";
  Get_vthp_screen(0)->printer_controller = 0;
  Printer_close();
  EXPECT_EQ(g_PrinterJob.owner, -1);
  Close_session_emulation(0);
}

TEST_F(PrintJobsTest, PortTypeSixHasNoPrinter) {
  g_pSettings->PrintSetting163 = 6;
  // Starting returns 1 even though there is nothing to print on: the result says that the session
  // got the printer, and the state tells whether it connected.
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_EQ(Printer_state(), kPrinterConnectError);
  EXPECT_EQ(g_PrinterJob.transport, nullptr);
  EXPECT_FALSE(Print("nothing"));
  EXPECT_EQ(g_PrinterJob.reprintCount, 7u) << "still captured for a reprint";
}

TEST_F(PrintJobsTest, TheCompletionModeDecidesTheResultMessage) {
  SerialPrinter(4);
  struct Case {
    BYTE mode;
    int message;
    std::vector<std::string> lines;
    int owner;  // after the message
  } const cases[] = {
      {1, 13, {}, 0},
      {2, 37, {}, -1},  // a successful job closes the printer silently
      {0, 37, {" ", "  Printing:", "      Complete", " "}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    g_pSettings->PrinterMessagesEnabled = c.mode;
    ASSERT_EQ(Printer_start_job(0), 1);
    EXPECT_TRUE(Print("label"));
    EXPECT_EQ(pty_.Read(5), "label");
    Printer_end_job(0);
    int pass = 0;
    EXPECT_EQ(ResultOnPass(&pass), c.message);
    // An empty list in the table means the lines are not compared, not that none are shown.
    if (!c.lines.empty()) {
      EXPECT_EQ(Lines(), c.lines);
    }
    EXPECT_EQ(g_PrinterJob.owner, c.owner);
    // Modes 1 and 0 leave session 0 as the owner, so the printer is closed here to give the next
    // case a fresh start.
    Printer_close();
  }
}

TEST_F(PrintJobsTest, AFlushThatCannotFinishIsAnOutputErrorTheUserSees) {
  SerialPrinter(0);  // CTS output flow control
  g_pSettings->PrinterTimeout = 1;
  ASSERT_EQ(Printer_start_job(0), 1);
  ASSERT_EQ(Printer_state(), kPrinterReady);
  // Only DSR is left on. With CTS off, flow control holds the bytes back, yet the write is
  // accepted, so the trouble comes out when the job is ended.
  qx::devices::SetModemInputs(kPort, MS_DSR_ON);
  EXPECT_TRUE(Print("held"));
  qx::time::UseManualClock(0, 10000);
  // Ending the job waits on the manual clock, so it runs on a second thread while this one moves
  // time on by 1000 ms whenever that thread is blocked. Done is checked again so that time is not
  // moved once the job has ended.
  qx::test::Waiter end([] {
    Printer_end_job(0);
    return 0u;
  });
  while (!end.Done()) {
    if (qx::kernel::WaitForBlockedWaiters(1, 50) && !end.Done()) qx::time::AdvanceManualClock(1000);
  }
  end.Join();
  EXPECT_EQ(Printer_state(), kPrinterOutputError);
  int pass = 0;
  EXPECT_EQ(ResultOnPass(&pass), 13);
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0], "    OUTPUT ERROR");
}

TEST_F(PrintJobsTest, TheHostHearsOfSuccessOnlyWhenTheJobPrinted) {
  SerialPrinter(4);
  ReplyDone();
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_TRUE(Print("label"));
  Printer_end_job(0);
  EXPECT_EQ(replies_, "DONE");
  Printer_close();
  // The printer's port is gone: a connect error, and no word of success.
  replies_.clear();
  qx::devices::SetComPortPath(kPort, "");
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_EQ(Printer_state(), kPrinterConnectError);
  EXPECT_FALSE(Print("label"));
  Printer_end_job(0);
  EXPECT_EQ(replies_, "");
}

TEST_F(PrintJobsTest, TheIntegratedPrinterWithoutItsExtensionIsAConnectError) {
  g_pSettings->PrintSetting163 = kPrinterPortIntegrated;
  // The port type is set but IntegratedPrinter is not called, so no extension stands behind it.
  // The start still returns 1, as with port type 6.
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_EQ(Printer_state(), kPrinterConnectError);
  EXPECT_FALSE(Print("x"));
  Printer_end_job(0);
  int pass = 0;
  EXPECT_EQ(ResultOnPass(&pass), 13);
  EXPECT_EQ(Lines().front(), "   CONNECT ERROR");
}

TEST_F(PrintJobsTest, TheIntegratedPrinterReportsItsDevicesErrors) {
  IntegratedPrinter();
  ReplyDone();
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_TRUE(Print("ticket"));
  EXPECT_EQ(ExtensionSent(), "ticket");
  Printer_end_job(0);
  EXPECT_EQ(replies_, "DONE") << "the success reply after a flushed job";
  int pass = 0;
  // ReplyDone set completion mode 0, so the result is shown as message 37 rather than asked as 13.
  EXPECT_EQ(ResultOnPass(&pass), 37);
  EXPECT_EQ(Lines()[2], "      Complete");
  Printer_close();

  replies_.clear();
  // The data is still taken, but the flush fails; the library then offers a general error, a
  // device code of 77 and a text of its own, and each is checked below.
  SetExtension("flushFails", 1);
  SetExtension("generic", kPrinterNotReady);
  SetExtension("device", 77);
  SetExtension("text", 1);
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_TRUE(Print("ticket"));
  Printer_end_job(0);
  EXPECT_EQ(replies_, "") << "no success reply for a failed job";
  EXPECT_EQ(Printer_state(), kPrinterNotReady);
  EXPECT_EQ(g_PrinterJob.deviceError, 77u);
  EXPECT_EQ(ResultOnPass(&pass), 37);
  // The job record keeps the first 22 characters of the device's text. The message line shows 20
  // of them, in the place where "Complete" stood after the good job.
  EXPECT_STREQ(g_PrinterJob.deviceErrorText, "   PAPER OUT, LONGER T");
  EXPECT_EQ(Lines()[2], "   PAPER OUT, LONGER") << "the device's own text, as a line holds it";
}

}  // namespace
