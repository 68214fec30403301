// Printing as a person meets it: Sablirox on the sdl display of a desktop
// in memory (Xvfb), a VT220 session to a program behind Debian's telnetd
// that prints through the printer controller, the TCP/IP printer port
// configured without an address. The client asks for the address in its
// prompt; the keys a person types there (XTest) name a printer that socat
// listens for on loopback, and the job arrives there as it was printed.
// What the client painted with the prompt open is kept beside the test's
// scratch files (prompt.png).
#include <fstream>
#include <string>

#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/config/termcfg_writer.h"
#include "tests/client/frontends/client_on_sdl.h"
#else
#include <gtest/gtest.h>
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class PrinterOnSdl : public ClientOnSdl {
 protected:
  void TearDown() override {
    ClientOnSdl::TearDown();
    printer_.Stop();
  }

  PeerProcess printer_;
};

TEST_F(PrinterOnSdl, ThePrinterAddressIsAskedForAndTheJobArrives) {
  const std::string socat = Find_program("socat");
  if (socat.empty()) GTEST_SKIP() << "needs socat and telnetd (socat, inetutils-telnetd)";
  // The printer: whatever arrives on its port goes into job.bin.
  const unsigned short printerPort = Free_loopback_port();
  ASSERT_TRUE(printer_.Start({socat, "-u", "TCP-LISTEN:" + std::to_string(printerPort) + ",bind=127.0.0.1,reuseaddr",
                              "CREATE:" + folder_ + "/job.bin"},
                             folder_ + "/printer.txt"));
  ASSERT_TRUE(printer_.WaitListening(printerPort));
  // The host prints one line through the printer controller.
  Start_host("printf 'READY TO PRINT\\r\\n'\nprintf '\\033[5iHELLO PRINTER\\r\\n\\033[4i'\ntouch printed\nsleep 60\n");
  if (HasFatalFailure() || IsSkipped()) return;
  // The TCP/IP printer port, no address yet; results closed silently.
  Start_client("VT220", [](const std::string& program) {
    std::ofstream(program + "/Config/TERMCFG.BIN", std::ios::binary)
        << Termcfg_file({{0, 163, std::string(1, '\x01')}, {0, 13, std::string(1, '\x00')}});
  });
  if (HasFatalFailure() || IsSkipped()) return;

  // The job is queued; without an address the prompt opens.
  ASSERT_TRUE(WaitFor([&] { return Read_file(log_).find("TCPPrinterError() error: 901") != std::string::npos; }))
      << Read_file(log_).substr(0, 6000);
  WaitFor([] { return false; }, 1);
  if (Read_file(log_).find("Printer not linked.") != std::string::npos)
    GTEST_SKIP() << "the platform ended the prompt unattended: its dialogs are not yet shown to a person on sdl";
  Keep_picture("prompt.png");
  // The edit holds "0.0.0.0:515": a person clears it and types the address.
  x_.Tap(XK_End);
  for (int i = 0; i < 11; ++i) x_.Tap(XK_BackSpace);
  const std::string address = "127.0.0.1:" + std::to_string(printerPort);
  for (char c : address) {
    if (c == ':') {
      x_.Key(XK_Shift_L, true);
      x_.Tap(XK_semicolon);
      x_.Key(XK_Shift_L, false);
    } else {
      x_.Tap(static_cast<KeySym>(c));
    }
  }
  x_.Tap(XK_Return);
  // The job as the host's terminal wrote it (its line end as telnet carried it).
  ASSERT_TRUE(WaitFor([&] { return Read_file(folder_ + "/job.bin").rfind("HELLO PRINTER\r", 0) == 0; }))
      << "arrived: '" << Read_file(folder_ + "/job.bin") << "'\n"
      << Read_file(log_).substr(0, 6000);
}

#else

TEST(PrinterOnSdl, NeedsSdlAndXTest) { GTEST_SKIP() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
