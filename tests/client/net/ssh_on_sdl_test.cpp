// The SSH library's prompts in front of a person: a VT session tunnelled
// through the test's sshd to Debian's telnetd, on the sdl display of a
// desktop in memory (Xvfb). The unknown host key is asked about in a
// message box and the encrypted key's passphrase in the client's input
// dialog; the person answers both with the desktop's keys (XTest). What
// the display showed with each open is kept beside the test's scratch
// files (ssh-host-key.png, ssh-passphrase.png, ssh-passphrase-typed.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "client/net/tcp_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "platform/ui/automation.h"
#include "tests/client/net/peer_screens.h"
#include "tests/client/net/telnet_test_support.h"
#include "tests/client/resource_module.h"
#include "tests/peers/peer_process.h"
#include "tests/peers/sshd_peer.h"
#include "tests/platform/display/sdl_desktop.h"
#include "tests/support/machine_lock.h"

namespace qx::test {
namespace {

const int kMachineFaces = qx::gdi::RegisterMachineFonts();

class SshOnSdl : public TcpTest {
 protected:
  // A tunnel listens on the fixed port of its session, which the same
  // tests of another build may be using.
  MachineLock tunnelPorts_{"ssh-tunnel-ports"};

  void SetUp() override {
    TcpTest::SetUp();
    if (HasFatalFailure()) return;
    desktop_ = &TheSdlDesktop();
    if (!desktop_->up) GTEST_FAIL() << "no sdl display: " << desktop_->why;
    qx::time::UseRealClock();
    const std::string socat = Find_program("socat");
    const std::string telnetd = Find_program("/usr/sbin/telnetd");
    if (socat.empty() || telnetd.empty())
      GTEST_FAIL() << "socat or telnetd is not installed (apt-get install socat inetutils-telnetd)";
    const std::string why = sshd_.Start(folder_);
    if (!why.empty()) GTEST_FAIL() << why;
    hostPort_ = host_.KeepPort();
    ASSERT_TRUE(host_.Start({socat, "TCP-LISTEN:" + std::to_string(hostPort_) + ",bind=127.0.0.1,reuseaddr",
                             "EXEC:" + telnetd + " -E " + sshd_.Greeting() + ",nofork"},
                            folder_ + "/socat.log"));
    ASSERT_TRUE(host_.WaitListening(hostPort_));
    ASSERT_TRUE(Load_client_resources("resources/dialogs.rsc"));
    ssh_ = new CSshExtensionInterface;
    ASSERT_TRUE(ssh_->Initialize(u"SshExt.dll")) << "SshExt was not built (apt-get install libssh-dev)";
    g_pSshExtension = ssh_;
    CreateDirectoryW(u"\\Program Files", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox", nullptr);
    CreateDirectoryW(u"\\Program Files\\Sablirox\\Config", nullptr);
    WriteDeviceFile(u"\\Program Files\\Sablirox\\Config\\SSHAUTH.DAT", sshd_.Ssh_auth_file());
  }
  void TearDown() override {
    TcpSocketRecord* record = Get_socket_record(0);
    if (record && record->state != SOCKET_CLOSED) Tcp_close_connection(0, CLOSE_ORDERLY, 0);
    g_pSshExtension = nullptr;
    if (ssh_) ssh_->Shutdown();
    delete ssh_;
    sshd_.Stop();
    host_.Stop();
    std::filesystem::remove_all(folder_);
    TcpTest::TearDown();
  }

  void Keep(const std::string& picture) {
    display::WaitUntilShown(10000);
    std::error_code ignored;
    std::filesystem::copy_file(desktop_->snapshot, desktop_->folder + "/" + picture,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  // As a person: waits for the dialog, keeps what the display shows, then
  // does what `answer` does with the keys of the desktop.
  void Attend(const qx::ui::DialogQuery& query, const std::string& picture, const std::function<void(HWND)>& answer) {
    HWND dialog = qx::ui::WaitForDialog(query, 60000);
    if (!dialog) return;
    WaitFor([&] { return desktop_->x.Shown() != 0; });
    Keep(picture);
    answer(dialog);
    qx::ui::WaitForDialogEnd(dialog);
  }

  SdlDesktop* desktop_ = nullptr;
  std::string folder_ = Make_temp_folder();
  SshdPeer sshd_;
  PeerProcess host_;
  unsigned short hostPort_ = 0;
  CSshExtensionInterface* ssh_ = nullptr;
};

TEST_F(SshOnSdl, ThePersonAcceptsTheHostKeyAndTypesThePassphrase) {
  HostProfile profile = Loopback_profile(hostPort_, "VT220");
  profile.bSshEnable = 1;
  profile.nSshPrivateKeyID = SshdPeer::kEncryptedKey;
  profile.bSsh2PrivateKey = 1;
  profile.bSshTunnel = 1;
  strcpy(profile.szSshTunnelAddress, "127.0.0.1");
  profile.nSshTunnelPort = sshd_.Port();
  strncpy(profile.szSshLoginName, sshd_.User().c_str(), sizeof profile.szSshLoginName - 1);
  std::u16string prompt;
  qx::ui::HoldDialogs hold;
  std::thread person([&] {
    // No is the default button of the host key question: the person
    // presses Y for Yes.
    Attend(qx::ui::AnyMessageBox(), "ssh-host-key.png", [&](HWND) { desktop_->x.Tap(XK_y); });
    Attend(qx::ui::ByTemplate(3005), "ssh-passphrase.png", [&](HWND dialog) {
      prompt = qx::ui::ControlText(dialog, 1160);
      for (const char* c = SshdPeer::kPassphrase; *c; ++c) desktop_->x.Tap(static_cast<KeySym>(*c));
      WaitFor([&] { return qx::ui::ControlText(dialog, 1161).size() == strlen(SshdPeer::kPassphrase); }, 10);
      Keep("ssh-passphrase-typed.png");
      desktop_->x.Tap(XK_Return);
    });
  });
  Use_host(0, profile);
  Telnet_connect(0);
  person.join();
  ASSERT_TRUE(Poll_until([&] { return Screen_vt(0).find("QX-SSH-HELLO") != std::string::npos; }))
      << Screen_vt(0) << sshd_.Log();
  EXPECT_EQ(prompt, u"Passphrase for key 8:");
  const auto ended = qx::ui::TakeEndedDialogs();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].caption, u"Quorvane SSH");
  EXPECT_NE(ended[0].text.find(u"is not known"), std::u16string::npos);
  EXPECT_EQ(ended[0].result, IDYES);
  EXPECT_FALSE(ended[0].dismissed);
  EXPECT_EQ(ended[1].caption, u"Quorvane SSH");
  EXPECT_EQ(ended[1].result, 1) << "the passphrase entered";
  EXPECT_FALSE(ended[1].dismissed);
}

}  // namespace
}  // namespace qx::test
