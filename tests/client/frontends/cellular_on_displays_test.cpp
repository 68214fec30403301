// A host profile that connects through a cellular connection, as a person
// meets it on a machine without a phone. On the sdl display of a desktop in
// memory (Xvfb) the connect stops with the modem error box, which Enter
// answers, and the client stays at its connect screen; what the desktop
// showed with the box open is kept beside the test's scratch files
// (no-phone.png). On the text display (tmux) a profile that prefers the
// wireless LAN goes on through the modem configuration, whose screen lines
// the terminal shows while the client waits for it.
#include <signal.h>

#include <algorithm>
#include <fstream>

#include "tests/client/client_device.h"
#include "tests/client/frontends/client_in_terminal.h"
#include "tests/peers/peer_process.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/client/frontends/client_on_sdl.h"
#endif

namespace qx::test {
namespace {

constexpr char kWanProfileLines[] = "szWanConnectionName=Field APN\r\nszWanConnectionDetails=apn.example\r\n";

TEST(CellularInTerminal, TheModemLinesAreOnTheScreenWhileTheClientWaits) {
  const std::string folder = MakeScratchFolder("cellular-in-terminal");
  const RefusingLoopbackPort nobody;
  const std::string log = Make_client_device(folder, QX_SABLIROX, "cell", nobody.Port(), "VT220");
  std::ofstream(folder + "/device/Program Files/Sablirox/Config/profiles.dat", std::ios::app)
      << kWanProfileLines << "bWanUseWlanIfAvailable=1\r\n";
  const std::string pidFile = folder + "/client.pid";
  Tmux tmux;
  std::string why;
  if (!tmux.Start(folder, Client_in_terminal(QX_SABLIROX, pidFile, folder + "/device", "/profile cell"), 100, 30, why))
    GTEST_FAIL() << why;
  ASSERT_TRUE(WaitFor([&] { return Client_in_terminal_pid(pidFile) > 0; }));
  // No phone answers, so the switch-on goes on for 30 s: the line stays.
  EXPECT_TRUE(WaitFor([&] { return tmux.Shows("Switching Phone On"); })) << tmux.Capture() << ReadWholeFile(log);
  EXPECT_TRUE(WaitFor([&] { return ReadWholeFile(log).find("   Attempt 2: 0") != std::string::npos; }))
      << "the phone is asked again while the line is shown";
  EXPECT_TRUE(tmux.Shows("Switching Phone On"));
  kill(Client_in_terminal_pid(pidFile), SIGKILL);
}

#ifdef QX_WITH_SDL_AND_XTEST

// Dialogs are drawn in the face colour, which the terminal never uses.
constexpr uint32_t kDialogFace = 0xC0C0C0;
constexpr size_t kDialogPixels = 5000;

class CellularOnSdl : public ClientOnSdl {
 protected:
  bool DialogShown() {
    const qx::gdi::Image picture = x_.Picture(x_.Shown());
    return size_t(std::count(picture.pixels.begin(), picture.pixels.end(), kDialogFace)) >= kDialogPixels;
  }
};

TEST_F(CellularOnSdl, WithoutAPhoneTheConnectStopsWithTheModemErrorBox) {
  Start_client("VT220", [](const std::string& program) {
    std::ofstream(program + "/Config/profiles.dat", std::ios::app) << kWanProfileLines << "bWanUseWlanIfAvailable=0\r\n";
  });
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(WaitFor([&] { return Logged("WanConnect(Field APN) overwrite: "); })) << "the connect never came";
  ASSERT_TRUE(WaitFor([&] { return DialogShown(); })) << "no box on the desktop";
  qx::gdi::WritePng(x_.Picture(x_.Shown()), folder_ + "/no-phone.png");
  EXPECT_TRUE(Logged("Phone status: 0"));
  x_.Tap(XK_Return);
  EXPECT_TRUE(WaitFor([&] { return !DialogShown(); })) << "Enter answers the box";
  EXPECT_FALSE(Logged("Configuring Modem")) << "no modem thread without a phone";
  EXPECT_EQ(kill(pid_, 0), 0) << "the client runs on";
}

#endif

}  // namespace
}  // namespace qx::test
