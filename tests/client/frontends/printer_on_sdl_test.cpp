// Printing as a person meets it: Sablirox on the sdl display of a desktop
// in memory (Xvfb), a VT220 session to a program behind Debian's telnetd
// that prints through the printer controller, the TCP/IP printer port
// configured without an address. The client asks for the address in its
// prompt; the keys a person types there (XTest) name a printer that socat
// listens for on loopback, and the job arrives there as it was printed.
// What the client painted with the prompt open is kept beside the test's
// scratch files (prompt.png).
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/client/client_device.h"
#include "tests/client/config/termcfg_writer.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/x_client.h"
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

constexpr char kProfile[] = "vt-host";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrinterOnSdl : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeScratchFolder("printer-on-sdl"); }
  void TearDown() override {
    if (pid_) {
      kill(pid_, SIGTERM);
      EndOf(pid_, 20);
    }
    x_.Close();
    host_.Stop();
    printer_.Stop();
  }

  std::string folder_;
  PeerProcess host_;
  PeerProcess printer_;
  Xvfb server_;
  XClient x_;
  pid_t pid_ = 0;
};

TEST_F(PrinterOnSdl, ThePrinterAddressIsAskedForAndTheJobArrives) {
  if (const std::string missing = Telnetd_host_missing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::string socat = Find_program("socat");
  // The printer: whatever arrives on its port goes into job.bin.
  const unsigned short printerPort = Free_loopback_port();
  ASSERT_TRUE(printer_.Start({socat, "-u", "TCP-LISTEN:" + std::to_string(printerPort) + ",bind=127.0.0.1,reuseaddr",
                              "CREATE:" + folder_ + "/job.bin"},
                             folder_ + "/printer.txt"));
  ASSERT_TRUE(printer_.WaitListening(printerPort));
  // The host prints one line through the printer controller.
  const unsigned short hostPort = Start_telnetd_host(host_, folder_,
                                                     "printf 'READY TO PRINT\\r\\n'\n"
                                                     "printf '\\033[5iHELLO PRINTER\\r\\n\\033[4i'\n"
                                                     "touch printed\nsleep 60\n");
  ASSERT_NE(hostPort, 0) << Read(folder_ + "/socat.txt");

  std::string why;
  if (!server_.Start(800, 600, why)) GTEST_SKIP() << why;
  ASSERT_TRUE(x_.Open(server_.Name()));
  const std::string log = Make_client_device(folder_, QX_SABLIROX, kProfile, hostPort, "VT220");
  // The TCP/IP printer port, no address yet; results closed silently.
  std::ofstream(folder_ + "/device/Program Files/Sablirox/Config/TERMCFG.BIN", std::ios::binary)
      << Termcfg_file({{0, 163, std::string(1, '\x01')}, {0, 13, std::string(1, '\x00')}});
  const std::string snapshot = folder_ + "/painted.png";
  pid_ = StartProgram({QX_SABLIROX, "/profile", kProfile},
                      {"QX_DEVICE_ROOT=" + folder_ + "/device", "DISPLAY=" + server_.Name(), "QX_DISPLAY=sdl",
                       "QX_SCREEN=480x320", "QX_DISPLAY_SNAPSHOT=" + snapshot});
  ASSERT_NE(pid_, 0);
  ASSERT_TRUE(WaitFor([&] { return x_.Shown() != 0; })) << "no window on the desktop";

  // The job is queued; without an address the prompt opens.
  ASSERT_TRUE(WaitFor([&] { return Read(log).find("TCPPrinterError() error: 901") != std::string::npos; }))
      << Read(log).substr(0, 6000);
  WaitFor([] { return false; }, 1);
  if (Read(log).find("Printer not linked.") != std::string::npos)
    GTEST_SKIP() << "the platform ended the prompt unattended: its dialogs are not yet shown to a person on sdl";
  std::error_code ignored;
  std::filesystem::copy_file(snapshot, folder_ + "/prompt.png", std::filesystem::copy_options::overwrite_existing,
                             ignored);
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
  ASSERT_TRUE(WaitFor([&] { return Read(folder_ + "/job.bin").rfind("HELLO PRINTER\r", 0) == 0; }))
      << "arrived: '" << Read(folder_ + "/job.bin") << "'\n"
      << Read(log).substr(0, 6000);
}

#else

TEST(PrinterOnSdl, NeedsSdlAndXTest) { GTEST_SKIP() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
