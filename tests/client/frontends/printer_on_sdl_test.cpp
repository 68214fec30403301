// Printing as a person meets it: Sablirox on the sdl display of a desktop
// in memory (Xvfb), a VT220 session to a program behind Debian's telnetd
// that prints through the printer controller, the TCP/IP printer port
// configured without an address. The client asks for the address in its
// prompt; a person first cancels it (the printer is "not linked"), asks
// again with Enter, types (XTest) the address of a printer that socat
// listens for on loopback and clicks Enter on the soft input panel that
// the prompt brought up. The job arrives there as it was printed; the
// result message offers a reprint, which sends it once more, and Enter ends
// it. What the desktop showed at each step is kept beside the test's
// scratch files (prompt.png, not-linked.png, panel.png, result.png).
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Dialogs are drawn in the face colour, which the terminal never uses.
constexpr uint32_t kDialogFace = 0xC0C0C0;
constexpr size_t kDialogPixels = 5000;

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

  // Whether the desktop shows a dialog over the terminal.
  bool DialogShown() {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    return static_cast<size_t>(std::count(picture.pixels.begin(), picture.pixels.end(), kDialogFace)) >=
           kDialogPixels;
  }
  // The middle of the soft input panel's key at `column`, `row` (ten columns
  // of keys 16 pixels high), found by the panel's first key in the picture;
  // false when the panel is not shown.
  bool PanelKey(int column, int row, POINT* at) {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    const int width = picture.width / 10;
    for (int top = 0; top + 18 < picture.height; ++top) {
      if (picture.At(5, top) == 0x000000u && picture.At(5, top + 1) == 0xFFFFFFu &&
          picture.At(5, top + 14) == 0xFFFFFFu && picture.At(5, top + 15) == 0x000000u &&
          picture.At(width + 5, top + 8) == 0xFFFFFFu && picture.At(width - 1, top + 8) == 0x000000u) {
        *at = {column * width + width / 2, top + row * 16 + 8};
        return true;
      }
    }
    return false;
  }
  void Keep(const std::string& name) { qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/" + name); }
  void Type(const std::string& text) {
    for (char c : text) {
      if (c == ':') {
        x_.Key(XK_Shift_L, true);
        x_.Tap(XK_semicolon);
        x_.Key(XK_Shift_L, false);
      } else {
        x_.Tap(static_cast<KeySym>(c));
      }
    }
  }

  std::string folder_;
  PeerProcess host_;
  PeerProcess printer_;
  Xvfb server_;
  XClient x_;
  pid_t pid_ = 0;
};

TEST_F(PrinterOnSdl, ThePrinterAddressIsAskedForAndTheJobArrives) {
  const std::string socat = Find_program("socat");
  const std::string telnetd = Find_program("/usr/sbin/telnetd");
  if (socat.empty() || telnetd.empty()) GTEST_FAIL() << "needs socat and telnetd (socat, inetutils-telnetd)";
  // The printer: whatever arrives on its port goes into job.bin.
  const unsigned short printerPort = printer_.KeepPort();
  ASSERT_TRUE(printer_.Start({socat, "-u", "TCP-LISTEN:" + std::to_string(printerPort) + ",bind=127.0.0.1,reuseaddr",
                              "CREATE:" + folder_ + "/job.bin"},
                             folder_ + "/printer.txt"));
  ASSERT_TRUE(printer_.WaitListening(printerPort));
  // The host prints one line through the printer controller.
  const std::string program = folder_ + "/host.sh";
  std::ofstream(program) << "#!/bin/sh\ncd '" << folder_ << "'\n"
                         << "printf 'READY TO PRINT\\r\\n'\nprintf '\\033[5iHELLO PRINTER\\r\\n\\033[4i'\n"
                         << "touch printed\nsleep 60\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const unsigned short hostPort = host_.KeepPort();
  ASSERT_TRUE(host_.Start({socat, "TCP-LISTEN:" + std::to_string(hostPort) + ",bind=127.0.0.1,reuseaddr",
                           "EXEC:" + telnetd + " -E " + program + ",nofork"},
                          folder_ + "/socat.txt"));
  ASSERT_TRUE(host_.WaitListening(hostPort));

  std::string why;
  if (!server_.Start(800, 600, why)) GTEST_FAIL() << why;
  ASSERT_TRUE(x_.Open(server_.Name()));
  const std::string log = Make_client_device(folder_, QX_SABLIROX, kProfile, hostPort, "VT220");
  // The TCP/IP printer port, no address yet; each result asks for reprint
  // or close.
  std::ofstream(folder_ + "/device/Program Files/Sablirox/Config/TERMCFG.BIN", std::ios::binary)
      << Termcfg_file({{0, 163, std::string(1, '\x01')}, {0, 13, std::string(1, '\x01')}});
  pid_ = StartProgram({QX_SABLIROX, "/profile", kProfile},
                      {"QX_DEVICE_ROOT=" + folder_ + "/device", "DISPLAY=" + server_.Name(), "QX_DISPLAY=sdl",
                       "QX_SCREEN=480x320"});
  ASSERT_NE(pid_, 0);
  ASSERT_TRUE(WaitFor([&] { return x_.Shown() != 0; })) << "no window on the desktop";

  // The job is queued; without an address the prompt opens and stays for
  // the person.
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find("TCPPrinterError() error: 901") != std::string::npos; }))
      << ReadWholeFile(log).substr(0, 6000);
  ASSERT_TRUE(WaitFor([&] { return DialogShown(); })) << "the address prompt is not on the desktop";
  Keep("prompt.png");

  // Escape cancels it: the printer is not linked, and the message waits.
  x_.Tap(XK_Escape);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find("<CLEAR> = Abort") != std::string::npos && !DialogShown(); }))
      << ReadWholeFile(log).substr(0, 6000);
  Keep("not-linked.png");
  EXPECT_NE(ReadWholeFile(log).find(" 1:Printer not linked. "), std::string::npos);

  // Enter tries again with the job kept: the prompt comes back.
  x_.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return Count(ReadWholeFile(log), "TCPPrinterError() error: 901") >= 2 && DialogShown(); }))
      << ReadWholeFile(log).substr(0, 6000);

  // The edit holds "0.0.0.0:515": a person clears it and types the address.
  x_.Tap(XK_End);
  for (int i = 0; i < 11; ++i) x_.Tap(XK_BackSpace);
  Type("127.0.0.1:" + std::to_string(printerPort));
  // The soft input panel is up while the prompt is: its Enter, clicked.
  POINT enter{};
  ASSERT_TRUE(WaitFor([&] { return PanelKey(8, 3, &enter); })) << "no input panel on the desktop";
  Keep("panel.png");
  x_.Click(x_.Shown(), enter.x, enter.y);
  // The job as the host's terminal wrote it, up to its line end (as telnet
  // carried it).
  std::string job;
  ASSERT_TRUE(WaitFor([&] {
    job = ReadWholeFile(folder_ + "/job.bin");
    return job.rfind("HELLO PRINTER\r", 0) == 0 && job.back() == '\n' &&
           Count(ReadWholeFile(log), "TCPPrinterReprint()") >= 1;
  })) << "arrived: '" << job << "'\n"
      << ReadWholeFile(log).substr(0, 6000);
  Keep("result.png");

  // The result message: R prints the job again on the same connection,
  // Enter ends it and the connection closes.
  x_.Tap(XK_r);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(folder_ + "/job.bin") == job + job; }))
      << "arrived: '" << ReadWholeFile(folder_ + "/job.bin") << "'";
  ASSERT_TRUE(WaitFor([&] { return Count(ReadWholeFile(log), "TCPPrinterReprint()") >= 2; }));
  x_.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(log).find("  Closing the socket") != std::string::npos; }))
      << ReadWholeFile(log).substr(0, 6000);
  EXPECT_EQ(ReadWholeFile(folder_ + "/job.bin"), job + job);
}

#else

TEST(PrinterOnSdl, NeedsSdlAndXTest) { GTEST_FAIL() << "built without SDL2 or XTest (libsdl2-dev, libxtst-dev)"; }

#endif

}  // namespace
}  // namespace qx::test
