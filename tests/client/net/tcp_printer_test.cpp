// The TCP/IP printer against loopback listeners of the test's own: the raw
// job stream, printer model 5's status answers, pacing, refused and pending
// connections on the manual clock, the queue of four, addresses, and the
// address prompt driven as a person would.
#include <chrono>
#include <cstring>
#include <thread>

#include "client/runtime/dialog_ids.h"
#include "shared/log/logging.h"
#include "client/shell/message_lines.h"
#include "platform/ui/automation.h"
#include "tests/client/net/printer_fixture.h"
#include "tests/client/resource_module.h"
#include "tests/peers/peer_process.h"
#include "tests/client/sound_recorder.h"
#include "tests/support/wait_scale.h"

namespace {

using qx::test::PrinterTest;

// Drives the TCP printer one TCPPrinterWake pass at a time and compares its global state, its
// message lines and the bytes a loopback peer got. A test points the printer at a listener, queues
// a job directly or through Printer_start_job, Print and Printer_end_job, and then makes passes
// until an expected state. Two clocks are at work: the printer's delays and timeouts follow the
// manual clock, which a test moves by hand, while short real sleeps let the loopback sockets make
// progress. The printer, settings and message lines are globals, so set-up and tear-down put them
// back around each test.
class TcpPrinterTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 10000);
    WSADATA data;
    // Winsock has to be up before Listen makes its first socket.
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    g_pSettings->PrintSetting163 = kPrinterPortTcp;
    g_pSettings->PrinterType = 4;
    g_pSettings->PrinterMessagesEnabled = 0;
    // No pacing delay by default; the paced-job test sets its own after this.
    g_pSettings->PingSetting76 = 0;
  }
  void TearDown() override {
    // The printer goes first, while the layer its socket belongs to is still up. The resources are
    // unloaded here for the test that loads them.
    Reset_tcp_printer();
    qx::net::ResetForTest();
    qx::test::Unload_client_resources();
    PrinterTest::TearDown();
  }

  // A listener on a free loopback port; the printer is pointed at it.
  SOCKET Listen(int backlog = 5) {
    // The address is zeroed, so bind gets port 0 and the system picks a free one; getsockname then
    // reads back which. The printer is pointed at it last, once connections can already queue.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener, backlog), 0);
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    Point(port_);
    return listener;
  }
  void Point(USHORT port) {
    const std::string text = "127.0.0.1:" + std::to_string(port);
    Select_tcp_printer(text.c_str(), static_cast<int>(text.size()));
  }
  SOCKET Accept(SOCKET listener) {
    SOCKET peer = accept(listener, nullptr, nullptr);
    // Non-blocking, because Received polls against a deadline; a blocking recv on a silent peer
    // would hang the test there.
    u_long on = 1;
    ioctlsocket(peer, FIONBIO, &on);
    return peer;
  }
  // What the peer received within a second of real time (up to `count`).
  static std::string Received(SOCKET peer, size_t count) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(5));
    while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
      char buffer[2048];
      const int n = recv(peer, buffer, sizeof buffer, 0);
      // Zero is the printer's orderly close and ends the wait early. A negative result is mostly
      // would-block, so it is tried again until the deadline.
      if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
      else if (n == 0) break;
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return bytes;
  }
  void Queue(const std::string& job) {
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
    // checks.
    ASSERT_EQ(TCPPrintBarcode(reinterpret_cast<const BYTE*>(job.data()), static_cast<int>(job.size())), 1);
  }
  // Idle passes (each `advanceMs` later on the manual clock) until the state
  // is reached (at least one pass); false when 200 passes did not reach it. Real time passes a
  // little between them, for the loopback connection's progress.
  bool PassUntil(DWORD state, DWORD advanceMs = 0) {
    // The state is looked at after a pass and before the clock moves, so on success no time has
    // gone by since the state was reached. A state entered and left within one pass is not seen.
    for (int pass = 0; pass < 200; ++pass) {
      TCPPrinterWake();
      if (g_TcpPrinter.state == state) return true;
      if (advanceMs) qx::time::AdvanceManualClock(advanceMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  USHORT port_ = 0;
};

TEST_F(TcpPrinterTest, AddressesWithAndWithoutAPort) {
  struct Case {
    std::string text;
    std::string address;
    WORD port;
  } const cases[] = {
      {"10.1.3.1", "10.1.3.1", 515},
      {"10.1.3.1:9100", "10.1.3.1", 9100},
      {"printer.example:631x", "printer.example", 631},
      {std::string(39, 'a') + ":1", std::string(39, 'a'), 1},
  };
  // Starts from serial so that the first case shows that selecting an address also switches the
  // port setting to TCP. The cases cover the default port 515, a number that ends at its first
  // non-digit (631x gives 631), and 39 characters as the longest address.
  g_pSettings->PrintSetting163 = kPrinterPortSerial;
  for (const Case& c : cases) {
    Select_tcp_printer(c.text.c_str(), static_cast<int>(c.text.size()));
    EXPECT_STREQ(Get_tcp_printer_address(), c.address.c_str());
    EXPECT_EQ(g_TcpPrinter.port, c.port);
    EXPECT_EQ(g_pSettings->PrintSetting163, kPrinterPortTcp) << c.text;
  }
  const std::string tooLong(40, 'b');
  Select_tcp_printer(tooLong.c_str(), 40);
  EXPECT_EQ(Tcp_printer_configured(), 0) << "a 40-character address empties the address";
  EXPECT_EQ(Error_beep_count(), 1);
  // A number that names no port is refused the same way, not cut to another.
  int beeps = 1;
  for (const std::string text : {"10.1.3.1:0", "10.1.3.1:70000", "10.1.3.1:", "10.1.3.1:abc", "10.1.3.1:-9100"}) {
    // A good address goes in first, so an empty one afterwards proves that the bad text cleared
    // it. The beep count must rise by exactly one per round, so the good address may not beep. Cut
    // to 16 bits, 70000 would have become port 4464.
    Select_tcp_printer("10.1.3.1", 8);
    Select_tcp_printer(text.c_str(), static_cast<int>(text.size()));
    EXPECT_EQ(Tcp_printer_configured(), 0) << text;
    EXPECT_EQ(Error_beep_count(), ++beeps) << text;
  }
}

TEST_F(TcpPrinterTest, PortFiveFifteenIsTheDefaultButNoLpdIsSpoken) {
  Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\printer.log", 1 << 20, 1);
  Select_tcp_printer("127.0.0.1", 9);
  EXPECT_EQ(g_TcpPrinter.port, 515);
  Queue("job");
  // The first pass leaves idle for the connect step and the second makes the attempt, which writes
  // the log line. Nothing needs to listen on 515 for that.
  TCPPrinterWake();
  TCPPrinterWake();
  Shutdown_logging();
  EXPECT_NE(ReadDeviceFile(u"\\printer.log").find("Raw print stream to 127.0.0.1:515 (515 is only the default port: no LPD is spoken)"),
            std::string::npos);
  Reset_logging_state();
}

TEST_F(TcpPrinterTest, AJobGoesAsARawStreamAndTheConnectionCloses) {
  SOCKET listener = Listen();
  ASSERT_EQ(Printer_start_job(0), 1);
  // The literal is split because E is a hex digit and would otherwise be taken into the \x1B
  // escape.
  EXPECT_TRUE(Print("\x1B" "Elabel\r\n"));
  Printer_end_job(0);
  ASSERT_EQ(g_TcpPrinter.jobs[0] != nullptr, true);
  Take_status_messages();
  // The printer is idle before this too, but PassUntil checks after a pass, and the first pass
  // takes it out of idle. Idle here therefore means that the job has run through. Each pass is 501
  // ms later, to get past the timed waits.
  ASSERT_TRUE(PassUntil(kTcpIdle, 501)) << g_TcpPrinter.state;
  // Accepting this late works because the system completes the connection in the backlog and
  // buffers its bytes, even after the printer has closed its end.
  SOCKET peer = Accept(listener);
  // Asks for 100 bytes where 9 are expected, so reading goes on until the printer's close and
  // anything sent after the label would show.
  EXPECT_EQ(Received(peer, 100), "\x1B" "Elabel\r\n") << "the bytes, nothing before or after";
  const std::vector<int> shown = Take_status_messages();
  EXPECT_NE(std::find(shown.begin(), shown.end(), 44), shown.end()) << "Printing...";
  EXPECT_EQ(shown.back(), 47) << "the job complete";
  EXPECT_EQ(g_TcpPrinter.socket, INVALID_SOCKET);
  EXPECT_EQ(g_TcpPrinter.jobs[0], nullptr);
  EXPECT_EQ(g_PrinterJob.owner, -1) << "the last job closes the printer";
  closesocket(peer);
  closesocket(listener);
}

TEST_F(TcpPrinterTest, APacedThousandByteJobTakesFourPasses) {
  SOCKET listener = Listen();
  g_pSettings->PingSetting76 = 100;
  Queue(std::string(1000, 'p'));
  ASSERT_TRUE(PassUntil(kTcpPrint, 501));
  std::vector<DWORD> sent;
  // The limit of 10 entries ends the loop if the printer gets stuck in the print state.
  while (g_TcpPrinter.state == kTcpPrint && sent.size() < 10) {
    TCPPrinterWake();
    const DWORD piece = g_TcpPrinter.sent;
    // Skipped once the state has moved on, since a further pass would then run the next step
    // instead of testing the delay.
    if (g_TcpPrinter.state == kTcpPrint) TCPPrinterWake();  // at once again: the pacing delay holds it
    EXPECT_EQ(g_TcpPrinter.sent, piece);
    sent.push_back(piece);
    // One past the 100 ms delay, so the next pass may send. The total grows by 256 three times and
    // then by the 232 bytes left over.
    qx::time::AdvanceManualClock(101);
  }
  EXPECT_EQ(sent, (std::vector<DWORD>{256, 512, 768, 1000}));
  EXPECT_EQ(g_TcpPrinter.state, kTcpJobSent);
  SOCKET peer = Accept(listener);
  EXPECT_EQ(Received(peer, 1000), std::string(1000, 'p'));
  closesocket(peer);
  closesocket(listener);
}

TEST_F(TcpPrinterTest, ModelFiveAnswersItsStatusRequest) {
  struct Case {
    const char* name;
    int answer;  // -1: none
    DWORD state, error, message;
  } const cases[] = {
      {"printer error", 0x04, kTcpWaitingForUser, 909, 15},
      {"paper out", 0x01, kTcpWaitingForUser, 909, 18},
      {"ready", 0x00, kTcpIdle, 0, 16},
      {"silence", -1, kTcpWaitingForUser, 908, 16},
  };
  g_pSettings->PrinterType = 5;
  // Reads the printer type just set, so it has to come after it.
  Load_serial_printer_settings(g_pSettings);  // COMTEC: wake-up string one NUL
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case may have left the printer waiting for the user. The reset also drops the
    // address, so Listen has to come after it.
    Reset_tcp_printer();
    Reset_beep_counts();
    SOCKET listener = Listen();
    Queue("job");
    // Reaches this step without moving the clock, so the 501 ms below are what releases the
    // request.
    ASSERT_TRUE(PassUntil(kTcpVerify));
    qx::time::AdvanceManualClock(501);
    TCPPrinterWake();  // the request
    SOCKET peer = Accept(listener);
    // The length is given because the string starts with a NUL and would otherwise be empty.
    EXPECT_EQ(Received(peer, 3), std::string("\0\x1Bh", 3)) << "wake-up string, then ESC h";
    if (c.answer >= 0) {
      const char byte = static_cast<char>(c.answer);
      send(peer, &byte, 1, 0);
      ASSERT_TRUE(PassUntil(c.state)) << g_TcpPrinter.state;
    } else {
      // No answer within 5 s: the wake step again, twice; then 908.
      for (int retry = 0; retry < 2; ++retry) {
        // Just past the 5 s limit. The request is heard three times in all, once above and twice
        // here, and on the same connection each time.
        qx::time::AdvanceManualClock(5001);
        TCPPrinterWake();
        EXPECT_EQ(g_TcpPrinter.state, kTcpWake) << retry;
        ASSERT_TRUE(PassUntil(kTcpVerify));
        qx::time::AdvanceManualClock(501);
        TCPPrinterWake();
        EXPECT_EQ(Received(peer, 3), std::string("\0\x1Bh", 3));
      }
      qx::time::AdvanceManualClock(5001);
      ASSERT_TRUE(PassUntil(c.state));
    }
    EXPECT_EQ(g_TcpPrinter.error, c.error);
    EXPECT_EQ(g_TcpPrinter.message, c.message);
    if (c.state == kTcpWaitingForUser) {
      EXPECT_EQ(g_MessageLines.statusKind, 48) << "the prompt waits for Enter or Escape";
      EXPECT_EQ(Error_beep_count(), 1);
      EXPECT_EQ(g_MessageLines.count, 4) << "four lines of the emulator message";
    } else {
      // The request was read off before the answer was given, so these are the next bytes on the
      // connection: the job follows the ready answer.
      EXPECT_EQ(Received(peer, 3), "job");
    }
    closesocket(peer);
    closesocket(listener);
  }
}

TEST_F(TcpPrinterTest, AFifthJobIsRefusedWithAnOutputErrorAndKeptForAReprint) {
  // No listener and no passes here, so nothing drains and the four slots stay full.
  for (int i = 0; i < 4; ++i) Queue("queued");
  ASSERT_EQ(Printer_start_job(0), 1);
  EXPECT_TRUE(Print("fifth"));
  // The fifth goes the emulator's way rather than through Queue, since the checks below are on the
  // print job's own state and its reprint capture.
  Printer_end_job(0);
  EXPECT_EQ(Printer_state(), kPrinterOutputError);
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(Take_status_messages(), (std::vector<int>{26, 13}));
  EXPECT_EQ(g_MessageLines.statusKind, 13) << "the result message offers the reprint";
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines()[0], "    OUTPUT ERROR");
  EXPECT_EQ(g_PrinterJob.capture, 1);
  EXPECT_EQ(g_PrinterJob.reprintCount, 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(reinterpret_cast<char*>(g_TcpPrinter.jobs[i]), 6), "queued");
  // Once a job has left, R queues the refused one.
  TCPEndPrintJob();
  // The key is only queued here; Status_message_idle acts on it while the result message is up.
  // With one job gone the last slot, index 3, is free for the refused job.
  Queue_key('R', kKeyKindKey, 0);
  Status_message_idle();
  ASSERT_NE(g_TcpPrinter.jobs[3], nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g_TcpPrinter.jobs[3]), g_TcpPrinter.sizes[3]), "fifth");
}

TEST_F(TcpPrinterTest, ARefusedConnectionIsTriedAgainAndToldAfterFifteenSeconds) {
  const qx::test::RefusingLoopbackPort refusing;
  Point(refusing.Port());
  Queue("job");
  TCPPrinterWake();  // idle -> connect
  int tries = 0;
  for (int pass = 0; pass < 20; ++pass) {
    TCPPrinterWake();
    // A refusal may come at once or after a pending pass.
    for (int wait = 0; wait < 100 && g_TcpPrinter.state == kTcpConnectPending; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      TCPPrinterWake();
    }
    ASSERT_TRUE(g_TcpPrinter.state == kTcpConnect || g_TcpPrinter.state == kTcpError) << g_TcpPrinter.state;
    if (g_TcpPrinter.state == kTcpError) break;
    ++tries;
    // Fifteen tries put 16.5 s on the manual clock before the pass that ends in kTcpError. The
    // outer limit of 20 leaves room for that and still ends a printer that never gives up.
    qx::time::AdvanceManualClock(1100);
  }
  ASSERT_EQ(g_TcpPrinter.state, kTcpError) << "still trying after 15 s";
  EXPECT_EQ(tries, 15) << "a new try on every pass, 1.1 s apart, until more than 15 s had passed";
  EXPECT_EQ(g_TcpPrinter.error, 905u);
  EXPECT_EQ(g_TcpPrinter.message, 19u);
  // The error step needs a pass of its own to put up the prompt and start waiting.
  TCPPrinterWake();
  EXPECT_EQ(g_MessageLines.statusKind, 48);
  EXPECT_EQ(g_TcpPrinter.state, kTcpWaitingForUser);
  // Enter tries again from the start, with the job kept.
  Queue_key(13, kKeyKindKey, 0);
  Status_message_idle();
  EXPECT_EQ(g_TcpPrinter.state, kTcpClose);
  EXPECT_NE(g_TcpPrinter.jobs[0], nullptr);
}

TEST_F(TcpPrinterTest, AListenerThatNeverAcceptsKeepsTheConnectPendingPastFifteenSeconds) {
  SOCKET listener = Listen(0);
  SOCKET fillers[3];
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (SOCKET& filler : fillers) {
    filler = socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    // Non-blocking, so a connect that gets no answer does not hold up the test's own thread.
    ioctlsocket(filler, FIONBIO, &on);
    connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // Real time for the fillers to take their places in the backlog before the printer tries.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Queue("job");
  // No clock advance, so the manual time is still that of the connect and the 15000 below falls
  // exactly on the limit.
  ASSERT_TRUE(PassUntil(kTcpConnectPending));
  for (int pass = 0; pass < 20; ++pass) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    TCPPrinterWake();
  }
  EXPECT_EQ(g_TcpPrinter.state, kTcpConnectPending) << "the backlog is full: no answer to the connect";
  qx::time::AdvanceManualClock(15000);
  TCPPrinterWake();
  EXPECT_EQ(g_TcpPrinter.state, kTcpConnectPending) << "15 s is not more than 15 s";
  qx::time::AdvanceManualClock(1000);
  TCPPrinterWake();
  EXPECT_EQ(g_TcpPrinter.state, kTcpError);
  EXPECT_EQ(g_TcpPrinter.error, 905u);
  EXPECT_EQ(g_TcpPrinter.message, 19u);
  // Held until now, because closing them earlier could make room in the backlog.
  for (SOCKET filler : fillers) closesocket(filler);
  closesocket(listener);
}

TEST_F(TcpPrinterTest, WithoutAnAddressThePrompterAsksForOne) {
  ASSERT_TRUE(qx::test::Load_client_resources("resources/dialogs.rsc"));
  Queue("job");
  // Two passes lead to error 901 for the missing address; the dialog opens in the third, below.
  TCPPrinterWake();
  TCPPrinterWake();
  ASSERT_EQ(g_TcpPrinter.error, 901u);
  std::u16string title;
  std::u16string initial;
  // Set up before the pass that opens the dialog, because by the time that pass returns the dialog
  // has been answered and its result is checked.
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_INPUT_DIALOG), [&](HWND dialog) {
    WCHAR caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    title = caption;
    initial = qx::ui::ControlText(dialog, 1161);
    qx::ui::SetControlText(dialog, 1161, u"127.0.0.1:9100");
    qx::ui::ClickButton(dialog, IDOK);
  });
  TCPPrinterWake();
  EXPECT_EQ(title, u"Printer Address Required");
  // What the prompt offers for an empty address with the default port.
  EXPECT_EQ(initial, u"0.0.0.0:515");
  EXPECT_STREQ(Get_tcp_printer_address(), "127.0.0.1");
  EXPECT_EQ(g_TcpPrinter.port, 9100);
  EXPECT_EQ(g_TcpPrinter.state, kTcpClose) << "the jobs stay for the new address";
  EXPECT_NE(g_TcpPrinter.jobs[0], nullptr);

  // Cancelled: the user is told to scan a printer, and Escape drops the job.
  Reset_tcp_printer();
  // The reset took the address away again, so the same passes lead back to the prompt.
  Queue("job");
  TCPPrinterWake();
  TCPPrinterWake();
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_INPUT_DIALOG), [](HWND dialog) { qx::ui::ClickButton(dialog, IDCANCEL); });
  TCPPrinterWake();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Printer not linked. ", "  Scan printer ID.  ", "  <CLEAR> = Abort   "}));
  EXPECT_EQ(g_MessageLines.statusKind, 48);
  EXPECT_EQ(g_TcpPrinter.state, kTcpWaitingForUser);
  // With the flag clear a redraw is just an update; the last part sets it to show the other
  // outcome.
  g_bNewScreen = 0;
  EXPECT_EQ(Message_lines_must_stay(), 1) << "a display update leaves the question open";
  EXPECT_NE(g_TcpPrinter.jobs[0], nullptr);
  Queue_key('x', kKeyKindKey, 0);
  Status_message_idle();
  EXPECT_EQ(g_MessageLines.statusKind, 48) << "another key is refused with a beep";
  Queue_key(27, kKeyKindKey, 0);
  Status_message_idle();
  EXPECT_EQ(g_TcpPrinter.jobs[0], nullptr);
  EXPECT_EQ(g_MessageLines.shown, 0);

  // A new screen takes the question away, and the jobs with it.
  Queue("job");
  // The open question is set by hand, without passes, since this part is about
  // Message_lines_must_stay: asked during a new screen, it also drops the queued jobs.
  g_MessageLines.statusKind = 48;
  g_bNewScreen = 1;
  EXPECT_EQ(Message_lines_must_stay(), 0);
  EXPECT_EQ(g_TcpPrinter.jobs[0], nullptr);
  // A global that would otherwise carry over into the next test.
  g_bNewScreen = 0;
}

}  // namespace
